// Filling an emptied search table at once: the insertion rules of the engine played out in memory
// on the entries' ranks, then each file written from its start.
#include "common/index/bulk_build.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <numeric>
#include <thread>
#include <unordered_map>

#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/index/block_finder.h"
#include "common/index/session.h"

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

// The keys of the entries as ranks in the table's order: equal keys share a rank, and a larger key
// has a larger rank. The blank directory record, which a search past the last block reads, has a
// rank too.
struct Ranks {
  std::vector<std::int32_t> of;
  std::int32_t blank = 0;
};

// ASCII and half-width kana: one byte a character, decoded in the same order as the bytes (ASCII
// below the kana in both), so that keys made of them compare as their stored bytes.
bool singleBytes(std::string_view raw) {
  for (char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 && (c < 0xA1 || c > 0xDF)) return false;
  }
  return true;
}

// A key of up to 32 bytes packed into four big-endian numbers, zeros behind its end: compared as
// numbers they order as the bytes, a shorter key before a longer one that it begins. Keys cut at
// their first NUL pack alike only when they are equal. The sort moves these values, not indexes
// into the entries, so that it never reaches back into the 256-byte entries scattered in memory.
constexpr std::size_t kPackedBytes = 32;
struct Packed {
  std::array<std::uint64_t, 4> key{};
  std::int32_t entry = 0;
  bool operator<(const Packed& o) const { return key < o.key; }
};

// The bytes from byte `from` of the packed key on.
std::array<std::uint64_t, 4> packBytes(std::string_view raw, std::size_t from = 0) {
  std::array<std::uint64_t, 4> k{};
  for (std::size_t b = from; b < from + raw.size(); ++b)
    k[b / 8] |= std::uint64_t{static_cast<unsigned char>(raw[b - from])} << (56 - 8 * (b % 8));
  return k;
}

// Ranks from packed keys (sorted here), with the blank record's key where it packs too.
Ranks rankPacked(std::vector<Packed>& keys, const std::array<std::uint64_t, 4>& blank) {
  if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
  // Ranks step by two, leaving room for the blank record's key between two others.
  Ranks out;
  out.of.resize(keys.size());
  std::int32_t r = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i == 0 || keys[i - 1].key != keys[i].key) r += 2;
    out.of[static_cast<std::size_t>(keys[i].entry)] = r;
  }
  const auto at = std::partition_point(keys.begin(), keys.end(), [&](const Packed& p) { return p.key < blank; });
  if (at == keys.end())
    out.blank = r + 1;
  else
    out.blank = out.of[static_cast<std::size_t>(at->entry)] - (at->key == blank ? 0 : 1);
  return out;
}

// Keys that all compare as their bytes: sorted by the bytes, no key decoded.
Ranks rankByBytes(const std::vector<std::string_view>& raw, const std::string& blankKey) {
  const std::size_t n = raw.size();
  const bool packs = blankKey.size() <= kPackedBytes && blankKey.find('\0') == std::string::npos &&
                     std::all_of(raw.begin(), raw.end(), [](std::string_view k) { return k.size() <= kPackedBytes; });
  if (packs) {
    std::vector<Packed> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = {packBytes(raw[i]), static_cast<std::int32_t>(i)};
    return rankPacked(keys, packBytes(blankKey));
  }
  // Longer keys: the first 16 bytes as two big-endian numbers (a key ends at its first NUL, so the
  // zeros behind a short key order it first): most comparisons end there, without reaching the
  // entries.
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
  // Ranks step by two, leaving room for the blank record's key between two others.
  Ranks out;
  out.of.resize(n);
  std::int32_t r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(order[i]);
    if (i == 0 || raw[static_cast<std::size_t>(order[i - 1])] != raw[k]) r += 2;
    out.of[k] = r;
  }
  const auto at = std::partition_point(order.begin(), order.end(),
                                       [&](std::int32_t k) { return raw[static_cast<std::size_t>(k)] < blankKey; });
  if (at == order.end())
    out.blank = r + 1;
  else
    out.blank = out.of[static_cast<std::size_t>(*at)] - (raw[static_cast<std::size_t>(*at)] == blankKey ? 0 : 1);
  return out;
}

