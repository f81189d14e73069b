#pragma once
// The crash-safe write path of every data set (slips, customers, products, and whatever rebuilds,
// imports or marks them): a log of after-images, written ahead of the data files.
//
// A writer, holding its data set's write lock, works out its whole change first: between begin()
// and commit() every RecordFile write of this program is staged in memory (plat::StagedWrites),
// and every read sees the staged bytes, so the engine and the record code plan their writes
// exactly as they would make them. commit() then
//   1. appends the change as one record to the data set's log (the bytes it makes differ from the
//      files as they are, read under the lock; where the change cuts a file, the length it cuts it
//      to and every byte the change writes into it, whole), behind the records of earlier writes,
//      and flushes the log: the one wait of a write. From here on the write is made;
//   2. writes the change into the data files without flushing them: every other program reads
//      them through the same cache, so it sees the write as soon as it is reported.
// A record is whole by its checksum, which covers the log's generation (a random number the log's
// header carries) and the record's number in it: a torn record, a record of an earlier generation
// or bytes left behind a shorter record are no record, and the log ends before them. A record is
// appended only once the one before it is flushed, so a torn record is always the last: one that
// fails its check with a whole record of the same generation, numbered later, anywhere behind it
// is damage (a disk that lost flushed bytes), and the log is damaged.
//
// Every program that keeps a log open holds a shared lock on a byte of it of its own (its slot,
// which each record names) for as long as it keeps the file. The records of a writer that holds
// its lock are in the data files: it wrote them before its write ended. Only where a record's
// writer is gone (it stopped, or the machine did) may its data writes be half made or lost; then
// whoever opens the folder (recoverOnOpen, where the data set's lock is free) or writes it next
// (begin) redoes that record and every one after it, in order: writing after-images is
// idempotent, so redoing a write whose bytes are already there changes nothing, and a recovery cut
// short is simply run again. It then flushes the data files and starts the log afresh: a new
// header with a new generation, flushed, and the earlier records are no longer read. So a program
// opening the folder while the writers are there writes nothing, and nothing is redone over a file
// that changed after the record while its writer was still there.
//
// A writer starts the log afresh (a checkpoint: every data file of the set flushed, then the new
// header) when the next record would take the log past kLogRoom: the log stays written in place,
// its blocks reused. Every checkpoint first writes the log's records into the data files once more
// (each byte once, with its newest value: the bytes the files hold, since nothing writes them
// outside the log without emptying it first). A data write the disk fails in the background is
// told by one flush only, whichever program's comes first, and its pages then count as written;
// written again, they are made by the checkpoint's flush or that flush fails and the log is kept. A program does the same at its idle moments (startLogsAfreshWhenIdle), where
// a log it writes has grown past kLogIdleRoom and the lock is free, so that the save that fills it
// does not wait for the data files' flush; and when it closes its files (closeKeptLogs), so that a
// folder no program has open holds nothing to redo.

// Whatever replaces or rewrites a data set's files outside the log (a key rebuild, the import's
// bulk write, data initialisation, a restore) empties the log first under the lock
// (recoverHeld), or a later recovery would write old records into new files.
//
// A write that fails before the log's flush leaves no record (its head is zeroed where it may have
// reached the file); one that fails among the data writes puts the bytes it read before back,
// flushed, and then zeroes its record, so that nothing redoes it: the write reports failure with
// every file as it was. Where putting back fails too (a file that cannot be written for a while),
// a record of the bytes from before follows its record, and the program lets the log go: whoever
// redoes the two puts every file back, and the write reported failed is never made later.
//
// The log file stays under its own name, open, from one write to the next (per data set and
// program, up to eight data sets). It is made whole under a spare name (<journal>.new) with its
// header, flushed, and only then renamed in, its folder flushed: so under its name there is only
// ever a sound header. An empty file there, or a header that fails its check, is what a disk that
// lost the file's blocks leaves, and counts as a damaged log. A journal of before-images left live
// by an earlier version is rolled back as that version would, and the file then becomes a log.
//
// The log lies in a folder every clerk may write, and every program applies it at its start: it
// is data, never an instruction. It names the files it covers by their base names, relative to its
// own folder (so a folder reached under another path on another PC is recovered all the same), and
// only the data set's own files are accepted. Journals written with whole paths by earlier
// versions are taken where the path lies in the journal's own folder.
//
// A log that fails its check (a damaged disk, a foreign file, a name that is not the data set's, a
// range or cut past what the data set's files can hold, a file longer than any log a writer makes
// or any journal an earlier version wrote, a link planted under its name) is never applied:
// whoever meets it under the lock first makes the data set's rebuild mark (the writes it covered
// may be half on the disk), then renames it aside to <journal>.bad (.bad2, ... where that is
// taken), never deleting it. Only where a record fails its checksum with a whole record behind it
// (a disk that lost flushed bytes) are the whole records before it, each a write reported made,
// redone first, in order, as for any log; nothing at the damage or behind it is. A record whose
// checksum holds but that names what is not the data set's or reaches past its room was written by
// no writer of ours, and nothing of its log is applied. A writer that meets a damaged log is
// refused (Status::Damaged); the next write goes ahead in a new file, once the mark is cleared by
// a rebuild of the ledger's keys where the data set has one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/staged_writes.h"

