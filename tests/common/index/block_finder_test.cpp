// The place in a block against a count of its entries, and the shortcuts for appends against the
// searches they stand in for: wherever a shortcut answers, its answer is the search's, and it
// answers exactly where the key lies at or behind the end.
#include "common/index/block_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

int sign(int a, int b) { return (a > b) - (a < b); }

// A sorted directory of blocks over small integer keys, so that runs of equal keys cross block
// boundaries, reach into the last block and fill whole blocks.
struct Directory {
  std::vector<int> low, high;  // from index 1
  std::int64_t n() const { return static_cast<std::int64_t>(low.size()) - 1; }
};

Directory directory(std::mt19937& rng, int blocks, int spread) {
  std::vector<int> keys;
  int k = 0;
  for (int i = 0; i < blocks * 2; ++i) {
    k += std::uniform_int_distribution<int>(0, spread)(rng);  // 0: an equal key
    keys.push_back(k);
  }
  Directory d{{0}, {0}};
  for (int b = 0; b < blocks; ++b) {
    d.low.push_back(keys[static_cast<std::size_t>(2 * b)]);
    d.high.push_back(keys[static_cast<std::size_t>(2 * b + 1)]);
  }
  return d;
}

TEST(BlockFinder, AppendShortcutAgreesWithTheDirectorySearch) {
  struct Shape {
    const char* what;
    int blocks, spread;
  } shapes[] = {
      {"one block", 1, 2},       {"two blocks", 2, 1},       {"long runs of equal keys", 40, 1},
      {"every key equal", 12, 0}, {"distinct keys", 60, 5},
  };
  std::mt19937 rng(11);
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.what);
    for (int round = 0; round < 200; ++round) {
      const Directory d = directory(rng, s.blocks, s.spread);
      const std::int64_t n = d.n();
      for (int key = d.low[1] - 1; key <= d.high[static_cast<std::size_t>(n)] + 1; ++key) {
        auto lowVsKey = [&](std::int64_t i) { return sign(i <= n ? d.low[static_cast<std::size_t>(i)] : 0, key); };
        auto highVsKey = [&](std::int64_t i) { return sign(i <= n ? d.high[static_cast<std::size_t>(i)] : 0, key); };
        const std::int32_t shortcut = idx::lastBlockForAppend(n, lowVsKey, highVsKey);
        const std::int32_t searched = idx::lastBlockNotAbove(n, lowVsKey, highVsKey);
        ASSERT_EQ(shortcut != 0, d.low[static_cast<std::size_t>(n)] <= key) << "key " << key;
        if (shortcut != 0) {
          ASSERT_EQ(shortcut, searched) << "key " << key << ", " << n << " blocks";
        }
      }
    }
  }
  EXPECT_EQ(idx::lastBlockForAppend(0, [](std::int64_t) { return 0; }, [](std::int64_t) { return 0; }), 0);
}

TEST(BlockFinder, PlaceInTheBlockAndItsEndShortcut) {
  // Blocks of every fill up to full, keys in runs; the cap on a full block's run of equal keys
  // through its end both ways. The place against a count of the entries not greater, and the
  // shortcut against the place.
  struct Shape {
    const char* what;
    int spread;
  } shapes[] = {{"runs of equal keys", 1}, {"every key equal", 0}, {"distinct keys", 4}};
  std::mt19937 rng(7);
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.what);
    for (std::int64_t m : {1, 2, 3, 99, 100, idx::kBlockCapacity - 1, idx::kBlockCapacity}) {
      for (int round = 0; round < 20; ++round) {
        std::vector<int> entries{0};  // from index 1
        int k = 0;
        for (std::int64_t j = 0; j < m; ++j) entries.push_back(k += std::uniform_int_distribution<int>(0, s.spread)(rng));
        for (int key = entries[1] - 1; key <= entries.back() + 1; ++key) {
          auto cmpAt = [&](std::int64_t j) { return sign(entries[static_cast<std::size_t>(j)], key); };
          for (bool cap : {true, false}) {
            // Behind the last entry not greater than the key, by counting; the cap as documented.
            const auto notGreater = std::count_if(entries.begin() + 1, entries.end(), [&](int e) { return e <= key; });
            const bool capped = cap && notGreater == m && m >= idx::kBlockCapacity && entries.back() == key;
            ASSERT_EQ(idx::placeInBlock(301, m, cap, cmpAt), 301 + notGreater - (capped ? 1 : 0)) << "key " << key;
            const std::int64_t shortcut = idx::placeAtEnd(301, m, cap, cmpAt);
            ASSERT_EQ(shortcut >= 0, entries.back() <= key) << "key " << key;
            if (shortcut >= 0) {
              ASSERT_EQ(shortcut, idx::placeInBlock(301, m, cap, cmpAt)) << "key " << key << ", m " << m;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(idx::placeAtEnd(301, 0, true, [](std::int64_t) { return 1; }), 301);
}

}  // namespace
