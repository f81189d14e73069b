#pragma once
// The search item and key range entry of the batch print window and the export windows: a
// drop-down of search items (Cmb_SearchItem) and two range boxes (Txt_Range(0) from, Txt_Range(1)
// to). Each window puts the three controls into its own table and hands its own rows here; the
// entry rules (keys by kind, byte limits, dates normalised on leaving) are the same for all.
#include <functional>
#include <string>
#include <vector>

class QWidget;
namespace form {
class Form;
}

// One search item. Kind "N" number, "S" text, "D" date (upper or lower case); MaxLen the key's
// limit in Shift-JIS bytes as decimal digits; Format applied when a box is left ("yyyy/mm/dd" for
// dates; empty for none).
struct Typ_SearchItem {
  std::string Name, Kind, MaxLen, Format;
};

// The rows of the batch print window and the slip export window; row r searches slip table r.
std::vector<Typ_SearchItem> slipSearchItems();
inline constexpr int kSlipSearchStartRow = 2;  // "発注日"

class RangeEntry {
 public:
  // The window's focus display, called with the control that got or lost the focus.
  struct FocusDisplay {
    std::function<void(QWidget*)> got, lost;
  };

  // Registers the handlers of Cmb_SearchItem and Txt_Range on the window (built already), fills
  // the drop-down with the rows and selects startRow, which applies it to the boxes.
  RangeEntry(form::Form& window, std::vector<Typ_SearchItem> rows, int startRow, FocusDisplay display = {});

  // Gbl_SearchItemIndex: the row last applied to the range boxes.
  int index() const { return index_; }
  const Typ_SearchItem& item() const { return rows_[static_cast<std::size_t>(index_)]; }
  // The two texts as they stand (from, to).
  std::string from() const;
  std::string to() const;
  // A run started by its key or a menu leaves the focus in the box where the clerk typed: that
  // box's text becomes what leaving it would make of it (a short date its yyyy/mm/dd), so that the
  // run searches the date the clerk meant and not the typed text, whose slashes the search drops.
  void settleFocusedBox();

  // Called after a newly chosen row was applied, for a window's own layout changes per item.
  std::function<void(int row)> applied;

  // The handlers, public for windows that route the events themselves.
  void Cmb_SearchItem_Click();
  void Txt_Range_KeyPress(int index, int& keyAscii);
  void Txt_Range_Change(int index);
  void Txt_Range_GotFocus(int index);
  void Txt_Range_LostFocus(int index);

 private:
  char kind() const;
  int maxLen() const;
  // A box's text as leaving the box makes it.
  std::string leftText(const std::string& text) const;

  form::Form& w_;
  std::vector<Typ_SearchItem> rows_;
  int index_ = -1;
  FocusDisplay display_;
};
