#pragma once
// The customer and the product window on a ledger that a crashed rebuild left marked: reading a
// record by its number and paging each say that the search keys are damaged and leave the screen
// as it was (the shown record's number in box 0 too, not the number typed over it), instead of
// clearing it for a new record or doing nothing without a word, also where the rebuild stopped
// after it had cut the mirror.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <functional>
#include <utility>

#include "common/foundation/datapaths.h"
#include "tests/support/gui_keys.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/rebuild_mark_file.h"

namespace ledgertest {

// w shows record 1 (name in box 1); another record is stored under `other`.
template <class Window>
void expectMarkedLedgerKeepsTheScreen(Window& w, testsupport::MessageBoxRecorder& boxes, idx::Ledger ledger,
                                      const QString& other, const std::function<std::int32_t()>& shownRecord) {
  const QString name = w.Text1(1)->text();
  const QString number = w.Text1(0)->text();
  ASSERT_EQ(shownRecord(), 1);
  testsupport::leaveRebuildMark(ledger);
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"number typed", [&] {
         w.Text1(0)->setFocus();
         w.Text1(0)->selectAll();
         testsupport::enter(other);
       }},
      {"next", [] { testsupport::press(Qt::Key_F10); }},
      {"previous", [] { testsupport::press(Qt::Key_F9); }},
  };
  auto expectKept = [&](const std::function<void()>& act) {
    boxes.shown.clear();
    act();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, testsupport::kKeysDamaged);
    EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
    EXPECT_EQ(shownRecord(), 1);
    EXPECT_EQ(w.Text1(1)->text(), name);
    EXPECT_EQ(w.Text1(0)->text(), number);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectKept(c.act);
  }
  // A stopped rebuild has cut the number table's mirror as well (it empties the tables first): the
  // record's position there reads 0, which paging took for a record without an entry, and it did
  // nothing without a word.
  testsupport::writeFileBytes(ledger == idx::Ledger::Customers ? Gbl_TokuiMirrorPath[0] : Gbl_GoodsMirrorPath[0], "");
  for (const auto& [what, key] :
       {std::pair{"mirror cut, next", Qt::Key_F10}, std::pair{"mirror cut, previous", Qt::Key_F9}}) {
    SCOPED_TRACE(what);
    expectKept([key] { testsupport::press(key); });
  }
}

}  // namespace ledgertest
