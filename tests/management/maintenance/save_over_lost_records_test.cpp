// The customer, product and slip saves over a master file that has lost records the management file
// still counts (short by a record, emptied, its last record cut): the key rebuild and the import
// refuse such a folder, and a save must not hide the loss from them by filling the gap with blank
// records. It writes nothing, leaves no record in its log and tells the clerk the folder is
// damaged, once; a file exactly as long as its count, or longer (lines written before they were
// counted), saves as before. The same saves over a search table whose mirror leads the record to
// another record's entry: refused with nothing written, the clerk sent to the key rebuild, after
// which the same save goes through.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_ledger.h"
#include "common/index/rebuild.h"
#include "common/ledger/editor_handlers.h"
#include "customer_ledger/core/customer_store.h"
#include "management/maintenance/slip_key_rebuild.h"
#include "product_ledger/core/product_store.h"
#include "tests/common/index/rebuild_recorder.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/rebuild_mark_file.h"
#include "tests/support/temp_dir.h"

namespace {

using slipstore::Folder;
using slipstore::Snapshot;

enum class Save { Product, Customer, Slip };

struct Master {
  Save save;
  const char* file;
  int slot;
  std::size_t recordSize;
};
const Master kGoods{Save::Product, "GOODS.QVX", SLOT_GOODS, Typ_Syouhin::kSize};
const Master kTokui{Save::Customer, "TOKUI.QVX", SLOT_TOKUI, Typ_Tokuisaki::kSize};
const Master kTokui2{Save::Customer, "TOKUI2.QVX", SLOT_TOKUI2, Typ_Tokuisaki2::kSize};
const Master kDhead{Save::Slip, "DHEAD.QVX", SLOT_DHEAD, Typ_DenpyoHead::kSize};
const Master kDmeisai{Save::Slip, "DMEISAI.QVX", SLOT_DMEISAI, Typ_DenpyoMeisai::kSize};

enum class Spoil { ShortByOne, Emptied, LastCut, Exact, Longer };

// The bytes of a master file that holds exactly its counted records (the last one as long as its
// type), as the case leaves them.
std::string spoiled(const std::string& whole, const Master& m, Spoil spoil) {
  const auto recLen = static_cast<std::size_t>(slotRecordLength(m.slot));
  switch (spoil) {
    case Spoil::ShortByOne: return whole.substr(0, whole.size() - m.recordSize);
    case Spoil::Emptied: return {};
    case Spoil::LastCut: return whole.substr(0, whole.size() - 1);
    case Spoil::Exact: return whole;
    case Spoil::Longer: {
      std::string out = whole;
      out.resize(whole.size() - m.recordSize + recLen, '\0');
      return out + whole.substr(0, m.recordSize);
    }
  }
  return whole;
}

class SaveOverLostRecords : public ::testing::Test {
 protected:
  SaveOverLostRecords() {
    openLedgers();
    for (int i = 1; i <= 3; ++i) {
      EXPECT_TRUE(save(Save::Product, false));
      EXPECT_TRUE(save(Save::Customer, false));
      slipstore::Slip s;
      s.aite = std::to_string(300 + i);
      s.rows = {0, 1};
      EXPECT_GT(slipstore::saveNew(s), 0);
    }
    EXPECT_EQ(Folder::kanri(KanriRec_Syouhin).Value1[0], 3);
    EXPECT_EQ(Folder::kanri(KanriRec_Tokuisaki).Value1[0], 3);
    EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount], 3);
    EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLineCount], 6);
  }

  static void openLedgers() { EXPECT_TRUE(Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles()); }

  // A save as the clerk makes it, through what the program shows for its outcome: a new record
  // (numbered 100 + n for the ledger's n-th of the test), or record 1 changed under its own number
  // (101). True when it stored.
  bool save(Save which, bool edit) {
    const int n = ++saves_[static_cast<int>(which)];
    std::int32_t rec = edit ? 1 : 0;
    const std::string number = std::to_string(edit ? 101 : 100 + n);
    switch (which) {
      case Save::Product: {
        Typ_Syouhin g = Fnc_ClearSyouhin();
        g.Hinmei = "鉛筆" + std::to_string(n);
        return ledger::savedOrReported(product::saveProduct(rec, number, g), product::kProductDialogs);
      }
      case Save::Customer: {
        Typ_Tokuisaki t = Fnc_ClearTokuisaki();
        Typ_Tokuisaki2 t2 = Fnc_ClearTokuisaki2();
        t.CompanyName = "丸山商事" + std::to_string(n);
        return ledger::savedOrReported(customer::saveCustomer(rec, number, t, t2), customer::kCustomerDialogs);
      }
      case Save::Slip: {
        if (edit) {
          slipstore::callUp(1);
          Gbl_DenpyoHead[kDenpyoWorking].ShopName = "支店";
        } else {
          slipstore::Slip s;
          s.aite = std::to_string(400 + n);
          slipstore::newSlip(s);
        }
        return Fnc_DenpyouWrite4(rec, nullptr, "20240315");
      }
    }
    return false;
  }

  static std::string journalOf(Save which) {
    switch (which) {
      case Save::Product: return product::journalDataSet().journalPath;
      case Save::Customer: return customer::journalDataSet().journalPath;
      case Save::Slip: break;
    }
    return slipjournal::journalPath();
  }

  Folder folder;
  int saves_[3] = {};  // each save's count so far
};

