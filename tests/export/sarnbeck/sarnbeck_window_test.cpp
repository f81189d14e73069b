// Sarnbeck's window driven by keys offscreen on customers saved through the customer ledger: the
// range boxes of each search item, the Enter walk over the option groups, exports of every kind of
// item and both patterns read back with openpyxl, the search messages and the row limit, the busy
// display and the stop, the closing questions, a failed save, and the range typed afresh after the
// column chooser.
#include <QAction>
#include <QRegularExpression>

#include "customer_ledger/core/customer_store.h"
#include "export/column_patterns.h"
#include "export/sarnbeck/customer_export.h"
#include "export/ui/option_item.h"
#include "tests/export/ledger_window_fixture.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/rebuild_mark_file.h"

TEST_CHILD(holdLedgerRecord) { return exporttest::holdLedgerRecordChild(); }

namespace {

using exporttest::cellOf;
using testsupport::press;

// Each test starts with the four customers that SetUp saves but with no window, so a test can
// first store a pattern and then call open(). A test that needs another search calls openWindow()
// with its own spec instead. The window, the recorded message boxes, the documents folder and the
// list of opened files come from the base fixture.
class SarnbeckTest : public exporttest::LedgerWindowTest {
 protected:
  void SetUp() override {
    // The data paths are set before the files are opened, and the files are opened before
    // customers are saved. The customer files are tried only if the KANRI files opened; a failure
    // of either ends SetUp before any customer is added.
    ASSERT_TRUE(Fnc_SetDataPaths(true));
    ASSERT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenTokuisakiFiles());
    Typ_Tokuisaki t;
    Typ_Tokuisaki2 t2;
    t.ShopCode = "000123";
    t.BunruiCode = "01";
    t.DenpyoKubun = "A";
    t.TorihikisakiCode = "777";
    t2.Flag = {1, 1, 1, 0};
    t2.PostCode = "1000001";
    // The first line ends in spaces so that the export has something to trim: the two lines come
    // out as one text with a single space between them. The empty second telephone gives an empty
    // cell, and the empty first line of Bikou leaves no gap before 振込.
    t2.Address = {"東京都千代田区  ", "一丁目"};
    t2.Tel = {"03-1111-2222", ""};
    t2.Fax = "03-3333-4444";
    t2.SeikyuName = "見本商事 御中";
    t2.SimeDay = 31;
    t2.SeikyuMonth = 2;
    t2.SeikyuDay = 10;
    t2.TaxRate = Currency::fromUnits(10);
    t2.Bikou = {"", "振込"};
    // The four differ in number, company and shop alone. 見本商事 and 本店 each occur twice, so a search
    // by either name finds two customers, and the numbers 1, 10, 2, 3 tell text order from numeric
    // order.
    add("1", "見本商事", "本店", t, t2);
    add("10", "あおば物産", "駅前店", t, t2);
    add("2", "見本商事", "支店", t, t2);
    add("3", "やまと屋", "本店", t, t2);
  }
  // Both records are taken by value, so the names set here never reach the caller's templates and
  // every customer starts from the same fields. A save that fails ends this helper only; SetUp
  // goes on with the next customer.
  static void add(const char* no, const char* company, const char* shop, Typ_Tokuisaki t, Typ_Tokuisaki2 t2) {
    t.CompanyName = company;
    t.ShopName = shop;
    std::int32_t rec = 0;
    ASSERT_EQ(customer::saveCustomer(rec, no, t, t2), customer::SaveOutcome::Saved) << no;
  }
  void open() { openWindow(sarnbeck::customerExport()); }
};

