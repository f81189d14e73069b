#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <optional>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/kanri_file.h"
#include "common/foundation/records_kanri.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/file_set_rename.h"
#include "platform/core/recfile.h"
#include "tests/common/foundation/data_folder_fixture.h"
#include "tests/support/bound_by_modes.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/unreadable_file.h"
#include "tests/support/vanishing_file.h"

using testsupport::DataFolder;
using testsupport::MessageBoxRecorder;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

const std::string kRunManagementFirst = "Quorlaneを先に行って下さい。";
const std::string kWrongVersion = "データのバージョンが違います。\r\nQuorlaneを先に行って下さい。";

bool isDir(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(SetDataPaths, BuildsEveryPathFromTheIniFolder) {
  // The folder with or without a trailing '/', and blanks around it, give the same paths.
  for (std::string suffix : {"", "/", "/  "}) {
    DataFolder f;
    writeFileBytes(f.prog + "/DazuriZ3.INI", "[FILE]\r\nFOLDER=  " + f.data + suffix + "\r\n");
    MessageBoxRecorder boxes;
    Gbl_RetryWait = 0;
    ASSERT_TRUE(Fnc_SetDataPaths(false)) << suffix;
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(Gbl_RetryWait, 10);
    EXPECT_EQ(Gbl_HelpPath, f.prog + "/HELP/HELP.HTM");
    EXPECT_EQ(Gbl_KanriPath, f.data + "/KANRI.QVX");
    EXPECT_EQ(Gbl_Kanri2Path, f.prog + "/Data2/KANRI2.QVX");
    EXPECT_EQ(Gbl_SprintPath, f.prog + "/Data2/SPRINT.QVX");
    EXPECT_EQ(Gbl_Sprint2Path, f.prog + "/Data2/SPRINT2.QVX");
    EXPECT_EQ(Gbl_GoodsPath, f.data + "/GOODS.QVX");
    EXPECT_EQ(Gbl_GoodsTablePath[3], f.data + "/GOODSS4.QVX");
    EXPECT_EQ(Gbl_GoodsMirrorPath[0], f.data + "/GOODSS1M.QVX");
    EXPECT_EQ(Gbl_GoodsRecordPath[2], f.data + "/GOODSS3S.QVX");
    EXPECT_EQ(Gbl_TokuiPath, f.data + "/TOKUI.QVX");
    EXPECT_EQ(Gbl_Tokui2Path, f.data + "/TOKUI2.QVX");
    EXPECT_EQ(Gbl_TokuiTablePath[2], f.data + "/TOKUIS3.QVX");
    EXPECT_EQ(Gbl_TokuiMirrorPath[1], f.data + "/TOKUIS2M.QVX");
    EXPECT_EQ(Gbl_TokuiRecordPath[0], f.data + "/TOKUIS1S.QVX");
    EXPECT_EQ(Gbl_DheadPath, f.data + "/DHEAD.QVX");
    EXPECT_EQ(Gbl_DmeisaiPath, f.data + "/DMEISAI.QVX");
    EXPECT_EQ(Gbl_DheadTablePath[4], f.data + "/DHEADS5.QVX");
    EXPECT_EQ(Gbl_DheadMirrorPath[4], f.data + "/DHEADS5M.QVX");
    EXPECT_EQ(Gbl_DheadRecordPath[4], f.data + "/DHEADS5S.QVX");
    EXPECT_EQ(Gbl_ScheckPath, f.data + "/SCHECK.QVX");
    EXPECT_TRUE(isDir(f.prog + "/Data2"));  // created when missing
    EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0);   // the version check closes what it opened
  }
}

TEST(SetDataPaths, BlankOrAbsentFolderMeansDataUnderTheProgramFolder) {
  static const char kGarbage[] = "\x81\xff\0garbage\r\n=[=\r\nFOLDER\r\n";
  for (std::string ini : {std::string("[FILE]\r\nFOLDER=   \r\n"), std::string("[FILE]\r\n"),
                          std::string("[OTHER]\r\nFOLDER=/x\r\n"), std::string(kGarbage, sizeof kGarbage - 1)}) {
    DataFolder f;
    writeFileBytes(f.prog + "/DazuriZ3.INI", ini);
    ::mkdir((f.prog + "/Data").c_str(), 0777);
    writeFileBytes(f.prog + "/Data/KANRI.QVX", readFileBytes(f.data + "/KANRI.QVX"));
    MessageBoxRecorder boxes;
    EXPECT_TRUE(Fnc_SetDataPaths(false));
    EXPECT_EQ(Gbl_KanriPath, f.prog + "/Data/KANRI.QVX");
    EXPECT_EQ(Gbl_ScheckPath, f.prog + "/Data/SCHECK.QVX");
  }
}

