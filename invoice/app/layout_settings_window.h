#pragma once
// "請求レイアウト設定": the grid of the invoice (SPRINT records 1 and 2): row height and column
// width, each fixed in twips or taken from a font, the margins, rows per detail and details per
// page, and the six thousands-separator switches; the hub that opens the ruled-line editor, the
// print-position editor, the preview and the own-company window. Registering writes records 1 and
// 2 whole, as read at opening with the window's fields changed; nothing else is stored here.
//
//   SFrm_LayOut::open(owner);   // modal; returns when closed
#include <functional>

#include "invoice/layout_store.h"
#include "invoice/app/settings_window.h"

class SFrm_LayOut : public invoice::SettingsWindow {
 public:
  explicit SFrm_LayOut(QWidget* owner = nullptr);
  static void open(QWidget* owner);
  // The child windows of buttons 2, 3, 5 and 6 (tests replace them).
  static std::function<void(int button, QWidget* owner)> openChild;

  bool Fnc_InputCodeCheck(int keyAscii) const;
  void setStandardValues();

 protected:
  void Form_Load() override;
  bool Fnc_WriteData() override;
  void otherButton(int index) override;

 private:
  void optionRule();
  void enterFrom(QWidget* w);

  Typ_SeikyuLayout row_, column_;
};
