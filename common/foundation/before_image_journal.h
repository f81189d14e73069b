#pragma once
// The crash-safe write path of every data set (slips, customers, products, and whatever rebuilds,
// imports or marks them): a journal of before-images.
//
// A writer, holding its data set's write lock, works out its whole change first: between begin()
// and commit() every RecordFile write of this program is staged in memory (plat::StagedWrites),
// and every read sees the staged bytes, so the engine and the record code plan their writes
// exactly as they would make them. commit() then
//   1. reads the bytes now in every range the change will write (and the length of each file);
//   2. writes them as the journal's body, with a checksum over it, into the journal file behind a
//      header that says no journal is live, and flushes it; then, in a small write of its own, the
//      header that makes the journal live (the body's length and checksum), and flushes again;
//   3. writes the change, and flushes every data file it wrote;
//   4. overwrites the header with the one that says no journal is live, and flushes it.
// The journal file stays under its own name, open, from one write to the next (per data set and
// program, up to eight data sets): a journal written into blocks the file already has costs no
// file made, renamed or removed and no folder flushed. Only its header is read to tell whether it
// holds a live journal. The file is made whole under a spare name (<journal>.new) with the idle
// header, flushed, and only then renamed in, its folder flushed: so under the journal's name there
// is only ever an idle header or a live one. An empty file there, or a header of zeros, is what a
// disk that lost the file's blocks leaves, and counts as a damaged journal. A stop inside the long
// write of a body leaves the idle header, and no data file has been touched then; a live header
// is only ever written over a whole (and flushed) body. Journals of earlier versions, made whole
// under the spare name and renamed in, have the live layout: found under the journal's name they
// are rolled back like any live one; the spare file is never read, and goes when a writer makes or
// first opens the journal file, or a live journal is rolled back.
// A write that fails on the way puts the before-images back at once. A program that ends on the
// way (or a machine that stops) leaves the journal live, and whoever opens the folder next puts the
// before-images back, byte for byte, before reading: recoverOnOpen() where the writer is gone
// (its lock is free), the next writer's begin() in any case; the header is made idle only once
// every file is back. Putting back is idempotent, so a recovery that is itself cut short is
// simply run again.
//
// The journal lies in a folder every clerk may write, and every program applies it at its start:
// it is data, never an instruction. It names the files it covers by their base names, relative to
// its own folder (so a folder reached under another path on another PC is recovered all the same),
// and only the data set's own files are accepted. Journals written with whole paths by earlier
// versions are taken where the path lies in the journal's own folder.
//
// A journal that fails its check (a damaged disk, a foreign file, a name that is not the data set's,
// a link planted under its name) is never applied: whoever meets it under the lock first makes the
// data set's rebuild mark (the write it covered may be half on the disk), then renames it aside to
// <journal>.bad (.bad2, ... where that is taken), never deleting it. A writer that meets it is
// refused (Status::Damaged); the next write goes ahead in a new file, once the mark is cleared by a
// rebuild of the ledger's keys where the data set has one.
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
};

// Shown where a program finds the journal damaged and set aside.
inline constexpr const char* kMsgDamaged = "復旧用ファイルが壊れています。\r\n検索キー再構築を行って下さい。";

enum class Status : std::uint8_t {
  Ok,       // no journal left, or one rolled back
  Failed,   // a read or write failed; the journal (if any) stays for the next try
  Damaged,  // a journal failed its check: marked, set aside as <journal>.bad; nothing applied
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

// The journal's checksum: CRC-32 (the zlib polynomial) of the bytes.
std::uint32_t crc32(std::string_view bytes);

std::string encode(const Images& images);
// False when the bytes do not start with a whole journal whose checksum holds. Bytes past the
// length its header gives are ignored: the file a journal is written into may hold the end of a
// longer one written before.
bool decode(const std::string& bytes, Images& images);
// True where a journal file's first bytes (16) are the idle header: the file holds no live journal
// (never made live, or made idle once its write was whole or rolled back). Anything else that is
// no live header - an empty file, zeros, other bytes - is a damaged journal.
bool notLive(std::string_view head);

// The stored names made the paths of the data set's own files in the journal's folder; false
// (the journal is damaged) where one names anything else.
bool ownFiles(const DataSet& ds, Images& images);

// Puts the before-images back (paths as ownFiles gives them) and flushes the files. Running it
// again gives the same files.
bool rollBack(const Images& images);

// For a program opening the data set's files, before it reads them: a journal whose writer is
// gone is rolled back; one whose writer holds the lock is left alone (Busy). A damaged journal is
// marked and set aside (Damaged): the program tells the clerk (kMsgDamaged).
Status recoverOnOpen(const DataSet& ds);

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

  // Rolls back a journal left behind (whatever state its writer's lock is in: the caller holds
  // it now), then stages every write until commit. Ok: go on. Damaged: the journal was marked and
  // set aside; the write is refused with the data set's damaged-journal message. Failed: the
  // rollback could not be made; the write must not go on.
  Status begin();
  // The staged change, for a writer that must look at it.
  const plat::StagedWrites& planned() const { return stage_; }
  // Writes the staged change crash-safely. False: nothing changed, every file is as it was before
  // begin() (or, where even putting back failed, the journal stays for the next opener). A change
  // of a file that is not the data set's is refused: its journal could never be put back.
  bool commit();
  // Drops the staged change; no file has been touched.
  void abandon();

 private:
  // The journal file, kept open between writes.
  struct Kept {
    int fd = -1;
    std::uint64_t device = 0, inode = 0;  // the file it was when opened under the journal's name
    std::int64_t length = 0;
  };
  bool make();
  bool arm(std::string_view bytes);
  bool disarm();
  bool undo(const Images& images, bool armed, std::string_view bytes);
  // Hands the kept file back for the data set's next write; drop() closes it instead.
  void keep();
  void drop();
  DataSet ds_;
  Kept kept_;
  plat::StagedWrites stage_;
  bool staging_ = false;
};

}  // namespace journal
