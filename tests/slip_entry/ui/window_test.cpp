// The slip window as a whole: start-up on a data folder, captions, menus, the frames' stacking,
// closing, and what is held off while a save runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "common/foundation/ui/about.h"
#include "common/slipprint/ui/option_print.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/print/recording_page.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"

using plat::MsgIcon;
using plat::MsgResult;
using namespace tarnwick;

namespace {

class Window : public ::testing::Test {
 protected:
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

TEST_F(Window, OpensOnAFreshDataFolderWithTheKeyCaptionsAndABlankSlip) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), "Tarnwick");
  EXPECT_EQ(focusedName(), "Text1");
  EXPECT_EQ(w->statusText(), "自社伝票№を入力します。");
  EXPECT_TRUE(boxes.shown.empty());

  const std::pair<const char16_t*, int> buttons[] = {{u"Command2", 1}, {u"Command2", 0}, {u"Command3", 2},
                                                     {u"Command1", -1}, {u"Command4", -1}, {u"Command5", 8},
                                                     {u"Command3", 3}, {u"Command3", 0}, {u"Command3", 4},
                                                     {u"Command3", 1}};
  const char* captions[] = {"▲[F9]", "▼[F10]", "削除[F2]", "一覧[F3]", "一覧[F3]",
                            "一覧[F3]", "印刷[F4]", "登録[F7]", "新規[F6]", "閉じる[ESC]"};
  for (std::size_t i = 0; i < std::size(buttons); ++i)
    EXPECT_EQ(w->text(buttons[i].first, buttons[i].second), QString::fromUtf8(captions[i])) << i;

  // A new slip: today's order date (management default), everything else empty or 0.
  EXPECT_EQ(w->HText01(8)->text(), QDate::currentDate().toString("yyyy/MM/dd"));
  EXPECT_EQ(w->RText02(27)->text(), "1");
  EXPECT_EQ(w->MText01(14)->text(), "0.00");
  EXPECT_EQ(w->Gbl_DenpyoRecodeNo, 0);
  for (int hidden : {0, 3, 6, 9, 15}) EXPECT_FALSE(w->RText01(hidden)->isVisibleTo(w.get())) << hidden;
  ASSERT_NE(w->menu(u"MENU_ChangeCode"), nullptr);
  EXPECT_FALSE(w->menu(u"MENU_ChangeCode")->isVisible());

  // The frames lie one under the other, the status bar right under the last.
  std::vector<QWidget*> stack{w->find(u"Frame5"), w->find(u"Frame2"), w->find(u"Frame4")};
  for (int i = 0; i < 9; ++i) stack.push_back(w->find(u"Frame1", i));
  stack.push_back(w->find(u"Frame3"));
  for (std::size_t i = 1; i < stack.size(); ++i)
    EXPECT_EQ(stack[i]->y(), stack[i - 1]->geometry().bottom() + 1) << stack[i]->objectName().toStdString();
  EXPECT_EQ(w->find(u"StatusBar1")->y(), stack.back()->geometry().bottom() + 1);
}

TEST_F(Window, CaptionsNameTheReassignedKeys) {
  Typ_FKey keys = Fnc_ClearFKey();
  Fnc_SetDefaultFKeys(keys);
  keys.KeyCode[kFKeyList] = 122;    // F11: a name of three characters
  keys.KeyCode[kFKeyRegister] = 65;  // a key without a name
  EXPECT_TRUE(records::writeAt(SLOT_KANRI, KanriRec_FKey, keys));
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->text(u"Command1"), "一覧[F11]");
  EXPECT_EQ(w->text(u"Command4"), "一覧F11");
  EXPECT_EQ(w->text(u"Command5", 0), "一覧F11");
  EXPECT_EQ(w->text(u"Command3", 0), "登録[]");
}

