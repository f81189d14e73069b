#pragma once
// Inside the engine: one call's view of a table. A Session reads the files under the call's retry
// budget, caches what it read for the length of the call (never longer: other programs write the
// files between calls), and throws Failure on the first error; the public functions turn that into
// false and lastFault(). Block images hold a block's entries in memory while a call rearranges
// them; commit() then writes what changed.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/foundation/records_kanri.h"
#include "common/index/block_finder.h"
#include "common/index/engine.h"

namespace idx {
enum class Ledger : std::uint8_t;
}

namespace idx::detail {

struct Failure {
  Fault fault;
};
[[noreturn]] inline void fail(Fault f) { throw Failure{f}; }

void setLastFault(Fault f);

// Damaged while the ledger is marked for a rebuild that no run of this program holds. A rebuild
// rewrites the ledger's tables, their counters and mirrors and, for the slips, the billing-date
// check file SCHECK; a run stopped on the way leaves them holding part of the records, which a
// reader would show as all there is. Every reader of any of them asks here first.
void refuseMarked(Ledger l);

// Runs one public call: clears the fault, turns a Failure into false.
template <class F>
bool guarded(F&& body) {
  setLastFault(Fault::None);
  try {
    return body();
  } catch (const Failure& f) {
    setLastFault(f.fault);
    return false;
  }
}

// Byte offsets inside an entry and a directory record.
inline constexpr int kKeyOffset = 50;
inline constexpr int kPart2Offset = 173, kPart3Offset = 183, kPartWidth = 10;
inline constexpr int kDirStartPos = 8, kDirEndPos = 12, kDirLowKey = 16, kDirHighKey = 41, kDirKeyWidth = 25;
inline constexpr int kDirLowPart2 = 66, kDirHighPart2 = 76, kDirLowPart3 = 86, kDirHighPart3 = 96;

// The text of a field of an entry or directory record, as keys are compared: cut at its first NUL,
// trimmed of blanks and decoded from Shift-JIS; empty when the bytes end before the field does.
std::string field(std::string_view bytes, std::size_t off, std::size_t width);
std::int32_t getLong(std::string_view bytes, std::size_t off);
void setLong(std::string& bytes, std::size_t off, std::int64_t v);

// The region (from 1) whose first position is pos, 0 when pos starts no region.
std::int64_t regionOfStart(std::int64_t pos);

// A comparison key where it lies: the stored Shift-JIS bytes of one to three fields, each cut at
// its first NUL and trimmed of blanks, standing for their decoded texts joined with one blank.
// Keys are compared through it without decoding into new strings: character by character through
// a table of every character's UTF-8 form, which orders them as the decoded texts compare.
struct StoredKey {
  std::string_view part[3];
  int parts = 0;
};
// The cut and trimmed bytes of one field; empty when the bytes end before the field does.
std::string_view storedField(std::string_view bytes, std::size_t off, std::size_t width);
// twoPart: slip table 4's key without the line date, as the searches compare it.
StoredKey entryStored(const Table& t, std::string_view entry, bool twoPart = false);
StoredKey dirLowStored(const Table& t, std::string_view dir, bool twoPart = false);
StoredKey dirHighStored(const Table& t, std::string_view dir);
// Shift-JIS bytes decoded as plat::sjis::decode decodes them, through the character table; the
// second appends to out.
std::string decodeBytes(std::string_view sjis);
void decodeInto(std::string_view sjis, std::string& out);
// Into out (its room kept): field's text; and the text the record codec reads from a text field's
// raw bytes, cut at its first NUL and trimmed of blanks (Fnc_CutAtNulAndTrim(decode(raw), 1)).
void fieldInto(std::string_view bytes, std::size_t off, std::size_t width, std::string& out);
void textFieldInto(std::string_view raw, std::string& out);
// Fnc_CutAtNulAndTrim(s, 1) in place.
void cutAndTrim(std::string& s);
// The decoded text the key stands for (entryKey's text).
std::string decodedKey(const StoredKey& k);
// <0, 0, >0 in the table's order, as compareKeys on the decoded texts.
int compareStored(const Table& t, const StoredKey& a, const StoredKey& b);
// Against a text key (UTF-8); with maxChars, only the key's first maxChars characters are compared.
int compareStored(const Table& t, const StoredKey& a, std::string_view text);
int compareLeading(const StoredKey& a, std::size_t maxChars, std::string_view text);

// A text key (UTF-8) that a search compares many stored keys against, encoded once into the stored
// bytes: a stored key is then compared with it byte by byte as far as the two agree, and only the
// characters where they first differ are looked up. A text with a character that has no stored
// form of its own, or longer than any key, keeps the comparison above. The text must outlive it.
class TextKey {
 public:
  explicit TextKey(std::string_view text);
  std::string_view text() const { return text_; }
  bool encoded() const { return encoded_; }
  std::string_view bytes() const { return std::string_view(bytes_, len_); }
  std::size_t chars() const { return chars_; }

