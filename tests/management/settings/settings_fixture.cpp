/*
 * Creates the management file that each settings test starts from and supplies the means to work a
 * window and look at the result. The constructor writes the file, sets the data paths and then
 * loads the default keys, on which registerWith depends. Key helpers send to the focused control,
 * so a window must have gone through showActive first. Stored records are read back from the file
 * by path, not through the window's open handle. Locks and changes by another program run in a
 * child process, and the helpers wait for its report or its end, so that the order of steps is
 * fixed.
 */
#include "tests/management/settings/settings_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QWidget>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/keys.h"
#include "common/foundation/slots.h"
#include "platform/gui/controls.h"
#include "platform/gui/vkeys.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/record_lock_child.h"
#include "tests/support/temp_dir.h"

namespace settings_test {

namespace {

void setItems(Typ_Kanri& r, std::initializer_list<int> items, std::uint8_t value) {
  for (int k : items) r.Item[k] = value;
}
// Both ends are included: 26 to 28 sets three items.
void setRange(Typ_Kanri& r, int from, int to, std::uint8_t value) {
  for (int k = from; k <= to; ++k) r.Item[k] = value;
}

}  // namespace

void writeNewKanri(const testsupport::DataFolder& folder) {
  Typ_Kanri jisya;
  jisya.Name = {"株式会社見本商事", "本社", "営業部"};
  jisya.Value2[9] = kJisyaMark;
  folder.putKanri(KanriRec_Jisya, jisya);

  // A 1 means that the item is shown unchecked. In the group that starts at 25, Items 26 to 28 and
  // 32 give unchecked rows 1, 2, 3 and 7.
  Typ_Kanri target;
  setRange(target, 26, 28, 1);
  setItems(target, {32, 65, 66, 68, 69}, 1);
  setRange(target, 51, 57, 1);
  setRange(target, 59, 63, 1);
  setRange(target, 82, 89, 1);
  folder.putKanri(KanriRec_MoveTarget, target);

  // Each group first gets the positions 0 to 19 from its base, then the items past its end are set
  // back to 0, so the ranges must come after the loop. The group at 25 has 11 items, 25 to 35, and
  // 36 to 49 are cleared; the group at 50 uses all 20.
  Typ_Kanri order;
  for (int base : {0, 25, 50, 75})
    for (int k = 0; k < 20; ++k) order.Item[base + k] = static_cast<std::uint8_t>(k);
  setRange(order, 7, 24, 0);
  setRange(order, 36, 49, 0);
  setRange(order, 70, 74, 0);
  setRange(order, 90, 94, 0);
  folder.putKanri(KanriRec_MoveOrder, order);

  Typ_Kanri kindSlip;
  setItems(kindSlip, {4, 25, 35, 50, 53, 54, 88}, 3);
  setRange(kindSlip, 28, 32, 3);
  setItems(kindSlip, {56, 58, 60, 61}, 4);
  setRange(kindSlip, 64, 69, 4);
  setRange(kindSlip, 82, 87, 4);
  setItems(kindSlip, {5, 33, 34, 89}, 5);
  folder.putKanri(KanriRec_StringKindDenpyo, kindSlip);

  Typ_Kanri imeProduct;
  setItems(imeProduct, {0, 3, 4, 6, 9, 10}, 3);
  setItems(imeProduct, {1, 2, 5, 7, 8}, 4);
  folder.putKanri(KanriRec_IMESyouhin, imeProduct);

  Typ_Kanri kindProduct;
  setItems(kindProduct, {0, 3, 4}, 3);
  setItems(kindProduct, {6, 9, 10}, 4);
  folder.putKanri(KanriRec_StringKindSyouhin, kindProduct);

  Typ_Kanri imeCustomer;
  setItems(imeCustomer, {0, 3, 4, 5, 6}, 3);
  setItems(imeCustomer, {1, 2}, 4);
  folder.putKanri(KanriRec_IMETokuisaki, imeCustomer);

  Typ_Kanri kindCustomer;
  setItems(kindCustomer, {0, 3, 4, 5, 6}, 3);
  folder.putKanri(KanriRec_StringKindTokuisaki, kindCustomer);

  // The values differ on purpose from those in kindSlip under the same index: Item(64) is 3 here
  // and 4 there, and Item(7) is set only here. Reading one record in place of the other therefore
  // gives different values.
  Typ_Kanri imeSlip;
  setItems(imeSlip, {4, 5, 7, 25, 50, 53, 54, 56, 58, 60, 61}, 3);
  setRange(imeSlip, 10, 18, 3);
  setRange(imeSlip, 28, 35, 3);
  setRange(imeSlip, 64, 69, 3);
  setRange(imeSlip, 82, 89, 3);
  setItems(imeSlip, {8, 9, 19, 26, 27, 51, 52, 55, 57, 59}, 4);
  folder.putKanri(KanriRec_IMEDenpyo, imeSlip);

  Typ_FKey keys;
  Fnc_SetDefaultFKeys(keys);
  // Set after the defaults, so that filling the table cannot overwrite the mark.
  keys.KeyNo[12] = kFKeyMark;
  testsupport::DataFolder::putRecord(folder.dataFile("KANRI.QVX"), 256, KanriRec_FKey, codec::encode(keys));

  Typ_Kanri winfo;
  setItems(winfo, {0, 1, 50, 52, 55, 56, 57, 58, 59, 60, 62, 64}, 1);
  winfo.Item[51] = 11;
  winfo.Item[61] = 5;
  winfo.Item[63] = 5;
  winfo.Item[kWinfoVersionItem] = kDataVersion;
  winfo.Item[70] = kWinfoMark;
  folder.putKanri(KanriRec_Winfo, winfo);

  Typ_Kanri calc;
  // Must differ from the 8 that settingsChangeRecord stores, or a test could not tell whether that
  // change survived.
  calc.Value1[0] = 5;
  calc.Value1[1] = 1;
  folder.putKanri(KanriRec_SeikyuCalc, calc);
}

// The key table is global, so it is saved before the defaults replace it and put back by the
// destructor. EXPECT is used because the ASSERT macros return from the function, which a
// constructor does not allow.
SettingsTest::SettingsTest() {
  writeNewKanri(folder);
  EXPECT_TRUE(Fnc_SetDataPaths(true));
  savedKeys_ = Gbl_FKey;
  Fnc_SetDefaultFKeys(Gbl_FKey);
}

SettingsTest::~SettingsTest() { Gbl_FKey = savedKeys_; }

// Record numbers start at 1 and records are 256 bytes apart, so record 6 begins at byte 5 * 256 =
// 1280. The file is read anew at each call; a file that ends before the record makes substr throw.
Typ_Kanri SettingsTest::kanri(std::int32_t recNo) const {
  Typ_Kanri r;
  codec::decode(kanriBytes().substr((recNo - 1) * 256, Typ_Kanri::kSize), r);
  return r;
}

Typ_FKey SettingsTest::fkey() const {
  Typ_FKey t;
  codec::decode(kanriBytes().substr((KanriRec_FKey - 1) * 256, Typ_FKey::kSize), t);
  return t;
}

std::string SettingsTest::kanriBytes() const { return testsupport::readFileBytes(kanriPath()); }

// Waits for the window to become active, since activation is only requested by the call before and
// keys sent earlier could miss the window.
void SettingsTest::showActive(form::Form* w) {
  ASSERT_TRUE(w->showForm());
  w->activateWindow();
  ASSERT_TRUE(processUntil([w] { return w->isActiveWindow(); }));
}

namespace {

// Falls back to the active window when no control has the focus. The result is null if there is
// neither, which press and type report as a failure.
QWidget* keyTarget() {
  if (QWidget* f = QApplication::focusWidget()) return f;
  return QApplication::activeWindow();
}

}  // namespace

void SettingsTest::press(Qt::Key key, Qt::KeyboardModifiers mods) {
  QWidget* target = keyTarget();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, key, mods);
}

