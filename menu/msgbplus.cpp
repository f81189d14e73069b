/*
 * Shows a message box described by one style number and answers with a numeric code. Fnc_MsgBPlus
 * decodes the style, leaves the full request in a static slot and makes the platform's message-box
 * call with a shorter summary. Once installed as presenter, presentOwn takes the request out of
 * the slot, runs the window modally and turns the index of the last pressed button into an answer.
 * The window measures its prompt in pixels, lets layoutMsgBPlus work out the places in twips, and
 * converts them back to pixels.
 */
#include "menu/msgbplus.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <optional>

#include "menu/menu_settings.h"
#include "platform/core/msgbox.h"
#include "platform/gui/fonts.h"
#include "platform/gui/form.h"
#include "platform/gui/msgbox_qt.h"
#include "platform/gui/vkeys.h"

namespace {

using form::Control;
using form::Kind;

constexpr const char* kOk = " OK ";
constexpr const char* kCancel = " ｷｬﾝｾﾙ ";

// What one call asked for, kept for the presenter (Mdl2_MsgBPlus's state).
struct Request {
  std::string prompt, title, fontName;
  float fontSize = 0;
  bool italic = false, bold = false;
  std::int16_t width = 0, height = 0, buttonMode = 0;
  MsgBPlusStyle style;
  // Only tested for being empty: the help button appears when this is set and the style also asks
  // for help.
  std::string helpFile;
  std::int32_t helpContext = 0;
};

// Holds at most one request, between Fnc_MsgBPlus filling it and presentOwn taking it within the
// same msgBox call.
std::optional<Request>& pending() {
  static std::optional<Request> r;
  return r;
}
int& lastPressed() {  // outlives the window, as the answer of a box closed otherwise
  static int i = 0;
  return i;
}
// True while presentOwn has its window up; a box asked for during that time goes to the standard
// presenter.
bool& ownBoxOpen() {
  static bool open = false;
  return open;
}

// Positions here are placeholders that lay() replaces. The index of Cmd_bt is also the index into
// the captions and answers of MsgBPlusButtons; index 3 is the help button, whose caption is fixed
// here because lay() sets captions for 0 to 2 only.
constexpr Control kControls[] = {
    {.name = "Cmd_bt", .index = 0, .kind = Kind::CommandButton, .rect = {0, 0, kMsgButtonWidth, kMsgButtonHeight},
     .tabIndex = 0},
    {.name = "Cmd_bt", .index = 1, .kind = Kind::CommandButton, .rect = {0, 0, kMsgButtonWidth, kMsgButtonHeight},
     .tabIndex = 1},
    {.name = "Cmd_bt", .index = 2, .kind = Kind::CommandButton, .rect = {0, 0, kMsgButtonWidth, kMsgButtonHeight},
     .tabIndex = 2},
    {.name = "Cmd_bt", .index = 3, .kind = Kind::CommandButton, .rect = {0, 0, kMsgButtonWidth, kMsgButtonHeight},
     .text = "ﾍﾙﾌﾟ(&H)", .tabIndex = 3},
    {.name = "Img_Icons", .index = 1, .kind = Kind::Image, .rect = {150, 0, kMsgIconSize, kMsgIconSize}, .flags = form::Hidden},
    {.name = "Img_Icons", .index = 2, .kind = Kind::Image, .rect = {150, 0, kMsgIconSize, kMsgIconSize}, .flags = form::Hidden},
    {.name = "Img_Icons", .index = 3, .kind = Kind::Image, .rect = {150, 0, kMsgIconSize, kMsgIconSize}, .flags = form::Hidden},
    {.name = "Img_Icons", .index = 4, .kind = Kind::Image, .rect = {150, 0, kMsgIconSize, kMsgIconSize}, .flags = form::Hidden},
    {.name = "Lbl_Prompt", .kind = Kind::Label, .rect = {0, 0, 0, 0}},
};

constexpr form::FormSpec kSpec{.name = "Sfrm2_MsgBPlus",
                               .width = 4000,
                               .height = 1000,
                               .border = form::Border::FixedSingle,
                               .minButton = false,
                               .showInTaskbar = false,
                               .keyPreview = true,
                               .position = form::StartPosition::CenterScreen};

// The letter after "(&" in a caption, or 0.
int accessLetter(const QString& caption) {
  // "はい(&Y)" gives the code of Y, while " OK " has no marker and gives 0. The size check covers a
  // caption that ends right after "(&".
  const qsizetype at = caption.indexOf(QStringLiteral("(&"));
  return at >= 0 && at + 2 < caption.size() ? caption[at + 2].toUpper().unicode() : 0;
}

// The window for one request. The constructor does all the building and layout, so the object can
// be inspected without being shown; a press leaves its result in lastPressed(), not in the object.
class Sfrm2_MsgBPlus : public form::Form {
 public:
  Sfrm2_MsgBPlus(const Request& r) : Form(kSpec, nullptr), request_(r) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    build(kControls);
    setHighlightFocus(false);
    setStatusFollowsFocus(false);
    // Must be set before lay(), which reads the captions and count from it.
    buttons_ = msgButtonsOf(r.style.set, r.buttonMode);
    on("Cmd_bt").click = [this](int i) {
      if (i == 3) return;  // help: the box stays open; there is no help viewer of its own
      // Stored before unload(), because presentOwn reads it once showModal() has returned. It is
      // the button's index, not its answer code.
      lastPressed() = i;
      unload();
    };
    // The caption letters work without Alt while a button has the focus.
    on("Cmd_bt").keyDown = [this](int, int& key, int shift) {
      if (shift & 6) return;
      for (int b = 0; b < 4; ++b) {
        auto* button = ctl<QPushButton>(u"Cmd_bt", b);
        // Hidden buttons still exist, so visibility is checked first: H does nothing unless the
        // help button is shown. The letter is upper case, to match the key code of a letter key.
        if (button->isVisible() && accessLetter(button->text()) == key) {
          key = 0;
          button->click();
          return;
        }
      }
    };
    lay();
  }

