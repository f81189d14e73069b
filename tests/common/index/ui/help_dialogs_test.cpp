// The lookup lists driven with keys and the mouse: rows of each kind, choosing with Enter and a
// double click, the search key and the close key, moving between the box and the list, the kind
// remembered for the next opening, the company list, the empty result, and damaged or marked keys.

// clang-format off
// The index fixture names a variable `slots`, which Qt's headers turn into a keyword: it comes first.
#include "tests/common/index/index_fixture.h"
// clang-format on
#include "common/index/ui/help_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/foundation/datapaths.h"
#include "common/foundation/datetime.h"
#include "common/foundation/keys.h"
#include "platform/gui/controls.h"
#include "platform/gui/vkeys.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/rebuild_mark_file.h"
#include "tests/support/screen_reader.h"

using namespace indextest;

namespace {

void insertEntry(const idx::Table& t, std::int32_t rec, const std::string& bytes) {
  if (IndexFolder::kanri(t.dataSetRec).Value1[0] < rec) IndexFolder::setDataCount(t, rec);
  ASSERT_TRUE(idx::insert(t, bytes));
}

void addCustomer(int table, std::int32_t rec, const std::string& key, const std::string& company,
                 const std::string& shop) {
  Typ_TokuisakiSearch e;
  e.KeyText = key;
  e.RecNo = rec;
  e.CompanyName = company;
  e.ShopName = shop;
  insertEntry(idx::customerTable(table, true), rec, codec::encode(e));
}

void addSlip(int table, std::int32_t rec, const std::string& key, bool deleted = false) {
  Typ_DenpyoSearch e;
  e.KeyText = key;
  e.RecNo = rec;
  e.CompanyName = "社" + std::to_string(rec);
  e.ShopName = "店" + std::to_string(rec);
  e.DelFlag = deleted ? 1 : 0;
  insertEntry(idx::slipTable(table, true), rec, codec::encode(e));
}

void addProduct(int table, std::int32_t rec, const std::string& key, const std::string& name) {
  Typ_SyouhinSearch e = Fnc_ClearSyouhinSearch();
  e.KeyText = key;
  e.RecNo = rec;
  e.Hinmei = name;
  insertEntry(idx::productTable(table, true), rec, codec::encode(e));
}

QWidget* focused() { return QApplication::focusWidget(); }

void press(Qt::Key key) {
  QWidget* target = focused() ? focused() : QApplication::activeWindow();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, key);
}

void pressVk(int vk) { press(plat::qtKeyFromVirtual(vk).key()); }

std::vector<std::string> rows(const form::Form& d) {
  std::vector<std::string> out;
  auto* list = d.ctl<QListWidget>(u"List1");
  for (int r = 0; r < list->count(); ++r) out.push_back(list->item(r)->text().toStdString());
  return out;
}

std::vector<int> rowData(const form::Form& d) {
  std::vector<int> out;
  auto* list = d.ctl<QListWidget>(u"List1");
  for (int r = 0; r < list->count(); ++r) out.push_back(form::itemData(list, r));
  return out;
}

class HelpTest : public ::testing::Test {
 public:
  HelpTest() {
    Fnc_SetDefaultFKeys(Gbl_FKey);
    Gbl_HelpSelected = 0;
    Gbl_HelpRecodeNo = 0;
    Gbl_TokuisakiHelpKind = Gbl_DenpyoHelpKind = Gbl_SyouhinHelpKind = 0;
    Gbl_TokuisakiHelpMode = 0;
  }
  ~HelpTest() override { Gbl_FKey = Typ_FKey{}; }

  template <class D>
  std::unique_ptr<D> open() {
    auto d = std::make_unique<D>();
    EXPECT_TRUE(d->showForm());
    d->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->isActiveWindow(); }));
    return d;
  }

  // Chooses the kind in the drop-down, enters the text and searches with Enter.
  static void search(form::Form& d, int kind, const QString& text) {
    d.ctl<QComboBox>(u"Combo1")->setCurrentIndex(kind);
    d.setFocusTo(u"Text1");
    d.setText(u"Text1", text);
    press(Qt::Key_Return);
  }

  IndexFolder folder;
  testsupport::MessageBoxRecorder boxes;
};

}  // namespace

