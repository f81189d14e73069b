#pragma once
// The customer and product export windows on a data folder made by the management program's
// registration, with customers and products saved through the ledgers' own saves, the workbooks
// going to a documents folder of the test's own and the desktop's opener recorded, message boxes
// answered through the hook. A child process can hold a record lock as another program would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "export/column_patterns.h"
#include "export/ui/ledger_export_window.h"
#include "platform/gui/desktop.h"
#include "platform/sheet/workbook.h"
#include "tests/export/xlsx_readback.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/rebuild_mark_file.h"
#include "tests/support/registered_folder.h"

namespace exporttest {

// Another program holding the lock of record {1} of file {0} with records of {2} bytes.
inline int holdLedgerRecordChild() {
  const auto& args = testsupport::childArgs();
  std::int16_t no = 0, err = 0;
  if (!Fnc_FileOpenRandom("台帳", args.at(0), no, true, kAccessReadWrite, kLockShared, std::stoi(args.at(2)), err))
    return 1;
  if (!Fnc_RecordLock(no, std::stoi(args.at(1)), err)) return 2;
  testsupport::childSay("locked");
  testsupport::childListen();
  Fnc_RecordUnlock(no, std::stoi(args.at(1)), err);
  Fnc_FileClose(no, err);
  return 0;
}

class LedgerWindowTest : public testing::Test {
 protected:
  // The ledger's records are saved by the derived fixture before the window opens.
  void openWindow(exportui::LedgerExportSpec spec) {
    Fnc_CloseAllFiles();
    boxes.shown.clear();
    plat::sheet::setDocumentsFolder(docs.path());
    plat::setDesktopHook([this](const plat::DesktopCall& c) {
      opened.push_back(c.url.toLocalFile().toStdString());
      return true;
    });
    const QString exe = QString::fromStdString(folder.dir.file(spec.caption));
    w = std::make_unique<exportui::LedgerExportWindow>(std::move(spec), exe);
    ASSERT_TRUE(w->showForm());
    w->activateWindow();
    ASSERT_TRUE(processUntil([&] { return w->isActiveWindow(); }));
  }
  void TearDown() override {
    boxes.fallback = plat::MsgResult::Yes;
    if (w && w->isVisible()) w->unload();
    w.reset();
    plat::setDesktopHook({});
    plat::sheet::setDocumentsFolder({});
  }

