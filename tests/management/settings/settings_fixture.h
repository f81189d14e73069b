#pragma once
// A data folder whose management file holds the records the settings windows edit, as a new
// management file has them, plus marks in fields no window owns (so that a writer that clobbers
// them is caught); the default key table; message boxes answered and recorded; and the means to
// drive a window with keys and to hold or change records from a second process.
#include <gtest/gtest.h>

#include <QString>
#include <Qt>
#include <memory>
#include <string>
#include <vector>

#include "common/foundation/records_kanri.h"
#include "platform/gui/form.h"
#include "tests/common/foundation/data_folder_fixture.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"

class QListWidget;

namespace settings_test {

// The marks written into fields that belong to no settings window.
inline constexpr std::int32_t kJisyaMark = 1234;  // record 1 Value2(9)
inline constexpr std::uint8_t kWinfoMark = 33;     // record 24 Item(70)
inline constexpr std::int16_t kFKeyMark = 7;      // record 23 KeyNo(12)

// Writes the records 1, 5-11, 22, 23, 24 and 37 of a new management file (with the marks above).
void writeNewKanri(const testsupport::DataFolder& folder);

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest();
  ~SettingsTest() override;

  Typ_Kanri kanri(std::int32_t recNo) const;
  Typ_FKey fkey() const;
  std::string kanriBytes() const;
  std::string kanriPath() const { return folder.dataFile("KANRI.QVX"); }

  // Loads and shows the window and makes it the active one, as the main window's menu would.
  template <class W>
  std::unique_ptr<W> show() {
    auto w = std::make_unique<W>();
    showActive(w.get());
    return w;
  }
  static void showActive(form::Form* w);

  // A key to the focused control (or the active window), through the window system's path.
  static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
  // The key whose virtual-key code the function-key table stores.
  static void pressVk(int virtualKey);
  static void type(const QString& text);
  // Alt + the access key of a button of the window; returns once the button has clicked.
  static void accessKey(const form::Form& w, Qt::Key key);
  // F7 (register) with the given answer to the question.
  void registerWith(plat::MsgResult answer);
  // Texts of the messages shown since the last call.
  std::vector<std::string> takeMessages();

  testsupport::DataFolder folder;
  testsupport::MessageBoxRecorder boxes;

 private:
  Typ_FKey savedKeys_;
  std::size_t seen_ = 0;
};

// The rows of a list: their texts, item data and check states.
struct ListRows {
  std::vector<std::string> texts;
  std::vector<int> data;
  std::vector<bool> checked;
};
ListRows rowsOf(const form::Form& w, const char* name, int index = -1);

// Another program holding the record lock of one management record until release().
class LockHolder {
 public:
  LockHolder(const std::string& kanriPath, std::int32_t recNo);
  ~LockHolder();
  void release();

 private:
  testsupport::Child child_;
  bool released_ = false;
};

// Another program changing a record under its lock and ending: "names" sets record 1's first name
// line to 別会社, "tax" sets record 37's tax rate Value1(0) to 8.
void changeFromAnotherProgram(const std::string& kanriPath, const std::string& what);

// Opens a list row as a clerk does, by a double click on it.
void doubleClickRow(QListWidget* list, int row);

}  // namespace settings_test
