// Both programs started for real (offscreen) on damaged, read-only and unreachable data folders:
// each says what is wrong in the message meant for it, and none takes a damaged management file
// for a new one or a folder it cannot reach for a wrong data version.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <chrono>
#include <random>
#include <set>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "common/foundation/kanri_file.h"
#include "platform/core/msgbox.h"
#include "tests/programs/program_folder.h"
#include "tests/support/child.h"
#include "tests/support/opening_damage.h"
#include "tests/support/temp_dir.h"

using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

constexpr uid_t kNobody = 65534;
const std::string kDamaged = "管理ファイルが壊れています。\r\nバックアップから復元して下さい。";
const std::string kCannotOpen = "管理ファイルがオープンできません。";
const std::string kWrongVersion = "データのバージョンが違います。\r\nQuorlaneを先に行って下さい。";

struct Box {
  int icon;
  std::string text;
};

// A program folder naming a data folder whose management file is as the management program
// creates it, all in a temp folder that another user may enter.
class Site {
 public:
  Site() {
    ::chmod(dir.path().c_str(), 0755);
    for (const std::string& d : {prog, data, prog + "/Data2", rt}) ::mkdir(d.c_str(), 0777);
    ::chmod((prog + "/Data2").c_str(), 0777);
    ::chmod(data.c_str(), 0777);
    programtest::writeRegisteredFolder(prog, data);
  }
  std::string kanriPath() const { return data + "/KANRI.QVX"; }

  // Starts the program and collects what it shows: until it ends, or for a moment after its first
  // box (a program that keeps running then is ended), or for a few seconds when it shows nothing.
  std::vector<Box> run(const std::string& program, bool asAnotherUser, bool& keptRunning,
                       std::chrono::milliseconds quiet = std::chrono::seconds(5)) const {
    const std::string log = rt + "/boxes";
    std::filesystem::remove(log);
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "TURNAROUND_PROGRAM_DIR=" + prog,
                                    std::string(plat::kMessageLogEnv) + "=" + log, "XDG_RUNTIME_DIR=" + rt,
                                    "TMPDIR=" + rt};
    std::string exe = std::string(SUITE_PROGRAM_BIN) + "/" + program;
    std::vector<std::string> args;
    if (asAnotherUser && ::geteuid() == 0) {
      // Permissions bind a user other than root only: the program runs as one.
      ::chown(rt.c_str(), kNobody, kNobody);
      args = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody), "--clear-groups", exe};
      exe = "/usr/bin/setpriv";
    }
    ::chmod(rt.c_str(), 0700);
    testsupport::Child child = testsupport::startProgram(exe, args, env);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    std::optional<clock::time_point> firstBox;
    keptRunning = true;
    for (;;) {
      siginfo_t info{};
      // Looked at, not reaped: the child's own wait reads its end below.
      if (::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
        keptRunning = false;
        break;
      }
      const auto now = clock::now();
      if (!firstBox && !readFileBytes(log).empty()) firstBox = now;
      if (firstBox && now - *firstBox > std::chrono::milliseconds(1500)) break;
      if (!firstBox && now - start > quiet) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<Box> boxes;
    const std::string all = readFileBytes(log);
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = all.find('\x1e', at), tab = all.find('\t', at);
      if (end == std::string::npos || tab > end) break;
      boxes.push_back({std::stoi(all.substr(at, tab - at)), all.substr(tab + 1, end - tab - 1)});
      at = end + 1;
    }
    exitCode = keptRunning ? 0 : child.wait();
    return boxes;  // a child still running is ended as it goes
  }
  mutable int exitCode = 0;

  testsupport::TempDir dir;
  const std::string prog = dir.file("prog");
  const std::string data = dir.file("data");
  const std::string rt = dir.file("rt");
};

void cutTo(const std::string& path, std::size_t bytes) { writeFileBytes(path, readFileBytes(path).substr(0, bytes)); }

