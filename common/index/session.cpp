#include "common/index/session.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "common/foundation/filesets.h"
#include "common/index/rebuild_mark.h"

namespace idx::detail {
namespace {

thread_local Fault tlsFault = Fault::None;
thread_local std::int64_t tlsSplitsInPlace = 0;
thread_local std::int64_t tlsHandOversInPlace = 0;

// Where this thread's last insertion into each table went: into one of its last two blocks, and
// behind its block's last entry. Own numbers and the day's dates come in ascending, and then the
// next insertion goes there too, found from the last records alone; random keys seldom do, and
// they do not pay for a look at the end first. Only a guess of which way to look first: both ways
// give the same answer.
struct AppendHint {
  bool lastBlocks = false, blockEnd = false;
};
thread_local std::array<AppendHint, SLOT_SCHECK + 1> tlsAppendHints{};

AppendHint& appendHint(const Table& t) {
  return tlsAppendHints[static_cast<std::size_t>(t.dirSlot % SLOT_WRITE) % tlsAppendHints.size()];
}

// Which directory record last held the block of each region of a table, as this thread found
// it. A removal knows its entry's position, and so its region, which holds at most one block: the
// record named here holds it when its bounds take in the position, which one read of that record
// tells. Otherwise (a block added or dropped before it since moved the records up or down, another
// program changed the table) the directory is searched as before. Only a guess of where to look
// first, kept for the regions of tables up to this many regions (a million entries take about
// 6,700).
constexpr std::int64_t kHintedRegions = std::int64_t{1} << 20;
thread_local std::array<std::vector<std::int32_t>, SLOT_SCHECK + 1> tlsRegionHints{};

std::vector<std::int32_t>& regionHints(const Table& t) {
  return tlsRegionHints[static_cast<std::size_t>(t.dirSlot % SLOT_WRITE) % tlsRegionHints.size()];
}

// The region (from 1) that holds position pos.
std::int64_t regionOfPosition(std::int64_t pos) { return (pos + 99) / 200; }

bool gShifting = true;

const std::string& blankDir() {
  static const std::string blank(kDirSize, '\0');
  return blank;
}

std::string_view blankEntryOf(const Table& t) {
  static const std::string zeros(kEntrySize, '\0');
  if (t.productBlank) return blankSyouhinSearchBytes();
  return zeros;
}

// The key text of an entry's field as the directory stores it: the raw bytes, padded with blanks
// to the directory's 25 bytes (customer keys are 20 wide).
void copyField(char* dir, int dirOff, std::string_view entry, int entryOff, int width, int dirWidth) {
  std::memset(dir + dirOff, ' ', static_cast<std::size_t>(dirWidth));
  const std::string_view f =
      entry.substr(static_cast<std::size_t>(entryOff), static_cast<std::size_t>(width));
  std::memcpy(dir + dirOff, f.data(), f.size());
}

// Value1(0) and Value1(1) of a KANRI record, behind its three 20-byte names.
constexpr std::size_t kValue1 = 60;
std::int32_t value1(const char* record, int i) {
  std::int32_t v = 0;
  std::memcpy(&v, record + kValue1 + 4 * i, 4);
  return v;
}

// The record count Value1(0) of a data set's KANRI record; a negative count is Damaged.
std::int32_t recordCountOf(const char* bytes) {
  const std::int32_t n = value1(bytes, 0);
  if (n < 0) fail(Fault::Damaged);
  return n;
}

}  // namespace

void setLastFault(Fault f) { tlsFault = f; }
void setShifting(bool on) { gShifting = on; }
bool shifting() { return gShifting; }
std::int64_t splitsInPlace() { return tlsSplitsInPlace; }
std::int64_t handOversInPlace() { return tlsHandOversInPlace; }

Counters withNewBlock(Counters c) {
  ++c.blocks;
  ++c.regions;
  if (regionStart(c.regions) + kBlockCapacity - 1 > std::numeric_limits<std::int32_t>::max()) fail(Fault::Damaged);
  return c;
}

// ---- Image ----

Image::Image(const Table& t, std::int32_t index, std::string dir, std::int64_t start, std::int64_t loadedEnd,
             std::string bytes)
    : index(index),
      dir(std::move(dir)),
      t_(&t),
      start_(start),
      loadedEnd_(loadedEnd),
      bytes_(std::move(bytes)),
      firstDirty_(std::numeric_limits<std::int64_t>::max()) {
  const auto n = static_cast<std::size_t>(bytes_.size() / kEntrySize);
  read_.assign(n, 1);
  from_.resize(n);
  for (std::size_t i = 0; i < n; ++i) from_[i] = start + static_cast<std::int64_t>(i);
}

Image::Image(const Table& t, std::int32_t index, std::string dir, std::int64_t start, std::int64_t loadedEnd,
             Session& s, const plat::RecordFile::Window& region)
    : Image(t, index, std::move(dir), start, loadedEnd, std::string()) {
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(loadedEnd - start + 1, 0));
  bytes_.reserve((n + 1) * kEntrySize);  // room for the entry an insertion adds
  bytes_.resize(n * kEntrySize);
  read_.assign(n, 0);
  from_.resize(n);
  for (std::size_t i = 0; i < n; ++i) from_[i] = start + static_cast<std::int64_t>(i);
  session_ = &s;
  region_ = region;
}

Image Image::fresh(const Table& t, std::int32_t index, std::int64_t start) {
  std::string d(kDirSize, '\0');
  Image img(t, index, std::move(d), start, start - 1, std::string());
  img.firstDirty_ = 0;
  return img;
}

// An entry not read yet still stands where it was read from: entries move in memory only.
void Image::need(std::int64_t i) const {
  auto& done = read_[static_cast<std::size_t>(i)];
  if (done) return;
  session_->readEntry(region_, from(i), bytes_.data() + i * kEntrySize);
  done = 1;
}

std::string_view Image::entry(std::int64_t i) const {
  need(i);
  return std::string_view(bytes_).substr(static_cast<std::size_t>(i * kEntrySize), kEntrySize);
}

std::string_view Image::entriesFrom(std::int64_t i) const {
  // Entries not read yet that still stand one after another in the file are read in one copy.
  for (std::int64_t j = i; j < size();) {
    if (read_[static_cast<std::size_t>(j)]) {
      ++j;
      continue;
    }
    std::int64_t k = j + 1;
    while (k < size() && !read_[static_cast<std::size_t>(k)] && from(k) == from(k - 1) + 1) ++k;
    if (k == j + 1) {
      need(j);
    } else {
      session_->readEntries(region_, from(j), k - j, bytes_.data() + j * kEntrySize);
      std::fill(read_.begin() + j, read_.begin() + k, std::uint8_t{1});
    }
    j = k;
  }
  return std::string_view(bytes_).substr(static_cast<std::size_t>(i * kEntrySize));
}

void Image::prepareWrite() const {
  if (size() == 0) return;
  entriesFrom(std::min(firstDirty_, size()));
  need(0);
  need(size() - 1);
}

void Image::touch(std::int64_t i) { firstDirty_ = std::min(firstDirty_, i); }

void Image::insert(std::int64_t i, Item item) {
  bytes_.insert(static_cast<std::size_t>(i * kEntrySize), item.bytes);
  read_.insert(read_.begin() + i, 1);
  from_.insert(from_.begin() + i, item.from);
  touch(i);
}

Item Image::erase(std::int64_t i) {
  Item it{std::string(entry(i)), from(i)};
  bytes_.erase(static_cast<std::size_t>(i * kEntrySize), kEntrySize);
  read_.erase(read_.begin() + i);
  from_.erase(from_.begin() + i);
  touch(i);
  return it;
}

