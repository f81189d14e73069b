// A desktop that logs out ends the programs with SIGTERM, a closed terminal with SIGHUP. Every
// program of the suite with a window, started for real (offscreen), ends on either as by its own
// end: a normal exit, and its single-instance socket gone from the runtime folder. Killed by the
// signal, as before, it left the socket behind, in the temp folder shared by every user.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include <filesystem>
#include <thread>

#include "common/foundation/records_kanri.h"
#include "platform/core/msgbox.h"
#include "tests/programs/program_folder.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> socketsIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_socket(ec)) found.push_back(e.path().filename().string());
  return found;
}

std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) found.push_back(e.path().filename().string());
  return found;
}

using testsupport::waitUntil;

TEST(ProgramEnd, TermAndHangUpEndEveryProgramAndTakeItsSocketAlong) {
  testsupport::TempDir dir;
  const std::string prog = dir.file("prog"), data = dir.file("data"), tmp = dir.file("tmp");
  for (const std::string& d : {prog, data, prog + "/Data2", tmp}) ::mkdir(d.c_str(), 0700);
  // The test process's own runtime folder (its scratch folder's), where nothing else listens.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(runtime && *runtime);
  const std::string rt = runtime;
  ASSERT_EQ(socketsIn(rt), std::vector<std::string>{});
  programtest::writeRegisteredFolder(prog, data);
  // The launcher's menus, as an installation has them: without them it ends at once with a message.
  for (const auto& e : fs::directory_iterator(MENU_SHIPPED_DIR))
    fs::copy_file(e.path(), prog + "/" + e.path().filename().string());

  struct Case {
    const char* program;
    int signal;
  };
  const Case cases[] = {{"Quorlane", SIGTERM},  {"Tarnwick", SIGHUP},  {"Dornhelm", SIGTERM}, {"Pratmoor", SIGHUP},
                        {"Vellisca", SIGTERM},  {"Ostravel", SIGHUP},  {"Hemsquay", SIGTERM}, {"Lindquave", SIGHUP},
                        {"Sarnbeck", SIGTERM},  {"Mulgravia", SIGHUP}, {"Menu", SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + (c.signal == SIGTERM ? " SIGTERM" : " SIGHUP"));
    const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "TURNAROUND_PROGRAM_DIR=" + prog,
                                          std::string(plat::kMessageLogEnv) + "=" + dir.file("boxes"),
                                          "XDG_RUNTIME_DIR=" + rt, "TMPDIR=" + tmp};
    auto child = testsupport::startProgram(std::string(SUITE_PROGRAM_BIN) + "/" + c.program, {}, env);
    // The socket shows that the program has taken its single instance and is up. The look that
    // found it is the one counted: the program may still be making files there.
    std::vector<std::string> sockets;
    waitUntil([&] { return !(sockets = socketsIn(rt)).empty(); });
    ASSERT_EQ(sockets.size(), 1u) << "no single-instance socket in the runtime folder";
    // A moment for the window to settle into its event loop, as it would under a clerk.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(child.pid(), c.signal), 0);
    EXPECT_EQ(child.wait(), 0) << "not ended as by its own end (128 + signal: killed by it)";
    EXPECT_EQ(socketsIn(rt), std::vector<std::string>{});
    EXPECT_EQ(entriesOf(tmp), std::vector<std::string>{});
  }
}

// A registered program folder with a runtime folder of its own, and a program of the suite started
// on it: offscreen, or on the X server the test runs under.
struct EndSite {
  EndSite() {
    for (const std::string& d : {prog, data, prog + "/Data2", rt}) ::mkdir(d.c_str(), 0700);
    programtest::writeRegisteredFolder(prog, data);
  }
  testsupport::Child start(const char* program, bool offscreen = true) const {
    std::vector<std::string> env = {"TURNAROUND_PROGRAM_DIR=" + prog, std::string(plat::kMessageLogEnv) + "=" + boxes,
                                    "XDG_RUNTIME_DIR=" + rt, "TMPDIR=" + rt};
    if (offscreen) env.push_back("QT_QPA_PLATFORM=offscreen");
    return testsupport::startProgram(std::string(SUITE_PROGRAM_BIN) + "/" + program, {}, env);
  }
  testsupport::TempDir dir;
  const std::string prog = dir.file("prog"), data = dir.file("data"), rt = dir.file("rt"), boxes = dir.file("boxes");
};

