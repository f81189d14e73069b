#pragma once
// Writes held in memory: while a stage is active, every write, padding and truncation a RecordFile
// is asked for lands here instead of in its file, and every read and length of that file sees it,
// so that a writer works out its whole change, through the same code as ever, before one byte of a
// data file changes. The journal then takes the staged change and writes it crash-safely.
//
// The range tests stay as they are: a staged write to a range that another program has locked
// fails with kErrLocked as the write itself would.
//
// A save stages some forty pieces of about twenty files, thousands of times a minute, and reads
// through the stage thousands of times: the files are a short list, in which each handle keeps a
// note of its own file's place (StageHint), and the pieces' bytes lie in one buffer of the stage,
// so that a warm stage allocates nothing.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

class RecordFile;

// What a handle learnt of its file in a stage's change: the file's index in the change's list, or,
// where it found none, how many files it had looked through (the files staged later are the only
// ones it need look at again). Valid for the change it was learnt in only; a handle forgets it
// whenever its path changes (opened, closed, moved).
struct StageHint {
  std::uint64_t change = 0;  // the change it was learnt in (0: none)
  std::int32_t index = -1;
  std::uint32_t seen = 0;
};

class StagedWrites {
 public:
  struct Store;

  // A file's staged pieces in offset order, neither overlapping nor touching: (offset, bytes).
  class Extents {
   public:
    using value_type = std::pair<std::int64_t, std::string_view>;
    class const_iterator {
     public:
      using iterator_category = std::bidirectional_iterator_tag;
      using value_type = Extents::value_type;
      using difference_type = std::ptrdiff_t;
      using pointer = void;
      using reference = value_type;
      struct Arrow {
        value_type v;
        const value_type* operator->() const { return &v; }
      };
      const_iterator() = default;
      value_type operator*() const;
      Arrow operator->() const { return {**this}; }
      const_iterator& operator++() { ++i_; return *this; }
      const_iterator operator++(int) { auto o = *this; ++i_; return o; }
      const_iterator& operator--() { --i_; return *this; }
      const_iterator operator--(int) { auto o = *this; --i_; return o; }
      bool operator==(const const_iterator& o) const { return i_ == o.i_; }

     private:
      friend class Extents;
      const_iterator(const Extents* e, std::size_t i) : e_(e), i_(i) {}
      const Extents* e_ = nullptr;
      std::size_t i_ = 0;
    };
    using reverse_iterator = std::reverse_iterator<const_iterator>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, list_.size()}; }
    reverse_iterator rbegin() const { return reverse_iterator(end()); }
    std::size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }

   private:
    friend class StagedWrites;
    // One piece: its bytes at [at, at + len) of the stage's buffer, room for cap there.
    struct Piece {
      std::int64_t off;
      std::size_t at, len, cap;
      std::int64_t end() const { return off + static_cast<std::int64_t>(len); }
    };
    std::vector<Piece> list_;
    const Store* store_ = nullptr;
  };

  struct File {
    std::int64_t realSize = -1;  // the file's length when the stage first met it
    // realSize was told by the handle that staged the first write (not assumed 0 for want of
    // it). The stage's writer holds its data set's lock, under which alone these files change, so
    // the length holds at the commit too and need not be asked again.
    bool realSizeKnown = false;
    std::int64_t cut = -1;       // staged truncation: bytes of the file from here read as zero (-1 none)
    Extents extents;
    // An open handle that staged writes here and can write them (nullptr: none). The commit writes
    // through it instead of opening the file again; a handle that closes (or is moved from) while
    // the stage is active takes itself back (forgetHandle), so that the commit never meets a
    // handle that is gone.
    RecordFile* handle = nullptr;
    // The length the staged change gives the file.
    std::int64_t size() const;
  };
  using Entry = std::pair<std::string, File>;

  StagedWrites();
  StagedWrites(StagedWrites&&) noexcept;
  StagedWrites& operator=(StagedWrites&& o) noexcept;
  ~StagedWrites();

  // Files by the path they were opened with, in the order the stage first met them.
  std::span<const Entry> files() const;
  bool empty() const { return files().empty(); }
  // Drops the staged change. Its lists and buffer are kept for the next change this thread stages.
  void clear();

  // realSize: the file's length now (asked by the caller, which holds it open). hint: the note of
  // the handle that writes or reads, with which it finds its file without comparing paths.
  // Returns the file's entry, for the writer to note itself there (nullptr: len 0 and nothing staged).
  File* write(const std::string& path, std::int64_t realSize, std::int64_t off, const void* buf, std::size_t len,
              StageHint* hint = nullptr);
  // Many pieces of one file, staged as write stages them one after another (where they overlap,
  // the later one's bytes hold), in one pass over the file's list: an index change's mirror
  // values lie scattered over the whole mirror, and one by one each cost a search and an insertion
  // into the list.
  struct Piece {
    std::int64_t off;
    const void* buf;
    std::size_t len;
  };
  File* writeAll(const std::string& path, std::int64_t realSize, std::span<const Piece> pieces,
                 StageHint* hint = nullptr);
  void truncate(const std::string& path, std::int64_t realSize, std::int64_t bytes, StageHint* hint = nullptr);
  // Lays the staged bytes of [off, off + len) over buf, which holds the file's bytes there.
  void overlay(const std::string& path, std::int64_t off, void* buf, std::size_t len, StageHint* hint = nullptr) const;
  // The file's length as the stage leaves it; realSize when it holds nothing of the file.
  std::int64_t sizeOf(const std::string& path, std::int64_t realSize, StageHint* hint = nullptr) const;
  const File* find(const std::string& path, StageHint* hint = nullptr) const;
  // A writable handle on path has staged a write: its descriptor may serve the commit.
  void noteHandle(const std::string& path, RecordFile* handle, StageHint* hint = nullptr);
  // The handle closes: it no longer serves.
  void forgetHandle(const std::string& path, const RecordFile* handle);

 private:
  File& fileFor(const std::string& path, std::int64_t realSize, StageHint* hint);
  std::unique_ptr<Store> store_;
};

// The stage every RecordFile of this program writes to, or nullptr: files are written.
StagedWrites* activeStage();
void setActiveStage(StagedWrites* s);
// Changes whenever a stage begins or ends, so that handles forget lengths learnt across it.
std::uint64_t stageEpoch();

}  // namespace plat
