#include "common/foundation/kanri_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/ini.h"
#include "platform/core/progdir.h"
#include "platform/core/recfile.h"
#include "tests/support/child.h"
#include "tests/support/killing_filesystem.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_file.h"

using plat::MsgIcon;
using plat::MsgResult;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

bool exists(const std::string& p) { return std::filesystem::exists(p); }

// A 256-byte record slot built from the record layout's offsets: three 20-byte names from byte 0,
// Value1(i) at 60 + 4i, Value2 at 100, Item(i) at 140 + i.
struct Slot {
  std::string b = std::string(256, '\0');
  Slot& blankNames() {
    b.replace(0, 60, 60, ' ');
    return *this;
  }
  Slot& name(int i, const std::string& sjis) {
    b.replace(20 * i, sjis.size(), sjis);
    return *this;
  }
  Slot& at(std::size_t off, std::int32_t v) {
    std::memcpy(&b[off], &v, 4);
    return *this;
  }
  Slot& value1(int i, std::int32_t v) { return at(60 + 4 * i, v); }
  Slot& items(std::uint8_t v, std::initializer_list<int> list) {
    for (int i : list) b[140 + i] = static_cast<char>(v);
    return *this;
  }
  Slot& itemRange(std::uint8_t v, int from, int to) {
    for (int i = from; i <= to; ++i) b[140 + i] = static_cast<char>(v);
    return *this;
  }
};

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv(plat::kProgramDirEnv)) oldProgDir_ = old;
    ::mkdir(prog.c_str(), 0777);
    ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
  }
  void TearDown() override {
    Fnc_CloseAllFiles();
    clearDataPaths();
    Gbl_DenpyoNoKind = 0;
    Gbl_DenpyoNoStart = 0;
    if (oldProgDir_) ::setenv(plat::kProgramDirEnv, oldProgDir_->c_str(), 1);
    else ::unsetenv(plat::kProgramDirEnv);
  }
  std::string kanriPath(const std::string& folder) const { return folder + "/KANRI.QVX"; }
  static std::string slot(const std::string& file, int n) { return file.substr(static_cast<std::size_t>(n - 1) * 256, 256); }
  std::string iniFolder() const { return plat::ini::readString(prog + "/DazuriZ3.INI", "FILE", "FOLDER"); }

  testsupport::TempDir dir;
  const std::string prog = dir.file("prog");
  testsupport::MessageBoxRecorder boxes;

 private:
  std::optional<std::string> oldProgDir_;
};

// "ＡＢＣ商事" and "あいうえおかきくけこ" in Shift-JIS.
const std::string kAbcSjis = "\x82\x60\x82\x61\x82\x62\x8F\xA4\x8E\x96";
const std::string kKanaSjis = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB\x82\xAD\x82\xAF\x82\xB1";

}  // namespace

