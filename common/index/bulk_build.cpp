// Filling an emptied search table at once: the insertion rules of the engine played out in memory
// on the entries' ranks, then each file written from its start.
#include "common/index/bulk_build.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <numeric>
#include <thread>
#include <unordered_map>

#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/index/block_finder.h"
#include "common/index/session.h"
#include "platform/core/recfile.h"

namespace idx {
namespace {

using detail::fail;
using detail::guarded;

// The bytes of a key field as the comparison sees them before decoding: cut at the first NUL and
// trimmed of blanks. Entries whose fields agree here have equal keys.
std::string_view rawField(std::string_view bytes, std::size_t off, std::size_t width) {
  std::string_view raw = bytes.substr(off, width);
  raw = raw.substr(0, std::min(raw.find('\0'), raw.size()));
  while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  return raw;
}

// A key of up to 8W bytes packed into W big-endian numbers, zeros behind its end: compared as
// numbers they order as the bytes, a shorter key before a longer one that it begins. Keys cut at
// their first NUL pack alike only when they are equal. The sort moves these values, not indexes
// into the keys, so that it never reaches back into the keys scattered in memory; W is the fewest
// words the table's longest key needs, so that the values take no more memory than they must.
constexpr std::size_t kPackedWords = 4;
template <std::size_t W>
struct Packed {
  std::array<std::uint64_t, W> key;
  std::int32_t entry;
  bool operator<(const Packed& o) const { return key < o.key; }
};

// The bytes from byte `from` of the packed key on.
template <std::size_t W>
std::array<std::uint64_t, W> packBytes(std::string_view raw, std::size_t from = 0) {
  unsigned char bytes[8 * W] = {};
  if (from < 8 * W) std::memcpy(bytes + from, raw.data(), std::min(raw.size(), 8 * W - from));
  std::array<std::uint64_t, W> k;
  for (std::size_t i = 0; i < W; ++i) {
    std::uint64_t v;
    std::memcpy(&v, bytes + 8 * i, 8);
    k[i] = __builtin_bswap64(v);  // big-endian: the first byte is the most significant
  }
  return k;
}

// What laying out a table works in, kept by a thread from one table to the next, so that its
// memory is taken once rather than afresh for each table.
struct Work {
  std::vector<std::string_view> raw;  // each entry's key as the comparison sees its bytes, where needed
  std::string joined;                 // three-part keys, their parts joined
  std::string decoded;                // keys decoded, side by side
  std::vector<std::int32_t> ranks;    // the rank of each entry's key
  std::vector<std::uint8_t> seen;     // record numbers met
  // The packed keys' room, for the width the table needs.
  std::unique_ptr<std::byte[]> sortRoom;
  std::size_t sortBytes = 0;
  // Room for the widest keys is taken at once: memory is faulted in only where it is used, so a
  // table of narrow keys touches only its part, and a wider one later adds to it instead of
  // touching new memory from its start.
  template <class T>
  T* sortArea(std::size_t n) {
    static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    if (n * sizeof(T) > sortBytes) {
      sortBytes = std::max(n * sizeof(T), n * sizeof(Packed<kPackedWords>));
      sortRoom.reset(new std::byte[sortBytes]);
    }
    std::uninitialized_default_construct_n(reinterpret_cast<T*>(sortRoom.get()), n);
    return std::launder(reinterpret_cast<T*>(sortRoom.get()));
  }
};

// The keys of the entries as ranks in the table's order (into work.ranks): equal keys share a
// rank, and a larger key has a larger rank. The blank directory record, which a search past the
// last block reads, has a rank too: the value returned. Ranks step by two, leaving room for the
// blank record's key between two others.

// Ranks from packed keys: packOf(i) is entry i's.
template <std::size_t W, class PackOf>
std::int32_t rankPacked(std::size_t n, PackOf packOf, const std::array<std::uint64_t, W>& blank, Work& w) {
  w.ranks.resize(n);
  Packed<W>* keys = w.sortArea<Packed<W>>(n);
  for (std::size_t i = 0; i < n; ++i) keys[i] = {packOf(i), static_cast<std::int32_t>(i)};
  // Keys that come in order already (own numbers, dates) need no sort.
  if (!std::is_sorted(keys, keys + n)) std::sort(keys, keys + n);
  std::int32_t r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0 || keys[i - 1].key != keys[i].key) r += 2;
    w.ranks[static_cast<std::size_t>(keys[i].entry)] = r;
  }
  const Packed<W>* at = std::partition_point(keys, keys + n, [&](const Packed<W>& p) { return p.key < blank; });
  if (at == keys + n) return r + 1;
  return w.ranks[static_cast<std::size_t>(at->entry)] - (at->key == blank ? 0 : 1);
}

