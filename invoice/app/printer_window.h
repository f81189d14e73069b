#pragma once
// "印刷設定": the invoice printer of this PC, chosen from the system's print queues (SPRINT2 record
// 300), and an optional paper size in inches (SPRINT record 300). Registering writes the whole
// record 300 as read with the window's fields changed, then the printer name.
//
//   SFrm_SetPrinter::open(owner);   // modal; returns when closed
#include "invoice/layout_store.h"
#include "invoice/app/settings_window.h"

class SFrm_SetPrinter : public invoice::SettingsWindow {
 public:
  explicit SFrm_SetPrinter(QWidget* owner = nullptr);
  static void open(QWidget* owner);

 protected:
  void Form_Load() override;
  bool Fnc_WriteData() override;

 private:
  void checkRule();
  Typ_SeikyuLayout paper_;
  Typ_PrintText printerName_;  // as read: a printer left chosen goes back with these bytes
};