void Image::replace(std::int64_t i, std::string_view b) {
  bytes_.replace(static_cast<std::size_t>(i * kEntrySize), kEntrySize, b);
  read_[static_cast<std::size_t>(i)] = 1;
  touch(i);
}

// ---- I/O ----

plat::RecordFile& Session::file(int slot) {
  plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
  if (!f) fail(Fault::Io);
  return *f;
}

void Session::get(int slot, std::int64_t rec, void* buf, std::size_t len) {
  plat::RecordFile& f = file(slot);
  // A batch of one piece: tested as a read is, and copied from the file's mapping without a
  // system call of its own.
  const plat::RecordFile::ReadPiece piece{rec, buf, len};
  int rc = rule_.run([&] { return f.readBatch({&piece, 1}); });
  if (rc != 0) fail(Fault::Io);
}

void Session::getCopied(int slot, std::int64_t rec, void* buf, std::size_t len) {
  plat::RecordFile& f = file(slot);
  if (rule_.run([&] { return f.read(rec, buf, len); }) != 0) fail(Fault::Io);
}

void Session::put(int slot, std::int64_t rec, const void* buf, std::size_t len) {
  plat::RecordFile& f = file(slot);
  const plat::RecordFile::WritePiece piece{rec, buf, len};
  int rc = rule_.run([&] { return writer_ ? f.writeBatch({&piece, 1}) : f.write(rec, buf, len); });
  if (rc != 0) fail(Fault::Io);
}

void Session::remember(int slot, const plat::RecordFile::Window& w) {
  if (writer_ && testedCount_ < kTestedMax) tested_[testedCount_++] = {slot, w};
}

void Session::getTested(int slot, std::int64_t rec, void* buf, std::size_t len) {
  plat::RecordFile& f = file(slot);
  plat::RecordFile::Window w;
  if (rule_.run([&] { return f.window(rec, len, w); }) != 0) fail(Fault::Io);
  if (rule_.run([&] { return w.read(rec, buf, len); }) != 0) fail(Fault::Io);
  remember(slot, w);
}

void Session::pad(int slot, std::int64_t rec) {
  if (!Fnc_PadRandomFile(slot, rec)) fail(Fault::Io);
}

std::int64_t Session::recordsIn(int slot, int recLen, bool exact) {
  plat::RecordFile& f = file(slot);
  std::int64_t size = exact ? f.sizeInCall() : f.knownSize();
  if (size < 0) size = f.size();
  if (size < 0) fail(Fault::Io);
  return size / recLen;
}

void Session::putRecords(int slot, int recLen, std::int64_t rec, const void* buf, std::size_t len) {
  if (rec > recordsIn(slot, recLen) + 1) pad(slot, rec);
  put(slot, rec, buf, len);
}

void Session::putBatch(int slot, int recLen, std::span<const plat::RecordFile::WritePiece> pieces, bool grows) {
  if (pieces.empty()) return;
  if (!writer_) {
    for (const auto& p : pieces) putRecords(slot, recLen, p.n, p.buf, p.len);
    return;
  }
  std::int64_t lastStart = 0;
  for (const auto& p : pieces) lastStart = std::max(lastStart, p.n);
  // Blank records in every gap the pieces leave behind the end, as record-by-record writes leave
  // them (the pieces then overwrite their own records).
  if (lastStart > recordsIn(slot, recLen, grows) + 1) pad(slot, lastStart);
  plat::RecordFile& f = file(slot);
  // Pieces inside ranges this call has tested already (the regions of the blocks it read, the
  // directory, a mirror record) go out without a second test: the data set's lock is held
  // throughout the call.
  TestedWindows tested;
  const auto windows = testedOf(slot, tested);
  if (rule_.run([&] { return f.writeBatch(pieces, windows); }) != 0) fail(Fault::Io);
}

void Session::putOpeningEntry(std::int64_t pos, std::string_view entry) {
  const plat::RecordFile::WritePiece only{pos, entry.data(), kEntrySize};
  const std::int64_t have = recordsIn(t.tableSlot, kEntrySize, true);
  plat::RecordFile& f = file(t.tableSlot);
  // One piece from the table's end: one range test and one write, where the pad and the entry took
  // two of each and the pad read the counters again for its bound. Only for a table that ends on a
  // whole entry and a gap of at most the region this change hands out and one before it (the
  // counters it derives from were checked by this call); anything else goes the general way.
  constexpr std::int64_t kMostBlanks = 2 * kBlockCapacity;
  const std::int64_t blanks = pos - have - 1;
  if (!writer_ || pos <= have + 1 || blanks > kMostBlanks || f.knownSize() != have * kEntrySize) {
    putBatch(t.tableSlot, kEntrySize, {&only, 1}, true);
    return;
  }
  thread_local std::string bytes;
  bytes.resize(static_cast<std::size_t>(blanks + 1) * kEntrySize);
  const std::string_view blank = blankEntryOf(t);
  for (std::int64_t i = 0; i < blanks; ++i) std::memcpy(bytes.data() + i * kEntrySize, blank.data(), kEntrySize);
  std::memcpy(bytes.data() + blanks * kEntrySize, entry.data(), kEntrySize);
  const plat::RecordFile::WritePiece piece{have + 1, bytes.data(), bytes.size()};
  putBatch(t.tableSlot, kEntrySize, {&piece, 1});
}

std::span<const plat::RecordFile::Window> Session::testedOf(int slot, TestedWindows& into) const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < testedCount_; ++i)
    if (tested_[i].first == slot) into[n++] = tested_[i].second;
  return {into.data(), n};
}

bool Session::moveEntries(std::int64_t from, std::int64_t to, std::int64_t count, std::int64_t at,
                          std::string_view entry) {
  if (!writer_ || count <= 0) return false;
  plat::RecordFile& f = file(t.tableSlot);
  TestedWindows tested;
  const auto windows = testedOf(t.tableSlot, tested);
  bool moved = false;
  // The entry goes in under the move's own length check: a write of its own would ask the
  // table's length a second time in the call.
  const plat::RecordFile::WritePiece then{at, entry.data(), entry.size()};
  if (rule_.run([&] { return f.moveRecords(from, to, count, windows, moved, &then); }) != 0) fail(Fault::Io);
  return moved;
}

void refuseMarked(Ledger l) {
  if (rebuildMarked(l)) fail(Fault::Damaged);
}

void Session::refuseIfMarked() {
  if (markAsked_) return;
  Ledger ledger{};
  if (ledgerOfDataSet(t.dataSetRec, ledger)) refuseMarked(ledger);
  markAsked_ = true;
}

void Session::loadCounters(bool withDataCount) {
  if (countersLoaded_ && (!withDataCount || dataCount_)) return;
  // Tables that a rebuild left half filled read as damaged until a rebuild finishes.
  if (!countersLoaded_) refuseIfMarked();
  // The records are read as bytes; the counters record is decoded only where it is written back.
  if (writer_ && withDataCount) {
    std::array<char, Typ_Kanri::kSize> again, dataSetBytes;
    char* counters = countersLoaded_ ? again.data() : counterBytes_.data();
    const plat::RecordFile::ReadPiece pieces[] = {{t.counterRec, counters, Typ_Kanri::kSize},
                                                  {t.dataSetRec, dataSetBytes.data(), dataSetBytes.size()}};
    plat::RecordFile& f = file(t.kanriSlot);
    if (rule_.run([&] { return f.readBatch(pieces); }) != 0) fail(Fault::Io);
    dataCount_ = recordCountOf(dataSetBytes.data());
    if (!countersLoaded_) counterRead_ = true;
  } else if (!countersLoaded_ && !writer_) {
    // A reader needs the two counters only: the record up to them.
    get(t.kanriSlot, t.counterRec, counterBytes_.data(), kValue1 + 8);
    counterRead_ = true;
  } else if (!countersLoaded_) {
    get(t.kanriSlot, t.counterRec, counterBytes_.data(), counterBytes_.size());
    counterRead_ = true;
  }
  if (countersLoaded_) return;
  if (counterRead_) {
    counters_.blocks = value1(counterBytes_.data(), 0);
    counters_.regions = value1(counterBytes_.data(), 1);
  }
  if (counters_.blocks < 0 || counters_.regions < 0 || (counters_.blocks > 0 && counters_.regions < counters_.blocks))
    fail(Fault::Damaged);
  countersLoaded_ = true;
}

