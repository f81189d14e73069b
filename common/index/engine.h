#pragma once
// The search-table engine: one implementation of the block machinery behind every ledger's search
// tables (slips 5, products 4, customers 3).
//
// A table is three files and two counters. The search table holds 256-byte entries sorted by key in
// blocks of 1 to 200 entries; the k-th block a table creates starts at position (2k - 1) x 100 + 1
// and never leaves its 200-position region. The block directory (128-byte records 1..blocks) lists
// the blocks in key order with their first and last position and the keys found there. The mirror
// holds, per data record r, the position of r's entry (0 = none). KANRI's table record counts the
// blocks (Value1(0)) and the regions handed out (Value1(1)); the data set's record counts the data
// records (Value1(0)), the length of the mirror.
//
// Writers hold the data set's write lock (KANRI record 4 slips, 3 products, 2 customers) around
// their calls; the engine takes no lock. Every call reads the files afresh (other programs write
// them between calls) and runs under one lock-and-retry budget. A call plans its change in memory
// and only then writes: entries, mirror, directory, counters. A call that finds the files
// inconsistent with what it is about to do writes nothing and returns false.
//
// Keys: KeyText cut at its first NUL and trimmed of blanks, decoded from Shift-JIS and compared by
// code point, a prefix first. Slip table 0 compares numbers while the own-number allocation kind is
// 0 (a text that is not a number counts as 0); slip table 4 compares KeyText, " ", key part 2, " ",
// key part 3. Equal keys are allowed; a new key goes behind its equals.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace idx {

enum class Order : std::uint8_t { Text, Numeric, ThreePart };

// Where one table lives and how its entries are read. Slots index Gbl_FileNo and are resolved at
// every access; a writer uses the bank through whose KANRI handle it holds its data set's lock (the
// saves the read bank their program keeps open, a rebuild its write bank, slot + SLOT_WRITE).
struct Table {
  int tableSlot = 0, mirrorSlot = 0, dirSlot = 0, kanriSlot = 0;
  std::int32_t counterRec = 0;  // KANRI record: Value1(0) blocks, Value1(1) regions
  std::int32_t dataSetRec = 0;  // KANRI record: Value1(0) data records
  int keyWidth = 25;            // KeyText at byte 50
  int recNoOffset = 75;
  Order order = Order::Text;
  bool productBlank = false;  // freed positions get the product blank entry
  int markOffset = -1;        // the entry's deleted mark (the slips' DelFlag); -1: the ledger has none
};

// The tables of the three data sets. Slip table 0 takes its order from Gbl_DenpyoNoKind as it is
// at this call, so build the description per operation.
Table slipTable(int t, bool writeHandles);
Table productTable(int t, bool writeHandles);
Table customerTable(int t, bool writeHandles);

inline constexpr int kEntrySize = 256;
inline constexpr int kDirSize = 128;
inline constexpr int kBlockCapacity = 200;
inline constexpr int kLastBlockSplit = 100;  // a last block this full hands over to a new block
inline constexpr std::int64_t kFirstPosition = 101;
// First position of the k-th region (k from 1).
constexpr std::int64_t regionStart(std::int64_t k) { return (2 * k - 1) * 100 + 1; }

// Why the last call on this thread failed.
enum class Fault : std::uint8_t {
  None,
  Io,           // a read or write failed (another program's lock beyond the retries, disk error)
  Damaged,      // the files contradict each other where the call needs them to agree
  BadArgument,  // the call itself is impossible (record number, position, table kind)
  NotFound,     // no block holds the position asked for
};
Fault lastFault();

// ---- keys ----
// The comparison key of an entry (256 bytes) and the low / high keys of a directory record.
std::string entryKey(const Table& t, std::string_view entry);
std::string dirLowKey(const Table& t, std::string_view dir);
std::string dirHighKey(const Table& t, std::string_view dir);
// <0, 0, >0 in the table's order.
int compareKeys(const Table& t, std::string_view a, std::string_view b);
std::int32_t entryRecNo(const Table& t, std::string_view entry);

struct Counters {
  std::int32_t blocks = 0;   // Value1(0)
  std::int32_t regions = 0;  // Value1(1)
};

struct Block {
  std::int32_t index = 0;  // directory record
  std::int64_t startPos = 0, endPos = 0;
  std::string dir;  // the directory record's 128 bytes
};

// ---- writers (the caller holds the data set's write lock) ----

// Adds the entry (its RecNo names the data record, 1..the data set's count). A record that already
// has a live entry in this table is refused: use put.
bool insert(const Table& t, std::string_view entry);
// Removes the entry of a data record. A record without an entry (mirror 0) is no error; a mirror
// value that leads to no entry of the record is Damaged, and nothing is changed.
bool remove(const Table& t, std::int32_t recNo);
// Whether the record an entry belongs to was counted before the caller's write. The engine keeps
// mirror values only for the records the data set counts, so the value of a record that the write
// counts in for the first time (a new record: the caller raised the count to take it) is not the
// engine's: in a sound folder it is 0, but where a data set was emptied by setting its counts to 0
// and its index files outlived that (an initialisation cut short), it still leads to the old
// record's entry - which no block holds, and would read as a change half made.
enum class Counted : std::uint8_t { Before, Now };

// Stores the entry of its record: rewritten in place while its key compares equal to the stored
// one, otherwise the old entry is removed and the new one inserted; inserted when there is none
// (mirror 0). A mirror value that leads to no entry of the record is Damaged, as for remove, and
// nothing is changed: the record's entry stands somewhere else, and a second one beside it would
// go on finding the record under its old key. A record counted Now is inserted, its mirror value
// read as blank and overwritten.
bool put(const Table& t, std::string_view entry, Counted counted = Counted::Before);
// Removes the entry at a position of the given block; false, and nothing changed, when the block
// does not hold the position.
bool removeAt(const Table& t, std::int64_t pos, std::int32_t block);

