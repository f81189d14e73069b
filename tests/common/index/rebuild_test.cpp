// Rebuilding the product and customer search tables from their master files: the same answers as
// the tables that saving kept, each record indexed once, the progress shown, a stop request, a
// failing step and another program holding the ledger's lock; the keys made from the stored bytes
// against the way a save makes them, over every double-byte code.
#include "common/index/rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <tuple>
#include <utility>

#include <unistd.h>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_ledger.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/index/rebuild_mark.h"
#include "common/index/search.h"
#include "platform/core/sjis.h"
#include "tests/common/foundation/data_folder_fixture.h"
#include "tests/common/index/index_fixture.h"
#include "tests/common/index/rebuild_recorder.h"
#include "tests/support/msgbox_recorder.h"

namespace {

using Recorder = testsupport::RebuildRecorder;

// One ledger as the tests see it.
struct Ledger {
  const char* name;
  std::int32_t dataSetRec;
  int tables;
  idx::Table (*table)(int, bool);
  bool (*rebuild)(RebuildProgress&);
  const char* prefix;
};
const Ledger kProducts{"products",        KanriRec_Syouhin,         4,
                       idx::productTable, Fnc_SyouhinSearchRebuild, "商品検索キー再構築中("};
const Ledger kCustomers{"customers",        KanriRec_Tokuisaki,         3,
                        idx::customerTable, Fnc_TokuisakiSearchRebuild, "得意先検索キー再構築中("};

class RebuildTest : public ::testing::Test {
 protected:
  RebuildTest() {
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    EXPECT_TRUE(Fnc_OpenKanriFiles());
    EXPECT_TRUE(Fnc_OpenSyouhinFiles());
    EXPECT_TRUE(Fnc_OpenTokuisakiFiles());
  }
  ~RebuildTest() override { Gbl_ReNewStop = 0; }

  static void setCount(const Ledger& l, std::int32_t n) {
    Typ_Kanri k;
    ASSERT_TRUE(records::readAt(SLOT_KANRI, l.dataSetRec, k));
    k.Value1[0] = n;
    ASSERT_TRUE(records::writeAt(SLOT_KANRI, l.dataSetRec, k));
  }

  static void putProduct(std::int32_t n, const std::string& no, const std::string& code1, const std::string& code2,
                         const std::string& name) {
    Typ_Syouhin s = Fnc_ClearSyouhin();
    s.SyouhinNo = no;
    s.SyouhinCode1 = code1;
    s.SyouhinCode2 = code2;
    s.Hinmei = name;
    ASSERT_TRUE(records::writeAt(SLOT_GOODS, n, s));
  }
  // A customer as a save leaves it: its record in TOKUI, its second part in TOKUI2.
  static void putCustomer(std::int32_t n, const std::string& no, const std::string& company, const std::string& shop) {
    Typ_Tokuisaki c = Fnc_ClearTokuisaki();
    c.TokuisakiNo = no;
    c.CompanyName = company;
    c.ShopName = shop;
    ASSERT_TRUE(records::writeAt(SLOT_TOKUI, n, c));
    ASSERT_TRUE(records::writeAt(SLOT_TOKUI2, n, Fnc_ClearTokuisaki2()));
  }

  // The entries a save of master record n writes, one per table.
  static std::vector<std::string> savedEntries(const Ledger& l, std::int32_t n) {
    std::vector<std::string> out;
    if (&l == &kProducts) {
      Typ_Syouhin s;
      EXPECT_TRUE(Fnc_ReadSyouhin(n, s));
      for (const std::string* key : {&s.SyouhinNo, &s.SyouhinCode1, &s.SyouhinCode2, &s.Hinmei}) {
        Typ_SyouhinSearch e = Fnc_ClearSyouhinSearch();
        e.KeyText = *key;
        e.RecNo = n;
        e.Hinmei = s.Hinmei;
        out.push_back(codec::encode(e));
      }
    } else {
      Typ_Tokuisaki c;
      Typ_Tokuisaki2 c2;
      EXPECT_TRUE(Fnc_ReadTokuisaki(n, c, c2));
      for (const std::string* key : {&c.TokuisakiNo, &c.CompanyName, &c.ShopName}) {
        Typ_TokuisakiSearch e = Fnc_ClearTokuisakiSearch();
        e.KeyText = *key;
        e.RecNo = n;
        e.CompanyName = c.CompanyName;
        e.ShopName = c.ShopName;
        out.push_back(codec::encode(e));
      }
    }
    return out;
  }