TEST_F(SarnbeckTest, StartUpShowsEveryCustomerWithKeyNamesAndNoRangeBoxes) {
  open();
  EXPECT_EQ(w->windowTitle(), "Sarnbeck");
  auto* items = w->ctl<QComboBox>(u"Cmb_SearchItem");
  ASSERT_EQ(items->count(), 4);
  EXPECT_EQ(items->itemText(0), "(全得意先)");
  EXPECT_EQ(items->itemText(3), "店名");
  EXPECT_EQ(w->text(u"Cmd_Print"), "出力[F4]");
  EXPECT_EQ(w->text(u"Cmd_Cancel"), "閉じる[ESC]");
  EXPECT_TRUE(option(u"Opt_Pattern", 0)->isChecked());
  EXPECT_TRUE(option(u"Opt_OutLevel", 0)->isChecked());
  EXPECT_FALSE(w->find(u"PBar_Print")->isVisible());
  EXPECT_EQ(w->menu(u"Mnu_Tool_Sub", 0)->text(), "Excel出力項目設定 [得意先] (&E)...");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SarnbeckTest, EachSearchItemShowsItsRangeBoxesAndKeepsItsByteLimit) {
  open();
  // Item 0 comes last, after the three items that show boxes, so the window has to take the boxes
  // and the caption away again rather than just start without them.
  expectLayouts({{1, "範囲(&R):", true, true, true, 1450},
                 {2, "範囲(&R):", true, false, false, 2720},
                 {3, "範囲(&R):", true, false, false, 2720},
                 {0, "", false, false, false, 1450}});
  chooseItem(1);
  focus(u"Txt_Range", 0);
  // The letter is dropped without using up a place: ten digits are left, and the limit keeps the
  // first eight.
  testsupport::typeText("12a34567890");  // digits only, eight at most
  EXPECT_EQ(box(0)->text(), "12345678");
  chooseItem(2);
  focus(u"Txt_Range", 0);
  // Thirteen characters of two bytes each make 26 bytes, so the limit of 20 keeps ten characters.
  // The limit counts bytes, not characters.
  testsupport::typeText("あいうえおかきくけこさしす");  // 20 bytes of Shift-JIS
  EXPECT_EQ(box(0)->text(), "あいうえおかきくけこ");
  // The focus display: the box focused is light yellow and its tooltip in the status bar.
  EXPECT_EQ(w->statusText(), "検索範囲を入力します。");
  EXPECT_EQ(box(0)->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xC0));
  focus(u"Opt_Pattern", 0);
  EXPECT_EQ(box(0)->palette().color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(w->statusText(), "出力内容のパターンを選択します。");
  // The button's colour is read before it gets the focus, because the check below is that focus
  // leaves it unchanged, unlike the range box and the combo box, which turn yellow.
  const QColor buttonFace = w->find(u"Cmd_Print")->palette().color(QPalette::Button);
  focus(u"Cmd_Print");
  EXPECT_EQ(w->statusText(), "出力を実行します。");
  EXPECT_EQ(w->find(u"Cmd_Print")->palette().color(QPalette::Button), buttonFace);
  focus(u"Cmb_SearchItem");
  EXPECT_EQ(w->find(u"Cmb_SearchItem")->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xC0));
  EXPECT_EQ(w->statusText(), "検索項目を選択します。");
}

