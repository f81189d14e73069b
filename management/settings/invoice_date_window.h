#pragma once
// "請求書日付設定": which of a slip's dates the invoice shows as the date of a slip line (management
// record 37, Value1(2): 0 order date, 1 delivery date, 2 actual delivery date). The slip save copies
// that date into the slip search entries, so the window reminds the clerk twice to rebuild the slip
// search keys. A successful registration closes the window.
#include "management/settings/settings_form.h"

// The reminder after a change of the setting; the restore of a backup whose slip keys were saved
// under another setting gives it too.
inline constexpr char kMsgRebuildSlipKeys[] = "[検索キー再構築]で、伝票検索キーを必ず再構築してください。";

class SFrm_Sub14 : public settings::SettingsForm {
 public:
  explicit SFrm_Sub14(QWidget* owner = nullptr);
  // Shows the window modally over `owner` and returns when it has closed.
  static void open(QWidget* owner);

 protected:
  bool loadRecords() override;
  bool writeRecords() override;
  void afterRegistered() override;
  void Form_Activate() override;
  void Form_Unload(bool& cancel) override;

 private:
  bool Fnc_ReadData();
  bool Fnc_WriteData();
  bool warned_ = false;  // the rebuild warning of the first activation, once per load
};