  const MsgBPlusLayout& layout() const { return layout_; }

 protected:
  void Form_KeyDown(int& keyCode, int shift) override {
    if (keyCode != plat::vk::Escape || shift != 0) return;
    // Esc is consumed even when no button answers to it, so a box with OK alone or with Abort,
    // Retry and Ignore stays open.
    keyCode = 0;
    if (buttons_.escButton >= 0) ctl<QPushButton>(u"Cmd_bt", buttons_.escButton)->click();
  }
  void Form_Activate() override { ctl<QPushButton>(u"Cmd_bt", layout_.focusButton)->setFocus(); }

 private:
  // Measures the prompt, has the layout computed, then applies it. The font has to be set before
  // measuring, since the metrics are taken from the label.
  void lay() {
    setWindowTitle(QString::fromStdString(request_.title));
    auto* prompt = ctl<QLabel>(u"Lbl_Prompt");
    prompt->setWordWrap(false);
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    prompt->setLayoutDirection(Qt::LeftToRight);
    prompt->setFont(plat::makeFont(QString::fromStdString(request_.fontName), request_.fontSize, request_.bold,
                                   request_.italic));
    const QString text = QString::fromStdString(request_.prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    prompt->setText(text);
    // A screen reader hears a dialog by its title alone: the message is its description, as the
    // desktop's own message box gives it.
    setAccessibleDescription(text);
    const QFontMetrics fm(prompt->font());
    // The rectangle is far larger than a prompt needs, so lines break only at the line feeds and
    // the result is the unwrapped size.
    const QRect natural = fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::TextExpandTabs, text);
    MsgBPlusInput in;
    in.style = request_.style;
    in.buttonMode = request_.buttonMode;
    in.helpFile = !request_.helpFile.empty();
    in.width = request_.width;
    in.height = request_.height;
    in.promptWidth = form::twips(natural.width());
    in.promptHeight = form::twips(natural.height());
    const QScreen* screen = QGuiApplication::primaryScreen();
    in.screenWidth = form::twips(screen ? screen->geometry().width() : 1024);
    // The callback runs only when the caller gave no width and the prompt is too wide for the
    // screen. With a screen of 15360 twips, a prompt wider than 14870 is wrapped at 14390, and its
    // height is measured again at that width.
    layout_ = layoutMsgBPlus(in, [&](int wrapWidth) {
      return form::twips(
          fm.boundingRect(QRect(0, 0, form::px(wrapWidth), 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, text).height());
    });
    prompt->setWordWrap(layout_.wrapWidth > 0);
    setClientSizeTwips(layout_.clientWidth, layout_.clientHeight);
    prompt->setGeometry(form::px(layout_.promptLeft), form::px(layout_.promptTop), form::px(layout_.promptWidth),
                        form::px(layout_.promptHeight));

    for (int b = 0; b < 4; ++b) {
      auto* button = ctl<QPushButton>(u"Cmd_bt", b);
      // Captions at or beyond count are null, so they are not read.
      if (b < 3 && b < buttons_.count) button->setText(QString::fromUtf8(buttons_.captions[b]));
      button->setGeometry(form::px(layout_.buttonLeft[b]), form::px(layout_.buttonTop), form::px(kMsgButtonWidth),
                          form::px(kMsgButtonHeight));
      button->setVisible(layout_.buttonVisible[b]);
      button->setAutoDefault(false);
    }
    static constexpr QStyle::StandardPixmap kIcons[] = {QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion,
                                                        QStyle::SP_MessageBoxWarning,
                                                        QStyle::SP_MessageBoxInformation};
    for (int i = 1; i <= 4; ++i) {
      auto* image = ctl<QLabel>(u"Img_Icons", i);
      // Icon 0 matches none of the four images and leaves them all hidden. Icon 3 shows
      // Img_Icons(3) with kIcons[2], the warning picture.
      image->setVisible(i == request_.style.icon);
      if (i != request_.style.icon) continue;
      image->setPixmap(style()->standardIcon(kIcons[i - 1]).pixmap(form::px(kMsgIconSize)));
      image->setGeometry(form::px(layout_.iconLeft), form::px(layout_.iconTop), form::px(kMsgIconSize),
                         form::px(kMsgIconSize));
    }
    // The default button is the one focused when the box comes up.
    ctl<QPushButton>(u"Cmd_bt", layout_.focusButton)->setFocus();
  }

  // A copy, so the window may outlive the Request it was built from, as it does in
  // launcherMessageWindow.
  Request request_;
  MsgBPlusButtons buttons_;
  MsgBPlusLayout layout_;
};

// The button mode is tested before the set, in the same order as in msgButtonsOf.
plat::MsgButtons platformButtons(int set, std::int16_t mode) {
  if (mode == 1 || mode == 2) return plat::MsgButtons::YesNo;
  switch (set) {
    case 1: return plat::MsgButtons::OkCancel;
    case 2: return plat::MsgButtons::AbortRetryIgnore;
    case 3: return plat::MsgButtons::YesNoCancel;
    case 4: return plat::MsgButtons::YesNo;
    case 5: return plat::MsgButtons::RetryCancel;
    default: return plat::MsgButtons::Ok;
  }
}

plat::MsgIcon platformIcon(int icon) {
  switch (icon) {
    case 1: return plat::MsgIcon::Critical;
    case 2: return plat::MsgIcon::Question;
    case 3: return plat::MsgIcon::Exclamation;
    case 4: return plat::MsgIcon::Information;
    default: return plat::MsgIcon::None;
  }
}

plat::MsgResult presentOwn(const plat::MessageBoxCall& call) {
  std::optional<Request> request;
  // Swapping empties the slot, so a box raised while this one is open finds no request there and
  // is not taken for this one.
  request.swap(pending());
  if (!request || ownBoxOpen()) return plat::presentQtMessageBox(call);
  ownBoxOpen() = true;
  const MsgBPlusButtons buttons = msgButtonsOf(request->style.set, request->buttonMode);
  {
    // The inner scope destroys the window before the open flag is cleared.
    Sfrm2_MsgBPlus box(*request);
    box.showModal();
  }
  ownBoxOpen() = false;
  // The index may be left from an earlier box if this one closed without a press. After Ignore
  // (index 2), an OK/Cancel box closed that way clamps 2 to 1 and answers 2, Cancel.
  const int index = std::clamp(lastPressed(), 0, buttons.count - 1);
  return static_cast<plat::MsgResult>(buttons.answers[index]);
}

}  // namespace