TEST_F(SarnbeckTest, EnterVisitsTheShownBoxesAndEachOptionGroupAtItsChosenButton) {
  open();
  // The second button of each group is chosen so that a walk which simply stopped at the first
  // button of a group would fail.
  option(u"Opt_Pattern", 1)->setChecked(true);
  option(u"Opt_OutLevel", 1)->setChecked(true);
  // This part of the walk is the same for every search item and comes round to the combo box
  // again. The shown range boxes go in front of it: none for item 0, two for item 1, one for item
  // 3.
  const std::vector<const char*> tail = {"Opt_Pattern(1)", "Opt_OutLevel(1)", "Cmd_Print", "Cmd_Cancel",
                                         "Cmb_SearchItem"};
  auto walk = [&](std::vector<const char*> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  chooseItem(0);
  expectEnterWalk(walk({}));
  chooseItem(1);
  expectEnterWalk(walk({"Txt_Range(0)", "Txt_Range(1)"}));
  chooseItem(3);
  expectEnterWalk(walk({"Txt_Range(0)"}));
  // From the group's other button the walk leaves the group too; Enter on 出力 ran nothing.
  focus(u"Opt_Pattern", 0);
  press(Qt::Key_Return);
  EXPECT_EQ(testsupport::focusedName(), "Opt_OutLevel(1)");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SarnbeckTest, ExportsOfEveryItemAndBothPatternsReadBack) {
  // The order of the codes is the order of the columns: 3 then 1 puts 店名 in column A and 得意先№ in
  // column B, as the headings of the pattern 1 cases expect.
  storeSecondPattern(Kanri2Rec_XlsTokuisaki2, {3, 1});
  open();
  struct Case {
    int item;
    const char* from;
    const char* to;
    int pattern;
    bool decorate;
    std::vector<std::string> headings;
    std::vector<std::string> columnA;
  } cases[] = {
      {0, "", "", 0, false, {"得意先№", "社名"}, {"1", "10", "2", "3"}},
      {1, "1", "2", 0, true, {"得意先№", "社名"}, {"1", "10", "2"}},  // text order: 3 lies above 2
      {2, "見本", "", 1, false, {"店名", "得意先№"}, {"本店", "支店"}},
      {3, "本", "", 1, true, {"店名", "得意先№"}, {"本店", "本店"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    exportItem(c.item, c.from, c.to, c.pattern, c.decorate);
    // The number in the question is taken from the expected rows, since each customer found fills
    // one row. The whole list is compared, so an extra message fails the case as well.
    ASSERT_EQ(texts(), (std::vector<std::string>{"該当する得意先が " + std::to_string(c.columnA.size()) +
                                                     " 件検索されました。\r\n出力を実行しますか？",
                                                 exportui::kMsgOutputDone}));
    EXPECT_EQ(boxes.shown[0].defaultButton, 0);
    QJsonObject book = savedBook();
    const std::string sheet = book["sheets"].toArray()[0].toString().toStdString();
    // The pattern is anchored at both ends, since a plain match would also accept a name with
    // something before or after the expected text.
    auto whole = [](const std::string& pattern, const std::string& text) {
      return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromStdString(pattern)))
          .match(QString::fromStdString(text))
          .hasMatch();
    };
    // The sheet name ends in fourteen digits, 20 and twelve more. The file name is then checked
    // against this very sheet name, so the two must carry the same digits.
    EXPECT_TRUE(whole("得意先出力20[0-9]{12}", sheet)) << sheet;
    // Two exports of the same second: the second file gets a number, the first stays.
    EXPECT_TRUE(whole(sheet + "( \\([0-9]+\\))?\\.xlsx", std::filesystem::path(opened.back()).filename().string()));
    EXPECT_EQ(cellOf(book, "A1")["v"].toString().toStdString(), c.headings[0]);
    EXPECT_EQ(cellOf(book, "B1")["v"].toString().toStdString(), c.headings[1]);
    EXPECT_EQ(exporttest::LedgerWindowTest::firstColumn(book), c.columnA);
    // The decoration: a frame, the heading fill and the heading row on every printed page.
    EXPECT_EQ(cellOf(book, "A1")["top"].toString() == "thin", c.decorate);
    EXPECT_EQ(cellOf(book, "A1")["fill"].isString(), c.decorate);
    EXPECT_EQ(book["titles"].toString() == "$1:$1", c.decorate) << book["titles"].toString().toStdString();
  }
  // One file for each case proves that no export overwrote an earlier one, even when two fell in
  // the same second.
  EXPECT_EQ(docsFiles().size(), std::size(cases));
  EXPECT_FALSE(w->busy());
}

TEST_F(SarnbeckTest, EveryColumnOfTheFirstPatternComesTrimmedAsTheTableSays) {
  open();
  chooseItem(1);
  // Both ends belong to the range, so 1 to 1 finds customer 1 alone; 10 already lies above it as a
  // text. The check of A3 at the end confirms the single row.
  typeRange("1", "1");
  exportByKey();
  QJsonObject book = savedBook();
  // The JSON type counts in the comparison: codes are texts, so 000123 keeps its zeros, while the
  // days and the tax rate are numbers. The rate is stored as 10, not 0.1, and its format only adds
  // the percent sign.
  const struct {
    const char* heading;
    QJsonValue value;
    const char* format;
  } columns[] = {
      {"得意先№", "1", "@"},
      {"社名", "見本商事", "@"},
      {"店名", "本店", "@"},
      {"店コード", "000123", "@"},
      {"分類コード", "01", "@"},
      {"伝票区分", "A", "@"},
      {"取引先コード", "777", "@"},
      {"伝票種類", "ターンアラウンド2型", "@"},
      {"郵便番号", "1000001", "@"},
      {"住所", "東京都千代田区 一丁目", "@"},
      {"電話(1)", "03-1111-2222", "@"},
      {"電話(2)", QJsonValue::Null, "@"},
      {"FAX", "03-3333-4444", "@"},
      {"請求書名称", "見本商事 御中", "@"},
      {"〆日", 31, "General"},
      {"請求月", "翌々月", "@"},
      {"請求日", 10, "General"},
      {"消費税", "○", "@"},
      {"請求消費税率", 10, "0\"%\""},
      {"請求書金額", "売価金額", "@"},
      {"請求書控え", QJsonValue::Null, "@"},
      {"備考", "振込", "@"},
  };
  for (std::size_t i = 0; i < std::size(columns); ++i) {
    // One letter is enough for these 22 columns, A to V; a table of more than 26 would need
    // two-letter names here.
    const std::string col(1, char('A' + i));
    SCOPED_TRACE(col);
    EXPECT_EQ(cellOf(book, (col + "1").c_str())["v"].toString().toStdString(), columns[i].heading);
    EXPECT_EQ(cellOf(book, (col + "2").c_str())["v"], columns[i].value);
    // An empty cell takes its column's format when a spreadsheet program fills it.
    if (!columns[i].value.isNull()) {
      EXPECT_EQ(cellOf(book, (col + "2").c_str())["fmt"].toString().toStdString(), columns[i].format);
    }
  }
  EXPECT_TRUE(cellOf(book, "A3").isEmpty());
}

TEST_F(SarnbeckTest, SearchMessagesAndTheRowLimitStartNoExport) {
  struct Case {
    const char* name;
    bool found;
    std::int32_t count;
    std::string message;
    plat::MsgIcon icon;
  } cases[] = {
      {"search failed", false, 0, "得意先の検索に失敗しました。", plat::MsgIcon::Critical},
      {"none", true, 0, "指定された範囲の得意先が存在しません。\r\n検索の内容を変更し、再度出力してください。",
       plat::MsgIcon::Exclamation},
      {"above the limit", true, 65535,
       "該当する得意先数が 65534 を越えました。\r\n検索範囲を狭くし、再度出力してください。",
       plat::MsgIcon::Exclamation},
      {"at the limit, No", true, 65534, "該当する得意先が 65534 件検索されました。\r\n出力を実行しますか？",
       plat::MsgIcon::Question},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto spec = sarnbeck::customerExport();
    // The stub replaces the search, so the limit can be tested without 65534 customers: the list
    // names record 1 over and over. 65535 is refused outright, while 65534 still leads to the
    // question.
    spec.find = [&c](int, const std::string&, const std::string&, std::vector<std::int32_t>& recs,
                     std::int32_t& count) {
      recs.assign(static_cast<std::size_t>(c.count), 1);
      count = c.count;
      return c.found;
    };
    openWindow(spec);
    // No matters in the last case, where the count is allowed and only the clerk's answer keeps
    // the export from starting.
    boxes.answers = {plat::MsgResult::No};
    focus(u"Cmb_SearchItem");
    press(Qt::Key_F4);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.message);
    EXPECT_EQ(boxes.shown[0].icon, c.icon);
    EXPECT_TRUE(docsFiles().empty());
    EXPECT_FALSE(w->busy());
    // Closing an idle window asks whether to quit, so Yes stands in as the fallback while this one
    // is unloaded, and Ok is put back for the next case.
    boxes.fallback = plat::MsgResult::Yes;
    w->unload();
    boxes.fallback = plat::MsgResult::Ok;
  }
  // The real search: a customer-number range whose to box is empty finds nobody.
  open();
  chooseItem(1);
  typeRange("1", "");
  focus(u"Txt_Range", 0);
  press(Qt::Key_F4);
  EXPECT_EQ(texts(), std::vector<std::string>{cases[1].message});
}

