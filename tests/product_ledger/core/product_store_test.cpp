// The product save and the number change on real files: what lands where, what is refused under
// the lock, damage in the tables, block placement, and the walk in number order.
#include <gtest/gtest.h>

#include <functional>

#include "common/index/rebuild.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/recfile.h"
#include "platform/core/sjis.h"
#include "product_ledger/core/product_index.h"
#include "tests/common/index/rebuild_recorder.h"
#include "tests/product_ledger/product_fixture.h"
#include "tests/support/child.h"
#include "tests/support/record_lock_child.h"

using namespace pratmoor;
using ledger::ChangeOutcome;
using product::SaveOutcome;

TEST_CHILD(productHoldKanriRecord) { return testsupport::holdRecordLockChild(); }

// The management program rebuilding the product tables: emptied, then each written whole.
TEST_CHILD(productKeyRebuild) {
  if (!Fnc_SetDataPaths(true) || !Fnc_OpenKanriFiles() || !Fnc_OpenSyouhinFiles()) return 1;
  testsupport::RebuildRecorder progress;
  return Fnc_SyouhinSearchRebuild(progress) ? 0 : 2;
}

namespace {

class ProductStore : public ::testing::Test {
 protected:
  Folder folder;
};

std::string number(int i) {
  char no[16];
  std::snprintf(no, sizeof no, "%05d", i);
  return no;
}

TEST_F(ProductStore, ANewProductLandsAtItsOffsetsAndInAllFourTables) {
  Typ_Syouhin g = Fnc_ClearSyouhin();
  g.Hinmei = "ボールペン";
  g.Kikaku = "0.5mm";
  g.SyouhinCode1 = "4901234567894";
  g.SyouhinCode2 = "BP-05";
  g.Iro = "黒";
  g.Irisu = 125;
  g.Size = "S";
  g.Tani = "本";
  g.GenTanka = Currency{123456 * 10000LL};
  g.BaiTanka = Currency{1980 * 10000LL};
  std::int32_t recNo = 0;
  ASSERT_EQ(product::saveProduct(recNo, "00012", g), SaveOutcome::Saved);
  EXPECT_EQ(recNo, 1);

  const std::string goods = folder.file("GOODS.QVX");
  ASSERT_EQ(goods.size(), 152u);  // the record's own bytes, as every record writer of the suite
  EXPECT_EQ(goods.substr(0, 8), std::string(8, '\0'));
  EXPECT_EQ(goods.substr(8, 13), "BP-05        ");
  EXPECT_EQ(goods.substr(21, 8), "00012   ");
  EXPECT_EQ(plat::sjis::decode(goods.substr(29, 25)), "ボールペン               ");
  EXPECT_EQ(goods.substr(54, 25), "0.5mm" + std::string(20, ' '));
  EXPECT_EQ(goods.substr(111, 4), le32(125));
  EXPECT_EQ(goods.substr(123, 8), std::string("\x00\xe4\x95\x49\x00\x00\x00\x00", 8));  // 1234560000
  EXPECT_EQ(goods.substr(139, 13), "4901234567894");

  // KANRI record 3 counts it; records 25 to 28 each have one block in one region.
  const std::string kanri = folder.file("KANRI.QVX");
  EXPECT_EQ(kanri.substr(2 * 256 + 60, 4), le32(1));
  const char* keys[] = {"00012", "4901234567894", "BP-05", "ボールペン"};
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(kanri.substr(256 * (24 + t) + 60, 8), le32(1) + le32(1)) << t;
    const std::string table = folder.file("GOODSS" + std::to_string(t + 1) + ".QVX");
    ASSERT_EQ(table.size(), 101u * 256) << t;
    EXPECT_EQ(table.substr(100 * 256 + 75, 4), le32(1)) << t;  // RecNo of the entry at 101
    EXPECT_EQ(plat::sjis::decode(table.substr(100 * 256 + 79, 25)), "ボールペン               ") << t;
    EXPECT_EQ(folder.file("GOODSS" + std::to_string(t + 1) + "M.QVX"), le32(101)) << t;
    const std::string dir = folder.file("GOODSS" + std::to_string(t + 1) + "S.QVX");
    EXPECT_EQ(dir.substr(8, 8), le32(101) + le32(101)) << t;
    EXPECT_EQ(cut(plat::sjis::decode(dir.substr(16, 25))), keys[t]) << t;
    EXPECT_EQ(cut(plat::sjis::decode(dir.substr(41, 25))), keys[t]) << t;
    EXPECT_EQ(cut(entryOf(t, 1).KeyText), keys[t]) << t;
  }
  EXPECT_TRUE(tableProblems().empty());
}

