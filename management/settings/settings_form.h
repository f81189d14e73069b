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
// Writers take the record lock of every record they change, read the record again under the lock
// and change only the fields the window owns, so that what another program stored meanwhile
// survives. A record that cannot be read again under its lock is not written at all: a blank
// buffer written back would erase names, settings and the data version.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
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

// One registration's access to the management file: the record locks it holds and one budget of
// retries for all its reads and writes (a statement refused with 70 waits Gbl_RetryWait and runs
// again, at most 11 times in the whole registration). Every lock still held is released, last
// taken first, when the writer ends.
class KanriWriter {
 public:
  KanriWriter() = default;
  KanriWriter(const KanriWriter&) = delete;
  KanriWriter& operator=(const KanriWriter&) = delete;
  ~KanriWriter();

  // Seven immediate attempts; false when another program keeps the record locked or no file is open.
  bool lock(std::int32_t recNo);
  void unlock(std::int32_t recNo);
  template <class T>
  bool read(std::int32_t recNo, T& rec) {
    return records::readAt(SLOT_KANRI, recNo, rec, rule_) == 0;
  }
  template <class T>
  bool write(std::int32_t recNo, const T& rec) {
    return records::writeAt(SLOT_KANRI, recNo, rec, rule_) == 0;
  }
  // Lock, read again, let `change` set the window's fields, write, unlock. False (nothing written)
  // when the lock or the read fails, or when the write fails.
  bool update(std::int32_t recNo, const std::function<void(Typ_Kanri&)>& change);

 private:
  RetryRule rule_;
  std::vector<std::int32_t> locked_;
};

// Tab stops of a list in dialog units (a quarter of the list font's average character width), as
// the item lists of the settings windows give them.
void setListTabStopsDbu(QListWidget* list, int dialogUnits);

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
  // False leaves the buttons with their plain captions.
  virtual bool loadRecords() = 0;
  // The window's writer.
  virtual bool writeRecords() = 0;
  // After "登録しました。".
  virtual void afterRegistered() {}

  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

  // Captions 登録[key of slot 4] and 戻る[key of slot 9] from the program's table Gbl_FKey.
  bool Fnc_SetFKeyDisp();
  // The register button: question, writer, result message.
  void registerClick();

 private:
  QString buttons_;
  bool fileOpen_ = false;
};

}  // namespace settings