TEST_F(SarnbeckTest, BusyDisplayWhileRunningAndEscStopsWithoutAFile) {
  open();
  // The starting values are the opposite of what is expected later, so the test fails if the
  // timer's function never runs.
  struct Seen {
    QString cancel, status;
    bool bar = false, print = true, menus = true, pattern = true;
    int questions = 0;
  } seen;
  // Inside the run's first event processing: what the clerk sees, F4 ignored, then Esc.
  QTimer::singleShot(0, [&] {
    seen.cancel = w->text(u"Cmd_Cancel");
    seen.status = w->statusText();
    seen.bar = w->find(u"PBar_Print")->isVisible();
    seen.print = w->find(u"Cmd_Print")->isEnabled();
    seen.menus = w->menu(u"Mnu_File")->isEnabled();
    seen.pattern = option(u"Opt_Pattern", 0)->isEnabled();
    QTest::keyClick(w.get(), Qt::Key_F4);
    // The count is taken between F4 and Esc: the single box is the first export's own question,
    // and the stop message cannot be mixed in.
    seen.questions = static_cast<int>(boxes.shown.size());
    QTest::keyClick(w.get(), Qt::Key_Escape);
  });
  exportByKey();
  EXPECT_EQ(seen.cancel, "中断[ESC]");
  EXPECT_EQ(seen.status, "Excelを起動しています...");
  EXPECT_TRUE(seen.bar);
  EXPECT_FALSE(seen.print);
  EXPECT_FALSE(seen.menus);
  EXPECT_FALSE(seen.pattern);
  EXPECT_EQ(seen.questions, 1) << "F4 started a second export during the first";
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, exportui::kMsgOutputStopped);
  EXPECT_EQ(boxes.shown[1].icon, plat::MsgIcon::Information);
  EXPECT_TRUE(docsFiles().empty());
  EXPECT_TRUE(opened.empty());
  // Idle again.
  EXPECT_EQ(w->text(u"Cmd_Cancel"), "閉じる[ESC]");
  EXPECT_FALSE(w->find(u"PBar_Print")->isVisible());
  EXPECT_TRUE(w->find(u"Cmd_Print")->isEnabled());
  EXPECT_EQ(w->ctl<QProgressBar>(u"PBar_Print")->value(), 0);
  EXPECT_FALSE(w->busy());
}

