#include "management/main_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "management/denpyo_no_kind.h"
#include "common/foundation/file_helpers.h"
#include "management/folder_browse.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/ini.h"
#include "platform/core/progdir.h"
#include "platform/core/recfile.h"
#include "platform/gui/desktop.h"
#include "tests/management/first_start_run.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unreadable_file.h"

using plat::MsgIcon;
using plat::MsgResult;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

int g_opened = 0;

// Tool entries standing in for the settings windows: one plain, one that is data initialisation.
const ToolEntry kTools[] = {
    {.name = "MENU_Sub02", .caption = "伝票入力項目設定(&D)...", .open = [](QWidget*) { ++g_opened; }},
    {.name = "MENU_Sub01", .caption = "データ初期化(&Q)...", .separatorBefore = true, .dataInit = true,
     .open = [](QWidget*) { ++g_opened; }},
};

void sendKey(Qt::Key key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QCoreApplication::sendEvent(target, &release);
}

// Answers each allocation window that appears: the kind and start text of its turn, then 登録.
class AllocationClerk {
 public:
  explicit AllocationClerk(std::vector<std::pair<int, QString>> turns) : turns_(std::move(turns)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
  }
  int shown = 0;

 private:
  void poll() {
    for (QWidget* t : QApplication::topLevelWidgets()) {
      auto* w = qobject_cast<SFrm_Sub11*>(t);
      if (!w || !w->isVisible() || !w->isLoaded() || w == current_) continue;
      current_ = w;
      if (shown >= static_cast<int>(turns_.size())) {
        ADD_FAILURE() << "allocation window shown once more than expected";
        w->close();
        return;
      }
      const auto& [kind, start] = turns_[shown++];
      w->ctl<QRadioButton>(u"Option1", kind)->click();
      w->setText(u"Text1", start);
      w->ctl<QPushButton>(u"Command2")->click();
    }
  }
  std::vector<std::pair<int, QString>> turns_;
  QPointer<SFrm_Sub11> current_;
  QTimer timer_;
};

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv(plat::kProgramDirEnv)) oldProgDir_ = old;
    ::mkdir(prog.c_str(), 0777);
    ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
    plat::setDesktopHook([this](const plat::DesktopCall& c) {
      opened.push_back(c);
      return true;
    });
    setBrowseFolderHook([this](QWidget*, const QString& start) {
      browseStarts.push_back(start);
      return browseAnswer;
    });
    g_opened = 0;
  }
  void TearDown() override {
    Fnc_CloseAllFiles();
    clearDataPaths();
    Gbl_DenpyoNoKind = 0;
    Gbl_DenpyoNoStart = 0;
    Gbl_FKey = Fnc_ClearFKey();
    plat::setDesktopHook({});
    setBrowseFolderHook({});
    if (oldProgDir_) ::setenv(plat::kProgramDirEnv, oldProgDir_->c_str(), 1);
    else ::unsetenv(plat::kProgramDirEnv);
  }

  std::unique_ptr<SFrm_Main> openMain(std::span<const ToolEntry> tools = kTools) {
    // A program of its own per test: test processes running side by side must not find each other.
    auto w = std::make_unique<SFrm_Main>(tools, QString::fromStdString(dir.file("Quorlane")));
    EXPECT_TRUE(w->showForm());
    w->activateWindow();
    EXPECT_TRUE(processUntil([&] { return w->isActiveWindow() && QApplication::focusWidget(); }));
    return w;
  }
  void writeIni(const std::string& body) const { writeFileBytes(prog + "/DazuriZ3.INI", body); }
  // A data folder whose management file has record 24 with the given data version and record 1 as given.
  std::string dataFolder(std::int32_t version, const std::string& record1 = {}) const {
    const std::string data = dir.file("data");
    std::filesystem::create_directories(data);
    Typ_Kanri winfo;
    winfo.Item[kWinfoVersionItem] = static_cast<std::uint8_t>(version);
    std::string file(kKanriWholeBytes, '\0');  // all 37 records
    file.replace(0, record1.size(), record1);
    file.replace(23 * 256, 240, codec::encode(winfo));
    writeFileBytes(data + "/KANRI.QVX", file);
    return data;
  }

  testsupport::TempDir dir;
  const std::string prog = dir.file("prog");
  testsupport::MessageBoxRecorder boxes;
  std::vector<plat::DesktopCall> opened;
  std::vector<QString> browseStarts;
  std::optional<QString> browseAnswer;

 private:
  std::optional<std::string> oldProgDir_;
};

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TEST_F(MainWindow, FirstRegistrationOnAFreshMachineThenOnlyTheNamesChange) {
  auto w = openMain({});
  EXPECT_EQ(w->text(u"Text1", 3), "");
  EXPECT_EQ(w->text(u"Command1", 0), "登録[F7]");
  EXPECT_EQ(w->text(u"Command1", 1), "閉じる[ESC]");
  EXPECT_EQ(w->text(u"Command2"), "参照[F8]");
  EXPECT_EQ(w->menu(u"MENU_Tool"), nullptr);  // no tool entries: no empty menu

  const std::string data = dir.file("turnaround/data");
  w->setText(u"Text1", 0, "ＡＢＣ商事");
  w->setText(u"Text1", 3, q(data));
  w->setFocusTo(u"Text1", 0);

  // The first kind is declined, so the allocation window comes back; the second is confirmed.
  AllocationClerk clerk({{1, "25"}, {0, "100"}});
  boxes.answers = {MsgResult::No, MsgResult::Yes, MsgResult::Yes, MsgResult::Yes};
  boxes.fallback = MsgResult::Yes;  // a stray question must not keep the loop going
  sendKey(Qt::Key_F7);

  EXPECT_EQ(clerk.shown, 2);
  const std::vector<std::string> expected = {
      "自社伝票№の自動割り振りは、入力年月で行います。\r\nよろしいですか？",
      "自社伝票№の自動割り振りは、連番で行います。\r\nよろしいですか？",
      "登録します。\r\nよろしいですか？",
      "指定フォルダが存在しません。\r\nフォルダを作成します。\r\nよろしいですか？",
  };
  ASSERT_EQ(boxes.shown.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(boxes.shown[i].text, expected[i]) << i;
  EXPECT_EQ(boxes.shown[2].icon, MsgIcon::Question);

  EXPECT_EQ(plat::ini::readString(prog + "/DazuriZ3.INI", "FILE", "FOLDER"), data);
  const std::string kanri = readFileBytes(data + "/KANRI.QVX");
  ASSERT_EQ(kanri.size(), 36u * 256 + 240);
  const auto denpyo = codec::decoded<Typ_Kanri>(kanri.substr(3 * 256, 240));
  EXPECT_EQ(denpyo.Value1[kDenpyoNoCounter], 99);
  EXPECT_EQ(denpyo.Value1[kDenpyoNoKindValue], 0);
  EXPECT_EQ(kanri.substr(0, 10), "\x82\x60\x82\x61\x82\x62\x8F\xA4\x8E\x96");
  for (const char* name : {"KANRI2.QVX", "SPRINT.QVX", "SPRINT2.QVX"}) EXPECT_TRUE(Fnc_FileExists(prog + "/Data2/" + name));

  // Registering again asks only the one question and changes the names alone.
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes};
  w->setText(u"Text1", 0, "新社名");
  w->ctl<QPushButton>(u"Command1", 0)->click();
  EXPECT_EQ(clerk.shown, 2);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録します。\r\nよろしいですか？");
  std::string renamed = kanri;
  renamed.replace(0, 20, std::string("\x90\x56\x8E\xD0\x96\xBC") + std::string(14, ' '));
  EXPECT_EQ(readFileBytes(data + "/KANRI.QVX"), renamed);
}

