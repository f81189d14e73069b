// The engine's public calls: insertion, removal, the low-level moves and the readers.
#include "common/index/engine.h"

#include <algorithm>
#include <limits>

#include "common/foundation/filesets.h"
#include "common/foundation/slots.h"
#include "common/index/session.h"

namespace idx {

using detail::fail;
using detail::guarded;
using detail::Access;
using detail::Image;
using detail::Item;
using detail::Plan;
using detail::Probe;
using detail::Session;
using detail::StoredKey;
using detail::compareStored;
using detail::entryStored;
using detail::withNewBlock;

namespace {

// Table t of a data set whose first table's files sit in the given slots and whose counters start
// at KANRI record counterRec0; the read bank, or the write bank for writers.
Table tableOf(int tableSlot0, int mirrorSlot0, int dirSlot0, std::int32_t counterRec0, std::int32_t dataSetRec, int t,
              bool writeHandles) {
  const int bank = writeHandles ? SLOT_WRITE : 0;
  Table d;
  d.tableSlot = tableSlot0 + t + bank;
  d.mirrorSlot = mirrorSlot0 + t + bank;
  d.dirSlot = dirSlot0 + t + bank;
  d.kanriSlot = SLOT_KANRI + bank;
  d.counterRec = counterRec0 + t;
  d.dataSetRec = dataSetRec;
  return d;
}

}  // namespace

Table slipTable(int t, bool writeHandles) {
  Table d = tableOf(SLOT_DHEADS1, SLOT_DHEADS1M, SLOT_DHEADS1S, KanriRec_DenpyoTable, KanriRec_Denpyo, t, writeHandles);
  d.order = t == 4 ? Order::ThreePart : (t == 0 && Gbl_DenpyoNoKind == 0 ? Order::Numeric : Order::Text);
  d.markOffset = 162;  // Typ_DenpyoSearch's DelFlag: a deleted slip keeps its entries, marked
  return d;
}

Table productTable(int t, bool writeHandles) {
  Table d =
      tableOf(SLOT_GOODSS1, SLOT_GOODSS1M, SLOT_GOODSS1S, KanriRec_SyouhinTable, KanriRec_Syouhin, t, writeHandles);
  d.productBlank = true;
  return d;
}

Table customerTable(int t, bool writeHandles) {
  Table d = tableOf(SLOT_TOKUIS1, SLOT_TOKUIS1M, SLOT_TOKUIS1S, KanriRec_TokuisakiTable, KanriRec_Tokuisaki, t,
                    writeHandles);
  d.keyWidth = 20;  // the record number follows the 20-byte key
  d.recNoOffset = 70;
  return d;
}

namespace {

void checkEntrySize(std::string_view entry) {
  if (entry.size() != kEntrySize) fail(Fault::BadArgument);
}

// Puts an entry into a block that has room, behind the entries whose keys are not greater.
void insertInto(Session& s, Image& img, Item item) {
  const StoredKey key = entryStored(s.t, item.bytes);
  std::int64_t p = s.findInBlock(img, Probe{&key});
  img.insert(std::min(p - img.start(), img.size()), std::move(item));
}

bool commit(Session& s, Plan plan) {
  s.commit(plan);
  return true;
}

// The insertion procedure of every search table. Blocks fill to 200 entries; the last block hands
// over to a new block once it holds 100, so that ascending keys (own numbers, dates) append
// without moving anything; a full block before the last passes an entry on to its neighbour or,
// when that is full too, to a new block placed between them in the directory.
bool insertIn(Session& s, std::string_view entry, Counted counted = Counted::Before) {
  checkEntrySize(entry);
  s.loadCounters(true);
  const std::int32_t recNo = entryRecNo(s.t, entry);
  if (recNo < 1 || recNo > s.dataCount()) fail(Fault::BadArgument);
  // A record with a live entry would end up with two. A record counted in by this write has none,
  // whatever its mirror value says.
  if (std::int64_t v = counted == Counted::Now ? 0 : s.mirror(recNo); v != 0 && s.liveBlockOf(recNo, v) != 0)
    fail(Fault::BadArgument);

  const StoredKey key = entryStored(s.t, entry);  // in the caller's bytes
  const Probe probe{&key};
  const Counters counters = s.counters();
  if (counters.blocks == 0) {
    Item e{std::string(entry), 0};
    Plan plan;
    // The first entry of an empty table starts region 1 again, whatever was handed out before.
    Image first = Image::fresh(s.t, 1, kFirstPosition);
    first.insert(0, std::move(e));
    plan.images = {&first};
    plan.counters = Counters{1, 1};
    return commit(s, std::move(plan));
  }

  const std::int32_t b = s.findBlockInfo(probe);
  // Most insertions find room in their block: only its tail moves.
  if (detail::shifting() &&
      (s.insertShifting(b, entry, key) || s.handOverShifting(b, entry, key) || s.splitShifting(b, entry, key)))
    return true;
  Item e{std::string(entry), 0};
  Plan plan;
  Image d = s.load(b);

  if (b == counters.blocks) {  // the last block
    if (d.size() < kLastBlockSplit) {
      insertInto(s, d, std::move(e));
      plan.images = {&d};
      return commit(s, std::move(plan));
    }
    plan.counters = withNewBlock(counters);
    Image n = Image::fresh(s.t, plan.counters->blocks, regionStart(plan.counters->regions));
    if (compareStored(s.t, d.stored(d.size() - 1), key) <= 0) {
      n.insert(0, std::move(e));
    } else {
      // The block's last entry opens the new block; the new one takes its room in this block.
      n.insert(0, d.erase(d.size() - 1));
      insertInto(s, d, std::move(e));
      plan.images.push_back(&d);
    }
    plan.images.push_back(&n);
    return commit(s, std::move(plan));
  }

  if (d.size() < kBlockCapacity) {
    insertInto(s, d, std::move(e));
    plan.images = {&d};
    return commit(s, std::move(plan));
  }

  // A full block before the last. Equal keys may run back over several blocks: the nearest one
  // before it that ends with the key and has room takes the entry.
  constexpr std::int32_t kWarm = 512;
  for (std::int32_t j = b; j > 0; --j) {
    if ((b - j) % kWarm == 0) s.warm(j - kWarm + 1, j);
    if (compareStored(s.t, s.high(j), key) != 0) break;
    if (s.dirSize(j) >= kBlockCapacity) continue;
    Image room = s.load(j);
    insertInto(s, room, std::move(e));
    plan.images = {&room};
    return commit(s, std::move(plan));
  }

  Image next = s.load(b + 1);
  const int lastVsKey = compareStored(s.t, d.stored(d.size() - 1), key);
  if (next.size() >= kBlockCapacity) {
    // Both full: the larger of the new entry and the block's last opens a new block between them.
    plan.counters = withNewBlock(counters);
    Image n = Image::fresh(s.t, 0, regionStart(plan.counters->regions));
    if (lastVsKey < 0) {
      n.insert(0, std::move(e));
    } else {
      std::int64_t p = s.findInBlock(d, probe);  // on the full block, as the entry that stays goes there
      n.insert(0, d.erase(d.size() - 1));
      d.insert(std::min(p - d.start(), d.size()), std::move(e));
      plan.images.push_back(&d);
    }
    // Placed among the blocks there are: the blank record behind the old end would count as the
    // empty key (0 in a numeric table) and put the new block behind larger keys.
    const StoredKey first = n.stored(0);
    std::int32_t g = std::clamp(s.findBlockBinary(Probe{&first}, counters.blocks), 1, plan.counters->blocks);
    // Opening the gap at or before block b moves b one record up.
    if (g <= b) d.index = b + 1;
    n.index = g;
    plan.gapAt = g;
    plan.images.push_back(&n);
    return commit(s, std::move(plan));
  }

  // The next block has room: it takes whichever of the new entry and the block's last is larger.
  Item moving = std::move(e);
  if (lastVsKey > 0) {
    std::int64_t p = s.findInBlock(d, probe);
    Item last = d.erase(d.size() - 1);
    d.insert(std::min(p - d.start(), d.size()), std::move(moving));
    moving = std::move(last);
    plan.images.push_back(&d);
  }
  insertInto(s, next, std::move(moving));
  plan.images.push_back(&next);
  return commit(s, std::move(plan));
}

// mirrorKnown: the caller found pos as the record's mirror value.
bool removeIn(Session& s, std::int64_t pos, std::int32_t block, bool mirrorKnown) {
  s.loadCounters(true);
  const Counters counters = s.counters();
  if (block < 1 || block > counters.blocks) fail(Fault::BadArgument);
  // A block that keeps entries keeps its place: only the tail behind the entry moves.
  if (detail::shifting() && s.blockSize(block) > 1) {
    s.removeShifting(pos, block, mirrorKnown);
    return true;
  }
  Image d = s.load(block);
  if (pos < d.start() || pos > d.end()) fail(Fault::BadArgument);
  Item gone = d.erase(pos - d.start());
  Plan plan;
  plan.removed.push_back({entryRecNo(s.t, gone.bytes), pos, mirrorKnown});
  plan.images = {&d};
  if (d.size() == 0) {
    // The block leaves the directory; its region stays handed out until the table is emptied.
    d.writeDir = false;
    plan.dropAt = block;
    plan.counters = Counters{counters.blocks - 1, counters.regions};
  }
  return commit(s, std::move(plan));
}

// The block of a live block index, for the low-level calls that name one.
Image loadNamed(Session& s, std::int32_t block) {
  s.loadCounters();
  if (block < 1 || block > s.counters().blocks) fail(Fault::BadArgument);
  return s.load(block);
}

}  // namespace

bool insert(const Table& t, std::string_view entry) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule, Access::Writer);
    return insertIn(s, entry);
  });
}