 private:
  std::string_view text_;
  bool encoded_ = false;
  std::size_t len_ = 0, chars_ = 0;
  char bytes_[64];
};
// As compareStored and compareLeading against text.text(), with the same results.
int compareStored(const Table& t, const StoredKey& a, const TextKey& text);
int compareLeading(const StoredKey& a, std::size_t maxChars, const TextKey& text);

// What a finder looks for: the stored key of an entry, or a text.
struct Probe {
  explicit Probe(const StoredKey* k) : stored(k) {}
  explicit Probe(std::string_view t) : text(t) {}
  const StoredKey* stored = nullptr;
  std::string_view text;
};
// Key k against the probe.
inline int compareProbe(const Table& t, const StoredKey& k, const Probe& p) {
  return p.stored ? compareStored(t, k, *p.stored) : compareStored(t, k, p.text);
}

class Session;

// One entry taken out of a block image.
struct Item {
  std::string bytes;
  std::int64_t from = 0;  // position it was read from, 0 for an entry new to the table
};

// A block's entries in memory. Entry i (from 0) stands at position start + i. A block is read
// entry by entry as the call comes to its entries - a search reads a few of them, a shift the ones
// behind the insertion point - so that the rest of it is never copied; the entries that are to be
// written are all read before anything is written (prepareWrite).
class Image {
 public:

  Image(const Table& t, std::int32_t index, std::string dir, std::int64_t start, std::int64_t loadedEnd,
        std::string bytes);
  // Read as needed through a window on the block's region.
  Image(const Table& t, std::int32_t index, std::string dir, std::int64_t start, std::int64_t loadedEnd,
        Session& s, const plat::RecordFile::Window& region);
  // A block that does not exist yet, in the region starting at start.
  static Image fresh(const Table& t, std::int32_t index, std::int64_t start);

  std::int64_t size() const { return static_cast<std::int64_t>(from_.size()); }
  std::int64_t start() const { return start_; }
  std::int64_t end() const { return start_ + size() - 1; }
  std::int64_t loadedEnd() const { return loadedEnd_; }
  std::string_view entry(std::int64_t i) const;
  // Entries i.. to the end, as they lie one after another.
  std::string_view entriesFrom(std::int64_t i) const;
  std::int64_t from(std::int64_t i) const { return from_[static_cast<std::size_t>(i)]; }
  // The key of entry i in place: valid until the image next changes.
  StoredKey stored(std::int64_t i) const { return entryStored(*t_, entry(i)); }
  // Decoded, for messages.
  std::string key(std::int64_t i) const { return decodedKey(stored(i)); }
  std::int64_t firstDirty() const { return firstDirty_; }

  void insert(std::int64_t i, Item item);
  Item erase(std::int64_t i);
  void replace(std::int64_t i, std::string_view bytes);
  // Reads every entry that the commit writes or looks at.
  void prepareWrite() const;

