// The backup and restore windows, the data initialisation window and the CSV import window, opened
// from Quorlane's tool menu and driven by keys: the folder checks, the questions, the result messages, the restore
// page's keys, a file held by another program, the data window opening on a damaged management
// file, a backup of a damaged data folder, the initialisation entry hidden by DazuriZ3.INI, and an
// import with its messages (an empty file's among them).
#include "management/maintenance/backup_window.h"
#include "management/maintenance/data_init_window.h"
#include "platform/core/sjis.h"
#include <QCheckBox>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/kanri_file.h"
#include "common/foundation/keys.h"
#include "common/foundation/write_ahead_log.h"
#include "invoice/default_layout.h"
#include "invoice/layout_loader.h"
#include "management/main_window.h"
#include "management/maintenance/data_backup.h"
#include "management/settings/invoice_date_window.h"
#include "management/tool_menu.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/msgbox.h"
#include "platform/core/recfile.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/management/maintenance/backup_support.h"
#include "tests/management/maintenance/menu_driver.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/bound_by_modes.h"
#include "tests/support/watched_pipe.h"

namespace {

namespace fs = std::filesystem;
using plat::MsgIcon;
using plat::MsgResult;

using menudriver::Shown;

constexpr char kStartBackup[] = "バックアップを開始します。\r\n他のプログラムの終了を確認して下さい。\r\nバックアップを開始しますか？";
constexpr char kOverwrite[] = "バックアップファイルと同名ファイルが存在します。\r\nファイルを上書きしますか?";
constexpr char kStartRestore[] = "復元を行うと現在のデータは全て削除されます。\r\n他のプログラムの終了を確認して下さい。\r\n復元を開始しますか？";

class BackupWindow : public ::testing::Test {
 protected:
  BackupWindow() {
    Fnc_SetDefaultFKeys(Gbl_FKey);
    EXPECT_TRUE(Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles());
    EXPECT_GT(slipstore::saveNew(slipstore::Slip{}), 0);
    // Quorlane holds no data file while its windows copy them.
    Fnc_CloseAllFiles();
    fs::create_directories(backup);
    script.shown.clear();  // the save's own message
  }
  ~BackupWindow() override { Gbl_FKey = Fnc_ClearFKey(); }

  void fromMenu(const char* entry, const char* caption, const std::function<void(form::Form&)>& drive) {
    menudriver::fromMenu(folder.prog(), entry, caption, drive);
  }
  // Types the folder into the page's box and presses a key there.
  // box -1: the window's only name box.
  static void typeAndPress(form::Form& w, int box, const std::string& text, Qt::Key key) {
    auto* edit = w.ctl<QPlainTextEdit>(u"Text1", box);
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, key);
  }
  static void showRestorePage(form::Form& w) {
    QTabBar* tabs = w.ctl<QTabBar>(u"TabStrip1");
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_Right);
  }
  static void key(form::Form& w, int, Qt::Key k) { menudriver::key(w, k); }
  static void close(form::Form& w) { key(w, 0, Qt::Key_Escape); }
  // A restore from the folder through the window, its question answered Yes; shown holds its
  // messages alone.
  void restoreFrom(const std::string& from) {
    shown.clear();
    answers = {MsgResult::Yes};
    fromMenu("MENU_BackUp", "バックアップ&復元", [&](form::Form& w) {
      showRestorePage(w);
      typeAndPress(w, 0, from, Qt::Key_F7);
      close(w);
    });
  }
  // Every file of the data folder by name, with its bytes.
  std::map<std::string, std::string> dataFolder() const {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(folder.data()))
      m[e.path().filename().string()] = testsupport::readFileBytes(e.path().string());
    return m;
  }

  slipstore::Folder folder;
  const std::string backup = folder.prog() + "/backup";
  menudriver::MessageScript script;
  std::vector<Shown>& shown = script.shown;
  std::vector<MsgResult>& answers = script.answers;
};

}  // namespace

TEST_F(BackupWindow, BackupAndRestoreByKeys) {
  const std::string dhead = testsupport::readFileBytes(folder.file("DHEAD.QVX"));
  answers = {MsgResult::Yes};
  fromMenu("MENU_BackUp", "バックアップ&復元", [&](form::Form& w) {
    typeAndPress(w, 1, "", Qt::Key_F7);
    typeAndPress(w, 1, backup, Qt::Key_F7);
    close(w);
  });
  EXPECT_EQ(shown, (std::vector<Shown>{{"バックアップ先フォルダを指定して下さい。", MsgIcon::Exclamation},
                                       {kStartBackup, MsgIcon::Question},
                                       {"バックアップが成功しました。", MsgIcon::Information}}));
  EXPECT_EQ(testsupport::readFileBytes(backup + "/DHEAD.BAK"), dhead);

  // A second backup asks before overwriting; No leaves it there.
  shown.clear();
  fromMenu("MENU_BackUp", "バックアップ&復元", [&](form::Form& w) {
    typeAndPress(w, 1, backup + "/", Qt::Key_F7);
    close(w);
  });
  EXPECT_EQ(shown, (std::vector<Shown>{{kOverwrite, MsgIcon::Question}}));

  // The restore page: its own keys, its set check and its question.
  testsupport::writeFileBytes(folder.file("DHEAD.QVX"), "changed since");
  fs::copy_file(backup + "/SCHECK.BAK", folder.prog() + "/SCHECK.BAK");
  shown.clear();
  answers = {MsgResult::Yes};
  fromMenu("MENU_BackUp", "バックアップ&復元", [&](form::Form& w) {
    showRestorePage(w);
    typeAndPress(w, 0, folder.prog(), Qt::Key_F7);  // only SCHECK.BAK there
    typeAndPress(w, 0, backup, Qt::Key_F7);
    close(w);
  });
  // The refusal names the first backup file missing.
  EXPECT_EQ(shown, (std::vector<Shown>{{"復元もとデータが不正です。\r\nファイルがありません。\r\n" + folder.prog() + "/KANRI.BAK",
                                        MsgIcon::Critical},
                                       {kStartRestore, MsgIcon::Question},
                                       {"復元が成功しました。", MsgIcon::Information}}));
  EXPECT_EQ(testsupport::readFileBytes(folder.file("DHEAD.QVX")), dhead);
}

TEST_F(BackupWindow, AFileHeldByAnotherProgramFailsAndChangesNothing) {
  plat::RecordFile other;
  ASSERT_EQ(other.open(folder.file("DMEISAI.QVX"), plat::RecordFile::Access::ReadWrite, 256), 0);
  answers = {MsgResult::Yes};
  fromMenu("MENU_BackUp", "バックアップ&復元", [&](form::Form& w) {
    typeAndPress(w, 1, backup, Qt::Key_F7);
    close(w);
  });
  // The clerk is told what to do, and which file stopped the copy.
  EXPECT_EQ(shown, (std::vector<Shown>{{kStartBackup, MsgIcon::Question},
                                       {"バックアップに失敗しました。\r\n他のプログラムを終了しているか確認後やり直してください。\r\n" +
                                            folder.file("DMEISAI.QVX"),
                                        MsgIcon::Critical}}));
  EXPECT_TRUE(fs::is_empty(backup));
}

// A backup whose management file was cut short is refused with the bad-backup message, naming the
// file and what is wrong with it, and the data folder keeps every file it had: the good management
// file above all.
TEST_F(BackupWindow, ADamagedBackupIsRefusedAndChangesNothing) {
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  testsupport::writeFileBytes(backup + "/KANRI.BAK", testsupport::readFileBytes(backup + "/KANRI.BAK").substr(0, 100));
  const auto before = dataFolder();
  restoreFrom(backup);
  EXPECT_EQ(shown, (std::vector<Shown>{{kStartRestore, MsgIcon::Question},
                                       {"復元もとデータが不正です。\r\nファイルが壊れているか、管理ファイルの件数と合っていません。\r\n" +
                                            backup + "/KANRI.BAK",
                                        MsgIcon::Critical}}));
  EXPECT_EQ(dataFolder(), before);
}