TEST(SetDataPaths, MissingIniOrWrongVersionStopsWithItsMessage) {
  enum Setup { NoIni, NoKanri, NoDataFolder, Version1 };
  struct Case {
    Setup setup;
    bool quiet;
    bool result;
    std::string message;  // "" = none
    plat::MsgIcon icon;
  } cases[] = {
      {NoIni, false, false, kRunManagementFirst, plat::MsgIcon::Exclamation},
      {NoIni, true, true, "", plat::MsgIcon::None},
      {NoKanri, false, false, kWrongVersion, plat::MsgIcon::None},
      {NoKanri, true, false, "", plat::MsgIcon::None},
      {Version1, false, false, kWrongVersion, plat::MsgIcon::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "setup " << c.setup << " quiet " << c.quiet);
    DataFolder f(c.setup != NoIni);
    if (c.setup == NoKanri) ::unlink(f.dataFile("KANRI.QVX").c_str());
    if (c.setup == NoDataFolder) writeFileBytes(f.prog + "/DazuriZ3.INI", "[FILE]\r\nFOLDER=" + f.dir.file("gone") + "\r\n");
    if (c.setup == Version1) {
      Typ_Kanri winfo;
      winfo.Item[kWinfoVersionItem] = 1;
      f.putKanri(KanriRec_Winfo, winfo);
    }
    Gbl_RetryWait = 0;
    MessageBoxRecorder boxes;
    EXPECT_EQ(Fnc_SetDataPaths(c.quiet), c.result);
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.shown.empty());
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, c.message);
      EXPECT_EQ(boxes.shown[0].icon, c.icon);
      EXPECT_EQ(boxes.shown[0].buttons, plat::MsgButtons::Ok);
    }
    // Only the help path (and, once the INI was read, the management file's) is set on failure.
    EXPECT_EQ(Gbl_HelpPath, f.prog + "/HELP/HELP.HTM");
    EXPECT_TRUE(Gbl_Kanri2Path.empty());
    EXPECT_TRUE(Gbl_DheadPath.empty());
    EXPECT_TRUE(Gbl_GoodsTablePath[0].empty());
    if (c.setup == NoIni) {
      EXPECT_TRUE(Gbl_KanriPath.empty());
      EXPECT_EQ(Gbl_RetryWait, c.quiet ? 10 : 0);
    }
    if (c.setup == NoKanri) {
      // The version is read through a read-only open, which creates nothing.
      EXPECT_FALSE(std::filesystem::exists(f.dataFile("KANRI.QVX")));
    }
    if (c.setup == Version1) {
      EXPECT_EQ(Gbl_KanriPath, f.dataFile("KANRI.QVX"));
    }
    EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0);
  }
}