TEST_F(HelpTest, EachListShowsItsRowsFromTheTypedTextOnward) {
  addCustomer(0, 1, "2", "山田商事", "本店");
  addCustomer(0, 2, "10", "川田物産", "");
  addCustomer(0, 3, "1", "", "駅前店");
  addCustomer(1, 1, "山田商事", "山田商事", "本店");
  addCustomer(1, 2, "川田物産", "川田物産", "");
  addSlip(0, 1, "12");
  addSlip(0, 2, "123456789");
  addSlip(0, 3, "5", true);
  addSlip(1, 1, "A-7");
  std::string today;  // the 5th of this month, as the date box completes "5"
  ASSERT_TRUE(Fnc_CreateDateTime("5", today, 1));
  const std::string month = QString::fromStdString(today).remove(u'/').left(6).toStdString();
  addSlip(3, 1, month + "04");
  addSlip(3, 2, month + "20");
  addSlip(3, 3, month + "05");
  addSlip(3, 4, "99999999");  // not a date: an empty key column
  addProduct(3, 1, "ボールペン", "ボールペン");
  addProduct(3, 2, "えんぴつ", "えんぴつ");
  const std::string shown = today.substr(0, 8);  // yyyy/mm/

  struct Case {
    const char* what;
    std::function<std::unique_ptr<form::Form>(HelpTest&)> open;
    int kind;
    QString text;
    std::vector<std::string> rows;
    std::vector<int> data;
    // The first row as a screen reader hears it: its key after the kind searched by, which the
    // drop-down shows where a head would stand.
    std::string heard;
  } cases[] = {
      {"customer numbers are text: 10 before 2",
       [](HelpTest& t) { return t.open<SFrm_TokuisakiHELP>(); },
       0,
       "",
       {"1\t駅前店", "10\t川田物産", "2\t山田商事 本店"},
       {3, 2, 1},
       "得意先№ 1 駅前店"},
      {"company names from the text",
       [](HelpTest& t) { return t.open<SFrm_TokuisakiHELP>(); },
       1,
       "山",
       {"山田商事\t山田商事 本店", "川田物産\t川田物産"},
       {1, 2},
       "社名 山田商事 山田商事 本店"},
      {"own numbers right-aligned, the last 8 of a longer one, deleted slips left out",
       [](HelpTest& t) { return t.open<SFrm_DenpyoHELP>(); },
       0,
       "",
       {"      12\t社1\t店1", "23456789\t社2\t店2"},
       {1, 2},
       "自社伝票№ 12 社1 店1"},
      {"partner numbers", [](HelpTest& t) { return t.open<SFrm_DenpyoHELP>(); }, 1, " A ", {"A-7\t社1\t店1"}, {1},
       "相手先伝票№ A-7 社1 店1"},
      {"a typed day searches from that day of this month",
       [](HelpTest& t) { return t.open<SFrm_DenpyoHELP>(); },
       3,
       "5",
       {shown + "05\t社3\t店3", shown + "20\t社2\t店2", "\t社4\t店4"},
       {3, 2, 4},
       "納品日 " + shown + "05 社3 店3"},
      {"a text that is not a date is searched as typed",
       [](HelpTest& t) { return t.open<SFrm_DenpyoHELP>(); },
       3,
       "999",
       {"\t社4\t店4"},
       {4},
       "社4 店4"},  // no key: its head is not said either
      {"product names",
       [](HelpTest& t) { return t.open<SFrm_SyouhinHELP>(); },
       3,
       "",
       {"えんぴつ\tえんぴつ", "ボールペン\tボールペン"},
       {2, 1},
       "品名 えんぴつ えんぴつ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = c.open(*this);
    search(*d, c.kind, c.text);
    EXPECT_EQ(rows(*d), c.rows);
    EXPECT_EQ(rowData(*d), c.data);
    EXPECT_EQ(testsupport::spokenRow(d->find(u"List1"), 0).toStdString(), c.heard);
    // The first row is selected and has the focus, so Enter takes it at once.
    EXPECT_EQ(focused(), d->find(u"List1"));
    EXPECT_EQ(d->ctl<QListWidget>(u"List1")->currentRow(), 0);
    EXPECT_TRUE(boxes.shown.empty());
  }
}

TEST_F(HelpTest, EnterAndDoubleClickChooseARowAndClose) {
  for (int i = 1; i <= 5; ++i) addProduct(0, i, std::to_string(i), "品" + std::to_string(i));
  {
    auto d = open<SFrm_SyouhinHELP>();
    search(*d, 0, "2");
    EXPECT_EQ(rows(*d).size(), 4u);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_FALSE(d->isLoaded());
    EXPECT_EQ(Gbl_HelpSelected, -1);
    EXPECT_EQ(Gbl_HelpRecodeNo, 3);
  }
  Gbl_HelpSelected = 0;
  Gbl_HelpRecodeNo = 0;
  {
    auto d = open<SFrm_SyouhinHELP>();
    search(*d, 0, "");
    auto* list = d->ctl<QListWidget>(u"List1");
    list->setCurrentRow(4);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(4)).center());
    EXPECT_FALSE(d->isLoaded());
    EXPECT_EQ(Gbl_HelpSelected, -1);
    EXPECT_EQ(Gbl_HelpRecodeNo, 5);
  }
  // Shown modally, as the screens open it.
  Gbl_HelpSelected = 0;
  Gbl_HelpRecodeNo = 0;
  SFrm_SyouhinHELP modal;
  std::function<void()> drive = [&] {
    if (!modal.isActiveWindow() || focused() != modal.find(u"Text1")) {
      QTimer::singleShot(10, drive);  // not shown yet
      return;
    }
    QTest::keyClicks(focused(), "4");
    pressVk(Gbl_FKey.KeyCode[kFKeySearch]);
    press(Qt::Key_Return);
  };
  QTimer::singleShot(0, drive);
  modal.showModal();
  EXPECT_EQ(Gbl_HelpSelected, -1);
  EXPECT_EQ(Gbl_HelpRecodeNo, 4);
}

