#pragma once
// Record and byte files with the locking behaviour the suite's programs were written against:
// a record lock held through one open file denies reading and writing that range through every
// other open file (of this process or another one) with error 70, and every data file carries an
// in-use mark that data maintenance tests before it deletes or replaces files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/filesystem.h"
#include "platform/core/staged_writes.h"

namespace plat {

class RecordFile {
 public:
  // Records lie in [0, kInUseByte); the byte at kInUseByte carries the in-use mark.
  static constexpr std::int64_t kInUseByte = std::int64_t{1} << 40;

  enum class Access { Read = 1, Write = 2, ReadWrite = 3 };

  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  RecordFile(RecordFile&& o) noexcept;
  RecordFile& operator=(RecordFile&& o) noexcept;

  // recordLength > 0: record mode, records numbered from 1; recordLength == 0: byte mode,
  // positions numbered from 1. Write access creates a missing file (not a missing folder).
  // Fails with kErrLocked while data maintenance holds the file for exclusive use.
  int open(const std::string& path, Access access, int recordLength);
  int close();
  bool isOpen() const { return fd_ >= 0; }
  bool isRecordMode() const { return recLen_ > 0; }
  int recordLength() const { return recLen_; }
  const std::string& path() const { return path_; }

  // Record mode: n is the record number, the bytes go to the start of its slot. Byte mode: n is the
  // 1-based byte position. Bytes past the end of the file read as zero. A range locked through
  // another open file gives kErrLocked; n < 1 gives kErrBadRecordNumber.
  int read(std::int64_t n, void* buf, std::size_t len);
  int write(std::int64_t n, const void* buf, std::size_t len);
  // The pieces' bytes one after another from n, as write writes them joined, without joining them
  // first (one range test, one system call for up to the system's limit of pieces).
  int writeGather(std::int64_t n, const iovec* pieces, int count);

  // Lock or unlock one record (n >= 1) or every record (n <= 0). Fails at once with kErrLocked
  // when another open file holds a lock that overlaps.
  int lock(std::int64_t n);
  int unlock(std::int64_t n);

  // Size of the file in bytes, or -1.
  std::int64_t size() const;
  // Number of whole or partial records in the file (record mode).
  std::int64_t recordCount() const;
  int truncate(std::int64_t bytes);

  // ---- batches ----
  // Pieces read or written together: the span from the lowest to the highest byte of the batch is
  // tested once for another open file's lock, and only when a lock lies somewhere in it are the
  // pieces tested one by one, so a batch fails with kErrLocked exactly when one of its pieces
  // would on its own. A failed test reads and writes nothing; a bad record number in any piece
  // fails the batch before anything is done. Pieces are handled in their order; bytes past the end
  // of the file read as zero, as with read.
  //
  // Batches go through a shared mapping of the file (the page cache that every other open file's
  // reads and writes see), which spares the system call per piece. Reads need no length: bytes of
  // the file's last page past its end read as zero there. A page of the mapping that lies wholly
  // past the end of the file (it has not grown so far, or another program has cut it short) is
  // caught and read or written by pread / pwrite instead. Small pieces of a write batch are stored in the mapping
  // inside the length learnt at that batch; everything else is written by pwrite, pieces that
  // follow one another in one call.
  //
  // A piece with `skip` set is the len bytes from byte `skip` of record n on (record mode), so that
  // a writer that changes one field of many records tests, stages and writes only that field.
  struct ReadPiece {
    std::int64_t n;
    void* buf;
    std::size_t len;
    std::size_t skip = 0;
  };
  struct WritePiece {
    std::int64_t n;
    const void* buf;
    std::size_t len;
    std::size_t skip = 0;
  };
  int readBatch(std::span<const ReadPiece> pieces);
  int writeBatch(std::span<const WritePiece> pieces);

  // A read batch whose pieces are not known ahead (a search): the range is tested once when the
  // window is opened, and reads inside it need no further test. A read outside it is tested on its
  // own. A window reads from the file it was opened on while that stays open.
  class Window {
   public:
    int read(std::int64_t n, void* buf, std::size_t len) const;
    // len bytes from byte `skip` of record n on: a search that compares one field of a record
    // copies only that field.
    int readPart(std::int64_t n, std::size_t skip, void* buf, std::size_t len) const;
    // readPart of each of count records from n on, their bytes one after another in buf (count *
    // len bytes): a writer that has just moved a run of records reads back one field of each.
    int readParts(std::int64_t n, std::int64_t count, std::size_t skip, void* buf, std::size_t len) const;
    bool isOpen() const { return file_ != nullptr; }
    // Asks the processor to fetch the bytes that readPart(n, skip, ..., len) would copy, ahead of
    // the read: a search names the entries its next steps may compare, so that their cache misses
    // overlap. Reads and tests nothing, and never faults; outside the file's mapping it does nothing.
    void prefetch(std::int64_t n, std::size_t skip, std::size_t len) const;
    // The first bytes of each of the records (record mode), as prefetch asks for them: a writer
    // about to store values scattered over the file asks for them all in one call.
    void prefetchRecords(std::span<const std::int32_t> records) const;
    // True when the window holds the bytes of (n, len) (n as for read).
    bool covers(std::int64_t n, std::size_t len) const;
    // For a caller that holds the lock under which the file is written and opened this window in
    // the same call: small pieces inside it written as writeBatch(pieces, {this window}) writes
    // them, in one pass over the pieces and one store each into the mapping (an index change's
    // mirror values, scattered over the whole mirror). Anything else (a stage active, a piece
    // outside the window or not small, past the file's length) goes to that writeBatch.
    int storeScattered(std::span<const WritePiece> pieces) const;

