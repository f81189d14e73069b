#pragma once
// The two windows that give every input item of the product editor, the customer editor and the
// slip entry screen one code: the IME mode window (records 8, 10, 22) and the input character kind
// window (records 9, 11, 7). Both show three tabs of item rows ("name", TAB, the code in two
// characters) and a list of the codes; double-clicking a code, or Space or Enter on it, gives it to
// the chosen item. Each record is locked, read again, changed in its item bytes only and written in
// turn; the registration stops at the first record it cannot lock.
#include <array>
#include <span>

#include "management/settings/settings_form.h"

class QListWidget;

namespace settings {

// One item row: its text and the Item byte that holds its code.
struct ItemRow {
  const char* name;
  int item;
};
// The rows of the three tabs: 商品登録 (Items 0-10), 得意先登録 (Items 0-20) and 伝票入力 (53 rows in
// Items 0-6, 25-35, 50-69 and 75-89).
extern const std::array<ItemRow, 11> kProductRows;
extern const std::array<ItemRow, 21> kCustomerRows;
extern const std::array<ItemRow, 53> kSlipRows;

class ItemCodeWindow : public SettingsForm {
 protected:
  // records: the records of the three tabs, in tab order; codes: the rows of the code list.
  ItemCodeWindow(const form::FormSpec& spec, QWidget* owner, std::array<std::int32_t, 3> records,
                 std::span<const char* const> codes);

  bool loadRecords() override;

  bool Fnc_DataSet();
  bool Fnc_SetTab();
  // Stores the codes of the three lists into their records; true only when all three were written.
  bool Fnc_CodesWrite();

 private:
  QListWidget* itemList(int tab) const;
  QListWidget* codeList() const;
  int selectedTab() const;
  void List1_Click(int tab);
  void assignCode();

  std::array<std::int32_t, 3> records_;
  std::span<const char* const> codes_;
  std::array<Typ_Kanri, 3> buffers_;
};

}  // namespace settings

// "入力時IMEモード設定": the IME mode a box takes when it gets the focus.
class SFrm_Sub05 : public settings::ItemCodeWindow {
 public:
  explicit SFrm_Sub05(QWidget* owner = nullptr);
  static void open(QWidget* owner);
  // Records 8, 10 and 22 from the three lists.
  bool Fnc_IMEInfoWrite() { return Fnc_CodesWrite(); }

 protected:
  bool writeRecords() override { return Fnc_IMEInfoWrite(); }
};

// "入力文字種設定": the characters a box accepts from the keyboard.
class SFrm_Sub06 : public settings::ItemCodeWindow {
 public:
  explicit SFrm_Sub06(QWidget* owner = nullptr);
  static void open(QWidget* owner);
  // Records 9, 11 and 7 from the three lists.
  bool Fnc_StringKindWrite() { return Fnc_CodesWrite(); }

 protected:
  bool writeRecords() override { return Fnc_StringKindWrite(); }
};