// Numbers written as plain digits (the own numbers of the numeric order): compared as numbers, that
// is by their digits without leading zeros, fewer digits first; no digits at all is 0, as is the
// blank record's key.
bool plainDigits(std::string_view raw) {
  return std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Ranks rankNumbers(const std::vector<std::string_view>& raw) {
  const std::size_t n = raw.size();
  std::vector<std::string_view> value(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string_view v = raw[i];
    while (!v.empty() && v.front() == '0') v.remove_prefix(1);
    value[i] = v;
  }
  // The count of digits first, then up to 24 digits: packed, they order as the numbers.
  if (std::all_of(value.begin(), value.end(), [](std::string_view v) { return v.size() <= kPackedBytes - 8; })) {
    std::vector<Packed> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::array<std::uint64_t, 4> k = packBytes(value[i], 8);
      k[0] = value[i].size();
      keys[i] = {k, static_cast<std::int32_t>(i)};
    }
    // The blank record's key is 0: the rank of the zeros, or below every key.
    return rankPacked(keys, {});
  }
  auto less = [](std::string_view a, std::string_view b) { return a.size() != b.size() ? a.size() < b.size() : a < b; };
  std::vector<std::int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return less(value[static_cast<std::size_t>(a)], value[static_cast<std::size_t>(b)]);
  });
  Ranks out;
  out.of.resize(n);
  std::int32_t r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(order[i]);
    if (i == 0 || value[static_cast<std::size_t>(order[i - 1])] != value[k]) r += 2;
    out.of[k] = r;
  }
  // The blank record's key is 0: the rank of the zeros, or below every key.
  out.blank = n > 0 && value[static_cast<std::size_t>(order[0])].empty() ? 2 : 1;
  return out;
}