   private:
    friend class RecordFile;
    RecordFile* file_ = nullptr;
    std::int64_t from_ = 0, to_ = 0;  // bytes [from_, to_)
  };
  int window(std::int64_t n, std::size_t len, Window& w);

  // A write batch by a caller that holds the lock under which the file is written, after it has
  // opened windows on this file in the same call: where every piece lies inside one of them, their
  // tests still stand for the writes, and the batch is written as writeBatch writes it without
  // another test; otherwise it is tested as writeBatch tests it.
  int writeBatch(std::span<const WritePiece> pieces, std::span<const Window> tested);

  // count records from record `from` moved to record `to` in place, by one copy inside the file's
  // shared mapping, for a caller that holds the lock under which the file is written: an index
  // block's tail shifted one place, without copying it out and writing it back. Tested as a write
  // batch of the destination and a read of the source are (no further test where one of `tested`
  // holds both). Only where no stage is active, mapped writes are allowed and both ranges lie
  // inside the file's length, asked for here; otherwise `moved` is false, nothing was done, and
  // the caller writes the bytes as before. A file cut short by another program during the copy
  // fails with kErrOther + EIO, the bytes partly moved.
  // With `then`: one record's bytes stored after the move at its record, which must lie in the
  // moved span (the place a shift opens or leaves), under the same length check; where it does
  // not, nothing is done.
  // The span moves inside the mapping. Pages of it that this handle has not made writable lately
  // are made so first, all in one call (see MoveWay).
  int moveRecords(std::int64_t from, std::int64_t to, std::int64_t count, std::span<const Window> tested, bool& moved,
                  const WritePiece* then = nullptr);

  // How moveRecords moves its span. A store into a page that this program's mapping does not yet
  // hold writable takes a fault: one a page, and dear (on some virtual machines 15 to 35 us, more
  // than a pwrite of the whole span). That is the case for every page of a large table that a
  // program has not yet written through its mapping, and again for each page after the system has
  // written it back. So by default (Ahead) the pages the move writes are made writable ahead, in
  // one call to the system for them all (FileSystem::prepareStores), where this handle has not
  // done so in the last few seconds; a page made writable costs nothing more to store into.
  // A commit's stores without a flush to follow (writeCommitted) make their pages writable ahead
  // the same way under Ahead, one call for each run of stores a few pages apart. Mapping: the
  // memmove alone (and the commit's stores), the pages faulting as they come. Write: the span read
  // out of the mapping and written back by one pwrite, which leaves the pages as unwritable in the
  // mapping as it found them.
  enum class MoveWay : std::uint8_t { Ahead, Mapping, Write };
  // For tests and benchmarks: every handle of this program moves that way.
  static void setMoveWay(MoveWay way);

  // For the commit of a staged change (no stage active): the pieces' bytes at the byte offsets,
  // written as writeBatch writes them (small pieces stored into the mapping, the rest by pwrite)
  // without a test: each range was tested when the change staged it, under the data set's lock
  // that its writer still holds. The pieces' n is not used. lengthBefore, where the caller knows
  // it (-1 where not): the file's length as the pieces find it (as the change found it, which that
  // lock has kept, or as the commit has just cut it). Only pieces inside it can be stored into the
  // mapping, so where none is, the true length (which a store needs) is not asked for; where one
  // is, it is asked all the same, unless lengthHeld says that lengthBefore is the true length: it
  // was learnt under the data set's lock in this change (or made by the commit's own cut), and
  // nothing of this program has written the file since but this commit.
  int writeCommitted(std::span<const std::int64_t> offsets, std::span<const WritePiece> pieces,
                     std::int64_t lengthBefore = -1, bool lengthHeld = false);
  // For the same commit, before it writes: the len bytes now at byte offset off, read through the
  // mapping (pread where that fails) without a test, for the same reason.
  int readCommitted(std::int64_t off, void* buf, std::size_t len);
  // The same for many ranges at once (each piece the len bytes at its byte offset; n not used),
  // in one pass through the mapping: the commit reads the bytes of every range it will write.
  int readCommitted(std::span<const std::int64_t> offsets, std::span<const ReadPiece> pieces);
  int descriptor() const { return fd_; }

