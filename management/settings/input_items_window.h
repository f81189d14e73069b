#pragma once
// "伝票入力項目設定": for each of the 51 input items of the slip entry screen, whether the clerk can
// type into it (入力可), must fill it (必須, checked in the left list) or cannot type into it
// (入力不可, right list). Management record 1, Item(0..50): 0, 1 or 2; the company names and every
// other field of the record belong to others.
#include <array>

#include "management/settings/settings_form.h"

class QListWidget;

class SFrm_Sub02 : public settings::SettingsForm {
 public:
  explicit SFrm_Sub02(QWidget* owner = nullptr);
  static void open(QWidget* owner);

  // The items' texts in the lists, by Item index.
  static const std::array<const char*, 51> kItemNames;

 protected:
  bool loadRecords() override;
  bool writeRecords() override;

 private:
  bool Fnc_InputOnOffRead();
  // The stored code of Item(index) and the list it goes to: 0 left for codes 0 and 1, 1 right for
  // code 2, unchanged for any other code.
  bool Fnc_GetKanriInfo(int IntPara_Index, int& intpara_Data, int& IntPara_ListIndex) const;
  bool Fnc_SetCheckList(int IntPara_Index, int IntPara_CheckFlag);
  bool Fnc_Shellsort(int IntPara_Index);
  bool Fnc_KanriWrite();
  void Command1_Click(int index);
  QListWidget* list(int index) const;

  Typ_Kanri jisya_;  // record 1 as read at load
};