TEST_F(ProductStore, AReSaveRewritesUnchangedKeysInPlaceAndMovesAChangedOne) {
  for (int i = 1; i <= 5; ++i) Folder::add(number(i), "品" + std::to_string(i), "C" + std::to_string(i), "D");
  const auto before = folder.files();
  Typ_Syouhin g = Folder::read(3);
  std::int32_t recNo = 3;

  // Unchanged keys: only GOODS changes; no entry, mirror, block or counter.
  g.Iro = "赤";
  g.Reserved = "KEPT8BYT";  // bytes the editor never shows are written as the buffer holds them
  ASSERT_EQ(product::saveProduct(recNo, number(3), g), SaveOutcome::Saved);
  auto after = folder.files();
  for (const auto& [name, bytes] : before) {
    if (name != "GOODS.QVX") {
      EXPECT_EQ(after[name], bytes) << name;
    }
  }
  EXPECT_EQ(after["GOODS.QVX"].substr(2 * 256, 8), "KEPT8BYT");
  EXPECT_EQ(after["GOODS.QVX"].substr(2 * 256 + 104, 2), "\x90\xd4");  // 赤 in Shift-JIS

  // A changed name rewrites tables 0 to 2 in place with the new name and moves table 3's entry.
  g.Hinmei = "あ品";
  ASSERT_EQ(product::saveProduct(recNo, number(3), g), SaveOutcome::Saved);
  after = folder.files();
  for (const char* same : {"GOODSS1M.QVX", "GOODSS2M.QVX", "GOODSS3M.QVX", "GOODSS1S.QVX", "GOODSS2S.QVX",
                           "GOODSS3S.QVX", "KANRI.QVX"})
    EXPECT_EQ(after[same], before.at(same)) << same;
  EXPECT_NE(after["GOODSS4M.QVX"], before.at("GOODSS4M.QVX"));
  for (int t = 0; t < 3; ++t) {
    std::int64_t pos = 0;
    EXPECT_EQ(cut(entryOf(t, 3, &pos).Hinmei), "あ品") << t;
    EXPECT_EQ(pos, 103) << t;
  }
  std::int64_t pos = 0;
  EXPECT_EQ(cut(entryOf(3, 3, &pos).KeyText), "あ品");
  EXPECT_EQ(pos, 101);  // now the lowest name
  EXPECT_EQ(Folder::kanri(KanriRec_Syouhin).Value1[0], 5);
  EXPECT_TRUE(tableProblems().empty());
}

// A new product, or a stored one whose number was changed, may not take another's number; the
// check runs under the lock and nothing is written. A duplicate stored earlier stays editable.
TEST_F(ProductStore, ANumberAnotherProductHasIsRefusedUnderTheLock) {
  Folder::add("00012", "鉛筆");
  Folder::add("00013", "消しゴム");
  const auto before = folder.files();
  Typ_Syouhin g = Fnc_ClearSyouhin();
  g.Hinmei = "新規";
  std::int32_t recNo = 0;
  EXPECT_EQ(product::saveProduct(recNo, "00012", g), SaveOutcome::Duplicate);
  EXPECT_EQ(recNo, 0);
  Typ_Syouhin stored = Folder::read(2);
  recNo = 2;
  EXPECT_EQ(product::saveProduct(recNo, "00012", stored), SaveOutcome::Duplicate);
  EXPECT_EQ(folder.files(), before);
  // "12" is another text than "00012".
  recNo = 2;
  EXPECT_EQ(product::saveProduct(recNo, "12", stored), SaveOutcome::Saved);

  // Two products under one number (stored before the rule): both can still be saved.
  Typ_Syouhin dup = Folder::read(1);
  dup.SyouhinNo = "12";
  EXPECT_TRUE(records::writeAt(SLOT_GOODS, 1, dup));
  ASSERT_TRUE(idx::put(idx::productTable(0, false), codec::encode(product::searchEntry(0, dup, 1))));
  Typ_Syouhin one = Folder::read(1);
  one.Iro = "青";
  recNo = 1;
  EXPECT_EQ(product::saveProduct(recNo, "12", one), SaveOutcome::Saved);
  EXPECT_TRUE(tableProblems().empty());

  // An entry of the number that names no record (damaged, 0) still holds the number for a new
  // product: none is stored beside it, whether the number comes from the box or the entry dialog.
  std::int64_t pos = 0;
  entryOf(0, Folder::add("00020", "定規"), &pos);
  std::string table = folder.file("GOODSS1.QVX");
  table.replace(static_cast<std::size_t>(pos - 1) * 256 + 75, 4, le32(0));
  testsupport::writeFileBytes(folder.data + "/GOODSS1.QVX", table);
  const auto damaged = folder.files();
  bool taken = false;
  EXPECT_TRUE(product::numberTaken("00020", 0, taken));
  EXPECT_TRUE(taken);
  recNo = 0;
  EXPECT_EQ(product::saveProduct(recNo, "00020", g), SaveOutcome::Duplicate);
  EXPECT_EQ(folder.files(), damaged);
}