std::int32_t Session::dataCount() {
  if (!dataCount_) {
    std::array<char, Typ_Kanri::kSize> bytes;
    get(t.kanriSlot, t.dataSetRec, bytes.data(), bytes.size());
    dataCount_ = recordCountOf(bytes.data());
  }
  return *dataCount_;
}

const plat::RecordFile::Window& Session::regionWindow(std::int64_t first) {
  if (!region_.isOpen() || regionStart_ != first) {
    plat::RecordFile& f = file(t.tableSlot);
    const std::size_t len = std::size_t{kBlockCapacity} * kEntrySize;
    if (rule_.run([&] { return f.window(first, len, region_); }) != 0) fail(Fault::Io);
    regionStart_ = first;
    remember(t.tableSlot, region_);
  }
  return region_;
}

void Session::fileHolds(int slot, std::int64_t bytes) {
  plat::RecordFile& f = file(slot);
  if (f.knownSize() >= bytes) return;
  const std::int64_t size = f.size();
  if (size < 0) fail(Fault::Io);
  if (size < bytes) fail(Fault::Damaged);
}

void Session::tableHolds(std::int64_t last) { fileHolds(t.tableSlot, last * kEntrySize); }

void Session::dirHolds(std::int64_t records) { fileHolds(t.dirSlot, records * kDirSize); }

std::string Session::readEntries(std::int64_t pos, std::int64_t count) {
  std::string buf(static_cast<std::size_t>(std::max<std::int64_t>(count, 0) * kEntrySize), '\0');
  if (count > 0) readEntries(pos, count, buf.data());
  return buf;
}

void Session::readEntries(std::int64_t pos, std::int64_t count, char* to) {
  const auto len = static_cast<std::size_t>(count) * kEntrySize;
  // A writer tests a block's whole region at its first read there: the entry it removes and then
  // the block around it are read under one test.
  const std::int64_t k = (pos + 99) / 200, first = regionStart(k);
  if (writer_ && k >= 1 && pos + count <= first + kBlockCapacity) {
    plat::RecordFile::Window w = regionWindow(first);
    if (rule_.run([&] { return w.read(pos, to, len); }) != 0) fail(Fault::Io);
    return;
  }
  get(t.tableSlot, pos, to, len);
}

std::int64_t Session::mirror(std::int32_t recNo) {
  if (recNo < 1) fail(Fault::BadArgument);
  // A mirror the stopped rebuild cut reads 0 for the record: no entry, where the entry is only
  // not written yet.
  refuseIfMarked();
  std::int32_t v = 0;
  if (!writer_) {
    get(t.mirrorSlot, recNo, &v, sizeof v);
    return v;
  }
  for (std::size_t i = 0; i < mirrorCount_; ++i)
    if (mirrors_[i].first == recNo) return mirrors_[i].second;
  if (mirrorWindowed(recNo)) {
    if (rule_.run([&] { return mirrorWindow_.read(recNo, &v, sizeof v); }) != 0) fail(Fault::Io);
  } else {
    getTested(t.mirrorSlot, recNo, &v, sizeof v);
  }
  if (mirrorCount_ < kMirrorsMax) mirrors_[mirrorCount_++] = {recNo, v};
  return v;
}

bool Session::mirrorWindowed(std::int32_t recNo) {
  if (mirrorWindow_.isOpen()) return mirrorWindow_.covers(recNo, 4);
  if (!writer_ || mirrorPaged_ || !dataCount_ || recNo > *dataCount_) return false;
  // The mirror values a writer reads and writes all belong to records of the data set: the mirror
  // is tested once up to its count, and they are read and written without a test each. Where
  // someone's lock lies in it, each is tested on its own as before.
  plat::RecordFile& f = file(t.mirrorSlot);
  if (f.window(1, static_cast<std::size_t>(*dataCount_) * 4, mirrorWindow_) != plat::kErrNone) {
    mirrorWindow_ = {};
    mirrorPaged_ = true;
    return false;
  }
  remember(t.mirrorSlot, mirrorWindow_);
  return true;
}

bool Session::dirWindowed() {
  if (dirWindow_.isOpen()) return true;
  if (dirPaged_) return false;
  // The whole directory is tested once and its records are read as the search comes to them. A
  // reader meeting a lock somewhere in it (or any other failure) reads page by page instead, each
  // page tested on its own, so that it fails only where a page it reads is locked.
  plat::RecordFile& f = file(t.dirSlot);
  const auto windowLen = static_cast<std::size_t>(counters_.blocks) * kDirSize;
  if (writer_) {
    if (rule_.run([&] { return f.window(1, windowLen, dirWindow_); }) != 0) fail(Fault::Io);
    remember(t.dirSlot, dirWindow_);
    return true;
  }
  if (f.window(1, windowLen, dirWindow_) == plat::kErrNone) return true;
  dirPaged_ = true;
  return false;
}

void Session::readDir(std::int64_t rec, void* buf, std::size_t len) {
  if (!dirWindowed()) return get(t.dirSlot, rec, buf, len);
  if (rule_.run([&] { return dirWindow_.read(rec, buf, len); }) != 0) fail(Fault::Io);
}

std::string_view Session::dir(std::int64_t i) {
  if (i < 1 || i > counters_.blocks) return blankDir();
  // Through the directory's window a read costs a copy only, so no more than the records the
  // search visits are copied, into a few places kept by record (every caller is done with a record
  // before it has read a few others); otherwise pages of records, a tested read each.
  if (dirWindowed()) {
    const auto slot = static_cast<std::size_t>(i % kDirSlots);
    char* at = dirSlots_.data() + slot * kDirSize;
    if (dirSlotRec_[slot] != i) {
      readDir(i, at, kDirSize);
      dirSlotRec_[slot] = i;
    }
    return std::string_view(at, kDirSize);
  }
  const std::int64_t perPage = kPageRecords;
  std::int64_t page = (i - 1) / perPage;
  auto it = pages_.find(page);
  if (it == pages_.end()) {
    std::string buf(static_cast<std::size_t>(perPage * kDirSize), '\0');
    readDir(page * perPage + 1, buf.data(), buf.size());
    it = pages_.emplace(page, std::move(buf)).first;
  }
  return std::string_view(it->second).substr(static_cast<std::size_t>((i - 1) % perPage * kDirSize), kDirSize);
}

