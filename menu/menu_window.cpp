#include "menu/menu_window.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QThread>
#include <array>

#include "menu/launcher_helpers.h"
#include "menu/menu_files.h"
#include "menu/menu_settings.h"
#include "menu/msgbplus.h"
#include "menu/update_copy.h"
#include "platform/core/filesystem.h"
#include "platform/core/progdir.h"
#include "platform/gui/controls.h"
#include "platform/gui/desktop.h"
#include "platform/gui/fonts.h"
#include "platform/gui/single_instance.h"
#include "platform/gui/vkeys.h"

namespace {

using form::Control;
using form::Kind;

constexpr int kCells = kMenuItemCount;
constexpr int kHandOverMs = 5000;
// The largest position or size in pixels that a screen can show (X11 counts in 16 bits). The menu
// file's numbers are 32-bit and unchecked: the layout is computed in 64 bits and clamped to this,
// so no number in the file can overflow it or hand Qt a geometry it cannot hold.
constexpr std::int64_t kMaxPixels = 32767;
// The window of a menu file whose own size is none a screen can show: a version 1 menu's.
constexpr int kDefaultWindowWidth = 800, kDefaultWindowHeight = 600;
// The window's frame as the menu files count it: their window size is the outer size in pixels.
constexpr int kFrameWidthTwips = 90, kFrameHeightTwips = 375;

constexpr auto kControls = [] {
  std::array<Control, 3 * kCells + 2> c{};
  std::size_t n = 0;
  c[n++] = {.name = "txt_MenuNo", .kind = Kind::TextBox, .rect = {0, 0, 600, 300}, .tabIndex = 0, .imeMode = 3,
            .label = "メニュー番号"};  // no label stands beside it
  for (int i = 0; i < kCells; ++i)
    c[n++] = {.name = "cmdMenu", .index = i, .kind = Kind::CommandButton, .tabIndex = i + 1, .flags = form::Hidden};
  for (int i = 0; i < kCells; ++i)
    c[n++] = {.name = "PicUnder", .index = i, .kind = Kind::PictureBox,
              .flags = form::Hidden | form::Borderless | form::NoTabStop};
  for (int i = 0; i < kCells; ++i)
    c[n++] = {.name = "PicRight", .index = i, .kind = Kind::PictureBox,
              .flags = form::Hidden | form::Borderless | form::NoTabStop};
  c[n++] = {.name = "LblTitle", .kind = Kind::Label, .flags = form::AutoSize};
  return c;
}();

constexpr form::FormSpec kSpec{.name = "SFrm2_Menu",
                               .caption = "Form1",
                               .width = 6000,
                               .height = 4000,
                               .border = form::Border::FixedSingle,
                               .minButton = true,
                               .maxButton = false,
                               .keyPreview = true,
                               .position = form::StartPosition::CenterScreen};

enum class Kind2 { None, SubMenu, Exit, Program };
Kind2 kindOf(const Typ_MenuItem& e) {
  if (!e.Program.empty()) return Kind2::Program;
  const std::string t = trimBlanks(e.Command);
  if (t.empty()) return Kind2::None;
  const std::string head = upperAscii(t.substr(0, 4));
  if (head == "MENU") return Kind2::SubMenu;
  if (head == "EXIT") return Kind2::Exit;
  return Kind2::Program;
}

// The menu's window size in pixels.
QSize windowSizeOf(const Typ_MenuLayout& l) {
  const auto shown = [](std::int32_t v) { return v > 0 && v <= kMaxPixels; };
  if (!shown(l.WindowWidth) || !shown(l.WindowHeight)) return {kDefaultWindowWidth, kDefaultWindowHeight};
  return {l.WindowWidth, l.WindowHeight};
}

// The number of the grid's last cell, counted from 0 (-1 for an empty grid).
std::int64_t lastCellOf(const Typ_MenuLayout& l) {
  return static_cast<std::int64_t>(std::max(0, l.Rows)) * std::max(0, l.Cols) - 1;
}

// A button's picture is a small bitmap; a file far larger is none.
constexpr std::int64_t kMaxPictureBytes = std::int64_t{16} << 20;

// The file of an item's picture name: a file of the program folder or of a folder in it. A name
// that leads out of the folder, by ".." or by a link on the way (which may point anywhere), names
// none: the item files are written by hand and copied between installations, and the launcher
// opens no file outside its folder for them.
bool pictureFileOf(const std::string& name, std::string& path) {
  std::string folder = plat::programDir();
  if (folder.empty() || folder.back() != '/') folder += '/';
  Fnc_MakeFilePath(folder, name, path);
  path = findIgnoringCase(path);
  if (path.compare(0, folder.size(), folder) != 0) return false;
  for (std::size_t start = folder.size(); start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    plat::PathInfo pi;
    if (end > start && plat::fs().info(path.substr(0, end), pi, /*noFollow=*/true) == plat::kErrNone && pi.isLink)
      return false;
    start = end + 1;
  }
  return true;
}

// An item number: a number, rounded; nullopt when the text is none.
bool itemNumber(const std::string& text, int& number) {
  if (!Fnc_IsNumericType(text, "DOUBLE")) return false;
  if (!Fnc_IsNumericType(text, "LONG")) {
    number = 0;  // beyond any item
    return true;
  }
  number = numberOf(text);
  return true;
}

}  // namespace

