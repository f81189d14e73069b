#pragma once
// The directory searches that the engine runs on the files and the in-memory rebuild runs on its
// own picture of the same directory: both must place every block exactly alike, so that a rebuilt
// table is byte for byte the table that inserting the records one by one would leave.
#include <algorithm>
#include <cstdint>

#include "common/index/engine.h"

namespace idx {

// The walks of the finders step from a directory record to its neighbours until a test on the
// keys turns. The directory is sorted, so each such test turns at most once over a range, and the
// walks are answered by a search that probes near their starting point first and then halves:
// the same answer as stepping, in logarithmic time also over long runs of equal keys.

// Smallest j in [lo, hi] with pred(j) (false ... false true ... true); hi + 1 when none.
template <class Pred>
std::int64_t firstTrueUp(std::int64_t lo, std::int64_t hi, Pred pred) {
  if (lo > hi) return hi + 1;
  std::int64_t falseAt = lo - 1, trueAt = hi + 1, step = 1;
  for (std::int64_t j = lo; j <= hi; j = falseAt + step, step *= 2) {
    if (pred(j)) {
      trueAt = j;
      break;
    }
    falseAt = j;
  }
  while (trueAt - falseAt > 1) {
    std::int64_t m = falseAt + (trueAt - falseAt) / 2;
    if (pred(m))
      trueAt = m;
    else
      falseAt = m;
  }
  return trueAt;
}

// Largest j in [lo, hi] with pred(j) (true ... true false ... false); lo - 1 when none.
template <class Pred>
std::int64_t lastTrueDown(std::int64_t lo, std::int64_t hi, Pred pred) {
  if (lo > hi) return lo - 1;
  std::int64_t trueAt = lo - 1, falseAt = hi + 1, step = 1;
  for (std::int64_t j = hi; j >= lo; j = falseAt - step, step *= 2) {
    if (pred(j)) {
      trueAt = j;
      break;
    }
    falseAt = j;
  }
  while (falseAt - trueAt > 1) {
    std::int64_t m = trueAt + (falseAt - trueAt) / 2;
    if (pred(m))
      trueAt = m;
    else
      falseAt = m;
  }
  return trueAt;
}

// Where a key lies against a directory record's block: below its low key, between its low and
// high keys, or above its high key.
enum class Cls { Below, Inside, Above };

// The directory index at which a new block starting with a key belongs, among the first n records
// of which the first `live` are sorted; classify(i) says where the key lies against record i.
template <class Classify>
std::int32_t blockForNewKey(std::int32_t n, std::int64_t live, Classify classify) {
  auto is = [&](Cls c) { return [&classify, c](std::int64_t i) { return classify(i) == c; }; };
  std::int64_t lo = 1, hi = n, mid = 0, hit = 0;
  bool lastUp = false;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    Cls c = classify(mid);
    if (c == Cls::Inside) {
      hit = mid;
      break;
    }
    if (c == Cls::Above) {
      lo = mid + 1;
      lastUp = true;
    } else {
      hi = mid - 1;
      lastUp = false;
    }
  }
  std::int64_t k = hit ? hit : (lastUp ? mid + 1 : mid);
  if (!hit && k <= n && classify(k) == Cls::Inside) hit = k;
  if (hit) {
    // To the end of the run of blocks holding the key.
    std::int64_t h = hit;
    if (h <= live) {
      std::int64_t r = firstTrueUp(h, live, [&](std::int64_t i) { return classify(i) != Cls::Inside; });
      h = r;
    }
    if (h > live)
      while (h <= n && classify(h) == Cls::Inside) ++h;
    std::int64_t last = h - 1;
    if (last >= 2 && classify(last - 1) == Cls::Inside) return static_cast<std::int32_t>(last);
    return static_cast<std::int32_t>(last + 1);
  }
  // Back to the last block wholly below the key, then forward to the first block wholly above it.
  std::int64_t a = 0;
  for (;;) {
    if (k <= 1) return 1;
    if (k - 1 > live) {
      --k;
      if (classify(k) == Cls::Above) {
        a = k;
        break;
      }
      continue;
    }
    a = lastTrueDown(1, k - 1, is(Cls::Above));
    if (a < 1) return 1;
    break;
  }
  if (a < live) {
    std::int64_t r = firstTrueUp(a + 1, live, is(Cls::Below));
    if (r <= live) return static_cast<std::int32_t>(r);
  }
  for (std::int64_t j = std::max(a, live) + 1; j <= n; ++j)
    if (classify(j) == Cls::Below) return static_cast<std::int32_t>(j);
  return n + 1;
}