  // Saves of master record n as the ledger programs make them, under the ledger's write set.
  static void save(const Ledger& l, std::int32_t n) {
    auto entries = savedEntries(l, n);
    for (int t = 0; t < l.tables; ++t) ASSERT_TRUE(idx::put(l.table(t, true), entries[t])) << l.name << " " << n;
  }

  static void openWrite(const Ledger& l) {
    ASSERT_TRUE(&l == &kProducts ? Fnc_OpenSyouhinWriteFiles() : Fnc_OpenTokuisakiWriteFiles());
    ASSERT_TRUE(Fnc_OpenKanriWriteFile());
  }
  static void closeWrite(const Ledger& l) {
    &l == &kProducts ? Fnc_CloseSyouhinWriteFiles() : Fnc_CloseTokuisakiWriteFiles();
    Fnc_CloseKanriWriteFile();
  }

  testsupport::DataFolder folder;
};

using Hit = std::tuple<std::string, std::string, std::int32_t>;  // key, name, record

struct Answer {
  std::vector<std::string> keys;  // in order
  std::vector<Hit> hits;          // sorted: equal keys need not keep their order across layouts
  bool operator==(const Answer&) const = default;
};

Answer ask(const Ledger& l, int kind, int mode, const std::string& text) {
  LedgerHits h;
  std::int32_t n = 0;
  bool ok = &l == &kProducts ? Fnc_SearchSyouhin(static_cast<std::int16_t>(kind), 0, mode, text, h, n)
                             : Fnc_SearchTokuisaki(static_cast<std::int16_t>(kind), 0, mode, text, h, n);
  EXPECT_TRUE(ok);
  Answer a;
  for (std::int32_t i = 0; i < n; ++i) {
    a.keys.push_back(h.keyTexts[i]);
    a.hits.emplace_back(h.keyTexts[i], h.names[i], h.recNos[i]);
  }
  std::sort(a.hits.begin(), a.hits.end());
  return a;
}

std::string firstChar(const std::string& s) {
  std::size_t n = s.empty() ? 0 : 1;
  while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return s.substr(0, n);
}

// Every search worth asking of a ledger: each mode from nothing and from every key and key prefix.
std::vector<Answer> everyAnswer(const Ledger& l) {
  std::vector<Answer> out;
  for (int kind = 0; kind < l.tables; ++kind) {
    std::vector<std::string> texts{""};
    for (const std::string& k : ask(l, kind, 2, "").keys) {
      texts.push_back(k);
      texts.push_back(firstChar(k));
    }
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    for (const std::string& text : texts)
      for (int mode : {0, 1, 2}) {
        Answer a = ask(l, kind, mode, text);
        if (mode == 0) a.hits.clear();  // which of equal keys comes first depends on the layout
        out.push_back(std::move(a));
      }
  }
  return out;
}

void expectSound(const Ledger& l) {
  for (int t = 0; t < l.tables; ++t) {
    auto problems = idx::checkTable(l.table(t, false));
    EXPECT_TRUE(problems.empty()) << l.name << " table " << t << ": " << ::testing::PrintToString(problems);
  }
}


// The key a save stores for a master field, as the rebuild made it before it took the bytes as
// they stand: single-byte fields as they are (the cleared key's own bytes where equal), every other
// field decoded and assigned to the cleared key. Padded here to the width, as the tables read a
// shorter key.
std::string keyAsASaveMakesIt(const codec::Text& cleared, std::size_t width, std::string_view raw) {
  bool ascii = true, single = true;
  for (char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) ascii = false;
    if (c >= 0x80 && (c < 0xA1 || c > 0xDF)) single = false;
  }
  std::string key;
  const std::string* kept = cleared.unchangedBytes(width);
  if (!single)
    key = assignedFieldBytes(cleared, plat::sjis::decode(raw), width);
  else
    key = ascii && kept && raw == static_cast<const std::string&>(cleared) ? *kept : std::string(raw.substr(0, width));
  key.resize(width, ' ');
  return key;
}