SFrm2_Menu::SFrm2_Menu(const QString& suffix, const QString& instanceKey)
    : Form(kSpec, nullptr), suffix_(suffix), instanceKey_(instanceKey) {
  build(kControls);
  setHighlightFocus(false);
  setStatusFollowsFocus(false);

  on("cmdMenu").click = [this](int i) { RunApps(QString::number(i + 1)); };
  on("cmdMenu").gotFocus = [this](int i) {
    savedColor_ = static_cast<std::uint32_t>(Gbl_MenuItem[i].BackColor);
    form::setBackColor(button(i), static_cast<form::Color>(Gbl_MenuLayout.FocusColor));
    numberBox()->setText(QString::number(i + 1));
  };
  on("cmdMenu").lostFocus = [this](int i, form::FocusLeave) { form::setBackColor(button(i), savedColor_); };
  on("txt_MenuNo").gotFocus = [this](int) { numberBox()->selectAll(); };
  on("txt_MenuNo").keyPress = [this](int, int& key) {
    if ((key >= '0' && key <= '9') || key == 8) return;
    if (key == '-' && !numberBox()->text().contains(u'-')) return;
    if (key == 13) {
      numberBox()->selectAll();
      key = 0;
      RunApps(numberBox()->text());
      return;
    }
    key = 0;
  };
  on("txt_MenuNo").keyDown = [this](int, int& key, int shift) {
    if (shift != 0 || (key != plat::vk::Down && key != plat::vk::Up)) return;
    const int cells = cellCount();
    const bool down = key == plat::vk::Down;
    key = 0;
    for (int k = 0; k < cells; ++k) {
      const int i = down ? k : cells - 1 - k;
      if (button(i)->isEnabled()) {
        button(i)->setFocus(Qt::TabFocusReason);
        return;
      }
    }
  };
}

QPushButton* SFrm2_Menu::button(int index) const { return ctl<QPushButton>(u"cmdMenu", index); }
QLineEdit* SFrm2_Menu::numberBox() const { return ctl<QLineEdit>(u"txt_MenuNo"); }

int SFrm2_Menu::cellCount() const {
  return static_cast<int>(std::min<std::int64_t>(lastCellOf(Gbl_MenuLayout) + 1, kCells));
}

void SFrm2_Menu::message(const char* text) { launcherMessage(text, 0, windowTitle().toStdString()); }