// rankPacked for the fewest words that hold `bytes`: f(std::integral_constant<W>) runs it.
template <class F>
std::int32_t withWords(std::size_t bytes, F f) {
  switch ((bytes + 7) / 8) {
    case 0:
    case 1: return f(std::integral_constant<std::size_t, 1>{});
    case 2: return f(std::integral_constant<std::size_t, 2>{});
    case 3: return f(std::integral_constant<std::size_t, 3>{});
    default: return f(std::integral_constant<std::size_t, 4>{});
  }
}

// Keys that all compare as their bytes, longer than packed keys hold (in w.raw): sorted by the bytes,
// no key decoded. The first 16 bytes as two big-endian numbers (a key ends at its first NUL, so the
// zeros behind a short key order it first): most comparisons end there, without reaching the keys.
std::int32_t rankLongBytes(const std::string& blankKey, Work& w) {
  const std::vector<std::string_view>& raw = w.raw;
  const std::size_t n = raw.size();
  struct Head {
    std::uint64_t hi = 0, lo = 0;
  };
  std::vector<Head> head(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t b = 0; b < 16 && b < raw[i].size(); ++b)
      (b < 8 ? head[i].hi : head[i].lo) |= std::uint64_t{static_cast<unsigned char>(raw[i][b])} << (56 - 8 * (b % 8));
  std::vector<std::int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    const Head &x = head[static_cast<std::size_t>(a)], &y = head[static_cast<std::size_t>(b)];
    if (x.hi != y.hi) return x.hi < y.hi;
    if (x.lo != y.lo) return x.lo < y.lo;
    return raw[static_cast<std::size_t>(a)] < raw[static_cast<std::size_t>(b)];
  });
  w.ranks.resize(n);
  std::int32_t r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(order[i]);
    if (i == 0 || raw[static_cast<std::size_t>(order[i - 1])] != raw[k]) r += 2;
    w.ranks[k] = r;
  }
  const auto at = std::partition_point(order.begin(), order.end(),
                                       [&](std::int32_t k) { return raw[static_cast<std::size_t>(k)] < blankKey; });
  if (at == order.end()) return r + 1;
  return w.ranks[static_cast<std::size_t>(*at)] - (raw[static_cast<std::size_t>(*at)] == blankKey ? 0 : 1);
}

// Numbers written as plain digits (the own numbers of the numeric order), more digits than packed
// keys hold (in w.raw, without leading zeros): compared as numbers, that is by their digits, fewer
// digits first; no digits at all is 0, as is the blank record's key.
std::int32_t rankLongNumbers(Work& w) {
  const std::vector<std::string_view>& value = w.raw;
  const std::size_t n = value.size();
  auto less = [](std::string_view a, std::string_view b) { return a.size() != b.size() ? a.size() < b.size() : a < b; };
  std::vector<std::int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return less(value[static_cast<std::size_t>(a)], value[static_cast<std::size_t>(b)]);
  });
  w.ranks.resize(n);
  std::int32_t r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(order[i]);
    if (i == 0 || value[static_cast<std::size_t>(order[i - 1])] != value[k]) r += 2;
    w.ranks[k] = r;
  }
  // The blank record's key is 0: the rank of the zeros, or below every key.
  return n > 0 && value[static_cast<std::size_t>(order[0])].empty() ? 2 : 1;
}

// ASCII and half-width kana: one byte a character, decoded in the same order as the bytes (ASCII
// below the kana in both), so that keys made of them compare as their stored bytes.
bool singleBytes(std::string_view raw) {
  for (char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && (c < 0xA1 || c > 0xDF)) return false;
  }
  return true;
}