TEST_F(MainWindow, BrowseKeyCloseKeyAndTheClosingQuestion) {
  auto w = openMain();
  w->setFocusTo(u"Text1", 0);

  browseAnswer = q(dir.path()) + "/";
  sendKey(Qt::Key_F8);  // box empty: the dialog opens on the program folder
  ASSERT_EQ(browseStarts.size(), 1u);
  EXPECT_EQ(browseStarts[0], q(prog));
  EXPECT_EQ(w->text(u"Text1", 3), q(dir.path()));

  browseAnswer = std::nullopt;  // cancelled: the box keeps its folder
  w->ctl<QPushButton>(u"Command2")->click();
  ASSERT_EQ(browseStarts.size(), 2u);
  EXPECT_EQ(browseStarts[1], q(dir.path()));
  EXPECT_EQ(w->text(u"Text1", 3), q(dir.path()));

  sendKey(Qt::Key_F2);  // the keys of entries 0, 1, 2, 6 and 7 do nothing here
  sendKey(Qt::Key_F9);
  EXPECT_TRUE(boxes.shown.empty());

  w->menu(u"MENU_HelpShow")->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].kind, plat::DesktopCall::Kind::Open);
  EXPECT_EQ(opened[0].url, QUrl::fromLocalFile(q(prog + "/HELP/HELP.HTM")));

  boxes.answers = {MsgResult::No, MsgResult::Yes};
  sendKey(Qt::Key_Escape);
  EXPECT_TRUE(w->isLoaded());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "プログラムを終了します。\r\nよろしいですか？");
  EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Question);
  sendKey(Qt::Key_Escape);
  EXPECT_FALSE(w->isLoaded());
  EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindow, ToolEntriesAndRegistrationNeedARegisteredFileOfVersionTwo) {
  const std::string noIni = "データ用フォルダを入力し、<登録>を先に行って下さい。";
  const std::string version = "データのバージョンが違います。\r\nデータ用フォルダを変更し、<登録>を先に行って下さい。";
  const struct {
    const char* what;
    int fileVersion;  // -1: no INI; 0: INI naming a missing folder
    std::string message;
    MsgIcon icon;
  } cases[] = {
      {"no INI", -1, noIni, MsgIcon::Exclamation},
      {"missing folder", 0, version, MsgIcon::None},
      {"version 1", 1, version, MsgIcon::None},
      {"version 2", 2, "", MsgIcon::None},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir.file("data"));
    std::filesystem::remove(prog + "/DazuriZ3.INI");
    if (c.fileVersion >= 0) writeIni("[FILE]\r\nFOLDER=" + dir.file("data") + "\r\n");
    if (c.fileVersion > 0) dataFolder(c.fileVersion);
    auto w = openMain();
    boxes.shown.clear();
    g_opened = 0;
    w->menu(u"MENU_Sub02")->trigger();
    EXPECT_EQ(g_opened, c.message.empty() ? 1 : 0) << c.what;
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.shown.empty()) << c.what;
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
      EXPECT_EQ(boxes.shown[0].text, c.message) << c.what;
      EXPECT_EQ(boxes.shown[0].icon, c.icon) << c.what;
    }
    EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0) << c.what;
    // The keys work whatever the registration's state.
    EXPECT_EQ(w->text(u"Command1", 0), "登録[F7]") << c.what;

    if (c.fileVersion == 1) {
      // A registered management file of another version cannot be registered over.
      boxes.shown.clear();
      w->setText(u"Text1", 3, q(dir.file("data")));
      w->setFocusTo(u"Text1", 0);
      sendKey(Qt::Key_F7);
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, "データのバージョンが違います。\r\n登録できません。");
      EXPECT_EQ(boxes.shown[0].icon, MsgIcon::None);
    }
  }
}