TEST_F(HelpTest, KeysSearchCloseAndMoveBetweenTheBoxAndTheList) {
  for (int i = 1; i <= 3; ++i) addCustomer(2, i, "店" + std::to_string(i), "社", "店" + std::to_string(i));
  auto d = open<SFrm_TokuisakiHELP>();
  EXPECT_EQ(focused(), d->find(u"Text1"));
  EXPECT_EQ(d->statusText(), QString::fromUtf8("検索する文字列を入力します。"));
  // Down goes to the list only when it has rows.
  press(Qt::Key_Down);
  EXPECT_EQ(focused(), d->find(u"Text1"));
  d->ctl<QComboBox>(u"Combo1")->setCurrentIndex(2);
  d->setFocusTo(u"Text1");
  pressVk(Gbl_FKey.KeyCode[kFKeySearch]);  // F8 searches
  EXPECT_EQ(rows(*d), (std::vector<std::string>{"店1\t社 店1", "店2\t社 店2", "店3\t社 店3"}));
  EXPECT_EQ(focused(), d->find(u"List1"));
  EXPECT_EQ(d->statusText(), QString::fromUtf8("一覧表から選択します。"));
  press(Qt::Key_Up);  // on the first row: back to the box
  EXPECT_EQ(focused(), d->find(u"Text1"));
  press(Qt::Key_Down);
  EXPECT_EQ(focused(), d->find(u"List1"));
  press(Qt::Key_Down);
  press(Qt::Key_Up);  // not the first row: the list moves
  EXPECT_EQ(focused(), d->find(u"List1"));
  EXPECT_EQ(d->ctl<QListWidget>(u"List1")->currentRow(), 0);
  // The close key leaves without a choice.
  pressVk(Gbl_FKey.KeyCode[kFKeyClose]);
  EXPECT_FALSE(d->isLoaded());
  EXPECT_EQ(Gbl_HelpSelected, 0);
  EXPECT_EQ(Gbl_HelpRecodeNo, 0);
}

TEST_F(HelpTest, NothingFoundKeepsTheDialogOpenAndAnEmptyListClosesWithoutAChoice) {
  addCustomer(0, 1, "1", "社", "");
  auto d = open<SFrm_TokuisakiHELP>();
  search(*d, 0, "");
  ASSERT_EQ(rows(*d).size(), 1u);
  search(*d, 0, "9");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "検索データが見つかりません。");
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Exclamation);
  EXPECT_TRUE(rows(*d).empty());
  EXPECT_TRUE(d->isLoaded());
  EXPECT_EQ(focused(), d->find(u"Text1"));
  d->setFocusTo(u"List1");
  press(Qt::Key_Return);
  EXPECT_FALSE(d->isLoaded());
  EXPECT_EQ(Gbl_HelpSelected, 0);
}