TEST_F(Registration, NewFolderGetsTheDefaultRecordsByteForByte) {
  const std::string data = dir.file("srv/turnaround/data");  // two levels missing
  Gbl_DenpyoNoKind = 2;
  Gbl_DenpyoNoStart = 99;
  boxes.answers = {MsgResult::Yes};

  // The third name is 22 bytes: cut to 20 on a character boundary.
  ASSERT_TRUE(Fnc_KanriWrite({"ＡＢＣ商事", "x  ", "あいうえおかきくけこさ"}, "  " + data + "  "));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "指定フォルダが存在しません。\r\nフォルダを作成します。\r\nよろしいですか？");
  EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Question);
  EXPECT_EQ(boxes.shown[0].defaultButton, 0);
  EXPECT_EQ(iniFolder(), data);

  const std::string file = readFileBytes(kanriPath(data));
  ASSERT_EQ(file.size(), 36u * 256 + 240);  // record 37 ends the file

  EXPECT_EQ(slot(file, 1), Slot().blankNames().name(0, kAbcSjis).name(1, "x").name(2, kKanaSjis).b);
  EXPECT_EQ(slot(file, 4), Slot().blankNames().value1(1, 99).value1(3, 2).b);
  EXPECT_EQ(slot(file, 5), Slot()
                               .blankNames()
                               .itemRange(1, 26, 28)
                               .items(1, {32, 65, 66, 68, 69})
                               .itemRange(1, 51, 57)
                               .itemRange(1, 59, 63)
                               .itemRange(1, 82, 89)
                               .b);
  Slot order;
  order.blankNames();
  for (int k = 0; k <= 6; ++k) order.items(static_cast<std::uint8_t>(k), {k});
  for (int k = 25; k <= 35; ++k) order.items(static_cast<std::uint8_t>(k - 25), {k});
  for (int k = 50; k <= 69; ++k) order.items(static_cast<std::uint8_t>(k - 50), {k});
  for (int k = 75; k <= 89; ++k) order.items(static_cast<std::uint8_t>(k - 75), {k});
  EXPECT_EQ(slot(file, 6), order.b);

  EXPECT_EQ(slot(file, 12), std::string(256, ' '));
  std::string font = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";  // "ＭＳ 明朝"
  font.resize(64, ' ');
  font += std::string("\x00\x00\x30\x41", 4) + std::string("\x0B\0\0\0\x05\0\0\0", 8);
  font.resize(256, '\0');
  EXPECT_EQ(slot(file, 13), font);

  Slot keys;
  const std::int16_t keyNo[] = {1, 2, 3, 5, 6, 7, 8, 9, 11, 16}, keyCode[] = {113, 114, 115, 117, 118, 119, 120, 121, 123, 27};
  for (int i = 0; i < 10; ++i) {
    std::memcpy(&keys.b[2 * i], &keyNo[i], 2);
    std::memcpy(&keys.b[40 + 2 * i], &keyCode[i], 2);
  }
  EXPECT_EQ(slot(file, 23), keys.b);

  EXPECT_EQ(slot(file, 24), Slot()
                                .blankNames()
                                .items(1, {0, 1, 50, 52, 55, 56, 57, 58, 59, 60, 62, 64})
                                .items(11, {51})
                                .items(5, {61, 63})
                                .items(2, {97})
                                .b);
  EXPECT_EQ(file.substr(36 * 256), Slot().blankNames().value1(0, 5).value1(1, 1).b.substr(0, 240));

  for (const char* name : {"KANRI2.QVX", "SPRINT.QVX", "SPRINT2.QVX"}) {
    EXPECT_TRUE(exists(prog + "/Data2/" + name)) << name;
    EXPECT_EQ(readFileBytes(prog + "/Data2/" + name), "") << name;
  }
  EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0);
}

TEST_F(Registration, RegisteringAgainChangesOnlyTheNames) {
  const std::string data = dir.file("data");
  ::mkdir(data.c_str(), 0777);
  ASSERT_TRUE(Fnc_KanriWrite({"旧社名", "", ""}, data));
  // The file in use: slips counted in record 4 and their file beside it, a spare record changed.
  std::string used = readFileBytes(kanriPath(data));
  used[3 * 256 + 60] = 7;
  writeFileBytes(data + "/DHEAD.QVX", std::string(7 * kDheadRecordLength, '\x01'));
  used[17 * 256 + 140] = 0;
  writeFileBytes(kanriPath(data), used);
  const std::string ini = readFileBytes(prog + "/DazuriZ3.INI");

  Gbl_DenpyoNoKind = 3;
  Gbl_DenpyoNoStart = 500;
  ASSERT_TRUE(Fnc_KanriWrite({"ＡＢＣ商事", "二行目", ""}, data));
  EXPECT_TRUE(boxes.shown.empty());
  std::string expected = used;
  Slot names;
  names.blankNames().name(0, kAbcSjis).name(1, "\x93\xF1\x8D\x73\x96\xDA");
  expected.replace(0, 60, names.b.substr(0, 60));
  EXPECT_EQ(readFileBytes(kanriPath(data)), expected);
  EXPECT_EQ(readFileBytes(prog + "/DazuriZ3.INI"), ini);
}

