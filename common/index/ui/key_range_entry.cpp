/*
 * Runs a search item drop-down and its two range boxes on a window that already holds the
 * controls. The constructor hooks the handlers, fills the drop-down and applies the start row.
 * From then on the applied row decides which keys are taken, how many Shift-JIS bytes fit and
 * whether leaving a box rewrites its text. The handlers capture this object's address, so it has
 * to stay in place for as long as the window can raise events. A run reads the range with from and
 * to, after settleFocusedBox if the focus may still be in a box.
 */
#include "common/index/ui/key_range_entry.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <cctype>

#include "common/foundation/datetime.h"
#include "common/foundation/fileio.h"
#include "platform/gui/form.h"

namespace {

constexpr int kBackspace = 8, kEnter = 13, kSlash = 47;

bool isDigit(int key) { return key >= '0' && key <= '9'; }

std::int32_t ansiLen(const std::string& s) {
  std::int32_t n = 0;
  Fnc_AnsiLen(s, n);
  return n;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The order matters: kSlipSearchStartRow counts on 発注日 standing at position 2, so a row put in
// before it shifts the start row as well as the table numbers.
std::vector<Typ_SearchItem> slipSearchItems() {
  return {{"自社伝票№", "N", "8", ""},
          {"相手先伝票№", "S", "11", ""},
          {"発注日", "D", "10", "yyyy/mm/dd"},
          {"納品日", "D", "10", "yyyy/mm/dd"}};
}

RangeEntry::RangeEntry(form::Form& window, std::vector<Typ_SearchItem> rows, int startRow, FocusDisplay display)
    : w_(window), rows_(std::move(rows)), display_(std::move(display)) {
  auto& combo = w_.on(QStringLiteral("Cmb_SearchItem"));
  combo.click = [this](int) { Cmb_SearchItem_Click(); };
  combo.gotFocus = [this](int) {
    if (display_.got) display_.got(w_.find(u"Cmb_SearchItem"));
  };
  combo.lostFocus = [this](int, form::FocusLeave why) {
    if (why == form::FocusLeave::InWindow && display_.lost) display_.lost(w_.find(u"Cmb_SearchItem"));
  };
  auto& range = w_.on(QStringLiteral("Txt_Range"));
  range.keyPress = [this](int i, int& key) { Txt_Range_KeyPress(i, key); };
  range.change = [this](int i) { Txt_Range_Change(i); };
  range.gotFocus = [this](int i) { Txt_Range_GotFocus(i); };
  // Leaving for another window (a message box) is no leave of the box: its text stays as typed.
  range.lostFocus = [this](int i, form::FocusLeave why) {
    if (why == form::FocusLeave::InWindow) Txt_Range_LostFocus(i);
  };

  auto* cmb = w_.ctl<QComboBox>(u"Cmb_SearchItem");
  {
    const QSignalBlocker quiet(cmb);
    cmb->clear();
    for (const auto& r : rows_) cmb->addItem(q(r.Name));
  }
  cmb->setCurrentIndex(startRow);
  // Called directly because selecting a row that is already current raises no signal: after the
  // filling row 0 is current, and a startRow of 0 would leave index_ at -1. If the selection did
  // raise the click, this call returns at once. The applied callback is still empty here, so a
  // window sees to its layout for the start row itself.
  Cmb_SearchItem_Click();
}

// An empty Kind gives '\0', which lands in the default branches: no key is filtered by kind and
// the boxes keep their text on a row change.
char RangeEntry::kind() const {
  const std::string& k = item().Kind;
  return k.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(k[0])));
}

int RangeEntry::maxLen() const {
  try {
    return std::stoi(item().MaxLen);
  } catch (...) {
    // A MaxLen that is no number counts as 0, so typing into an unselected box is refused.
    return 0;
  }
}

std::string RangeEntry::from() const { return w_.text(u"Txt_Range", 0).toStdString(); }
std::string RangeEntry::to() const { return w_.text(u"Txt_Range", 1).toStdString(); }

