// The searches over the search tables. Each call reads through one engine session (one retry
// budget for all its reads, the directory tested once and read record by record, or page by page
// where another program holds a lock in it, each block's entries in one read) and keeps nothing
// between calls.
#include "common/index/search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>

#include "common/foundation/fileio.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/index/range_walk.h"
#include "common/index/session.h"
#include "platform/core/msgbox.h"

namespace {

using idx::detail::fail;
using idx::detail::getLong;
using idx::detail::guarded;
using idx::detail::Session;
using idx::detail::StoredKey;
using idx::detail::TextKey;

constexpr int kDelFlagOffset = 162;                   // Typ_DenpyoSearch: the deleted mark
// Typ_DenpyoSearch's listed fields.
constexpr std::size_t kSlipKeyOffset = 50, kSlipRecNoOffset = 75, kSlipNoOffset = 79, kSlipCompanyOffset = 87,
                      kSlipShopOffset = 107, kSlipAiteOffset = 127, kSlipHacchuOffset = 138, kSlipNouhinOffset = 146,
                      kSlipJitsuOffset = 154;
constexpr int kCompanyOffset = 74, kShopOffset = 94;  // Typ_TokuisakiSearch
constexpr int kHinmeiOffset = 79;                     // Typ_SyouhinSearch

// How one search kind compares: the engine's order for the table, except that the two-part key of
// slip table 4 (customer and billing date) leaves out the line date, which a search never names.
struct Keys {
  idx::Table t;
  bool twoPart = false;

