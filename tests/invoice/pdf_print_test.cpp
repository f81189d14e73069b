// The standard layout printed through the real printer page into a PDF file, read back with
// pdftotext -bbox: the texts stand where the engine put them on the recording page.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "invoice/default_layout.h"
#include "invoice/invoice_run.h"
#include "invoice/layout_loader.h"
#include "platform/print/page.h"
#include "platform/print/recording_page.h"
#include "tests/invoice/invoice_folder.h"
#include "tests/invoice/sprint_fixture.h"
#include "tests/support/msgbox_recorder.h"

using namespace invoicetest;

namespace {

struct Word {
  QString text;
  double x, y;  // points from the page's top left corner
};

std::vector<Word> wordsOf(const std::string& pdf) {
  QProcess p;
  p.start("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
  EXPECT_TRUE(p.waitForFinished(30000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  static const QRegularExpression re(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re");
  std::vector<Word> words;
  for (auto it = re.globalMatch(out); it.hasNext();) {
    const auto m = it.next();
    words.push_back({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
  }
  return words;
}

// One page of the layout as the invoice run opens it: ruled lines, then every printed item that
// has a fixed text (title, headings, own-company lines).
void printLayoutPage() {
  invoice::BaseSettings base;
  Fnc_ReadStdFontData(base);
  Fnc_ReadFontData();
  invoice::setUpGrid(base, 0, 0);
  invoice::KeisenSet lines;
  invoice::readKeisenSet(lines);
  for (int n = 0; n < lines.count; ++n) {
    const invoice::KeisenLine l = invoice::keisenLine(lines.records, n);
    Fnc_PrintGridLine(l.x1, l.y1, l.x2, l.y2, l.width, l.lineKind, l.boxOrLine, l.color);
  }
  for (int slot : {0, 3, 4, 5, 6, 7, 8, 9, 13, 14, 23, 24, 25, 26, 28, 30, 33, 35, 37, 43, 46, 49, 51, 53, 55, 58}) {
    const Typ_SeikyuLayout& item = Gbl_SeikyuLayout[static_cast<std::size_t>(slot)];
    if (item.PrintOn == 0) continue;
    Fnc_SetItemFont(item);
    Fnc_PrintGridString(item.PosX, item.PosY, Fnc_CutAtNulAndTrim(Gbl_SeikyuText[slot].Text, 3), 0);
  }
  Fnc_EndPrintDoc();
}

}  // namespace

TEST(InvoicePdf, StandardLayoutTextsAtTheirGridPositions) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
  SprintFiles files;
  ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());

  // Where the engine puts each text, from the recording page.
  plat::RecordingPage& rec = plat::installRecordingPage();
  printLayoutPage();
  ASSERT_EQ(rec.endedDocuments(), 1u);
  const plat::RecordedPageContent recorded = rec.documents[0].pages.at(0);

  const std::string pdf = files.dir.file("invoice.pdf");
  plat::setPrinter(plat::makePdfPage(pdf));
  ASSERT_TRUE(plat::printer().requestPaperSize("A4"));
  printLayoutPage();
  plat::setPrinter(nullptr);
  const std::vector<Word> words = wordsOf(pdf);
  ASSERT_FALSE(words.empty());

  const double mm = 72.0 / 25.4;
  int checked = 0;
  for (const char* want : {"ご請求書", "前回請求額", "御入金額", "今回金額", "伝票番号", "品名・規格",
                           "下記の通り御請求申し上げます｡", "毎度ありがとうございます｡", "〒", "TEL:"}) {
    SCOPED_TRACE(want);
    const auto r = std::find_if(recorded.texts.begin(), recorded.texts.end(),
                                [&](const plat::RecordedText& t) { return t.text.rfind(want, 0) == 0; });
    ASSERT_NE(r, recorded.texts.end());
    // pdftotext may split a text where its glyphs are spaced apart: its first word starts it.
    const auto w = std::find_if(words.begin(), words.end(), [&](const Word& w) {
      return !w.text.isEmpty() && QString::fromUtf8(want).startsWith(w.text);
    });
    ASSERT_NE(w, words.end());
    EXPECT_NEAR(w->x, r->x * 72, 0.5 * mm);
    EXPECT_NEAR(w->y, r->y * 72, 0.5 * mm);
    ++checked;
  }
  EXPECT_EQ(checked, 10);
  // The title at column 60, row 1 of 110 x 240 twips below a 480-twip margin.
  const auto title = std::find_if(words.begin(), words.end(), [](const Word& w) { return w.text == "ご"; });
  ASSERT_NE(title, words.end());
  EXPECT_NEAR(title->x, 59 * 110 / 20.0, 0.5 * mm);
  EXPECT_NEAR(title->y, (240 + 480) / 20.0, 0.5 * mm);
}

// A new folder's invoice, run whole into a PDF file: the bank lines show their label only, none of
// the words that stand for an account, until the clerk enters the banks in 自社情報設定; then they
// print, the second under the first.
TEST(InvoicePdf, BankLinesPrintOnlyWhatTheClerkEntered) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext missing";
  testsupport::MessageBoxRecorder boxes;  // the slip's save reports
  invoicetest::InvoiceFolder f;           // its layout written as the first start writes it
  invoicetest::InvoiceFolder::add({});
  invoicetest::InvoiceFolder::save({});
  const std::string pdf = f.dir.file("invoice.pdf");
  std::vector<Word> words;
  auto print = [&] {
    plat::setPrinter(plat::makePdfPage(pdf));
    invoice::RunHost host;
    EXPECT_EQ(invoice::runInvoices({"2009/02/28", "2009/03/05", "", ""}, host).end,
              invoice::RunOutcome::End::Finished);
    plat::setPrinter(nullptr);
    words = wordsOf(pdf);
  };
  auto wordWith = [&](const char* part) -> const Word* {
    for (const Word& w : words)
      if (w.text.contains(QString::fromUtf8(part))) return &w;
    return nullptr;
  };

  print();
  ASSERT_TRUE(wordWith("請求書"));
  EXPECT_TRUE(wordWith("取引先銀行"));
  for (const char* placeholder : {"銀行名", "口座種類", "口座番号"}) {
    const Word* w = wordWith(placeholder);
    EXPECT_FALSE(w) << w->text.toStdString();
  }

  const std::pair<int, const char*> banks[] = {{58, "取引先銀行　北星銀行　普通　1234567"},
                                               {59, "　　　　　　南港信用金庫　当座　7654321"}};
  for (const auto& [rec, line] : banks) {
    Typ_PrintText text;
    text.Text = line;
    ASSERT_TRUE(Fnc_WriteSeikyuText(rec, text));
  }
  print();
  const Word *first = wordWith("北星銀行"), *second = wordWith("南港信用金庫");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(wordWith("7654321"));
  EXPECT_LT(first->y, second->y);
}
