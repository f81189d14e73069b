// The suite's first start (scripts/run.sh): registers the folder Data under the program folder as
// the data folder when no management file is registered yet, so that Quorlane opens on it and
// Tarnwick starts on it without further steps. Later starts leave everything as it is.
//
//   first_start <program folder>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/foundation/kanri_file.h"
#include "platform/core/progdir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: first_start <program folder>\n");
    return 2;
  }
  // The registration takes a relative data folder as lying in the program folder, so a program
  // folder given relative to where this was started ("build/bin") would name a folder inside itself
  // and never be made: it is taken from here once, as an absolute path.
  std::error_code ec;
  const std::string programFolder = std::filesystem::absolute(argv[1], ec).lexically_normal().string();
  if (ec || programFolder.empty()) {
    std::fprintf(stderr, "first start: the program folder %s cannot be found\n", argv[1]);
    return 1;
  }
  ::setenv(plat::kProgramDirEnv, programFolder.c_str(), 1);
  switch (registerDefaultDataFolder()) {
    case FirstStart::Registered:
      std::printf("first start: registered the data folder %s/Data\n", plat::programDir().c_str());
      return 0;
    case FirstStart::AlreadyRegistered:
    case FirstStart::OtherFolderNamed: return 0;
    case FirstStart::Failed: break;
  }
  std::fprintf(stderr, "first start: the data folder %s/Data could not be registered\n", plat::programDir().c_str());
  return 1;
}
