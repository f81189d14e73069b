// The search-key rebuild window, opened from Quorlane's tool menu and driven by keys: its questions
// and messages, the three kinds in order, another program holding a kind's lock, a stop asked
// for by closing the window while a rebuild runs, and damage that a run tells of itself.
#include "management/maintenance/search_key_rebuild_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <functional>

#include "common/foundation/datapaths.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "common/index/engine.h"
#include "common/index/rebuild.h"
#include "common/index/rebuild_mark.h"
#include "management/main_window.h"
#include "management/tool_menu.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/msgbox.h"
#include "platform/core/recfile.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/management/maintenance/menu_driver.h"
#include "tests/slip_entry/core/slip_store_fixture.h"

namespace {

using plat::MsgIcon;
using plat::MsgResult;
using slipstore::Folder;

using menudriver::Shown;

constexpr char kAsk[] = "再構築ではデータ件数によっては数分から数時間かかる場合があります。\r\n再構築を行いますか？";
constexpr char kDone[] = "再構築が終了しました。";
constexpr char kStopped[] = "再構築を中止しました。\r\n再度再構築を行って下さい。";
constexpr char kLockFailed[] = "初期化に失敗しました。\r\n他のプログラムが起動している場合は、終了して再度実行してください。";
constexpr char kAskStop[] = "再構築を中止します。\r\n中止をした場合、再度再構築を行って下さい。\r\n中止しますよろしいですか?";

class RebuildWindow : public ::testing::Test {
 protected:
  RebuildWindow() {
    Fnc_SetDefaultFKeys(Gbl_FKey);
    for (int i = 0; i < 3; ++i) {
      slipstore::Slip s;
      s.aite = std::to_string(300 - i);
      EXPECT_GT(slipstore::saveNew(s), 0);
    }
    script.shown.clear();  // the saves' own messages
  }
  ~RebuildWindow() override {
    Gbl_ReNewStop = 0;
    Gbl_FKey = Fnc_ClearFKey();
  }

  void fromMenu(const std::function<void(form::Form&)>& drive) {
    menudriver::fromMenu(folder.prog(), "Menu_SearchReNew", "検索キー再構築", drive);
  }
  static void key(QWidget& w, Qt::Key k) { menudriver::key(w, k); }
  static void tick(form::Form& w, int k) { menudriver::tick(w.ctl<QCheckBox>(u"Check1", k)); }
  static void expectAllTablesSound() {
    ASSERT_TRUE(Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles());
    for (int t = 0; t < 5; ++t) EXPECT_TRUE(idx::checkTable(idx::slipTable(t, false)).empty()) << "slip " << t;
    for (int t = 0; t < 4; ++t) EXPECT_TRUE(idx::checkTable(idx::productTable(t, false)).empty()) << "product " << t;
    for (int t = 0; t < 3; ++t) EXPECT_TRUE(idx::checkTable(idx::customerTable(t, false)).empty()) << "customer " << t;
  }

  Folder folder;
  menudriver::MessageScript script;
  std::vector<Shown>& shown = script.shown;
  std::vector<MsgResult>& answers = script.answers;
  std::function<void(const plat::MessageBoxCall&)>& onBox = script.onBox;
};

}  // namespace