Ranks rankKeys(const Table& t, std::string_view bytes) {
  const std::size_t n = bytes.size() / kEntrySize;
  auto entry = [&](std::size_t i) { return bytes.substr(i * kEntrySize, kEntrySize); };
  const auto width = static_cast<std::size_t>(t.keyWidth);
  // Three-part keys: the parts' bytes joined by blanks, as the comparison key joins them decoded.
  std::vector<std::string> joined;
  std::vector<std::string_view> raw(n);
  if (t.order == Order::ThreePart) {
    joined.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::string k(rawField(entry(i), detail::kKeyOffset, width));
      k += ' ';
      k += rawField(entry(i), detail::kPart2Offset, detail::kPartWidth);
      k += ' ';
      k += rawField(entry(i), detail::kPart3Offset, detail::kPartWidth);
      joined.push_back(std::move(k));
      raw[i] = joined.back();
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) raw[i] = rawField(entry(i), detail::kKeyOffset, width);
  }
  const std::string blankKey = dirLowKey(t, std::string(kDirSize, '\0'));
  if (t.order != Order::Numeric && std::all_of(raw.begin(), raw.end(), singleBytes)) return rankByBytes(raw, blankKey);
  if (t.order == Order::Numeric && compareKeys(t, blankKey, "0") == 0 && std::all_of(raw.begin(), raw.end(), plainDigits))
    return rankNumbers(raw);

  // Otherwise every distinct key is decoded once (a ledger full of equal names costs little) and
  // the distinct keys are sorted in the table's order.
  std::unordered_map<std::string_view, std::int32_t> distinct;
  distinct.reserve(n);
  std::vector<std::string> keys;  // decoded, by distinct raw key
  std::vector<std::int32_t> uid(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto [it, fresh] = distinct.try_emplace(raw[i], static_cast<std::int32_t>(keys.size()));
    if (fresh) keys.push_back(entryKey(t, entry(i)));
    uid[i] = it->second;
  }

  std::vector<std::int32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return compareKeys(t, keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]) < 0;
  });
  // Ranks step by two, leaving room for the blank record's key between two others.
  std::vector<std::int32_t> rank(keys.size());
  std::int32_t r = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto k = static_cast<std::size_t>(order[i]);
    if (i == 0 || compareKeys(t, keys[static_cast<std::size_t>(order[i - 1])], keys[k]) != 0) r += 2;
    rank[k] = r;
  }
  Ranks out;
  auto at = std::partition_point(order.begin(), order.end(), [&](std::int32_t k) {
    return compareKeys(t, keys[static_cast<std::size_t>(k)], blankKey) < 0;
  });
  if (at == order.end())
    out.blank = r + 1;
  else
    out.blank = rank[static_cast<std::size_t>(*at)] -
                (compareKeys(t, keys[static_cast<std::size_t>(*at)], blankKey) == 0 ? 0 : 1);
  out.of.resize(n);
  for (std::size_t i = 0; i < n; ++i) out.of[i] = rank[static_cast<std::size_t>(uid[i])];
  return out;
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
  Simulation(const Ranks& r, std::size_t entries) : rank_(r.of), blank_(r.blank) {
    blocks_.reserve(entries / 100 + 2);
    dir_.reserve(entries / 100 + 2);
  }

  void insert(std::int32_t added) {
    const std::int32_t key = rank_[static_cast<std::size_t>(added)];
    const Slot e = (std::uint64_t{static_cast<std::uint32_t>(key)} << 32) | static_cast<std::uint32_t>(added);
    if (dir_.empty()) {
      // The first entry of an empty table starts region 1.
      regions_ = 1;
      blocks_.push_back({kFirstPosition, {e}});
      dir_.push_back(0);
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

  BulkLayout result() && {
    BulkLayout out;
    out.counters = {blockCount(), regions_};
    out.blocks.reserve(dir_.size());
    for (std::size_t i : dir_) {
      BulkLayout::Run r{blocks_[i].start, {}};
      r.entries.reserve(blocks_[i].entries.size());
      for (Slot v : blocks_[i].entries) r.entries.push_back(static_cast<std::int32_t>(v & 0xFFFFFFFFu));
      out.blocks.push_back(std::move(r));
    }
    return out;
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

// A key field of an entry as the directory stores it: the raw bytes padded with blanks.
void copyKey(std::string& dir, int dirOff, std::string_view entry, int entryOff, int width, int dirWidth) {
  std::fill_n(dir.begin() + dirOff, dirWidth, ' ');
  std::copy_n(entry.begin() + entryOff, width, dir.begin() + dirOff);
}

// Writes a file from its first byte in pieces of about chunk bytes.
class FileOut {
 public:
  FileOut(int slot, int recLen, RetryRule& rule) : slot_(slot), recLen_(recLen), rule_(rule) {
    buf_.reserve(kChunk + kEntrySize);
  }
  void append(std::string_view bytes) {
    buf_.append(bytes);
    if (buf_.size() >= kChunk) flush();
  }
  void flush() {
    if (buf_.empty()) return;
    plat::RecordFile* f = fileOf(Gbl_FileNo[slot_]);
    if (!f) fail(Fault::Io);
    const std::int64_t rec = written_ / recLen_ + 1;
    if (rule_.run([&] { return f->write(rec, buf_.data(), buf_.size()); }) != 0) fail(Fault::Io);
    written_ += static_cast<std::int64_t>(buf_.size());
    buf_.clear();
  }
  std::int64_t written() const { return written_; }

 private:
  static constexpr std::size_t kChunk = std::size_t{4} << 20;
  int slot_, recLen_;
  RetryRule& rule_;
  std::string buf_;
  std::int64_t written_ = 0;
};

void truncateFile(int slot, std::int64_t bytes = 0) {
  plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
  if (!f || f->truncate(bytes) != 0) fail(Fault::Io);
}

}  // namespace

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

BulkTable::BulkTable(const Table& t) : t_(t) {}

void BulkTable::reserve(std::size_t entries) { bytes_.reserve(entries * kEntrySize); }

void BulkTable::add(std::string_view entry) {
  const std::size_t at = bytes_.size();
  bytes_.append(entry.substr(0, kEntrySize));
  bytes_.resize(at + kEntrySize, '\0');
}

bool BulkTable::layout(BulkLayout& out) const {
  return guarded([&] {
    const std::size_t n = size();
    std::vector<std::uint8_t> seen;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t rec = recNoAt(i);
      if (rec < 1) fail(Fault::BadArgument);
      if (static_cast<std::size_t>(rec) >= seen.size()) seen.resize(static_cast<std::size_t>(rec) + 1, 0);
      if (seen[static_cast<std::size_t>(rec)]++) fail(Fault::BadArgument);  // a second live entry
    }
    const Ranks ranks = rankKeys(t_, bytes_);
    Simulation sim(ranks, n);
    for (std::size_t i = 0; i < n; ++i) sim.insert(static_cast<std::int32_t>(i));
    out = std::move(sim).result();
    return true;
  });
}

bool BulkTable::write(RetryRule& rule) const {
  BulkLayout lay;
  return layout(lay) && write(lay, rule);
}

// The bytes of a table's three files for its layout. The search table is a list of pieces, each
// block's entries or a run of blanks, which the system gathers into the file. The entries are put
// in the file's order here, beside the other tables' work: the writer then copies long runs of
// bytes that lie one after another, not entries picked from all over the added ones.
struct BulkImage {
  Counters counters;
  bool empty = true;
  std::int32_t maxRec = 0;
  std::unique_ptr<char[]> entries;  // the copied blocks' entries, in the file's order
  std::string blanks;  // a block's worth of blank entries, which the padding pieces point into
  std::vector<iovec> table;
  std::vector<std::int32_t> mirror;  // from record 1
  std::string dir;
};

void BulkTable::prepare(const BulkLayout& lay, BulkImage& out) const {
  const std::string_view all(bytes_);
  auto entry = [&](std::int32_t i) { return all.substr(static_cast<std::size_t>(i) * kEntrySize, kEntrySize); };
  out.counters = lay.counters;
  out.empty = lay.blocks.empty();
  out.maxRec = 0;
  for (std::size_t i = 0; i < size(); ++i) out.maxRec = std::max(out.maxRec, recNoAt(i));
  out.table.clear();
  out.mirror.assign(static_cast<std::size_t>(out.maxRec), 0);
  out.dir.clear();
  if (out.empty) return;

  // The search table: blank entries before region 1 and behind each block up to the next region,
  // as the padding of new regions leaves them; the file ends with the last region's block.
  const std::string blank = t_.productBlank ? blankSyouhinSearchBytes() : std::string(kEntrySize, '\0');
  out.blanks.clear();
  for (int i = 0; i < kBlockCapacity; ++i) out.blanks += blank;
  auto blanks = [&](std::int64_t count) {
    while (count > 0) {
      const std::int64_t k = std::min<std::int64_t>(count, kBlockCapacity);
      out.table.push_back({out.blanks.data(), static_cast<std::size_t>(k) * kEntrySize});
      count -= k;
    }
  };
  std::vector<const BulkLayout::Run*> byRegion(static_cast<std::size_t>(lay.counters.regions) + 1, nullptr);
  for (const auto& r : lay.blocks) byRegion[static_cast<std::size_t>(detail::regionOfStart(r.start))] = &r;
  // A block whose entries were added one after another (keys that come in record order, as own
  // numbers and dates mostly do) is written from where they lie; only the others are copied.
  auto inOrder = [](const BulkLayout::Run& r) {
    for (std::size_t i = 1; i < r.entries.size(); ++i)
      if (r.entries[i] != r.entries[0] + static_cast<std::int32_t>(i)) return false;
    return true;
  };
  std::size_t copied = 0;
  for (const auto& r : lay.blocks)
    if (!inOrder(r)) copied += r.entries.size();
  out.table.reserve(2 * byRegion.size() + 2);
  out.entries.reset(new char[copied * kEntrySize]);
  char* at = out.entries.get();
  blanks(kFirstPosition - 1);
  for (std::size_t k = 1; k < byRegion.size(); ++k) {
    const BulkLayout::Run* r = byRegion[k];
    if (!r) fail(Fault::Damaged);
    if (inOrder(*r)) {
      out.table.push_back({const_cast<char*>(entry(r->entries[0]).data()), r->entries.size() * kEntrySize});
    } else {
      out.table.push_back({at, r->entries.size() * kEntrySize});
      for (std::int32_t e : r->entries) {
        std::memcpy(at, entry(e).data(), kEntrySize);
        at += kEntrySize;
      }
    }
    for (std::size_t i = 0; i < r->entries.size(); ++i)
      out.mirror[static_cast<std::size_t>(recNoAt(static_cast<std::size_t>(r->entries[i])) - 1)] =
          static_cast<std::int32_t>(r->start + static_cast<std::int64_t>(i));
    if (k + 1 < byRegion.size()) blanks(kBlockCapacity - static_cast<std::int64_t>(r->entries.size()));
  }

  out.dir.reserve(lay.blocks.size() * kDirSize);
  std::string d;
  for (const auto& r : lay.blocks) {
    d.assign(kDirSize, '\0');
    const std::string_view first = entry(r.entries.front()), last = entry(r.entries.back());
    detail::setLong(d, detail::kDirStartPos, r.start);
    detail::setLong(d, detail::kDirEndPos, r.start + static_cast<std::int64_t>(r.entries.size()) - 1);
    copyKey(d, detail::kDirLowKey, first, detail::kKeyOffset, t_.keyWidth, detail::kDirKeyWidth);
    copyKey(d, detail::kDirHighKey, last, detail::kKeyOffset, t_.keyWidth, detail::kDirKeyWidth);
    if (t_.order == Order::ThreePart) {
      copyKey(d, detail::kDirLowPart2, first, detail::kPart2Offset, detail::kPartWidth, detail::kPartWidth);
      copyKey(d, detail::kDirHighPart2, last, detail::kPart2Offset, detail::kPartWidth, detail::kPartWidth);
      copyKey(d, detail::kDirLowPart3, first, detail::kPart3Offset, detail::kPartWidth, detail::kPartWidth);
      copyKey(d, detail::kDirHighPart3, last, detail::kPart3Offset, detail::kPartWidth, detail::kPartWidth);
    }
    out.dir += d;
  }
}

bool writeTables(std::vector<BulkTable>& tables, RetryRule& rule, const BulkFill& fill) {
  // The layouts and the files' bytes, which touch no file, side by side; the files one table after
  // another on this thread, each as soon as its bytes are there, so that their reads and writes
  // keep one order (the file system layer, its fault injection and a crash's recovery see them as a
  // single writer's).
  const std::size_t n = tables.size();
  std::vector<BulkImage> images(n);
  std::vector<std::uint8_t> ready(n, 0);
  std::vector<Fault> faults(n, Fault::None);
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < n; ++i)
    workers.emplace_back([&, i] {
      ready[i] = guarded([&] {
        if (fill) fill(i, tables[i]);
        BulkLayout lay;
        if (!tables[i].layout(lay)) fail(lastFault());
        tables[i].prepare(lay, images[i]);
        return true;
      }) ? 1 : 0;
      faults[i] = lastFault();
    });
  bool ok = true;
  for (std::size_t i = 0; i < n; ++i) {
    workers[i].join();
    if (!ok) continue;
    if (!ready[i]) {
      detail::setLastFault(faults[i]);
      ok = false;
    } else {
      ok = tables[i].writeImage(images[i], rule);
    }
  }
  return ok;
}