bool plainDigits(std::string_view raw) {
  return std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view withoutLeadingZeros(std::string_view v) {
  while (!v.empty() && v.front() == '0') v.remove_prefix(1);
  return v;
}

// keyOf(i): entry i's key fields; entryOf(i, buf): entry i with its key fields in place, enough for
// entryKey to read its key.
template <class KeyOf, class EntryOf>
std::int32_t rankKeys(const Table& t, std::size_t n, KeyOf keyOf, EntryOf entryOf, Work& w) {
  const auto width = static_cast<std::size_t>(t.keyWidth);
  const bool three = t.order == Order::ThreePart;
  // Three-part keys: the parts' bytes joined by blanks, as the comparison key joins them decoded.
  auto join = [&](std::string& out, std::string_view k) {
    out += rawField(k, 0, width);
    out += ' ';
    out += rawField(k, width, detail::kPartWidth);
    out += ' ';
    out += rawField(k, width + detail::kPartWidth, detail::kPartWidth);
  };
  // Entry i's key as the comparison sees its bytes; a three-part key joined into `one`, valid until
  // the next call.
  std::string one;
  auto rawOf = [&](std::size_t i) -> std::string_view {
    if (!three) return rawField(keyOf(i), 0, width);
    one.clear();
    join(one, keyOf(i));
    return one;
  };
  // The keys where the sorts below keep looking at them (w.raw), for the rare keys that do not pack.
  auto keepRaw = [&] {
    w.raw.resize(n);
    if (!three) {
      for (std::size_t i = 0; i < n; ++i) w.raw[i] = rawOf(i);
      return;
    }
    w.joined.clear();
    w.joined.reserve(n * (width + 2 * detail::kPartWidth + 2));  // the views point into it
    for (std::size_t i = 0, from = 0; i < n; ++i, from = w.joined.size()) {
      join(w.joined, keyOf(i));
      w.raw[i] = std::string_view(w.joined).substr(from);
    }
  };
  bool single = true, digits = true;
  std::size_t longest = 0, mostDigits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view raw = rawOf(i);
    longest = std::max(longest, raw.size());
    single = single && singleBytes(raw);
    digits = digits && plainDigits(raw);
    if (digits) mostDigits = std::max(mostDigits, withoutLeadingZeros(raw).size());
  }
  const std::string blankKey = dirLowKey(t, std::string(kDirSize, '\0'));
  if (t.order != Order::Numeric && single) {
    const std::size_t bytes = std::max(longest, blankKey.size());
    if (blankKey.find('\0') == std::string::npos && bytes <= 8 * kPackedWords)
      return withWords(bytes, [&](auto words) {
        constexpr std::size_t W = decltype(words)::value;
        return rankPacked<W>(n, [&](std::size_t i) { return packBytes<W>(rawOf(i)); }, packBytes<W>(blankKey), w);
      });
    keepRaw();
    return rankLongBytes(blankKey, w);
  }
  if (t.order == Order::Numeric && compareKeys(t, blankKey, "0") == 0 && digits) {
    // The count of digits first, then the digits: packed, they order as the numbers.
    if (mostDigits <= 8 * (kPackedWords - 1))
      return withWords(8 + mostDigits, [&](auto words) {
        constexpr std::size_t W = decltype(words)::value;
        auto pack = [&](std::size_t i) {
          const std::string_view v = withoutLeadingZeros(rawOf(i));
          std::array<std::uint64_t, W> k = packBytes<W>(v, 8);
          k[0] = v.size();
          return k;
        };
        return rankPacked<W>(n, pack, std::array<std::uint64_t, W>{}, w);  // the blank record's key is 0
      });
    keepRaw();
    for (std::string_view& v : w.raw) v = withoutLeadingZeros(v);
    return rankLongNumbers(w);
  }

  // Text keys with double-byte characters order as their decoded texts, byte by byte, which is the
  // order of their code points: each key is decoded once (a three-part key part by part, joined by
  // blanks as entryKey joins them) and kept side by side with the others as two big-endian bytes a
  // code point, so that a name of twelve full-width characters packs into 24 bytes as a half-width
  // one does into its own. No key holds U+0000 (the fields are cut at their first NUL), so the zeros
  // behind a shorter key order it first. A code point beyond two bytes keeps the UTF-8 bytes instead.
  if (t.order != Order::Numeric) {
    std::string one;
    bool narrow = true;
    auto decodeKey = [&](std::string_view k, std::string& out) {
      out.clear();
      detail::decodeInto(rawField(k, 0, width), out);
      if (three) {
        out += ' ';
        detail::decodeInto(rawField(k, width, detail::kPartWidth), out);
        out += ' ';
        detail::decodeInto(rawField(k, width + detail::kPartWidth, detail::kPartWidth), out);
      }
    };
    // UTF-8 to two bytes a code point, appended; false for a code point beyond U+FFFF.
    auto appendUnits = [](std::string_view utf8, std::string& out) {
      for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp;
        if (b < 0x80) {
          cp = b, i += 1;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
          cp = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu), i += 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
          cp = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
               (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu),
          i += 3;
        } else {
          return false;
        }
        out += static_cast<char>(cp >> 8);
        out += static_cast<char>(cp & 0xFF);
      }
      return true;
    };
    // A first pass for the longest key; where the keys pack, the second decodes each key again as it
    // is packed, sparing a program just started the fresh memory that keeping them would fault in.
    std::string units, blankUnits;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < n && narrow; ++i) {
      decodeKey(keyOf(i), one);
      units.clear();
      narrow = appendUnits(one, units);
      longest = std::max(longest, units.size());
    }
    narrow = narrow && appendUnits(blankKey, blankUnits);
    if (narrow && std::max(longest, blankUnits.size()) <= 8 * kPackedWords)
      return withWords(std::max(longest, blankUnits.size()), [&](auto words) {
        constexpr std::size_t W = decltype(words)::value;
        auto pack = [&](std::size_t i) {
          decodeKey(keyOf(i), one);
          units.clear();
          appendUnits(one, units);
          return packBytes<W>(units);
        };
        return rankPacked<W>(n, pack, packBytes<W>(blankUnits), w);
      });
    // Longer keys are kept side by side for the sort.
    std::vector<std::size_t> ends(n);
    w.decoded.clear();
    for (std::size_t i = 0; i < n; ++i) {
      decodeKey(keyOf(i), one);
      if (narrow)
        appendUnits(one, w.decoded);
      else
        w.decoded += one;
      ends[i] = w.decoded.size();
    }
    w.raw.resize(n);
    for (std::size_t i = 0, from = 0; i < n; from = ends[i++])
      w.raw[i] = std::string_view(w.decoded).substr(from, ends[i] - from);
    return rankLongBytes(narrow ? blankUnits : blankKey, w);
  }

  // Otherwise every distinct key is decoded once (a ledger full of equal names costs little) and
  // the distinct keys are sorted in the table's order.
  keepRaw();
  std::unordered_map<std::string_view, std::int32_t> distinct;
  distinct.reserve(n);
  std::vector<std::string> keys;  // decoded, by distinct raw key
  std::vector<std::int32_t> uid(n);
  std::string entry(kEntrySize, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    auto [it, fresh] = distinct.try_emplace(w.raw[i], static_cast<std::int32_t>(keys.size()));
    if (fresh) keys.push_back(entryKey(t, entryOf(i, entry)));
    uid[i] = it->second;
  }

  std::vector<std::int32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return compareKeys(t, keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]) < 0;
  });
  std::vector<std::int32_t> rank(keys.size());
  std::int32_t r = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto k = static_cast<std::size_t>(order[i]);
    if (i == 0 || compareKeys(t, keys[static_cast<std::size_t>(order[i - 1])], keys[k]) != 0) r += 2;
    rank[k] = r;
  }
  w.ranks.resize(n);
  for (std::size_t i = 0; i < n; ++i) w.ranks[i] = rank[static_cast<std::size_t>(uid[i])];
  auto at = std::partition_point(order.begin(), order.end(), [&](std::int32_t k) {
    return compareKeys(t, keys[static_cast<std::size_t>(k)], blankKey) < 0;
  });
  if (at == order.end()) return r + 1;
  return rank[static_cast<std::size_t>(*at)] - (compareKeys(t, keys[static_cast<std::size_t>(*at)], blankKey) == 0 ? 0 : 1);
}