TEST_F(BackupWindow, LayoutFilesHaveTheirOwnSetAndMessages) {
  answers = {MsgResult::Yes};
  fromMenu("MENU_BackUp2", "レイアウトのバックアップ&復元", [&](form::Form& w) {
    typeAndPress(w, 1, folder.prog() + "/nowhere", Qt::Key_F7);
    typeAndPress(w, 1, backup, Qt::Key_F7);
    showRestorePage(w);
    fs::remove(backup + "/SPRINT2.BAK");
    typeAndPress(w, 0, backup, Qt::Key_F7);
    close(w);
  });
  EXPECT_EQ(shown, (std::vector<Shown>{{"レイアウトのバックアップ先フォルダを指定して下さい。", MsgIcon::Exclamation},
                                       {kStartBackup, MsgIcon::Question},
                                       {"レイアウトのバックアップが成功しました。", MsgIcon::Information},
                                       {"レイアウトの復元もとデータが不正です。\r\nファイルがありません。\r\n" + backup + "/SPRINT2.BAK",
                                        MsgIcon::Critical}}));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(backup)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KANRI2.BAK", "SPRINT.BAK"}));
}

// A layout backup that Vellisca's start or invoice run would refuse is no layout to restore: the
// clerk is told so and Data2 keeps every byte. Cut at a record's end, a file reads as records up to
// there and blank after; SPRINT holds the items up to record 251, SPRINT2 their texts up to record
// 250. An empty SPRINT.BAK is what the backup of a PC without a layout yet holds, and restores as
// that. A sound backup is restored, and Vellisca's start (the standard layout written where SPRINT
// holds none) and its own look at its files take what the restore took.
TEST_F(BackupWindow, ALayoutBackupVelliscaWouldRefuseIsNotRestored) {
  folder.reopen();
  ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());
  Fnc_CloseAllFiles();
  journal::closeKeptLogs();
  ASSERT_EQ(backUpLayoutSet(backup), SetCopy::Done);
  const std::string data2 = folder.prog() + "/Data2", pristine = folder.prog() + "/pristine";
  fs::copy(backup, pristine);
  // The clerk's layout since the backup: its own title.
  std::string texts = testsupport::readFileBytes(data2 + "/SPRINT2.QVX");
  texts.replace((Sprint2Rec_Text - 1) * 256, 11, "OUR INVOICE");
  testsupport::writeFileBytes(data2 + "/SPRINT2.QVX", texts);
  auto cutTo = [](const std::string& path, int records) { fs::resize_file(path, std::uintmax_t{256} * records); };
  // refused: the file the refusal names ("" where it restores): the layout is looked at as one, and
  // named by its SPRINT.BAK.
  const struct {
    const char* what;
    std::function<void(const std::string& bak)> spoil;
    const char* refused;
  } cases[] = {
      {"SPRINT.BAK cut to 10 whole records", [&](const std::string& b) { cutTo(b + "/SPRINT.BAK", 10); }, "SPRINT.BAK"},
      {"SPRINT.BAK cut to 125 whole records", [&](const std::string& b) { cutTo(b + "/SPRINT.BAK", 125); },
       "SPRINT.BAK"},
      {"SPRINT.BAK cut before its last item's record",
       [&](const std::string& b) { cutTo(b + "/SPRINT.BAK", 250); }, "SPRINT.BAK"},
      {"SPRINT.BAK empty: no layout yet", [&](const std::string& b) { cutTo(b + "/SPRINT.BAK", 0); }, ""},
      {"SPRINT2.BAK empty", [&](const std::string& b) { cutTo(b + "/SPRINT2.BAK", 0); }, "SPRINT.BAK"},
      {"SPRINT2.BAK cut before its last text's record",
       [&](const std::string& b) { cutTo(b + "/SPRINT2.BAK", 249); }, "SPRINT.BAK"},
      {"SPRINT2.BAK up to its last text's record",
       [&](const std::string& b) { cutTo(b + "/SPRINT2.BAK", 250); }, ""},
      {"the backup as taken", [](const std::string&) {}, ""},
  };
  auto state = [](const std::string& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir)) m[e.path().filename().string()] = testsupport::readFileBytes(e.path().string());
    return m;
  };
  const auto clerks = state(data2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(backup);
    fs::copy(pristine, backup);
    c.spoil(backup);
    for (const auto& e : fs::directory_iterator(data2))
      if (!clerks.count(e.path().filename().string())) fs::remove(e.path());
    for (const auto& [name, bytes] : clerks) testsupport::writeFileBytes(data2 + "/" + name, bytes);
    shown.clear();
    answers = {MsgResult::Yes};
    fromMenu("MENU_BackUp2", "レイアウトのバックアップ&復元", [&](form::Form& w) {
      showRestorePage(w);
      typeAndPress(w, 0, backup, Qt::Key_F7);
      close(w);
    });
    const Shown asked{"レイアウトの復元を行うと現在のレイアウトデータは全て削除されます。\r\n他のプログラムの終了を確認して下さい。\r\n"
                      "復元を開始しますか？",
                      MsgIcon::Question};
    if (*c.refused) {
      EXPECT_EQ(shown, (std::vector<Shown>{asked,
                                           {"レイアウトの復元もとデータが不正です。\r\nレイアウトファイルが壊れています。\r\n" +
                                                backup + "/" + c.refused,
                                            MsgIcon::Critical}}));
      EXPECT_TRUE(state(data2) == clerks) << "Data2 changed";
      continue;
    }
    EXPECT_EQ(shown, (std::vector<Shown>{asked, {"レイアウトの復元が成功しました。", MsgIcon::Information}}));
    EXPECT_TRUE(testsupport::readFileBytes(data2 + "/SPRINT2.QVX") == testsupport::readFileBytes(backup + "/SPRINT2.BAK"));
    // Opened as Vellisca opens them, and looked at as its start and every invoice run look.
    ASSERT_TRUE(Fnc_OpenKanriFiles());
    EXPECT_TRUE(Fnc_SeikyuLayoutFileInit());
    EXPECT_TRUE(invoice::layoutFilesSound());
    Fnc_CloseAllFiles();
    journal::closeKeptLogs();
  }
}

using backupsupport::modeAsMade;
using backupsupport::modeOf;

