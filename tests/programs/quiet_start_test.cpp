// Every program of the suite started for real (offscreen) in a session without a runtime folder,
// as from a console login or su: it writes nothing to its error output. Qt would otherwise warn
// about the runtime folder on every start, and a clerk's terminal or the session log would fill
// with it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/core/msgbox.h"
#include "tests/programs/program_folder.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

using testsupport::readFileBytes;

namespace {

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
      auto child = testsupport::startProgram(
          "/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", std::string(SUITE_PROGRAM_BIN) + "/" + program, err}, env);
      // Long enough to build and show the first window; a program still running then is ended.
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    }
    EXPECT_EQ(readFileBytes(err), "");
  }
}

}  // namespace