void SFrm2_Menu::Form_Load() {
  try {
    Fnc_GetMenuInfo();
    // A launcher started a moment earlier may still be loading its menu: its caption reaches
    // MenuInfo.DAT and its window only then, and it answers once its window runs. So the hand-over
    // is tried again for a few seconds before this start gives up.
    plat::HandOver handOver = plat::HandOver::Failed;
    for (QDeadlineTimer deadline(kHandOverMs);;) {
      std::string caption;
      Fnc_ReadTextLine(menuInfoPath(), caption);
      handOver = plat::handOverToRunningInstance(this, QString::fromStdString(caption), instanceKey_);
      if (handOver != plat::HandOver::Failed || deadline.hasExpired()) break;
      QThread::msleep(200);
    }
    switch (handOver) {
      case plat::HandOver::Done: endProgram(0); return;
      case plat::HandOver::Failed:
        launcherMessage(kMsgAlreadyRunning, 0, "");
        unload();
        return;
      case plat::HandOver::First: break;
    }
    if (!MenuINIT()) {
      unload();
      return;
    }
    closeWithoutQuestion_ = false;
    setFocusTo(u"txt_MenuNo");
  } catch (...) {
    launcherMessage("原因不明のエラー( 5)によりメニューを起動することができませんでした。", 0, "");
    unload();
  }
}

bool SFrm2_Menu::MenuINIT() {
  std::string path;
  Fnc_MakeFilePath(plat::programDir(), menuSettings().StartMenu + suffix_.toStdString() + ".DAT", path);
  bool ok = Fnc_ReadMenuFile(path);
  if (ok) {
    MakeMenu();
    Fnc_WriteTextFile(menuInfoPath(), windowTitle().toStdString());
  } else {
    message(kMsgMenuUnreadable);
  }
  numberBox()->clear();
  return ok;
}

// Units are at most 51 cells of 32-bit numbers (below 2^38) and the client at most kMaxPixels wide
// (below 2^15): the product stays far inside 64 bits.
int SFrm2_Menu::unitX(std::int64_t units) const {
  const std::int64_t w = form::px(clientWidthTwips());
  return static_cast<int>(std::clamp(units * w / Gbl_MenuLayout.ScaleWidth, -kMaxPixels, kMaxPixels));
}

int SFrm2_Menu::unitY(std::int64_t units) const {
  const std::int64_t h = form::px(clientHeightTwips());
  return static_cast<int>(std::clamp(units * h / Gbl_MenuLayout.ScaleHeight, -kMaxPixels, kMaxPixels));
}

void SFrm2_Menu::placeWindow() {
  const Typ_MenuLayout& l = Gbl_MenuLayout;
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect screenRect = s->geometry(), work = s->availableGeometry();
  const QSize size = windowSizeOf(l);
  const int w = size.width(), h = size.height();
  switch (l.PositionKind) {
    case 0: wantedPos_ = {screenRect.left() + (screenRect.width() - w) / 2, screenRect.top() + (screenRect.height() - h) / 2}; break;
    case 2: wantedPos_ = {work.right() + 1 - w, work.top()}; break;
    case 3: wantedPos_ = {work.left(), work.bottom() + 1 - h}; break;
    case 4: wantedPos_ = {work.right() + 1 - w, work.bottom() + 1 - h}; break;
    default: wantedPos_ = work.topLeft(); break;
  }
  placeWanted_ = true;
  move(wantedPos_);
}

void SFrm2_Menu::showEvent(QShowEvent* e) {
  // The form places itself when first shown; the menu's position kind holds over that.
  if (placeWanted_ && pos() != wantedPos_) move(wantedPos_);
  Form::showEvent(e);
}