// The first start runs before every start of the suite. Where DazuriZ3.INI was lost while the
// folder Data holds the management file, it registers that folder again: the file, its company
// names included (stored with bytes no encoding gives back), stays as it was.
TEST_F(Registration, TheFirstStartRegistersALostIniAgainAndKeepsTheStoredNames) {
  const std::string data = prog + "/Data";
  ::mkdir(data.c_str(), 0777);
  ASSERT_TRUE(Fnc_KanriWrite({"ＡＢＣ商事", "二行目", ""}, data));
  std::string stored = readFileBytes(kanriPath(data));
  stored.replace(20, 20, "\xED\x40" + std::string(18, ' '));  // the second line as another program stored it
  writeFileBytes(kanriPath(data), stored);
  ::unlink((prog + "/DazuriZ3.INI").c_str());
  clearDataPaths();

  EXPECT_EQ(registerDefaultDataFolder(), FirstStart::Registered);
  EXPECT_EQ(iniFolder(), data);
  EXPECT_EQ(readFileBytes(kanriPath(data)), stored);
  EXPECT_EQ(registerDefaultDataFolder(), FirstStart::AlreadyRegistered);
  EXPECT_EQ(readFileBytes(kanriPath(data)), stored);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Registration, EachFailureShowsItsMessageAndLeavesWhatWasDone) {
  const std::string file = dir.file("afile");
  writeFileBytes(file, "x");
  const std::string ini = prog + "/DazuriZ3.INI";
  struct Shown {
    const char* text;
    MsgIcon icon;
  };
  const char* kCreate = "指定フォルダが存在しません。\r\nフォルダを作成します。\r\nよろしいですか？";
  // The INI's new file cannot be made beside it, as on a full disk.
  struct DiskFullForTheIni : plat::ForwardingFileSystem {
    std::string ini;
    int open(const std::string& path, unsigned flags, int& fd) override {
      if (path.starts_with(ini + ".")) return plat::kErrDiskFull;
      return ForwardingFileSystem::open(path, flags, fd);
    }
  } diskFullForTheIni;
  diskFullForTheIni.ini = ini;
  // The new management file cannot be opened, as where the clerk may not write the folder.
  std::optional<testsupport::UnreadableFile> refusedManagementFile;
  const std::string kanriFolder = msgNotAFile("KANRI.QVX"), data2Pipe = msgNotAFile("Data2/SPRINT2.QVX");
  struct Case {
    const char* what;
    std::string folder;
    std::vector<MsgResult> answers;
    std::vector<Shown> shown;
    std::function<void()> prepare;
    std::function<void()> check;
  };
  const std::string tooLong = dir.file("lvl1/lvl2/" + std::string(300, 'a') + "/lvl4");
  const Case cases[] = {
      {"blank folder", "   ", {}, {{"データ用フォルダを指定してください。", MsgIcon::Exclamation}}, nullptr,
       [&] { EXPECT_FALSE(exists(ini)); }},
      {"a file", file, {}, {{"ファイルが存在します。\r\nフォルダを指定してください。", MsgIcon::Exclamation}}, nullptr,
       [&] { EXPECT_FALSE(exists(ini)); }},
      {"creation declined", dir.file("new1/new2"), {MsgResult::No},
       {{kCreate, MsgIcon::Question}, {"フォルダを指定してください。", MsgIcon::Exclamation}}, nullptr,
       [&] {
         EXPECT_FALSE(exists(dir.file("new1")));
         EXPECT_FALSE(exists(ini));
       }},
      {"folder cannot be created", tooLong, {MsgResult::Yes},
       {{kCreate, MsgIcon::Question}, {"フォルダの作成に失敗しました。", MsgIcon::Critical}}, nullptr,
       [&] {
         EXPECT_TRUE(exists(dir.file("lvl1/lvl2")));  // the levels made so far remain
         EXPECT_FALSE(exists(ini));
       }},
      {"INI cannot be written", dir.file("made"), {MsgResult::Yes},
       {{kCreate, MsgIcon::Question}, {"登録に失敗しました。", MsgIcon::Critical}},
       [&] { plat::setFileSystem(&diskFullForTheIni); },
       [&] {
         plat::setFileSystem(nullptr);
         EXPECT_TRUE(exists(dir.file("made")));
         EXPECT_FALSE(exists(dir.file("made/KANRI.QVX")));
         EXPECT_FALSE(exists(ini));
       }},
      {"management file cannot be opened", dir.file("d6"), {}, {{"登録に失敗しました。", MsgIcon::Critical}},
       [&] {
         std::filesystem::create_directories(dir.file("d6"));
         refusedManagementFile.emplace(dir.file("d6/KANRI.QVX"), testsupport::UnreadableFile::Fails::AnyOpen);
       },
       [&] {
         refusedManagementFile.reset();
         EXPECT_EQ(iniFolder(), dir.file("d6"));  // already written
         EXPECT_FALSE(exists(prog + "/Data2"));
       }},
      // No open of it could ever succeed: told what is in the way before anything is written.
      {"a folder under the management file's name", dir.file("d7"), {}, {{kanriFolder.c_str(), MsgIcon::Critical}},
       [&] { std::filesystem::create_directories(dir.file("d7/KANRI.QVX")); },
       [&] {
         EXPECT_EQ(iniFolder(), dir.file("d6"));  // as the case before left it
         EXPECT_TRUE(std::filesystem::is_directory(dir.file("d7/KANRI.QVX")));
         EXPECT_FALSE(exists(prog + "/Data2"));
       }},
      // Nor of one of this PC's files in Data2, which the registration makes sure of: those before it
      // would be made beside it.
      {"a pipe under SPRINT2's name in Data2", dir.file("d8"), {}, {{data2Pipe.c_str(), MsgIcon::Critical}},
       [&] {
         std::filesystem::create_directories(dir.file("d8"));
         std::filesystem::create_directories(prog + "/Data2");
         ASSERT_EQ(::mkfifo((prog + "/Data2/SPRINT2.QVX").c_str(), 0666), 0);
       },
       [&] {
         EXPECT_EQ(iniFolder(), dir.file("d6"));
         EXPECT_FALSE(exists(dir.file("d8/KANRI.QVX")));
         std::vector<std::string> inData2;
         for (const auto& e : std::filesystem::directory_iterator(prog + "/Data2"))
           inData2.push_back(e.path().filename().string());
         EXPECT_EQ(inData2, std::vector<std::string>{"SPRINT2.QVX"});
         std::filesystem::remove_all(prog + "/Data2");
       }},
  };
  // A folder whose path the INI cannot hold would be registered under another name ("caf?"), one
  // every program then looks for in vain: refused before it is made, the INI left as it was.
  const std::string iniBefore = "[FILE]\r\nFOLDER=/srv/old\r\n";
  const char* kNotHeld = "指定フォルダのパスに使用できない文字が含まれています。\r\nフォルダを指定してください。";
  std::vector<Case> refused;
  for (const char* name : {"café", "\xF0\xA0\xAE\xB7野家", "data\xF0\x9F\x93\x81"}) {  // é, 𠮷, an emoji
    const std::string folder = dir.file(name);
    refused.push_back({name, folder, {MsgResult::Yes}, {{kNotHeld, MsgIcon::Exclamation}},
                       [&] { writeFileBytes(ini, iniBefore); },
                       [&, folder] {
                         EXPECT_FALSE(exists(folder));
                         EXPECT_EQ(readFileBytes(ini), iniBefore);
                       }});
  }
  std::vector<const Case*> all;
  for (const Case& c : cases) all.push_back(&c);
  for (const Case& c : refused) all.push_back(&c);
  for (const Case* each : all) {
    const Case& c = *each;
    if (c.prepare) c.prepare();
    boxes.shown.clear();
    boxes.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_FALSE(Fnc_KanriWrite({"社名", "", ""}, c.folder)) << c.what;
    ASSERT_EQ(boxes.shown.size(), c.shown.size()) << c.what;
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(boxes.shown[i].text, c.shown[i].text) << c.what;
      EXPECT_EQ(boxes.shown[i].icon, c.shown[i].icon) << c.what;
    }
    c.check();
    EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0) << c.what;
  }
}