// The INI is neither read nor written through a link (every clerk's INI would be wherever it points),
// and whatever else lies under its name is no INI either. Taken for a missing INI, it sent the clerk
// to a registration that then failed on it; a link to a plain file even read as a blank FOLDER, the
// folder Data. So did a plain INI that cannot be read (no permission, a bad sector): every program
// opened the folder Data in place of the clerks' own. Each program's start names it and stops, the
// management program's registration and the first start refuse it before anything is made, and
// nothing is followed, replaced or removed. An INI gone between the look at its name and its read
// (a clerk registering again, a copy put in its place) is missing, as one gone before the look: read
// as a blank FOLDER, it too opened the folder Data. One grown past anything the suite writes was read
// whole into memory and ended every program at its start; it is told as one that cannot be read. So
// is a FOLDER whose bytes are no Shift-JIS: read with the stand-in, it named a folder that is not
// there, which the start told as a wrong data version and the registration offered to make.
TEST(SetDataPaths, AnIniThatIsALinkOrNoFileIsToldAndNotTakenForAMissingOne) {
  enum State { Missing, Plain, LinkToPlain, DanglingLink, Folder, OpenRefused, ReadFails, Mode000, GoneAfterLook,
               GoneBeforeOpen, Huge, DamagedFolder };
  enum Told { Nothing, RunManagementFirst, IsALink, IsNoFile, IsUnreadable };
  enum Call { Start, QuietStart, Registration, FirstStartTool };
  const struct {
    State state;
    bool starts;       // Fnc_SetDataPaths(false)
    Told told;         // by that start; the registration and the first start tell a refusal alike
    bool quietStarts;  // Fnc_SetDataPaths(true), which tells nothing
    FirstStart first;
  } cases[] = {
      {Missing, false, RunManagementFirst, true, FirstStart::Registered},
      {Plain, true, Nothing, true, FirstStart::AlreadyRegistered},
      {LinkToPlain, false, IsALink, false, FirstStart::Failed},
      {DanglingLink, false, IsALink, false, FirstStart::Failed},
      {Folder, false, IsNoFile, false, FirstStart::Failed},
      {OpenRefused, false, IsUnreadable, false, FirstStart::Failed},
      {ReadFails, false, IsUnreadable, false, FirstStart::Failed},
      {Mode000, false, IsUnreadable, false, FirstStart::Failed},  // root too, bound by modes
      {GoneAfterLook, false, RunManagementFirst, true, FirstStart::Registered},
      {GoneBeforeOpen, false, RunManagementFirst, true, FirstStart::Registered},
      {Huge, false, IsUnreadable, false, FirstStart::Failed},  // grown to a terabyte past its lines
      {DamagedFolder, false, IsUnreadable, false, FirstStart::Failed},  // a FOLDER byte that is no Shift-JIS
  };
  for (const auto& c : cases) {
    const bool refused = c.told == IsALink || c.told == IsNoFile || c.told == IsUnreadable;
    const bool unreadable = c.told == IsUnreadable;
    for (Call call : {Start, QuietStart, Registration, FirstStartTool}) {
      SCOPED_TRACE(testing::Message() << "state " << c.state << " call " << call);
      DataFolder f(c.state == Plain || unreadable || c.state == GoneAfterLook || c.state == GoneBeforeOpen);
      const std::string ini = f.prog + "/DazuriZ3.INI";
      // The clerks' folder with a lone lead byte behind it, read as the folder "<data>・".
      if (c.state == DamagedFolder) writeFileBytes(ini, "[FILE]\r\nFOLDER=" + f.data + "\x93\r\n");
      const std::string iniBytes = readFileBytes(ini);
      const std::string pointed = f.dir.file("elsewhere.INI"), pointedBytes = "[FILE]\r\nFOLDER=" + f.data + "\r\n";
      writeFileBytes(pointed, pointedBytes);
      if (c.state == LinkToPlain) std::filesystem::create_symlink(pointed, ini);
      if (c.state == DanglingLink) std::filesystem::create_symlink(f.dir.file("gone.INI"), ini);
      if (c.state == Folder) ::mkdir(ini.c_str(), 0777);
      if (c.state == Mode000) ::chmod(ini.c_str(), 0);
      constexpr std::int64_t kHugeBytes = std::int64_t{1} << 40;
      if (c.state == Huge) {
        ASSERT_EQ(::truncate(ini.c_str(), kHugeBytes), 0);
      }
      std::optional<testsupport::UnreadableFile> failing;
      if (c.state == OpenRefused) failing.emplace(ini, testsupport::UnreadableFile::Fails::Open);
      if (c.state == ReadFails) failing.emplace(ini, testsupport::UnreadableFile::Fails::Read);
      // Removed right after the first look at its name, or after the reader's own look before its
      // open: the two moments another clerk's removal can fall between.
      std::optional<testsupport::VanishingFile> vanishing;
      if (c.state == GoneAfterLook) vanishing.emplace(ini, 1);
      if (c.state == GoneBeforeOpen) vanishing.emplace(ini, 2);
      const std::string because = c.told == IsALink       ? "がシンボリックリンクのため、開けませんでした。"
                                  : c.told == IsNoFile     ? "が通常のファイルではないため、開けませんでした。"
                                                           : "を読み込めませんでした。";
      const std::string refusal = "設定ファイル" + ini + because + "\r\nプログラムフォルダを確認して下さい。";

      std::optional<testsupport::BoundByModes> bound;
      if (c.state == Mode000) bound.emplace();
      MessageBoxRecorder boxes;
      std::string told;
      switch (call) {
        case Start:
          EXPECT_EQ(Fnc_SetDataPaths(false), c.starts);
          if (c.told != Nothing) told = refused ? refusal : kRunManagementFirst;
          break;
        case QuietStart:
          EXPECT_EQ(Fnc_SetDataPaths(true), c.quietStarts);
          // No folder set, as where none is registered: the management program shows none.
          if (refused || c.told == RunManagementFirst) {
            EXPECT_TRUE(Gbl_KanriPath.empty());
          }
          break;
        case Registration:
          EXPECT_EQ(Fnc_KanriWrite({"自社商事", "", ""}, f.data), !refused);
          if (refused) told = refusal;
          break;
        case FirstStartTool:
          EXPECT_EQ(registerDefaultDataFolder(), c.first);
          if (refused) told = refusal;
          break;
      }
      if (told.empty()) {
        EXPECT_TRUE(boxes.shown.empty()) << boxes.last()->text;
      } else {
        EXPECT_EQ(boxes.shown.size(), 1u);
        for (const auto& b : boxes.shown) {
          EXPECT_EQ(b.text, told);
          EXPECT_EQ(b.icon, refused ? plat::MsgIcon::Critical : plat::MsgIcon::Exclamation);
        }
      }
      bound.reset();
      failing.reset();
      if (vanishing) {
        EXPECT_TRUE(vanishing->vanished());
      }
      vanishing.reset();
      if (!refused) continue;
      const auto kind = std::filesystem::symlink_status(ini).type();
      if (c.state == Folder) {
        EXPECT_EQ(kind, std::filesystem::file_type::directory);
      } else if (c.state == Huge) {
        EXPECT_EQ(kind, std::filesystem::file_type::regular);
        EXPECT_EQ(std::filesystem::file_size(ini), static_cast<std::uintmax_t>(kHugeBytes));
      } else if (unreadable) {
        ::chmod(ini.c_str(), 0644);
        EXPECT_EQ(kind, std::filesystem::file_type::regular);
        EXPECT_EQ(readFileBytes(ini), iniBytes);
      } else {
        ASSERT_EQ(kind, std::filesystem::file_type::symlink);
        EXPECT_EQ(std::filesystem::read_symlink(ini), c.state == LinkToPlain ? pointed : f.dir.file("gone.INI"));
      }
      EXPECT_EQ(readFileBytes(pointed), pointedBytes);
      EXPECT_FALSE(std::filesystem::exists(f.dir.file("gone.INI")));
      EXPECT_FALSE(std::filesystem::exists(f.prog + "/Data"));  // nothing registered in its place
      EXPECT_FALSE(std::filesystem::exists(f.data + "・"));
    }
  }
}