// Backup files copied from a disc are read-only. Restored from, they leave every file of the set in
// the mode a program gives the files it makes there, which the programs open for writing (modes do
// not bind root: the bits themselves are looked at), so that the next restore replaces them; the
// backups taken of the restored files are not read-only either, and the next backup replaces them.
TEST_F(BackupWindow, ARestoreFromReadOnlyBackupFilesLeavesEveryFileWritable) {
  // A layout Vellisca wrote, so that the layout set's backup holds one.
  folder.reopen();
  ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());
  Fnc_CloseAllFiles();
  journal::closeKeptLogs();
  const struct {
    const char* menu;
    const char* caption;
    std::vector<std::string> (*files)();
    std::vector<std::string> (*backups)(const std::string&);
    const char* backedUp;
    const char* startRestore;
    const char* restored;
  } sets[] = {
      {"MENU_BackUp", "バックアップ&復元", dataSetFiles, backupFiles, "バックアップが成功しました。", kStartRestore,
       "復元が成功しました。"},
      {"MENU_BackUp2", "レイアウトのバックアップ&復元", layoutSetFiles, layoutBackupFiles,
       "レイアウトのバックアップが成功しました。",
       "レイアウトの復元を行うと現在のレイアウトデータは全て削除されます。\r\n他のプログラムの終了を確認して下さい。\r\n"
       "復元を開始しますか？",
       "レイアウトの復元が成功しました。"},
  };
  for (const auto& set : sets) {
    SCOPED_TRACE(set.caption);
    fs::remove_all(backup);
    fs::create_directories(backup);
    shown.clear();
    answers = {MsgResult::Yes, MsgResult::Yes, MsgResult::Yes, MsgResult::Yes, MsgResult::Yes,
               MsgResult::Yes, MsgResult::Yes, MsgResult::Yes};
    const std::string disc = folder.prog() + "/disc";
    fs::remove_all(disc);
    const std::vector<std::string> files = set.files(), backups = set.backups(backup);
    const unsigned made = modeAsMade(plat::folderOf(files.front())), madeThere = modeAsMade(backup);
    fromMenu(set.menu, set.caption, [&](form::Form& w) {
      typeAndPress(w, 1, backup, Qt::Key_F7);
      fs::copy(backup, disc);
      for (const std::string& b : set.backups(disc)) ::chmod(b.c_str(), 0444);
      showRestorePage(w);
      typeAndPress(w, 0, disc, Qt::Key_F7);
      for (const std::string& f : files) EXPECT_EQ(modeOf(f), made) << f;
      typeAndPress(w, 0, disc, Qt::Key_F7);
      QTabBar* tabs = w.ctl<QTabBar>(u"TabStrip1");
      tabs->setFocus();
      QTest::keyClick(tabs, Qt::Key_Left);
      typeAndPress(w, 1, backup, Qt::Key_F7);
      for (const std::string& b : backups) EXPECT_EQ(modeOf(b), madeThere) << b;
      typeAndPress(w, 1, backup, Qt::Key_F7);
      close(w);
    });
    const Shown backedUp{set.backedUp, MsgIcon::Information}, restored{set.restored, MsgIcon::Information};
    const Shown askRestore{set.startRestore, MsgIcon::Question}, overwrite{kOverwrite, MsgIcon::Question},
        start{kStartBackup, MsgIcon::Question};
    EXPECT_EQ(shown, (std::vector<Shown>{start, backedUp, askRestore, restored, askRestore, restored, overwrite, start,
                                         backedUp, overwrite, start, backedUp}));
  }
}

// A restore that cannot replace a file of the data folder names it and says why, as a failed
// backup does: only a file another program holds calls for closing the other programs. Nothing is
// replaced.
TEST_F(BackupWindow, ARestoreThatCannotReplaceAFileSaysWhyAndNamesIt) {
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  const std::string goods = folder.file("GOODS.QVX"), dmeisai = folder.file("DMEISAI.QVX");
  // The disk fills up while DMEISAI's copy is written.
  class FullWhileCopying : public plat::ForwardingFileSystem {
   public:
    int open(const std::string& path, unsigned flags, int& fd) override {
      const int rc = ForwardingFileSystem::open(path, flags, fd);
      if (rc == plat::kErrNone && path.find("DMEISAI.QVX.tmp") != std::string::npos) full_.push_back(fd);
      return rc;
    }
    int close(int fd) override {
      std::erase(full_, fd);
      return ForwardingFileSystem::close(fd);
    }
    int pwritev(int fd, const iovec* iov, int count, std::int64_t off) override {
      if (std::find(full_.begin(), full_.end(), fd) != full_.end()) return plat::kErrDiskFull;
      return ForwardingFileSystem::pwritev(fd, iov, count, off);
    }

   private:
    std::vector<int> full_;
  } full;
  const std::string failed = "復元に失敗しました。\r\n";
  enum Also { Nothing, DmeisaiHeld, DiskFull };
  const struct {
    const char* what;
    std::function<void()> spoil, mend;
    std::string message;
    Also also = Nothing;
  } cases[] = {
      {"a read-only data file", [&] { ::chmod(goods.c_str(), 0444); }, [&] { ::chmod(goods.c_str(), 0644); },
       failed + "書き込み先が読み取り専用です。\r\n書き込みできるフォルダを指定してください。\r\n" + goods},
      {"a data folder the clerk may not write", [&] { ::chmod(folder.data().c_str(), 0555); },
       [&] { ::chmod(folder.data().c_str(), 0755); },
       failed + "ファイルへのアクセス権がありません。\r\n書き込みできるフォルダを指定してください。\r\n" +
           folder.file("KANRI.QVX")},
      {"the disk full", [] {}, [] {},
       failed + "ディスクの空き容量が足りません。\r\n空きのあるディスクのフォルダを指定してください。\r\n" + dmeisai,
       DiskFull},
      {"a data file another program holds", [] {}, [] {},
       failed + "他のプログラムを終了しているか確認後やり直してください。\r\n" + dmeisai, DmeisaiHeld},
  };
  auto dataFolder = [&] {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(folder.data()))
      m[e.path().filename().string()] = testsupport::readFileBytes(e.path().string());
    return m;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::writeFileBytes(folder.file("DHEAD.QVX"), "changed since");
    const auto before = dataFolder();
    shown.clear();
    answers = {MsgResult::Yes};
    fromMenu("MENU_BackUp", "バックアップ&復元", [&](form::Form& w) {
      showRestorePage(w);
      plat::RecordFile other;
      if (c.also == DmeisaiHeld) {
        ASSERT_EQ(other.open(dmeisai, plat::RecordFile::Access::ReadWrite, 256), 0);
      }
      std::optional<plat::ScopedFileSystem> use;
      if (c.also == DiskFull) use.emplace(full);
      c.spoil();
      {
        testsupport::BoundByModes asAClerk;
        typeAndPress(w, 0, backup, Qt::Key_F7);
      }
      c.mend();
      close(w);
    });
    EXPECT_EQ(shown, (std::vector<Shown>{{kStartRestore, MsgIcon::Question}, {c.message, MsgIcon::Critical}}));
    EXPECT_EQ(dataFolder(), before);
  }
}

// A PC that prints slips and never started Vellisca: its slip print settings in KANRI2, SPRINT empty
// (or missing, the layout deleted). Its layout backup restores and brings the settings back, with
// SPRINT empty again, so that Vellisca's next start writes the standard layout as it would have on
// that PC.
TEST_F(BackupWindow, ASlipPrintOnlyLayoutBackupRestoresItsPrintSettings) {
  const std::string data2 = folder.prog() + "/Data2";
  std::string settings(7 * 256, '\0');
  settings.replace(2 * 256, 10, "slip print");
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "SPRINT and SPRINT2 missing" : "SPRINT and SPRINT2 empty");
    fs::remove_all(backup);
    fs::create_directories(backup);
    testsupport::writeFileBytes(data2 + "/KANRI2.QVX", settings);
    for (const char* name : {"/SPRINT.QVX", "/SPRINT2.QVX"}) {
      fs::remove(data2 + name);
      if (!missing) testsupport::writeFileBytes(data2 + name, "");
    }
    shown.clear();
    answers = {MsgResult::Yes};
    fromMenu("MENU_BackUp2", "レイアウトのバックアップ&復元", [&](form::Form& w) {
      typeAndPress(w, 1, backup, Qt::Key_F7);
      close(w);
    });
    // Since then: the settings changed, and Vellisca started once and wrote its standard layout.
    testsupport::writeFileBytes(data2 + "/KANRI2.QVX", std::string(7 * 256, 'x'));
    folder.reopen();
    ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());
    Fnc_CloseAllFiles();
    journal::closeKeptLogs();
    const std::string standard = testsupport::readFileBytes(data2 + "/SPRINT.QVX");
    answers = {MsgResult::Yes};
    fromMenu("MENU_BackUp2", "レイアウトのバックアップ&復元", [&](form::Form& w) {
      showRestorePage(w);
      typeAndPress(w, 0, backup, Qt::Key_F7);
      close(w);
    });
    EXPECT_EQ(shown, (std::vector<Shown>{
                         {kStartBackup, MsgIcon::Question},
                         {"レイアウトのバックアップが成功しました。", MsgIcon::Information},
                         {"レイアウトの復元を行うと現在のレイアウトデータは全て削除されます。\r\n他のプログラムの終了を確認"
                          "して下さい。\r\n復元を開始しますか？",
                          MsgIcon::Question},
                         {"レイアウトの復元が成功しました。", MsgIcon::Information}}));
    EXPECT_TRUE(testsupport::readFileBytes(data2 + "/KANRI2.QVX") == settings);
    EXPECT_EQ(testsupport::readFileBytes(data2 + "/SPRINT.QVX"), "");
    // Vellisca's start, as on that PC: the standard layout written, and taken.
    ASSERT_TRUE(Fnc_OpenKanriFiles());
    EXPECT_TRUE(Fnc_SeikyuLayoutFileInit());
    EXPECT_TRUE(invoice::layoutFilesSound());
    Fnc_CloseAllFiles();
    journal::closeKeptLogs();
    EXPECT_TRUE(testsupport::readFileBytes(data2 + "/SPRINT.QVX") == standard);
  }
}