TEST_F(SarnbeckTest, ClosingAsksAndDuringARunYesEndsWithoutAFile) {
  open();
  // Idle: Esc asks, No keeps the window.
  boxes.answers = {plat::MsgResult::No};
  focus(u"Cmb_SearchItem");
  press(Qt::Key_Escape);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, exportui::kMsgQuitProgram);
  EXPECT_EQ(boxes.shown[0].buttons, plat::MsgButtons::YesNo);
  EXPECT_TRUE(w->isVisible());

  // During a run: No preselected; No lets the export finish.
  boxes.shown.clear();
  QTimer::singleShot(0, [&] {
    // The answer is queued only once the run has begun; queued earlier, it could be used up by the
    // export's own question, which comes first.
    boxes.answers.push_back(plat::MsgResult::No);
    w->close();
  });
  exportByKey();
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[1].text, exportui::kMsgQuitWhileOutput);
  EXPECT_EQ(boxes.shown[1].defaultButton, 1);
  EXPECT_EQ(boxes.shown[2].text, exportui::kMsgOutputDone);
  EXPECT_EQ(docsFiles().size(), 1u);

  // Yes: the workbook is discarded and the program ends, without the stop message.
  boxes.shown.clear();
  // The export before this one finished and opened its file, so the list is emptied for the later
  // check to speak of the second run alone. The documents folder is not emptied, which is why one
  // file is still expected there.
  opened.clear();
  QTimer::singleShot(0, [&] {
    boxes.answers.push_back(plat::MsgResult::Yes);
    w->close();
  });
  exportByKey();
  EXPECT_EQ(texts().size(), 2u);
  EXPECT_FALSE(sawDone());
  EXPECT_FALSE(boxes.sawText(exportui::kMsgOutputStopped));
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(docsFiles().size(), 1u) << "the second export left a file";
  EXPECT_TRUE(opened.empty());
  testsupport::clearQuitRequest();
}

TEST_F(SarnbeckTest, ASaveThatFailsIsToldWithItsReasonAndLeavesNoFile) {
  open();
  // The folder does not exist, so the export gets past its question and fails only when it saves.
  plat::sheet::setDocumentsFolder(docs.file("missing/folder"));
  exportByKey();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].icon, plat::MsgIcon::Critical);
  const std::string& text = boxes.shown[1].text;
  EXPECT_EQ(text.rfind(std::string(exportui::kMsgOutputFailed) + "\r\n", 0), 0u) << text;
  // The 2 stands for the line break after the fixed message; anything longer means that a reason
  // follows it.
  EXPECT_GT(text.size(), std::string(exportui::kMsgOutputFailed).size() + 2) << "no reason given";
  EXPECT_FALSE(sawDone());
  EXPECT_TRUE(docsFiles().empty());
  EXPECT_TRUE(opened.empty());
}

TEST_F(SarnbeckTest, ReturningFromTheColumnChooserEmptiesTheRangeBoxes) {
  open();
  chooseItem(1);
  typeRange("1", "3");
  // The check runs while the chooser is open over the window. Afterwards the chosen item and its
  // two visible boxes are as before, and only the typed texts are gone.
  bool seen = testsupport::inDialog<SFrm_Option_Item>(*w, [&] { w->menu(u"Mnu_Tool_Sub", 0)->trigger(); },
                                                      [](SFrm_Option_Item& d) {
                                                        EXPECT_EQ(d.windowTitle().toStdString(),
                                                                  xls::patternKind(xls::PatternKind::Customer).caption);
                                                      });
  EXPECT_TRUE(seen);
  EXPECT_EQ(w->rangeEntry().index(), 1);
  EXPECT_TRUE(box(0)->isVisible() && box(1)->isVisible());
  EXPECT_EQ(box(0)->text(), "");
  EXPECT_EQ(box(1)->text(), "");
}

}  // namespace

// Customers that a crashed rebuild left marked: the search of every item says the keys are damaged
// instead of that it failed, and writes nothing.
TEST_F(SarnbeckTest, AMarkedLedgerSaysTheKeysAreDamaged) {
  open();
  // These are all four entries of the search combo box; an item added there has to be added here
  // too.
  expectEveryItemRefusedOverAMark(idx::Ledger::Customers, {0, 1, 2, 3});
}