TEST(DamagedDataFolder, EachProgramShowsTheMessageForWhatIsWrong) {
  using Setup = std::function<void(Site&)>;
  const Setup slipsBesideEmptyKanri = [](Site& s) {
    writeFileBytes(s.kanriPath(), "");
    writeFileBytes(s.data + "/DHEAD.QVX", std::string(768, '\x01'));
  };
  const Setup cutTo1000 = [](Site& s) { cutTo(s.kanriPath(), 1000); };
  const Setup cutAfterRecord24 = [](Site& s) { cutTo(s.kanriPath(), 24 * 256); };
  const Setup readOnlyFolder = [](Site& s) { ::chmod(s.data.c_str(), 0555); };
  const Setup readOnlyKanri = [](Site& s) { ::chmod(s.kanriPath().c_str(), 0444); };
  const Setup missingFolder = [](Site& s) {
    writeFileBytes(s.prog + "/DazuriZ3.INI", "[FILE]\r\nFOLDER=" + s.dir.file("no-such-share/data") + "\r\n");
  };
  const Setup version1 = [](Site& s) {
    std::string k = readFileBytes(s.kanriPath());
    k[23 * 256 + 140 + 97] = 1;
    writeFileBytes(s.kanriPath(), k);
  };
  const Setup sound = [](Site&) {};
  const int critical = static_cast<int>(plat::MsgIcon::Critical), plain = static_cast<int>(plat::MsgIcon::None);

  const struct {
    const char* what;
    Setup setup;
    const char* program;
    bool asAnotherUser;
    std::string message;  // "" = none
    int icon;
    bool keepsRunning;
  } cases[] = {
      {"slips beside an empty management file", slipsBesideEmptyKanri, "Tarnwick", false, kDamaged, critical, false},
      {"slips beside an empty management file", slipsBesideEmptyKanri, "Quorlane", false, kDamaged, critical, true},
      {"management file cut to 1000 bytes", cutTo1000, "Tarnwick", false, kDamaged, critical, false},
      {"management file cut to 1000 bytes", cutTo1000, "Quorlane", false, kDamaged, critical, true},
      {"management file cut after record 24", cutAfterRecord24, "Tarnwick", false, kDamaged, critical, false},
      {"read-only data folder", readOnlyFolder, "Tarnwick", true, kCannotOpen, critical, false},
      {"read-only management file", readOnlyKanri, "Tarnwick", true, kCannotOpen, critical, false},
      {"data folder that does not exist", missingFolder, "Tarnwick", false, kCannotOpen, critical, false},
      {"data version 1", version1, "Tarnwick", false, kWrongVersion, plain, false},
      {"sound folder", sound, "Tarnwick", false, "", 0, true},
      {"sound folder", sound, "Quorlane", false, "", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ", " + c.what);
    Site site;
    c.setup(site);
    const std::string kanriBefore = readFileBytes(site.kanriPath());
    bool keptRunning = false;
    const std::vector<Box> boxes = site.run(c.program, c.asAnotherUser, keptRunning);
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.back().text);
      EXPECT_EQ(boxes[0].text, c.message);
      EXPECT_EQ(boxes[0].icon, c.icon);
    }
    EXPECT_EQ(keptRunning, c.keepsRunning);
    EXPECT_EQ(readFileBytes(site.kanriPath()), kanriBefore);  // nothing mended by overwriting
    ::chmod(site.data.c_str(), 0777);
  }
}

// The real programs on randomly damaged folders (fixed seeds): each ends with one clear message or
// runs with none; never a crash, a hang or a message for something else.
TEST(DamagedDataFolder, RandomDamageGivesEitherProgramAClearMessageAndNoCrash) {
  const std::set<std::string> known = {"Quorlaneを先に行って下さい。", kWrongVersion, kDamaged, kCannotOpen,
                                       "商品ファイルがオープンできません。", "得意先ファイルがオープンできません。",
                                       "伝票ファイルがオープンできません。"};
  for (const char* program : {"Tarnwick", "Quorlane"}) {
    for (int seed = 1; seed <= 6; ++seed) {
      Site site;
      std::mt19937 rng(static_cast<unsigned>(seed));
      const std::string what = testsupport::damageAtRandom(rng, site.prog, site.data);
      SCOPED_TRACE(std::string(program) + ", seed " + std::to_string(seed) + ": " + what);
      bool keptRunning = false;
      const std::vector<Box> boxes = site.run(program, false, keptRunning, std::chrono::milliseconds(2500));
      EXPECT_LE(boxes.size(), 1u);
      for (const Box& b : boxes) EXPECT_TRUE(known.count(b.text)) << b.text;
      if (!keptRunning) {
        EXPECT_EQ(site.exitCode, 0);  // ended by itself, not by a signal
        EXPECT_EQ(boxes.size(), 1u) << "ended without a word";
      }
    }
  }
}

}  // namespace