TEST_F(Registration, NamesAreNotStoredWithoutTheLockOfRecordOne) {
  const std::string data = dir.file("data");
  ::mkdir(data.c_str(), 0777);
  ASSERT_TRUE(Fnc_KanriWrite({"旧社名", "", ""}, data));
  const std::string before = readFileBytes(kanriPath(data));

  plat::RecordFile other;  // another program saving the own-company record
  ASSERT_EQ(other.open(kanriPath(data), plat::RecordFile::Access::ReadWrite, 256), plat::kErrNone);
  ASSERT_EQ(other.lock(KanriRec_Jisya), plat::kErrNone);
  EXPECT_FALSE(Fnc_KanriWrite({"新社名", "", ""}, data));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録に失敗しました。");
  EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
  EXPECT_EQ(readFileBytes(kanriPath(data)), before);
  EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0);

  other.close();
  EXPECT_TRUE(Fnc_KanriWrite({"新社名", "", ""}, data));
  EXPECT_EQ(slot(readFileBytes(kanriPath(data)), 1).substr(0, 6), "\x90\x56\x8E\xD0\x96\xBC");
}

TEST_F(Registration, ARelativeFolderLiesInTheProgramFolder) {
  boxes.answers = {MsgResult::Yes};
  ASSERT_TRUE(Fnc_KanriWrite({"", "", ""}, "Data"));
  EXPECT_EQ(iniFolder(), prog + "/Data");
  EXPECT_EQ(readFileBytes(prog + "/Data/KANRI.QVX").size(), 36u * 256 + 240);
  // Kanji, kana and a character with two codes in the code page (纊) are held, and read back.
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  ASSERT_TRUE(Fnc_KanriWrite({"", "", ""}, "請求データ纊"));
  EXPECT_TRUE(boxes.shown.size() == 1 && boxes.shown[0].icon == MsgIcon::Question);
  EXPECT_EQ(iniFolder(), prog + "/請求データ纊");
  EXPECT_TRUE(exists(prog + "/請求データ纊/KANRI.QVX"));
}

