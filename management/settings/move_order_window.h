#pragma once
// "項目移動順設定": the order in which Enter moves through the slip entry screen's input items, and
// which items Enter stops at, for the four groups 頭書① (Items 0-6), 頭書② (25-35), 明細 (50-69) and
// 頭書③ (75-89). Management record 6 holds each item's position within its group, record 5 its
// mark (0 = Enter stops there, shown checked; 1 = passed over). Both records are locked together for
// the registration.
#include <array>
#include <vector>

#include "management/settings/settings_form.h"

class QListWidget;

class SFrm_Sub03 : public settings::SettingsForm {
 public:
  explicit SFrm_Sub03(QWidget* owner = nullptr);
  static void open(QWidget* owner);

  struct Group {
    int base;                          // Item(base + k) is item k of the group
    std::vector<const char*> names;    // by k
  };
  static const std::array<Group, 4> kGroups;

  // The rows of a group in position order: the item k at each position and whether it is checked.
  // A stored position outside 0..n-1, or one taken by an item before it, puts the item in the first
  // free position, unchecked. In 頭書③, 伝票種類 and 請求日 stored at 0 while an earlier item holds
  // 0 as well (records from before those two items existed) take the positions 13 and 14.
  struct Row {
    int k;
    bool checked;
  };
  static std::vector<Row> Fnc_GroupRows(int group, const Typ_Kanri& target, const Typ_Kanri& order);

 protected:
  bool loadRecords() override;
  bool writeRecords() override;

 private:
  bool Fnc_DataSet();
  bool Fnc_DataWrite();
  void Command2_Click(int index);
  QListWidget* list(int group) const;

  Typ_Kanri target_, order_;  // records 5 and 6 as read at load
};
