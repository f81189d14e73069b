#pragma once
// SFrm_Option_PrtCoord "レイアウト設定": the print margins of one slip type's form and the left and
// top correction of each of its 51 printed fields, stored per PC in KANRI2 record 4 (type 1) or 7
// (type 2). The caller sets Gbl_PrintType (0 or 1) first:
//   Gbl_PrintType = 1;
//   SFrm_Option_PrtCoord::open(this);
// KANRI (for the function keys) and KANRI2 must be open.
#include <QString>
#include <array>

#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "platform/gui/form.h"

inline constexpr int kPrintFields = 51;
inline constexpr char kMsgRegisterFailed[] = "登録に失敗しました。";

class SFrm_Option_PrtCoord : public form::Form {
  Q_OBJECT
 public:
  explicit SFrm_Option_PrtCoord(QWidget* owner = nullptr);
  static void open(QWidget* owner);

  // The field values as they stand (what the hidden lists hold).
  QString leftValue(int field) const { return left_[static_cast<std::size_t>(field)]; }
  QString topValue(int field) const { return top_[static_cast<std::size_t>(field)]; }

  bool Fnc_SetFKeyDisp();
  void Cmd_OK_Click();
  void Cmd_Reset_Click();
  bool Fnc_NextControlFocus();

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;

 private:
  std::int32_t record() const;
  // The item's name as its row shows it, cut to the name column.
  QString nameShown(int field) const;
  QString rowText(int field) const;
  void rebuildRow(int field);
  void Lst_Item_Click();
  void Txt_Item_KeyPress(int index, int& keyAscii);
  void Txt_Item_Change(int index);
  void Txt_Item_LostFocus(int index);
  void Txt_Margin_KeyPress(int index, int& keyAscii);
  void Txt_Margin_LostFocus(int index);
  bool checkItemBox(int index);

  Typ_FKey fkey_;
  Typ_PrintCoord coord_;
  std::array<QString, kPrintFields> left_, top_;
  bool filling_ = false;
  bool readFailed_ = false;  // the record could not be read at load: coord_ is blank
};