// A data folder every clerk may write can be turned against the others: a link planted in place of
// a data file (the management file or any other), or a list of renames naming files that are not
// the suite's, in the data folder or in Data2. The start stops with a message naming the link or the
// list, the list set aside, and nothing outside the folder is touched. A folder under a data file's
// name is no file either: left to the opens that fail on it, it was told as a wrong data version
// (the management file) or as a file set that cannot be opened; it is named as a link is, and left.
// So is a link, a folder or a pipe under the name of one of this PC's files in Data2, which the
// opening of the management set would otherwise make beside it, fail on only then, or (a pipe) open
// as an empty file; the management program, which opens none of them at its start, goes on.
TEST(SetDataPaths, ALinkAmongTheDataFilesOrAForeignListOfRenamesIsADamagedFolder) {
  enum Setup { Link, Folder, ListInData, ListInData2, Data2Link, Data2Folder, Data2Pipe };
  // The data files are whole: the message names what was refused or set aside, and asks for no
  // restore, which would throw away every slip since the backup.
  struct Case {
    Setup setup;
    std::string name;  // of the data file a link or a folder takes the place of
    std::string message;
  };
  std::vector<Case> cases = {{Link, "KANRI.QVX", msgNotAFile("KANRI.QVX")},
                             {Link, "GOODS.QVX", msgNotAFile("GOODS.QVX")},
                             {Link, "DHEADS3M.QVX", msgNotAFile("DHEADS3M.QVX")},
                             {ListInData, "", msgRenameListSetAside("RENAMES.PENDING")},
                             {ListInData2, "", msgRenameListSetAside("Data2/RENAMES.PENDING")},
                             {Data2Link, "SPRINT.QVX", msgNotAFile("Data2/SPRINT.QVX")},
                             {Data2Pipe, "KANRI2.QVX", msgNotAFile("Data2/KANRI2.QVX")}};
  std::vector<std::string> names = dataFileNames();
  names.push_back("KANRI.QVX");
  for (const std::string& name : names) cases.push_back({Folder, name, msgNotAFile(name)});
  for (const std::string& name : data2FileNames()) cases.push_back({Data2Folder, name, msgNotAFile("Data2/" + name)});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "setup " << c.setup << " " << c.name);
    DataFolder f;
    const std::string victim = f.dir.file("victim");
    writeFileBytes(victim, "the clerk's own");
    ::mkdir((f.prog + "/Data2").c_str(), 0777);
    switch (c.setup) {
      case Link: {
        const std::string real = f.dir.file("real-" + c.name);
        if (std::filesystem::exists(f.dataFile(c.name))) std::filesystem::rename(f.dataFile(c.name), real);
        std::filesystem::create_symlink(std::filesystem::exists(real) ? real : victim, f.dataFile(c.name));
        break;
      }
      case Folder:
        std::filesystem::remove(f.dataFile(c.name));
        ASSERT_EQ(::mkdir(f.dataFile(c.name).c_str(), 0777), 0);
        break;
      case ListInData:
        writeFileBytes(f.dataFile("RENAMES.PENDING"), f.dataFile("KANRI.QVX") + "\t" + victim + "\n");
        break;
      case ListInData2:
        writeFileBytes(f.prog + "/Data2/RENAMES.PENDING", "../victim.tmp\t../victim\n");
        writeFileBytes(f.dir.file("victim.tmp"), "planted");
        break;
      case Data2Link: std::filesystem::create_symlink(victim, f.prog + "/Data2/" + c.name); break;
      case Data2Folder: ASSERT_EQ(::mkdir((f.prog + "/Data2/" + c.name).c_str(), 0777), 0); break;
      case Data2Pipe: ASSERT_EQ(::mkfifo((f.prog + "/Data2/" + c.name).c_str(), 0666), 0); break;
    }
    MessageBoxRecorder boxes;
    EXPECT_FALSE(Fnc_SetDataPaths(false));
    EXPECT_EQ(boxes.shown.size(), 1u);
    for (const auto& b : boxes.shown) {
      EXPECT_EQ(b.text, c.message);
      EXPECT_EQ(b.icon, plat::MsgIcon::Critical);
    }
    EXPECT_EQ(readFileBytes(victim), "the clerk's own");
    if (c.setup == Folder) {
      EXPECT_TRUE(isDir(f.dataFile(c.name)));
      EXPECT_TRUE(std::filesystem::is_empty(f.dataFile(c.name)));
      // The management program tells it the same way, whether it looks at the folder or is told
      // nothing at all (a quiet start of its own windows).
      EXPECT_EQ(dataFolderDamage(f.dataFile("KANRI.QVX")), c.message);
      EXPECT_FALSE(Fnc_SetDataPaths(true));
      EXPECT_EQ(boxes.shown.size(), 1u);
    }
    if (c.setup == ListInData) {
      EXPECT_TRUE(std::filesystem::exists(f.dataFile("RENAMES.PENDING.bad")));
    }
    if (c.setup == ListInData2) {
      EXPECT_TRUE(std::filesystem::exists(f.prog + "/Data2/RENAMES.PENDING.bad"));
    }
    if (c.setup == Data2Link || c.setup == Data2Folder || c.setup == Data2Pipe) {
      // Left as it was, nothing made beside it; the management program's quiet start goes on.
      std::vector<std::string> inData2;
      for (const auto& e : std::filesystem::directory_iterator(f.prog + "/Data2"))
        inData2.push_back(e.path().filename().string());
      EXPECT_EQ(inData2, std::vector<std::string>{c.name});
      EXPECT_TRUE(Fnc_SetDataPaths(true));
      EXPECT_EQ(boxes.shown.size(), 1u);
    }
    // The list is out of the way: the next start goes on.
    if (c.setup == ListInData || c.setup == ListInData2) {
      EXPECT_TRUE(Fnc_SetDataPaths(false));
    }
    clearDataPaths();
  }
}

