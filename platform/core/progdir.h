#pragma once
// The program folder: where DazuriZ3.INI, Version.INI, Data2 and HELP live. It is the folder of the
// running executable unless TURNAROUND_PROGRAM_DIR names another one (tests, read-only installs).
#include <string>

namespace plat {

inline constexpr const char* kProgramDirEnv = "TURNAROUND_PROGRAM_DIR";

// Without a trailing slash.
std::string programDir();
// The canonical path of the running executable.
std::string executablePath();

}  // namespace plat
