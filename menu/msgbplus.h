#pragma once
// The launcher's own message box: the standard style value (button set, icon, default button,
// help), a prompt font of the caller's choice, a window laid out in twips from the measured prompt,
// and the standard answer codes (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No, 0 none).
//
// Every box goes through the platform's message-box call, so that tests answer it through their
// hook; the launcher installs installOwnMessageBox() as the presenter, which shows Sfrm2_MsgBPlus.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace form {
class Form;
}

struct MsgBPlusStyle {
  bool help = false;
  bool systemModal = false;
  int defaultButton = 1;  // 1 to 4
  int icon = 0;           // 0 none, 1 critical, 2 question, 3 exclamation, 4 information
  int set = 0;            // 0 to 5
};
MsgBPlusStyle decodeMsgStyle(std::int16_t style);

// The answer buttons of a set, or of button mode 1 or 2: captions, answers, the Esc button.
struct MsgBPlusButtons {
  int count = 1;
  std::array<const char*, 3> captions{};
  std::array<std::int16_t, 3> answers{};
  int escButton = -1;  // -1: Esc presses nothing
};
MsgBPlusButtons msgButtonsOf(int set, std::int16_t buttonMode);

// The window in twips, for a prompt measuring promptWidth x promptHeight. wrappedHeight gives the
// prompt's height when it must be wrapped at the given width.
struct MsgBPlusLayout {
  int windowWidth = 0, windowHeight = 0, clientWidth = 0, clientHeight = 0;
  int buttonTop = 0;
  std::array<int, 4> buttonLeft{};  // Cmd_bt(0) to Cmd_bt(3)
  std::array<bool, 4> buttonVisible{};
  int iconLeft = 150, iconTop = 0;
  int promptLeft = 0, promptTop = 0, promptWidth = 0, promptHeight = 0;
  int wrapWidth = 0;  // 0: not wrapped
  int focusButton = 0;
};
struct MsgBPlusInput {
  MsgBPlusStyle style;
  std::int16_t buttonMode = 0;
  bool helpFile = false;
  int width = 0, height = 0;  // the caller's window size; 0 sizes from the prompt
  int promptWidth = 0, promptHeight = 0;
  int screenWidth = 0;
};
template <class WrappedHeight>
MsgBPlusLayout layoutMsgBPlus(const MsgBPlusInput& in, WrappedHeight&& wrappedHeight);

inline constexpr int kMsgButtonWidth = 1575, kMsgButtonHeight = 375, kMsgIconSize = 480, kMsgGap = 105;

std::int16_t Fnc_MsgBPlus(const std::string& StrPara_Prompt, std::int16_t IntPara_Buttons,
                          const std::string& StrPara_Title, const std::string& StrPara_FontName,
                          float SngPara_FontSize, bool BlnPara_FontItalic, bool BlnPara_FontBold,
                          std::int16_t IntPara_Width, std::int16_t IntPara_Height, const std::string& StrPara_HelpFile,
                          std::int32_t LngPara_HelpContext, std::int16_t IntPara_ButtonMode);

// The launcher's messages: "System" 11 points, sized from the prompt, no help, button mode 0.
std::int16_t launcherMessage(const std::string& prompt, std::int16_t style, const std::string& title);

// The box launcherMessage shows for the prompt, built and laid out but neither shown nor waited
// for: the desktop checks look at it as at any other window.
std::unique_ptr<form::Form> launcherMessageWindow(const std::string& prompt, std::int16_t style,
                                                  const std::string& title);

// Makes Sfrm2_MsgBPlus the presenter of the boxes the launcher shows; another box shown while it
// is open is the platform's standard one.
void installOwnMessageBox();

// ---- implementation of the layout (kept here so that tests can feed it measured values) ----
template <class WrappedHeight>
MsgBPlusLayout layoutMsgBPlus(const MsgBPlusInput& in, WrappedHeight&& wrappedHeight) {
  MsgBPlusLayout l;
  const bool icon = in.style.icon != 0;
  const bool helpShown = in.style.help && in.helpFile;
  const int helpAllowance = helpShown ? kMsgButtonWidth + kMsgGap : 0;
  l.promptWidth = in.promptWidth;
  l.promptHeight = in.promptHeight;
  if (in.width == 0) {
    if (l.promptWidth + 150 + 250 + 90 > in.screenWidth) {
      l.wrapWidth = in.screenWidth - (480 + 150 + 250 + 90);
      l.promptWidth = l.wrapWidth;
      l.promptHeight = wrappedHeight(l.wrapWidth);
    }
    l.windowWidth = icon ? 480 + 150 + l.promptWidth + 250 + 90 : l.promptWidth + 150 + 250 + 90;
  } else {
    l.windowWidth = in.width;
  }
  if (in.height == 0) {
    l.windowHeight = std::max(l.promptHeight, icon ? kMsgIconSize : 0) + 120 + 120 + 375 + 120 + 375;
  } else {
    l.windowHeight = in.height;
  }
  l.clientWidth = l.windowWidth - 90;
  l.clientHeight = l.windowHeight - 375;
  l.buttonTop = l.clientHeight - 375 - 120;

  const MsgBPlusButtons b = msgButtonsOf(in.style.set, in.buttonMode);
  const int row = b.count * kMsgButtonWidth + (b.count - 1) * kMsgGap;
  const int needed = row + 120 + 120 + helpAllowance;
  if (needed > l.clientWidth) {
    l.windowWidth = needed + 90;
    l.clientWidth = needed;
  }
  int left = (l.clientWidth - (row + helpAllowance)) / 2;
  for (int i = 0; i < 3; ++i) {
    l.buttonVisible[i] = i < b.count;
    l.buttonLeft[i] = left + i * (kMsgButtonWidth + kMsgGap);
  }
  l.buttonVisible[3] = helpShown;
  l.buttonLeft[3] = left + b.count * (kMsgButtonWidth + kMsgGap);

  l.iconTop = (l.clientHeight - (375 + 120) - kMsgIconSize) / 2;
  l.promptTop = std::max((l.clientHeight - (375 + 120) - l.promptHeight) / 2, 120);
  l.promptLeft = icon ? std::max((l.clientWidth - 630 - l.promptWidth) / 2 + 630, 630)
                      : (l.clientWidth - l.promptWidth) / 2;

  const bool setZero = in.style.set == 0;
  const bool modePair = in.buttonMode == 1 || in.buttonMode == 2;
  const int helpOrFirst = helpShown ? 3 : 0;
  switch (in.style.defaultButton) {
    case 2: l.focusButton = setZero ? helpOrFirst : 1; break;
    case 3:
      l.focusButton = setZero ? 0 : ((in.style.set == 2 || in.style.set == 3) && !modePair) ? 2 : helpOrFirst;
      break;
    case 4: l.focusButton = helpOrFirst; break;
    default: l.focusButton = 0; break;
  }
  return l;
}