bool remove(const Table& t, std::int32_t recNo) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule, Access::Writer);
    s.loadCounters(true);
    std::int64_t pos = s.mirror(recNo);
    if (pos == 0) return true;
    std::int32_t b = s.liveBlockOf(recNo, pos);
    if (b == 0) fail(Fault::Damaged);
    return removeIn(s, pos, b, true);
  });
}

bool put(const Table& t, std::string_view entry, Counted counted) {
  return guarded([&] {
    checkEntrySize(entry);
    RetryRule rule;
    Session s(t, rule, Access::Writer);
    if (counted == Counted::Now) return insertIn(s, entry, counted);
    s.loadCounters(true);
    const std::int32_t recNo = entryRecNo(t, entry);
    if (recNo < 1 || recNo > s.dataCount()) fail(Fault::BadArgument);
    std::int64_t pos = s.mirror(recNo);
    if (pos == 0) return insertIn(s, entry);
    std::int32_t b = s.liveBlockOf(recNo, pos);
    if (b == 0) fail(Fault::Damaged);
    Image d = s.load(b);
    std::int64_t i = pos - d.start();
    if (compareStored(t, d.stored(i), entryStored(t, entry)) == 0) {
      d.replace(i, entry);
      Plan plan;
      plan.images = {&d};
      return commit(s, std::move(plan));
    }
    removeIn(s, pos, b, true);
    Session again(t, rule, Access::Writer);  // the files have changed under the first session's caches
    return insertIn(again, entry);
  });
}