void Session::warm(std::int64_t lo, std::int64_t hi) {
  if (dirWindowed()) return;  // its records cost no system call
  lo = std::max<std::int64_t>(lo, 1);
  hi = std::min<std::int64_t>(hi, counters_.blocks);
  if (lo > hi) return;
  constexpr std::int64_t kMaxPages = 64;
  std::int64_t p = (lo - 1) / kPageRecords, last = (hi - 1) / kPageRecords;
  while (p <= last) {
    if (pages_.count(p)) {
      ++p;
      continue;
    }
    std::int64_t q = p;
    while (q + 1 <= last && q + 1 - p < kMaxPages && !pages_.count(q + 1)) ++q;
    std::int64_t n = q - p + 1;
    std::string buf(static_cast<std::size_t>(n * kPageRecords * kDirSize), '\0');
    get(t.dirSlot, p * kPageRecords + 1, buf.data(), buf.size());
    for (std::int64_t k = 0; k < n; ++k)
      pages_.emplace(p + k, buf.substr(static_cast<std::size_t>(k * kPageRecords * kDirSize),
                                       static_cast<std::size_t>(kPageRecords * kDirSize)));
    p = q + 1;
  }
}

Image Session::load(std::int32_t index) {
  loadCounters();
  if (index < 1 || index > counters_.blocks) fail(Fault::Damaged);
  std::string d(dir(index));
  std::int64_t start = getLong(d, kDirStartPos), end = getLong(d, kDirEndPos);
  std::int64_t k = regionOfStart(start);
  if (k < 1 || k > counters_.regions || end < start || end - start + 1 > kBlockCapacity) fail(Fault::Damaged);
  if (!writer_) return Image(t, index, std::move(d), start, end, readEntries(start, end - start + 1));
  // Entry by entry through the region's window, a copy of which the image keeps: the call may read
  // in other regions meanwhile.
  return Image(t, index, std::move(d), start, end, *this, regionWindow(start));
}

void Session::readEntry(const plat::RecordFile::Window& region, std::int64_t pos, char* to) {
  if (rule_.run([&] { return region.read(pos, to, kEntrySize); }) != 0) fail(Fault::Io);
}

void Session::readEntries(const plat::RecordFile::Window& region, std::int64_t pos, std::int64_t count, char* to) {
  const auto len = static_cast<std::size_t>(count) * kEntrySize;
  if (rule_.run([&] { return region.read(pos, to, len); }) != 0) fail(Fault::Io);
}

std::size_t Session::keyEnd() const {
  return t.order == Order::ThreePart ? std::size_t{kPart3Offset} + kPartWidth
                                     : std::size_t{kKeyOffset} + static_cast<std::size_t>(t.keyWidth);
}

void Session::readEntryKey(const plat::RecordFile::Window& region, std::int64_t pos, char* to) {
  const std::size_t len = keyEnd() - kKeyOffset;
  if (rule_.run([&] { return region.readPart(pos, kKeyOffset, to + kKeyOffset, len); }) != 0) fail(Fault::Io);
}

void Session::prefetchEntryKey(const plat::RecordFile::Window& region, std::int64_t pos) const {
  region.prefetch(pos, kKeyOffset, keyEnd() - kKeyOffset);
}

void Session::prefetchDir(std::int64_t i) const {
  if (dirWindow_.isOpen() && i >= 1 && i <= counters_.blocks) dirWindow_.prefetch(i, 0, kDirSize);
}

// ---- finders ----

std::int32_t Session::findBlockInfo(const Probe& key) {
  loadCounters();
  const std::int64_t n = counters_.blocks;
  if (n == 0) return 0;
  AppendHint& hint = appendHint(t);
  if (hint.lastBlocks) {
    const std::int32_t b = lastBlockForAppend(
        n, [&](std::int64_t i) { return compareProbe(t, low(i), key); },
        [&](std::int64_t i) { return compareProbe(t, high(i), key); });
    if (b != 0) return b;
  }
  // While the halving goes on (it takes the middle of lo..hi, as lastBlockNotAbove halves), the
  // records its next step may read are asked for ahead, so that their cache misses overlap with
  // this step's; the walks after it read neighbours, which come with their pages.
  std::int64_t lo = 1, hi = n, step = 0;
  const std::int32_t b = lastBlockNotAbove(
      n,
      [&](std::int64_t i) {
        if (step >= 0 && i == (lo + hi) / 2) {
          step = i;
          if (lo < i) prefetchDir((lo + i - 1) / 2);
          if (i < hi) prefetchDir((i + 1 + hi) / 2);
        }
        const int c = compareProbe(t, low(i), key);
        if (i == step && c > 0) hi = i - 1;
        if (i == step && c == 0) step = -1;
        return c;
      },
      [&](std::int64_t i) {
        const int c = compareProbe(t, high(i), key);
        if (i == step) {
          if (c < 0) lo = i + 1;
          else step = -1;
        }
        return c;
      });
  hint.lastBlocks = b >= n - 1;
  return b;
}

std::int64_t Session::findInBlock(const Image& img, const Probe& key, bool capFullRun) {
  const std::int64_t m = img.size(), start = img.start();
  if (start == 0) return 0;
  // Entry j counted from 1.
  return placeInBlock(start, m, capFullRun, [&](std::int64_t j) { return compareProbe(t, img.stored(j - 1), key); });
}

Cls Session::classify(const Probe& key, std::int64_t i) {
  if (compareProbe(t, low(i), key) > 0) return Cls::Below;
  if (compareProbe(t, high(i), key) < 0) return Cls::Above;
  return Cls::Inside;
}

std::int32_t Session::findBlockBinary(const Probe& key, std::int32_t n) {
  loadCounters();
  if (n <= 0) return 1;
  // Records beyond the live count (the one just counted for a new block) read as blank and break
  // the sorted order, so the walks step over them one by one and search only the live ones.
  const std::int64_t live = std::min<std::int64_t>(n, counters_.blocks);
  return blockForNewKey(n, live, [this, &key](std::int64_t i) { return classify(key, i); });
}

std::int32_t Session::blockOfPosition(std::int64_t pos, std::string_view entry) {
  loadCounters();
  const std::int64_t n = counters_.blocks;
  if (pos < kFirstPosition || n == 0 || pos > 200 * std::int64_t{counters_.regions} + 100) return 0;
  const std::int32_t hinted = hintedBlock(pos);
  if (hinted != 0) return hinted;
  std::string read;
  if (entry.empty()) entry = read = readEntries(pos, 1);
  const StoredKey stored = entryStored(t, entry);
  const Probe key{&stored};
  // The last block whose low key is below the entry's key (the low keys are sorted), by one
  // halving that asks for the records its next step may read ahead, so that their cache misses
  // overlap; failing that the first block. The block holding the entry lies at or above it.
  std::int64_t lo = 1, hi = n, start = 1;
  while (lo <= hi) {
    const std::int64_t m = lo + (hi - lo) / 2;
    if (lo < m) prefetchDir(lo + (m - 1 - lo) / 2);
    if (m < hi) prefetchDir(m + 1 + (hi - m - 1) / 2);
    if (compareProbe(t, low(m), key) < 0) {
      start = m;
      lo = m + 1;
    } else {
      hi = m - 1;
    }
  }
  constexpr std::int64_t kScanChunk = 512;
  for (std::int64_t i = start; i <= n; ++i) {
    if ((i - start) % kScanChunk == 0) warm(i, i + kScanChunk - 1);
    if (dirStart(i) <= pos && pos <= dirEnd(i)) {
      hintBlock(static_cast<std::int32_t>(i), pos);
      return static_cast<std::int32_t>(i);
    }
  }
  return 0;
}

std::int32_t Session::hintedBlock(std::int64_t pos) {
  const std::vector<std::int32_t>& hints = regionHints(t);
  const std::int64_t k = regionOfPosition(pos);
  if (k < 1 || k >= static_cast<std::int64_t>(hints.size())) return 0;
  // A block added or dropped before it since moves its record one up or down.
  const std::int32_t noted = hints[static_cast<std::size_t>(k)];
  for (const std::int32_t b : {noted, noted + 1, noted - 1})
    if (noted >= 1 && b >= 1 && b <= counters_.blocks && dirStart(b) <= pos && pos <= dirEnd(b)) return b;
  return 0;
}