TEST_F(MainWindow, TheProgramsToolMenuOpensTheSettingsWindows) {
  writeIni("[FILE]\r\nFOLDER=" + dataFolder(2) + "\r\n");
  auto w = openMain(quorlaneTools());
  QStringList shown;
  for (QAction* a : w->menu(u"MENU_Tool")->menu()->actions()) shown << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(shown, QStringList({"伝票入力項目設定(&D)...", "項目移動順設定(&M)...", "入力時IMEモード設定(&I)...",
                                "入力文字種設定(&R)...", "-", "入力&&登録処理設定(&W)...", "-", "キー設定(&K)...", "-",
                                "バックアップ&&復元(&B)...", "レイアウトのバックアップ&&復元(&L)...", "-",
                                "請求書日付設定(&A)", "検索キー再構築(&S)...", "-", "データ初期化(&Q)...",
                                "外部データ取り込み(&G)..."}));

  // An entry past its guard shows its window modally over the main window.
  QString opened;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* modal = qobject_cast<form::Form*>(QApplication::activeModalWidget()); modal && modal->isLoaded()) {
      opened = modal->windowTitle();
      modal->unload();
    }
  });
  closer.start(10);
  w->menu(u"MENU_Sub14")->trigger();
  EXPECT_EQ(opened, "請求書日付設定");
  EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0);
}