int cmp(std::int32_t a, std::int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The table as the insertions leave it, block by block. The finders below answer exactly as the
// engine's do on the files; the directory they read is the one before the insertion at hand.
class Simulation {
  // An entry in a block: its key's rank above the number of the entry, so that the searches in a
  // block and the directory's keys read the block alone.
  using Slot = std::uint64_t;
  struct Block {
    std::int64_t start = 0;
    std::vector<Slot> entries;
  };

 public:
  Simulation(const std::vector<std::int32_t>& rank, std::int32_t blank, std::size_t entries)
      : rank_(rank), blank_(blank) {
    blocks_.reserve(entries / 100 + 2);
    dir_.reserve(entries / 100 + 2);
  }

  void insert(std::int32_t added) {
    const std::int32_t key = rank_[static_cast<std::size_t>(added)];
    const Slot e = (std::uint64_t{static_cast<std::uint32_t>(key)} << 32) | static_cast<std::uint32_t>(added);
    if (dir_.empty()) {
      // The first entry of an empty table starts region 1.
      regions_ = 1;
      addBlock({kFirstPosition, {e}}, 1);
      return;
    }
    const std::int32_t n = blockCount();
    const std::int32_t b = findBlockInfo(key);
    const std::size_t di = slot(b);

    if (b == n) {  // the last block
      if (blocks_[di].entries.size() < static_cast<std::size_t>(kLastBlockSplit)) {
        insertInto(di, e);
        return;
      }
      const std::int64_t start = newRegion();
      if (cmp(key, keyOf(blocks_[di].entries.back())) >= 0) {
        addBlock({start, {e}}, n + 1);
      } else {
        // The block's last entry opens the new block; the new one takes its room in this block.
        const Slot last = blocks_[di].entries.back();
        blocks_[di].entries.pop_back();
        insertInto(di, e);
        addBlock({start, {last}}, n + 1);
      }
      return;
    }

    if (blocks_[di].entries.size() < static_cast<std::size_t>(kBlockCapacity)) {
      insertInto(di, e);
      return;
    }

    // A full block before the last: the nearest block before it ending with the key with room.
    for (std::int32_t j = b; j > 0; --j) {
      if (cmp(high(j), key) != 0) break;
      if (sizeOf(j) >= kBlockCapacity) continue;
      insertInto(slot(j), e);
      return;
    }

    const std::size_t ni = slot(b + 1);
    const int lastVsKey = cmp(keyOf(blocks_[di].entries.back()), key);
    if (blocks_[ni].entries.size() >= static_cast<std::size_t>(kBlockCapacity)) {
      // Both full: the larger of the new entry and the block's last opens a new block between them,
      // placed by the directory as it stands before this insertion.
      const std::int64_t start = newRegion();
      const Slot opener = lastVsKey < 0 ? e : blocks_[di].entries.back();
      const std::int32_t g = std::clamp(findBlockBinary(keyOf(opener), n), 1, n + 1);
      if (lastVsKey >= 0) {
        const std::int64_t p = findInBlock(blocks_[di], key);
        blocks_[di].entries.pop_back();
        placeAt(di, p, e);
      }
      addBlock({start, {opener}}, g);
      return;
    }

    // The next block has room: it takes whichever of the new entry and the block's last is larger.
    Slot moving = e;
    if (lastVsKey > 0) {
      const std::int64_t p = findInBlock(blocks_[di], key);
      moving = blocks_[di].entries.back();
      blocks_[di].entries.pop_back();
      placeAt(di, p, e);
    }
    insertInto(ni, moving);
  }

  void result(BulkLayout& out) const {
    out.counters = {blockCount(), regions_};
    out.blocks.clear();
    out.blocks.reserve(dir_.size());
    out.entries.clear();
    out.entries.reserve(rank_.size());
    for (std::size_t i : dir_) {
      out.blocks.push_back({blocks_[i].start, out.entries.size(), blocks_[i].entries.size()});
      for (Slot v : blocks_[i].entries) out.entries.push_back(static_cast<std::int32_t>(v & 0xFFFFFFFFu));
    }
  }

 private:
  std::int32_t blockCount() const { return static_cast<std::int32_t>(dir_.size()); }
  std::size_t slot(std::int64_t i) const { return dir_[static_cast<std::size_t>(i - 1)]; }
  static std::int32_t keyOf(Slot e) { return static_cast<std::int32_t>(e >> 32); }
  // Directory keys; a record past the live count reads as blank.
  std::int32_t low(std::int64_t i) const {
    return i >= 1 && i <= blockCount() ? keyOf(blocks_[slot(i)].entries.front()) : blank_;
  }
  std::int32_t high(std::int64_t i) const {
    return i >= 1 && i <= blockCount() ? keyOf(blocks_[slot(i)].entries.back()) : blank_;
  }
  std::int64_t sizeOf(std::int64_t i) const {
    return i >= 1 && i <= blockCount() ? static_cast<std::int64_t>(blocks_[slot(i)].entries.size()) : 0;
  }

  std::int64_t newRegion() {
    ++regions_;
    if (regionStart(regions_) + kBlockCapacity - 1 > std::numeric_limits<std::int32_t>::max()) fail(Fault::Damaged);
    return regionStart(regions_);
  }
  // A new block at directory index g (records g.. move one up).
  void addBlock(Block run, std::int32_t g) {
    run.entries.reserve(kBlockCapacity + 1);  // a block grows to its capacity: one allocation
    blocks_.push_back(std::move(run));
    dir_.insert(dir_.begin() + (g - 1), blocks_.size() - 1);
  }

  void placeAt(std::size_t block, std::int64_t p, Slot e) {
    auto& v = blocks_[block].entries;
    const auto i = std::min<std::int64_t>(p - blocks_[block].start, static_cast<std::int64_t>(v.size()));
    v.insert(v.begin() + i, e);
  }
  void insertInto(std::size_t block, Slot e) { placeAt(block, findInBlock(blocks_[block], keyOf(e)), e); }

  // The last block whose low key is not greater (block 1 below every block); a run of equal keys
  // reaching into the last block ends on the one before it.
  std::int32_t findBlockInfo(std::int32_t key) const {
    return lastBlockNotAbove(blockCount(), [&](std::int64_t i) { return cmp(low(i), key); },
                             [&](std::int64_t i) { return cmp(high(i), key); });
  }


  // Behind the last entry not greater; in a full block a run of equals reaching the end gives its
  // last position.
  std::int64_t findInBlock(const Block& r, std::int32_t key) const {
    return placeInBlock(r.start, static_cast<std::int64_t>(r.entries.size()), true,
                        [&](std::int64_t j) { return cmp(keyOf(r.entries[static_cast<std::size_t>(j - 1)]), key); });
  }


  Cls classify(std::int32_t key, std::int64_t i) const {
    if (cmp(key, low(i)) < 0) return Cls::Below;
    if (cmp(key, high(i)) > 0) return Cls::Above;
    return Cls::Inside;
  }

  // The directory index at which a new block starting with the key belongs, among the first n.
  std::int32_t findBlockBinary(std::int32_t key, std::int32_t n) const {
    if (n <= 0) return 1;
    const std::int64_t live = std::min<std::int64_t>(n, blockCount());
    return blockForNewKey(n, live, [this, key](std::int64_t i) { return classify(key, i); });
  }

  const std::vector<std::int32_t>& rank_;
  const std::int32_t blank_;
  std::vector<Block> blocks_;  // in the order the blocks were made (region k is block k)
  std::vector<std::size_t> dir_;         // the directory: block by index from 1
  std::int32_t regions_ = 0;
};

// A key field as the directory stores it: the field's bytes (blanks where the view ends short)
// padded with blanks.
void copyKey(std::string& dir, int dirOff, std::string_view from, std::size_t at, int width, int dirWidth) {
  std::fill_n(dir.begin() + dirOff, dirWidth, ' ');
  const std::string_view field = from.substr(std::min(at, from.size()), static_cast<std::size_t>(width));
  std::copy(field.begin(), field.end(), dir.begin() + dirOff);
}

// Writes a file from its first record in pieces of at most 256 kB: long enough writes for the
// system, and a piece buffer small enough to cost a program just started little.
constexpr std::size_t kPiece = std::size_t{256} << 10;
void writeFrom(int slot, int recLen, std::string_view bytes, RetryRule& rule) {
  plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
  if (!f) fail(Fault::Io);
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::size_t len = std::min(kPiece, bytes.size() - at);
    const auto rec = static_cast<std::int64_t>(at / static_cast<std::size_t>(recLen)) + 1;
    if (rule.run([&] { return f->write(rec, bytes.data() + at, len); }) != 0) fail(Fault::Io);
  }
}