void Session::hintBlock(std::int32_t block, std::int64_t pos) {
  const std::int64_t k = regionOfPosition(pos);
  if (k < 1 || k >= kHintedRegions) return;
  std::vector<std::int32_t>& hints = regionHints(t);
  if (k >= static_cast<std::int64_t>(hints.size())) hints.resize(static_cast<std::size_t>(k) + 1, 0);
  hints[static_cast<std::size_t>(k)] = block;
}

std::int32_t Session::liveBlockOf(std::int32_t recNo, std::int64_t pos) {
  loadCounters();
  if (pos < kFirstPosition || pos > 200 * std::int64_t{counters_.regions} + 100) return 0;
  char bytes[kEntrySize];
  readEntries(pos, 1, bytes);
  const std::string_view entry(bytes, kEntrySize);
  if (entryRecNo(t, entry) != recNo) return 0;
  // The record's own entry where no block holds it: a half-made change (mirror written, directory
  // not), never "no entry", or a put would write a second entry and leave this one standing.
  const std::int32_t b = blockOfPosition(pos, entry);
  if (b == 0) fail(Fault::Damaged);
  return b;
}

// ---- writing ----

void Session::boundsInto(char* d, std::int64_t start, std::int64_t end, std::string_view first,
                         std::string_view last) const {
  const auto startPos = static_cast<std::int32_t>(start), endPos = static_cast<std::int32_t>(end);
  std::memcpy(d + kDirStartPos, &startPos, 4);
  std::memcpy(d + kDirEndPos, &endPos, 4);
  copyField(d, kDirLowKey, first, kKeyOffset, t.keyWidth, kDirKeyWidth);
  copyField(d, kDirHighKey, last, kKeyOffset, t.keyWidth, kDirKeyWidth);
  if (t.order == Order::ThreePart) {
    copyField(d, kDirLowPart2, first, kPart2Offset, kPartWidth, kPartWidth);
    copyField(d, kDirHighPart2, last, kPart2Offset, kPartWidth, kPartWidth);
    copyField(d, kDirLowPart3, first, kPart3Offset, kPartWidth, kPartWidth);
    copyField(d, kDirHighPart3, last, kPart3Offset, kPartWidth, kPartWidth);
  }
}

void Session::setBounds(Image& img) {
  boundsInto(img.dir.data(), img.start(), img.end(), img.entry(0), img.entry(img.size() - 1));
}

namespace {

// Write pieces of one batch, held in place for the few a call makes.
class Pieces {
 public:
  void add(std::int64_t n, const void* buf, std::size_t len) {
    if (count_ < inline_.size()) {
      inline_[count_++] = {n, buf, len};
      return;
    }
    if (more_.empty()) more_.assign(inline_.begin(), inline_.end());
    more_.push_back({n, buf, len});
    ++count_;
  }
  // Entries from position pos, in pieces of a few pages, which go into the file's mapping; a piece
  // of a whole block's tail would take the kernel's write path.
  void addEntries(std::int64_t pos, std::string_view bytes) {
    constexpr std::size_t kPiece = 16 * kEntrySize;
    for (std::size_t o = 0; o < bytes.size(); o += kPiece)
      add(pos + static_cast<std::int64_t>(o / kEntrySize), bytes.data() + o, std::min(kPiece, bytes.size() - o));
  }
  std::span<const plat::RecordFile::WritePiece> all() const {
    if (!more_.empty()) return more_;
    return {inline_.data(), count_};
  }

 private:
  std::array<plat::RecordFile::WritePiece, 64> inline_;
  std::vector<plat::RecordFile::WritePiece> more_;
  std::size_t count_ = 0;
};

}  // namespace

void Session::moveDirRecords(std::int64_t first, std::int64_t last, int delta) {
  if (last < first) return;
  // Read whole through the directory's tested window (a copy, no test each) and written back one
  // record over in pieces of a page, which go into the file's mapping: a split before the last
  // block moves half the directory, and pieces of many pages each took the kernel's write path.
  thread_local std::vector<char> buf;
  const auto len = static_cast<std::size_t>(last - first + 1) * kDirSize;
  buf.resize(len);
  if (dirWindowed()) {
    if (rule_.run([&] { return dirWindow_.read(first, buf.data(), len); }) != 0) fail(Fault::Io);
  } else {
    get(t.dirSlot, first, buf.data(), len);
  }
  Pieces pieces;
  constexpr std::size_t kPiece = 4096;
  for (std::size_t o = 0; o < len; o += kPiece)
    pieces.add(first + delta + static_cast<std::int64_t>(o / kDirSize), buf.data() + o, std::min(kPiece, len - o));
  putBatch(t.dirSlot, kDirSize, pieces.all(), delta > 0);
}

void Session::openDirGapInPlace(std::int64_t first, std::int64_t last) {
  if (last < first) return;
  // The last record first, past the end, so that the directory has grown to hold the rest moved
  // one place up inside its mapping: a split between blocks moves half the directory, and reading
  // it out to write it back copied it twice.
  char rec[kDirSize];
  readDir(last, rec, kDirSize);
  const plat::RecordFile::WritePiece grown{last + 1, rec, kDirSize};
  putBatch(t.dirSlot, kDirSize, {&grown, 1}, true);
  if (last == first) return;
  plat::RecordFile& f = file(t.dirSlot);
  TestedWindows tested;
  const auto windows = testedOf(t.dirSlot, tested);
  bool moved = false;
  if (rule_.run([&] { return f.moveRecords(first, first + 1, last - first, windows, moved); }) != 0) fail(Fault::Io);
  if (!moved) moveDirRecords(first, last - 1, +1);
}

// The mirror values a change writes, in their order. A moved entry's record is only written inside
// the data set's count and the mirror's length, as a scan of the mirror would; a removed entry's
// value becomes 0 where it still points at it. The length is asked for only where a record lies
// beyond what the handle knows of it.
struct Session::MirrorWrites {
  explicit MirrorWrites(Session& s) : s(s), records(s.recordsIn(s.t.mirrorSlot, 4)) {}
  bool inMirror(std::int64_t rec) {
    if (rec > records && !asked) {
      records = s.recordsIn(s.t.mirrorSlot, 4, true);
      asked = true;
    }
    return rec <= records;
  }
  // The entry now at pos; isNew: it was not in the table before.
  void moved(std::string_view entry, std::int64_t pos, bool isNew) { movedRecord(entryRecNo(s.t, entry), pos, isNew); }
  // The same for an entry of record rec.
  void movedRecord(std::int32_t rec, std::int64_t pos, bool isNew) {
    if (rec < 1 || rec > s.dataCount() || (!isNew && !inMirror(rec))) return;
    values.add(rec, static_cast<std::int32_t>(pos));
  }
  void removed(const Plan::Removed& r) {
    if (r.recNo >= 1 && r.recNo <= s.dataCount() && inMirror(r.recNo) && (r.mirrorKnown || s.mirror(r.recNo) == r.pos))
      values.add(r.recNo, 0);
  }

