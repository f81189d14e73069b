#pragma once
// What the invoice program's four settings windows share: a modal fixed dialog out of the task bar
// with key preview; Command1(0) registers (登録[key of slot 4]) and Command1(1) closes without
// saving (戻る[key of slot 9]), those two keys work from anywhere in the window, and Alt + letter
// reaches the control that carries the letter. Registering ends with "登録しました。" or
// "登録に失敗しました。" (OK, no icon) and the window stays open. Text boxes keep at most their byte
// cap of Shift-JIS text, whatever is typed or pasted; the focused box takes the focus colour.
#include <QString>

#include "platform/gui/form.h"

namespace invoice {

inline constexpr char kMsgRegistered[] = "登録しました。";
inline constexpr char kMsgRegisterFailed[] = "登録に失敗しました。";
inline constexpr char kTipRegister[] = "設定内容を登録します。";
inline constexpr char kTipBack[] = "前の画面に戻ります。";

constexpr form::FormSpec settingsSpec(const char* name, const char* caption, int width, int height) {
  return {.name = name,
          .caption = caption,
          .width = width,
          .height = height,
          .border = form::Border::FixedDialog,
          .showInTaskbar = false,
          .keyPreview = true,
          .position = form::StartPosition::CenterOwner,
          .font = {.face = "ＭＳ ゴシック", .size = 9.75}};
}

// A typed character of one Shift-JIS byte among the given ones.
bool oneByteOf(int keyAscii, const char* allowed);

class SettingsWindow : public form::Form {
 public:
  SettingsWindow(const form::FormSpec& spec, QWidget* owner);

  bool Fnc_SetFKeyDisp();
  // The register button: the window's writer, then the message.
  void registerClick();

 protected:
  virtual bool Fnc_WriteData() = 0;
  // Buttons of Command1 from index 2 on.
  virtual void otherButton(int) {}
  // False when registering must not write at all (the window could not read what it shows).
  virtual bool mayRegister() const { return true; }
  void Form_KeyDown(int& keyCode, int shift) override;
};

}  // namespace invoice
