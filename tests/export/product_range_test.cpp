// The product range of the product export on product tables filled through the index engine:
// text order, whole table, empty and reversed ranges, equal keys.
#include "export/product_range.h"

#include <gtest/gtest.h>

#include "common/foundation/codec.h"
#include "common/foundation/filesets.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "tests/export/export_folder.h"

namespace {

class ProductRange : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Fnc_OpenSyouhinFiles());
    // Record r: number, code 1 and name; inserted out of order.
    const struct {
      std::int32_t rec;
      const char* no;
      const char* code1;
      const char* name;
    } products[] = {{1, "3", "B", "みかん"}, {2, "10", "A", "りんご"}, {3, "2", "A", "りんごジュース"},
                    {4, "1", "C", "ぶどう"}, {5, "20", "A", "なし"},   {6, "15", "", "りんご酢"}};
    Typ_Kanri count;
    ASSERT_TRUE(Fnc_ReadKanri(KanriRec_Syouhin, count));
    count.Value1[0] = 6;  // the products' records are there for the entries to name
    ASSERT_TRUE(records::writeAt(SLOT_KANRI, KanriRec_Syouhin, count));
    for (const auto& p : products) {
      put(0, p.no, p.rec);
      put(1, p.code1, p.rec);
      put(3, p.name, p.rec);
    }
  }
  static void put(int table, const char* key, std::int32_t rec) {
    Typ_SyouhinSearch e;
    e.KeyText = key;
    e.RecNo = rec;
    ASSERT_TRUE(idx::insert(idx::productTable(table, false), codec::encode(e)));
  }
  static std::vector<std::int32_t> list(std::int16_t kind, const std::string& from, const std::string& to) {
    std::vector<std::int32_t> recs;
    std::int32_t count = -1;
    EXPECT_TRUE(Fnc_ListSyouhinRange(kind, from, to, recs, count));
    recs.resize(static_cast<std::size_t>(std::max(count, 0)));
    return recs;
  }
  exporttest::KanriFolder folder;
};

TEST_F(ProductRange, KeysComparedAsTexts) {
  struct Case {
    std::int16_t kind;
    const char* from;
    const char* to;
    std::vector<std::int32_t> recs;
  } cases[] = {
      {-1, "9", "0", {4, 2, 6, 3, 5, 1}},  // every product in number-text order; texts ignored
      {0, "1", "2", {4, 2, 6, 3}},         // 1, 10, 15, 2 but not 20 or 3
      {0, "1", "", {}},                    // an empty to text
      {0, "3", "1", {}},                   // from above to
      {1, "A", "A", {2, 3, 5}},            // equal keys, all of them
      {1, "", "", {6}},                    // the empty key
      {3, "りんご", "りんご酢", {2, 3, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(list(c.kind, c.from, c.to), c.recs) << c.kind << " " << c.from;
}

}  // namespace