TEST_F(RebuildWindow, QuestionsAndMessagesByKeys) {
  struct Case {
    const char* what;
    std::vector<int> ticks;  // the boxes to tick
    std::vector<MsgResult> answers;
    std::vector<Shown> expected;
    bool rebuilt;
  };
  const std::vector<Case> cases{
      {"nothing ticked", {}, {}, {{"再構築する検索キーを選択してください。", MsgIcon::Exclamation}}, false},
      {"answered No", {2}, {MsgResult::No}, {{kAsk, MsgIcon::Information}}, false},
      {"all three", {0, 1, 2}, {MsgResult::Yes}, {{kAsk, MsgIcon::Information}, {kDone, MsgIcon::Information}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Table 1 of the slips emptied behind the store's back: only a rebuild fills it again.
    Fnc_CloseAllFiles();
    testsupport::writeFileBytes(folder.file("DHEADS2M.QVX"), "");
    folder.reopen();
    shown.clear();
    answers = c.answers;
    fromMenu([&](form::Form& w) {
      for (int k : c.ticks) tick(w, k);
      key(w, Qt::Key_F7);
      key(w, Qt::Key_Escape);
    });
    EXPECT_EQ(shown, c.expected);
    folder.reopen();
    EXPECT_EQ(Folder::positionOf(1, 1) > 0, c.rebuilt);
    if (c.rebuilt) expectAllTablesSound();
  }
}

TEST_F(RebuildWindow, ALockedKindIsToldAndTheOthersStillRun) {
  plat::RecordFile other;
  ASSERT_EQ(other.open(folder.file("KANRI.QVX"), plat::RecordFile::Access::ReadWrite, 256), 0);
  ASSERT_EQ(other.lock(KanriRec_Syouhin), 0);
  const auto products = folder.snapshot();
  answers = {MsgResult::Yes};
  fromMenu([&](form::Form& w) {
    tick(w, 0);
    tick(w, 2);
    key(w, Qt::Key_F7);
    key(w, Qt::Key_Escape);
  });
  EXPECT_EQ(shown, (std::vector<Shown>{{kAsk, MsgIcon::Information}, {kLockFailed, MsgIcon::Critical},
                                       {kDone, MsgIcon::Information}}));
  for (const char* f : {"GOODSS1.QVX", "GOODSS1M.QVX", "GOODSS1S.QVX"})
    EXPECT_EQ(testsupport::readFileBytes(folder.file(f)), products.count(f) ? products.at(f) : "") << f;
}

TEST_F(RebuildWindow, AFileErrorInOneKindIsToldAsAStopAndTheKindsAfterItStillRun) {
  // Marks as a rebuild stopped by a crash left them: the kinds that run to their end clear them.
  for (const char* mark : {"TOKUI.REBUILD", "DENPYO.REBUILD"}) testsupport::writeFileBytes(folder.file(mark), "");
  plat::FaultFileSystem faults;
  faults.skipFlushes(true);
  faults.armAt(plat::FaultFileSystem::Mode::Fail, "truncate GOODSS2.QVX");
  answers = {MsgResult::Yes};
  {
    plat::ScopedFileSystem use(faults);
    fromMenu([&](form::Form& w) {
      for (int k = 0; k < 3; ++k) tick(w, k);
      key(w, Qt::Key_F7);
      key(w, Qt::Key_Escape);
    });
  }
  EXPECT_TRUE(faults.failed());
  EXPECT_EQ(shown, (std::vector<Shown>{{kAsk, MsgIcon::Information}, {kStopped, MsgIcon::Critical}}));
  folder.reopen();
  // The products are left for the rebuild the message asks for; customers and slips were rebuilt.
  EXPECT_TRUE(idx::rebuildMarked(idx::Ledger::Products));
  EXPECT_FALSE(idx::rebuildMarked(idx::Ledger::Customers));
  EXPECT_FALSE(idx::rebuildMarked(idx::Ledger::Slips));
  for (int t = 0; t < 5; ++t) EXPECT_EQ(Folder::entriesInDirectoryOrder(t).size(), 3u) << t;
  ASSERT_TRUE(Fnc_OpenTokuisakiFiles());
  for (int t = 0; t < 3; ++t) EXPECT_TRUE(idx::checkTable(idx::customerTable(t, false)).empty()) << "customer " << t;
}

TEST_F(RebuildWindow, ClosingDuringARunAsksAndStopsAtTheNextRecord) {
  answers = {MsgResult::Yes, MsgResult::Yes};
  form::Form* window = nullptr;
  onBox = [&](const plat::MessageBoxCall& c) {
    // The close request arrives while the run lets the window process its events.
    if (c.text == kAsk) QTimer::singleShot(0, [&] { window->close(); });
  };
  fromMenu([&](form::Form& w) {
    window = &w;
    tick(w, 2);
    key(w, Qt::Key_F7);
    EXPECT_TRUE(w.isVisible());  // the stop question kept it open
    key(w, Qt::Key_Escape);
  });
  EXPECT_EQ(shown, (std::vector<Shown>{{kAsk, MsgIcon::Information}, {kAskStop, MsgIcon::Question},
                                       {kStopped, MsgIcon::Critical}}));
  // Stopped before its first header: the tables hold no slip, consistently, and are marked for
  // the rebuild the message asks for.
  folder.reopen();
  EXPECT_TRUE(idx::rebuildMarked(idx::Ledger::Slips));
  idx::RebuildMark next(idx::Ledger::Slips);
  ASSERT_TRUE(next.set());
  for (int t = 0; t < 5; ++t) EXPECT_TRUE(Folder::entriesInDirectoryOrder(t).empty()) << t;
  expectAllTablesSound();
}

// A kind whose master file holds fewer records than the management file counts has lost records,
// which only a restore brings back: its run says so and the window adds nothing, neither a stop
// the clerk did not ask for nor a rebuild done. A stop the clerk asks for is still told as one.
TEST_F(RebuildWindow, DamageIsToldOnceAndOnlyTheClerksStopAsAStop) {
  struct Case {
    const char* what;
    std::vector<int> ticks;
    bool productsLost;  // KANRI counts five products over a product file of two
    bool slipsLost;     // KANRI counts three slips over a header file of two
    bool clerkStops;    // the window closed as soon as the run starts, and the stop answered Yes
    std::vector<Shown> expected;
    bool productsMarked, slipsMarked;
  };
  const Shown ask{kAsk, MsgIcon::Information}, damaged{kMsgKanriDamaged, MsgIcon::Critical},
      askStop{kAskStop, MsgIcon::Question}, stopped{kStopped, MsgIcon::Critical};
  const std::vector<Case> cases{
      {"products lost", {0}, true, false, false, {ask, damaged}, true, false},
      {"products lost, customers and slips after them", {0, 1, 2}, true, false, false, {ask, damaged}, true, false},
      {"the clerk stops the slips", {2}, false, false, true, {ask, askStop, stopped}, false, true},
      {"products lost, then the clerk stops the slips", {0, 2}, true, false, true, {ask, damaged, askStop, stopped},
       true, true},
      {"slips lost", {2}, false, true, false, {ask, damaged}, false, true},
  };
  const std::string heads = testsupport::readFileBytes(folder.file("DHEAD.QVX"));
  ASSERT_GT(heads.size(), 2u * kDheadRecordLength);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fnc_CloseAllFiles();
    for (const char* mark : {"GOODS.REBUILD", "DENPYO.REBUILD"}) std::filesystem::remove(folder.file(mark));
    testsupport::writeFileBytes(folder.file("DHEAD.QVX"), c.slipsLost ? heads.substr(0, 2 * kDheadRecordLength) : heads);
    std::string kanri = testsupport::readFileBytes(folder.file("KANRI.QVX"));
    const std::int32_t products = c.productsLost ? 5 : 0;
    std::memcpy(kanri.data() + (KanriRec_Syouhin - 1) * 256 + records::kKanriValue1At, &products, sizeof products);
    testsupport::writeFileBytes(folder.file("KANRI.QVX"), kanri);
    testsupport::writeFileBytes(folder.file("GOODS.QVX"), std::string(2 * 256, ' '));
    folder.reopen();
    shown.clear();
    answers = {MsgResult::Yes, MsgResult::Yes};
    form::Form* window = nullptr;
    onBox = [&](const plat::MessageBoxCall& box) {
      // The close request arrives while the run lets the window process its events.
      if (c.clerkStops && box.text == kAsk) QTimer::singleShot(0, [&] { window->close(); });
    };
    fromMenu([&](form::Form& w) {
      window = &w;
      for (int k : c.ticks) tick(w, k);
      key(w, Qt::Key_F7);
      key(w, Qt::Key_Escape);
    });
    onBox = nullptr;
    EXPECT_EQ(shown, c.expected);
    folder.reopen();
    EXPECT_EQ(idx::rebuildMarked(idx::Ledger::Products), c.productsMarked);
    EXPECT_EQ(idx::rebuildMarked(idx::Ledger::Slips), c.slipsMarked);
  }
}
