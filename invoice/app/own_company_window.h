#pragma once
// "自社情報設定": the fifteen own-company, bank and message lines the invoice prints (SPRINT2
// records 53 to 67, the texts of layout items 3 to 17). Registering writes all fifteen, each
// without its trailing blanks, even when one of them fails.
//
//   SFrm_JisyaInfo::open(owner);   // modal; returns when closed
#include <QString>
#include <array>
#include <functional>

#include "common/foundation/records_kanri.h"
#include "invoice/app/settings_window.h"

class SFrm_JisyaInfo : public invoice::SettingsWindow {
 public:
  explicit SFrm_JisyaInfo(QWidget* owner = nullptr);
  static void open(QWidget* owner);
  // The preview behind レイアウトイメージ (tests replace it).
  static std::function<void(QWidget*)> openPreview;

  bool Fnc_ReadJisyaInfo();

 protected:
  void Form_Load() override;
  bool Fnc_WriteData() override;
  void otherButton(int index) override;

 private:
  // Each line as read and as shown then: a line the clerk did not change is written back as read.
  std::array<Typ_PrintText, 15> stored_{};
  std::array<QString, 15> shown_{};
};