// Takes the value apart by subtracting the largest matching part first. For 308, 256 selects
// default button 2 and leaves 52, 48 selects icon 3 and leaves 4, which is the Yes/No set.
// Negative values count as 0, and a remainder above 5 falls back to set 0.
MsgBPlusStyle decodeMsgStyle(std::int16_t value) {
  MsgBPlusStyle s;
  int v = value < 0 ? 0 : value;
  if (v >= 16384) s.help = true, v -= 16384;
  if (v >= 4096) s.systemModal = true, v -= 4096;
  // The order of the tests matters: with 256 tested first, 768 would select button 2 and leave 512
  // for the icon tests.
  if (v >= 768) s.defaultButton = 4, v -= 768;
  else if (v >= 512) s.defaultButton = 3, v -= 512;
  else if (v >= 256) s.defaultButton = 2, v -= 256;
  if (v >= 64) s.icon = 4, v -= 64;
  else if (v >= 48) s.icon = 3, v -= 48;
  else if (v >= 32) s.icon = 2, v -= 32;
  else if (v >= 16) s.icon = 1, v -= 16;
  s.set = v > 5 ? 0 : v;
  return s;
}

// Captions and answers run in parallel, and escButton is an index into both. Modes 1 and 2
// override the set: mode 2 has the same buttons as set 4, but there Esc presses No, while in set 4
// it presses nothing.
MsgBPlusButtons msgButtonsOf(int set, std::int16_t mode) {
  if (mode == 1) return {2, {"はい(&Y)", "ｷｬﾝｾﾙ", nullptr}, {6, 2, 0}, 1};
  if (mode == 2) return {2, {"はい(&Y)", "いいえ(&N)", nullptr}, {6, 7, 0}, 1};
  switch (set) {
    case 1: return {2, {kOk, kCancel, nullptr}, {1, 2, 0}, 1};
    case 2: return {3, {"中止(&A)", "再試行(&R)", "無視(&I)"}, {3, 4, 5}, -1};
    case 3: return {3, {"はい(&Y)", "いいえ(&N)", kCancel}, {6, 7, 2}, 2};
    case 4: return {2, {"はい(&Y)", "いいえ(&N)", nullptr}, {6, 7, 0}, -1};
    case 5: return {2, {"再試行(&R)", kCancel, nullptr}, {4, 2, 0}, 1};
    default: return {1, {kOk, nullptr, nullptr}, {1, 0, 0}, -1};
  }
}