  std::int32_t index = 0;  // directory record it is written to
  std::string dir;         // its directory record
  bool writeDir = true;    // the low-level shifts leave the directory to their caller

 private:
  void touch(std::int64_t i);
  void need(std::int64_t i) const;
  const Table* t_;
  std::int64_t start_, loadedEnd_;
  mutable std::string bytes_;  // every entry's place; those not read yet hold nothing of worth
  mutable std::vector<std::uint8_t> read_;
  Session* session_ = nullptr;
  plat::RecordFile::Window region_;
  std::vector<std::int64_t> from_;
  std::int64_t firstDirty_;
};

// The changes one call makes, written by Session::commit.
struct Plan {
  std::vector<Image*> images;
  std::int32_t gapAt = 0;   // directory records gapAt..old count move up one record
  std::int32_t dropAt = 0;  // directory record dropAt leaves the directory
  struct Removed {
    std::int32_t recNo;
    std::int64_t pos;
    bool mirrorKnown;  // the caller has read the record's mirror value and found pos there
  };
  std::vector<Removed> removed;
  std::optional<Counters> counters;  // new counters, when they change
};

// How a call reaches the files. A writer holds the data set's write lock, under which alone the
// index files are emptied, so its files cannot be cut short during the call and are read and
// written through their mappings in batches; a reader holds no lock and tests each read on its own
// (the directory once as a whole where no lock lies in it).
enum class Access : std::uint8_t { Reader, Writer };

class Session {
 public:
  Session(const Table& t, RetryRule& rule, Access access = Access::Reader)
      : t(t), rule_(rule), writer_(access == Access::Writer) {}

  // Held by value: callers hand in descriptions built for the call (slipTable(0, false)), which
  // end with the statement that builds the session.
  const Table t;

  // Record I/O through a slot; a failure throws Failure{Io}.
  void get(int slot, std::int64_t rec, void* buf, std::size_t len);
  // A read as get's, by the system's copy rather than through the file's mapping: a walk over a
  // whole table in a program just started (a look at it before a backup or a restore) would map its
  // every page by a fault of its own.
  void getCopied(int slot, std::int64_t rec, void* buf, std::size_t len);
  void put(int slot, std::int64_t rec, const void* buf, std::size_t len);
  void pad(int slot, std::int64_t rec);
  // Whole records in the file of a slot. Without `exact`, as far as its handle knows without asking
  // the system: the index files are cut short only by the emptying of the tables under the data
  // set's lock, which leaves them sound, so what the tables refer to lies inside that; writes that
  // may reach past the end ask (once in the call: see RecordFile::CallScope).
  std::int64_t recordsIn(int slot, int recLen, bool exact = false);
  // Writes whole records, growing the file with blank records first when they start behind its end.
  void putRecords(int slot, int recLen, std::int64_t rec, const void* buf, std::size_t len);
  // Several such writes under one range test, in their order; `grows` when they may reach past the
  // end of the file.
  void putBatch(int slot, int recLen, std::span<const plat::RecordFile::WritePiece> pieces, bool grows = false);
  // A new region's first entry at pos past the table's end, with the blank entries that the gap
  // before it takes, as putBatch writes them with `grows`.
  void putOpeningEntry(std::int64_t pos, std::string_view entry);

  // The table's counters, read once per call; counters that no valid table has are Damaged. A
  // writer that needs the data set's count anyway reads both records together.
  void loadCounters(bool withDataCount = false);
  // refuseMarked for the table's ledger, asked once a call: by loadCounters, and by the reads that
  // go without the counters (a mirror, an entry at a position).
  void refuseIfMarked();
  const Counters& counters() const { return counters_; }
  // The data set's record count, read at the first asking. Only writers ask: the record is the data
  // set's write lock, which another program's save holds, and readers must not wait for it.
  std::int32_t dataCount();