// A logout ends a program that has written through its log as its own close does: the data files
// flushed and the log started afresh, so that nothing is left for the next start to redo over
// whatever the folder holds by then (a layout restored meanwhile came back as it was before).
// Vellisca writes its standard layout through the layout log as it first starts on an empty Data2.
TEST(ProgramEnd, TermAndHangUpLeaveTheLogsWithNothingToRedo) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
    const EndSite site;
    const std::string layout = site.prog + "/Data2/SPRINT.QVX", log = site.prog + "/Data2/SPRINT.JNL";
    auto child = site.start("Vellisca");
    // The layout is written once the window has loaded: its log then exists.
    EXPECT_TRUE(waitUntil([&] {
      std::error_code ec;
      return fs::exists(log) && fs::file_size(layout, ec) > 0 && !ec;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(child.pid(), signal), 0);
    ASSERT_EQ(child.wait(), 0);
    EXPECT_FALSE(testsupport::liveJournalAt(log)) << "the layout's log still holds records to redo";
    EXPECT_GT(fs::file_size(layout), 0u);
    EXPECT_EQ(testsupport::readFileBytes(site.boxes), "");
  }
}

// Runs xdotool with the arguments to its end; what it printed.
std::vector<std::string> xdotool(const std::vector<std::string>& args) {
  auto run = testsupport::startProgram("/usr/bin/xdotool", args);
  EXPECT_EQ(run.wait(30000), 0) << "xdotool " << args.front();
  return run.remainingLines();
}

// The same for a ledger a clerk saved into: the product program, given keys through a virtual X
// server of the test's own (the test ProgramEnd.ASavedProductUnderX runs it there; elsewhere it
// skips), saves a product and is then ended by the signal. The product's log holds nothing to redo
// and the files hold the product.
TEST(ProgramEnd, TermAndHangUpAfterAProductSaveLeaveItsLogWithNothingToRedo) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::string(platform) != "xcb" || !std::getenv("DISPLAY"))
    GTEST_SKIP() << "runs on the virtual X server of its own test";
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
    const EndSite site;
    auto child = site.start("Pratmoor", /*offscreen=*/false);
    const std::vector<std::string> windows =
        xdotool({"search", "--sync", "--onlyvisible", "--pid", std::to_string(child.pid())});
    ASSERT_FALSE(windows.empty()) << "the product window did not show";
    xdotool({"windowfocus", "--sync", windows.front()});
    // Product 12, named PEN, saved with F7 (the question answered Yes, as the box's default).
    xdotool({"type", "--delay", "30", "12"});
    xdotool({"key", "Return"});
    xdotool({"type", "--delay", "30", "PEN"});
    xdotool({"key", "F7"});
    const auto saved = [&] { return testsupport::readFileBytes(site.boxes).find("登録しました。") != std::string::npos; };
    ASSERT_TRUE(waitUntil(saved)) << testsupport::readFileBytes(site.boxes);
    ASSERT_EQ(::kill(child.pid(), signal), 0);
    ASSERT_EQ(child.wait(), 0);
    EXPECT_FALSE(testsupport::liveJournalAt(site.data + "/GOODS.JNL"))
        << "the product's log still holds records to redo";
    EXPECT_NE(testsupport::readFileBytes(site.data + "/GOODS.QVX").find("PEN"), std::string::npos);
    const std::string kanri = testsupport::readFileBytes(site.data + "/KANRI.QVX");
    constexpr std::size_t kRecordLength = 256;  // of KANRI.QVX
    ASSERT_GE(kanri.size(), static_cast<std::size_t>(KanriRec_Syouhin) * kRecordLength);
    EXPECT_EQ(records::kanriValue1(kanri.data() + (KanriRec_Syouhin - 1) * kRecordLength)[0], 1);  // one product
  }
}

}  // namespace