// A backup whose slips were saved under two invoice line date settings restores, and the clerk is
// told to rebuild the slip keys, as after a change of the setting; one whose slip tables were taken
// before its last slip is refused, naming the table and what is wrong with it, and changes nothing.
TEST_F(BackupWindow, ARestoreSaysWhenTheSlipKeysWantTheirRebuildAndWhyABackupIsRefused) {
  auto slipTables = [&](const std::string& dir, const std::string& ext) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with("DHEADS") && e.path().extension() == ext)
        m[e.path().stem().string()] = testsupport::readFileBytes(e.path().string());
    return m;
  };
  const auto oneSlip = slipTables(folder.data(), ".QVX");
  folder.reopen();
  slipstore::Folder::setValue1(KanriRec_SeikyuCalc, 2, 2);  // 実納品日
  EXPECT_GT(slipstore::saveNew(slipstore::Slip{}), 0);
  Fnc_CloseAllFiles();
  journal::closeKeptLogs();
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  const std::string older = folder.prog() + "/older";
  fs::copy(backup, older);
  for (const auto& [stem, bytes] : oneSlip) testsupport::writeFileBytes(older + "/" + stem + ".BAK", bytes);
  const auto before = dataFolder();
  restoreFrom(older);
  EXPECT_EQ(shown, (std::vector<Shown>{{kStartRestore, MsgIcon::Question},
                                       {"復元もとデータが不正です。\r\n検索キーが壊れています。\r\n" + older + "/DHEADS1.BAK",
                                        MsgIcon::Critical}}));
  EXPECT_EQ(dataFolder(), before);

  restoreFrom(backup);
  EXPECT_EQ(shown, (std::vector<Shown>{{kStartRestore, MsgIcon::Question},
                                       {"復元が成功しました。", MsgIcon::Information},
                                       {kMsgRebuildSlipKeys, MsgIcon::Exclamation}}));
  EXPECT_TRUE(fs::exists(folder.file("DENPYO.REBUILD")));
}

// A data folder just registered with 登録 holds its management file alone until something is saved
// there: its backup is taken on day one (the ledgers as empty files), and restores.
TEST_F(BackupWindow, ANewlyRegisteredFolderIsBackedUpAndRestored) {
  const std::string fresh = folder.prog() + "/Fresh";
  fs::create_directories(fresh);
  ASSERT_TRUE(Fnc_KanriWrite({"自社商事", "", ""}, fresh));
  ASSERT_EQ(std::distance(fs::directory_iterator(fresh), fs::directory_iterator()), 1);
  answers = {MsgResult::Yes, MsgResult::Yes};
  fromMenu("MENU_BackUp", "バックアップ&復元", [&](form::Form& w) {
    typeAndPress(w, 1, backup, Qt::Key_F7);
    showRestorePage(w);
    typeAndPress(w, 0, backup, Qt::Key_F7);
    close(w);
  });
  EXPECT_EQ(shown, (std::vector<Shown>{{kStartBackup, MsgIcon::Question},
                                       {"バックアップが成功しました。", MsgIcon::Information},
                                       {kStartRestore, MsgIcon::Question},
                                       {"復元が成功しました。", MsgIcon::Information}}));
  EXPECT_EQ(testsupport::readFileBytes(backup + "/GOODS.BAK"), "");
  EXPECT_TRUE(fs::exists(fresh + "/GOODS.QVX"));
}

// The main window tells of the damage at its start; the entry opens the window all the same. A
// freshly started management program has learnt no data file's name either (Fnc_SetDataPaths gives
// none for a damaged folder): the restore finds them all the same, since mending that folder is
// what it is for, and does not blame the sound backup. A link, a folder or a pipe under the name of
// a file of the set is no damage a restore mends: told before the question, as every program's
// start tells it, and nothing changed, neither by the window nor by the copy itself (which would set
// it aside, the clerk's slips since the backup with it, or fail on it only once it had asked).
TEST_F(BackupWindow, ADamagedManagementFileStillOpensTheRestoreWhichMendsIt) {
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  ASSERT_EQ(backUpLayoutSet(backup), SetCopy::Done);
  const std::string data2 = folder.prog() + "/Data2", outside = folder.prog() + "/elsewhere.QVX";
  std::optional<testsupport::WatchedPipe> pipe;
  auto replace = [&](const std::string& path, const std::function<void(const std::string&)>& put) {
    fs::remove(path);
    put(path);
  };
  auto folderDir = [](const std::string& p) { fs::create_directory(p); };
  const struct {
    const char* what;
    const char* menu;
    std::function<void()> spoil;
    std::string atStart;    // the main window's message on opening, "" for none
    std::string notAFile;   // the file named before the question, "" for a restore that mends
  } cases[] = {
      {"the management file cut short", "MENU_BackUp",
       [&] { testsupport::writeFileBytes(folder.file("KANRI.QVX"), "cut short"); }, kMsgKanriDamaged, ""},
      {"the management file a folder", "MENU_BackUp", [&] { replace(folder.file("KANRI.QVX"), folderDir); },
       msgNotAFile("KANRI.QVX"), folder.file("KANRI.QVX")},
      {"the slip headers a link to a file outside", "MENU_BackUp",
       [&] {
         fs::copy_file(folder.file("DHEAD.QVX"), outside, fs::copy_options::overwrite_existing);
         replace(folder.file("DHEAD.QVX"), [&](const std::string& p) { fs::create_symlink(outside, p); });
       },
       msgNotAFile("DHEAD.QVX"), folder.file("DHEAD.QVX")},
      {"the print settings in Data2 a folder", "MENU_BackUp2", [&] { replace(data2 + "/KANRI2.QVX", folderDir); }, "",
       data2 + "/KANRI2.QVX"},
      {"the layout in Data2 a link to a file outside", "MENU_BackUp2",
       [&] {
         fs::copy_file(data2 + "/SPRINT.QVX", outside, fs::copy_options::overwrite_existing);
         replace(data2 + "/SPRINT.QVX", [&](const std::string& p) { fs::create_symlink(outside, p); });
       },
       "", data2 + "/SPRINT.QVX"},
      {"the layout's texts in Data2 a pipe", "MENU_BackUp2",
       [&] { replace(data2 + "/SPRINT2.QVX", [&](const std::string& p) { ASSERT_TRUE(pipe.emplace(p).made()); }); },
       "", data2 + "/SPRINT2.QVX"},
  };
  // Every entry of a folder by name: a plain file's bytes, else its kind.
  auto state = [](const std::string& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir))
      m[e.path().filename().string()] = e.is_symlink()          ? "link to " + fs::read_symlink(e.path()).string()
                                        : e.is_regular_file() ? testsupport::readFileBytes(e.path().string())
                                                              : e.is_directory() ? "a folder" : "something else";
    return m;
  };
  const std::string sound = folder.prog() + "/sound", soundData2 = folder.prog() + "/sound-Data2";
  fs::copy(folder.data(), sound);
  fs::copy(data2, soundData2);
  for (const bool fresh : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (fresh ? ", a freshly started program" : ", the names learnt before"));
      for (const auto& [from, to] : {std::pair{sound, folder.data()}, std::pair{soundData2, data2}}) {
        fs::remove_all(to);
        fs::copy(from, to);
      }
      ASSERT_TRUE(Fnc_SetDataPaths(true));
      c.spoil();
      if (fresh) clearDataPaths();
      shown.clear();
      const bool layout = std::string(c.menu) == "MENU_BackUp2";
      const std::string dest = layout ? data2 : folder.data();
      const auto before = state(dest);
      answers = {MsgResult::Yes};
      fromMenu(c.menu, layout ? "レイアウトのバックアップ&復元" : "バックアップ&復元", [&](form::Form& w) {
        showRestorePage(w);
        typeAndPress(w, 0, backup, Qt::Key_F7);
        close(w);
      });
      std::vector<Shown> expected;
      if (!c.atStart.empty()) expected.push_back({c.atStart, MsgIcon::Critical});
      if (c.notAFile.empty()) {
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[0].text, kMsgKanriDamaged);
        EXPECT_EQ(shown[1], (Shown{kStartRestore, MsgIcon::Question}));
        EXPECT_EQ(shown.back(), (Shown{"復元が成功しました。", MsgIcon::Information}));
        for (const char* name : {"KANRI", "DHEAD"})
          EXPECT_EQ(testsupport::readFileBytes(folder.file(name + std::string(".QVX"))),
                    testsupport::readFileBytes(backup + "/" + name + ".BAK"));
        continue;
      }
      expected.push_back(
          {msgNotAFile((layout ? "Data2/" : "") + c.notAFile.substr(c.notAFile.find_last_of('/') + 1)), MsgIcon::Critical});
      EXPECT_EQ(shown, expected);
      EXPECT_EQ(state(dest), before);
      std::string concerned;
      EXPECT_EQ(layout ? restoreLayoutSet(backup, {}, &concerned) : restoreDataSet(backup, {}, &concerned),
                SetCopy::Failed);
      EXPECT_EQ(concerned, c.notAFile);
      EXPECT_EQ(state(dest), before);
      EXPECT_FALSE(pipe && pipe->opened()) << "the pipe was opened";
      pipe.reset();
    }
}