TEST(KeyMakerTest, EveryDoubleByteCodeGivesTheKeyASaveStores) {
  const std::size_t width = static_cast<std::size_t>(idx::productTable(3, false).keyWidth);
  codec::Text readNuls;
  readNuls.setRead(std::string(width, '\0'));
  const std::vector<std::pair<const char*, codec::Text>> templates{
      {"the cleared entry's key", Fnc_ClearSyouhinSearch().KeyText}, {"blanks", std::string(width, ' ')},
      {"NULs as read from a file", readNuls}};
  // Every code of the two-byte ranges: alone, between single-byte characters, after a code that the
  // converter gives back in another form, as the last whole character of the width, cut by the
  // width, repeated past it, and with the blanks or NULs a master field holds behind it.
  std::vector<std::string> fields;
  for (const std::string& c : indextest::everyDoubleByteCode()) {
    std::string thirteen;
    for (int i = 0; i < 13; ++i) thirteen += c;
    fields.insert(fields.end(), {c, "A" + c + "\xB1z", "\xED\x40" + c, std::string(width - 2, 'x') + c,
                                 std::string(width - 1, 'x') + c, thirteen, c + std::string(width - 2, ' '),
                                 c + std::string(width - 2, '\0'), "\x82\xA0" + c + "\x81"});
  }
  for (const auto& [what, cleared] : templates) {
    SCOPED_TRACE(what);
    KeyMaker maker(cleared, width);
    std::size_t differing = 0;
    for (const std::string& f : fields) {
      std::string made(maker.keyBytes(f));
      made.resize(width, ' ');
      if (made != keyAsASaveMakesIt(cleared, width, f) && ++differing <= 5)
        ADD_FAILURE() << "field " << ::testing::PrintToString(f) << ": " << ::testing::PrintToString(made);
    }
    EXPECT_EQ(differing, 0u);
    // Single-byte fields and the cleared key itself, as before.
    for (const std::string& f : {std::string(width, ' '), std::string(width, '\0'), std::string("123"), std::string("\xB1\xB2")}) {
      std::string made(maker.keyBytes(f));
      made.resize(width, ' ');
      EXPECT_EQ(made, keyAsASaveMakesIt(cleared, width, f));
    }
  }
}

}  // namespace

TEST_F(RebuildTest, RebuiltTablesAnswerEverySearchAsTheSavedOnes) {
  std::mt19937 rng(20090105);
  auto pick = [&](const std::vector<std::string>& v) {
    return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
  };
  const std::vector<std::string> names{"えんぴつ", "ボールペン", "消しゴム", "ノート", "", "A4用紙"};
  const std::vector<std::string> companies{"山田商事", "川田物産", "", "丸海ストア"};
  auto number = [&](const char* prefix) {
    return prefix + std::to_string(std::uniform_int_distribution<int>(1, 400)(rng));
  };
  constexpr std::int32_t kRecords = 450;

  for (const Ledger* l : {&kProducts, &kCustomers}) {
    SCOPED_TRACE(l->name);
    auto write = [&](std::int32_t n) {
      if (l == &kProducts)
        putProduct(n, number("P"), number(""), pick({"", "4901", "4902"}), pick(names));
      else
        putCustomer(n, number("C"), pick(companies), pick({"本店", "駅前店", "", "北店"}));
    };
    setCount(*l, kRecords);
    std::vector<std::int32_t> order(kRecords);
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), rng);
    openWrite(*l);
    for (std::int32_t n : order) {
      write(n);
      save(*l, n);
    }
    // Changed keys move entries between blocks; a removed entry comes back later.
    for (int i = 0; i < 300; ++i) {
      std::int32_t n = order[std::uniform_int_distribution<std::size_t>(0, order.size() - 1)(rng)];
      if (i % 5 == 0) {
        for (int t = 0; t < l->tables; ++t) ASSERT_TRUE(idx::remove(l->table(t, true), n));
        save(*l, n);
      } else {
        write(n);
        save(*l, n);
      }
    }
    closeWrite(*l);
    expectSound(*l);
    const std::vector<Answer> before = everyAnswer(*l);
    ASSERT_EQ(ask(*l, 0, 2, "").keys.size(), static_cast<std::size_t>(kRecords));

    // Rebuilt over the saved tables: the rebuild empties them itself, under its lock.
    Recorder progress;
    ASSERT_TRUE(l->rebuild(progress));
    expectSound(*l);
    for (int t = 0; t < l->tables; ++t) EXPECT_EQ(ask(*l, t, 2, "").keys.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(everyAnswer(*l), before);
  }
}

