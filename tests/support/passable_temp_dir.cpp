/*
 * Creates a folder in /tmp whose name holds the process id and deletes it on destruction; each
 * construction first sweeps out those whose process has ended.
 */
#include "tests/support/passable_temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {
namespace {
constexpr char kPassablePrefix[] = "suite-pass-";
}  // namespace

// In /tmp itself: not TMPDIR, which is the scratch folder or may be as private as the build's.
PassableTempDir::PassableTempDir() {
  removeFoldersOfEndedProcesses("/tmp", kPassablePrefix);
  std::string tmpl = "/tmp/" + std::string(kPassablePrefix) + std::to_string(::getpid()) + "-XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  ::chmod(path_.c_str(), 0711);
}

PassableTempDir::~PassableTempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void removeFoldersOfEndedProcesses(const std::string& parent, const std::string& prefix) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(parent, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link with a matching name is skipped.
    if (::lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    // For suite-pass-4711-AbCdEf strtol stops at the dash and gives 4711. Only ESRCH means the
    // process is gone; EPERM would mean it runs as another user.
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      std::filesystem::remove_all(e.path(), ec);
  }
}

}  // namespace testsupport
