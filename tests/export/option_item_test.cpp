// The column chooser driven by keys and clicks offscreen, for every kind of export: the stored
// patterns shown, the moves and the order buttons, both patterns registered together, damaged
// codes passed over, the empty list and a failed write told, and 戻る leaving KANRI2 alone.
#include "export/ui/option_item.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>

#include "common/foundation/codec.h"
#include "platform/core/fault_filesystem.h"
#include "platform/gui/controls.h"
#include "tests/export/export_folder.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/msgbox_recorder.h"

namespace {

using xls::PatternKind;
using testsupport::press;

constexpr PatternKind kKinds[] = {PatternKind::SlipLine, PatternKind::SlipDenpyo, PatternKind::Customer,
                                  PatternKind::Product};

std::vector<int> codesOf(QListWidget* l) {
  std::vector<int> c;
  for (int r = 0; r < l->count(); ++r) c.push_back(form::itemData(l, r));
  return c;
}
std::vector<int> upTo(int n) {
  std::vector<int> c;
  for (int i = 1; i <= n; ++i) c.push_back(i);
  return c;
}
std::vector<int> without(std::vector<int> c, std::initializer_list<int> gone) {
  for (int g : gone) std::erase(c, g);
  return c;
}

class OptionItem : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Fnc_WriteKanri2Default()); }
  std::unique_ptr<SFrm_Option_Item> openFor(PatternKind kind) {
    auto w = std::make_unique<SFrm_Option_Item>(kind);
    if (!w->showForm()) return w;
    w->activateWindow();
    EXPECT_TRUE(processUntil([&] { return w->isActiveWindow(); }));
    return w;
  }
  std::vector<int> stored(PatternKind kind, int pattern) {
    const auto& info = xls::patternKind(kind);
    return xls::patternCodes(folder.kanri2(info.records[pattern]), int(info.names.size()));
  }
  void select(QListWidget* l, int row) {
    l->setFocus();
    l->setCurrentRow(row);
  }
  exporttest::KanriFolder folder;
  testsupport::MessageBoxRecorder boxes;
};

