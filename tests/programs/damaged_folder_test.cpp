// Both programs started for real (offscreen) on damaged, read-only and unreachable data folders:
// each says what is wrong in the message meant for it, and none takes a damaged management file
// for a new one or a folder it cannot reach for a wrong data version. Files planted in a folder to
// turn the programs against their users change nothing outside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <chrono>
#include <random>
#include <set>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/write_ahead_log.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/msgbox.h"
#include "platform/core/progdir.h"
#include "tests/programs/program_folder.h"
#include "tests/support/build_paths.h"
#include "tests/support/child.h"
#include "tests/support/opening_damage.h"
#include "tests/support/slip_save_stopped_child.h"
#include "tests/support/passable_temp_dir.h"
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

// What Site::run waits for before it reads what the program showed; the program's end always ends
// the wait. By default it stops a moment after the first message, or after `quiet` without one,
// and a slow start is then read as one that keeps running or shows nothing: a case that expects
// a message, an end or a change in the folder says so, and is waited for until it comes.
struct Until {
  // A message is expected: waited for however late a loaded machine lets it come.
  bool message = false;
  // The program is expected to end (after its message): waited for, not taken for running on.
  bool end = false;
  // What a silent start must have done before its silence counts (a header put back, a file
  // made): waited for too.
  std::function<bool()> done = {};
  std::chrono::milliseconds quiet = std::chrono::seconds(5);
};

// A program folder naming a data folder whose management file is as the management program
// creates it, all in a temp folder that another user may pass (when the test runs as root, some
// cases start the program as another user: modes bind every user but root); removed with the site.
class Site {
 public:
  Site() {
    for (const std::string& d : {prog, data, prog + "/Data2", rt}) ::mkdir(d.c_str(), 0777);
    ::chmod((prog + "/Data2").c_str(), 0777);
    ::chmod(data.c_str(), 0777);
    programtest::writeRegisteredFolder(prog, data);
  }
  std::string kanriPath() const { return data + "/KANRI.QVX"; }

  // Starts the program and collects what it shows, as `until` says; a program still running then
  // is ended.
  std::vector<Box> run(const std::string& program, bool asAnotherUser, bool& keptRunning, Until until = {}) const {
#if defined(__SANITIZE_ADDRESS__)
    // A program built with the sanitizer starts several times slower, and the test command runs
    // many such tests at once: a start that has not shown its message yet is not one that shows none.
    until.quiet *= 2;
#endif
    const std::string log = rt + "/boxes";
    std::filesystem::remove(log);
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "TURNAROUND_PROGRAM_DIR=" + prog,
                                    std::string(plat::kMessageLogEnv) + "=" + log, "XDG_RUNTIME_DIR=" + rt,
                                    "TMPDIR=" + rt};
    std::string exe = std::string(SUITE_PROGRAM_BIN) + "/" + program;
    std::vector<std::string> args;
    if (asAnotherUser && ::geteuid() == 0) {
      // Modes bind a user other than root only: the program runs as one. Any other user who runs
      // the test is bound by them as they are.
      ::chown(rt.c_str(), kNobody, kNobody);
      args = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody), "--clear-groups", exe};
      exe = "/usr/bin/setpriv";
    }
    ::chmod(rt.c_str(), 0700);
    testsupport::Child child = testsupport::startProgram(exe, args, env);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto giveUp = start + std::chrono::milliseconds(testsupport::kPatienceMs);
    std::optional<clock::time_point> firstBox;
    bool done = !until.done;
    keptRunning = true;
    for (;;) {
      siginfo_t info{};
      // Looked at, not reaped: the child's own wait reads its end below.
      if (::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
        keptRunning = false;
        break;
      }
      const auto now = clock::now();
      if (now > giveUp) break;
      if (!firstBox && !readFileBytes(log).empty()) firstBox = now;
      done = done || until.done();  // once done, done: the program may change it again
      if (!until.end) {
        if (firstBox && now - *firstBox > std::chrono::milliseconds(1500)) break;
        if (!firstBox && !until.message && done && now - start > until.quiet) break;
      }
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

  testsupport::PassableTempDir dir;
  const std::string prog = dir.file("prog");
  const std::string data = dir.file("data");
  const std::string rt = dir.file("rt");
};

void cutTo(const std::string& path, std::size_t bytes) { writeFileBytes(path, readFileBytes(path).substr(0, bytes)); }

