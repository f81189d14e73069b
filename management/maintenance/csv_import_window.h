#pragma once
// "外部データ取り込み": loads products or customers from a CSV file (typed, chosen in the file
// dialog or dropped onto the name box), with the options to initialise the kind first, to number
// the records automatically and to skip a caption line. While a run processes events, a second
// start, a change of kind or options and closing are held off.
#include <QPointer>

#include "common/foundation/records_kanri.h"
#include "platform/gui/form.h"

class QFileDialog;

class SFrm_Sub13 : public form::Form {
 public:
  explicit SFrm_Sub13(QWidget* owner = nullptr);
  static void open(QWidget* owner);
  // The file dialog of 参照 over `owner` (owned by it), made but not shown: the window checks open
  // the very dialog the clerk meets.
  static QFileDialog* makeFileDialog(QWidget* owner);

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

 private:
  bool Fnc_SetFKeyDisp();
  void Command1_Click();
  void Command2_Click(int index);
  void setRunning(bool running);

  Typ_Kanri winfo_;  // Gbl_CsvWinfo
  bool running_ = false;
  QPointer<QWidget> focusBefore_;
};