// A product log that fails its check stops the backup with the damaged-log message: the writes it
// covered may be half in the files, and a backup taken of them is no sound one.
// Each set's own log: the data folder's product log, which a key rebuild mends, and the layout's,
// which the clerk is sent to look at.
TEST_F(BackupWindow, ADamagedLogStopsTheBackupWithItsMessage) {
  const std::string layoutLog = Fnc_JoinPath(plat::folderOf(Gbl_SprintPath), "SPRINT.JNL");
  const struct {
    const char* menu;
    const char* caption;
    std::string log;
    std::string message;
  } cases[] = {
      {"MENU_BackUp", "バックアップ&復元", folder.file("GOODS.JNL"),
       "バックアップに失敗しました。\r\n復旧用ファイルが壊れています。\r\n検索キー再構築を行って下さい。\r\n"},
      {"MENU_BackUp2", "レイアウトのバックアップ&復元", layoutLog,
       "レイアウトのバックアップに失敗しました。\r\n復旧用ファイルが壊れています。\r\nレイアウト設定を確認して下さい。\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    shown.clear();
    testsupport::writeFileBytes(c.log, "not a log of this suite, nor any");
    answers = {MsgResult::Yes};
    fromMenu(c.menu, c.caption, [&](form::Form& w) {
      typeAndPress(w, 1, backup, Qt::Key_F7);
      close(w);
    });
    EXPECT_EQ(shown, (std::vector<Shown>{{kStartBackup, MsgIcon::Question}, {c.message + c.log, MsgIcon::Critical}}));
    EXPECT_TRUE(fs::is_empty(backup));
    // Set aside (and a data set marked for the rebuild its message asks for).
    EXPECT_FALSE(fs::exists(c.log));
    EXPECT_TRUE(fs::exists(c.log + ".bad"));
  }
}

// A backup of a damaged data folder says what is wrong, as the start of a program or a search says
// it, and leaves the clerk's last backup as it was: a copy of the damage would be refused by every
// restore, or (the keys marked for a rebuild) be restored as sound. The same whether the program
// has learnt the data files' names before or starts afresh on the damaged folder, where it learns
// none. A layout backup of a layout that no layout restore takes (a file cut mid-record) is refused
// as well, and keeps the last layout backup. A link, a folder or a pipe under the name of a file of the set (the data folder's, or for
// the layout's backup this PC's in Data2) is told before any question, as every program's start
// tells it, and the copy itself refuses it too, should it come to lie there once the window looked:
// a pipe would hold the copy for ever, a link have it copy what it points to.
TEST_F(BackupWindow, ABackupOfADamagedFolderSaysWhatIsWrongAndKeepsTheLastBackup) {
  const std::string kDamagedKeys = "検索キーが壊れています。\r\n検索キー再構築を行って下さい。";
  const std::string kLayoutDamaged = "レイアウトファイルが壊れています。\r\nレイアウトのバックアップから復元して下さい。";
  const std::string outside = folder.prog() + "/elsewhere.QVX";
  const std::string data2 = folder.prog() + "/Data2";
  auto replace = [&](const std::string& path, const std::function<void(const std::string&)>& put) {
    fs::remove(path);
    put(path);
  };
  std::optional<testsupport::WatchedPipe> pipe;
  const struct {
    const char* what;
    std::function<void()> spoil;
    std::string atStart;  // the main window's message on opening, "" for none
    std::string advice;
    std::string concerned;  // the file named, in the data folder or in Data2
    const char* menu = "MENU_BackUp";
  } cases[] = {
      {"the management file cut short",
       [&] { testsupport::writeFileBytes(folder.file("KANRI.QVX"), "cut short"); }, kMsgKanriDamaged,
       kMsgKanriDamaged, folder.file("KANRI.QVX")},
      {"the management file missing", [&] { fs::remove(folder.file("KANRI.QVX")); }, kMsgKanriDamaged,
       kMsgKanriDamaged, folder.file("KANRI.QVX")},
      {"the slip headers cut mid-record", [&] { fs::resize_file(folder.file("DHEAD.QVX"), 100); }, "",
       kMsgKanriDamaged, folder.file("DHEAD.QVX")},
      {"the product log damaged",
       [&] { testsupport::writeFileBytes(folder.file("GOODS.JNL"), "not a log of this suite, nor any"); }, "",
       journal::kMsgDamaged, folder.file("GOODS.JNL")},
      {"the product log set aside before, its keys marked for a rebuild",
       [&] {
         testsupport::writeFileBytes(folder.file("GOODS.JNL"), "not a log of this suite, nor any");
         ASSERT_TRUE(Fnc_OpenSyouhinFiles());
         Fnc_CloseAllFiles();
         ASSERT_TRUE(fs::exists(folder.file("GOODS.REBUILD")));
         // Told here, by the program that set it aside: not again by a later test's window.
         EXPECT_TRUE(takeJournalSetAside());
       },
       "", kDamagedKeys, folder.file("GOODSS1.QVX")},
      {"a slip table emptied", [&] { fs::resize_file(folder.file("DHEADS1.QVX"), 0); }, "", kDamagedKeys,
       folder.file("DHEADS1.QVX")},
      // The tables sound in themselves, their entries no longer the keys of the records they name.
      {"the slip headers overwritten with other bytes of their length",
       [&] {
         const auto size = fs::file_size(folder.file("DHEAD.QVX"));
         testsupport::writeFileBytes(folder.file("DHEAD.QVX"), std::string(size, '\x7f'));
       },
       "", kDamagedKeys, folder.file("DHEADS1.QVX")},
      {"the slip headers a link to a file outside",
       [&] {
         fs::copy_file(folder.file("DHEAD.QVX"), outside, fs::copy_options::overwrite_existing);
         replace(folder.file("DHEAD.QVX"), [&](const std::string& p) { fs::create_symlink(outside, p); });
       },
       msgNotAFile("DHEAD.QVX"), msgNotAFile("DHEAD.QVX"), folder.file("DHEAD.QVX")},
      {"a slip table a folder",
       [&] { replace(folder.file("DHEADS1.QVX"), [](const std::string& p) { fs::create_directory(p); }); },
       msgNotAFile("DHEADS1.QVX"), msgNotAFile("DHEADS1.QVX"), folder.file("DHEADS1.QVX")},
      {"the management file a folder",
       [&] { replace(folder.file("KANRI.QVX"), [](const std::string& p) { fs::create_directory(p); }); },
       msgNotAFile("KANRI.QVX"), msgNotAFile("KANRI.QVX"), folder.file("KANRI.QVX")},
      // The management program's start opens none of this PC's files, and says nothing of them.
      {"the print settings in Data2 a folder",
       [&] { replace(data2 + "/KANRI2.QVX", [](const std::string& p) { fs::create_directory(p); }); }, "",
       msgNotAFile("Data2/KANRI2.QVX"), data2 + "/KANRI2.QVX", "MENU_BackUp2"},
      {"the layout in Data2 a link to a file outside",
       [&] {
         fs::copy_file(data2 + "/SPRINT.QVX", outside, fs::copy_options::overwrite_existing);
         replace(data2 + "/SPRINT.QVX", [&](const std::string& p) { fs::create_symlink(outside, p); });
       },
       "", msgNotAFile("Data2/SPRINT.QVX"), data2 + "/SPRINT.QVX", "MENU_BackUp2"},
      {"the layout's texts in Data2 a pipe",
       [&] { replace(data2 + "/SPRINT2.QVX", [&](const std::string& p) { ASSERT_TRUE(pipe.emplace(p).made()); }); },
       "", msgNotAFile("Data2/SPRINT2.QVX"), data2 + "/SPRINT2.QVX", "MENU_BackUp2"},
      // A layout that no layout restore would take back.
      {"the layout in Data2 cut mid-record", [&] { fs::resize_file(data2 + "/SPRINT.QVX", 256 + 100); }, "",
       kLayoutDamaged, data2 + "/SPRINT.QVX", "MENU_BackUp2"},
      // Cut at a record's end, short of its last item's record (251): Vellisca refuses it, and so does
      // the restore. (An empty SPRINT is no layout yet, and backed up as it is with KANRI2.)
      {"the layout in Data2 cut at a record's end", [&] { fs::resize_file(data2 + "/SPRINT.QVX", 256 * 125); }, "",
       kLayoutDamaged, data2 + "/SPRINT.QVX", "MENU_BackUp2"},
      {"the print settings in Data2 cut mid-record", [&] { fs::resize_file(data2 + "/KANRI2.QVX", 100); }, "",
       kLayoutDamaged, data2 + "/KANRI2.QVX", "MENU_BackUp2"},
  };
  auto files = [](const std::string& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir))
      m[e.path().filename().string()] = e.is_regular_file() ? testsupport::readFileBytes(e.path().string()) : "";
    return m;
  };
  // The clerk's last backups, taken while the folders were sound; all kept to be put back.
  ASSERT_EQ(backUpDataSet(backup), SetCopy::Done);
  ASSERT_EQ(backUpLayoutSet(backup), SetCopy::Done);
  const auto lastBackup = files(backup);
  const std::string sound = folder.prog() + "/sound", soundBackup = folder.prog() + "/sound-backup",
                    soundData2 = folder.prog() + "/sound-Data2";
  fs::copy(folder.data(), sound);
  fs::copy(backup, soundBackup);
  fs::copy(data2, soundData2);
  for (const bool fresh : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (fresh ? ", a freshly started program" : ", the names learnt before"));
      for (const auto& [from, to] :
           {std::pair{sound, folder.data()}, std::pair{soundBackup, backup}, std::pair{soundData2, data2}}) {
        fs::remove_all(to);
        fs::copy(from, to);
      }
      ASSERT_TRUE(Fnc_SetDataPaths(true));
      c.spoil();
      if (fresh) clearDataPaths();
      shown.clear();
      answers = {MsgResult::Yes, MsgResult::Yes};
      const bool layout = std::string(c.menu) == "MENU_BackUp2";
      fromMenu(c.menu, layout ? "レイアウトのバックアップ&復元" : "バックアップ&復元", [&](form::Form& w) {
        typeAndPress(w, 1, backup, Qt::Key_F7);
        close(w);
      });
      std::vector<Shown> expected;
      if (!c.atStart.empty()) expected.push_back({c.atStart, MsgIcon::Critical});
      const std::string name = (layout ? "Data2/" : "") + c.concerned.substr(c.concerned.find_last_of('/') + 1);
      const bool notAFile = c.advice == msgNotAFile(name);
      if (notAFile) {
        expected.push_back({c.advice, MsgIcon::Critical});
      } else {
        expected.push_back({kOverwrite, MsgIcon::Question});
        expected.push_back({kStartBackup, MsgIcon::Question});
        expected.push_back({std::string(layout ? "レイアウトの" : "") + "バックアップに失敗しました。\r\n" + c.advice + "\r\n" +
                                c.concerned,
                            MsgIcon::Critical});
      }
      EXPECT_EQ(shown, expected);
      EXPECT_TRUE(files(backup) == lastBackup) << "the last backup was replaced";
      if (notAFile) {
        std::string concerned;
        CopyFault fault = CopyFault::None;
        EXPECT_EQ(layout ? backUpLayoutSet(backup, {}, &concerned, &fault)
                         : backUpDataSet(backup, {}, &concerned, &fault),
                  SetCopy::Failed);
        EXPECT_EQ(fault, CopyFault::NotAFile);
        EXPECT_EQ(concerned, c.concerned);
        EXPECT_TRUE(files(backup) == lastBackup) << "the last backup was replaced";
      }
      EXPECT_FALSE(pipe && pipe->opened()) << "the pipe was opened";
      pipe.reset();
    }
}