// Value1(value) of the management file's record `rec`, where the ledgers' record counts are kept.
void setCount(const std::string& kanriPath, std::int32_t rec, std::size_t value, std::int32_t n) {
  std::string kanri = readFileBytes(kanriPath);
  kanri.replace(static_cast<std::size_t>(rec - 1) * 256 + records::kKanriValue1At + 4 * value, 4,
                reinterpret_cast<const char*>(&n), 4);
  writeFileBytes(kanriPath, kanri);
}

TEST(DamagedDataFolder, EachProgramShowsTheMessageForWhatIsWrong) {
  using Setup = std::function<void(Site&)>;
  const Setup slipsBesideEmptyKanri = [](Site& s) {
    writeFileBytes(s.kanriPath(), "");
    writeFileBytes(s.data + "/DHEAD.QVX", std::string(768, '\x01'));
  };
  const Setup cutTo1000 = [](Site& s) { cutTo(s.kanriPath(), 1000); };
  const Setup cutAfterRecord24 = [](Site& s) { cutTo(s.kanriPath(), 24 * 256); };
  // Neither the folder nor a file in it can be written: as another user finds the files root made,
  // so does the user who made them once their modes say so.
  const Setup readOnlyFolder = [](Site& s) {
    for (const auto& f : std::filesystem::directory_iterator(s.data)) ::chmod(f.path().c_str(), 0444);
    ::chmod(s.data.c_str(), 0555);
  };
  const Setup readOnlyKanri = [](Site& s) { ::chmod(s.kanriPath().c_str(), 0444); };
  const Setup missingFolder = [](Site& s) {
    writeFileBytes(s.prog + "/DazuriZ3.INI", "[FILE]\r\nFOLDER=" + s.dir.file("no-such-share/data") + "\r\n");
  };
  const Setup version1 = [](Site& s) {
    std::string k = readFileBytes(s.kanriPath());
    k[23 * 256 + 140 + 97] = 1;
    writeFileBytes(s.kanriPath(), k);
  };
  const Setup kanriFolder = [](Site& s) {
    std::filesystem::remove(s.kanriPath());
    std::filesystem::create_directory(s.kanriPath());
  };
  const Setup sound = [](Site&) {};
  // Records counted in the management file, and master files of so many bytes (zeros) beside them.
  struct Count {
    std::int32_t rec;
    std::size_t value;
    std::int32_t n;
  };
  const auto counted = [](std::vector<Count> counts, std::vector<std::pair<const char*, std::size_t>> files) -> Setup {
    return [=](Site& s) {
      for (const Count& c : counts) setCount(s.kanriPath(), c.rec, c.value, c.n);
      for (const auto& [name, bytes] : files) writeFileBytes(s.data + "/" + name, std::string(bytes, '\0'));
    };
  };
  const Setup headersARecordShort = counted({{KanriRec_Denpyo, kDenpyoHeadCount, 3}}, {{"DHEAD.QVX", 2 * 768}});
  const Setup linesCutMidRecord = counted({{KanriRec_Denpyo, kDenpyoLineCount, 9}}, {{"DMEISAI.QVX", 8 * 256 + 100}});
  const Setup productsEmptied = counted({{KanriRec_Syouhin, 0, 2}}, {{"GOODS.QVX", 0}});
  const Setup customersEmptied = counted({{KanriRec_Tokuisaki, 0, 2}}, {{"TOKUI.QVX", 0}, {"TOKUI2.QVX", 2 * 512}});
  const Setup customersSecondPartShort =
      counted({{KanriRec_Tokuisaki, 0, 2}}, {{"TOKUI.QVX", 2 * 256}, {"TOKUI2.QVX", 512}});
  // Every counted record there, the last of a file as long as its type.
  const Setup everyCountHeld = counted(
      {{KanriRec_Syouhin, 0, 2}, {KanriRec_Tokuisaki, 0, 2}, {KanriRec_Denpyo, kDenpyoHeadCount, 3},
       {KanriRec_Denpyo, kDenpyoLineCount, 9}},
      {{"GOODS.QVX", 2 * 256}, {"TOKUI.QVX", 2 * 256}, {"TOKUI2.QVX", 2 * 512}, {"DHEAD.QVX", 2 * 768 + 708},
       {"DMEISAI.QVX", 9 * 256}});
  // A slip save whose program stopped after its count reached the management file and before its
  // header reached DHEAD: its log has it, and the start redoes it.
  const Setup saveStoppedAfterItsCount = [](Site& s) {
    auto saver = testsupport::startChild("stopASlipSaveAfterItsCount", {"end"},
                                         {std::string(plat::kProgramDirEnv) + "=" + s.prog});
    ASSERT_EQ(saver.wait(), 0);
    ASSERT_TRUE(testsupport::liveJournalAt(s.data + "/DENPYO.JNL"));
    ASSERT_EQ(readFileBytes(s.data + "/DHEAD.QVX"), "");
  };
  const auto headerRedone = [](const Site& s) { return readFileBytes(s.data + "/DHEAD.QVX") == std::string(768, 'H'); };
  // A save writes its records before it counts them.
  const Setup headersBeyondTheirCount = counted({{KanriRec_Denpyo, kDenpyoHeadCount, 1}}, {{"DHEAD.QVX", 3 * 768}});
  const int critical = static_cast<int>(plat::MsgIcon::Critical), plain = static_cast<int>(plat::MsgIcon::None);

  const struct {
    const char* what;
    Setup setup;
    const char* program;
    bool asAnotherUser;
    std::string message;  // "" = none
    int icon;
    bool keepsRunning;
    std::function<bool(const Site&)> done = {};  // what a silent start has done to the folder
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
      // No version to read, no file to open: what is in the way is named.
      {"a folder as the management file", kanriFolder, "Tarnwick", false, msgNotAFile("KANRI.QVX"), critical, false},
      {"a folder as the management file", kanriFolder, "Quorlane", false, msgNotAFile("KANRI.QVX"), critical, true},
      {"sound folder", sound, "Tarnwick", false, "", 0, true},
      {"sound folder", sound, "Quorlane", false, "", 0, true},
      // A master file holding fewer records than counted has lost them: read, they would be blank
      // slips, customers and products in every print, export and list.
      {"slip headers a record short of their count", headersARecordShort, "Tarnwick", false, kDamaged, critical, false},
      {"slip lines cut short mid-record", linesCutMidRecord, "Ostravel", false, kDamaged, critical, false},
      {"products emptied", productsEmptied, "Hemsquay", false, kDamaged, critical, false},
      {"customers emptied", customersEmptied, "Dornhelm", false, kDamaged, critical, false},
      {"customers' second part a record short", customersSecondPartShort, "Vellisca", false, kDamaged, critical,
       false},
      // The management program stays able to restore the folder.
      {"slip headers a record short of their count", headersARecordShort, "Quorlane", false, "", 0, true},
      {"every counted record held", everyCountHeld, "Ostravel", false, "", 0, true},
      {"slip headers beyond their count", headersBeyondTheirCount, "Tarnwick", false, "", 0, true},
      {"a slip save stopped after its count", saveStoppedAfterItsCount, "Tarnwick", false, "", 0, true, headerRedone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ", " + c.what);
    Site site;
    c.setup(site);
    const std::string kanriBefore = readFileBytes(site.kanriPath());
    bool keptRunning = false;
    Until until{.message = !c.message.empty(), .end = !c.keepsRunning};
    if (c.done) until.done = [&] { return c.done(site); };
    const std::vector<Box> boxes = site.run(c.program, c.asAnotherUser, keptRunning, until);
    if (c.done) { EXPECT_TRUE(c.done(site)); }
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
  std::set<std::string> known = {"Quorlaneを先に行って下さい。", kWrongVersion, kDamaged, kCannotOpen,
                                 "商品ファイルがオープンできません。", "得意先ファイルがオープンできません。",
                                 "伝票ファイルがオープンできません。", msgNotAFile("KANRI.QVX")};
  // A folder planted under a data file's name, or under one of this PC's in Data2, is named as no
  // plain file.
  for (const std::string& name : dataFileNames()) known.insert(msgNotAFile(name));
  for (const std::string& name : data2FileNames()) known.insert(msgNotAFile("Data2/" + name));
  for (const char* program : {"Tarnwick", "Quorlane"}) {
    for (int seed = 1; seed <= 6; ++seed) {
      Site site;
      std::mt19937 rng(static_cast<unsigned>(seed));
      const std::string what = testsupport::damageAtRandom(rng, site.prog, site.data);
      SCOPED_TRACE(std::string(program) + ", seed " + std::to_string(seed) + ": " + what);
      bool keptRunning = false;
      const std::vector<Box> boxes = site.run(program, false, keptRunning, {.quiet = std::chrono::milliseconds(2500)});
      EXPECT_LE(boxes.size(), 1u);
      // A random FOLDER whose bytes are no Shift-JIS is an INI that cannot be read.
      const std::string iniUnreadable =
          "設定ファイル" + site.prog + "/DazuriZ3.INIを読み込めませんでした。\r\nプログラムフォルダを確認して下さい。";
      for (const Box& b : boxes) EXPECT_TRUE(known.count(b.text) || b.text == iniUnreadable) << b.text;
      if (!keptRunning) {
        EXPECT_EQ(site.exitCode, 0);  // ended by itself, not by a signal
        EXPECT_EQ(boxes.size(), 1u) << "ended without a word";
      }
    }
  }
}

}  // namespace