  Session& s;
  std::int64_t records;
  bool asked = false;
  // One write piece per value, the values kept where the pieces point at them: in place for as
  // many as a change of two blocks writes, built only as they are added.
  struct Values {
    using Piece = plat::RecordFile::WritePiece;
    static constexpr std::size_t kInPlace = 2 * kBlockCapacity + 2;
    void add(std::int32_t rec, std::int32_t v) {
      if (count < kInPlace) {
        values[count] = v;
        std::construct_at(reinterpret_cast<Piece*>(raw) + count, Piece{rec, &values[count], 4});
        ++count;
        return;
      }
      if (moreValues.empty()) {
        // Past the room in place: from here on in vectors, the pointers following the values.
        moreValues.assign(values, values + count);
        morePieces.assign(reinterpret_cast<const Piece*>(raw), reinterpret_cast<const Piece*>(raw) + count);
      }
      moreValues.push_back(v);
      morePieces.push_back({rec, nullptr, 4});
      for (std::size_t i = 0; i < morePieces.size(); ++i) morePieces[i].buf = &moreValues[i];
      ++count;
    }
    std::span<const Piece> all() const {
      if (!morePieces.empty()) return morePieces;
      return {reinterpret_cast<const Piece*>(raw), count};
    }
    alignas(Piece) unsigned char raw[kInPlace * sizeof(Piece)];
    std::int32_t values[kInPlace];
    std::size_t count = 0;
    std::vector<std::int32_t> moreValues;
    std::vector<Piece> morePieces;
  } values;
};

void Session::writeMirror(MirrorWrites& writes) {
  // The moved entries' records lie anywhere in the mirror: one batch writes them all. Pieces go
  // out in their order, so where a record comes twice its later value holds.
  const auto pieces = writes.values.all();
  mirrorCount_ = 0;
  // Inside the mirror's tested window and its length, one store each.
  std::int64_t last = 0;
  for (const auto& p : pieces) last = std::max(last, p.n);
  if (mirrorWindow_.isOpen() && !pieces.empty() && last <= recordsIn(t.mirrorSlot, 4) + 1) {
    if (rule_.run([&] { return mirrorWindow_.storeScattered(pieces); }) != 0) fail(Fault::Io);
    return;
  }
  putBatch(t.mirrorSlot, 4, pieces);
}

void Session::commit(Plan& plan) {
  loadCounters();
  const Counters now = plan.counters.value_or(counters_);
  // Everything that is written is checked against the layout first.
  std::array<std::int32_t, 8> indexes{};
  std::size_t indexCount = 0;
  for (Image* img : plan.images) {
    if (img->size() > kBlockCapacity || img->end() > std::numeric_limits<std::int32_t>::max()) fail(Fault::Damaged);
    if (!img->writeDir) continue;
    std::int64_t k = regionOfStart(img->start());
    if (img->size() < 1 || k < 1 || k > now.regions || img->index < 1 || img->index > now.blocks) fail(Fault::Damaged);
    if (std::find(indexes.begin(), indexes.begin() + indexCount, img->index) != indexes.begin() + indexCount)
      fail(Fault::Damaged);
    if (indexCount == indexes.size()) fail(Fault::BadArgument);  // no change touches so many blocks
    indexes[indexCount++] = img->index;
  }

  for (Image* img : plan.images) img->prepareWrite();

  // 1. Entries: from the first changed one to the block's end, and blanks where it ended before.
  // All blocks in one batch, the changed entries straight from their images.
  std::size_t blankCount = 0;
  for (Image* img : plan.images) blankCount += static_cast<std::size_t>(std::max<std::int64_t>(img->loadedEnd() - img->end(), 0));
  const std::string_view blank = blankEntryOf(t);
  std::string blanks;  // where more than one blank is written; one is written from blank itself
  if (blankCount > 1) blanks.reserve(blankCount * kEntrySize);
  Pieces entries;
  for (Image* img : plan.images) {
    std::int64_t i0 = std::min(img->firstDirty(), img->size());
    if (img->firstDirty() > img->size() && img->end() == img->loadedEnd()) continue;
    if (std::max(img->end(), img->loadedEnd()) < img->start() + i0) continue;
    entries.addEntries(img->start() + i0, img->entriesFrom(i0));
    if (img->loadedEnd() > img->end()) {
      if (blankCount == 1) {
        entries.addEntries(img->end() + 1, blank);
        continue;
      }
      const std::size_t at = blanks.size();
      for (std::int64_t p = img->end() + 1; p <= img->loadedEnd(); ++p) blanks += blank;
      entries.addEntries(img->end() + 1, std::string_view(blanks).substr(at));
    }
  }
  // A new block's region may lie past the end of the file, to be padded with blank entries.
  const bool newRegion = std::any_of(plan.images.begin(), plan.images.end(),
                                     [](const Image* img) { return img->loadedEnd() < img->start(); });
  putBatch(t.tableSlot, kEntrySize, entries.all(), newRegion);

  // 2. Mirror: the values of the entries that changed place, directly.
  MirrorWrites writes(*this);
  for (Image* img : plan.images) {
    for (std::int64_t i = std::min(img->firstDirty(), img->size()); i < img->size(); ++i) {
      std::int64_t pos = img->start() + i;
      if (img->from(i) == pos) continue;
      writes.moved(img->entry(i), pos, img->from(i) == 0);
    }
  }
  for (const Plan::Removed& r : plan.removed) writes.removed(r);
  writeMirror(writes);

  // 3. Directory.
  if (plan.gapAt > 0) moveDirRecords(plan.gapAt, counters_.blocks, +1);
  Pieces dirs;
  if (plan.dropAt > 0) {
    moveDirRecords(plan.dropAt + 1, counters_.blocks, -1);
    dirs.add(counters_.blocks, blankDir().data(), kDirSize);
  }
  for (Image* img : plan.images) {
    if (!img->writeDir) continue;
    setBounds(*img);
    dirs.add(img->index, img->dir.data(), kDirSize);
  }
  putBatch(t.dirSlot, kDirSize, dirs.all());

  // 4. Counters.
  if (plan.counters) writeCounters(*plan.counters);
}

void Session::writeCounters(const Counters& c) {
  Typ_Kanri record;
  if (counterRead_) codec::decode(std::string_view(counterBytes_.data(), counterBytes_.size()), record);
  record.Value1[0] = c.blocks;
  record.Value1[1] = c.regions;
  const std::string bytes = codec::encode(record);
  put(t.kanriSlot, t.counterRec, bytes.data(), bytes.size());
}

// ---- the common insertion and removal ----

void Session::checkedBounds(std::int32_t block, std::int64_t& start, std::int64_t& end) {
  // As load checks the block it reads.
  loadCounters();
  if (block < 1 || block > counters_.blocks) fail(Fault::Damaged);
  const std::string_view d = dir(block);
  start = getLong(d, kDirStartPos);
  end = getLong(d, kDirEndPos);
  std::int64_t k = regionOfStart(start);
  if (k < 1 || k > counters_.regions || end < start || end - start + 1 > kBlockCapacity) fail(Fault::Damaged);
}

void Session::readRun(std::int64_t pos, std::int64_t count, char* to) {
  if (count > 0) readEntries(regionWindow(regionStart((pos + 99) / 200)), pos, count, to);
}

void Session::writeEntries(std::int64_t pos, std::string_view bytes, std::string_view blanks) {
  Pieces entries;
  entries.addEntries(pos, bytes);
  entries.addEntries(pos + static_cast<std::int64_t>(bytes.size() / kEntrySize), blanks);
  putBatch(t.tableSlot, kEntrySize, entries.all());
}