// Damage where the save must work fails it before anything is written: a stale mirror position
// that leads to another product's entry or to no block, a blank directory record inside the
// block count, and a search table whose file ends inside a block the save works on.
TEST(ProductStoreDamage, DamageInTheTablesFailsTheSaveWithNothingWritten) {
  struct Damage {
    const char* what;
    std::function<void(Folder&)> make;
    bool newProduct;
    // Damage at the stored record's own entry (its mirror leads elsewhere, its block reaches past
    // the table's end) sends the clerk to the key rebuild; damage where a new entry goes fails.
    SaveOutcome outcome;
  };
  // The search table's file ends behind position `last`: the entries after it are lost.
  const auto cutTable = [](Folder& f, const char* name, int last) {
    testsupport::writeFileBytes(f.data + "/" + name, f.file(name).substr(0, static_cast<std::size_t>(last) * 256));
  };
  const auto mirror = [](Folder& f, const char* name, const std::string& value) {
    std::string m = f.file(name);
    m.replace(4, 4, value);
    testsupport::writeFileBytes(f.data + "/" + name, m);
  };
  const Damage cases[] = {
      {"mirror of product 2 in table 3 leads to product 1's entry",
       [&](Folder& f) { mirror(f, "GOODSS4M.QVX", f.file("GOODSS4M.QVX").substr(0, 4)); }, false,
       SaveOutcome::KeysDamaged},
      {"mirror of product 2 in table 0 leads to product 1's entry, key unchanged",
       [&](Folder& f) { mirror(f, "GOODSS1M.QVX", f.file("GOODSS1M.QVX").substr(0, 4)); }, false,
       SaveOutcome::KeysDamaged},
      {"mirror of product 2 in table 1 leads past every block",
       [&](Folder& f) { mirror(f, "GOODSS2M.QVX", le32(4000)); }, false, SaveOutcome::KeysDamaged},
      {"directory record 1 of table 2 blank",
       [](Folder& f) {
         std::string d = f.file("GOODSS3S.QVX");
         d.replace(0, 128, std::string(128, '\0'));
         testsupport::writeFileBytes(f.data + "/GOODSS3S.QVX", d);
       },
       true, SaveOutcome::Failed},
      {"table 0 cut short inside the block a new number goes to", [&](Folder& f) { cutTable(f, "GOODSS1.QVX", 101); },
       true, SaveOutcome::Failed},
      {"table 3 cut short behind product 2's entry, inside its block",
       [&](Folder& f) {
         Folder::add("00003", "Z品");
         cutTable(f, "GOODSS4.QVX", 102);
       },
       false, SaveOutcome::KeysDamaged},
  };
  for (const Damage& d : cases) {
    Folder f;
    Folder::add("00001", "A品", "A1", "A2");
    Folder::add("00002", "B品", "B1", "B2");
    d.make(f);
    const auto before = f.files();
    Typ_Syouhin g = Folder::read(2);
    g.Hinmei = "C品";  // a changed key: table 3's entry has to move
    g.SyouhinCode2 = "C2";
    std::int32_t recNo = d.newProduct ? 0 : 2;
    EXPECT_EQ(product::saveProduct(recNo, d.newProduct ? "00003" : "00002", g), d.outcome) << d.what;
    EXPECT_EQ(f.files(), before) << d.what;
  }
}