TEST_F(RebuildTest, ProgressShowsTheTruncatedPercentOfEachRecord) {
  struct Case {
    const Ledger* ledger;
    std::int32_t count;
    std::vector<std::string> captions;
    int max;
  } cases[] = {
      {&kProducts, 0, {}, 2},
      {&kProducts, 1, {"商品検索キー再構築中(100%)"}, 2},
      {&kProducts, 3, {"商品検索キー再構築中(33%)", "商品検索キー再構築中(66%)", "商品検索キー再構築中(100%)"}, 3},
      {&kCustomers,
       3,
       {"得意先検索キー再構築中(33%)", "得意先検索キー再構築中(66%)", "得意先検索キー再構築中(100%)"},
       3},
  };
  // A caption is shown when its text changes only: records 29 and 57 of 100 show 28% and 56% as
  // the records before them do (and record 58 shows 57%), so 100 records show 98 captions.
  Case many{&kProducts, 100, {}, 100};
  for (int percent = 1; percent <= 100; ++percent)
    if (percent != 29 && percent != 58) many.captions.push_back("商品検索キー再構築中(" + std::to_string(percent) + "%)");
  for (const Case& c : {cases[0], cases[1], cases[2], cases[3], many}) {
    SCOPED_TRACE(std::string(c.ledger->name) + " " + std::to_string(c.count));
    for (std::int32_t n = 1; n <= c.count; ++n) {
      putProduct(n, "P" + std::to_string(n), "", "", "品");
      putCustomer(n, "C" + std::to_string(n), "社", "");
    }
    setCount(*c.ledger, c.count);
    Recorder progress;
    ASSERT_TRUE(c.ledger->rebuild(progress));
    EXPECT_EQ(progress.captions, c.captions);
    EXPECT_EQ(progress.min, 1);
    EXPECT_EQ(progress.max, c.max);
    EXPECT_EQ(progress.values.size(), static_cast<std::size_t>(c.count));
    for (int t = 0; t < c.ledger->tables; ++t) {
      const idx::Table table = c.ledger->table(t, false);
      idx::Counters counters;
      ASSERT_TRUE(idx::readCounters(table, counters));
      EXPECT_EQ(counters.blocks, c.count == 0 ? 0 : 1);
      EXPECT_EQ(counters.regions, c.count == 0 ? 0 : 1);
      if (c.count == 1) {
        std::int64_t pos = 0;
        ASSERT_TRUE(idx::positionOf(table, 1, pos));
        EXPECT_EQ(pos, 101);
      }
    }
    expectSound(*c.ledger);
  }
  EXPECT_EQ(rebuildCaption("(", 29, 100), "(28%)");  // 0.29 x 100 falls just short of 29
}