std::int64_t Session::placeFor(std::int64_t start, std::int64_t m, const StoredKey& key) {
  const plat::RecordFile::Window& region = regionWindow(start);
  // Behind the entries whose keys are not greater, as findInBlock finds it, reading only the keys
  // it compares. While the halving goes on, the keys its next step may compare are asked for
  // ahead, so that their cache misses overlap with this one's (entry j counted from 1).
  char probe[kEntrySize] = {};
  std::int64_t lo = 1, hi = m;
  bool halving = true;
  // A step that finds entry j greater than the key knows that j and every entry behind it move:
  // the first few of them (up to the entries from fetched on, counted from 1, asked for already)
  // are asked for while the rest of the search waits on its own misses. Only a few: the processor
  // holds a dozen or so misses in flight, and asking for the whole tail here held up the search's
  // own next reads until most of it had come in (measured slower); the move asks for the rest.
  constexpr std::int64_t kAheadInSearch = 3;
  std::int64_t fetched = m + 1;
  auto cmpAt = [&](std::int64_t j) {
    const bool step = halving && j == (lo + hi) / 2;
    if (step) {
      if (lo < j) prefetchEntryKey(region, start + (lo + j - 1) / 2 - 1);
      if (j < hi) prefetchEntryKey(region, start + (j + 1 + hi) / 2 - 1);
    }
    readEntryKey(region, start + j - 1, probe);
    const int c = compareStored(t, entryStored(t, std::string_view(probe, kEntrySize)), key);
    if (step) {
      if (c < 0) lo = j + 1;
      if (c > 0) hi = j - 1;
      halving = c != 0 && lo <= hi;
    }
    if (c > 0 && j < fetched) {
      const std::int64_t ahead = std::min(fetched - j, kAheadInSearch);
      region.prefetch(start + j - 1, 0, static_cast<std::size_t>(ahead) * kEntrySize);
      fetched = j;
    }
    return c;
  };
  AppendHint& hint = appendHint(t);
  if (hint.blockEnd) {
    const std::int64_t p = placeAtEnd(start, m, true, [&](std::int64_t j) {
      readEntryKey(region, start + j - 1, probe);
      return compareStored(t, entryStored(t, std::string_view(probe, kEntrySize)), key);
    });
    if (p >= 0) return p;
  }
  const std::int64_t p = placeInBlock(start, m, true, cmpAt);
  hint.blockEnd = p >= start + m - 1;
  return p;
}

void Session::prefetchMirrors(std::span<const std::int32_t> records) const {
  // The moved entries' mirror values lie all over the mirror: their cache misses then overlap
  // with the move instead of coming one after another as they are stored.
  if (mirrorWindow_.isOpen()) mirrorWindow_.prefetchRecords(records);
}

void Session::readRecords(std::int64_t pos, std::int64_t count, std::int32_t* to) {
  if (count <= 0) return;
  const plat::RecordFile::Window& region = regionWindow(regionStart((pos + 99) / 200));
  const auto off = static_cast<std::size_t>(t.recNoOffset);
  if (rule_.run([&] { return region.readParts(pos, count, off, to, sizeof *to); }) != 0) fail(Fault::Io);
}

void Session::recordsOf(const char* entries, std::int64_t count, std::int32_t* to) const {
  for (std::int64_t k = 0; k < count; ++k)
    to[k] = entryRecNo(t, std::string_view(entries + k * kEntrySize, kEntrySize));
}

Session::Run Session::openPlace(std::int64_t p, std::int64_t end, std::string_view entry) {
  // Outside a save the tail moves in place inside the table's mapping, the entry stored with it;
  // then only what the rest of the change needs is read where the tail now stands (from the
  // cache): its records, for the mirror values, and its last entry's key, for the directory. The
  // tail is not asked for ahead of the move: the processor's own prefetching follows the move's
  // run, and asking for the whole tail first only held the call up until most of it had come in
  // (measured no faster, in the worst case slower). Inside a save the tail is read and written one
  // place further.
  const std::int64_t tail = end - p + 1;
  char* buf = shift_.data();
  std::memcpy(buf, entry.data(), kEntrySize);
  std::int32_t* recs = runRecords_.data();
  recs[0] = entryRecNo(t, entry);
  Run run{tail + 1, recs, std::string_view(buf, kEntrySize), std::string_view(buf, kEntrySize)};
  if (moveEntries(p, p + 1, tail, p, entry)) {
    readRecords(p + 1, tail, recs + 1);
    prefetchMirrors({recs + 1, static_cast<std::size_t>(tail)});
    readEntryKey(regionWindow(regionStart((end + 1 + 99) / 200)), end + 1, buf + kEntrySize);
    run.last = std::string_view(buf + kEntrySize, kEntrySize);
  } else {
    readRun(p, tail, buf + kEntrySize);
    recordsOf(buf + kEntrySize, tail, recs + 1);
    prefetchMirrors({recs + 1, static_cast<std::size_t>(tail)});
    writeEntries(p, std::string_view(buf, static_cast<std::size_t>(tail + 1) * kEntrySize), {});
    run.last = std::string_view(buf + tail * kEntrySize, kEntrySize);
  }
  return run;
}

void Session::openedBounds(char* d, std::int32_t block, std::int64_t start, std::int64_t end, std::int64_t p,
                           const Run& run) {
  std::memcpy(d, dir(block).data(), kDirSize);
  char first[kEntrySize] = {};
  if (p > start) readEntryKey(regionWindow(start), start, first);
  boundsInto(d, start, end, p > start ? std::string_view(first, kEntrySize) : run.first, run.last);
}

void Session::movedRun(MirrorWrites& writes, const Run& run, std::int64_t p, bool firstIsNew) {
  for (std::int64_t k = 0; k < run.count; ++k) writes.movedRecord(run.recs[k], p + k, k == 0 && firstIsNew);
}

bool Session::insertShifting(std::int32_t block, std::string_view entry, const StoredKey& key) {
  std::int64_t start = 0, end = 0;
  checkedBounds(block, start, end);
  const std::int64_t m = end - start + 1;
  if (m >= (block == counters_.blocks ? kLastBlockSplit : kBlockCapacity)) return false;
  hintBlock(block, start);  // where the entry's removal will look first
  // The block's first key goes into its directory record again: asked for ahead of the search.
  prefetchEntryKey(regionWindow(start), start);
  const std::int64_t p = std::min(placeFor(start, m, key), end + 1);
  if (end + 1 > std::numeric_limits<std::int32_t>::max()) fail(Fault::Damaged);

  // The new entry, then the tail one place further.
  const Run run = openPlace(p, end, entry);
  MirrorWrites writes(*this);
  movedRun(writes, run, p, true);
  writeMirror(writes);

  std::array<char, kDirSize> d;
  openedBounds(d.data(), block, start, end + 1, p, run);
  const plat::RecordFile::WritePiece piece{block, d.data(), kDirSize};
  putBatch(t.dirSlot, kDirSize, {&piece, 1});
  return true;
}

