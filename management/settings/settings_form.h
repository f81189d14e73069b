#pragma once
// What every settings window of the management program shares.
//
// A settings window is a modal dialog opened from the main window's tool menu once the menu guard
// has found a registered management file. It opens the management file (Gbl_KanriPath) into
// SLOT_KANRI when it loads and closes it when it unloads, whichever way it is closed. Its two
// buttons are one control array: element 0 registers (登録[F7] with the default keys), element 1
// closes (戻る[ESC]). The keys of function slots 4 and 9 click them from anywhere in the window
// and still reach the focused control. Registering asks "登録します。" / "よろしいですか？" first and
// reports "登録しました。" or "登録に失敗しました。"; the window stays open either way.
//
// Writers go through a KanriWriter (common/foundation/kanri_file.h): they take the record lock of every
// record they change, read the record again under the lock and change only the fields the window
// owns, so that what another program stored meanwhile survives. A record that cannot be read again
// under its lock is not written at all: a blank buffer written back would erase names, settings
// and the data version.
#include <QString>
#include <cstdint>

#include "common/foundation/kanri_file.h"
#include "platform/gui/form.h"

class QListWidget;

namespace settings {

inline constexpr char kMsgOpenFailed[] = "管理ファイルのオープンに失敗しました。";
inline constexpr char kMsgAskRegister[] = "登録します。\r\nよろしいですか？";
inline constexpr char kMsgRegistered[] = "登録しました。";
inline constexpr char kMsgRegisterFailed[] = "登録に失敗しました。";
inline constexpr char kTipRegister[] = "設定内容を登録します。";
inline constexpr char kTipBack[] = "前の画面に戻ります。";
// The font of the settings windows' controls.
inline constexpr form::Font kGothic{.face = "ＭＳ ゴシック", .size = 9.75};

// The frame of every settings window: a fixed dialog centred on its owner, out of the task bar,
// that sees keys before its controls (the function keys of Form_KeyDown depend on it).
constexpr form::FormSpec dialogSpec(const char* name, const char* caption, int width, int height,
                                    form::Font font = kGothic) {
  return {.name = name,
          .caption = caption,
          .width = width,
          .height = height,
          .border = form::Border::FixedDialog,
          .showInTaskbar = false,
          .keyPreview = true,
          .position = form::StartPosition::CenterOwner,
          .font = font};
}

// The width of the one tab stop of the item lists (Fnc_SetListTabStops): the names before it, the
// key or code after it.
inline constexpr std::int32_t kListTabStop = 40;

// Exchanges two rows of a list: their texts, item data and check states; a current row stays with
// its content.
void swapListRows(QListWidget* list, int a, int b);
// A row's check box is set.
bool isRowChecked(const QListWidget* list, int row);
void setRowChecked(QListWidget* list, int row, bool checked);

// The settings-window base. A window builds its controls in its constructor and supplies its load,
// its writer and, where it differs, what follows a registration.
class SettingsForm : public form::Form {
 public:
  // buttons: the name of the control array holding the register (0) and close (1) buttons.
  SettingsForm(const form::FormSpec& spec, QWidget* owner, const char* buttons);

  // True from a successful open at load until unload.
  bool fileOpen() const { return fileOpen_; }

 protected:
  // Reads the window's records and fills its controls; runs only when the management file opened.
  // False leaves the buttons with their plain captions, and the window registers nothing.
  virtual bool loadRecords() = 0;
  // The window's writer.
  virtual bool writeRecords() = 0;
  // After "登録しました。".
  virtual void afterRegistered() {}

  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

  // A record of the window that cannot be read at load (another program holding its lock past the
  // retries, a read the disk fails): told as the failed open is, and false for loadRecords to hand
  // back before it fills a control. Shown as blank, the record's settings would be registered as
  // the blank record's (every switch off, every order and code 0) over what the clerks set.
  bool Fnc_ReadFailed();
  // Captions 登録[key of slot 4] and 戻る[key of slot 9] from the program's table Gbl_FKey.
  bool Fnc_SetFKeyDisp();
  // The register button: question, writer, result message.
  void registerClick();

 private:
  QString buttons_;
  bool fileOpen_ = false;
  bool loaded_ = false;  // loadRecords filled the controls from the records as stored
};

}  // namespace settings