// The last block whose low key is not greater than the key, among n sorted directory records (block
// 1 when the key lies below every block); a run of equal keys reaching into the last block ends on
// the one before it. lowVsKey(i) and highVsKey(i) compare record i's low and high key with the key
// (below 0, 0, above 0).
template <class LowVsKey, class HighVsKey>
std::int32_t lastBlockNotAbove(std::int64_t n, LowVsKey lowVsKey, HighVsKey highVsKey) {
  std::int64_t lo = 1, hi = n, mid = 0, hit = 0;
  bool lastUp = false;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    int c = -lowVsKey(mid);
    if (c == 0) {
      hit = mid;
      break;
    }
    if (c < 0) {
      hi = mid - 1;
      lastUp = false;
    } else if (highVsKey(mid) >= 0) {
      hit = mid;
      break;
    } else {
      lo = mid + 1;
      lastUp = true;
    }
  }
  std::int64_t k = hit ? hit : (lastUp ? mid + 1 : mid);
  if (lowVsKey(k) > 0) {
    // Back to the last block whose low key is not greater; block 1 when there is none.
    std::int64_t j = lastTrueDown(1, k - 1, [&](std::int64_t i) { return lowVsKey(i) <= 0; });
    return static_cast<std::int32_t>(j >= 1 ? j : 1);
  }
  // Forward over the following blocks whose low key is not greater. The walk stops short of the
  // last block: a run of equal keys reaching into it ends on the one before it.
  std::int64_t from = k > n ? n + 1 : k + 1;
  if (from >= n) return static_cast<std::int32_t>(from - 1);
  std::int64_t j = firstTrueUp(from, n - 1, [&](std::int64_t i) { return lowVsKey(i) > 0; });
  return static_cast<std::int32_t>(j <= n - 1 ? j - 1 : n - 1);
}

// lastBlockNotAbove's answer where the key is not below the last block's low key - an append,
// as own numbers and the day's dates come - from the last two records alone: the last block, or
// the one before it where a run of equal keys reaches into the last block. 0 where the key lies
// below the last block's low key, and the search must halve.
template <class LowVsKey, class HighVsKey>
std::int32_t lastBlockForAppend(std::int64_t n, LowVsKey lowVsKey, HighVsKey highVsKey) {
  if (n < 1) return 0;
  const int c = lowVsKey(n);
  if (c > 0) return 0;
  if (n == 1) return 1;
  if (c == 0 && highVsKey(n - 1) >= 0) return static_cast<std::int32_t>(n - 1);
  return static_cast<std::int32_t>(n);
}

// The position behind the last entry not greater than the key in a block of m entries from
// position start; with capFullRun, a run of equal keys that fills a full block to its end gives its
// last position, where the insertion into a full block puts the entry that stays. cmpAt(j)
// compares entry j (from 1) with the key.
template <class EntryVsKey>
std::int64_t placeInBlock(std::int64_t start, std::int64_t m, bool capFullRun, EntryVsKey cmpAt) {
  if (m <= 0) return start;
  std::int64_t lo = 1, hi = m, mid = 0, hit = 0;
  bool lastUp = false;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    int c = cmpAt(mid);
    if (c == 0) {
      hit = mid;
      break;
    }
    if (c < 0) {
      lo = mid + 1;
      lastUp = true;
    } else {
      hi = mid - 1;
      lastUp = false;
    }
  }
  std::int64_t j = hit ? hit : (lastUp ? mid + 1 : mid);
  if (!hit && j <= m && cmpAt(j) == 0) hit = j;
  if (hit) {
    // Behind the run of equal keys; in a full block a run that reaches the end gives its last
    // position, where the insertion of a full block puts the entry that stays.
    j = firstTrueUp(hit + 1, m, [&](std::int64_t i) { return cmpAt(i) != 0; });
    if (capFullRun && j > m && j > kBlockCapacity) j = m;
    return start + j - 1;
  }
  bool found = false;
  while (j > 1) {
    --j;
    if (cmpAt(j) < 0) {
      found = true;
      break;
    }
  }
  if (!found) return start;
  for (;;) {
    if (j + 1 > m) return start + m;
    ++j;
    if (cmpAt(j) > 0) return start + j - 1;
  }
}

// placeInBlock's answer where the block's last entry is not greater than the key (an append), from
// that one comparison; -1 where it is greater, and the search must halve.
template <class EntryVsKey>
std::int64_t placeAtEnd(std::int64_t start, std::int64_t m, bool capFullRun, EntryVsKey cmpAt) {
  if (m <= 0) return start;
  const int c = cmpAt(m);
  if (c > 0) return -1;
  // A run of equal keys through a full block's end gives its last position, as placeInBlock caps it.
  if (c == 0 && capFullRun && m >= kBlockCapacity) return start + m - 1;
  return start + m;
}

}  // namespace idx
