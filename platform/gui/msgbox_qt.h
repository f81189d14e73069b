#pragma once
// The window system's presenter for plat::msgBox (platform/core/msgbox.h): a modal QMessageBox
// over the active window with the call's icon, Japanese button captions (はい(Y), いいえ(N),
// OK, キャンセル; Y and N answer), its default button and the application's title as caption.
namespace plat {

struct MessageBoxCall;
enum class MsgResult;

void installQtMessageBoxes();
// The window system's box itself, for a presenter of its own that falls back to it.
MsgResult presentQtMessageBox(const MessageBoxCall& call);

}  // namespace plat
