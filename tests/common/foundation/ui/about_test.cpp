/*
 * Drives the about box through synthetic key and mouse events and checks its texts, layout,
 * closing and outgoing calls. The fixture fixes what those texts are built from: a temporary
 * program folder, the application's name and version, and the global caption. The tests then show
 * a form of their own and read its controls by name. Mail calls end in a desktop hook and message
 * boxes in a recorder, so both can be compared as data. The colour test needs none of this and
 * stands outside the fixture.
 */
#include "common/foundation/ui/about.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdlib>
#include <optional>

#include "common/foundation/keys.h"
#include "platform/core/progdir.h"
#include "platform/gui/controls.h"
#include "platform/gui/desktop.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/temp_dir.h"

namespace {

// sendEvent delivers at once, so the key's effect is there on return. The release goes to the same
// pointer, so w must outlive whatever the press closes.
void keyClick(QWidget* w, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// Clicks the middle: a label 81 wide is hit at x 40.5. The buttons argument is the state after the
// event, hence LeftButton for the press and NoButton for the release.
void mouseClick(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// A program folder of its own, the application's name and version, and the main window's caption,
// all put back afterwards.
class AboutBox : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because the setenv that follows may invalidate getenv's pointer.
    if (const char* old = std::getenv(plat::kProgramDirEnv)) oldProgDir_ = old;
    ::setenv(plat::kProgramDirEnv, dir_.path().c_str(), 1);
    oldName_ = QCoreApplication::applicationName();
    oldVersion_ = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationName("Dornhelm");
    QCoreApplication::setApplicationVersion("3.0.1");
    Gbl_AppTitle.clear();
  }
  void TearDown() override {
    // A variable that was set but empty is put back as empty; one that was not set is removed
    // again.
    if (oldProgDir_) ::setenv(plat::kProgramDirEnv, oldProgDir_->c_str(), 1);
    else ::unsetenv(plat::kProgramDirEnv);
    QCoreApplication::setApplicationName(oldName_);
    QCoreApplication::setApplicationVersion(oldVersion_);
    Gbl_AppTitle.clear();
    // The mail test's hook refers to a local vector of that test, so it must not stay installed
    // after it.
    plat::setDesktopHook({});
  }
  void writeVersionIni(const std::string& body) { testsupport::writeFileBytes(dir_.file("Version.INI"), body); }
  // The index picks among controls sharing a name, such as lblDisclaimer 0 to 3; -1 goes with a
  // name used without one. The control must exist.
  static QString label(const SFrm_About& a, const char* name, int index = -1) {
    return a.ctl<QLabel>(QString::fromUtf8(name), index)->text();
  }

  testsupport::TempDir dir_;

 private:
  std::optional<std::string> oldProgDir_;
  QString oldName_, oldVersion_;
};

}  // namespace

TEST_F(AboutBox, CaptionAndVersionFromTheMainWindowAndVersionIni) {
  // Each part of the version falls back by itself to the application's 3.0.1. In the third case 7
  // is read despite its blanks, x gives way to 0 and the oversized revision to 1, making 7.0.1.
  struct Case {
    const char* what;
    const char* appTitle;
    const char* ini;  // nullptr: no Version.INI
    const char* caption;
    const char* version;
  } cases[] = {
      {"no Revision key: the program's own", "Dornhelm - 得意先", "[Version]\r\nMajor=3\r\nMinor=1\r\n",
       "Dornhelm - 得意先 のバージョン情報", "バージョン 3.1.1"},
      {"blank main caption, no file", "   ", nullptr, "Dornhelm のバージョン情報", "バージョン 3.0.1"},
      {"values that are no 32-bit number", "", "[version]\r\nmajor = 7 \r\nMinor=x\r\nRevision=99999999999\r\n",
       "Dornhelm のバージョン情報", "バージョン 7.0.1"},
      {"a number with a fraction is rounded", "Tarnwick", "[Version]\r\nMajor=4\r\nMinor=1.6\r\n",
       "Tarnwick のバージョン情報", "バージョン 4.2.1"},
  };
  for (const auto& c : cases) {
    // Without this the case that has no file would read the one before it.
    std::remove(dir_.file("Version.INI").c_str());
    if (c.ini) writeVersionIni(c.ini);
    Gbl_AppTitle = QString::fromUtf8(c.appTitle);
    SFrm_About about;
    ASSERT_TRUE(about.showForm()) << c.what;
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8(c.caption)) << c.what;
    EXPECT_EQ(label(about, "lblVersion"), QString::fromUtf8(c.version)) << c.what;
    EXPECT_EQ(label(about, "lblTitle"), "Wexhollow [Dornhelm]") << c.what;
    about.unload();
  }
}