bool BulkTable::write(const BulkLayout& lay, RetryRule& rule) const {
  BulkImage image;
  return guarded([&] {
           prepare(lay, image);
           return true;
         }) &&
         writeImage(image, rule);
}

bool BulkTable::writeImage(const BulkImage& image, RetryRule& rule) const {
  return guarded([&] {
    writeFiles(image, dataCount(rule), rule);
    writeCounters(image, rule);
    return true;
  });
}

std::int32_t BulkTable::dataCount(RetryRule& rule) const {
  Typ_Kanri dataSet;
  if (records::readAt(t_.kanriSlot, t_.dataSetRec, dataSet, rule) != 0) fail(Fault::Io);
  return dataSet.Value1[0];
}

void BulkTable::writeFiles(const BulkImage& image, std::int32_t dataCount, RetryRule& rule) const {
  if (image.maxRec > dataCount) fail(Fault::BadArgument);
  for (int slot : {t_.mirrorSlot, t_.dirSlot}) truncateFile(slot);
  if (image.empty) {
    truncateFile(t_.tableSlot, 0);
    return;
  }
  plat::RecordFile* table = fileOf(Gbl_FileNo[t_.tableSlot]);
  if (!table) fail(Fault::Io);
  // In pieces of about 4 MB, as a long write is best handed to the system.
  constexpr std::size_t kChunk = std::size_t{4} << 20;
  std::int64_t written = 0;
  for (std::size_t from = 0; from < image.table.size();) {
    std::size_t to = from, bytes = 0;
    while (to < image.table.size() && bytes < kChunk) bytes += image.table[to++].iov_len;
    const std::int64_t rec = written / kEntrySize + 1;
    if (rule.run([&] { return table->writeGather(rec, image.table.data() + from, static_cast<int>(to - from)); }) != 0)
      fail(Fault::Io);
    written += static_cast<std::int64_t>(bytes);
    from = to;
  }
  truncateFile(t_.tableSlot, written);
  // The disk starts on the table while the next files are written; the run's closing flush then
  // waits only for what it has not written yet.
  plat::fs().startWriteback(table->descriptor());

  FileOut mirrorOut(t_.mirrorSlot, 4, rule);
  mirrorOut.append(std::string_view(reinterpret_cast<const char*>(image.mirror.data()), image.mirror.size() * 4));
  mirrorOut.flush();
  FileOut dirOut(t_.dirSlot, kDirSize, rule);
  dirOut.append(image.dir);
  dirOut.flush();
}

void BulkTable::writeCounters(const BulkImage& image, RetryRule& rule) const {
  if (image.empty) return;  // left at 0 by the emptying
  Typ_Kanri counters;
  if (records::readAt(t_.kanriSlot, t_.counterRec, counters, rule) != 0) fail(Fault::Io);
  counters.Value1[0] = image.counters.blocks;
  counters.Value1[1] = image.counters.regions;
  if (records::writeAt(t_.kanriSlot, t_.counterRec, counters, rule) != 0) fail(Fault::Io);
}

}  // namespace idx