TEST_F(Registration, ManagementFilePathFromTheIni) {
  const std::string ini = prog + "/DazuriZ3.INI";
  const struct {
    const char* what;
    std::optional<std::string> ini;  // nullopt: no file
    bool isFolder;
    bool result;
    std::string path;
    bool isLink = false;  // to a plain INI naming /srv/data, which is not read through it
    std::optional<testsupport::UnreadableFile::Fails> fails = std::nullopt;  // the INI cannot be read
  } cases[] = {
      {"no INI", std::nullopt, false, false, ""},
      {"INI is a folder", std::nullopt, true, false, ""},
      {"INI is a link", std::nullopt, false, false, "", true},
      // Not a blank FOLDER, the folder Data.
      {"INI that cannot be opened", "[FILE]\r\nFOLDER=/srv/data\r\n", false, false, "", false,
       testsupport::UnreadableFile::Fails::Open},
      {"INI whose read fails", "[FILE]\r\nFOLDER=/srv/data\r\n", false, false, "", false,
       testsupport::UnreadableFile::Fails::Read},
      {"no FOLDER key", "[FILE]\r\nCLEATE=ON\r\n", false, true, prog + "/Data/KANRI.QVX"},
      {"blank FOLDER", "[FILE]\r\nFOLDER=   \r\n", false, true, prog + "/Data/KANRI.QVX"},
      {"folder with blanks and a slash", "[FILE]\r\nFOLDER=  /srv/data/  \r\n", false, true, "/srv/data/KANRI.QVX"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(ini);
    if (c.ini) writeFileBytes(ini, *c.ini);
    if (c.isFolder) ::mkdir(ini.c_str(), 0777);
    if (c.isLink) {
      writeFileBytes(dir.file("elsewhere.INI"), "[FILE]\r\nFOLDER=/srv/data\r\n");
      std::filesystem::create_symlink(dir.file("elsewhere.INI"), ini);
    }
    std::optional<testsupport::UnreadableFile> failing;
    if (c.fails) failing.emplace(ini, *c.fails);
    Gbl_KanriPath = "stale";
    EXPECT_EQ(Fnc_SetKanriFileName(), c.result) << c.what;
    EXPECT_EQ(Gbl_KanriPath, c.path) << c.what;
  }
}

// A folder in use (slips, customers, products or their search tables hold bytes) whose management
// file is missing, empty or cut short has lost it: registering there must not write default
// records with zero counters, after which the next slip would overwrite slip record 1. A data file
// this clerk cannot open for reading holds its records all the same.
TEST_F(Registration, AFolderInUseWithoutAWholeManagementFileIsRefusedAndNothingChanges) {
  const std::string damaged = "管理ファイルが壊れています。\r\nバックアップから復元して下さい。";
  using Fails = testsupport::UnreadableFile::Fails;
  const struct {
    const char* what;
    const char* dataFile;  // "" = none
    std::optional<std::string> kanri;  // nullopt = no file
    bool refused;
    std::optional<Fails> dataFileFails = std::nullopt;
  } cases[] = {
      {"slips, empty management file", "DHEAD.QVX", std::string(), true},
      {"products, no management file", "GOODS.QVX", std::nullopt, true},
      {"customer search table, empty management file", "TOKUIS2.QVX", std::string(), true},
      {"management file cut to 1000 bytes", "", std::string(1000, '\x01'), true},
      {"empty data files, empty management file", "", std::string(), false},
      {"slips that cannot be opened, no management file", "DHEAD.QVX", std::nullopt, true, Fails::AnyOpen},
      {"products that cannot be read, empty management file", "GOODS.QVX", std::string(), true, Fails::Read},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = dir.file(std::string("data-") + std::to_string(&c - cases));
    ::mkdir(data.c_str(), 0777);
    writeFileBytes(data + "/DMEISAI.QVX", "");  // an empty data file is no sign of use
    if (*c.dataFile) writeFileBytes(data + "/" + c.dataFile, std::string(256, '\x02'));
    if (c.kanri) writeFileBytes(kanriPath(data), *c.kanri);
    std::optional<testsupport::UnreadableFile> unreadable;
    if (c.dataFileFails) unreadable.emplace(data + "/" + c.dataFile, *c.dataFileFails);
    writeFileBytes(prog + "/DazuriZ3.INI", "[FILE]\r\nFOLDER=/elsewhere\r\n");
    boxes.shown.clear();
    const bool ok = Fnc_KanriWrite({"名前", "", ""}, data);
    EXPECT_EQ(ok, !c.refused);
    if (c.refused) {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, damaged);
      EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
      EXPECT_EQ(iniFolder(), "/elsewhere");
      EXPECT_EQ(exists(kanriPath(data)), c.kanri.has_value());
      if (c.kanri) {
        EXPECT_EQ(readFileBytes(kanriPath(data)), *c.kanri);
      }
    } else {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_EQ(readFileBytes(kanriPath(data)).size(), 36u * 256 + 240);
    }
  }
}