// The first file set that cannot be opened is the only message, and the program does not start.
TEST_F(Window, StartUpStopsAtTheFirstFileSetThatCannotOpen) {
  struct Case {
    const char* file;  // whose every open is refused, as where the clerk may not write it
    const char* message;
  };
  const Case cases[] = {
      {"/Data2/SPRINT.QVX", "管理ファイルがオープンできません。"},  // the per-PC part of the set
      {"/GOODS.QVX", "商品ファイルがオープンできません。"},
      {"/TOKUI2.QVX", "得意先ファイルがオープンできません。"},
      {"/DHEADS3M.QVX", "伝票ファイルがオープンできません。"},
  };
  struct Refused : plat::ForwardingFileSystem {
    std::string file;
    int open(const std::string& path, unsigned flags, int& fd) override {
      if (path.ends_with(file)) return plat::kErrAccess;
      return ForwardingFileSystem::open(path, flags, fd);
    }
  };
  for (const Case& c : cases) {
    Folder f;
    Fnc_CloseAllFiles();
    Refused refused;
    refused.file = c.file;
    plat::ScopedFileSystem use(refused);
    boxes.shown.clear();
    EXPECT_FALSE(openWindow(f)) << c.file;
    ASSERT_EQ(boxes.shown.size(), 1u) << c.file;
    EXPECT_EQ(boxes.shown[0].text, c.message);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
  }
  Folder noIni;
  std::filesystem::remove(noIni.prog + "/DazuriZ3.INI");
  boxes.shown.clear();
  EXPECT_FALSE(openWindow(noIni));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Quorlaneを先に行って下さい。");
  clearQuitRequest();
}

TEST_F(Window, ClosingAsksFirst) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  boxes.answers = {MsgResult::No};
  press(Qt::Key_Escape);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "プログラムを終了します。\r\nよろしいですか？");
  EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Question);
  EXPECT_TRUE(w->isLoaded());

  boxes.answers = {MsgResult::Yes};
  w->menu(u"MENU_Close")->trigger();
  EXPECT_FALSE(w->isLoaded());
}

// While a save runs, keys, commands, lookups and closing change nothing and ask nothing.
TEST_F(Window, NothingRunsBesideARunningSave) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  w->Text1()->setText("7");
  w->Gbl_WriteBusy = true;
  for (Qt::Key k : {Qt::Key_F7, Qt::Key_F4, Qt::Key_F6, Qt::Key_F9, Qt::Key_F10, Qt::Key_F3, Qt::Key_Escape,
                    Qt::Key_Return, Qt::Key_5})
    press(k);
  for (const char16_t* menu : {u"MENU_Save", u"MENU_Print", u"MENU_New", u"MENU_Delete", u"MENU_Close"})
    w->menu(menu)->trigger();
  w->ctl<QPushButton>(u"Command4")->click();
  w->HText01(1)->setFocus();  // leaving the own slip number box would call slip 7 up
  w->close();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(w->isLoaded());
  EXPECT_EQ(w->Text1()->text(), "7");
  w->Gbl_WriteBusy = false;
}

// Closes the first window of type T that shows up; true when one did.
template <class T>
class Closer {
 public:
  Closer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<T*>(t); f && f->isVisible() && f->isLoaded()) {
          seen = true;
          caption = f->windowTitle();
          f->unload();
        }
    });
    timer_.start(10);
  }
  bool seen = false;
  QString caption;

 private:
  QTimer timer_;
};

TEST_F(Window, ToolAndHelpMenusOpenThePrintSettingsAndTheAboutBox) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  plat::installRecordingPage();
  for (int type : {1, 0}) {
    Closer<SFrm_Option_Print> closer;
    w->menu(u"MENU_PrintInfo", type)->trigger();
    EXPECT_TRUE(closer.seen);
    EXPECT_EQ(Gbl_PrintType, type);
  }
  Closer<SFrm_About> about;
  w->menu(u"MENU_About")->trigger();
  EXPECT_TRUE(about.seen);
  EXPECT_TRUE(about.caption.contains("Tarnwick"));
}

}  // namespace