  // Keys in their stored bytes, valid while the bytes they lie in are.
  StoredKey entryKey(std::string_view e) const { return idx::detail::entryStored(t, e, twoPart); }
  StoredKey lowKey(std::string_view dir) const { return idx::detail::dirLowStored(t, dir, twoPart); }
  int compare(const StoredKey& a, const TextKey& text) const { return idx::detail::compareStored(t, a, text); }
};

// The first n characters of a UTF-8 text.
std::string_view leadingChars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (; i < s.size() && n > 0; --n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

std::size_t charCount(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A key as a number that grows with the key, for guessing where a key lies among others: its
// value for numeric keys, else its bytes behind the prefix it shares with both bounds.
double position(const Keys& k, std::string_view key, std::size_t shared) {
  if (k.t.order == idx::Order::Numeric) return std::strtod(std::string(key).c_str(), nullptr);
  double v = 0;
  for (std::size_t i = shared; i < shared + 6; ++i)
    v = v * 256 + (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  return v;
}

std::size_t sharedPrefix(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// The block a scan for the text starts at: the last block whose low key is strictly below the
// text, so that a run of keys equal to the text is met at its first entry however many blocks it
// spans; block 1 when there is none; 0 for an empty table.
//
// Where another program's lock keeps the directory from being read through one window, it is read
// a window of kWindow records at a time. Each window read settles all its
// records at once, and the next window is guessed from where the text lies between the nearest
// keys known below and above it (falling back to halving when a guess does not halve the range),
// so a table of a million entries is positioned with a few reads instead of a dozen.
std::int32_t startBlock(Session& s, const Keys& k, const TextKey& probe) {
  constexpr std::int64_t kWindow = 32;  // the size of the session's directory pages
  s.loadCounters();
  const std::int64_t n = s.counters().blocks;
  if (n == 0) return 0;
  // A directory that has lost the records of blocks would have them passed over as blank ones.
  s.dirHolds(n);
  const std::string_view text = probe.text();
  auto below = [&](std::int64_t i) { return k.compare(k.lowKey(s.dir(i)), probe) < 0; };
  if (s.dirDirect()) {
    // Each record costs a copy of its 128 bytes: halving reads the fewest.
    // The records the next step may read are asked for ahead, so that their misses overlap.
    std::int64_t lo = 0, hi = n + 1;  // below(lo) (or lo = 0), !below(hi) (or hi = n + 1)
    while (hi - lo > 1) {
      const std::int64_t m = lo + (hi - lo) / 2;
      s.prefetchDir(lo + (m - lo) / 2);
      s.prefetchDir(m + (hi - m) / 2);
      (below(m) ? lo : hi) = m;
    }
    return static_cast<std::int32_t>(std::max<std::int64_t>(lo, 1));
  }
  // The answer lies in [a - 1, b]: block a - 1 is below the text (or a is 1), block b + 1 is not
  // (or b is n). keyA and keyB are the low keys of a - 1 and b + 1 once read.
  std::int64_t a = 1, b = n;
  std::string keyA, keyB;
  bool haveA = false, haveB = false;
  // Guesses that keep landing on one side pull the stale bound's weight down (so they reach
  // past keys spread unevenly); two guesses in a row that do not halve the range give way to a
  // halving.
  double weightA = 1, weightB = 1;
  int sameSide = 0, lastSide = 0, slow = 0;
  while (a <= b) {
    std::int64_t mid = a + (b - a) / 2;
    bool guessed = false;
    if (!haveA || !haveB) {
      mid = haveA ? b : a;  // the ends first: they bound the first guess
    } else if (slow < 2) {
      const std::size_t shared = k.t.order == idx::Order::Numeric ? 0 : sharedPrefix(keyA, keyB);
      const double dA = (position(k, text, shared) - position(k, keyA, shared)) * weightA;
      const double dB = (position(k, keyB, shared) - position(k, text, shared)) * weightB;
      const double f = dA / (dA + dB);  // not finite for keys like "inf", which count as 0
      if (dA >= 0 && dB >= 0 && std::isfinite(f)) {
        mid = std::clamp<std::int64_t>((a - 1) + static_cast<std::int64_t>(f * static_cast<double>(b - a + 2)), a, b);
        guessed = true;
      }
    }
    const std::int64_t first = std::max(a, (mid - 1) / kWindow * kWindow + 1);
    const std::int64_t last = std::min(b, (mid - 1) / kWindow * kWindow + kWindow);
    s.warm(first, last);
    const std::int64_t before = b - a;
    int side = 0;
    if (!below(first)) {
      b = first - 1;
      keyB = idx::detail::decodedKey(k.lowKey(s.dir(first)));
      haveB = true;
      side = 1;
    } else if (below(last)) {
      a = last + 1;
      keyA = idx::detail::decodedKey(k.lowKey(s.dir(last)));
      haveA = true;
      side = -1;
    } else {
      // The change from below to not below lies inside this window.
      std::int64_t lo = first, hi = last;  // below(lo), !below(hi)
      while (hi - lo > 1) {
        std::int64_t m = lo + (hi - lo) / 2;
        (below(m) ? lo : hi) = m;
      }
      return static_cast<std::int32_t>(lo);
    }
    if (!guessed) {
      slow = 0;
      continue;
    }
    slow = (b - a) * 2 <= before ? 0 : slow + 1;
    sameSide = side == lastSide ? sameSide + 1 : 1;
    lastSide = side;
    if (side < 0) {
      weightA = 1;
      if (sameSide >= 2) weightB /= 2;
    } else {
      weightB = 1;
      if (sameSide >= 2) weightA /= 2;
    }
  }
  return static_cast<std::int32_t>(std::max<std::int64_t>(b, 1));
}

// Whether a directory record's bounds are ones the engine gives a block: every block starts at the
// first position of a region, so a start anywhere else (among positions 1 to 100, which no block
// takes) is a damaged record, not a place to read entries from.
bool soundBounds(std::int64_t start, std::int64_t end) {
  return idx::detail::regionOfStart(start) >= 1 && end >= start && end - start + 1 <= idx::kBlockCapacity;
}

// The entries of a block in one read; empty for a blank directory record.
std::string blockEntries(Session& s, std::int64_t index) {
  std::string_view dir = s.dir(index);
  std::int64_t start = getLong(dir, idx::detail::kDirStartPos), end = getLong(dir, idx::detail::kDirEndPos);
  if (start == 0 || end == 0) return {};
  if (!soundBounds(start, end)) fail(idx::Fault::Damaged);
  s.tableHolds(end);
  return s.readEntries(start, end - start + 1);
}

std::string_view entryOf(const std::string& bytes, std::int64_t i) {
  return std::string_view(bytes).substr(static_cast<std::size_t>(i * idx::kEntrySize), idx::kEntrySize);
}

// The walk behind every search and range listing: from the first entry whose key is not below
// `from`, in table order. Each entry's key is placed against the range: Below is passed over (only
// blocks after the first can hold such entries), Above ends the walk, Inside is handed to `take`
// when `keep` (if given) keeps it; `take` returns true to end the walk.
// runFirst: the entries read at the first read of the run (1 where one hit is all that is wanted).
// Place and Take are called per entry and so are handed in as they are, not wrapped.
template <class PlaceFn, class TakeFn>
void walk(Session& s, const Keys& k, std::int32_t first, const TextKey& from, std::int64_t runFirst,
          const PlaceFn& place, const std::function<bool(std::string_view)>& keep, const TakeFn& take) {
  const std::int64_t n = s.counters().blocks;
  bool started = false;
  // Entries read at a time while walking forward: a run of equal keys is mostly short, a listing
  // long, so each read of a walk takes twice the entries of the one before, up to kRunMax; an
  // exact search, which takes one hit, starts with one.
  constexpr std::int64_t kRunMax = 32;
  std::int64_t run = runFirst;
  char buf[kRunMax * idx::kEntrySize];
  char keyBuf[idx::kEntrySize] = {};  // an entry of which only the key has been read
  for (std::int64_t b = first; b <= n; ++b) {
    const std::string_view dir = s.dir(b);
    const std::int64_t start = getLong(dir, idx::detail::kDirStartPos), end = getLong(dir, idx::detail::kDirEndPos);
    if (start == 0 || end == 0) continue;
    if (!soundBounds(start, end)) fail(idx::Fault::Damaged);
    // A block the file ends inside has lost entries: a key they held is damage, not "not found".
    s.tableHolds(end);
    const std::int64_t size = end - start + 1;
    // Entries are read through the region's window as the walk needs them: one at a time for the
    // binary search, a few at a time along the run it finds; rarely the whole block of up to 200.
    const plat::RecordFile::Window& region = s.regionOf(start);
    std::int64_t from0 = -1, count0 = 0;  // the entries held in buf
    auto entry = [&](std::int64_t i, std::int64_t ahead) {
      if (i < from0 || i >= from0 + count0) {
        from0 = i;
        count0 = std::min(ahead, size - i);
        s.readEntries(region, start + i, count0, buf);
        run = std::min(run * 2, kRunMax);
      }
      return std::string_view(buf + (i - from0) * idx::kEntrySize, idx::kEntrySize);
    };
    // The key of entry i: the binary search copies no more than the keys it compares.
    auto keyOf = [&](std::int64_t i) {
      if (i >= from0 && i < from0 + count0) return k.entryKey(entry(i, 1));
      s.readEntryKey(region, start + i, keyBuf);
      return k.entryKey(std::string_view(keyBuf, idx::kEntrySize));
    };
    std::int64_t p = 0;
    if (!started) {
      // The first entry not below `from`; where the start block ends below it (lo reaches size),
      // the run begins in the next block.
      started = true;
      std::int64_t lo = 0, hi = size;
      while (lo < hi) {
        const std::int64_t mid = (lo + hi) / 2;
        // The keys the next step may compare are asked for ahead (see startBlock).
        if (lo < mid) s.prefetchEntryKey(region, start + (lo + mid) / 2);
        if (mid + 1 < hi) s.prefetchEntryKey(region, start + (mid + 1 + hi) / 2);
        if (k.compare(keyOf(mid), from) < 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      p = lo;
    }
    for (; p < size; ++p) {
      const std::string_view e = entry(p, run);
      switch (place(k.entryKey(e))) {
        case idx::Place::Below: break;
        case idx::Place::Above: return;
        case idx::Place::Inside:
          if ((!keep || keep(e)) && take(e)) return;
          break;
      }
    }
  }
}

struct ScanArgs {
  std::int32_t maximum = 0;
  std::int32_t mode = 0;
  const TextKey* text = nullptr;
  bool skipDeleted = false;
};

// The scan behind every search: the walk from the text with the match mode as the range. `add`
// stores one hit at the index given; the count of hits is returned through `count`, which stays
// valid when a read fails part-way.
template <class Add>
void scan(Session& s, const Keys& k, std::int32_t first, const ScanArgs& a, std::int32_t& count, const Add& add) {
  const TextKey& probe = *a.text;
  const std::size_t width = a.mode == 1 ? charCount(probe.text()) : 0;
  auto against = [](int c) { return c < 0 ? idx::Place::Below : (c > 0 ? idx::Place::Above : idx::Place::Inside); };
  const std::int32_t mode = a.mode;
  auto place = [&](const StoredKey& key) {
    switch (mode) {
      case 0: return against(k.compare(key, probe));
      case 1: return against(idx::detail::compareLeading(key, width, probe));
      default: return k.compare(key, probe) < 0 ? idx::Place::Below : idx::Place::Inside;
    }
  };
  // Equal entries of deleted slips are passed over, also where the run goes on in the next block.
  std::function<bool(std::string_view)> live;
  if (a.skipDeleted) live = [](std::string_view e) { return e[kDelFlagOffset] == 0; };
  walk(s, k, first, probe, a.mode == 0 ? 1 : 4, place, live, [&](std::string_view e) {
    add(e, count);
    ++count;
    return a.mode == 0 || (a.maximum != 0 && count >= a.maximum);  // an exact search takes one
  });
}

// Every element blank again; strings keep their storage, so that filling them in a search called
// over and over with the same arrays allocates nothing.
template <class T>
void blankOut(T& v) {
  v = T{};
}
inline void blankOut(std::string& v) { v.clear(); }

template <class Arrays>
void sizeTo(Arrays& arrays, std::size_t n) {
  std::apply([n](auto&... v) { ((v.get().resize(n), [](auto& all) { for (auto& e : all) blankOut(e); }(v.get())), ...); }, arrays);
}

template <class Arrays>
void growTo(Arrays& arrays, std::size_t n) {
  std::apply([n](auto&... v) { (v.get().resize(n), ...); }, arrays);
}

// Runs one search: positioning, array sizing, scan. `fill` stores entry e as hit i.
template <class Arrays, class Fill>
bool search(const Keys& k, std::int32_t maximum, std::int32_t mode, const std::string& text, bool skipDeleted,
            Arrays arrays, std::int32_t& count, Fill fill) {
  count = 0;
  return guarded([&] {
    RetryRule rule;
    Session s(k.t, rule);
    const TextKey probe(text);
    std::int32_t first = startBlock(s, k, probe);
    if (first == 0) return true;  // empty table: arrays as passed
    if (maximum > 0) sizeTo(arrays, static_cast<std::size_t>(maximum));
    if (mode < 0 || mode > 2) return true;
    ScanArgs a{maximum, mode, &probe, skipDeleted};
    scan(s, k, first, a, count, [&](std::string_view e, std::int32_t i) {
      if (maximum <= 0) growTo(arrays, static_cast<std::size_t>(i) + 1);
      fill(e, static_cast<std::size_t>(i));
    });
    return true;
  });
}

bool findKeyBlock(const Keys& k, const std::string& text, std::int32_t& block) {
  return guarded([&] {
    RetryRule rule;
    Session s(k.t, rule);
    block = startBlock(s, k, TextKey(text));
    return true;
  });
}

Keys slipKeys(std::int16_t kind) { return Keys{idx::slipTable(kind, false), kind == 4}; }

}  // namespace

bool Fnc_FindDenpyoKeyBlock(std::int16_t kind, const std::string& text, std::int32_t& block) {
  if (kind < 0 || kind > 4) return false;
  return findKeyBlock(slipKeys(kind), text, block);
}

bool Fnc_SearchDenpyo(std::int16_t kind, std::int32_t maximum, std::int32_t mode, const std::string& text,
                      DenpyoHits& hits, std::int32_t& count, std::int16_t skipDeleted) {
  count = 0;
  if (kind < 0 || kind > 4) return false;
  auto arrays = std::tuple{std::ref(hits.keyTexts),    std::ref(hits.denpyoNos),        std::ref(hits.companyNames),
                           std::ref(hits.shopNames),   std::ref(hits.aiteDenpyoNos),    std::ref(hits.hacchuDates),
                           std::ref(hits.nouhinDates), std::ref(hits.jitsuNouhinDates), std::ref(hits.recNos)};
  return search(slipKeys(kind), maximum, mode, text, skipDeleted == 1, arrays, count,
                [&](std::string_view bytes, std::size_t i) {
                  // The fields of Typ_DenpyoSearch as its codec reads them, trimmed, straight into
                  // the hits' strings.
                  auto textField = [&](std::size_t off, std::size_t width, std::vector<std::string>& to) {
                    idx::detail::textFieldInto(bytes.substr(off, width), to[i]);
                  };
                  textField(kSlipKeyOffset, 25, hits.keyTexts);
                  std::memcpy(&hits.denpyoNos[i].raw, bytes.data() + kSlipNoOffset, sizeof hits.denpyoNos[i].raw);
                  textField(kSlipCompanyOffset, 20, hits.companyNames);
                  textField(kSlipShopOffset, 20, hits.shopNames);
                  textField(kSlipAiteOffset, 11, hits.aiteDenpyoNos);
                  textField(kSlipHacchuOffset, 8, hits.hacchuDates);
                  textField(kSlipNouhinOffset, 8, hits.nouhinDates);
                  textField(kSlipJitsuOffset, 8, hits.jitsuNouhinDates);
                  hits.recNos[i] = getLong(bytes, kSlipRecNoOffset);
                });
}

bool Fnc_GetFirstLastDenpyo(std::int16_t first, std::int32_t& recNo) {
  recNo = 0;
  const idx::Table t = idx::slipTable(0, false);
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule);
    s.loadCounters();
    const std::int64_t n = s.counters().blocks;
    s.dirHolds(n);
    for (std::int64_t j = 1; j <= n; ++j) {
      const std::int64_t b = first ? j : n + 1 - j;
      const std::string bytes = blockEntries(s, b);
      const std::int64_t size = static_cast<std::int64_t>(bytes.size()) / idx::kEntrySize;
      for (std::int64_t i = 0; i < size; ++i) {
        std::string_view e = entryOf(bytes, first ? i : size - 1 - i);
        if (e[kDelFlagOffset] == 0) {
          // An entry inside a block that names no slip is one the disk gave back as zeros (its
          // deleted mark reads 0 as well): no answer that there is no slip.
          recNo = idx::entryRecNo(t, e);
          if (recNo < 1) {
            recNo = 0;
            fail(idx::Fault::Damaged);
          }
          return true;
        }
      }
    }
    return true;
  });
}

bool Fnc_FindDenpyoPrefixBlock(const std::string&, std::int32_t& block) {
  return guarded([&] {
    RetryRule rule;
    Session s(idx::slipTable(0, false), rule);
    s.loadCounters();
    block = s.counters().blocks == 0 ? 0 : 1;
    return true;
  });
}

bool Fnc_GetMaxDenpyoNo(const std::string& prefix, std::string& number) {
  // Own numbers of the year-month kinds are texts: compare them as text whatever the kind says now.
  idx::Table t = idx::slipTable(0, false);
  t.order = idx::Order::Text;
  std::string found;
  bool ok = guarded([&] {
    RetryRule rule;
    Session s(t, rule);
    s.loadCounters();
    const std::int64_t n = s.counters().blocks;
    s.dirHolds(n);
    auto prefixOf = [](const std::string& key) { return std::string(leadingChars(key, 4)); };
    for (std::int64_t b = 1; b <= n; ++b) {
      std::string_view dir = s.dir(b);
      std::int64_t start = getLong(dir, idx::detail::kDirStartPos), end = getLong(dir, idx::detail::kDirEndPos);
      if (start == 0 || end == 0) continue;
      s.tableHolds(end);
      // The block's highest number is the entry at its end: the directory's copy may lag behind.
      const std::string high = idx::entryKey(t, s.readEntries(end, 1));
      if (prefixOf(high).compare(prefix) <= 0) {
        found = high;
        continue;
      }
      const std::string bytes = blockEntries(s, b);
      const std::int64_t size = static_cast<std::int64_t>(bytes.size()) / idx::kEntrySize;
      for (std::int64_t i = 0; i < size; ++i) {
        std::string key = idx::entryKey(t, entryOf(bytes, i));
        int c = prefixOf(key).compare(prefix);
        if (c > 0) break;
        if (c == 0) found = std::move(key);
      }
      break;
    }
    return true;
  });
  if (ok) number = found;
  return ok;
}

namespace idx {

bool walkRange(const RangeWalk& w, const std::function<void(std::string_view)>& take) {
  const Keys k{w.table, w.billingKey};
  return guarded([&] {
    RetryRule rule;
    Session s(k.t, rule);
    const detail::TextKey from(w.from), to(w.to);
    const std::int32_t first = startBlock(s, k, from);
    if (first == 0) return true;
    std::function<Place(const StoredKey&)> place;
    if (w.bounded)
      place = [&](const StoredKey& key) {
        if (k.compare(key, from) < 0) return Place::Below;
        if (k.compare(key, to) > 0) return Place::Above;
        return Place::Inside;
      };
    else
      place = [&](const StoredKey& key) { return w.place(detail::decodedKey(key)); };
    walk(s, k, first, from, 4, place, w.keep, [&](std::string_view e) {
      take(e);
      return false;
    });
    return true;
  });
}

}  // namespace idx

// ---- customers and products ----

namespace {

bool searchLedger(const idx::Table& t, std::int32_t maximum, std::int32_t mode, const std::string& text,
                  LedgerHits& hits, std::int32_t& count, bool customers) {
  auto arrays = std::tuple{std::ref(hits.keyTexts), std::ref(hits.names), std::ref(hits.recNos)};
  return search(Keys{t, false}, maximum, mode, text, false, arrays, count, [&](std::string_view bytes, std::size_t i) {
    // Only the listed fields are taken out of the entry (Typ_TokuisakiSearch, Typ_SyouhinSearch),
    // decoded into the hits' own strings.
    idx::detail::fieldInto(bytes, idx::detail::kKeyOffset, static_cast<std::size_t>(t.keyWidth), hits.keyTexts[i]);
    hits.recNos[i] = idx::entryRecNo(t, bytes);
    std::string& name = hits.names[i];
    if (customers) {
      // Company and shop joined with a blank, then cut and trimmed as a whole.
      idx::detail::fieldInto(bytes, kCompanyOffset, 20, name);
      name += ' ';
      idx::detail::decodeInto(idx::detail::storedField(bytes, kShopOffset, 20), name);
      idx::detail::cutAndTrim(name);
    } else {
      idx::detail::fieldInto(bytes, kHinmeiOffset, 25, name);
    }
  });
}

}  // namespace

bool Fnc_SearchTokuisaki(std::int16_t kind, std::int32_t maximum, std::int32_t mode, const std::string& text,
                         LedgerHits& hits, std::int32_t& count) {
  count = 0;
  if (kind < 0 || kind > 2) return false;
  return searchLedger(idx::customerTable(kind, false), maximum, mode, text, hits, count, true);
}

bool Fnc_SearchSyouhin(std::int16_t kind, std::int32_t maximum, std::int32_t mode, const std::string& text,
                       LedgerHits& hits, std::int32_t& count) {
  count = 0;
  if (kind < 0 || kind > 3) return false;
  return searchLedger(idx::productTable(kind, false), maximum, mode, text, hits, count, false);
}

bool Fnc_FindTokuisakiKeyBlock(std::int16_t kind, const std::string& text, std::int32_t& block) {
  if (kind < 0 || kind > 2) return false;
  return findKeyBlock(Keys{idx::customerTable(kind, false), false}, text, block);
}

bool Fnc_FindSyouhinKeyBlock(std::int16_t kind, const std::string& text, std::int32_t& block) {
  if (kind < 0 || kind > 3) return false;
  return findKeyBlock(Keys{idx::productTable(kind, false), false}, text, block);
}

bool reportDamagedSearchKeys() {
  if (idx::lastFault() != idx::Fault::Damaged) return false;
  tellDamagedSearchKeys();
  return true;
}

void tellDamagedSearchKeys() {
  plat::msgBox(kMsgDamagedSearchKeys, plat::MsgIcon::Critical);
}
