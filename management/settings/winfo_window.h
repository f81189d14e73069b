#pragma once
// "入力&登録処理設定": the suite-wide switches around a registration in management record 24
// (Items 0, 1, 50-52 and 55-64). The same record carries the data version (Item 97), which this
// window, like every byte it does not edit, writes back as it finds it under the lock.
#include <array>

#include "management/settings/settings_form.h"

class SFrm_Sub09 : public settings::SettingsForm {
 public:
  explicit SFrm_Sub09(QWidget* owner = nullptr);
  static void open(QWidget* owner);

 protected:
  bool loadRecords() override;
  bool writeRecords() override;

 private:
  bool Fnc_WriteWinfo();
  bool checked(const char* name, int index = -1) const;
  void setChecked(const char* name, int index, bool on);
  void enable(const char* name, int index, bool on);
  // Cuts a box to its first `bytes` bytes (and, for the digit-count boxes, to the digits 2-8).
  void textChange(const char* name, int index, int bytes);
  void moveFocus(const char* name, int index = -1);

  Typ_Kanri winfo_;                 // record 24 as read at load
  std::array<QString, 2> lastDigits_;  // last accepted text of Text3(0) and Text3(1)
};