void RangeEntry::Cmb_SearchItem_Click() {
  const int row = w_.ctl<QComboBox>(u"Cmb_SearchItem")->currentIndex();
  if (row == index_ || row < 0 || row >= static_cast<int>(rows_.size())) return;  // re-selection keeps the range
  // Set before the loop, since maxLen and kind read the row through index_.
  index_ = row;
  for (int i : {0, 1}) {
    auto* box = w_.ctl<QLineEdit>(u"Txt_Range", i);
    // One character above the byte limit: with a limit of 8 a pasted ninth digit gets in, and
    // Txt_Range_Change cuts it off.
    box->setMaxLength(maxLen() + 1);
    switch (kind()) {
      case 'N':
      case 'S': w_.setText(u"Txt_Range", i, QString()); break;
      case 'D': w_.setText(u"Txt_Range", i, QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))); break;
      default: break;
    }
  }
  if (applied) applied(row);
}

void RangeEntry::Txt_Range_KeyPress(int index, int& keyAscii) {
  switch (kind()) {
    case 'N':
      if (keyAscii != kBackspace && !isDigit(keyAscii)) keyAscii = 0;
      break;
    case 'D':
      if (keyAscii != kBackspace && keyAscii != kSlash && !isDigit(keyAscii)) keyAscii = 0;
      break;
    case 'S':
      if (keyAscii == kEnter) keyAscii = 0;
      break;
    default: break;
  }
  // A key set to 0 is dropped. Backspace must pass even when the box is full.
  if (keyAscii == 0 || keyAscii == kBackspace) return;
  auto* box = w_.ctl<QLineEdit>(u"Txt_Range", index);
  // Looks at the bytes before the key is added: at 10 of 11 bytes a double-byte character still
  // passes, makes 12 and is cut by Txt_Range_Change. A selection lets the key through because it
  // will be replaced.
  if (ansiLen(box->text().toStdString()) >= maxLen() && !box->hasSelectedText()) keyAscii = 0;
}

void RangeEntry::Txt_Range_Change(int index) {
  // The box's own limit counts characters; the key's limit counts Shift-JIS bytes (a paste).
  const std::string text = w_.text(u"Txt_Range", index).toStdString();
  if (ansiLen(text) <= maxLen()) return;
  std::string cut;
  Fnc_AnsiLeft(text, maxLen(), cut);
  w_.setText(u"Txt_Range", index, q(cut));
}

void RangeEntry::Txt_Range_GotFocus(int index) {
  auto* box = w_.ctl<QLineEdit>(u"Txt_Range", index);
  box->setSelection(0, static_cast<int>(box->text().size()));
  if (display_.got) display_.got(box);
}

std::string RangeEntry::leftText(const std::string& text) const {
  if (item().Format.empty() || kind() != 'D') return text;
  // The date normaliser gives yyyy/mm/dd, the only date format of the rows; empty when the text
  // is no date.
  std::string out;
  Fnc_CreateDateTime(text, out, 1);
  return out;
}

void RangeEntry::Txt_Range_LostFocus(int index) {
  auto* box = w_.ctl<QLineEdit>(u"Txt_Range", index);
  // Worked out before the window's display callback and written after it, so the callback cannot
  // alter the range text.
  const std::string text = leftText(box->text().toStdString());
  if (display_.lost) display_.lost(box);
  w_.setText(u"Txt_Range", index, q(text));
}

void RangeEntry::settleFocusedBox() {
  for (int i : {0, 1}) {
    auto* box = w_.ctl<QLineEdit>(u"Txt_Range", i);
    if (!box->hasFocus()) continue;
    const QString text = q(leftText(box->text().toStdString()));
    // Written only when it differs, so a text already in its final form raises no change.
    if (text != box->text()) w_.setText(u"Txt_Range", i, text);
  }
}