TEST_F(BackupWindow, DataInitialisationAsksPerKindAndReports) {
  constexpr char kWarn[] = "データを初期化すると初期化以前のデータは削除され復元できません。\r\nデータを初期化しますか？";
  plat::RecordFile other;  // another program holds a customer file
  ASSERT_EQ(other.open(folder.file("TOKUIS2M.QVX"), plat::RecordFile::Access::ReadWrite, 4), 0);
  answers = {MsgResult::No, MsgResult::Yes, MsgResult::Yes};
  fromMenu("MENU_DATA_INIT", "データ初期化", [&](form::Form& w) {
    key(w, 0, Qt::Key_F7);  // nothing ticked: nothing shown
    for (int k : {0, 1, 2}) {
      QCheckBox* box = w.ctl<QCheckBox>(u"Check1", k);
      box->setFocus();
      QTest::keyClick(box, Qt::Key_Space);
    }
    EXPECT_TRUE(w.ctl<QCheckBox>(u"Check2")->isEnabled());
    key(w, 0, Qt::Key_F7);
    close(w);
  });
  EXPECT_EQ(shown, (std::vector<Shown>{
                       {"商品データを初期化します。\r\n" + std::string(kWarn), MsgIcon::Question},
                       {"得意先データを初期化します。\r\n" + std::string(kWarn), MsgIcon::Question},
                       {"初期化中にエラーが発生しました。\r\nファイルが使用中の可能性があります。\r\n再度、初期化を行って下さい。",
                        MsgIcon::Critical},
                       {"伝票データを初期化します。\r\n伝票番号種類：連番\r\n\r\n" + std::string(kWarn), MsgIcon::Question},
                       {"伝票データを初期化しました。", MsgIcon::Information}}));
  EXPECT_TRUE(fs::exists(folder.file("GOODS.QVX")));
  EXPECT_TRUE(fs::exists(folder.file("TOKUI.QVX")));
  EXPECT_FALSE(fs::exists(folder.file("DHEAD.QVX")));
}

