#pragma once
// "請求書計算設定": the base consumption tax rate and the rounding of the tax, in KANRI record 37,
// which every PC shares and whose line date kind belongs to the management program. Registering
// takes the record lock, reads the record again and changes only the rate and the rounding, so a
// date kind saved meanwhile by the management program survives. When the record cannot be read on
// opening the window says so and registers nothing, rather than write 0 and 切り捨て over the
// shared settings.
//
//   SFrm_CalcInfo::open(owner);   // modal; returns when closed
#include "invoice/app/settings_window.h"

inline constexpr char kMsgKanriOpenFailed[] = "管理ファイルのオープンに失敗しました。";

class SFrm_CalcInfo : public invoice::SettingsWindow {
 public:
  explicit SFrm_CalcInfo(QWidget* owner = nullptr);
  static void open(QWidget* owner);

  bool Fnc_ReadData();

 protected:
  void Form_Load() override;
  bool Fnc_WriteData() override;
  bool mayRegister() const override { return readOk_; }

 private:
  bool readOk_ = false;
};