// The management file counts the records of the products, the customers, the slips' headers and
// their lines, counters the programs only ever raise from 0. A count below 0 is no state any
// program left the folder in: every program's start and the management program tell the clerk it
// is damaged, and nothing is written.
TEST(SetDataPaths, ACountOfRecordsBelowZeroIsADamagedManagementFile) {
  const std::string kDamaged = kMsgKanriDamaged;
  struct Case {
    const char* file;
    std::int32_t kanriRecord;
    std::size_t value;  // of Value1
    std::int32_t count;
    std::string message;
  };
  std::vector<Case> cases;
  for (const CountedMasterFile& m : kCountedMasterFiles)
    for (std::int32_t count : {-1, std::numeric_limits<std::int32_t>::min(), 3})
      cases.push_back({m.name, m.kanriRec, static_cast<std::size_t>(m.value), count, count < 0 ? kDamaged : ""});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " counting " << c.count);
    DataFolder f;
    for (const CountedMasterFile& m : kCountedMasterFiles) writeFileBytes(f.dataFile(m.name), "");
    std::string kanri = readFileBytes(f.dataFile("KANRI.QVX"));
    kanri.replace(static_cast<std::size_t>(c.kanriRecord - 1) * 256 + records::kKanriValue1At + 4 * c.value, 4,
                  reinterpret_cast<const char*>(&c.count), 4);
    writeFileBytes(f.dataFile("KANRI.QVX"), kanri);
    MessageBoxRecorder boxes;
    EXPECT_EQ(Fnc_SetDataPaths(false), c.message.empty());
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.shown.empty()) << boxes.last()->text;
    } else {
      EXPECT_EQ(boxes.shown.size(), 1u);
      for (const auto& b : boxes.shown) {
        EXPECT_EQ(b.text, c.message);
        EXPECT_EQ(b.icon, plat::MsgIcon::Critical);
      }
    }
    EXPECT_EQ(dataFolderDamage(f.dataFile("KANRI.QVX")), c.message);
    EXPECT_EQ(readFileBytes(f.dataFile("KANRI.QVX")), kanri);
    clearDataPaths();
  }
}