  std::string readEntries(std::int64_t pos, std::int64_t count);
  void readEntries(std::int64_t pos, std::int64_t count, char* to);
  // Damaged where the search table's file ends before position `last`: every position of a block
  // has been written, so a file that ends inside one (a copy cut short, a disk that lost its
  // blocks) has lost entries, which would read as blank ones. Tested against the length the
  // handle knows; the system is asked only where that falls short (learnt once, then known).
  void tableHolds(std::int64_t last);
  // The same for the block directory's file and its first `records` records: the records of lost
  // blocks would read as blank ones, which a search passes over.
  void dirHolds(std::int64_t records);
  std::int64_t mirror(std::int32_t recNo);

  // Directory records of the live count; beyond it a record reads as blank.
  std::string_view dir(std::int64_t i);
  // Their keys in place, valid for the length of the call.
  StoredKey low(std::int64_t i) { return dirLowStored(t, dir(i)); }
  StoredKey high(std::int64_t i) { return dirHighStored(t, dir(i)); }
  // A tested window over the region of the search table that holds pos, through which a block's
  // entries are read one at a time without a test each: a walk copies only what it compares.
  const plat::RecordFile::Window& regionOf(std::int64_t pos) { return regionWindow(regionStart((pos + 99) / 200)); }
  // The entry at pos through a window on its region (256 bytes to `to`).
  void readEntry(const plat::RecordFile::Window& region, std::int64_t pos, char* to);
  void readEntries(const plat::RecordFile::Window& region, std::int64_t pos, std::int64_t count, char* to);
  // The bytes of the entry at pos that its key is made of, to the same offsets of `to` (256 bytes;
  // the rest left as it was).
  void readEntryKey(const plat::RecordFile::Window& region, std::int64_t pos, char* to);
  // Asks for those bytes (or a directory record of the windowed directory) ahead of their read.
  void prefetchEntryKey(const plat::RecordFile::Window& region, std::int64_t pos) const;
  void prefetchDir(std::int64_t i) const;
  // Reads records lo..hi ahead of a walk over them.
  void warm(std::int64_t lo, std::int64_t hi);
  std::int64_t dirStart(std::int64_t i) { return getLong(dir(i), kDirStartPos); }
  std::int64_t dirEnd(std::int64_t i) { return getLong(dir(i), kDirEndPos); }
  std::int64_t dirSize(std::int64_t i) { return dirStart(i) == 0 ? 0 : dirEnd(i) - dirStart(i) + 1; }

  // True when the directory's records are read through one tested window (each costs a copy, no
  // system call).
  bool dirDirect() { return dirWindowed(); }

  // A live block, checked against the layout, with its entries.
  Image load(std::int32_t index);

  // The finders of the insertion; n is the directory length searched, which may include the blank
  // record the caller has just counted for a new block.
  std::int32_t findBlockInfo(const Probe& key);
  std::int64_t findInBlock(const Image& img, const Probe& key, bool capFullRun = true);
  std::int32_t findBlockBinary(const Probe& key, std::int32_t n);
  // The block holding pos, 0 when none does; the entry there may be handed in when it is read already.
  std::int32_t blockOfPosition(std::int64_t pos, std::string_view entry = {});
  // The block holding pos where the directory record this thread last found for pos's region
  // still holds it, else 0; and that record, noted for the region of a position it holds.
  std::int32_t hintedBlock(std::int64_t pos);
  void hintBlock(std::int32_t block, std::int64_t pos);
  // The block holding the live entry of recNo at pos, 0 when pos holds another record's entry or
  // none; an entry of recNo at pos that no block holds is Damaged.
  std::int32_t liveBlockOf(std::int32_t recNo, std::int64_t pos);

  void commit(Plan& plan);