bool removeAt(const Table& t, std::int64_t pos, std::int32_t block) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule, Access::Writer);
    return removeIn(s, pos, block, false);
  });
}

bool shiftThroughEnd(const Table& t, std::int32_t block, std::int64_t p) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule, Access::Writer);
    Image d = loadNamed(s, block);
    if (p < d.start() || p > d.end() + 1) fail(Fault::BadArgument);
    if (p == d.end() + 1) return true;                         // nothing behind p
    if (d.size() >= kBlockCapacity) fail(Fault::BadArgument);  // it would run into the next region
    std::int64_t i = p - d.start();
    d.insert(i, Item{std::string(d.entry(i)), p});  // p keeps its entry for the caller to overwrite
    d.writeDir = false;
    Plan plan;
    plan.images = {&d};
    return commit(s, std::move(plan));
  });
}

bool shiftBeforeEnd(const Table& t, std::int32_t block, std::int64_t p) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule, Access::Writer);
    Image d = loadNamed(s, block);
    if (p < d.start() || p > d.end()) fail(Fault::BadArgument);
    std::int64_t i = p - d.start();
    d.insert(i, Item{std::string(d.entry(i)), p});
    d.erase(d.size() - 1);  // the entry at EndPos, which the caller has carried elsewhere
    d.writeDir = false;
    Plan plan;
    plan.images = {&d};
    return commit(s, std::move(plan));
  });
}

bool openDirGap(const Table& t, std::int32_t q) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule, Access::Writer);
    s.loadCounters();
    if (q < 1) fail(Fault::BadArgument);
    if (q > s.counters().blocks) return true;
    Plan plan;
    plan.gapAt = q;
    return commit(s, std::move(plan));
  });
}

