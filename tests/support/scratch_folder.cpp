#include "tests/support/scratch_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/progdir.h"

namespace testsupport {
namespace {

constexpr char kOwnedEnv[] = "SUITE_TEST_SCRATCH";
constexpr char kRootEnv[] = "SUITE_TEST_SCRATCH_ROOT";
constexpr char kScratchPrefix[] = "suite-run-";
// The longest root a scratch folder may lie under: the single-instance sockets of the programs under
// test lie in its runtime folder, root/suite-run-<pid>-XXXXXX/runtime/turnaround-<uid>-<16 hex digits>,
// and that path must fit a socket address (108 bytes) with the largest pid and uid. Deeper (a clone
// in a deep folder), the scratch folders go to the temp folder instead.
constexpr std::size_t kLongestRoot = 107 - (sizeof "/suite-run-4194304-XXXXXX/runtime/turnaround-4294967295-" - 1) - 16;

std::string g_owned;  // the folder this process made and removes

void removeOwned() {
  if (g_owned.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(g_owned, ec);
  g_owned.clear();
}

// run-<pid>-XXXXXX of a process that is gone.
void removeAbandoned(const std::filesystem::path& root) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(root, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(kScratchPrefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + sizeof(kScratchPrefix) - 1, nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(e.path(), ec);
  }
}

}  // namespace

ScratchFolder::ScratchFolder() {
  if (const char* owned = std::getenv(kOwnedEnv); owned && *owned) return;  // a child: the parent's
  std::error_code ec;
  std::filesystem::path root;
  if (const char* r = std::getenv(kRootEnv); r && *r) {
    root = r;
    std::filesystem::create_directories(root, ec);
  } else {
    // Beside the build's test programs (build/tests-bin): build/test-scratch.
    root = std::filesystem::path(plat::executablePath()).parent_path().parent_path() / "test-scratch";
    if (root.string().size() > kLongestRoot ||
        (!std::filesystem::create_directories(root, ec) && !std::filesystem::is_directory(root, ec)))
      root = std::filesystem::temp_directory_path(ec);
  }
  removeAbandoned(root);
  std::string tmpl = (root / (std::string(kScratchPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) return;  // tests then use the system's folders, as before
  g_owned = tmpl;
  // Passable but not listable for other users. A folder a test hands to another user lies in /tmp
  // all the same (PassableTempDir, and the print scheduler's): the build may lie in a home folder
  // no other user can pass. The runtime folder within must be the user's alone, or Qt complains on
  // every start.
  ::chmod(g_owned.c_str(), 0711);
  const std::string runtime = g_owned + "/runtime";
  ::mkdir(runtime.c_str(), 0700);
  ::setenv(kOwnedEnv, g_owned.c_str(), 1);
  ::setenv("TMPDIR", g_owned.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // A test that ends the process through exit() still leaves nothing behind.
  std::atexit(removeOwned);
}

ScratchFolder::~ScratchFolder() { removeOwned(); }

}  // namespace testsupport