// A mirror of 0 (no entry in that table) places the entry afresh.
TEST_F(ProductStore, AProductWithoutAnEntryGetsOne) {
  Folder::add("00001", "A品", "A1");
  ASSERT_TRUE(idx::remove(idx::productTable(1, false), 1));
  EXPECT_EQ(folder.file("GOODSS2M.QVX"), le32(0));
  Typ_Syouhin g = Folder::read(1);
  std::int32_t recNo = 1;
  ASSERT_EQ(product::saveProduct(recNo, "00001", g), SaveOutcome::Saved);
  EXPECT_EQ(cut(entryOf(1, 1).KeyText), "A1");
  EXPECT_TRUE(tableProblems().empty());
}

TEST_F(ProductStore, TheLockHeldByAnotherProgramFailsEverythingWithFilesUntouched) {
  Folder::add("00001", "A品");
  const auto before = folder.files();
  auto child = testsupport::startChild("productHoldKanriRecord", {folder.data + "/KANRI.QVX", "3"});
  ASSERT_TRUE(child.waitForLine("locked"));
  Typ_Syouhin g = Fnc_ClearSyouhin();
  g.Hinmei = "B品";
  std::int32_t recNo = 0;
  EXPECT_EQ(product::saveProduct(recNo, "00002", g), SaveOutcome::Failed);
  g = Folder::read(1);
  g.Iro = "赤";
  recNo = 1;
  EXPECT_EQ(product::saveProduct(recNo, "00001", g), SaveOutcome::Failed);
  EXPECT_EQ(product::changeProductNo(1, "00001", "00009"), ChangeOutcome::Failed);
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  EXPECT_EQ(folder.files(), before);
  // The customer ledger's lock (record 2) does not stand in the way.
  auto customers = testsupport::startChild("productHoldKanriRecord", {folder.data + "/KANRI.QVX", "2"});
  ASSERT_TRUE(customers.waitForLine("locked"));
  recNo = 1;
  EXPECT_EQ(product::saveProduct(recNo, "00001", g), SaveOutcome::Saved);
  customers.say("go");
  EXPECT_EQ(customers.wait(), 0);
}

// The product program keeps its files open and mapped from one save to the next. Another program
// changes them between two saves: the key rebuild cuts the name table to fewer regions than the
// renamed products had spread it over, and empties the mirrors and directories before writing
// them again. The next save learns every length afresh under the lock: a failed one puts back
// exactly the files the rebuild left, and one that lands appends behind the rebuilt table's end,
// the tables sound. Closing the set leaves no file of it in use, as
// data maintenance, which replaces or empties files only when no program has them open, expects.
TEST_F(ProductStore, SavesThroughFilesKeptOpenMeetAnotherProgramsRebuildBetweenThem) {
  for (int i = 1; i <= 150; ++i) Folder::add(number(i), "B品");
  for (std::int32_t r = 101; r <= 150; ++r) {  // block 2 of the name table empties; its region stays
    Typ_Syouhin g = Folder::read(r);
    g.Hinmei = "A品";
    ASSERT_EQ(product::saveProduct(r, number(r), g), SaveOutcome::Saved);
  }
  const std::size_t before = folder.file("GOODSS4.QVX").size();
  auto rebuild = testsupport::startChild("productKeyRebuild", {},
                                         {std::string(plat::kProgramDirEnv) + "=" + folder.prog});
  ASSERT_EQ(rebuild.wait(60000), 0);
  ASSERT_LT(folder.file("GOODSS4.QVX").size(), before);

  // A save that fails at the name table's write puts back the files as the rebuild left them,
  // their lengths too: the bytes put back are those read under this save's lock.
  const auto rebuilt = folder.files();
  Typ_Syouhin g = Fnc_ClearSyouhin();
  g.Hinmei = "C品";
  std::int32_t recNo = 0;
  {
    plat::FaultFileSystem failing;
    failing.armAt(plat::FaultFileSystem::Mode::Fail, "write GOODSS4.QVX");
    plat::ScopedFileSystem use(failing);
    EXPECT_EQ(product::saveProduct(recNo, number(151), g), SaveOutcome::Failed);
    EXPECT_TRUE(failing.failed());
  }
  EXPECT_EQ(folder.files(), rebuilt);
  ASSERT_EQ(product::saveProduct(recNo, number(151), g), SaveOutcome::Saved);
  EXPECT_EQ(recNo, 151);
  EXPECT_TRUE(tableProblems().empty());
  for (std::int32_t r = 1; r <= 151; ++r)
    ASSERT_EQ(cut(entryOf(3, r).KeyText), r == 151 ? "C品" : r > 100 ? "A品" : "B品") << r;
  std::int64_t last = 0;
  entryOf(3, 151, &last);
  EXPECT_EQ(folder.file("GOODSS4.QVX").size(), static_cast<std::size_t>(last) * 256);

  const std::vector<std::string> set{Gbl_GoodsPath, Gbl_GoodsTablePath[3], Gbl_GoodsMirrorPath[3],
                                     Gbl_GoodsRecordPath[3], Gbl_KanriPath};
  for (const std::string& f : set) EXPECT_TRUE(plat::isFileInUse(f)) << f;
  Fnc_CloseAllFiles();
  for (const std::string& f : set) EXPECT_FALSE(plat::isFileInUse(f)) << f;
}