TEST(SetDataPaths, ExistingData2IsLeftAlone) {
  DataFolder f;
  ::mkdir((f.prog + "/Data2").c_str(), 0777);
  writeFileBytes(f.prog + "/Data2/KANRI2.QVX", "keep");
  EXPECT_TRUE(Fnc_SetDataPaths(false));
  EXPECT_EQ(readFileBytes(f.prog + "/Data2/KANRI2.QVX"), "keep");
}

TEST(ReadDataVersion, ReadsTheThreeBytesThroughAnAlreadyOpenFile) {
  DataFolder f;
  Typ_Kanri winfo;
  winfo.Item[97] = 2, winfo.Item[98] = 7, winfo.Item[99] = 255;
  f.putKanri(KanriRec_Winfo, winfo);
  Gbl_KanriPath = f.dataFile("KANRI.QVX");
  std::int16_t no = 0, err = 0;
  ASSERT_TRUE(Fnc_FileOpenRandom("t", Gbl_KanriPath, no, true, 3, 4, 256, err));
  Gbl_FileNo[SLOT_KANRI] = no;
  std::int32_t v = 0, s = 0, t = 0;
  EXPECT_TRUE(Fnc_ReadDataVersion(v, s, t));
  EXPECT_EQ(v, 2);
  EXPECT_EQ(s, 7);
  EXPECT_EQ(t, 255);
  EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], no);  // not closed: it was open before
}