std::int16_t Fnc_MsgBPlus(const std::string& StrPara_Prompt, std::int16_t IntPara_Buttons,
                          const std::string& StrPara_Title, const std::string& StrPara_FontName,
                          float SngPara_FontSize, bool BlnPara_FontItalic, bool BlnPara_FontBold,
                          std::int16_t IntPara_Width, std::int16_t IntPara_Height, const std::string& StrPara_HelpFile,
                          std::int32_t LngPara_HelpContext, std::int16_t IntPara_ButtonMode) {
  try {
    Request r;
    r.prompt = StrPara_Prompt;
    r.title = StrPara_Title.empty() ? launcherName() : StrPara_Title;
    r.fontName = StrPara_FontName;
    r.fontSize = SngPara_FontSize;
    r.italic = BlnPara_FontItalic;
    r.bold = BlnPara_FontBold;
    r.width = IntPara_Width;
    r.height = IntPara_Height;
    r.style = decodeMsgStyle(IntPara_Buttons);
    r.helpFile = StrPara_HelpFile;
    r.helpContext = LngPara_HelpContext;
    r.buttonMode = IntPara_ButtonMode;

    // The summary every presenter understands; the own box reads the whole request.
    MsgBPlusInput in;
    in.style = r.style;
    in.buttonMode = r.buttonMode;
    in.helpFile = !r.helpFile.empty();
    in.screenWidth = 1 << 20;
    // Run only for the focus rule, which depends on style, mode and help file. The prompt size
    // stays 0 and the screen is huge, so nothing wraps and the callback is not called.
    const int focus = layoutMsgBPlus(in, [](int) { return 0; }).focusButton;
    plat::MessageBoxCall call;
    call.text = r.prompt;
    call.icon = platformIcon(r.style.icon);
    call.buttons = platformButtons(r.style.set, r.buttonMode);
    // Index 3 is the help button, which the summary's button sets do not include, so the first
    // button stands in for it.
    call.defaultButton = focus == 3 ? 0 : focus;
    call.title = ownBoxOpen() ? StrPara_Title : r.title;
    if (!ownBoxOpen()) pending() = r;
    const plat::MsgResult answer = plat::msgBox(call);
    // A presenter other than presentOwn leaves the slot filled; without this reset, a later plain
    // msgBox call would show the old request.
    pending().reset();
    return static_cast<std::int16_t>(answer);
  } catch (...) {
    // An exception is not passed on: the caller gets 0, the code for no answer.
    pending().reset();
    return 0;
  }
}

std::int16_t launcherMessage(const std::string& prompt, std::int16_t style, const std::string& title) {
  return Fnc_MsgBPlus(prompt, style, title, "System", 11, false, false, 0, 0, "", 0, 0);
}

// The caller owns the window. It bypasses the request slot and the open flag, so it does not
// affect how other boxes are presented.
std::unique_ptr<form::Form> launcherMessageWindow(const std::string& prompt, std::int16_t style,
                                                  const std::string& title) {
  Request r;
  r.prompt = prompt;
  r.title = title;
  r.fontName = "System";
  r.fontSize = 11;
  r.style = decodeMsgStyle(style);
  return std::make_unique<Sfrm2_MsgBPlus>(r);
}

// Boxes that do not come through Fnc_MsgBPlus reach presentOwn too, find the slot empty and get
// the standard Qt box.
void installOwnMessageBox() { plat::setMessageBoxPresenter(presentOwn); }