void SFrm2_Menu::MakeMenu() {
  const Typ_MenuLayout& l = Gbl_MenuLayout;
  const bool hideForBuild = menuSettings().MainSubChangeType == 1;
  const bool wasVisible = isVisible();
  if (hideForBuild) hide();
  struct ShowAgain {
    SFrm2_Menu* w;
    bool on;
    ~ShowAgain() {
      if (on) w->show();
    }
  } showAgain{this, hideForBuild && wasVisible};

  const QSize windowSize = windowSizeOf(l);
  setClientSizeTwips(std::max(form::twips(windowSize.width()) - kFrameWidthTwips, form::kTwipsPerPixel),
                     std::max(form::twips(windowSize.height()) - kFrameHeightTwips, form::kTwipsPerPixel));
  if (l.ScaleWidth <= 0 || l.ScaleHeight <= 0) return;  // no inner scale: the build stops here
  form::setBackColor(this, static_cast<form::Color>(l.BackColor));
  setWindowTitle(QString::fromStdString(l.Caption));
  placeWindow();

  for (int i = 0; i < kCells; ++i) button(i)->hide();
  const std::int64_t lastCell = lastCellOf(l);
  // Every cell from the 51st on stops the build, so no more than 51 columns are ever walked (a
  // grid without rows has no cells, however many columns it names).
  const int cols = l.Rows > 0 ? std::min(l.Cols, kCells + 1) : 0;
  for (int j = 0; j < cols; ++j) {
    for (int r = 0; r < l.Rows; ++r) {
      const std::int64_t index = static_cast<std::int64_t>(l.Rows) * j + r;
      if (index >= kCells) return;  // more cells than buttons: the build stops at the 51st
      const int i = static_cast<int>(index);
      const std::int64_t top = l.GridTop + r * (static_cast<std::int64_t>(l.RowGap) + l.ButtonHeight);
      const std::int64_t left = l.GridLeft + j * (static_cast<std::int64_t>(l.ColGap) + l.ButtonWidth);
      const Typ_MenuItem& e = Gbl_MenuItem[i];
      QPushButton* b = button(i);
      b->setGeometry(unitX(left), unitY(top), unitX(l.ButtonWidth), unitY(l.ButtonHeight));
      b->setProperty("cancelButton", i == lastCell);
      auto* under = ctl<QLabel>(u"PicUnder", i);
      under->setGeometry(unitX(left), unitY(top + l.ButtonHeight), unitX(l.ButtonWidth), std::max(1, unitY(1)));
      form::setBackColor(under, static_cast<form::Color>(l.BackColor));
      under->show();
      under->raise();
      auto* right = ctl<QLabel>(u"PicRight", i);
      right->setGeometry(unitX(left + l.ButtonWidth), unitY(top), std::max(1, unitX(1)), unitY(l.ButtonHeight));
      form::setBackColor(right, static_cast<form::Color>(l.BackColor));
      right->show();
      right->raise();
      const QString caption = QString::fromStdString(e.Caption);
      b->setText(caption);
      // A button shown by its picture alone is heard by its item's number, the number the clerk
      // types in the number box to start it and sees there when it has the focus.
      b->setAccessibleName(caption.trimmed().isEmpty() ? QStringLiteral("%1番").arg(i + 1) : QString());
      b->setFont(plat::makeFont(QString::fromStdString(l.ButtonFontName), l.ButtonFontSize > 0 ? l.ButtonFontSize : 9,
                                l.ButtonBold, l.ButtonItalic));
      b->setEnabled(e.Enabled == 1 && Fnc_HasCommonChar(menuSettings().Group, e.Group));
      form::setBackColor(b, static_cast<form::Color>(e.BackColor));
      b->setIcon({});
      b->show();
      if (std::string picture; !e.Picture.empty() && pictureFileOf(e.Picture, picture) && Fnc_IsFile(picture)) {
        std::string bytes;
        QPixmap pixmap;
        if (!readFileBytes(picture, kMaxPictureBytes, bytes) ||
            !pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size())))
          return;  // not an image: the build stops
        b->setIcon(QIcon(pixmap));
        b->setIconSize(b->size());
      }
    }
  }

  auto* title = ctl<QLabel>(u"LblTitle");
  title->setText(QString::fromStdString(l.TitleText));
  title->setFont(plat::makeFont(QString::fromStdString(l.TitleFontName), l.TitleFontSize > 0 ? l.TitleFontSize : 9,
                                l.TitleBold, l.TitleItalic));
  form::setForeColor(title, static_cast<form::Color>(l.TitleColor));
  title->setAutoFillBackground(false);
  title->adjustSize();
  if (l.TitleLeft) {
    title->move(unitX(l.GridLeft), 0);
  } else if (l.TitleCenter) {
    title->move(unitX(l.ScaleWidth / 2) - title->width() / 2, 0);
  } else {
    message("??");
  }
  title->show();

  QLineEdit* box = numberBox();
  box->setGeometry(unitX(l.NoLeft), unitY(l.NoTop), unitX(l.NoWidth), unitY(l.NoHeight));
  box->setFont(plat::makeFont(QStringLiteral("ＭＳ 明朝"), 11));
  box->selectAll();
}