void truncateFile(int slot, std::int64_t bytes = 0) {
  plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
  if (!f || f->truncate(bytes) != 0) fail(Fault::Io);
}

std::size_t keyFieldsWidthOf(const Table& t) {
  return static_cast<std::size_t>(t.keyWidth) + (t.order == Order::ThreePart ? 2 * detail::kPartWidth : 0);
}

}  // namespace

struct BulkTable::Scratch {
  Work work;
};

bool emptyTable(const Table& t, RetryRule& rule) {
  return guarded([&] {
    for (int slot : {t.mirrorSlot, t.dirSlot}) truncateFile(slot);
    Typ_Kanri k;
    if (records::readAt(t.kanriSlot, t.counterRec, k, rule) != 0) fail(Fault::Io);
    k.Value1.fill(0);
    if (records::writeAt(t.kanriSlot, t.counterRec, k, rule) != 0) fail(Fault::Io);
    return true;
  });
}

BulkTable::BulkTable(const Table& t) : t_(t), keyStride_(keyFieldsWidthOf(t)) {}

void BulkTable::reserve(std::size_t entries) {
  whole_.reserve(entries * kEntrySize);
  keys_.reserve(entries * keyStride_);
  recNos_.reserve(entries);
}

void BulkTable::add(std::string_view entry) {
  const std::size_t at = whole_.size();
  whole_.append(entry.substr(0, kEntrySize));
  whole_.resize(at + kEntrySize, '\0');
  const std::string_view e = std::string_view(whole_).substr(at);
  recNos_.push_back(detail::getLong(e, static_cast<std::size_t>(t_.recNoOffset)));
  keys_.append(e.substr(detail::kKeyOffset, static_cast<std::size_t>(t_.keyWidth)));
  if (t_.order == Order::ThreePart) {
    keys_.append(e.substr(detail::kPart2Offset, detail::kPartWidth));
    keys_.append(e.substr(detail::kPart3Offset, detail::kPartWidth));
  }
}