// A relative FOLDER names a folder beside the programs, whatever folder the program was started
// from (it used to be taken from the current directory, so each start place found other data).
TEST(SetDataPaths, ARelativeFolderLiesInTheProgramFolderWhereverTheProgramStarts) {
  DataFolder f;
  ::mkdir((f.prog + "/shared").c_str(), 0777);
  ::mkdir((f.prog + "/shared/data").c_str(), 0777);
  writeFileBytes(f.prog + "/shared/data/KANRI.QVX", readFileBytes(f.data + "/KANRI.QVX"));
  writeFileBytes(f.prog + "/DazuriZ3.INI", "[FILE]\r\nFOLDER=shared/data\r\n");
  const auto oldCwd = std::filesystem::current_path();
  testsupport::TempDir elsewhere;
  std::filesystem::current_path(elsewhere.path());
  MessageBoxRecorder boxes;
  const bool ok = Fnc_SetDataPaths(false);
  std::filesystem::current_path(oldCwd);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Gbl_KanriPath, f.prog + "/shared/data/KANRI.QVX");
  EXPECT_EQ(Gbl_DheadPath, f.prog + "/shared/data/DHEAD.QVX");
}

// A restore whose renames could not all be made (a rename failed, or its program is still making
// them) leaves restored files beside the ones they replace. A start completes them where it can;
// where it cannot it stops with a message saying which, opening nothing, and the next start after
// the fault is gone opens the restored set.
TEST(SetDataPaths, ARestoreLeftHalfRenamedStopsTheStartUntilItIsCompleted) {
  const struct {
    bool inData2;
    bool held;  // the list held by the restore's program; else a rename of it fails
    std::string message;
  } cases[] = {
      {false, false, "復元が完了していないため、開けませんでした。\r\nデータフォルダを確認して下さい。"},
      {false, true, "他のプログラムが復元中のため、開けませんでした。\r\nしばらくしてから再度、起動して下さい。"},
      {true, false, "復元が完了していないため、開けませんでした。\r\nデータフォルダを確認して下さい。"},
      {true, true, "他のプログラムが復元中のため、開けませんでした。\r\nしばらくしてから再度、起動して下さい。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.inData2 ? "Data2" : "data folder") << (c.held ? ", held" : ", failed"));
    DataFolder f;
    const std::string folder = c.inData2 ? f.prog + "/Data2" : f.data;
    ::mkdir((f.prog + "/Data2").c_str(), 0777);
    const std::vector<std::string> targets =
        c.inData2 ? std::vector<std::string>{folder + "/KANRI2.QVX", folder + "/SPRINT.QVX"}
                  : std::vector<std::string>{folder + "/TOKUI.QVX", folder + "/GOODS.QVX"};
    for (const std::string& t : targets) {
      writeFileBytes(t, "old");
      writeFileBytes(plat::setRenameTemporary(t), "restored");
    }
    // The restore's second rename fails: its list stays, the first file restored, the second not.
    plat::FaultFileSystem faults;
    const std::string secondRename = "rename " + targets[1].substr(folder.size() + 1) + ".tmp";
    {
      plat::ScopedFileSystem use(faults);
      faults.armAt(plat::FaultFileSystem::Mode::Fail, secondRename);
      ASSERT_FALSE(plat::renameSetIntoPlace(folder, targets, /*keepReplaced=*/true));
    }
    ASSERT_TRUE(std::filesystem::exists(folder + "/RENAMES.PENDING"));
    {
      plat::ExclusiveUse restoring;
      if (c.held) {
        ASSERT_EQ(restoring.acquire(folder + "/RENAMES.PENDING"), plat::kErrNone);
      }
      plat::ScopedFileSystem use(faults);
      faults.reset();
      if (!c.held) faults.armAt(plat::FaultFileSystem::Mode::Fail, secondRename);
      MessageBoxRecorder boxes;
      EXPECT_FALSE(Fnc_SetDataPaths(false));
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, c.message);
      EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
      EXPECT_TRUE(Gbl_GoodsPath.empty());
      EXPECT_TRUE(Gbl_Kanri2Path.empty());
      EXPECT_EQ(readFileBytes(targets[0]), "restored");
      EXPECT_FALSE(std::filesystem::exists(targets[1]));
      EXPECT_EQ(readFileBytes(plat::setRenameTemporary(targets[1])), "restored");
    }
    MessageBoxRecorder boxes;
    EXPECT_TRUE(Fnc_SetDataPaths(false));
    EXPECT_TRUE(boxes.shown.empty());
    for (const std::string& t : targets) {
      EXPECT_EQ(readFileBytes(t), "restored");
      EXPECT_EQ(readFileBytes(plat::setRenameKept(t)), "old");
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/RENAMES.PENDING"));
  }
}