TEST_F(ProductStore, RenumberingChangesTheNumberAndTableZeroOnly) {
  for (int i = 1; i <= 3; ++i) Folder::add(number(i), "品" + std::to_string(i), "C" + std::to_string(i));
  const auto before = folder.files();

  EXPECT_EQ(product::changeProductNo(2, "00002", "00001"), ChangeOutcome::Duplicate);
  EXPECT_EQ(product::changeProductNo(2, "00009", "00007"), ChangeOutcome::ChangedAlready);
  EXPECT_EQ(folder.files(), before);

  // Another program edits the colour after the dialog read the record: the change keeps it.
  Typ_Syouhin edited = Folder::read(2);
  edited.Iro = "緑";
  EXPECT_TRUE(records::writeAt(SLOT_GOODS, 2, edited));
  const auto edited0 = folder.files();
  ASSERT_EQ(product::changeProductNo(2, "00002", "00009"), ChangeOutcome::Changed);
  const auto after = folder.files();
  for (const auto& [name, bytes] : edited0) {
    if (name != "GOODS.QVX" && name != "GOODSS1.QVX" && name != "GOODSS1M.QVX" && name != "GOODSS1S.QVX") {
      EXPECT_EQ(after.at(name), bytes) << name;
    }
  }
  const Typ_Syouhin changed = Folder::read(2);
  EXPECT_EQ(cut(changed.SyouhinNo), "00009");
  EXPECT_EQ(cut(changed.Iro), "緑");
  std::int64_t pos = 0;
  EXPECT_EQ(cut(entryOf(0, 2, &pos).KeyText), "00009");
  EXPECT_EQ(pos, 103);  // behind 00001 and 00003
  EXPECT_EQ(Folder::kanri(KanriRec_Syouhin).Value1[0], 3);
  EXPECT_TRUE(tableProblems().empty());
}

// Rising numbers fill the last block to 100 and then start the next region; a number below the
// last of a full last block moves that last entry into the new block; renumbering a product that
// is alone in its block drops the block.
TEST_F(ProductStore, BlocksAreStartedSplitAndDroppedAsNumbersArrive) {
  for (int i = 1; i <= 101; ++i) Folder::add(number(i * 10), "品");
  idx::Block b1, b2;
  const idx::Table t0 = idx::productTable(0, false);
  ASSERT_TRUE(idx::readBlock(t0, 1, b1) && idx::readBlock(t0, 2, b2));
  EXPECT_EQ(b1.startPos, 101);
  EXPECT_EQ(b1.endPos, 200);
  EXPECT_EQ(b2.startPos, 301);
  EXPECT_EQ(b2.endPos, 301);
  EXPECT_EQ(Folder::kanri(KanriRec_SyouhinTable).Value1[0], 2);
  EXPECT_EQ(Folder::kanri(KanriRec_SyouhinTable).Value1[1], 2);
  EXPECT_TRUE(tableProblems().empty());

  // Renumbering the product alone in block 2 to a number inside block 1: block 2 leaves the
  // directory, block 1 is full (100 in the last block), so its last entry moves to a new block.
  ASSERT_EQ(product::changeProductNo(101, number(1010), number(5)), ChangeOutcome::Changed);
  std::int64_t pos = 0;
  entryOf(0, 101, &pos);
  EXPECT_EQ(pos, 101);
  entryOf(0, 100, &pos);  // 01000, the former last of block 1
  EXPECT_EQ(pos, 501);
  EXPECT_EQ(Folder::kanri(KanriRec_SyouhinTable).Value1[0], 2);
  EXPECT_EQ(Folder::kanri(KanriRec_SyouhinTable).Value1[1], 3);  // regions are never handed back
  EXPECT_TRUE(tableProblems().empty());
}

