// Every program of the suite started for real (offscreen) in a session without a runtime folder,
// as from a console login or su: it writes nothing to its error output. Qt would otherwise warn
// about the runtime folder on every start, and a clerk's terminal or the session log would fill
// with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/core/msgbox.h"
#include "tests/programs/program_folder.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

using testsupport::readFileBytes;

namespace {

// The single-instance locks anywhere below the folder: a program takes its lock, in the runtime
// folder it makes there, as its first window is shown. The lock rather than the socket: the socket's
// path must fit a socket address and, where the build lies deep, neither the runtime folder's path
// nor the temp folder's would (the program is then up without one).
std::set<std::string> locksIn(const std::string& folder) {
  std::set<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".lock") found.insert(it->path().string());
  return found;
}

// Whether the process has ended, leaving it to be waited for.
bool ended(int pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

TEST(ProgramStart, EveryProgramStartsWithoutAWordOnItsErrorOutput) {
  testsupport::TempDir dir;
  const std::string prog = dir.file("prog"), data = dir.file("data"), rt = dir.file("rt");
  for (const std::string& d : {prog, data, prog + "/Data2", rt}) ::mkdir(d.c_str(), 0700);
  programtest::writeRegisteredFolder(prog, data);

  for (const char* program : {"Quorlane", "Tarnwick", "Dornhelm", "Pratmoor", "Vellisca", "Ostravel", "Hemsquay",
                              "Lindquave", "Sarnbeck", "Mulgravia", "Menu", "Wexhollow"}) {
    SCOPED_TRACE(program);
    const std::string err = rt + "/" + program + ".err";
    // An empty runtime folder counts as none, for Qt as for the programs; the fallback the
    // programs make goes under TMPDIR, inside this test's folder.
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "TURNAROUND_PROGRAM_DIR=" + prog,
                                          std::string(plat::kMessageLogEnv) + "=" + rt + "/boxes",
                                          "XDG_RUNTIME_DIR=", "TMPDIR=" + rt};
    {
      // A killed program leaves its lock file: only a new one tells that this program is up.
      const std::set<std::string> before = locksIn(rt);
      auto child = testsupport::startProgram(
          "/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", std::string(SUITE_PROGRAM_BIN) + "/" + program, err}, env);
      // The lock (below TMPDIR, there being no runtime folder) appears as the first window is
      // shown; a program that shows none ends by itself.
      // Seen once is enough: a second look may meet the folder while the program still changes it.
      const bool upOrEnded = testsupport::waitUntil([&] { return locksIn(rt) != before || ended(child.pid()); });
      EXPECT_TRUE(upOrEnded) << "neither up nor ended";
      // The lock is taken as the window loads: a moment more to show it and run the event loop,
      // where a late warning would come. A program still running then is ended.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(readFileBytes(err), "");
  }
}

}  // namespace