TEST_F(MainWindow, StartUpFillsTheBoxesAndHidesDataInitialisationAsConfigured) {
  std::string record1(240, '\0');
  record1.replace(0, 20, "  ABC Trading       ");
  record1.replace(20, 5, std::string("XY\0ZZ", 5));  // cut at the NUL
  const struct {
    const char* ini;  // nullptr: none; %s: the data folder
    bool hidden;
  } cases[] = {
      {nullptr, true},
      {"[FILE]\r\nFOLDER=%s\r\n", false},
      {"[FILE]\r\nFOLDER=%s\r\nCLEATE=on\r\n", true},
      {"[FILE]\r\nFOLDER=%s\r\nCLEATE=1\r\n", true},
      {"[FILE]\r\nFOLDER=%s\r\nCLEATE=-1\r\n", true},
      {"[FILE]\r\nFOLDER=%s\r\nCLEATE=OFF\r\n", false},
      {"[FILE]\r\nFOLDER=%s\r\nCLEATE=2\r\n", false},
  };
  const std::string data = dataFolder(2, record1);
  for (const auto& c : cases) {
    std::filesystem::remove(prog + "/DazuriZ3.INI");
    if (c.ini) {
      std::string body = c.ini;
      body.replace(body.find("%s"), 2, data);
      writeIni(body);
    }
    auto w = openMain();
    const char* what = c.ini ? c.ini : "no INI";
    EXPECT_EQ(w->menu(u"MENU_Sub01")->isVisible(), !c.hidden) << what;
    EXPECT_EQ(w->menu(u"MENU_Sub01")->isEnabled(), !c.hidden) << what;
    EXPECT_EQ(w->menu(u"MENU_ToolSep", 1)->isVisible(), !c.hidden) << what;
    EXPECT_TRUE(w->menu(u"MENU_Sub02")->isVisible()) << what;
    EXPECT_EQ(w->text(u"Text1", 3), c.ini ? q(data) : "") << what;
    EXPECT_EQ(w->text(u"Text1", 0), c.ini ? "ABC Trading" : "") << what;
    EXPECT_EQ(w->text(u"Text1", 1), c.ini ? "XY" : "") << what;
    EXPECT_EQ(Gbl_FileNo[SLOT_KANRI], 0) << what;
  }
}

TEST_F(MainWindow, BoxesTrimCutMoveOnAndTakeADroppedFolder) {
  auto w = openMain();
  auto* name = w->ctl<QLineEdit>(u"Text1", 0);
  w->setFocusTo(u"Text1", 0);
  for (QChar ch : QString("AB C ")) sendKey(ch == ' ' ? Qt::Key_Space : Qt::Key(ch.unicode()), {}, QString(ch));
  EXPECT_EQ(name->text(), "ABC");  // each blank typed at the end went at once
  w->setText(u"Text1", 1, "ABCDEFGHIJKLMNOPQRSTU");  // 21 bytes fit the box; 20 are kept
  EXPECT_EQ(w->text(u"Text1", 1), "ABCDEFGHIJKLMNOPQRST");
  w->setText(u"Text1", 2, " あいうえおかきくけこ");
  EXPECT_EQ(w->text(u"Text1", 2), "あいうえおかきくけこ");
  w->setText(u"Text1", 3, "  /srv/data \n");
  EXPECT_EQ(w->text(u"Text1", 3), "/srv/data");

  // Down and Enter move on, Up moves back; Enter in the folder box goes nowhere and adds no line.
  const struct {
    Qt::Key key;
    int focused;
  } moves[] = {{Qt::Key_Down, 1}, {Qt::Key_Return, 2}, {Qt::Key_Enter, 3}, {Qt::Key_Return, 3}, {Qt::Key_Up, 2}};
  for (const auto& m : moves) {
    sendKey(m.key);
    EXPECT_EQ(QApplication::focusWidget(), w->find(u"Text1", m.focused)) << m.key;
  }
  EXPECT_EQ(w->text(u"Text1", 3), "/srv/data");
  w->setFocusTo(u"Text1", 3);
  EXPECT_EQ(w->statusText(), "データ用フォルダを入力します。(必須)");

  auto drop = [](QWidget* target, const QString& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile("/second")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
  };
  drop(w->ctl<QPlainTextEdit>(u"Text1", 3)->viewport(), q(dir.path()));
  EXPECT_EQ(w->text(u"Text1", 3), q(dir.path()));
  drop(name, q(dir.path()));
  EXPECT_EQ(name->text(), "ABC");
}