namespace {

const std::string kJournalDamaged = "復旧用ファイルが壊れています。\r\n検索キー再構築を行って下さい。";

// A journal of a write whose program is gone: the bytes before of one range of one file, named as
// given, with a checksum that holds.
std::string liveJournalOf(const std::string& name, std::int64_t lengthBefore, const std::string& bytesBefore) {
  return journal::encode({{name, lengthBefore, {{0, bytesBefore}}}});
}

}  // namespace

// A data folder is shared, and every clerk who can save a slip can write into it. Files planted
// there to turn the programs against their users - a journal or a list of renames naming files
// outside the folder, a link in place of a data file - change nothing outside it when a program
// starts on the folder, and the clerk is told the folder is damaged. A journal left by a program
// on a PC that reached the folder under another path is put back all the same.
TEST(DamagedDataFolder, FilesPlantedInTheFolderChangeNothingOutsideIt) {
  using Plant = std::function<void(Site&, const std::string& victim)>;
  const std::string wreck(12, '!');
  const Plant journalByWholePath = [&](Site& s, const std::string& victim) {
    writeFileBytes(s.data + "/DENPYO.JNL", liveJournalOf(victim, 100, wreck));
  };
  const Plant journalByDotDot = [&](Site& s, const std::string&) {
    writeFileBytes(s.data + "/DENPYO.JNL", liveJournalOf("../victim", 100, wreck));
  };
  const Plant productJournal = [&](Site& s, const std::string& victim) {
    writeFileBytes(s.data + "/GOODS.JNL", liveJournalOf(victim, 100, wreck));
  };
  const Plant layoutJournal = [&](Site& s, const std::string& victim) {
    writeFileBytes(s.prog + "/Data2/SPRINT.JNL", liveJournalOf(victim, 100, wreck));
  };
  const Plant renameList = [&](Site& s, const std::string& victim) {
    writeFileBytes(s.dir.file("planted"), "replaced by the share's");
    writeFileBytes(s.data + "/RENAMES.PENDING", s.dir.file("planted") + "\t" + victim + "\n" + s.data + "/KANRI.QVX\t" +
                                                    s.dir.file("taken") + "\n");
  };
  const Plant data2RenameList = [&](Site& s, const std::string& victim) {
    writeFileBytes(s.prog + "/Data2/RENAMES.PENDING", "SPRINT.QVX.tmp\t" + victim + "\n");
  };
  const Plant linkedGoods = [&](Site& s, const std::string& victim) {
    ASSERT_EQ(::symlink(victim.c_str(), (s.data + "/GOODS.QVX").c_str()), 0);
  };
  const Plant pipeForSlips = [&](Site& s, const std::string&) {
    ASSERT_EQ(::mkfifo((s.data + "/DHEAD.QVX").c_str(), 0666), 0);
  };
  const Plant linkedLayout = [&](Site& s, const std::string& victim) {
    ASSERT_EQ(::symlink(victim.c_str(), (s.prog + "/Data2/SPRINT.QVX").c_str()), 0);
  };
  const Plant pipeForPrintSettings = [&](Site& s, const std::string&) {
    ASSERT_EQ(::mkfifo((s.prog + "/Data2/KANRI2.QVX").c_str(), 0666), 0);
  };
  const int critical = static_cast<int>(plat::MsgIcon::Critical);
  const struct {
    const char* what;
    Plant plant;
    const char* program;
    std::string message;
    bool keepsRunning;
    const char* setAside;  // the planted file as the program leaves it, in the site ("" for none)
    const char* mark;      // the rebuild mark it makes, in the data folder ("" for none)
  } cases[] = {
      {"a slip journal naming a file by its whole path", journalByWholePath, "Tarnwick", kJournalDamaged, true,
       "data/DENPYO.JNL.bad", "DENPYO.REBUILD"},
      {"a slip journal naming a file by '..'", journalByDotDot, "Tarnwick", kJournalDamaged, true,
       "data/DENPYO.JNL.bad", "DENPYO.REBUILD"},
      {"a product journal naming a file by its whole path", productJournal, "Pratmoor", kJournalDamaged, true,
       "data/GOODS.JNL.bad", "GOODS.REBUILD"},
      // The layout has no keys to rebuild: the clerk is sent to look at it instead.
      {"a layout journal naming a file by its whole path", layoutJournal, "Vellisca",
       "復旧用ファイルが壊れています。\r\nレイアウト設定を確認して下さい。", true, "prog/Data2/SPRINT.JNL.bad", ""},
      // The data files are whole: the clerk is told what was set aside or refused, and no restore
      // that would throw away every slip since the backup is asked for.
      {"a list of renames naming files outside", renameList, "Tarnwick",
       "RENAMES.PENDINGが不正なため退避しました。\r\nデータを確認して下さい。", false, "data/RENAMES.PENDING.bad", ""},
      {"a list of renames in Data2 naming a file outside", data2RenameList, "Vellisca",
       "Data2/RENAMES.PENDINGが不正なため退避しました。\r\nデータを確認して下さい。", false,
       "prog/Data2/RENAMES.PENDING.bad", ""},
      {"a product file that is a link", linkedGoods, "Pratmoor",
       "GOODS.QVXが通常のファイルではありません。\r\nデータフォルダを確認して下さい。", false, "", ""},
      {"a slip file that is a pipe", pipeForSlips, "Tarnwick",
       "DHEAD.QVXが通常のファイルではありません。\r\nデータフォルダを確認して下さい。", false, "", ""},
      // This PC's files in Data2 likewise, before any is opened or made.
      {"a layout file in Data2 that is a link", linkedLayout, "Vellisca",
       "Data2/SPRINT.QVXが通常のファイルではありません。\r\nデータフォルダを確認して下さい。", false, "", ""},
      {"the print settings in Data2 a pipe", pipeForPrintSettings, "Tarnwick",
       "Data2/KANRI2.QVXが通常のファイルではありません。\r\nデータフォルダを確認して下さい。", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ", " + c.what);
    Site site;
    // The clerk's own file beside the share.
    const std::string victim = site.dir.file("victim");
    writeFileBytes(victim, std::string(100, 'v'));
    c.plant(site, victim);
    const std::string kanriBefore = readFileBytes(site.kanriPath());
    bool keptRunning = false;
    const std::vector<Box> boxes = site.run(c.program, false, keptRunning, {.message = true, .end = !c.keepsRunning});
    ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.back().text);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].icon, critical);
    EXPECT_EQ(keptRunning, c.keepsRunning);
    EXPECT_EQ(readFileBytes(victim), std::string(100, 'v'));
    EXPECT_FALSE(std::filesystem::exists(site.dir.file("taken")));
    EXPECT_EQ(readFileBytes(site.kanriPath()), kanriBefore);
    if (*c.setAside) {
      EXPECT_TRUE(std::filesystem::exists(site.dir.file(c.setAside)));
      // The list out of the way, the folder it lay in opens as it was.
      const std::vector<Box> next = site.run(c.program, false, keptRunning, {.quiet = std::chrono::seconds(3)});
      EXPECT_TRUE(next.empty()) << next.front().text;
      EXPECT_TRUE(keptRunning);
    }
    if (*c.mark) { EXPECT_TRUE(std::filesystem::exists(site.data + "/" + c.mark)); }
  }
}

