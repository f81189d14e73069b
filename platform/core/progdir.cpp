/*
 * Takes the program folder from the environment, or else from the path behind /proc/self/exe.
 */
#include "platform/core/progdir.h"

#include <cstdlib>
#include <filesystem>

namespace plat {

std::string executablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return p.string();
}

std::string programDir() {
  if (const char* env = std::getenv(kProgramDirEnv); env && *env) {
    std::string s = env;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  std::string exe = executablePath();
  auto pos = exe.find_last_of('/');
  // An unreadable link gives an empty path, so "."; "/app" gives "/", "/opt/x/app" gives "/opt/x".
  if (pos == std::string::npos) return ".";
  return pos == 0 ? "/" : exe.substr(0, pos);
}

}  // namespace plat