TEST_F(MainWindow, AfterTheFirstStartTheWindowOpensOnTheRegisteredDataFolderWithoutAQuestion) {
  testsupport::MessageBoxRecorder boxes;
  ASSERT_EQ(runFirstStart(prog), 0);
  auto w = openMain();
  EXPECT_EQ(w->text(u"Text1", 3).toStdString(), prog + "/Data");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w->text(u"Text1", i), "") << i;  // blank company names
  EXPECT_TRUE(w->Fnc_CheckKanriFile());  // the settings windows open on it
  EXPECT_TRUE(boxes.shown.empty()) << boxes.last()->text;
}

// A registered management file cut short, or counting records below 0: the window still opens (it
// is where the clerk restores the file) after saying so, and neither the registration nor a settings
// entry touches the file. A folder under the management file's name, where no version can be read,
// is named as no plain file, at the start and at every entry alike, not taken for another version.
TEST_F(MainWindow, ADamagedManagementFileIsToldAtStartAndNeverRegisteredOver) {
  const std::string damaged = "管理ファイルが壊れています。\r\nバックアップから復元して下さい。";
  const struct {
    const char* what;
    std::function<void(const std::string& kanri)> spoil;
    std::string message;
  } cases[] = {
      {"cut short", [](const std::string& kanri) { std::filesystem::resize_file(kanri, 1000); }, damaged},
      {"slip lines counted below 0",
       [](const std::string& kanri) {
         std::string bytes = readFileBytes(kanri);
         const std::int32_t count = -1;
         bytes.replace((KanriRec_Denpyo - 1) * 256 + records::kKanriValue1At + 4 * kDenpyoLineCount, 4,
                       reinterpret_cast<const char*>(&count), 4);
         writeFileBytes(kanri, bytes);
       },
       damaged},
      {"a folder under its name",
       [](const std::string& kanri) {
         std::filesystem::remove(kanri);
         std::filesystem::create_directory(kanri);
       },
       msgNotAFile("KANRI.QVX")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.file("data"));
    const std::string data = dataFolder(2);
    c.spoil(data + "/KANRI.QVX");
    const std::string kanri = readFileBytes(data + "/KANRI.QVX");
    writeIni("[FILE]\r\nFOLDER=" + data + "\r\n");
    boxes.shown.clear();
    auto w = openMain();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.message);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);

    boxes.shown.clear();
    w->setFocusTo(u"Text1", 0);
    sendKey(Qt::Key_F7);  // no question first: nothing a registration could do mends the file
    g_opened = 0;
    w->menu(u"MENU_Sub02")->trigger();
    EXPECT_EQ(g_opened, 0);
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (const auto& b : boxes.shown) {
      EXPECT_EQ(b.text, c.message);
      EXPECT_EQ(b.icon, MsgIcon::Critical);
    }
    EXPECT_EQ(readFileBytes(data + "/KANRI.QVX"), kanri);
  }
}