namespace journal {

// A data set's journal file and the lock under which alone its files are written.
struct DataSet {
  std::string journalPath;        // e.g. <slip folder>/DENPYO.JNL
  std::string lockFile;           // the file that holds the write lock (KANRI.QVX)
  std::int64_t lockRecord = 0;    // its record number (from 1)
  int lockRecordLength = 0;       // and record length
  // The base names of the files the data set's writers write, all in the journal's folder: the
  // only files its journal may name.
  std::vector<std::string> files;
  // The mark that tells every program the ledger's search tables need a rebuild, made where a
  // damaged journal is found; empty where the data set has none.
  std::string rebuildMark;
  // The longest record of its files (0: not known): with the most records the management file can
  // count, it bounds what a log may cut or write a file to where fileRooms does not say (fileRoom).
  int longestRecord = 0;
  // Per file of `files`, in their order, the most bytes a log may cut or write it to (0, or none
  // given: as longestRecord says): the records the management file can count of it, one record
  // more.
  std::vector<std::int64_t> fileRooms = {};
};

// Record numbers and the counts the management file keeps are Longs: no data file holds more
// records than this.
inline constexpr std::int64_t kMostRecords = 0x7FFFFFFF;
// The most bytes the data set's file `name` (a base name of `files`) can hold; a log or journal that
// cuts, extends or writes it past that is damaged. Below the byte the record files keep their
// in-use mark at, at any rate.
std::int64_t fileRoom(const DataSet& ds, std::string_view name);

// Shown where a program finds the journal damaged and set aside.
inline constexpr const char* kMsgDamaged = "復旧用ファイルが壊れています。\r\n検索キー再構築を行って下さい。";

enum class Status : std::uint8_t {
  Ok,       // no journal left, or one rolled back
  Failed,   // a read or write failed; the journal (if any) stays for the next try
  Damaged,  // a journal failed its check: marked, set aside as <journal>.bad; nothing at or behind
            // the damage applied
  Busy,     // recoverOnOpen only: the journal's writer still holds the lock (a save in progress)
};

// What a journal holds: per file, its length before and the bytes before of every range written.
struct FileImage {
  std::string path;  // as stored: a base name in the journal's folder (see ownFiles)
  std::int64_t lengthBefore = 0;
  struct Range {
    std::int64_t offset = 0;
    std::string bytes;
  };
  std::vector<Range> ranges;
};
using Images = std::vector<FileImage>;

// The checksum of logs and journals: CRC-32 (the zlib polynomial) of the bytes.
std::uint32_t crc32(std::string_view bytes);

// The before-image journal of earlier versions, as they wrote it (one journal, made live by its
// header): still rolled back where one is found live.
std::string encode(const Images& images);
// False when the bytes do not start with a whole journal whose checksum holds. Bytes past the
// length its header gives are ignored: the file a journal is written into may hold the end of a
// longer one written before.
bool decode(const std::string& bytes, Images& images);

// The bytes of a log file (all of them, or as many as it holds from the start) hold nothing to
// redo or roll back: a sound log header and no whole record behind it, or an earlier version's
// idle header. Anything else - a record to redo, a live journal, an empty file, zeros, other
// bytes - is not.
bool notLive(std::string_view bytes);
// The bytes are a log (or an earlier version's journal) that can be read: whatever records they
// hold, a reader of the data set's files need not look at them.
bool sound(std::string_view bytes);
// The longest log file a writer ever leaves: a longer one is damaged, and need not be read to tell.
std::int64_t longestLog();

// The log file at the path holds what recoverOnOpen would redo (a record whose writer is gone, and
// what follows it) or roll back (an earlier version's live journal), or fails its check.
bool pendingAt(const std::string& path);
// Lets go of every log file this program keeps open between its writes (a program closing its
// files): its records are redone, harmlessly, by whoever opens the folder next.
void closeKeptLogs();

// How far a log grows before its writer starts it afresh (a checkpoint).
inline constexpr std::int64_t kLogRoom = std::int64_t{1} << 20;
// How far it grows before a program's idle moment starts it afresh: well before a save would have
// to, so that a clerk's saves, each followed by an idle moment, never meet a full log.
inline constexpr std::int64_t kLogIdleRoom = kLogRoom / 2;
// For a program's idle moment (plat::runIdle, registered at the first write): every log this
// program keeps whose records reach past kLogIdleRoom starts afresh, its data files flushed first,
// where its data set's lock is free now (else at the next idle moment). A log that another program
// wrote into since, one whose flush failed, or one that is no longer the file under the log's name
// is left to the next write, which settles it; nothing is done while a write of this program is
// staged.
void startLogsAfreshWhenIdle();

// The stored names made the paths of the data set's own files in the journal's folder; false
// (the journal is damaged) where one names anything else, or a length no file of the set reaches.
bool ownFiles(const DataSet& ds, Images& images);

// Puts the before-images back (paths as ownFiles gives them) and flushes the files. Running it
// again gives the same files.
bool rollBack(const Images& images);

// For a program opening the data set's files, before it reads them: where the log holds records
// and their writer is gone, they are redone, the files flushed and the log started afresh; where
// the writer holds the lock the log is left alone (Busy). A damaged log is marked and set aside
// (Damaged): the program tells the clerk (kMsgDamaged).
Status recoverOnOpen(const DataSet& ds);
// The same for a program that holds the data set's lock itself (through any handle): before it
// replaces or rewrites the data set's files outside the log.
Status recoverHeld(const DataSet& ds);

// What a writer keeps of its log file from one write to the next.
struct KeptLog {
  int fd = -1;
  std::uint64_t device = 0, inode = 0;  // the file it was when opened under the log's name
  std::int64_t length = 0;
  std::uint64_t generation = 0;  // the log's generation as this writer last read or wrote it (0: not a log yet)
  std::int64_t end = 0;          // where the records this writer knows end
  std::uint32_t seq = 0;         // the number of the last of them
};

// One write of a data set. The caller holds the data set's write lock from before begin() until
// after commit() or abandon().
class Writer {
 public:
  explicit Writer(DataSet ds) : ds_(std::move(ds)) {}
  ~Writer() {
    abandon();
    keep();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Redoes the records other programs wrote since this writer's last write (the last of them
  // may be cut short: its program stopped), rolls back an earlier version's live journal, then
  // stages every write until commit. Ok: go on. Damaged: the log was marked and set aside; the
  // write is refused with the data set's damaged-journal message. Failed: the records could not be
  // redone; the write must not go on.
  Status begin();
  // The staged change, for a writer that must look at it.
  const plat::StagedWrites& planned() const { return stage_; }
  // Writes the staged change crash-safely. False: nothing changed, every file is as it was before
  // begin() (where even putting back failed, the record stays with one behind it that puts the
  // files back, and whoever writes or opens the folder next redoes both; where not even that one
  // could be written, the next one makes the write whole). A change of a file that is not the
  // data set's is refused: no log could name it.
  bool commit();
  // Drops the staged change; no file has been touched.
  void abandon();

 private:
  using Kept = KeptLog;
  bool make();
  bool format();
  bool checkpoint();
  bool append(std::string_view record);
  void cancel();
  bool undo(std::size_t failed, std::string_view body);
  // Hands the kept file back for the data set's next write; drop() closes it instead.
  void keep();
  void drop();
  DataSet ds_;
  Kept kept_;
  plat::StagedWrites stage_;
  bool staging_ = false;
};

}  // namespace journal