void BulkTable::useRecords(std::size_t count, KeyFieldsOf keyFieldsOf, EntryBase base) {
  count_ = count;
  source_ = std::move(keyFieldsOf);
  base_ = std::move(base);
}

void BulkTable::makeEntry(std::size_t i, char* out) const {
  if (!source_) {
    std::memcpy(out, whole_.data() + i * kEntrySize, kEntrySize);
    return;
  }
  base_(i, out);
  const std::string_view k = keyFields(i);
  const auto width = static_cast<std::size_t>(t_.keyWidth);
  const std::size_t own = std::min(k.size(), width);
  std::memcpy(out + detail::kKeyOffset, k.data(), own);
  std::memset(out + detail::kKeyOffset + own, ' ', width - own);
  if (t_.order == Order::ThreePart) {
    std::memcpy(out + detail::kPart2Offset, k.data() + width, detail::kPartWidth);
    std::memcpy(out + detail::kPart3Offset, k.data() + width + detail::kPartWidth, detail::kPartWidth);
  }
  const std::int32_t rec = recNo(i);
  std::memcpy(out + t_.recNoOffset, &rec, sizeof rec);
}

void BulkTable::layout(BulkLayout& out, Scratch& scratch) const {
  Work& w = scratch.work;
  const std::size_t n = size();
  // Records 1..count, each once, need no test.
  std::int32_t maxRec = static_cast<std::int32_t>(source_ ? n : 0);
  for (std::int32_t rec : recNos_) {
    if (rec < 1) fail(Fault::BadArgument);
    maxRec = std::max(maxRec, rec);
  }
  if (!recNos_.empty()) {
    w.seen.assign(static_cast<std::size_t>(maxRec) + 1, 0);
    for (std::int32_t rec : recNos_)
      if (w.seen[static_cast<std::size_t>(rec)]++) fail(Fault::BadArgument);  // a second live entry
  }
  const std::int32_t blank = rankKeys(
      t_, n, [&](std::size_t i) { return keyFields(i); },
      [&](std::size_t i, std::string& entry) -> std::string_view {
        const std::string_view k = keyFields(i);
        const auto width = static_cast<std::size_t>(t_.keyWidth);
        std::string key(k.substr(0, width));
        key.resize(width, ' ');
        entry.replace(detail::kKeyOffset, width, key);
        if (t_.order == Order::ThreePart) {
          entry.replace(detail::kPart2Offset, detail::kPartWidth, k.substr(width, detail::kPartWidth));
          entry.replace(detail::kPart3Offset, detail::kPartWidth, k.substr(width + detail::kPartWidth));
        }
        return entry;
      },
      w);
  Simulation sim(w.ranks, blank, n);
  for (std::size_t i = 0; i < n; ++i) sim.insert(static_cast<std::int32_t>(i));
  sim.result(out);
  out.maxRec = maxRec;
}