  // The file's length in bytes as this handle last learnt it (its own writes included), without
  // asking the system; -1 before it has learnt it. The true length is greater where other programs
  // have lengthened the file since, and smaller only where one has cut it short.
  std::int64_t knownSize() const;
  // The file's length in bytes, or -1: asked of the system, unless this handle learnt it inside
  // the call scope that is running (its own writes since counted in), outside a stage.
  std::int64_t sizeInCall() const;

  // One call of a writer that tests the data set's lock as it begins and ends within moments (an
  // index change outside a save): while one lives on this thread, a length a handle has learnt in
  // it is the file's, as the data set's writers keep it, and is not asked of the system again
  // before the mapping is stored into. Scopes nest; a stage's own rules go first.
  class CallScope {
   public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    std::uint64_t outer_;
  };

 private:
  bool rangeOf(std::int64_t n, std::size_t len, std::int64_t& off) const;
  // A batch piece's first byte in the file.
  template <class Piece>
  bool rangeOf(const Piece& p, std::int64_t& off) const;
  int testRange(std::int64_t off, std::int64_t len) const;
  template <class Piece>
  int prepareBatch(std::span<const Piece> pieces);
  // minStore: the fewest small pieces for which the length is learnt and they are stored in the
  // mapping rather than written by pwrite.
  int writePieces(std::span<const WritePiece> pieces, std::size_t minStore = 2);
  int stagePieces(StagedWrites& st, std::span<const WritePiece> pieces);
  // storeLarge: pieces of a few pages are stored into the mapping too, not only small ones.
  // storeWithin >= 0: only pieces that end there or before are worth storing; withinHeld: and
  // storeWithin is the file's true length (not asked again). joinNearby: pieces in rising order
  // that share a block are written by one pwrite, with the bytes between them.
  int writeAtOffsets(const std::int64_t* offs, std::span<const WritePiece> pieces, std::size_t minStore = 2,
                     bool storeLarge = false, std::int64_t storeWithin = -1, bool withinHeld = false,
                     bool joinNearby = false);
  std::int64_t realSizeUnstaged() const;
  int readAt(std::int64_t off, void* buf, std::size_t len);
  bool learnSize() const;
  // learnSize, unless the length was learnt in the call scope running (see CallScope).
  bool learnSizeInCall() const;
  // The staged change this handle's writes go to and its reads see, or nullptr.
  StagedWrites* stage() const;
  bool mapUpTo(std::int64_t end);
  void unmap();
  // Bytes [from, to) of the mapping: its pages made writable for a move where they are not known
  // to be, or forgotten as such (let go, or cut off the file).
  void makeWritable(std::int64_t from, std::int64_t to);
  void forgetWritable(std::int64_t from, std::int64_t to);
  int fd_ = -1;
  int recLen_ = 0;
  std::int64_t maxRecord_ = 0;  // the last record below the in-use mark
  bool writable_ = false;
  std::string path_;
  mutable std::int64_t size_ = -1;
  mutable std::uint64_t sizeCall_ = 0;  // the call scope size_ was learnt in (0: none)
  mutable std::uint64_t epoch_ = 0;  // the stage epoch size_ was learnt in
  // Bytes [testedFrom_, testedTo_) found free of other programs' locks in the stage of
  // testedEpoch_; wholeTested_: the whole file was tested in it.
  mutable std::uint64_t testedEpoch_ = 0;
  mutable std::int64_t testedFrom_ = 0, testedTo_ = 0;
  mutable bool wholeTested_ = false;
  unsigned char* map_ = nullptr;
  std::size_t mapLen_ = 0;
  // A commit has been written through this handle: its mapping holds pages a save stored into,
  // and a program that keeps its files open stores into them again next save.
  bool committedBefore_ = false;
  // For each page of the mapping: when this handle last made it writable for a move (a coarse
  // clock's tick, 0: not known writable). Forgotten with the mapping.
  std::vector<std::uint8_t> writableAt_;
  // Where this handle's file lies in the active stage's change (forgotten whenever path_ changes).
  // Last, so that the fields every read outside a stage uses keep their places.
  mutable StageHint staged_;
};

// Exclusive use of a data file, for deleting, replacing or restoring it: held while the object
// lives. Acquire fails when any program has the file open.
class ExclusiveUse {
 public:
  ExclusiveUse() = default;
  ~ExclusiveUse();
  ExclusiveUse(const ExclusiveUse&) = delete;
  ExclusiveUse& operator=(const ExclusiveUse&) = delete;
  ExclusiveUse(ExclusiveUse&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  // kErrNone when held (also when the file does not exist: nothing is in use), kErrLocked when some
  // program has it open.
  int acquire(const std::string& path);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True when some open file (of any process) carries the in-use mark of path.
bool isFileInUse(const std::string& path);

}  // namespace plat