TEST_F(BackupWindow, CleateInTheIniHidesDataInitialisation) {
  const std::string ini = folder.prog() + "/DazuriZ3.INI";
  const std::string body = testsupport::readFileBytes(ini);
  for (const bool hidden : {false, true}) {
    testsupport::writeFileBytes(ini, hidden ? body + "CLEATE=1\r\n" : body);
    SFrm_Main main(quorlaneTools(), QString::fromStdString(folder.prog() + "/Quorlane"));
    ASSERT_TRUE(main.showForm());
    EXPECT_EQ(main.menu(u"MENU_DATA_INIT")->isVisible(), !hidden);
  }
}

TEST_F(BackupWindow, ImportByKeysWithItsQuestionAndMessages) {
  const std::string file = folder.prog() + "/goods.CSV";
  testsupport::writeFileBytes(file, plat::sjis::encode("商品№,品名\r\n5,えんぴつ\r\n6,ノート\r\n"));
  answers = {MsgResult::No, MsgResult::Yes, MsgResult::Yes};
  fromMenu("Menu_GetData", "外部データ取り込み", [&](form::Form& w) {
    typeAndPress(w, -1, file, Qt::Key_F7);  // answered No: nothing happens
    QCheckBox* skip = w.ctl<QCheckBox>(u"Check3");
    skip->setFocus();
    QTest::keyClick(skip, Qt::Key_Space);
    key(w, 0, Qt::Key_F7);
    typeAndPress(w, -1, folder.prog() + "/none.csv", Qt::Key_F7);
    close(w);
  });
  constexpr char kAsk[] = "商品データを取り込みます。\r\nよろしいですか？";
  EXPECT_EQ(shown, (std::vector<Shown>{{kAsk, MsgIcon::None},
                                       {kAsk, MsgIcon::None},
                                       {"データを取り込みました。", MsgIcon::None},
                                       {kAsk, MsgIcon::None},
                                       {"ファイルを指定してください。", MsgIcon::None},
                                       {"データの取り込みに失敗しました。", MsgIcon::None}}));
  ASSERT_TRUE(Fnc_SetDataPaths(true) && Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles());
  Typ_Kanri products;
  ASSERT_TRUE(Fnc_ReadKanri(KanriRec_Syouhin, products));
  EXPECT_EQ(products.Value1[0], 2);  // the caption line skipped
  Fnc_CloseAllFiles();
}

TEST_F(BackupWindow, AnImportTellsTheLinesItDidNotStore) {
  const std::string file = folder.prog() + "/goods.CSV";
  answers = {MsgResult::Yes, MsgResult::Yes};
  fromMenu("Menu_GetData", "外部データ取り込み", [&](form::Form& w) {
    // Line 2 has no name; line 3 takes a number line 1 stored.
    testsupport::writeFileBytes(file, plat::sjis::encode("5,えんぴつ\r\n6,\r\n5,ノート\r\n"));
    typeAndPress(w, -1, file, Qt::Key_F7);
    // Run again, nothing can be stored: not done.
    testsupport::writeFileBytes(file, plat::sjis::encode("5,えんぴつ\r\n"));
    key(w, 0, Qt::Key_F7);
    close(w);
  });
  constexpr char kAsk[] = "商品データを取り込みます。\r\nよろしいですか？";
  EXPECT_EQ(shown, (std::vector<Shown>{{kAsk, MsgIcon::None},
                                       {"データを取り込みました。\r\n\r\n取り込まなかった行: 2 行\r\n"
                                        "番号が登録済み (1 行): 3\r\n品名も規格もない (1 行): 2",
                                        MsgIcon::None},
                                       {kAsk, MsgIcon::None},
                                       {"取り込めるデータがありませんでした。\r\n\r\n取り込まなかった行: 1 行\r\n"
                                        "番号が登録済み (1 行): 1",
                                        MsgIcon::None},
                                       {"データの取り込みに失敗しました。", MsgIcon::None}}));
}

// A file with no line in it - no bytes, blank lines, line ends alone - holds nothing to import,
// whether the import adds to the products or initialises them first: the clerk is told so and
// nothing else, and the folder keeps its bytes (neither emptied nor its tables written afresh).
TEST_F(BackupWindow, AnEmptyFileImportsNothingInEitherMode) {
  const std::string file = folder.prog() + "/goods.CSV";
  testsupport::writeFileBytes(file, plat::sjis::encode("5,えんぴつ\r\n6,ノート\r\n"));
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {
      {"no bytes", ""},
      {"blank lines", "  \n\t\n\n"},
      {"CR LF alone", "\r\n\r\n\r\n"},
      {"CR alone", "\r\r"},
  };
  constexpr char kAsk[] = "商品データを取り込みます。\r\nよろしいですか？";
  answers = {MsgResult::Yes};
  fromMenu("Menu_GetData", "外部データ取り込み", [&](form::Form& w) {
    typeAndPress(w, -1, file, Qt::Key_F7);
    ASSERT_EQ(shown.back(), (Shown{"データを取り込みました。", MsgIcon::None}));
    for (const bool initialise : {false, true}) {
      if (initialise) menudriver::tick(w.ctl<QCheckBox>(u"Check1"));
      ASSERT_EQ(w.ctl<QCheckBox>(u"Check1")->isChecked(), initialise);
      for (const auto& f : files) {
        SCOPED_TRACE(std::string(f.what) + (initialise ? ", initialising" : ", adding"));
        testsupport::writeFileBytes(file, f.bytes);
        const slipstore::Snapshot before = folder.snapshot();
        shown.clear();
        answers = {MsgResult::Yes};
        typeAndPress(w, -1, file, Qt::Key_F7);
        EXPECT_EQ(shown, (std::vector<Shown>{{kAsk, MsgIcon::None},
                                             {"取り込めるデータがありませんでした。", MsgIcon::None},
                                             {"データの取り込みに失敗しました。", MsgIcon::None}}));
        EXPECT_EQ(folder.snapshot(), before);
      }
    }
    close(w);
  });
  ASSERT_TRUE(Fnc_SetDataPaths(true) && Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles());
  Typ_Kanri products;
  ASSERT_TRUE(Fnc_ReadKanri(KanriRec_Syouhin, products));
  EXPECT_EQ(products.Value1[0], 2);
  Fnc_CloseAllFiles();
}

// A product log that fails its check, met by the import, is set aside and the clerk told, as every
// program that opens the products tells it; the import goes on from the master file.
TEST_F(BackupWindow, AnImportTellsOfADamagedLogItSetAside) {
  const std::string file = folder.prog() + "/goods.CSV";
  testsupport::writeFileBytes(file, plat::sjis::encode("5,えんぴつ\r\n"));
  const std::string junk = std::string("BIJNL001") + std::string(40, '\x7f');
  testsupport::writeFileBytes(folder.file("GOODS.JNL"), junk);
  answers = {MsgResult::Yes};
  fromMenu("Menu_GetData", "外部データ取り込み", [&](form::Form& w) {
    typeAndPress(w, -1, file, Qt::Key_F7);
    close(w);
  });
  EXPECT_EQ(shown, (std::vector<Shown>{{"商品データを取り込みます。\r\nよろしいですか？", MsgIcon::None},
                                       {journal::kMsgDamaged, MsgIcon::Critical},
                                       {"データを取り込みました。", MsgIcon::None}}));
  EXPECT_EQ(testsupport::readFileBytes(folder.file("GOODS.JNL.bad")), junk);
}