// The low-level steps of the insertion as separate calls; they leave the directory and the counters
// to the caller. Entries p..EndPos move one place up (the block must have room); entries p..EndPos-1
// move one place up over the entry at EndPos; directory records q..blocks move one record up
// (blocks as already raised by the caller for the new one); the entries between from and to in
// one block shift one place toward from. Position p (or to) keeps its old entry for the caller to
// overwrite; the mirror values of every moved entry follow it.
bool shiftThroughEnd(const Table& t, std::int32_t block, std::int64_t p);
bool shiftBeforeEnd(const Table& t, std::int32_t block, std::int64_t p);
bool openDirGap(const Table& t, std::int32_t q);
bool moveRun(const Table& t, std::int64_t from, std::int64_t to);

// ---- readers (no lock needed; a concurrent writer may make an answer stale) ----

bool readCounters(const Table& t, Counters& c);
// Value1(0) of the data set's record (its write lock: this waits while another program saves).
bool readDataCount(const Table& t, std::int32_t& n);
// The entry at a position; Damaged where the search table's file ends before it (lost entries).
bool readEntry(const Table& t, std::int64_t pos, std::string& entry);
// Directory record index (1..blocks); Damaged where the directory's file has lost it.
bool readBlock(const Table& t, std::int32_t index, Block& b);
// Mirror value of a data record: the position of its entry, 0 = none (also past the mirror's end).
bool positionOf(const Table& t, std::int32_t recNo, std::int64_t& pos);
// The block a key goes to: the last block whose low key is not greater (block 1 below every block);
// 0 for an empty table. With info, also its directory record (left alone for block 0).
bool findBlock(const Table& t, std::string_view key, std::int32_t& block, Block* info = nullptr);
// Where in a block an entry with the key is inserted: behind the last entry not greater, except
// that in a full block a run of equals reaching the end gives EndPos. A blank directory record
// (StartPos 0) gives 0.
bool findInBlock(const Table& t, std::int32_t block, std::string_view key, std::int64_t& pos);
// The directory index at which a new block starting with the key belongs (1..blocks + 1).
bool findNewBlockPlace(const Table& t, std::string_view key, std::int32_t& index);
// The block that holds a position; false when no block does.
bool blockOfPosition(const Table& t, std::int64_t pos, std::int32_t& block);
// Where an entry with the key belongs among the table's entries in key order: behind the last
// entry not greater (block by findBlock, then inside it); 101 in an empty table.
bool locate(const Table& t, std::string_view key, std::int64_t& pos);

// ---- checking ----

// The one rule by which a table is judged sound: the backup, the restore, the tests and the
// benchmarks call it. Every way in which the table breaks what the programs need of it, empty when
// sound:
// - the directory within the block count; blocks of 1-200 entries at region starts within the
//   regions handed out, no two in one region; keys ascending within and across blocks;
// - the directory keys as the searches and the insertion use them. They may lag behind the keys
//   at the block's ends, as the earlier version leaves them (it never raises a bound): a low key
//   below the first key after the first entry went, a high key above the last key after the last
//   entry went, or below it after an insertion behind the last entry, and in the first block a low
//   key above its first key (an insertion in front of a block that has just handed its last entry
//   to a new block). What they must not do: a low key below the last key of the block before (a
//   search starts at the last block whose low key lies below the text sought, and would pass that
//   entry over), a low key above the first key of any but the first block (a key between the two
//   would be inserted into the block before, out of order), the first block's low key above its
//   last key (a new block for a key between them would be placed before it), a high key above the
//   next block's low key (the insertion would take a key for the earlier block that belongs to
//   the later one);
// - every entry's mirror pointing at it and no mirror value pointing at another record's entry;
//   no mirror value beyond the data set's count (the counts were set back without the files); an
//   empty table without blocks.
std::vector<std::string> checkTable(const Table& t);

// What the entries of a data record hold in a sound table, as the ledger's own key rebuild makes
// them from the record.
struct RecordEntry {
  // The key fields (as BulkTable::useRecords takes them).
  std::string_view keyFields;
  // A three-part table whose third part follows a setting (slip table 4: the invoice line date
  // kind): the third part as the record makes it under each other value of the setting (empty
  // where none). An entry keyed so is whole, saved before the setting changed: only its key needs
  // making again.
  std::array<std::string_view, 2> otherPart3{};
  // Where the ledger marks deleted records in their entries (Table::markOffset): the mark the
  // record's entries carry; anyMark where both marks are its own (a damaged slip header, which the
  // key rebuild marks deleted and a save left live).
  std::uint8_t mark = 0;
  bool anyMark = false;
};
using RecordEntries = std::function<RecordEntry(std::int32_t recNo)>;

struct TableCheck {
  std::vector<std::string> problems;  // empty when sound
  // Entries whole but keyed under another value of the setting their third key part follows.
  std::int64_t keyedUnderOtherSetting = 0;
};
// The same, with the table looked at against the data records: every record within the count has
// its entry (every ledger keeps one per record in every table: products and customers are never
// deleted, a deleted slip keeps its entries with their deleted mark), every entry holds the key of
// the record it names, or the key under another value of the setting (counted apart), and the
// record's deleted mark. A table of another folder or time, a master file whose records were lost
// or a table that lost entries fails it however sound its structure.
TableCheck checkTable(const Table& t, const RecordEntries& records);

}  // namespace idx
