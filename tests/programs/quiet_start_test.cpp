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

// The sockets anywhere below the folder: the program's single-instance socket lies in the runtime
// folder it makes there, or, where that path would be too long for a socket, in the folder itself.
std::set<std::string> socketsIn(const std::string& folder) {
  std::set<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_socket(ec)) found.insert(it->path().string());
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
      // A killed program leaves its socket: only a new one tells that this program is up.
      const std::set<std::string> before = socketsIn(rt);
      auto child = testsupport::startProgram(
          "/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", std::string(SUITE_PROGRAM_BIN) + "/" + program, err}, env);
      // The single-instance socket (below TMPDIR, there being no runtime folder) appears as the
      // first window is shown; a program that shows none ends by itself.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (socketsIn(rt) == before && !ended(child.pid()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_TRUE(socketsIn(rt) != before || ended(child.pid())) << "neither up nor ended";
      // The socket is made as the window loads: a moment more to show it and run the event loop,
      // where a late warning would come. A program still running then is ended.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(readFileBytes(err), "");
  }
}

}  // namespace