// A link under the INI's name is not read, and a registration would have to write over it; a plain
// INI that cannot be read (no permission, a bad sector) read as a blank FOLDER, the folder Data. The
// window says so at its start instead of showing no folder registered, and neither the registration
// (no question first) nor a settings entry goes on. The INI, and what a link points to, stay as they
// are.
TEST_F(MainWindow, AnIniThatIsALinkIsToldAtStartAndNeverRegisteredThrough) {
  const std::string data = dataFolder(2);
  const std::string ini = prog + "/DazuriZ3.INI", pointed = dir.file("elsewhere.INI");
  const std::string iniBytes = "[FILE]\r\nFOLDER=" + data + "\r\n";
  const struct {
    const char* what;
    bool link;  // else a plain INI whose reads fail
    std::string because;
  } cases[] = {
      {"link", true, "がシンボリックリンクのため、開けませんでした。"},
      {"read fails", false, "を読み込めませんでした。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(ini);
    std::optional<testsupport::UnreadableFile> failing;
    if (c.link) {
      writeFileBytes(pointed, iniBytes);
      std::filesystem::create_symlink(pointed, ini);
    } else {
      writeIni(iniBytes);
      failing.emplace(ini, testsupport::UnreadableFile::Fails::Read);
    }
    const std::string refusal = "設定ファイル" + ini + c.because + "\r\nプログラムフォルダを確認して下さい。";
    boxes.shown.clear();
    auto w = openMain();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, refusal);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
    EXPECT_EQ(w->text(u"Text1", 3), "");

    boxes.shown.clear();
    w->setText(u"Text1", 3, q(data));
    w->setFocusTo(u"Text1", 0);
    sendKey(Qt::Key_F7);
    g_opened = 0;
    w->menu(u"MENU_Sub02")->trigger();
    EXPECT_EQ(g_opened, 0);
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (const auto& b : boxes.shown) {
      EXPECT_EQ(b.text, refusal);
      EXPECT_EQ(b.icon, MsgIcon::Critical);
    }
    failing.reset();
    if (c.link) {
      EXPECT_EQ(std::filesystem::read_symlink(ini), pointed);
      EXPECT_EQ(readFileBytes(pointed), iniBytes);
    } else {
      EXPECT_EQ(std::filesystem::symlink_status(ini).type(), std::filesystem::file_type::regular);
      EXPECT_EQ(readFileBytes(ini), iniBytes);
    }
    EXPECT_FALSE(std::filesystem::exists(prog + "/Data"));
  }
}

// A name line the clerk left as the window showed it goes back with the bytes it was read from: a
// character with two codes (0xED40 and 0xFA5C), a byte that is no Shift-JIS and the padding. A line
// the clerk changed is stored from the box.
TEST_F(MainWindow, NameLinesTheClerkDidNotEditKeepTheirStoredBytes) {
  std::string record1(240, '\0');
  const std::string kept0 = std::string("\xED\x40\x8F\xA4\x8E\x96", 6) + std::string(14, ' ');
  const std::string kept1 = std::string("  AB\xA0", 5) + std::string(15, '\0');
  record1.replace(0, 20, kept0);
  record1.replace(20, 20, kept1);
  record1.replace(40, 20, "Old Line            ");
  const std::string data = dataFolder(2, record1);
  writeIni("[FILE]\r\nFOLDER=" + data + "\r\n");
  auto w = openMain();
  w->setText(u"Text1", 2, "New Line");
  boxes.answers = {MsgResult::Yes};
  w->ctl<QPushButton>(u"Command1", 0)->click();
  ASSERT_EQ(boxes.shown.size(), 1u) << boxes.last()->text;
  const std::string kanri = readFileBytes(data + "/KANRI.QVX");
  EXPECT_EQ(kanri.substr(0, 20), kept0);
  EXPECT_EQ(kanri.substr(20, 20), kept1);
  EXPECT_EQ(kanri.substr(40, 20), "New Line            ");
  EXPECT_EQ(kanri.substr(60, 180), record1.substr(60));
}

// A record 1 another program holds locked while the window starts cannot be read: its name boxes
// stand blank. A registration then keeps the lines the clerk left blank as stored (the company
// names every slip and invoice prints), and stores those the clerk typed.
TEST_F(MainWindow, NameLinesThatCouldNotBeReadAtStartAreNotRegisteredBlank) {
  std::string record1(240, '\0');
  record1.replace(0, 60, "Old One             Old Two             Old Three           ");
  const std::string data = dataFolder(2, record1);
  writeIni("[FILE]\r\nFOLDER=" + data + "\r\n");
  std::unique_ptr<SFrm_Main> w;
  {
    plat::RecordFile other;  // another program saving the own-company record
    ASSERT_EQ(other.open(data + "/KANRI.QVX", plat::RecordFile::Access::ReadWrite, 256), plat::kErrNone);
    ASSERT_EQ(other.lock(KanriRec_Jisya), plat::kErrNone);
    w = openMain();
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w->text(u"Text1", i), QString()) << i;
  w->setText(u"Text1", 1, "New Two");
  boxes.answers = {MsgResult::Yes};
  w->ctl<QPushButton>(u"Command1", 0)->click();
  ASSERT_EQ(boxes.shown.size(), 1u) << boxes.last()->text;
  const std::string kanri = readFileBytes(data + "/KANRI.QVX");
  EXPECT_EQ(kanri.substr(0, 60), "Old One             New Two             Old Three           ");
  EXPECT_EQ(kanri.substr(60, 180), record1.substr(60));
}