// Two registrations of one new folder (the first starts of two programs, two PCs) both find its
// management file empty. One puts its whole file in place while the other has the empty one open,
// and a program starts counting slips in it; the other, once it has record 1's lock, finds another
// file under the name and stores its names there: it never puts its own file over that one. One
// that cannot have the lock of the empty file (the first still making its file) is refused.
TEST_F(Registration, OfTwoRegistrationsOfANewFolderOnlyTheFirstMakesItsManagementFile) {
  const std::string data = dir.file("data");
  ::mkdir(data.c_str(), 0777);
  ASSERT_TRUE(Fnc_KanriWrite({"先の社名", "", ""}, data));
  std::string first = readFileBytes(kanriPath(data));
  first[3 * 256 + 60] = 5;  // the slips another program saved meanwhile
  writeFileBytes(kanriPath(data), "");

  // The first registration's file comes into place as the second takes its lock.
  struct OtherRegistration : plat::ForwardingFileSystem {
    std::string path, bytes;
    bool done = false;
    int setLock(int fd, plat::LockType type, std::int64_t start, std::int64_t len) override {
      if (!done && type == plat::LockType::Write && start == 0 && len == 256) {
        done = true;
        writeFileBytes(path + ".other", bytes);
        std::filesystem::rename(path + ".other", path);
      }
      return ForwardingFileSystem::setLock(fd, type, start, len);
    }
  } other;
  other.path = kanriPath(data);
  other.bytes = first;
  {
    plat::ScopedFileSystem use(other);
    EXPECT_TRUE(Fnc_KanriWrite({"ＡＢＣ商事", "", ""}, data));
  }
  EXPECT_TRUE(other.done);
  EXPECT_TRUE(boxes.shown.empty());
  std::string expected = first;
  expected.replace(0, 20, Slot().blankNames().name(0, kAbcSjis).b.substr(0, 20));
  EXPECT_TRUE(readFileBytes(kanriPath(data)) == expected);

  writeFileBytes(kanriPath(data), "");
  plat::RecordFile making;
  ASSERT_EQ(making.open(kanriPath(data), plat::RecordFile::Access::ReadWrite, 256), plat::kErrNone);
  ASSERT_EQ(making.lock(KanriRec_Jisya), plat::kErrNone);
  EXPECT_FALSE(Fnc_KanriWrite({"ＡＢＣ商事", "", ""}, data));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録に失敗しました。");
  EXPECT_EQ(readFileBytes(kanriPath(data)), "");
  EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0);
}