TEST_F(SaveOverLostRecords, IsRefusedAsDamageWithNothingWrittenAndAWholeFileSaves) {
  struct Case {
    const Master* master;
    Spoil spoil;
    bool edit = false;  // record 1 changed rather than a new record
  };
  std::vector<Case> cases;
  for (const Master* m : {&kGoods, &kTokui, &kTokui2, &kDhead, &kDmeisai})
    for (Spoil s : {Spoil::ShortByOne, Spoil::Emptied, Spoil::LastCut}) cases.push_back({m, s});
  // A changed record needs no padding, but is refused over the same loss.
  for (const Master* m : {&kGoods, &kTokui2, &kDmeisai}) cases.push_back({m, Spoil::ShortByOne, true});
  for (const Master* m : {&kGoods, &kTokui, &kDhead}) cases.push_back({m, Spoil::Exact});
  for (const Master* m : {&kGoods, &kTokui2, &kDhead, &kDmeisai}) cases.push_back({m, Spoil::Longer});
  for (const Master* m : {&kGoods, &kDmeisai}) cases.push_back({m, Spoil::Longer, true});

  const Snapshot saved = folder.snapshot();
  const char* spoils[] = {"short by one record", "emptied", "its last record cut", "exactly counted",
                          "longer than counted"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.master->file) + " " + spoils[static_cast<int>(c.spoil)] + (c.edit ? ", edited" : ""));
    Snapshot files = saved;
    files[c.master->file] = spoiled(saved.at(c.master->file), *c.master, c.spoil);
    folder.restore(files);
    openLedgers();
    testsupport::MessageBoxRecorder boxes;
    const bool stored = save(c.master->save, c.edit);
    std::vector<std::pair<std::string, plat::MsgIcon>> told;
    for (const plat::MessageBoxCall& box : boxes.shown) told.emplace_back(box.text, box.icon);
    if (c.spoil == Spoil::Exact || c.spoil == Spoil::Longer) {
      EXPECT_TRUE(stored);
      EXPECT_NE(folder.snapshot(), files);
      for (const auto& [text, icon] : told) EXPECT_NE(icon, plat::MsgIcon::Critical) << text;
      continue;
    }
    EXPECT_FALSE(stored);
    EXPECT_EQ(told, (decltype(told){{kMsgKanriDamaged, plat::MsgIcon::Critical}}));
    EXPECT_EQ(folder.snapshot(), files);
    EXPECT_FALSE(testsupport::liveJournalAt(journalOf(c.master->save)));
  }
}

// Record 1's mirror value in one table made record 2's (an older copy of the mirror put back, a
// renumbering cut short): its own entry stands where the mirror no longer leads. Its save would
// otherwise write a second entry beside the old one, so it is refused and writes nothing, which
// was right, but the clerk heard only that the save failed and not that the key rebuild mends it.
// He is now told the search keys are damaged and to rebuild them, once; after the rebuild the
// same save goes through and leaves the tables sound.
TEST_F(SaveOverLostRecords, AMirrorLeadingToAnotherRecordsEntrySendsTheClerkToTheKeyRebuild) {
  struct Case {
    Save save;
    const char* mirror;
    int table;
  };
  const Case cases[] = {
      {Save::Product, "GOODSS1M.QVX", 0},  {Save::Product, "GOODSS4M.QVX", 3},
      {Save::Customer, "TOKUIS1M.QVX", 0}, {Save::Customer, "TOKUIS3M.QVX", 2},
      {Save::Slip, "DHEADS1M.QVX", 0},     {Save::Slip, "DHEADS5M.QVX", 4},
  };
  const Snapshot saved = folder.snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mirror);
    Snapshot files = saved;
    std::string& mirror = files[c.mirror];
    ASSERT_GE(mirror.size(), 8u);
    ASSERT_NE(mirror.substr(0, 4), mirror.substr(4, 4));
    mirror.replace(0, 4, mirror.substr(4, 4));
    folder.restore(files);
    openLedgers();
    {
      testsupport::MessageBoxRecorder boxes;
      EXPECT_FALSE(save(c.save, true));
      std::vector<std::pair<std::string, plat::MsgIcon>> told;
      for (const plat::MessageBoxCall& box : boxes.shown) told.emplace_back(box.text, box.icon);
      EXPECT_EQ(told, (decltype(told){{testsupport::kKeysDamaged, plat::MsgIcon::Critical}}));
      EXPECT_EQ(folder.snapshot(), files);
      EXPECT_FALSE(testsupport::liveJournalAt(journalOf(c.save)));
    }

    // The key rebuild, as the management program runs it: no file of the ledgers' programs open.
    Fnc_CloseAllFiles();
    ASSERT_TRUE(Fnc_OpenKanriFiles());
    testsupport::RebuildRecorder progress;
    switch (c.save) {
      case Save::Product: ASSERT_TRUE(Fnc_SyouhinSearchRebuild(progress)); break;
      case Save::Customer: ASSERT_TRUE(Fnc_TokuisakiSearchRebuild(progress)); break;
      case Save::Slip: ASSERT_TRUE(Fnc_DenpyoSearchRebuild(progress)); break;
    }
    folder.reopen();
    openLedgers();
    testsupport::MessageBoxRecorder boxes;
    EXPECT_TRUE(save(c.save, true));
    for (const plat::MessageBoxCall& box : boxes.shown) EXPECT_NE(box.icon, plat::MsgIcon::Critical) << box.text;
    const idx::Table table = c.save == Save::Product    ? idx::productTable(c.table, false)
                             : c.save == Save::Customer ? idx::customerTable(c.table, false)
                                                        : idx::slipTable(c.table, false);
    const auto problems = idx::checkTable(table);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

}  // namespace
