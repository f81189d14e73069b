#pragma once
// "キー設定": which key triggers each of the ten screen functions in every program of the suite
// (management record 23, Typ_FKey). A key belongs to at most one function: the right list offers
// only the keys no function uses. A registration also replaces the management program's own
// table, so the new keys work at once here; captions already shown keep the old names.
#include <array>

#include "management/settings/settings_form.h"

class QListWidget;

class SFrm_Sub07 : public settings::SettingsForm {
 public:
  explicit SFrm_Sub07(QWidget* owner = nullptr);
  static void open(QWidget* owner);

  static constexpr int kKeys = 17;  // F1-F16 (positions 0-15) and Esc (16)
  static const std::array<const char*, 10> kFuncNames;

 protected:
  bool loadRecords() override;
  bool writeRecords() override;

 private:
  bool Fnc_List2SReset();
  bool Fnc_FkeyWrite();
  void List2_DblClick();
  QListWidget* list(const char* name) const;

  Typ_FKey table_;  // the window's copy of record 23
  std::array<QString, kKeys> KeyName;
  std::array<bool, kKeys> KeyUsed{};
};
