#pragma once
// The column chooser "Excel出力項目設定": for the two stored patterns of one kind of export, which
// columns are written (出力可, in output order) and which are not (出力不可, in code order). Both
// patterns are edited together and registered together; 戻る forgets the edits of both.
// KANRI (function keys) and KANRI2 must be open.
#include <array>

#include "common/foundation/records_kanri.h"
#include "export/column_patterns.h"
#include "platform/gui/form.h"

class QListWidget;

class SFrm_Option_Item : public form::Form {
  Q_OBJECT
 public:
  explicit SFrm_Option_Item(xls::PatternKind kind, QWidget* owner = nullptr);
  static void open(xls::PatternKind kind, QWidget* owner);

  bool Fnc_SetFKeyDisp();
  bool Fnc_InputOnOffRead();
  // Sorts a list by code; the window's events wait, so no click lands on a half-sorted list.
  bool Fnc_Shellsort(int IntPara_Index);
  bool Fnc_KanriWrite();
  void Combo1_Click();
  void Command1_Click(int index);
  void Command3_Click(int index);
  void Command2_Click(int index);
  QListWidget* list(int index) const;

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;

 private:
  std::vector<int> chosenCodes() const;

  xls::PatternKind kind_;
  Typ_FKey fkey_{};
  std::array<Typ_Kanri, 2> patterns_{};
  int shown_ = 0;
  bool loaded_ = false;
};