  // The common insertion and removal, where one block keeps its place and its directory record
  // and only the entries behind the place move: the tail is read once into the session's buffer
  // and written one place further, without an image of the block. They write exactly what commit
  // writes for the same change, in the same order and pieces. insertShifting returns false, having
  // written nothing, where the block has no room (the caller takes the general way).
  bool insertShifting(std::int32_t block, std::string_view entry, const StoredKey& key);
  void removeShifting(std::int64_t pos, std::int32_t block, bool mirrorKnown);
  // A full block before the last whose next block has room hands the larger of the new entry and
  // its last entry over to that block, both moved in place; false, having written nothing, where
  // it does not apply (the caller takes the general way). Inside a save every write is staged.
  bool handOverShifting(std::int32_t block, std::string_view entry, const StoredKey& key);
  // A full block whose entry goes to a new block - the last block at its hand-over size, or a full
  // block before the last whose next block is full too - done in place: the block's tail moved
  // through the mapping, the new block's entry written past the table's end, the directory moved
  // up one record where the new block goes between others. false, having written nothing, where
  // it does not apply (the caller takes the general way). Inside a save every write is staged.
  bool splitShifting(std::int32_t block, std::string_view entry, const StoredKey& key);
  // The block's size as its directory record gives it (0 for a blank record).
  std::int64_t blockSize(std::int32_t block) { return dirSize(block); }

 private:
  Cls classify(const Probe& key, std::int64_t i);
  void setBounds(Image& img);
  void moveDirRecords(std::int64_t first, std::int64_t last, int delta);
  // Records first..last one record up, the last of them past the directory's end, moved in place
  // through its mapping where no save stages the writes (as moveDirRecords writes them otherwise).
  void openDirGapInPlace(std::int64_t first, std::int64_t last);
  // The counters record with the table's new counters, the rest of it as read.
  void writeCounters(const Counters& c);
  // Mirror values of the entries that changed place or left, as commit writes them.
  struct MirrorWrites;
  void writeMirror(MirrorWrites& writes);
  // The block's directory record (len bytes at d) checked against the layout: start, end.
  void checkedBounds(std::int32_t block, std::int64_t& start, std::int64_t& end);
  // The directory record with the block's new bounds and the keys of its first and last entries.
  void boundsInto(char* d, std::int64_t start, std::int64_t end, std::string_view first, std::string_view last) const;
  // Entries [pos, pos + count) through the region window into `to`.
  void readRun(std::int64_t pos, std::int64_t count, char* to);
  // The place in the block of m entries from start behind the entries whose keys are not greater
  // (findInBlock's), reading only the keys it compares.
  std::int64_t placeFor(std::int64_t start, std::int64_t m, const StoredKey& key);
  // The run of entries a shift has just put in place, from the place it opened to the block's new
  // end: their records in order, and its first and last entries (their key bytes at least), valid
  // until the next shift of the call.
  struct Run {
    std::int64_t count = 0;
    const std::int32_t* recs = nullptr;
    std::string_view first, last;
  };
  // Entries p..end one place on and `entry` stored at p; the run from p to end + 1 as it now
  // stands.
  Run openPlace(std::int64_t p, std::int64_t end, std::string_view entry);
  // The mirror values of the run's entries, now from position p on; firstIsNew: its first entry
  // was not in the table before.
  void movedRun(MirrorWrites& writes, const Run& run, std::int64_t p, bool firstIsNew);
  // The record numbers of count entries from pos (read where they stand), and of entries in memory.
  void readRecords(std::int64_t pos, std::int64_t count, std::int32_t* to);
  void recordsOf(const char* entries, std::int64_t count, std::int32_t* to) const;
  // Asks for the mirror values of the entries' records ahead of their stores.
  void prefetchMirrors(std::span<const std::int32_t> records) const;
  // Into d: the block's directory record with bounds start..end, after a place opened at p whose
  // run reaches the block's end.
  void openedBounds(char* d, std::int32_t block, std::int64_t start, std::int64_t end, std::int64_t p,
                    const Run& run);
  void writeEntries(std::int64_t pos, std::string_view bytes, std::string_view blanks);
  // count entries from `from` moved to `to` in place through the table's mapping, and `entry`
  // then stored at `at` (inside the moved span), where no save stages the writes; false, having
  // done nothing, where the caller writes them itself.
  bool moveEntries(std::int64_t from, std::int64_t to, std::int64_t count, std::int64_t at, std::string_view entry);