// A ledger master file deleted by hand while the management file counts records in it: every
// program that would open it says the folder is damaged, and none makes it again empty, which
// would have the next save reuse the numbers of the records lost.
TEST(DamagedDataFolder, AMasterFileDeletedWhileCountedIsDamageNeverANewEmptyFile) {
  const struct {
    const char* file;
    std::int32_t kanriRecord;
    std::size_t value;  // of Value1
    const char* program;
  } cases[] = {
      {"GOODS.QVX", KanriRec_Syouhin, 0, "Pratmoor"},      {"GOODS.QVX", KanriRec_Syouhin, 0, "Tarnwick"},
      {"TOKUI.QVX", KanriRec_Tokuisaki, 0, "Dornhelm"},    {"TOKUI2.QVX", KanriRec_Tokuisaki, 0, "Dornhelm"},
      {"DHEAD.QVX", KanriRec_Denpyo, 0, "Tarnwick"},       {"DMEISAI.QVX", KanriRec_Denpyo, kDenpyoLineCount, "Hemsquay"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ", " + c.file);
    Site site;
    // The folder as a first start leaves it, every file there; then records counted, and one file gone.
    bool keptRunning = false;
    // A loaded machine may take seconds to make the folder: the first start is waited for until it
    // has made the file, and the silence counted from there on as from any start.
    const std::string file = site.data + "/" + c.file;
    const auto made = [&] { return std::filesystem::exists(file); };
    ASSERT_TRUE(site.run(c.program, false, keptRunning, {.done = made}).empty());
    std::string kanri = readFileBytes(site.kanriPath());
    const std::int32_t three = 3;
    kanri.replace(static_cast<std::size_t>(c.kanriRecord - 1) * 256 + records::kKanriValue1At + 4 * c.value, 4,
                  reinterpret_cast<const char*>(&three), 4);
    writeFileBytes(site.kanriPath(), kanri);
    ASSERT_TRUE(std::filesystem::remove(file));
    const std::vector<Box> boxes = site.run(c.program, false, keptRunning, {.message = true, .end = true});
    ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.back().text);
    EXPECT_EQ(boxes[0].text, kDamaged);
    EXPECT_FALSE(keptRunning);
    EXPECT_FALSE(std::filesystem::exists(site.data + "/" + c.file));
    EXPECT_EQ(readFileBytes(site.kanriPath()), kanri);
  }
}