// A file picked by mistake, in UTF-8 or larger than any CSV: the clerk is asked for the file again
// and told why, then that nothing was imported; the folder keeps its bytes.
TEST_F(BackupWindow, AnImportOfAFilePickedByMistakeSaysWhatWasWrong) {
  const std::string file = folder.prog() + "/goods.CSV";
  const struct {
    const char* what;
    std::function<void()> make;
    const char* told;
  } cases[] = {
      {"UTF-8", [&] { testsupport::writeFileBytes(file, "5,えんぴつ\r\n"); },
       "ファイルを指定してください。\r\n\r\n文字コードがUTF-8のため取り込めません(Shift-JISのみ)。"},
      {"too large",
       [&] {
         testsupport::writeFileBytes(file, plat::sjis::encode("5,えんぴつ\r\n"));
         fs::resize_file(file, std::uintmax_t{1} << 40);
       },
       "ファイルを指定してください。\r\n\r\nファイルが大きすぎます(1GBまで)。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const slipstore::Snapshot before = folder.snapshot();
    shown.clear();
    answers = {MsgResult::Yes};
    fromMenu("Menu_GetData", "外部データ取り込み", [&](form::Form& w) {
      typeAndPress(w, -1, file, Qt::Key_F7);
      close(w);
    });
    EXPECT_EQ(shown, (std::vector<Shown>{{"商品データを取り込みます。\r\nよろしいですか？", MsgIcon::None},
                                         {c.told, MsgIcon::None},
                                         {"データの取り込みに失敗しました。", MsgIcon::None}}));
    EXPECT_EQ(folder.snapshot(), before);
    fs::remove(file);
  }
}

// An import into a product file that has lost records the management file counts: the clerk is
// sent to a restore, never told the data was imported, and the folder keeps its bytes (the ledger
// marked beside them).
TEST_F(BackupWindow, AnImportOverLostRecordsTellsOfTheDamageAndWritesNothing) {
  const std::string file = folder.prog() + "/goods.CSV";
  testsupport::writeFileBytes(file, plat::sjis::encode("5,えんぴつ\r\n6,ノート\r\n7,消しゴム\r\n"));
  slipstore::Snapshot before;
  answers = {MsgResult::Yes, MsgResult::Yes};
  fromMenu("Menu_GetData", "外部データ取り込み", [&](form::Form& w) {
    typeAndPress(w, -1, file, Qt::Key_F7);
    fs::resize_file(folder.file("GOODS.QVX"), 256);  // records 2 and 3 lost
    testsupport::writeFileBytes(file, plat::sjis::encode("8,筆\r\n"));
    before = folder.snapshot();
    key(w, 0, Qt::Key_F7);
    close(w);
  });
  constexpr char kAsk[] = "商品データを取り込みます。\r\nよろしいですか？";
  EXPECT_EQ(shown, (std::vector<Shown>{{kAsk, MsgIcon::None},
                                       {"データを取り込みました。", MsgIcon::None},
                                       {kAsk, MsgIcon::None},
                                       {kMsgKanriDamaged, MsgIcon::Critical},
                                       {"データの取り込みに失敗しました。", MsgIcon::None}}));
  ASSERT_TRUE(fs::exists(folder.file("GOODS.REBUILD")));
  fs::remove(folder.file("GOODS.REBUILD"));
  EXPECT_EQ(folder.snapshot(), before);
}

// A restore still putting its files into place in the data folder (its list of renames held): the
// management program is open all the same, so that a restore can mend the folder, but none of its
// writers writes into a folder that holds restored files beside the ones they replace.
TEST_F(BackupWindow, NoWriterRunsWhileARestoreIsHalfInPlace) {
  const std::string csv = folder.prog() + "/goods.CSV";
  testsupport::writeFileBytes(csv, plat::sjis::encode("5,えんぴつ\r\n"));
  testsupport::writeFileBytes(folder.file("RENAMES.PENDING"), "");
  plat::ExclusiveUse restoring;
  ASSERT_EQ(restoring.acquire(folder.file("RENAMES.PENDING")), plat::kErrNone);
  const std::string goods = testsupport::readFileBytes(folder.file("GOODS.QVX"));
  const struct {
    const char* menu;
    const char* caption;
    std::function<void(form::Form&)> run;
  } cases[] = {
      {"Menu_GetData", "外部データ取り込み", [&](form::Form& w) { typeAndPress(w, -1, csv, Qt::Key_F7); }},
      {"MENU_DATA_INIT", "データ初期化",
       [&](form::Form& w) {
         QCheckBox* box = w.ctl<QCheckBox>(u"Check1", 0);
         box->setFocus();
         QTest::keyClick(box, Qt::Key_Space);
         key(w, 0, Qt::Key_F7);
       }},
      {"Menu_SearchReNew", "検索キー再構築",
       [&](form::Form& w) {
         QCheckBox* box = w.ctl<QCheckBox>(u"Check1", 0);
         box->setFocus();
         QTest::keyClick(box, Qt::Key_Space);
         key(w, 0, Qt::Key_F7);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu);
    shown.clear();
    answers = {MsgResult::Yes, MsgResult::Yes, MsgResult::Yes};
    fromMenu(c.menu, c.caption, [&](form::Form& w) {
      c.run(w);
      close(w);
    });
    EXPECT_EQ(shown, (std::vector<Shown>{{kMsgRestoreUnderWay, MsgIcon::Critical}}));
    EXPECT_EQ(testsupport::readFileBytes(folder.file("GOODS.QVX")), goods);
  }
}

TEST_F(BackupWindow, TheFileDialogsCsvFilterTakesCsvInAnyCase) {
  const std::string dir = folder.prog() + "/csv";
  fs::create_directories(dir);
  for (const char* name : {"lower.csv", "UPPER.CSV", "Mixed.Csv", "other.txt", "csv.bak"})
    testsupport::writeFileBytes(dir + "/" + name, "1,a\r\n");
  std::vector<std::string> underCsv, underAll;
  std::string filterFirst;
  fromMenu("Menu_GetData", "外部データ取り込み", [&](form::Form& w) {
    // The dialog runs its own event loop: it is looked for once it shows.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QFileDialog* d = nullptr;
      for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<QFileDialog*>(t); f && f->isVisible()) d = f;
      if (!d) return;
      poll.stop();
      filterFirst = d->selectedNameFilter().toStdString();
      d->setDirectory(QString::fromStdString(dir));
      // The names the dialog offers (a name the filter turns away is hidden or greyed).
      auto offered = [d] {
        std::vector<std::string> out;
        auto* view = d->findChild<QListView*>(QStringLiteral("listView"));
        if (!view || !view->model()) return out;
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r) {
          const QModelIndex i = view->model()->index(r, 0, root);
          if (i.flags() & Qt::ItemIsEnabled) out.push_back(i.data().toString().toStdString());
        }
        std::sort(out.begin(), out.end());
        return out;
      };
      processUntil([&] { return offered().size() >= 3; }, 5000);
      underCsv = offered();
      d->selectNameFilter(QStringLiteral("全てのファイル (*.*)"));
      processUntil([&] { return offered().size() >= 5; }, 5000);
      underAll = offered();
      d->selectNameFilter(QStringLiteral("CSVファイル (*.CSV)"));
      // Chosen as a clerk does: the name typed into the dialog's box and Enter.
      auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return d->reject();
      name->setFocus();
      name->clear();
      QTest::keyClicks(name, QStringLiteral("Mixed.Csv"));
      QTest::keyClick(name, Qt::Key_Return);
      if (d->isVisible()) d->reject();
    });
    poll.start();
    key(w, 0, Qt::Key_F8);
    EXPECT_EQ(w.ctl<QPlainTextEdit>(u"Text1")->toPlainText().toStdString(), dir + "/Mixed.Csv");
    close(w);
  });
  EXPECT_EQ(filterFirst, "CSVファイル (*.CSV)");
  EXPECT_EQ(underCsv, (std::vector<std::string>{"Mixed.Csv", "UPPER.CSV", "lower.csv"}));
  EXPECT_EQ(underAll, (std::vector<std::string>{"Mixed.Csv", "UPPER.CSV", "csv.bak", "lower.csv", "other.txt"}));
}