TEST_F(OptionItem, EveryKindEditsAndRegistersBothPatterns) {
  for (PatternKind kind : kKinds) {
    const auto& info = xls::patternKind(kind);
    const int n = int(info.names.size());
    SCOPED_TRACE(info.caption);
    auto w = openFor(kind);
    EXPECT_EQ(w->windowTitle().toStdString(), info.caption);
    EXPECT_EQ(w->text(u"Command2", 0), "登録[F7]");
    // The default pattern: every column chosen, in code order.
    EXPECT_EQ(codesOf(w->list(0)), upTo(n));
    EXPECT_EQ(w->list(0)->item(n - 1)->text().toStdString(), info.names.back());
    EXPECT_EQ(w->list(1)->count(), 0);

    // Pattern 1: column 2 out (to its code place), then 1 out, then 2 back in (at the end).
    select(w->list(0), 1);
    w->Command1_Click(0);
    EXPECT_EQ(w->list(0)->currentRow(), 1);  // the entry now at the removed position
    select(w->list(0), 0);
    w->Command1_Click(0);
    EXPECT_EQ(codesOf(w->list(1)), (std::vector<int>{1, 2}));
    select(w->list(1), 1);
    w->Command1_Click(1);
    EXPECT_EQ(codesOf(w->list(0)), [&] { auto c = without(upTo(n), {1, 2}); c.push_back(2); return c; }());
    // Pattern 2: all out, then column 3 in.
    w->ctl<QComboBox>(u"Combo1")->setCurrentIndex(1);
    EXPECT_EQ(codesOf(w->list(0)), upTo(n));
    w->Command1_Click(3);
    EXPECT_EQ(codesOf(w->list(1)), upTo(n));
    select(w->list(1), 2);
    w->Command1_Click(1);
    // Back to pattern 1: its edits were kept.
    w->ctl<QComboBox>(u"Combo1")->setCurrentIndex(0);
    std::vector<int> first = without(upTo(n), {1, 2});
    first.push_back(2);
    EXPECT_EQ(codesOf(w->list(0)), first);
    press(Qt::Key_F7);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(stored(kind, 0), first);
    EXPECT_EQ(stored(kind, 1), std::vector<int>{3});
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(OptionItem, OrderButtonsAndTheirKeysMoveWithinTheChosenList) {
  auto w = openFor(PatternKind::Product);
  QListWidget* l = w->list(0);
  struct Case {
    int row;
    Qt::Key key;  // F9 up, F10 down
    int rowAfter;
    std::vector<int> codes;
  } cases[] = {
      {0, Qt::Key_F9, 0, upTo(11)},                                    // first stays first
      {10, Qt::Key_F10, 10, upTo(11)},                                 // last stays last
      {1, Qt::Key_F9, 0, {2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {0, Qt::Key_F10, 1, upTo(11)},
  };
  for (const auto& c : cases) {
    select(l, c.row);
    ASSERT_TRUE(processUntil([&] { return QApplication::focusWidget() == l; }));
    press(c.key);
    EXPECT_EQ(l->currentRow(), c.rowAfter);
    EXPECT_EQ(codesOf(l), c.codes);
  }
  // Nothing selected: the move and order buttons do nothing.
  l->setCurrentRow(-1);
  w->list(1)->setCurrentRow(-1);
  for (int i : {0, 1}) w->Command1_Click(i), w->Command3_Click(i);
  EXPECT_EQ(codesOf(l), upTo(11));
  EXPECT_EQ(w->list(1)->count(), 0);
}

TEST_F(OptionItem, DamagedCodesArePassedOverNotTheRestOfTheList) {
  const auto& info = xls::patternKind(PatternKind::Product);
  Typ_Kanri rec;
  rec.Name[0] = "keep";
  const std::uint8_t items[] = {3, 200, 3, 12, 1, 0, 5};
  std::copy(std::begin(items), std::end(items), rec.Item.begin());
  folder.putKanri2(info.records[0], rec);
  auto w = openFor(PatternKind::Product);
  EXPECT_EQ(codesOf(w->list(0)), (std::vector<int>{3, 1}));
  EXPECT_EQ(codesOf(w->list(1)), without(upTo(11), {1, 3}));
  press(Qt::Key_F7);
  // Registering writes the list as shown; the other fields keep their bytes.
  Typ_Kanri expected = rec;
  xls::putPatternCodes(expected, {3, 1});
  EXPECT_EQ(codec::encode(folder.kanri2(info.records[0])), codec::encode(expected));
}

TEST_F(OptionItem, EmptyListAndFailedWriteAreToldAndBackStoresNothing) {
  const std::string before = folder.kanri2Bytes();
  {  // empty list shown: told, nothing written, the window stays
    auto w = openFor(PatternKind::Customer);
    w->Command1_Click(3);
    press(Qt::Key_F7);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "出力項目が設定されていません。");
    EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Exclamation);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(folder.kanri2Bytes(), before);
    // Esc after edits: nothing stored.
    press(Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(folder.kanri2Bytes(), before);
  }
  {  // the other pattern may be stored empty: only the shown one is checked
    auto w = openFor(PatternKind::Customer);
    w->Command1_Click(3);
    w->ctl<QComboBox>(u"Combo1")->setCurrentIndex(1);
    w->Command2_Click(0);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(stored(PatternKind::Customer, 0), std::vector<int>{});
    EXPECT_EQ(stored(PatternKind::Customer, 1), upTo(22));
  }
  boxes.shown.clear();
  Fnc_CloseAllFiles();
  plat::FaultFileSystem faults;
  plat::setFileSystem(&faults);
  ASSERT_TRUE(Fnc_OpenKanriFiles());
  {
    auto w = openFor(PatternKind::Customer);
    w->Command1_Click(2);  // pattern 1 was stored empty above
    faults.armAt(plat::FaultFileSystem::Mode::Fail, "write KANRI2.QVX");
    w->Command2_Click(0);
    EXPECT_TRUE(faults.failed());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "登録に失敗しました。");
    EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
    EXPECT_TRUE(w->isVisible());
  }
  Fnc_CloseAllFiles();
  plat::setFileSystem(nullptr);
}

}  // namespace
