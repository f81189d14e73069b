// The customer save and the number change on real files: what lands where, what is refused under
// the lock, damage in the tables, and the walk in number order.
#include <gtest/gtest.h>

#include "customer_ledger/core/customer_index.h"
#include "tests/customer_ledger/customer_fixture.h"
#include "tests/support/child.h"
#include "tests/support/record_lock_child.h"

using namespace dornhelm;
using customer::SaveOutcome;
using ledger::ChangeOutcome;

TEST_CHILD(customerHoldKanriRecord) { return testsupport::holdRecordLockChild(); }

namespace {

class CustomerStore : public ::testing::Test {
 protected:
  Folder folder;
};

std::string le32(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST_F(CustomerStore, ANewCustomerLandsInBothRecordsAndAllThreeTables) {
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  t.CompanyName = "丸山商事";
  t.ShopName = "本店";
  t.ShopCode = "123456789012";
  t2.Tel[0] = "03-1234-5678";
  t2.SimeDay = 20;
  t2.Flag[0] = 1;
  std::int32_t recNo = 0;
  ASSERT_EQ(customer::saveCustomer(recNo, "00012", t, t2), SaveOutcome::Saved);
  EXPECT_EQ(recNo, 1);

  // TOKUI: the shop code at 8, the number at 20, the shop name at 28, the company name at 48.
  const std::string tokui = folder.file("TOKUI.QVX");
  ASSERT_EQ(tokui.size(), 86u);  // the record's own bytes, as every record writer of the suite
  EXPECT_EQ(tokui.substr(8, 12), "123456789012");
  EXPECT_EQ(tokui.substr(20, 8), "00012   ");
  EXPECT_EQ(plat::sjis::decode(tokui.substr(28, 20)), "本店                ");
  EXPECT_EQ(plat::sjis::decode(tokui.substr(48, 20)), "丸山商事            ");
  // TOKUI2: the telephone at 108, the closing day at 318, the flags from 332.
  const std::string tokui2 = folder.file("TOKUI2.QVX");
  ASSERT_EQ(tokui2.size(), 342u);
  EXPECT_EQ(tokui2.substr(108, 20), "03-1234-5678        ");
  EXPECT_EQ(tokui2.substr(318, 2), std::string("\x14\0", 2));
  EXPECT_EQ(tokui2[332], '\x01');

  // KANRI record 2 counts it; records 29 to 31 each have one block in one region.
  const std::string kanri = folder.file("KANRI.QVX");
  EXPECT_EQ(kanri.substr(256 + 60, 4), le32(1));
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(kanri.substr(256 * (28 + t) + 60, 8), le32(1) + le32(1)) << t;
    const std::string table = folder.file("TOKUIS" + std::to_string(t + 1) + ".QVX");
    ASSERT_EQ(table.size(), 101u * 256) << t;
    EXPECT_EQ(table.substr(100 * 256 + 70, 4), le32(1)) << t;  // RecNo of the entry at 101
    EXPECT_EQ(folder.file("TOKUIS" + std::to_string(t + 1) + "M.QVX"), le32(101)) << t;
    const std::string dir = folder.file("TOKUIS" + std::to_string(t + 1) + "S.QVX");
    EXPECT_EQ(dir.substr(8, 8), le32(101) + le32(101)) << t;
  }
  EXPECT_EQ(cut(entryOf(0, 1).KeyText), "00012");
  EXPECT_EQ(cut(entryOf(1, 1).KeyText), "丸山商事");
  EXPECT_EQ(cut(entryOf(2, 1).KeyText), "本店");
  EXPECT_EQ(cut(entryOf(2, 1).CompanyName), "丸山商事");
  EXPECT_TRUE(tableProblems().empty());
}

TEST_F(CustomerStore, AReSaveRewritesUnchangedKeysInPlaceAndMovesAChangedOne) {
  for (int i = 1; i <= 5; ++i) Folder::add("0000" + std::to_string(i), "商事" + std::to_string(i), "支店" + std::to_string(i));
  const auto before = folder.files();
  auto [t, t2] = Folder::read(3);
  std::int32_t recNo = 3;

  // Unchanged keys: only TOKUI2 and the three entries' bytes may change, no mirror, block or counter.
  t2.Bikou[0] = "備考";
  ASSERT_EQ(customer::saveCustomer(recNo, "00003", t, t2), SaveOutcome::Saved);
  auto after = folder.files();
  for (const char* name : {"KANRI.QVX", "TOKUIS1M.QVX", "TOKUIS2M.QVX", "TOKUIS3M.QVX", "TOKUIS1S.QVX", "TOKUIS2S.QVX",
                           "TOKUIS3S.QVX", "TOKUIS1.QVX", "TOKUIS2.QVX", "TOKUIS3.QVX", "TOKUI.QVX"})
    EXPECT_EQ(after[name], before.at(name)) << name;
  EXPECT_NE(after["TOKUI2.QVX"], before.at("TOKUI2.QVX"));

  // A changed shop name moves the entry of table 2 only; tables 0 and 1 carry the new name in place.
  t.ShopName = "支店0";
  ASSERT_EQ(customer::saveCustomer(recNo, "00003", t, t2), SaveOutcome::Saved);
  after = folder.files();
  EXPECT_EQ(after["TOKUIS1M.QVX"], before.at("TOKUIS1M.QVX"));
  EXPECT_EQ(after["TOKUIS2M.QVX"], before.at("TOKUIS2M.QVX"));
  EXPECT_NE(after["TOKUIS3M.QVX"], before.at("TOKUIS3M.QVX"));
  std::int64_t pos = 0;
  EXPECT_EQ(cut(entryOf(0, 3).ShopName), "支店0");
  EXPECT_EQ(cut(entryOf(2, 3, &pos).KeyText), "支店0");
  EXPECT_EQ(pos, 101);  // now the lowest shop name
  EXPECT_EQ(Folder::kanri(KanriRec_Tokuisaki).Value1[0], 5);
  EXPECT_TRUE(tableProblems().empty());
}

// A new customer, or a stored one whose number was changed, may not take another's number; the
// check runs under the lock and nothing is written. A duplicate stored earlier stays editable.
TEST_F(CustomerStore, ANumberAnotherCustomerHasIsRefusedUnderTheLock) {
  Folder::add("00012", "丸山商事");
  Folder::add("00013", "川上商店");
  const auto before = folder.files();
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  t.CompanyName = "新規";
  std::int32_t recNo = 0;
  EXPECT_EQ(customer::saveCustomer(recNo, "00012", t, t2), SaveOutcome::Duplicate);
  EXPECT_EQ(recNo, 0);
  auto [stored, stored2] = Folder::read(2);
  recNo = 2;
  EXPECT_EQ(customer::saveCustomer(recNo, "00012", stored, stored2), SaveOutcome::Duplicate);
  EXPECT_EQ(folder.files(), before);
  // "12" is another text than "00012".
  recNo = 2;
  EXPECT_EQ(customer::saveCustomer(recNo, "12", stored, stored2), SaveOutcome::Saved);

  // Two customers under one number (stored before the rule): both can still be saved.
  Typ_Tokuisaki dup = Folder::read(1).first;
  dup.TokuisakiNo = "12";
  EXPECT_TRUE(records::writeAt(SLOT_TOKUI, 1, dup));
  ASSERT_TRUE(idx::put(idx::customerTable(0, false), codec::encode(customer::searchEntry(0, dup, 1))));
  auto [one, one2] = Folder::read(1);
  recNo = 1;
  one2.Bikou[0] = "x";
  EXPECT_EQ(customer::saveCustomer(recNo, "12", one, one2), SaveOutcome::Saved);
  EXPECT_TRUE(tableProblems().empty());
}

// Damage where the save must work fails it before anything is written: a mirror that leads to
// another customer's entry or to no block, and a blank directory record inside the block count.
TEST(CustomerStoreDamage, DamageInTheTablesFailsTheSaveWithNothingWritten) {
  struct Damage {
    const char* what;
    std::function<void(Folder&)> make;
    bool newCustomer;
    // Damage at the stored record's own entry (its mirror leads elsewhere, its block reaches past
    // the table's end) sends the clerk to the key rebuild; damage where a new entry goes fails.
    SaveOutcome outcome;
  };
  const Damage cases[] = {
      {"mirror of customer 2 in table 1 leads to customer 1's entry",
       [](Folder& f) {
         std::string m = f.file("TOKUIS2M.QVX");
         m.replace(4, 4, m.substr(0, 4));
         testsupport::writeFileBytes(f.data + "/TOKUIS2M.QVX", m);
       },
       false, SaveOutcome::KeysDamaged},
      {"mirror of customer 2 in table 0 leads past every block",
       [](Folder& f) {
         std::string m = f.file("TOKUIS1M.QVX");
         m.replace(4, 4, le32(4000));
         testsupport::writeFileBytes(f.data + "/TOKUIS1M.QVX", m);
       },
       false, SaveOutcome::KeysDamaged},
      {"directory record 1 of table 2 blank",
       [](Folder& f) {
         std::string d = f.file("TOKUIS3S.QVX");
         d.replace(0, 128, std::string(128, '\0'));
         testsupport::writeFileBytes(f.data + "/TOKUIS3S.QVX", d);
       },
       true, SaveOutcome::Failed},
  };
  for (const Damage& d : cases) {
    Folder f;
    Folder::add("00001", "A商事", "A店");
    Folder::add("00002", "B商事", "B店");
    d.make(f);
    const auto before = f.files();
    Typ_Tokuisaki t = Folder::read(2).first;
    Typ_Tokuisaki2 t2;
    t.ShopName = "C店";  // a changed key: the entry has to move
    t.CompanyName = "C商事";
    std::int32_t recNo = d.newCustomer ? 0 : 2;
    EXPECT_EQ(customer::saveCustomer(recNo, d.newCustomer ? "00003" : "00002", t, t2), d.outcome) << d.what;
    EXPECT_EQ(f.files(), before) << d.what;
  }
}

// A mirror of 0 (no entry in that table) places the entry afresh.
TEST_F(CustomerStore, ACustomerWithoutAnEntryGetsOne) {
  Folder::add("00001", "A商事", "A店");
  ASSERT_TRUE(idx::remove(idx::customerTable(1, false), 1));
  auto [t, t2] = Folder::read(1);
  std::int32_t recNo = 1;
  ASSERT_EQ(customer::saveCustomer(recNo, "00001", t, t2), SaveOutcome::Saved);
  EXPECT_EQ(cut(entryOf(1, 1).KeyText), "A商事");
  EXPECT_TRUE(tableProblems().empty());
}

TEST_F(CustomerStore, TheLockHeldByAnotherProgramFailsEverythingWithFilesUntouched) {
  Folder::add("00001", "A商事");
  const auto before = folder.files();
  auto child = testsupport::startChild("customerHoldKanriRecord", {folder.data + "/KANRI.QVX", "2"});
  ASSERT_TRUE(child.waitForLine("locked"));
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  t.CompanyName = "B商事";
  std::int32_t recNo = 0;
  EXPECT_EQ(customer::saveCustomer(recNo, "00002", t, t2), SaveOutcome::Failed);
  EXPECT_EQ(customer::changeCustomerNo(1, "00001", "00009"), ChangeOutcome::Failed);
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(folder.files(), before);
}

TEST_F(CustomerStore, RenumberingChangesTheNumberAndTableZeroOnly) {
  for (int i = 1; i <= 3; ++i) Folder::add("0000" + std::to_string(i), "商事" + std::to_string(i));
  const auto before = folder.files();

  EXPECT_EQ(customer::changeCustomerNo(2, "00002", "00001"), ChangeOutcome::Duplicate);
  EXPECT_EQ(customer::changeCustomerNo(2, "00009", "00007"), ChangeOutcome::ChangedAlready);
  EXPECT_EQ(folder.files(), before);

  // Another program edits the company name after the dialog read the record: the change keeps it.
  Typ_Tokuisaki edited = Folder::read(2).first;
  edited.BunruiCode = "0101";
  EXPECT_TRUE(records::writeAt(SLOT_TOKUI, 2, edited));
  const auto edited0 = folder.files();
  ASSERT_EQ(customer::changeCustomerNo(2, "00002", "00009"), ChangeOutcome::Changed);
  const auto after = folder.files();
  for (const char* same : {"TOKUI2.QVX", "TOKUIS2.QVX", "TOKUIS3.QVX", "TOKUIS2M.QVX", "TOKUIS3M.QVX", "TOKUIS2S.QVX",
                           "TOKUIS3S.QVX", "KANRI.QVX"})
    EXPECT_EQ(after.at(same), edited0.at(same)) << same;
  const Typ_Tokuisaki changed = Folder::read(2).first;
  EXPECT_EQ(cut(changed.TokuisakiNo), "00009");
  EXPECT_EQ(cut(changed.BunruiCode), "0101");
  std::int64_t pos = 0;
  EXPECT_EQ(cut(entryOf(0, 2, &pos).KeyText), "00009");
  EXPECT_EQ(pos, 103);  // behind 00001 and 00003
  EXPECT_TRUE(tableProblems().empty());
}

// The walk in number order crosses block ends: numbers saved in ascending order fill blocks of
// 100, so 150 customers lie in two blocks.
TEST_F(CustomerStore, FirstLastNextAndPreviousAcrossBlocks) {
  std::int32_t recNo = 0;
  EXPECT_TRUE(customer::Fnc_GetFirstLastTokuisaki(1, recNo));
  EXPECT_EQ(recNo, 0);
  char no[16];
  for (int i = 150; i >= 1; --i) {  // record 1 has the highest number
    std::snprintf(no, sizeof no, "%05d", i);
    Folder::add(no, "商事");
  }
  ASSERT_GE(Folder::kanri(KanriRec_TokuisakiTable).Value1[0], 2);
  EXPECT_TRUE(customer::Fnc_GetFirstLastTokuisaki(1, recNo));
  EXPECT_EQ(recNo, 150);
  EXPECT_TRUE(customer::Fnc_GetFirstLastTokuisaki(0, recNo));
  EXPECT_EQ(recNo, 1);
  // Forward through every customer and back again, each exactly once in number order.
  std::int32_t at = 150, next = 0;
  for (int n = 2; n <= 150; ++n) {
    ASSERT_TRUE(customer::nextPrevCustomer(at, true, next));
    ASSERT_EQ(next, 151 - n) << n;
    at = next;
  }
  EXPECT_TRUE(customer::nextPrevCustomer(at, true, next));
  EXPECT_EQ(next, 0);
  for (int n = 149; n >= 1; --n) {
    ASSERT_TRUE(customer::nextPrevCustomer(at, false, next));
    ASSERT_EQ(next, 151 - n) << n;
    at = next;
  }
  EXPECT_TRUE(customer::nextPrevCustomer(at, false, next));
  EXPECT_EQ(next, 0);
}

TEST_F(CustomerStore, TheEngineWrappersRemoveAndInsertUnderTheirNames) {
  for (int i = 1; i <= 3; ++i) Folder::add("0000" + std::to_string(i), "商事");
  std::int64_t pos = 0;
  entryOf(0, 2, &pos);
  std::int32_t block = 0;
  ASSERT_TRUE(Fnc_TokuisakiSearchFindBlockByPos(0, pos, block, 0));
  EXPECT_EQ(block, 1);
  EXPECT_FALSE(Fnc_TokuisakiSearchFindBlockByPos(0, 4000, block, 0));
  EXPECT_EQ(block, 1);
  ASSERT_TRUE(Fnc_OpenKanriWriteFile() && Fnc_OpenTokuisakiWriteFiles());
  EXPECT_FALSE(Fnc_TokuisakiSearchDelete(0, 4000, 1));
  EXPECT_TRUE(Fnc_TokuisakiSearchDelete(0, pos, 1));
  Typ_Tokuisaki c = Folder::read(2).first;
  c.TokuisakiNo = "00000";
  EXPECT_TRUE(Fnc_TokuisakiSearchInsert(0, customer::searchEntry(0, c, 2)));
  Fnc_CloseTokuisakiWriteFiles();
  Fnc_CloseKanriWriteFile();
  entryOf(0, 2, &pos);
  EXPECT_EQ(pos, 101);
  EXPECT_TRUE(tableProblems().empty());
}

}  // namespace
