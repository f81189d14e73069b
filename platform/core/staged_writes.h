#pragma once
// Writes held in memory: while a stage is active, every write, padding and truncation a RecordFile
// is asked for lands here instead of in its file, and every read and length of that file sees it,
// so that a writer works out its whole change, through the same code as ever, before one byte of a
// data file changes. The journal then takes the staged change and writes it crash-safely.
//
// The range tests stay as they are: a staged write to a range that another program has locked
// fails with kErrLocked as the write itself would.
#include <cstdint>
#include <map>
#include <string>

namespace plat {

class RecordFile;

class StagedWrites {
 public:
  struct File {
    std::int64_t realSize = -1;  // the file's length when the stage first met it
    // realSize was told by the handle that staged the first write (not assumed 0 for want of
    // it). The stage's writer holds its data set's lock, under which alone these files change, so
    // the length holds at the commit too and need not be asked again.
    bool realSizeKnown = false;
    std::int64_t cut = -1;       // staged truncation: bytes of the file from here read as zero (-1 none)
    std::map<std::int64_t, std::string> extents;  // byte offset -> bytes, neither overlapping nor touching
    // An open handle that staged writes here and can write them (nullptr: none). The commit writes
    // through it instead of opening the file again; a handle that closes (or is moved from) while
    // the stage is active takes itself back (forgetHandle), so that the commit never meets a
    // handle that is gone.
    RecordFile* handle = nullptr;
    // The length the staged change gives the file.
    std::int64_t size() const;
  };

  StagedWrites() = default;
  StagedWrites(StagedWrites&&) = default;
  StagedWrites& operator=(StagedWrites&&) = default;
  ~StagedWrites() { clear(); }

  // Files by the path they were opened with.
  const std::map<std::string, File>& files() const { return files_; }
  bool empty() const { return files_.empty(); }
  // Drops the staged change. Its map nodes and buffers are kept for the next change this thread
  // stages (a save stages some forty pieces of about twenty files, and allocating and freeing
  // them was a few per cent of it).
  void clear();

  // realSize: the file's length now (asked by the caller, which holds it open).
  void write(const std::string& path, std::int64_t realSize, std::int64_t off, const void* buf, std::size_t len);
  void truncate(const std::string& path, std::int64_t realSize, std::int64_t bytes);
  // Lays the staged bytes of [off, off + len) over buf, which holds the file's bytes there.
  void overlay(const std::string& path, std::int64_t off, void* buf, std::size_t len) const;
  // The file's length as the stage leaves it; realSize when it holds nothing of the file.
  std::int64_t sizeOf(const std::string& path, std::int64_t realSize) const;
  const File* find(const std::string& path) const;
  // A writable handle on path has staged a write: its descriptor may serve the commit.
  void noteHandle(const std::string& path, RecordFile* handle);
  // The handle closes: it no longer serves.
  void forgetHandle(const std::string& path, const RecordFile* handle);

 private:
  File& fileFor(const std::string& path, std::int64_t realSize);
  // A new extent at off of len bytes (their content left to the caller), not yet in any map.
  static std::map<std::int64_t, std::string>::node_type newExtent(std::int64_t off, std::size_t len);
  std::map<std::string, File> files_;
};

// The stage every RecordFile of this program writes to, or nullptr: files are written.
StagedWrites* activeStage();
void setActiveStage(StagedWrites* s);
// Changes whenever a stage begins or ends, so that handles forget lengths learnt across it.
std::uint64_t stageEpoch();

}  // namespace plat