bool Session::handOverShifting(std::int32_t block, std::string_view entry, const StoredKey& key) {
  // A block whose last key equals the new one keeps the general way (an earlier block of the run
  // of equal keys may take the entry). Inside a save the writes are staged as any others: each
  // shift reads its run before it stages it, and the first shift's run is used up (its mirror
  // values taken, its directory record built) before the second one's overwrites the buffer.
  loadCounters();
  if (block < 1 || block >= counters_.blocks) return false;
  std::int64_t start = 0, end = 0, nextStart = 0, nextEnd = 0;
  checkedBounds(block, start, end);
  if (end - start + 1 < kBlockCapacity || compareStored(t, high(block), key) == 0) return false;
  checkedBounds(block + 1, nextStart, nextEnd);
  if (nextEnd - nextStart + 1 >= kBlockCapacity) return false;
  if (nextEnd + 1 > std::numeric_limits<std::int32_t>::max()) fail(Fault::Damaged);

  // The full block keeps the smaller of the new entry and its last; the larger goes into the next
  // block, as the general way hands it over.
  char last[kEntrySize];
  readEntry(regionWindow(start), end, last);
  std::string_view moving = entry;
  bool movingIsNew = true;
  MirrorWrites writes(*this);
  std::array<char, kDirSize> dirs[2];
  plat::RecordFile::WritePiece pieces[2];
  std::size_t pieceCount = 0;
  if (compareStored(t, entryStored(t, std::string_view(last, kEntrySize)), key) > 0) {
    // The entries from its place to the one before the last one place on: the last is overwritten.
    const std::int64_t p = std::min(placeFor(start, end - start + 1, key), end);
    const Run run = openPlace(p, end - 1, entry);
    movedRun(writes, run, p, true);
    openedBounds(dirs[0].data(), block, start, end, p, run);
    pieces[pieceCount++] = {block, dirs[0].data(), kDirSize};
    moving = std::string_view(last, kEntrySize);
    movingIsNew = false;
  }
  const StoredKey movingKey = entryStored(t, moving);
  const std::int64_t q = std::min(placeFor(nextStart, nextEnd - nextStart + 1, movingKey), nextEnd + 1);
  const Run run = openPlace(q, nextEnd, moving);
  movedRun(writes, run, q, movingIsNew);
  writeMirror(writes);
  openedBounds(dirs[1].data(), block + 1, nextStart, nextEnd + 1, q, run);
  pieces[pieceCount++] = {block + 1, dirs[1].data(), kDirSize};
  putBatch(t.dirSlot, kDirSize, {pieces, pieceCount});
  ++tlsHandOversInPlace;
  return true;
}

bool Session::splitShifting(std::int32_t block, std::string_view entry, const StoredKey& key) {
  // A full block before the last whose last key equals the new one keeps the general way (an
  // earlier block of the run of equal keys may take the entry). Inside a save the writes are
  // staged as any others, the new region padded through the stage as the general way pads it.
  loadCounters();
  if (block < 1 || block > counters_.blocks) return false;
  const bool lastBlock = block == counters_.blocks;
  std::int64_t start = 0, end = 0;
  checkedBounds(block, start, end);
  const std::int64_t m = end - start + 1;
  if (lastBlock && m < kLastBlockSplit) return false;
  if (!lastBlock) {
    if (m < kBlockCapacity || compareStored(t, high(block), key) == 0) return false;
    std::int64_t nextStart = 0, nextEnd = 0;
    checkedBounds(block + 1, nextStart, nextEnd);
    if (nextEnd - nextStart + 1 < kBlockCapacity) return false;
  }
  const Counters now = withNewBlock(counters_);
  const std::int64_t newStart = regionStart(now.regions);

  // The new block opens with the larger of the new entry and the block's last; where that is the
  // last, the new entry takes its room in the block, as the general way splits it. On an equal key
  // the last block's new block opens with the new entry, a block before the last's with its last.
  char last[kEntrySize];
  readEntry(regionWindow(start), end, last);
  const int lastVsKey = compareStored(t, entryStored(t, std::string_view(last, kEntrySize)), key);
  const bool swap = lastBlock ? lastVsKey > 0 : lastVsKey >= 0;
  const std::string_view moving = swap ? std::string_view(last, kEntrySize) : entry;
  std::array<char, kDirSize> blockDir{}, newDir{};
  boundsInto(newDir.data(), newStart, newStart, moving, moving);
  // Placed among the blocks there are, found before anything is written.
  std::int32_t g = now.blocks;
  if (!lastBlock) {
    const StoredKey first = entryStored(t, moving);
    g = std::clamp(findBlockBinary(Probe{&first}, counters_.blocks), 1, now.blocks);
  }
  MirrorWrites writes(*this);
  if (swap) {
    // The general way finds the place on the last block after its last entry left, and on a block
    // before it while still full.
    const std::int64_t p = std::min(placeFor(start, lastBlock ? m - 1 : m, key), end);
    const Run run = openPlace(p, end - 1, entry);
    movedRun(writes, run, p, true);
    openedBounds(blockDir.data(), block, start, end, p, run);
  }

  // The new block's entry past the table's end (padded with blank entries up to its region, as
  // the general way pads), then the mirror, the directory and the counters.
  putOpeningEntry(newStart, moving);
  writes.moved(moving, newStart, !swap);
  writeMirror(writes);
  if (!lastBlock) openDirGapInPlace(g, counters_.blocks);
  plat::RecordFile::WritePiece dirs[2];
  std::size_t dirCount = 0;
  if (swap) dirs[dirCount++] = {!lastBlock && g <= block ? block + 1 : block, blockDir.data(), kDirSize};
  dirs[dirCount++] = {g, newDir.data(), kDirSize};
  putBatch(t.dirSlot, kDirSize, {dirs, dirCount});
  writeCounters(now);
  ++tlsSplitsInPlace;
  return true;
}

void Session::removeShifting(std::int64_t pos, std::int32_t block, bool mirrorKnown) {
  std::int64_t start = 0, end = 0;
  checkedBounds(block, start, end);
  if (pos < start || pos > end) fail(Fault::BadArgument);
  const plat::RecordFile::Window& region = regionWindow(start);
  // The block's first key goes into its directory record again: asked for ahead of the move.
  if (pos > start) prefetchEntryKey(region, start);

  // The entry that leaves; the tail behind it is moved one place nearer, the block's old last place
  // blanked.
  const std::int64_t tail = end - pos;
  char* buf = shift_.data();
  const std::string_view gone(buf, kEntrySize);
  readEntry(region, pos, buf);
  std::int32_t* recs = runRecords_.data();
  // The block's new first and last keys, for its directory record.
  char first[kEntrySize] = {}, last[kEntrySize] = {};
  std::string_view firstEntry(first, kEntrySize), lastEntry(last, kEntrySize);
  // Moved first where it can be, and then only its records and last key read where it stands, as
  // openPlace does.
  if (moveEntries(pos + 1, pos, tail, end, blankEntryOf(t))) {
    readRecords(pos, tail, recs);
    prefetchMirrors({recs, static_cast<std::size_t>(tail)});
    readEntryKey(region, start, first);
    readEntryKey(region, end - 1, last);
  } else {
    const std::string_view run(buf + kEntrySize, static_cast<std::size_t>(tail) * kEntrySize);
    readRun(pos + 1, tail, buf + kEntrySize);
    recordsOf(run.data(), tail, recs);
    prefetchMirrors({recs, static_cast<std::size_t>(tail)});
    writeEntries(pos, run, blankEntryOf(t));
    if (pos > start) readEntryKey(region, start, first);
    else firstEntry = run.substr(0, kEntrySize);
    if (tail == 0) readEntryKey(region, end - 1, last);
    else lastEntry = run.substr(run.size() - kEntrySize);
  }

  MirrorWrites writes(*this);
  for (std::int64_t k = 0; k < tail; ++k) writes.movedRecord(recs[k], pos + k, false);
  writes.removed({entryRecNo(t, gone), pos, mirrorKnown});
  writeMirror(writes);

  std::array<char, kDirSize> d;
  std::memcpy(d.data(), dir(block).data(), kDirSize);
  boundsInto(d.data(), start, end - 1, firstEntry, lastEntry);
  const plat::RecordFile::WritePiece piece{block, d.data(), kDirSize};
  putBatch(t.dirSlot, kDirSize, {&piece, 1});
}

}  // namespace idx::detail

namespace idx {
Fault lastFault() { return detail::tlsFault; }
}  // namespace idx