// A search table whose file ends inside the block a search comes to has lost entries there: the
// list says the keys are damaged, as for other damage, where it said nothing was found.
TEST_F(HelpTest, ATableCutShortSaysTheKeysAreDamaged) {
  for (int i = 1; i <= 3; ++i) addProduct(0, i, "0001" + std::to_string(i + 1), "品");
  testsupport::writeFileBytes(folder.file(SLOT_GOODSS1), folder.bytes(SLOT_GOODSS1).substr(0, 102 * 256));
  Fnc_CloseAllFiles();
  IndexFolder reopened(folder.path());
  auto d = open<SFrm_SyouhinHELP>();
  search(*d, 0, "00014");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "検索キーが壊れています。\r\n検索キー再構築を行って下さい。");
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
  EXPECT_TRUE(d->isLoaded());
  EXPECT_TRUE(rows(*d).empty());
}

// A search that meets the damage after it has gathered rows (the file ends inside a later block)
// lists the rows it found and says the keys are damaged: the list alone read as every entry from
// the text onward, and the clerk took the entries past the damage for missing.
TEST_F(HelpTest, DamageMetAfterSomeRowsIsToldBesideThem) {
  const idx::Table t = idx::productTable(0, true);
  std::vector<std::string> first, second;
  for (int i = 1; i <= 60; ++i) first.push_back(QString::number(i).rightJustified(5, u'0').toStdString());
  for (int i = 61; i <= 70; ++i) second.push_back(QString::number(i).rightJustified(5, u'0').toStdString());
  layOut(t, {first, second});
  testsupport::writeFileBytes(folder.file(SLOT_GOODSS1), folder.bytes(SLOT_GOODSS1).substr(0, 300 * 256));
  Fnc_CloseAllFiles();
  IndexFolder reopened(folder.path());
  auto d = open<SFrm_SyouhinHELP>();
  search(*d, 0, "00050");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "検索キーが壊れています。\r\n検索キー再構築を行って下さい。");
  EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
  ASSERT_EQ(rows(*d).size(), 11u);
  EXPECT_EQ(rows(*d).front(), "00050\t品50");
  EXPECT_EQ(rows(*d).back(), "00060\t品60");
  EXPECT_TRUE(d->isLoaded());
}

// Entries of a table that name no record are entries its file has lost (a page the disk gave back
// as zeros): the lists showed them as blank rows, and choosing one handed record 0 to the screen
// that opened the list. They are left out and told as damage; where nothing else was found, the
// list stays empty.
TEST_F(HelpTest, EntriesThatNameNoRecordAreNotListedButToldAsDamage) {
  struct Case {
    const char* what;
    int entries;     // P10 onward, records from 1, at 101 onward
    int zeroedFrom;  // position, and how many
    int zeroed;
    std::vector<int> data;
  } cases[] = {
      {"five lost inside the block", 10, 103, 5, {1, 2, 8, 9, 10}},
      {"every entry found lost", 3, 101, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.shown.clear();
    IndexFolder f;
    const idx::Table t = idx::productTable(0, true);
    std::vector<std::string> keys;
    for (int i = 0; i < c.entries; ++i) keys.push_back("P" + std::to_string(10 + i));
    layOut(t, {keys});
    const std::string zeros(static_cast<std::size_t>(c.zeroed) * 256, '\0');
    RetryRule r;
    ASSERT_EQ(r.put(Gbl_FileNo[t.tableSlot], c.zeroedFrom, zeros.data(), zeros.size()), 0);
    auto d = open<SFrm_SyouhinHELP>();
    search(*d, 0, "");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "検索キーが壊れています。\r\n検索キー再構築を行って下さい。");
    EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
    EXPECT_EQ(rowData(*d), c.data);
    EXPECT_TRUE(d->isLoaded());
  }
}

