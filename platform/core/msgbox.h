#pragma once
// Message boxes as the programs use them: a text, an icon, OK or Yes/No buttons, a default
// button, the application's title as caption. The window system's presenter is installed by the
// GUI layer (plat::installQtMessageBoxes); tests install a hook that answers and records instead.
#include <functional>
#include <string>

namespace plat {

enum class MsgIcon { None, Critical, Exclamation, Information, Question };
enum class MsgButtons { Ok, YesNo, OkCancel, YesNoCancel, AbortRetryIgnore, RetryCancel };
// The standard answer codes; 0 (None) is no answer at all.
enum class MsgResult { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageBoxCall {
  std::string text;   // UTF-8; lines separated by "\r\n" as the programs write them
  MsgIcon icon = MsgIcon::None;
  MsgButtons buttons = MsgButtons::Ok;
  int defaultButton = 0;  // 0 = first button, 1 = second, ...
  std::string title;      // empty = the application's title
};

using MessageBoxPresenter = std::function<MsgResult(const MessageBoxCall&)>;

MsgResult msgBox(const MessageBoxCall& call);
inline MsgResult msgBox(const std::string& text, MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok,
                        int defaultButton = 0) {
  return msgBox(MessageBoxCall{text, icon, buttons, defaultButton, {}});
}

// The presenter that shows boxes (the GUI layer's). Without one, boxes answer their default
// button and print the text to stderr, so a non-GUI tool never blocks.
void setMessageBoxPresenter(MessageBoxPresenter p);
// A hook that takes precedence over the presenter (tests); empty removes it.
void setMessageBoxHook(MessageBoxPresenter hook);
// The same for a whole program started by a test: with this variable naming a file, each box is
// appended to it as "<icon number>\t<text>\x1e" and answered with its default button.
inline constexpr const char* kMessageLogEnv = "TURNAROUND_MSGBOX_LOG";

void setAppTitle(const std::string& title);
const std::string& appTitle();

}  // namespace plat