TEST_F(RebuildTest, AStopOrAFailedStepEndsThePassWithTheRecordsBeforeIt) {
  struct Case {
    const char* what;
    const Ledger* ledger;
    bool stop;  // else another program holds master record 5 beyond the retries
    bool result;
  } cases[] = {
      {"stop request", &kProducts, true, true},
      {"stop request", &kCustomers, true, true},
      {"master record held", &kProducts, false, false},
      {"master record held", &kCustomers, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.ledger->name);
    const int masterSlot = c.ledger == &kProducts ? SLOT_GOODS : SLOT_TOKUI;
    for (std::int32_t n = 1; n <= 10; ++n) {
      putProduct(n, "P" + std::to_string(n), "", "", "品");
      putCustomer(n, "C" + std::to_string(n), "社", "");
    }
    setCount(*c.ledger, 10);
    Gbl_ReNewStop = 0;
    Recorder progress;
    progress.onEvents = [&](int record) {
      if (c.stop && record == 5) Gbl_ReNewStop = -1;
      std::int16_t err = 0;  // the read handle: another program, before the pass reads the records
      if (!c.stop && record == 1) {
        ASSERT_TRUE(Fnc_RecordLock(Gbl_FileNo[masterSlot], 5, err));
      }
    };
    EXPECT_EQ(c.ledger->rebuild(progress), c.result);
    Gbl_ReNewStop = 0;
    if (!c.stop) {
      std::int16_t err = 0;
      Fnc_RecordUnlock(Gbl_FileNo[masterSlot], 5, err);
    }
    // Neither a stopped nor a failed pass finished: the tables stay marked, every search refuses
    // them, and only the next rebuild's own reads (holding the mark) see what the pass left.
    idx::Ledger marked{};
    ASSERT_TRUE(idx::ledgerOfDataSet(c.ledger->dataSetRec, marked));
    EXPECT_TRUE(idx::rebuildMarked(marked));
    LedgerHits refused;
    std::int32_t none = 0;
    EXPECT_FALSE(Fnc_SearchSyouhin(0, 0, 2, "", refused, none) && Fnc_SearchTokuisaki(0, 0, 2, "", refused, none));
    EXPECT_EQ(idx::lastFault(), idx::Fault::Damaged);
    idx::RebuildMark next(marked);
    ASSERT_TRUE(next.set());
    // Records 1-4 are in every table, which are all consistent.
    for (int t = 0; t < c.ledger->tables; ++t) EXPECT_EQ(ask(*c.ledger, t, 2, "").keys.size(), 4u);
    expectSound(*c.ledger);
    // The lock is free again.
    std::int16_t err = 0;
    EXPECT_TRUE(Fnc_RecordLock(Gbl_FileNo[SLOT_KANRI], c.ledger->dataSetRec, err));
    Fnc_RecordUnlock(Gbl_FileNo[SLOT_KANRI], c.ledger->dataSetRec, err);
  }
}