TEST_F(HelpTest, EachDialogOpensOnTheKindUsedLast) {
  {
    auto d = open<SFrm_DenpyoHELP>();
    EXPECT_EQ(d->ctl<QComboBox>(u"Combo1")->currentIndex(), 0);
    d->ctl<QComboBox>(u"Combo1")->setCurrentIndex(3);
    pressVk(Gbl_FKey.KeyCode[kFKeyClose]);
  }
  EXPECT_EQ(Gbl_DenpyoHelpKind, 3);
  auto slips = open<SFrm_DenpyoHELP>();
  EXPECT_EQ(slips->ctl<QComboBox>(u"Combo1")->currentIndex(), 3);
  EXPECT_TRUE(slips->text(u"Text1").isEmpty());
  auto products = open<SFrm_SyouhinHELP>();  // the other dialogs keep their own
  EXPECT_EQ(products->ctl<QComboBox>(u"Combo1")->currentIndex(), 0);
}

TEST_F(HelpTest, CompanyListShowsEachCompanyOnceWithItsFirstCustomer) {
  addCustomer(1, 1, "", "", "無名店");
  for (int i = 2; i <= 151; ++i) addCustomer(1, i, "A社", "A社", "店" + std::to_string(i));
  addCustomer(1, 152, "B社", "B社", "本店");
  Gbl_TokuisakiHelpMode = 1;
  Gbl_TokuisakiHelpKind = 1;
  auto d = open<SFrm_TokuisakiHELP>();
  auto* combo = d->ctl<QComboBox>(u"Combo1");
  EXPECT_EQ(combo->currentText(), QString::fromUtf8("社名リスト"));
  search(*d, 1, "");  // 100 hits: the blank name and 99 shops of A社
  EXPECT_EQ(rows(*d), (std::vector<std::string>{"A社"}));
  EXPECT_EQ(rowData(*d), (std::vector<int>{2}));
  search(*d, 1, "A社");
  EXPECT_EQ(rows(*d), (std::vector<std::string>{"A社"}));
  search(*d, 1, "A社0");
  EXPECT_EQ(rows(*d), (std::vector<std::string>{"B社"}));
  EXPECT_EQ(rowData(*d), (std::vector<int>{152}));
  pressVk(Gbl_FKey.KeyCode[kFKeyClose]);
  // Outside the company-list mode kind 1 lists customers.
  Gbl_TokuisakiHelpMode = 0;
  auto normal = open<SFrm_TokuisakiHELP>();
  EXPECT_EQ(normal->ctl<QComboBox>(u"Combo1")->currentText(), QString::fromUtf8("社名"));
  search(*normal, 1, "B");
  EXPECT_EQ(rows(*normal), (std::vector<std::string>{"B社\tB社 本店"}));
}

// A ledger that a stopped rebuild or import left marked: each lookup says the keys need the
// rebuild, not that nothing was found, and lists the entries again once the mark is gone.
TEST_F(HelpTest, EachLookupOverAMarkedLedgerSaysTheKeysNeedTheRebuild) {
  // The master files' paths, beside which the marks lie, as a program that opened the folder has them.
  struct MasterPaths {
    explicit MasterPaths(const std::string& dir) {
      Gbl_TokuiPath = dir + "/TOKUI.QVX";
      Gbl_DheadPath = dir + "/DHEAD.QVX";
      Gbl_GoodsPath = dir + "/GOODS.QVX";
    }
    ~MasterPaths() { clearDataPaths(); }
  } masters(folder.path());
  addCustomer(0, 1, "00001", "丸山商事", "本店");
  addSlip(0, 1, "1");
  addProduct(0, 1, "00001", "品");
  const struct {
    const char* what;
    idx::Ledger ledger;
    std::function<std::unique_ptr<HelpDialogBase>()> open;
  } cases[] = {
      {"customers", idx::Ledger::Customers, [&] { return open<SFrm_TokuisakiHELP>(); }},
      {"slips", idx::Ledger::Slips, [&] { return open<SFrm_DenpyoHELP>(); }},
      {"products", idx::Ledger::Products, [&] { return open<SFrm_SyouhinHELP>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = c.open();
    testsupport::leaveRebuildMark(c.ledger);
    boxes.shown.clear();
    search(*d, 0, "");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, testsupport::kKeysDamaged);
    EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
    EXPECT_TRUE(rows(*d).empty());
    EXPECT_TRUE(d->isLoaded());
    ASSERT_TRUE(std::filesystem::remove(idx::rebuildMarkPath(c.ledger)));
    boxes.shown.clear();
    search(*d, 0, "");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(rowData(*d), std::vector<int>{1});
    d->unload();
  }
}