bool BulkTable::layout(BulkLayout& out) const {
  Scratch scratch;
  return guarded([&] {
    layout(out, scratch);
    return true;
  });
}

bool BulkTable::write(RetryRule& rule) const {
  Scratch scratch;
  BulkLayout lay;
  std::string piece;
  std::vector<std::int32_t> mirror;
  return guarded([&] {
    layout(lay, scratch);
    writeLaidOut(lay, rule, piece, mirror);
    return true;
  });
}

std::int32_t BulkTable::dataCount(RetryRule& rule) const {
  Typ_Kanri dataSet;
  if (records::readAt(t_.kanriSlot, t_.dataSetRec, dataSet, rule) != 0) fail(Fault::Io);
  return dataSet.Value1[0];
}

// The search table in the file's order - blank entries before region 1 and behind each block up
// to the next region, as the padding of new regions leaves them, the file ending with the last
// region's block - made piece by piece into `piece` and written; then the mirror, the directory and
// the counters.
void BulkTable::writeLaidOut(const BulkLayout& lay, RetryRule& rule, std::string& piece,
                             std::vector<std::int32_t>& mirror) const {
  if (lay.maxRec > dataCount(rule)) fail(Fault::BadArgument);
  for (int slot : {t_.mirrorSlot, t_.dirSlot}) truncateFile(slot);
  if (lay.blocks.empty()) {
    truncateFile(t_.tableSlot, 0);
    return;  // the counters stay at 0, as the emptying left them
  }
  plat::RecordFile* table = fileOf(Gbl_FileNo[t_.tableSlot]);
  if (!table) fail(Fault::Io);

  const std::string blank = t_.productBlank ? blankSyouhinSearchBytes() : std::string(kEntrySize, '\0');
  if (piece.size() != kPiece) piece.assign(kPiece, '\0');
  std::size_t used = 0;
  std::int64_t written = 0;
  auto flush = [&] {
    if (used == 0) return;
    const std::int64_t rec = written / kEntrySize + 1;
    if (rule.run([&] { return table->write(rec, piece.data(), used); }) != 0) fail(Fault::Io);
    written += static_cast<std::int64_t>(used);
    used = 0;
  };
  auto room = [&] {
    if (used == piece.size()) flush();
    char* at = piece.data() + used;
    used += kEntrySize;
    return at;
  };
  auto blanks = [&](std::int64_t count) {
    for (; count > 0; --count) std::memcpy(room(), blank.data(), kEntrySize);
  };

  std::vector<const BulkLayout::Run*> byRegion(static_cast<std::size_t>(lay.counters.regions) + 1, nullptr);
  for (const auto& r : lay.blocks) byRegion[static_cast<std::size_t>(detail::regionOfStart(r.start))] = &r;
  mirror.assign(static_cast<std::size_t>(lay.maxRec), 0);
  blanks(kFirstPosition - 1);
  for (std::size_t k = 1; k < byRegion.size(); ++k) {
    const BulkLayout::Run* r = byRegion[k];
    if (!r) fail(Fault::Damaged);
    for (std::size_t j = 0; j < r->count; ++j) {
      const auto e = static_cast<std::size_t>(lay.entries[r->from + j]);
      makeEntry(e, room());
      mirror[static_cast<std::size_t>(recNo(e) - 1)] = static_cast<std::int32_t>(r->start + static_cast<std::int64_t>(j));
    }
    if (k + 1 < byRegion.size()) blanks(kBlockCapacity - static_cast<std::int64_t>(r->count));
  }
  flush();
  truncateFile(t_.tableSlot, written);
  // The disk starts on the table while the next files are written; the run's closing flush then
  // waits only for what it has not written yet.
  plat::fs().startWriteback(table->descriptor());

  writeFrom(t_.mirrorSlot, 4, std::string_view(reinterpret_cast<const char*>(mirror.data()), mirror.size() * 4), rule);
  std::string dir;
  dir.reserve(lay.blocks.size() * kDirSize);
  std::string d;
  const auto width = t_.keyWidth;
  for (const auto& r : lay.blocks) {
    d.assign(kDirSize, '\0');
    const std::string_view first = keyFields(static_cast<std::size_t>(lay.entries[r.from])),
                           last = keyFields(static_cast<std::size_t>(lay.entries[r.from + r.count - 1]));
    detail::setLong(d, detail::kDirStartPos, r.start);
    detail::setLong(d, detail::kDirEndPos, r.start + static_cast<std::int64_t>(r.count) - 1);
    copyKey(d, detail::kDirLowKey, first, 0, width, detail::kDirKeyWidth);
    copyKey(d, detail::kDirHighKey, last, 0, width, detail::kDirKeyWidth);
    if (t_.order == Order::ThreePart) {
      const auto p2 = static_cast<std::size_t>(width), p3 = p2 + detail::kPartWidth;
      copyKey(d, detail::kDirLowPart2, first, p2, detail::kPartWidth, detail::kPartWidth);
      copyKey(d, detail::kDirHighPart2, last, p2, detail::kPartWidth, detail::kPartWidth);
      copyKey(d, detail::kDirLowPart3, first, p3, detail::kPartWidth, detail::kPartWidth);
      copyKey(d, detail::kDirHighPart3, last, p3, detail::kPartWidth, detail::kPartWidth);
    }
    dir += d;
  }
  writeFrom(t_.dirSlot, kDirSize, dir, rule);

  Typ_Kanri counters;
  if (records::readAt(t_.kanriSlot, t_.counterRec, counters, rule) != 0) fail(Fault::Io);
  counters.Value1[0] = lay.counters.blocks;
  counters.Value1[1] = lay.counters.regions;
  if (records::writeAt(t_.kanriSlot, t_.counterRec, counters, rule) != 0) fail(Fault::Io);
}