void SFrm2_Menu::Form_KeyDown(int& keyCode, int shift) {
  if (keyCode == plat::vk::F1 && shift == 3) {  // Ctrl+Shift+F1: nothing here
    keyCode = 0;
    return;
  }
  if (keyCode != plat::vk::Escape || shift != 0) return;
  keyCode = 0;
  const std::int64_t last = lastCellOf(Gbl_MenuLayout);
  if (last >= 0 && last < kCells && button(static_cast<int>(last))->isVisible() &&
      button(static_cast<int>(last))->isEnabled())
    RunApps(QString::number(last + 1));
}

void SFrm2_Menu::Form_Unload(bool& cancel) {
  if (closeWithoutQuestion_ || menuSettings().ExitMSG == 0) return;
  if (isMinimized()) showNormal();
  if (launcherMessage(kMsgReallyQuit, 4, windowTitle().toStdString()) != 6) cancel = true;
}

bool SFrm2_Menu::startProgram(int index) {
  const Typ_MenuItem& e = Gbl_MenuItem[index];
  if (!plat::isShowStyle(e.WindowStyle)) return false;
  const std::vector<std::string>& words = e.Program;
  if (words.empty() || words.front().empty()) return false;
  const QString program = QString::fromStdString(findIgnoringCase(words.front()));
  QStringList args;
  for (std::size_t k = 1; k < words.size(); ++k) args << QString::fromStdString(words[k]);
  return plat::startDetached(program, args, QString::fromStdString(plat::programDir()), e.WindowStyle);
}

// Runs entry `index` that is known to be enabled and to hold a command.
void SFrm2_Menu::runEntry(int index, bool updateCopy) {
  const Typ_MenuItem& e = Gbl_MenuItem[index];
  switch (kindOf(e)) {
    case Kind2::None: message(kMsgNotRegistered); return;
    case Kind2::SubMenu:
      suffix_ = QString::fromStdString(trimBlanks(e.Command).substr(4));
      MenuINIT();
      setFocusTo(u"txt_MenuNo");
      return;
    case Kind2::Exit: unload(); return;
    case Kind2::Program: break;
  }
  const std::string program = e.Program.front();
  const std::int16_t closeFlag = e.CloseFlag;
  if (updateCopy) Fnc_NewExeChkAndCopy(program);
  if (!startProgram(index)) {
    message(kMsgCannotRun);
    return;
  }
  if (closeFlag == 1) {
    closeWithoutQuestion_ = true;
    unload();
  }
}

void SFrm2_Menu::RunApps(const QString& StrPara_Index) {
  const std::string text = StrPara_Index.toStdString();
  if (text.find('-') == std::string::npos) {
    int n = 0;
    if (!itemNumber(text, n) || n < 1 || n > kCells) {
      message(kMsgCannotRun);
      return;
    }
    if (!button(n - 1)->isEnabled()) {
      message(kMsgCannotRun);
      return;
    }
    runEntry(n - 1, true);
    return;
  }

  int first = 0;
  if (!itemNumber(Fnc_GetFieldText(text, "-", 1), first)) return;
  if (first < 1 || first > kCells) {
    message(kMsgCannotRun);
    return;
  }
  if (!button(first - 1)->isEnabled()) return;
  const Typ_MenuItem& e = Gbl_MenuItem[first - 1];
  if (kindOf(e) != Kind2::SubMenu) {
    // A program given first starts at once, without the update copy; the second number is not used.
    runEntry(first - 1, false);
    return;
  }
  runEntry(first - 1, false);
  int second = 0;
  if (!itemNumber(Fnc_GetFieldText(text, "-", 2), second)) return;
  if (second < 1 || second > kCells) {
    message(kMsgCannotRun);
    return;
  }
  if (!button(second - 1)->isEnabled()) return;
  runEntry(second - 1, true);
}