// Args: the program folder, the data folder, k (0: never killed). Registers the folder as the main
// window does and, when it lives through it, says how many operations it made.
TEST_CHILD(registerUntilKilled) {
  const auto& a = testsupport::childArgs();
  ::setenv(plat::kProgramDirEnv, a.at(0).c_str(), 1);
  testsupport::MessageBoxRecorder boxes;
  testsupport::KillingFileSystem fs(std::stoi(a.at(2)));
  plat::ScopedFileSystem use(fs);
  Gbl_DenpyoNoKind = 1;
  Gbl_DenpyoNoStart = 41;
  const bool ok = Fnc_KanriWrite({"ＡＢＣ商事", "", ""}, a.at(1));
  testsupport::childSay("operations " + std::to_string(fs.operations()));
  return ok && boxes.shown.empty() ? 0 : 3;
}

// The first registration stopped at any file operation (a power cut, the program killed) leaves a
// folder that the next registration takes as new, and that one gives the folder the management
// file an uninterrupted registration gives: never a management file cut short, which every
// program and every later registration refuse as damaged.
TEST_F(Registration, AFirstRegistrationStoppedAnywhereIsMadeWholeByTheNext) {
  auto run = [&](const std::string& progFolder, const std::string& data, int k) {
    std::filesystem::create_directories(progFolder);
    std::filesystem::create_directories(data);
    return testsupport::startChild("registerUntilKilled", {progFolder, data, std::to_string(k)});
  };
  auto whole = run(dir.file("prog-whole"), dir.file("data-whole"), 0);
  const auto said = whole.waitForLineStartingWith("operations ");
  ASSERT_EQ(whole.wait(), 0);
  ASSERT_TRUE(said);
  const int operations = std::stoi(said->substr(std::string("operations ").size()));
  const std::string expected = readFileBytes(kanriPath(dir.file("data-whole")));
  ASSERT_EQ(expected.size(), 36u * 256 + 240);

  Gbl_DenpyoNoKind = 1;
  Gbl_DenpyoNoStart = 41;
  for (int k = 1; k <= operations; ++k) {
    SCOPED_TRACE("stopped at operation " + std::to_string(k));
    const std::string progFolder = dir.file("prog-" + std::to_string(k)), data = dir.file("data-" + std::to_string(k));
    auto stopped = run(progFolder, data, k);
    ASSERT_EQ(stopped.wait(), 128 + SIGKILL);
    ::setenv(plat::kProgramDirEnv, progFolder.c_str(), 1);
    boxes.shown.clear();
    EXPECT_TRUE(Fnc_KanriWrite({"ＡＢＣ商事", "", ""}, data));
    EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
    EXPECT_TRUE(readFileBytes(kanriPath(data)) == expected);
    for (const char* name : {"KANRI2.QVX", "SPRINT.QVX", "SPRINT2.QVX"})
      EXPECT_TRUE(exists(progFolder + "/Data2/" + name)) << name;
  }
}