TEST(DamagedDataFolder, AJournalFromAPcThatReachedTheFolderElsewhereIsPutBack) {
  Site site;
  // A slip header half written by a save on the other PC, and its journal naming the file by its
  // base name: the bytes before were zeros.
  writeFileBytes(site.data + "/DHEAD.QVX", std::string(768, 'Z'));
  writeFileBytes(site.data + "/DENPYO.JNL", liveJournalOf("DHEAD.QVX", 768, std::string(768, '\0')));
  bool keptRunning = false;
  // A start that a loaded machine slows down is waited for until it has put the header back.
  const std::vector<Box> boxes = site.run("Tarnwick", false, keptRunning, {.done = [&] {
    return readFileBytes(site.data + "/DHEAD.QVX") == std::string(768, '\0');
  }});
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_TRUE(keptRunning);
  EXPECT_EQ(readFileBytes(site.data + "/DHEAD.QVX"), std::string(768, '\0'));
  EXPECT_FALSE(std::filesystem::exists(site.data + "/DENPYO.JNL.bad"));
  EXPECT_FALSE(std::filesystem::exists(site.data + "/DENPYO.REBUILD"));
}

// An earlier version's journal whose before-image lies near the largest offset (its end past what a
// sum can reach) is damage, not a roll-back that fails at every start: Tarnwick sets it aside, says
// so, and opens the folder, the slip header untouched.
TEST(DamagedDataFolder, AnEarlierJournalReachingPastAnyFileIsSetAsideAndTheFolderOpens) {
  Site site;
  writeFileBytes(site.data + "/DHEAD.QVX", std::string(768, 'Z'));
  const std::string planted =
      journal::encode({{"DHEAD.QVX", 768, {{std::numeric_limits<std::int64_t>::max() - 1, std::string(3, '!')}}}});
  writeFileBytes(site.data + "/DENPYO.JNL", planted);
  bool keptRunning = false;
  const std::vector<Box> boxes = site.run("Tarnwick", false, keptRunning, {.message = true});
  ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.back().text);
  EXPECT_EQ(boxes[0].text, kJournalDamaged);
  EXPECT_TRUE(keptRunning);
  EXPECT_EQ(readFileBytes(site.data + "/DENPYO.JNL.bad"), planted);
  EXPECT_TRUE(std::filesystem::exists(site.data + "/DENPYO.REBUILD"));
  EXPECT_EQ(readFileBytes(site.data + "/DHEAD.QVX"), std::string(768, 'Z'));
}