  plat::RecordFile& file(int slot);
  // Damaged where the file of the slot is shorter than `bytes` (tableHolds, dirHolds).
  void fileHolds(int slot, std::int64_t bytes);
  const plat::RecordFile::Window& regionWindow(std::int64_t first);
  void readDir(std::int64_t rec, void* buf, std::size_t len);
  bool dirWindowed();
  // True when a writer reads and writes the mirror value of recNo through one tested window.
  bool mirrorWindowed(std::int32_t recNo);
  // The bytes of an entry up to the end of its key.
  std::size_t keyEnd() const;

  // A writer's record reads through a window over just the record, whose test then also stands
  // for writing it back in this call.
  void getTested(int slot, std::int64_t rec, void* buf, std::size_t len);
  void remember(int slot, const plat::RecordFile::Window& w);
  using TestedWindows = std::array<plat::RecordFile::Window, 8>;
  // The windows of `slot` this call has tested, copied into `into`.
  std::span<const plat::RecordFile::Window> testedOf(int slot, TestedWindows& into) const;

  RetryRule& rule_;
  const bool writer_;
  // A writer's tested ranges by slot: what it reads under its lock it may write without testing
  // again within the call. Held in place (a call opens a few); one that finds no room is forgotten,
  // and a write there is tested again.
  static constexpr std::size_t kTestedMax = 8;
  std::array<std::pair<int, plat::RecordFile::Window>, kTestedMax> tested_{};
  static_assert(std::tuple_size_v<TestedWindows> == kTestedMax);
  std::size_t testedCount_ = 0;
  // A writer's mirror values read in this call (its own writes come at the very end); a value
  // that finds no room is read again when asked for.
  static constexpr std::size_t kMirrorsMax = 4;
  std::array<std::pair<std::int32_t, std::int32_t>, kMirrorsMax> mirrors_{};
  std::size_t mirrorCount_ = 0;
  // Tested ranges: the directory (a reader's too), and the region of the search table a writer
  // reads in.
  plat::RecordFile::Window dirWindow_, region_, mirrorWindow_;
  bool dirPaged_ = false;  // a reader that could not open the directory's window
  bool mirrorPaged_ = false;  // a writer that found a lock in the mirror
  std::int64_t regionStart_ = 0;
  bool markAsked_ = false;
  bool countersLoaded_ = false;
  Counters counters_;
  // The counters record as read, decoded only where a writer writes it back.
  std::array<char, Typ_Kanri::kSize> counterBytes_{};
  bool counterRead_ = false;
  std::optional<std::int32_t> dataCount_;
  static constexpr std::int64_t kPageRecords = 32;
  static constexpr std::int64_t kDirSlots = 16;
  std::array<char, kDirSlots * kDirSize> dirSlots_;
  std::array<std::int64_t, kDirSlots> dirSlotRec_{};  // 0: empty
  std::unordered_map<std::int64_t, std::string> pages_;
  // A block's tail behind the place an entry goes in or leaves, and the entry itself.
  std::array<char, (kBlockCapacity + 1) * kEntrySize> shift_;
  std::array<std::int32_t, kBlockCapacity + 1> runRecords_;
  // The call's lengths, learnt once for each file: its writes reach the mapping only inside them.
  plat::RecordFile::CallScope call_;
};

// Off: every insertion and removal takes the general way (commit), for the tests that compare both.
void setShifting(bool on);
bool shifting();
// Splits and hand-overs done in place by this thread so far, for the tests that must see that way
// taken.
std::int64_t splitsInPlace();
std::int64_t handOversInPlace();

// The counters with one more block in a new region; a region whose positions would pass a 32-bit
// position is Damaged.
Counters withNewBlock(Counters c);

}  // namespace idx::detail