void SettingsTest::pressVk(int virtualKey) {
  const QKeyCombination k = plat::qtKeyFromVirtual(virtualKey);
  press(k.key(), k.keyboardModifiers());
}

void SettingsTest::type(const QString& text) {
  QWidget* target = keyTarget();
  ASSERT_NE(target, nullptr);
  QTest::keyClicks(target, text);
}

void SettingsTest::accessKey(const form::Form& w, Qt::Key key) {
  const QKeySequence wanted(QKeyCombination(Qt::AltModifier, key));
  QAbstractButton* button = nullptr;
  // Hidden buttons are passed over, so one with the same access key on a part not shown is not
  // picked.
  for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
    if (b->shortcut() == wanted && b->isVisible()) button = b;
  ASSERT_NE(button, nullptr) << "no button with that access key";
  press(key, Qt::AltModifier);
  // An access key presses the button and lets it go a moment later: the click comes then.
  ASSERT_TRUE(processUntil([button] { return !button->isDown(); }));
}

void SettingsTest::registerWith(plat::MsgResult answer) {
  // Queued before the key is sent, because the question comes up while the key press is still
  // being handled.
  boxes.answers.push_back(answer);
  pressVk(Gbl_FKey.KeyCode[kFKeyRegister]);
}

// `seen_` marks how far the messages have been handed out, and `boxes.shown` is left whole so that
// tests can still look at icons and buttons. With three shown and one taken, this returns two and
// the next call none.
std::vector<std::string> SettingsTest::takeMessages() {
  std::vector<std::string> out;
  for (; seen_ < boxes.shown.size(); ++seen_) out.push_back(boxes.shown[seen_].text);
  return out;
}