bool moveRun(const Table& t, std::int64_t from, std::int64_t to) {
  return guarded([&] {
    if (t.order == Order::ThreePart) fail(Fault::BadArgument);
    if (from == to) return true;
    RetryRule rule;
    Session s(t, rule, Access::Writer);
    std::int32_t b = s.blockOfPosition(from);
    if (b == 0) fail(Fault::NotFound);
    Image d = s.load(b);
    if (to < d.start() || to > d.end()) fail(Fault::BadArgument);
    const std::int64_t fi = from - d.start(), ti = to - d.start();
    d.erase(fi);
    // `to` keeps the entry that stood there, for the caller to overwrite.
    d.insert(ti, Item{std::string(d.entry(from < to ? ti - 1 : ti)), to});
    d.writeDir = false;
    Plan plan;
    plan.images = {&d};
    return commit(s, std::move(plan));
  });
}

bool readCounters(const Table& t, Counters& c) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule);
    s.loadCounters();
    c = s.counters();
    return true;
  });
}

bool readDataCount(const Table& t, std::int32_t& n) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule);
    n = s.dataCount();
    return true;
  });
}

bool readEntry(const Table& t, std::int64_t pos, std::string& entry) {
  return guarded([&] {
    if (pos < 1) fail(Fault::BadArgument);
    RetryRule rule;
    Session s(t, rule);
    s.refuseIfMarked();
    // Callers ask for positions of blocks (a mirror value, a block's ends and neighbours): one
    // past the file's end is a lost entry, which would read as a blank one naming no record.
    s.tableHolds(pos);
    entry = s.readEntries(pos, 1);
    return true;
  });
}

bool readBlock(const Table& t, std::int32_t index, Block& b) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule);
    s.loadCounters();
    if (index < 1 || index > s.counters().blocks) fail(Fault::BadArgument);
    s.dirHolds(index);  // a lost record would read as a blank block
    b.index = index;
    b.dir = std::string(s.dir(index));
    b.startPos = s.dirStart(index);
    b.endPos = s.dirEnd(index);
    return true;
  });
}

bool positionOf(const Table& t, std::int32_t recNo, std::int64_t& pos) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule);
    pos = s.mirror(recNo);
    return true;
  });
}

bool findBlock(const Table& t, std::string_view key, std::int32_t& block, Block* info) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule);
    std::int32_t b = s.findBlockInfo(Probe{key});
    if (info && b > 0) *info = Block{b, s.dirStart(b), s.dirEnd(b), std::string(s.dir(b))};
    block = b;
    return true;
  });
}

bool findInBlock(const Table& t, std::int32_t block, std::string_view key, std::int64_t& pos) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule);
    s.loadCounters();
    if (block < 1) fail(Fault::BadArgument);
    std::string dir(s.dir(block));
    std::int64_t start = detail::getLong(dir, detail::kDirStartPos), end = detail::getLong(dir, detail::kDirEndPos);
    if (start == 0 || end < start) {  // a blank record, or an empty range
      pos = start;
      return true;
    }
    if (detail::regionOfStart(start) < 1 || end - start + 1 > kBlockCapacity) fail(Fault::Damaged);
    Image img(t, block, dir, start, end, s.readEntries(start, end - start + 1));
    pos = s.findInBlock(img, Probe{key});
    return true;
  });
}

bool findNewBlockPlace(const Table& t, std::string_view key, std::int32_t& index) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule);
    s.loadCounters();
    index = s.findBlockBinary(Probe{key}, s.counters().blocks);
    return true;
  });
}

bool blockOfPosition(const Table& t, std::int64_t pos, std::int32_t& block) {
  return guarded([&] {
    if (pos < 1) fail(Fault::BadArgument);
    RetryRule rule;
    Session s(t, rule);
    std::int32_t b = s.blockOfPosition(pos);
    if (b == 0) fail(Fault::NotFound);
    block = b;
    return true;
  });
}

bool locate(const Table& t, std::string_view key, std::int64_t& pos) {
  return guarded([&] {
    RetryRule rule;
    Session s(t, rule);
    s.loadCounters();
    if (s.counters().blocks == 0) {
      pos = kFirstPosition;
      return true;
    }
    const Probe probe{key};
    Image d = s.load(s.findBlockInfo(probe));
    pos = s.findInBlock(d, probe, /*capFullRun=*/false);
    return true;
  });
}

}  // namespace idx