// A master file that holds fewer records than the management file counts has lost some: the
// rebuild tells the clerk the folder is damaged, writes no table and leaves the ledger marked,
// rather than indexing blank records and reporting the keys whole. A customer's second part
// (TOKUI2) holds no key, but records lost there are lost all the same. A negative count is no
// count a program ever stored: rebuilding nothing over it would clear the mark over every record.
TEST_F(RebuildTest, AMasterFileShorterThanItsCountIsDamageNotBlankRecords) {
  struct Case {
    const Ledger* ledger;
    const char* file;
    const char* mark;
    std::int64_t keep;  // bytes of the master file left
    bool whole;
    std::int32_t count = 5;  // the count the second rebuild finds
  };
  const std::int64_t product = Typ_Syouhin::kSize, customer = Typ_Tokuisaki::kSize, second = Typ_Tokuisaki2::kSize;
  const Case cases[] = {
      {&kProducts, "GOODS.QVX", "GOODS.REBUILD", 2 * 256, false},
      {&kProducts, "GOODS.QVX", "GOODS.REBUILD", 4 * 256 + product - 1, false},  // the last record cut short
      {&kProducts, "GOODS.QVX", "GOODS.REBUILD", 4 * 256 + product, true},
      {&kCustomers, "TOKUI.QVX", "TOKUI.REBUILD", 2 * 256, false},
      {&kCustomers, "TOKUI.QVX", "TOKUI.REBUILD", 4 * 256 + customer, true},
      {&kCustomers, "TOKUI2.QVX", "TOKUI.REBUILD", 4 * 512, false},               // short by one record
      {&kCustomers, "TOKUI2.QVX", "TOKUI.REBUILD", 0, false},                     // every record lost
      {&kCustomers, "TOKUI2.QVX", "TOKUI.REBUILD", 4 * 512 + second - 1, false},  // the last record cut short
      {&kCustomers, "TOKUI2.QVX", "TOKUI.REBUILD", 4 * 512 + second, true},
      {&kCustomers, "TOKUI2.QVX", "TOKUI.REBUILD", 7 * 512, true},  // records past the count
      {&kCustomers, "", "TOKUI.REBUILD", 0, true},                  // a sound folder
      {&kProducts, "", "GOODS.REBUILD", 0, false, -1},              // a negative count over whole files
      {&kCustomers, "", "TOKUI.REBUILD", 0, false, -5},
      {&kProducts, "GOODS.QVX", "GOODS.REBUILD", 0, false, -1},
      {&kCustomers, "TOKUI2.QVX", "TOKUI.REBUILD", 0, true, 0},   // nothing counted, nothing held
      {&kProducts, "", "GOODS.REBUILD", 0, true, 0},              // nothing counted, records held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ledger->name) + " " + c.file + " " + std::to_string(c.keep) + " count " +
                 std::to_string(c.count));
    for (std::int32_t n = 1; n <= 5; ++n) {
      putProduct(n, "P" + std::to_string(n), "", "", "品");
      putCustomer(n, "C" + std::to_string(n), "社", "");
    }
    setCount(*c.ledger, 5);
    Recorder first;
    ASSERT_TRUE(c.ledger->rebuild(first));
    if (*c.file) {
      ASSERT_EQ(::truncate(folder.dataFile(c.file).c_str(), c.keep), 0);
    }
    setCount(*c.ledger, c.count);
    testsupport::writeFileBytes(folder.dataFile(c.mark), "");  // an earlier run stopped
    auto everyFile = [&] {
      std::map<std::string, std::string> bytes;
      for (const auto& e : std::filesystem::directory_iterator(folder.dataFile("")))
        if (!testsupport::isUnreadJournalFile(e.path().string()))
          bytes[e.path().filename().string()] = testsupport::readFileBytes(e.path().string());
      return bytes;
    };
    const auto before = everyFile();
    testsupport::MessageBoxRecorder boxes;
    Recorder progress;
    EXPECT_EQ(c.ledger->rebuild(progress), c.whole);
    EXPECT_EQ(::access(folder.dataFile(c.mark).c_str(), F_OK) == 0, !c.whole);
    std::vector<std::pair<std::string, plat::MsgIcon>> told;
    for (const plat::MessageBoxCall& box : boxes.shown) told.emplace_back(box.text, box.icon);
    if (c.whole) {
      EXPECT_TRUE(told.empty());
      EXPECT_EQ(ask(*c.ledger, 0, 2, "").keys.size(), static_cast<std::size_t>(c.count));
      continue;
    }
    EXPECT_EQ(told, (decltype(told){{kMsgKanriDamaged, plat::MsgIcon::Critical}}));
    EXPECT_EQ(everyFile(), before);
    ::unlink(folder.dataFile(c.mark).c_str());
  }
}

TEST_F(RebuildTest, AnotherProgramsLockLeavesTheTablesAlone) {
  putProduct(1, "P1", "", "", "品");
  setCount(kProducts, 1);
  Recorder first;
  ASSERT_TRUE(Fnc_SyouhinSearchRebuild(first));
  const std::string before = testsupport::readFileBytes(folder.dataFile("GOODSS1.QVX"));
  ASSERT_FALSE(before.empty());
  std::int16_t err = 0;
  ASSERT_TRUE(Fnc_RecordLock(Gbl_FileNo[SLOT_KANRI], KanriRec_Syouhin, err));  // another handle: another program
  Recorder progress;
  EXPECT_FALSE(Fnc_SyouhinSearchRebuild(progress));
  Fnc_RecordUnlock(Gbl_FileNo[SLOT_KANRI], KanriRec_Syouhin, err);
  EXPECT_TRUE(progress.captions.empty());
  EXPECT_EQ(testsupport::readFileBytes(folder.dataFile("GOODSS1.QVX")), before);
  EXPECT_EQ(Gbl_FileNo[SLOT_GOODS + SLOT_WRITE], 0);  // the write set is closed again
}

