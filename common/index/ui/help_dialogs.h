#pragma once
// The three lookup lists: customers (得意先一覧), slips (伝票一覧) and products (商品一覧). The clerk
// picks a search kind, types the start of a number, name or date, searches (button, Enter or the
// search key, F8 by default) and chooses a row with Enter or a double click; up to 100 entries
// from the typed text onward are listed. The close key (Esc by default) or the close box ends the
// dialog without a choice.
//
//   Gbl_HelpSelected = 0;
//   Gbl_HelpRecodeNo = 0;
//   SFrm_TokuisakiHELP dlg(this);
//   dlg.showModal();
//   if (Gbl_HelpSelected) readTokuisaki(Gbl_HelpRecodeNo);   // TOKUI/TOKUI2, DHEAD or GOODS record
//
// The dialogs read the function keys from Gbl_FKey (loaded at the program's start) and search
// through the read bank of the file-slot table, which the program opened at start-up.
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/gui/form.h"

class QListWidget;

// The result of the last dialog: -1 with a chosen row, left as the caller set it (0) otherwise.
extern std::int16_t Gbl_HelpSelected;
// The ledger record of the chosen row.
extern std::int32_t Gbl_HelpRecodeNo;
// The search kind last chosen in each dialog; the next opening in this program starts on it.
extern std::int16_t Gbl_TokuisakiHelpKind;
extern std::int16_t Gbl_DenpyoHelpKind;
extern std::int16_t Gbl_SyouhinHelpKind;
// Customer list mode: 0 normal, 1 company list (kind 1 lists each company name once, with the
// record of its first customer). Only the sales summary export sets it, with the kind 1 once.
extern std::int16_t Gbl_TokuisakiHelpMode;

// Tab stops of a list in dialog units of a quarter of the average character width; false when a
// stop does not fit.
bool Fnc_SetListTabStops(QListWidget* list, int count, const std::vector<std::int32_t>& widths);

// The part the three dialogs share: controls, keys, focus moves, choosing.
class HelpDialogBase : public form::Form {
  Q_OBJECT
 public:
  // The chosen row into Gbl_HelpRecodeNo and Gbl_HelpSelected; false (neither set) with no row.
  bool Fnc_SelectListData();

  // Where a dialog puts its controls (twips) and in which order Tab visits them.
  struct Layout {
    form::FormSpec spec;
    form::Rect combo, text, button, list;
    int tabCombo = 0, tabText = 0, tabButton = 0, tabList = 0;
    form::Font inputFont{};  // Combo1 and Text1
  };

 protected:
  HelpDialogBase(const Layout& layout, QWidget* owner);
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;

  virtual QStringList kinds() const = 0;
  virtual std::int16_t& rememberedKind() const = 0;
  // Searches from the text onward and fills List1 (tab stops, rows, item data); false, the list
  // untouched, when there is no hit.
  virtual bool fillList(int kind, const QString& text) = 0;

  QListWidget* list() const;
  // Widths in list dialog units before Fnc_SetListTabStops' doubling.
  void setTabStops(std::initializer_list<std::int32_t> widths);
  // Rows heard with the search kind before their key, as the drop-down names the key column.
  void nameKeyColumn(int kind);
  // One row with its record number as item data. A hit that names no record (below 1) is an entry
  // the table has lost, not a row: it is left out and the search told as damage.
  void addRow(const QString& text, std::int32_t recNo);
  // For the company list, which keeps one row per run of equal names: whether a hit is such a
  // lost entry (noted as addRow notes it), to be passed over before it breaks a run.
  bool lostHit(std::int32_t recNo);

 private:
  void search();
  void choose();
  bool lostHits_ = false;  // in the search running
};

class SFrm_TokuisakiHELP : public HelpDialogBase {
  Q_OBJECT
 public:
  explicit SFrm_TokuisakiHELP(QWidget* owner = nullptr);

 protected:
  QStringList kinds() const override;
  std::int16_t& rememberedKind() const override;
  bool fillList(int kind, const QString& text) override;
};

class SFrm_DenpyoHELP : public HelpDialogBase {
  Q_OBJECT
 public:
  explicit SFrm_DenpyoHELP(QWidget* owner = nullptr);

 protected:
  QStringList kinds() const override;
  std::int16_t& rememberedKind() const override;
  bool fillList(int kind, const QString& text) override;
};

class SFrm_SyouhinHELP : public HelpDialogBase {
  Q_OBJECT
 public:
  explicit SFrm_SyouhinHELP(QWidget* owner = nullptr);

 protected:
  QStringList kinds() const override;
  std::int16_t& rememberedKind() const override;
  bool fillList(int kind, const QString& text) override;
};
