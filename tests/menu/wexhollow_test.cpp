#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/menu/folder_entries.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs Wexhollow in `folder` (its working and program folder) and gives its exit status.
int runIn(const std::string& folder, const std::vector<std::string>& args, const char* platform) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(100);
    ::setenv("TURNAROUND_PROGRAM_DIR", folder.c_str(), 1);
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "/none").c_str(), 1);
    if (platform) {
      ::setenv("QT_QPA_PLATFORM", platform, 1);
    } else {
      ::unsetenv("QT_QPA_PLATFORM");
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
    }
    std::vector<char*> argv{const_cast<char*>(WEXHOLLOW_PROGRAM)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(WEXHOLLOW_PROGRAM, argv.data());
    ::_exit(101);
  }
  // A program that does not end by itself (a window waiting for a clerk) is ended, and counts as
  // killed.
  int status = 0;
  if (!testsupport::waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Wexhollow, EndsAtOnceWithStatusZeroTouchingNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* platform;
  } cases[] = {{{}, "offscreen"}, {{"MENU2", "--anything", "/etc/passwd"}, "offscreen"}, {{"x"}, nullptr},
                 {{"-platform", "none-such", "-stylesheet", "/etc/passwd"}, "offscreen"}};
  for (const auto& c : cases) {
    testsupport::TempDir folder;
    // Ended by itself, not by the test's patience, however long a loaded machine takes to start it.
    EXPECT_EQ(runIn(folder.path(), c.args, c.platform), 0);
    EXPECT_TRUE(entriesOf(folder.path()).empty()) << "a file was made in its folder";
  }
}

}  // namespace