TEST_F(RebuildTest, RebuiltFilesAreThoseOfInsertingEachRecordInTurn) {
  std::mt19937 rng(1203);
  auto any = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  constexpr std::int32_t kRecords = 1500;  // several blocks per table, runs of equal keys over blocks
  for (const Ledger* l : {&kProducts, &kCustomers}) {
    SCOPED_TRACE(l->name);
    for (std::int32_t n = 1; n <= kRecords; ++n) {
      if (l == &kProducts)
        putProduct(n, "P" + std::to_string(any(3000)), any(2) ? "" : "49" + std::to_string(any(50)),
                   any(3) ? "" : " 棚" + std::to_string(any(4)), any(4) ? "ﾎﾞｰﾙﾍﾟﾝ " + std::to_string(any(30)) : "");
      else
        putCustomer(n, std::to_string(any(100000)), any(2) ? "山田商事" : "丸海ストア" + std::to_string(any(9)),
                    any(5) ? "" : "本店");
    }
    // Stored bytes that no save writes: no Shift-JIS, a lone lead byte, NULs inside a key, two codes
    // of one character, a record of zero bytes.
    const std::vector<std::string> odd{"\xFF\xFE\xFD", "AB\x81", std::string("A\0B", 3), "\xED\x40\xFA\x5C", "ｱ\x82"};
    const std::size_t recLen = static_cast<std::size_t>(slotRecordLength(l == &kProducts ? SLOT_GOODS : SLOT_TOKUI));
    for (std::size_t i = 0; i <= odd.size(); ++i) {
      std::string bytes(recLen, '\0');
      if (i < odd.size())
        for (std::size_t at = 8; at + 30 < bytes.size(); at += 30) bytes.replace(at, odd[i].size(), odd[i]);
      RetryRule rule;
      ASSERT_EQ(rule.put(Gbl_FileNo[l == &kProducts ? SLOT_GOODS : SLOT_TOKUI], static_cast<std::int64_t>(200 + 3 * i),
                         bytes.data(), bytes.size()),
                0);
    }
    setCount(*l, kRecords);
    Recorder progress;
    ASSERT_TRUE(l->rebuild(progress));
    auto files = [&] {
      std::vector<std::string> out;
      for (int t = 0; t < l->tables; ++t) {
        const idx::Table d = l->table(t, false);
        for (int slot : {d.tableSlot, d.mirrorSlot, d.dirSlot})
          out.push_back(testsupport::readFileBytes(slotPath(slot)));
        Typ_Kanri k;
        EXPECT_TRUE(records::readAt(SLOT_KANRI, d.counterRec, k));
        out.push_back(std::to_string(k.Value1[0]) + "/" + std::to_string(k.Value1[1]));
      }
      return out;
    };
    const std::vector<std::string> rebuilt = files();

    // The same records inserted one by one into emptied tables, as the rebuild used to.
    openWrite(*l);
    for (int t = 0; t < l->tables; ++t) {
      const idx::Table d = l->table(t, true);
      for (int slot : {d.tableSlot, d.mirrorSlot, d.dirSlot}) ASSERT_EQ(fileOf(Gbl_FileNo[slot])->truncate(0), 0);
      Typ_Kanri k;
      ASSERT_TRUE(records::readAt(SLOT_KANRI + SLOT_WRITE, d.counterRec, k));
      k.Value1.fill(0);
      ASSERT_TRUE(records::writeAt(SLOT_KANRI + SLOT_WRITE, d.counterRec, k));
    }
    for (std::int32_t n = 1; n <= kRecords; ++n) {
      const auto entries = savedEntries(*l, n);
      for (int t = 0; t < l->tables; ++t) ASSERT_TRUE(idx::insert(l->table(t, true), entries[t]));
    }
    closeWrite(*l);
    const std::vector<std::string> inserted = files();
    ASSERT_EQ(rebuilt.size(), inserted.size());
    for (std::size_t i = 0; i < rebuilt.size(); ++i) EXPECT_TRUE(rebuilt[i] == inserted[i]) << "file " << i;
    EXPECT_GE(std::stoi(rebuilt[3]), 8) << "blocks of table 0";
  }
}