  QLineEdit* box(int i) const { return w->ctl<QLineEdit>(u"Txt_Range", i); }
  QRadioButton* option(const char16_t* name, int i) const { return w->ctl<QRadioButton>(name, i); }
  void focus(const char16_t* name, int i = -1) {
    w->find(name, i)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(processUntil([&] { return w->find(name, i)->hasFocus(); }));
  }
  // Chooses search item k with the keys, as a clerk does: the drop-down focused, Home, Down k times.
  void chooseItem(int k) {
    focus(u"Cmb_SearchItem");
    testsupport::press(Qt::Key_Home);
    for (int i = 0; i < k; ++i) testsupport::press(Qt::Key_Down);
    ASSERT_EQ(w->rangeEntry().index(), k);
  }
  // Types the range into the boxes shown.
  void typeRange(const QString& from, const QString& to = {}) {
    if (!box(0)->isVisible()) return;
    focus(u"Txt_Range", 0);
    testsupport::typeText(from);
    if (box(1)->isVisible()) {
      focus(u"Txt_Range", 1);
      testsupport::typeText(to);
    }
  }
  // The export by its key, the question answered Yes.
  void exportByKey() {
    boxes.answers.push_back(plat::MsgResult::Yes);
    focus(u"Cmb_SearchItem");
    testsupport::press(Qt::Key_F4);
  }
  // A pattern 2 of the test's own in KANRI2 (the rest of KANRI2 as a new one).
  static void storeSecondPattern(std::int32_t record, const std::vector<int>& codes) {
    Typ_Kanri second;
    xls::putPatternCodes(second, codes);
    ASSERT_TRUE(Fnc_WriteKanri2Default());
    ASSERT_TRUE(Fnc_WriteKanri(record, second, kFileKanri2));
  }
  // One export of item k over the range with the pattern and decoration chosen; the messages and
  // the opened workbooks are those of this export alone.
  void exportItem(int k, const QString& from, const QString& to, int pattern, bool decorate) {
    opened.clear();
    chooseItem(k);
    typeRange(from, to);
    option(u"Opt_Pattern", pattern)->setChecked(true);
    option(u"Opt_OutLevel", decorate ? 1 : 0)->setChecked(true);
    boxes.shown.clear();
    exportByKey();
  }
  // A ledger that a stopped rebuild or import left marked: the search of every item says the keys
  // are damaged instead of that it failed or found nothing, and writes nothing.
  void expectEveryItemRefusedOverAMark(idx::Ledger ledger, std::initializer_list<int> items) {
    testsupport::leaveRebuildMark(ledger);
    for (int item : items) {
      SCOPED_TRACE(item);
      chooseItem(item);
      typeRange("0", "9");
      boxes.shown.clear();
      focus(u"Cmb_SearchItem");
      testsupport::press(Qt::Key_F4);
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, testsupport::kKeysDamaged);
      EXPECT_EQ(boxes.shown[0].icon, plat::MsgIcon::Critical);
      EXPECT_TRUE(docsFiles().empty());
      EXPECT_FALSE(w->busy());
    }
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes.shown) t.push_back(b.text);
    return t;
  }
  std::vector<std::string> docsFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(docs.path())) names.push_back(e.path().filename());
    return names;
  }
  bool sawDone() const { return boxes.sawText(exportui::kMsgOutputDone); }
  // Column A of rows 2 on, as read back.
  static std::vector<std::string> firstColumn(const QJsonObject& book) {
    std::vector<std::string> v;
    for (int r = 2; !cellOf(book, ("A" + std::to_string(r)).c_str()).isEmpty(); ++r)
      v.push_back(cellOf(book, ("A" + std::to_string(r)).c_str())["v"].toString().toStdString());
    return v;
  }
  // The workbook the last export saved and handed to the desktop, read back.
  QJsonObject savedBook() {
    EXPECT_EQ(opened.size(), 1u);
    if (opened.empty()) return {};
    return readBack(opened.back());
  }
  // Enter from the search item visits these controls in turn.
  void expectEnterWalk(const std::vector<const char*>& stops) {
    focus(u"Cmb_SearchItem");
    for (const char* next : stops) {
      testsupport::press(Qt::Key_Return);
      EXPECT_EQ(testsupport::focusedName(), next);
    }
  }
  // What the range boxes show for each search item, chosen with the keys.
  struct ItemLayout {
    int item;
    const char* label;  // Lbl_Name(1)
    bool from, wave, to;
    int fromWidthTwips;
  };
  void expectLayouts(const std::vector<ItemLayout>& layouts) {
    for (const auto& l : layouts) {
      SCOPED_TRACE(l.item);
      chooseItem(l.item);
      EXPECT_EQ(w->text(u"Lbl_Name", 1), l.label);
      EXPECT_EQ(box(0)->isVisible(), l.from);
      EXPECT_EQ(w->find(u"Lbl_Wave")->isVisible(), l.wave);
      EXPECT_EQ(box(1)->isVisible(), l.to);
      EXPECT_EQ(box(0)->width(), form::px(l.fromWidthTwips));
      EXPECT_TRUE(box(0)->text().isEmpty() && box(1)->text().isEmpty());
    }
  }
  // A child holding the lock of a record, as another program would.
  static testsupport::Child holdRecord(const std::string& path, std::int32_t recNo, int recordBytes) {
    auto c = testsupport::startChild("holdLedgerRecord", {path, std::to_string(recNo), std::to_string(recordBytes)});
    EXPECT_TRUE(c.waitForLine("locked"));
    return c;
  }

  testsupport::RegisteredFolder folder;
  testsupport::TempDir docs;
  testsupport::MessageBoxRecorder boxes;
  std::vector<std::string> opened;
  std::unique_ptr<exportui::LedgerExportWindow> w;
};

}  // namespace exporttest