bool writeTables(std::vector<BulkTable>& tables, RetryRule& rule, const BulkFill& fill) {
  // The layouts, which touch no file, on two threads beside this one (a ledger's tables in turns:
  // the one that keys by a name takes longer to lay out than to write, so that one thread alone
  // kept the writing waiting); the files one table after another on this thread, each as soon as
  // its layout is there, so that their reads and writes keep one order (the file system layer, its
  // fault injection and a crash's recovery see them as a single writer's). Each laying-out thread
  // keeps its working memory from one table to the next, and a table's layout, once written, is
  // handed back for a later one: memory a program has just taken costs a page fault each few
  // kilobytes, which for a rebuild's tables would outweigh what yet more threads, each with memory
  // of its own, could gain.
  constexpr std::size_t kLayingOut = 2;
  const std::size_t n = tables.size();
  std::vector<BulkLayout> layouts(n), spent;
  std::vector<Fault> faults(n, Fault::None);
  std::vector<std::uint8_t> state(n, 0);  // 0 working, 1 laid out, 2 failed
  std::mutex m;
  std::condition_variable cv;
  std::atomic<bool> stop{false};
  auto layOut = [&](std::size_t first) {
    BulkTable::Scratch scratch;
    for (std::size_t i = first; i < n && !stop; i += kLayingOut) {
      {
        const std::lock_guard<std::mutex> hold(m);
        if (!spent.empty()) {
          layouts[i] = std::move(spent.back());
          spent.pop_back();
        }
      }
      const bool ok = guarded([&] {
        if (fill) fill(i, tables[i]);
        tables[i].layout(layouts[i], scratch);
        return true;
      });
      {
        const std::lock_guard<std::mutex> hold(m);
        state[i] = ok ? 1 : 2;
        faults[i] = lastFault();
      }
      cv.notify_all();
    }
  };
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < kLayingOut && w < n; ++w) workers.emplace_back(layOut, w);
  bool ok = true;
  std::string piece;
  std::vector<std::int32_t> mirror;
  for (std::size_t i = 0; i < n && ok; ++i) {
    {
      std::unique_lock<std::mutex> hold(m);
      cv.wait(hold, [&] { return state[i] != 0; });
    }
    if (state[i] == 2) {
      detail::setLastFault(faults[i]);
      ok = false;
    } else {
      ok = guarded([&] {
        tables[i].writeLaidOut(layouts[i], rule, piece, mirror);
        return true;
      });
    }
    const std::lock_guard<std::mutex> hold(m);
    spent.push_back(std::move(layouts[i]));
  }
  const Fault fault = lastFault();
  stop = true;
  for (std::thread& t : workers) t.join();
  detail::setLastFault(fault);
  return ok;
}

}  // namespace idx