// The three vectors run in parallel, one entry for each row. A row without a check box counts as
// unchecked.
ListRows rowsOf(const form::Form& w, const char* name, int index) {
  ListRows rows;
  auto* list = w.ctl<QListWidget>(QString::fromUtf8(name), index);
  for (int r = 0; r < list->count(); ++r) {
    rows.texts.push_back(list->item(r)->text().toStdString());
    rows.data.push_back(form::itemData(list, r));
    rows.checked.push_back(list->item(r)->checkState() == Qt::Checked);
  }
  return rows;
}

// Runs in the child process; startChild finds it by this name, so the string in LockHolder's
// constructor must match.
TEST_CHILD(settingsHoldLock) { return testsupport::holdRecordLockChild(); }

LockHolder::LockHolder(const std::string& kanriPath, std::int32_t recNo)
    : child_(testsupport::startChild("settingsHoldLock", {kanriPath, std::to_string(recNo)})) {
  EXPECT_TRUE(child_.waitForLine("locked"));
}

LockHolder::~LockHolder() { release(); }

// May be called early by a test and again by the destructor; the flag makes the second call do
// nothing. Waiting for the child to end means that the lock is gone on return.
void LockHolder::release() {
  if (released_) return;
  released_ = true;
  child_.say("release");
  EXPECT_EQ(child_.wait(), 0);
}

// Opens the file in the SLOT_KANRI slot because Fnc_ReadKanri and Fnc_WriteKanri are given no file
// number. The slot belongs to the child process, so the window's handle in the test is not
// touched. The exit code tells the failed step: 1 open, 2 read, 3 write.
TEST_CHILD(settingsChangeRecord) {
  const auto& args = testsupport::childArgs();
  std::int16_t err = 0;
  if (!Fnc_FileOpenRandom("管理ファイル", args.at(0), Gbl_FileNo[SLOT_KANRI], true, kAccessReadWrite, kLockShared,
                          256, err))
    return 1;
  Typ_Kanri r;
  if (args.at(1) == "names") {
    if (!Fnc_ReadKanri(KanriRec_Jisya, r)) return 2;
    r.Name[0] = "別会社";
    return Fnc_WriteKanri(KanriRec_Jisya, r) ? 0 : 3;
  }
  // Reached for every value of the second argument other than "names".
  if (!Fnc_ReadKanri(KanriRec_SeikyuCalc, r)) return 2;
  r.Value1[0] = 8;
  return Fnc_WriteKanri(KanriRec_SeikyuCalc, r) ? 0 : 3;
}

void changeFromAnotherProgram(const std::string& kanriPath, const std::string& what) {
  auto child = testsupport::startChild("settingsChangeRecord", {kanriPath, what});
  EXPECT_EQ(child.wait(), 0);
}

void doubleClickRow(QListWidget* list, int row) {
  // Made current before the rectangle is taken, since this may scroll the list. The rectangle is
  // in viewport coordinates, so the click goes to the viewport and not to the list widget.
  list->setCurrentRow(row);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

}  // namespace settings_test