// The walk in number order crosses block ends: numbers saved in ascending order fill blocks of
// 100, so 150 products lie in two blocks.
TEST_F(ProductStore, FirstLastNextAndPreviousAcrossBlocks) {
  std::int32_t recNo = 0;
  EXPECT_TRUE(product::Fnc_GetFirstLastSyouhin(1, recNo));
  EXPECT_EQ(recNo, 0);
  for (int i = 150; i >= 1; --i) Folder::add(number(i), "品");  // record 1 has the highest number
  ASSERT_GE(Folder::kanri(KanriRec_SyouhinTable).Value1[0], 2);
  EXPECT_TRUE(product::Fnc_GetFirstLastSyouhin(1, recNo));
  EXPECT_EQ(recNo, 150);
  EXPECT_TRUE(product::Fnc_GetFirstLastSyouhin(0, recNo));
  EXPECT_EQ(recNo, 1);
  std::int32_t at = 150, next = 0;
  for (int n = 2; n <= 150; ++n) {
    ASSERT_TRUE(product::nextPrevProduct(at, true, next));
    ASSERT_EQ(next, 151 - n) << n;
    at = next;
  }
  EXPECT_TRUE(product::nextPrevProduct(at, true, next));
  EXPECT_EQ(next, 0);
  for (int n = 149; n >= 1; --n) {
    ASSERT_TRUE(product::nextPrevProduct(at, false, next));
    ASSERT_EQ(next, 151 - n) << n;
    at = next;
  }
  EXPECT_TRUE(product::nextPrevProduct(at, false, next));
  EXPECT_EQ(next, 0);
}

TEST_F(ProductStore, TheEngineWrappersRemoveAndLocateUnderTheirNames) {
  for (int i = 1; i <= 3; ++i) Folder::add(number(i), "品");
  std::int64_t pos = 0;
  entryOf(0, 2, &pos);
  std::int32_t block = 7;
  ASSERT_TRUE(Fnc_SyouhinSearchLocate(0, pos, block, 0));
  EXPECT_EQ(block, 1);
  block = 7;
  EXPECT_FALSE(Fnc_SyouhinSearchLocate(0, 4000, block, 0));  // no block holds it: damage, reported
  EXPECT_EQ(block, 7);
  EXPECT_FALSE(Fnc_SyouhinSearchLocate(4, pos, block, 0));
  ASSERT_TRUE(Fnc_OpenKanriWriteFile() && Fnc_OpenSyouhinWriteFiles());
  ASSERT_TRUE(Fnc_SyouhinSearchLocate(0, pos, block, 1));
  EXPECT_FALSE(Fnc_SyouhinSearchRemove(0, 4000, 1));
  EXPECT_TRUE(Fnc_SyouhinSearchRemove(0, pos, block));
  Fnc_CloseSyouhinWriteFiles();
  Fnc_CloseKanriWriteFile();
  entryOf(0, 2, &pos);
  EXPECT_EQ(pos, 0);
  idx::Block b;
  ASSERT_TRUE(idx::readBlock(idx::productTable(0, false), 1, b));
  EXPECT_EQ(b.endPos, 102);
  EXPECT_EQ(cut(plat::sjis::decode(b.dir.substr(41, 25))), "00003");  // bounds stay exact
  EXPECT_TRUE(idx::checkTable(idx::productTable(0, false)).empty());
}

}  // namespace