TEST_F(AboutBox, EnterAndEscCloseIt) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    SFrm_About about;
    ASSERT_TRUE(about.showForm());
    about.activateWindow();
    // Activation may arrive only after events are processed, and focusWidget() is null until then;
    // the next line dereferences it.
    ASSERT_TRUE(processUntil([&] { return about.isActiveWindow() && QApplication::focusWidget(); }));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "cmdOK");
    keyClick(QApplication::focusWidget(), key);
    EXPECT_FALSE(about.isLoaded()) << key;
    EXPECT_FALSE(about.isVisible()) << key;
  }
}

TEST_F(AboutBox, OnlyTheAddressOpensMailAndSystemInformationIsMissing) {
  std::vector<QUrl> opened;
  plat::setDesktopHook([&](const plat::DesktopCall& c) {
    opened.push_back(c.url);
    return true;
  });
  Gbl_AppTitle = "Dornhelm";
  SFrm_About about;
  ASSERT_TRUE(about.showForm());

  // "メールで " <address> " までご連絡ください。" in one row under the thank-you text.
  QLabel* row[3];
  for (int i = 1; i <= 3; ++i) {
    row[i - 1] = about.ctl<QLabel>(u"lblDisclaimer", i);
    EXPECT_TRUE(row[i - 1]->isVisible()) << i;
  }
  EXPECT_EQ(row[1]->text(), kContactMailAddress);
  // QRect::bottom() is y + height - 1, so a label at 20 with height 30 lets the row start at 49 or
  // lower.
  EXPECT_GE(row[0]->y(), about.ctl<QLabel>(u"lblDisclaimer", 0)->geometry().bottom());
  EXPECT_EQ(row[1]->x(), row[0]->x() + row[0]->width());
  EXPECT_EQ(row[2]->x(), row[1]->x() + row[1]->width());
  EXPECT_EQ(row[1]->y(), row[0]->y());

  // The other labels are clicked first, so that the single call counted afterwards can only come
  // from the address.
  for (int i : {0, 1, 3}) mouseClick(about.ctl<QLabel>(u"lblDisclaimer", i));
  EXPECT_TRUE(opened.empty());
  mouseClick(row[1]);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("mailto:") + kContactMailAddress));

  // Must exist before the click, which brings up the box it records.
  testsupport::MessageBoxRecorder boxes;
  about.ctl<QPushButton>(u"cmdSysInfo")->click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "この環境ではシステム情報を使用できません。");
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::None);
  EXPECT_EQ(boxes.shown[0].buttons, plat::MsgButtons::Ok);
  EXPECT_EQ(boxes.shown[0].title, "Dornhelm");
  EXPECT_TRUE(about.isLoaded());  // the box stays open
  about.unload();
}

TEST(InputColors, FocusIsPaleYellowAndNormalIsTheWindowBackground) {
  // Has to come first: the checks below read the two global colours after this call.
  ASSERT_TRUE(Fnc_SetInputColors());
  EXPECT_EQ(form::toQColor(Gbl_FocusColor), QColor(255, 255, 192));
  EXPECT_EQ(form::toQColor(Gbl_NormalColor), QApplication::palette().color(QPalette::Base));
}
