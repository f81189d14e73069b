#pragma once
// The one door to the file system. Everything above platform/ reaches files, folders and record
// locks through fs(); the POSIX implementation does the work, and a test puts another one in its
// place (FaultFileSystem) to fail or cut short any write, flush or rename.
//
// Every call answers with one of the suite's error numbers, from one mapping (errorFromErrno): a
// lock held through another open file is kErrLocked (70) and nothing else is; a missing file,
// missing folder, permission error, read-only file system or full disk is a failure of its own
// number, so that a message can tell the clerk which of them to mend.
#include <sys/uio.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Error numbers handed back by file operations. Only kErrLocked is interpreted by the suite.
enum : int {
  kErrNone = 0,
  kErrBadRecordNumber = 63,
  kErrLocked = 70,          // another handle holds a lock on the range
  kErrFileNotFound = 53,
  kErrPathNotFound = 76,
  kErrAccess = 75,          // permission denied, a folder where a file was asked for
  kErrBadFileMode = 54,
  kErrDiskFull = 61,        // no space left on the device, or the user's quota used up
  kErrOther = 1000,         // kErrOther + errno for anything else
  kErrLink = kErrOther + ELOOP,  // the path names a symbolic link, which is not opened
  kErrReadOnlyFs = kErrOther + EROFS,  // the file system is mounted read-only
  kErrExists = kErrOther + EEXIST,     // something is already under the name
};

// The mapping of a system error number. A lock conflict is not an errno the file calls give for
// anything else, so the lock calls map it themselves; here EACCES is a permission error.
int errorFromErrno(int e);

// A path whose last part is a symbolic link is not opened (nor made through a dangling one): the
// files of a data folder are reached by every clerk who can write the folder, and a link planted
// under a data file's name would have the suite write where it points. The folders on the way may
// be links (the data folder named in the INI file often is). Only a file the clerk names from
// outside the suite's folders (the CSV file of an import) is opened through a link, by asking.
enum OpenFlags : unsigned {
  kOpenRead = 0,
  kOpenReadWrite = 1,
  kOpenCreate = 2,     // with kOpenReadWrite: a missing file is made
  kOpenExclusive = 4,  // with kOpenCreate: fails when the file is there
  kOpenTruncate = 8,
  kOpenFollowLink = 16,
};

enum class LockType { Read, Write, Unlock };

struct PathInfo {
  bool exists = false;
  bool isDir = false;
  bool isFile = false;  // a regular file
  bool isLink = false;  // a symbolic link (only where it was described itself: noFollow)
  std::int64_t size = 0;
  unsigned mode = 0;    // permission bits
  // Which file it is: two paths (or one path at two moments) with the same pair name the same file.
  std::uint64_t device = 0, inode = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int open(const std::string& path, unsigned flags, int& fd) = 0;
  virtual int close(int fd) = 0;
  // Reads up to len bytes at off; got < len only at the end of the file.
  virtual int pread(int fd, void* buf, std::size_t len, std::int64_t off, std::size_t& got) = 0;
  // Writes every byte of the pieces, one after another from off.
  virtual int pwritev(int fd, const iovec* iov, int count, std::int64_t off) = 0;
  virtual int truncate(int fd, std::int64_t bytes) = 0;
  // The file's data (and its length) on the disk.
  virtual int dataSync(int fd) = 0;
  // dataSync of several files; the POSIX one flushes them at once, so that the disk's flushes are
  // shared instead of paid one file after another. The first error is handed back.
  virtual int dataSyncAll(const int* fds, std::size_t count);
  // Starts writing the file's changed data to the disk without waiting for it, so that a later
  // dataSync finds less left to do. A hint only: it promises nothing, and by default does nothing.
  virtual int startWriteback(int fd);
  // Closes the descriptor, perhaps a moment later on another thread: closing the last descriptor
  // of an unlinked file frees its blocks, which a file system mounted to discard freed blocks does
  // there and then (a fifth of a millisecond here). Nothing may be waiting on the close.
  virtual int closeSoon(int fd);
  // The open file's length. Ask isDir where the descriptor may be a folder's: without it the
  // answer for a folder is no length.
  virtual int size(int fd, std::int64_t& bytes, bool* isDir = nullptr) = 0;
  // Record locks of the open file description: shared by nothing else, released when it closes.
  virtual int setLock(int fd, LockType type, std::int64_t start, std::int64_t len) = 0;
  // held: another open file holds a lock that a write lock on the range would meet.
  virtual int testLock(int fd, std::int64_t start, std::int64_t len, bool& held) = 0;

  virtual int rename(const std::string& from, const std::string& to) = 0;
  // The same, where nothing is under `to`, in one step: whatever is there (a file, a folder, a
  // link, dangling or not) stays, and the answer is kErrExists. A file system or kernel that
  // cannot rename so (some network file systems, kernels before 3.15) answers kErrOther + EINVAL,
  // as the default does, and the caller does without.
  virtual int renameNoReplace(const std::string& from, const std::string& to);
  virtual int unlink(const std::string& path) = 0;
  virtual int makeDir(const std::string& path) = 0;
  // The folder's entries (a file made, renamed or removed) on the disk.
  virtual int syncDir(const std::string& path) = 0;
  // What is at the path; a missing path is no error (exists false). noFollow: a symbolic link is
  // described itself.
  virtual int info(const std::string& path, PathInfo& out, bool noFollow = false) = 0;
  virtual int setMode(int fd, unsigned mode) = 0;
  // The names in a folder, "." and ".." left out.
  virtual int listDir(const std::string& path, std::vector<std::string>& names) = 0;

  // Makes the pages of a shared mapping of a file, [at, at + len) (whole pages), writable in the
  // mapping ahead of stores into them, in one call where a store would take a page fault for each.
  // It writes nothing. Where it fails or cannot (the default), the stores fault as they come.
  virtual int prepareStores(void* at, std::size_t len);

  // Writes into a shared mapping of a file bypass the calls above; an implementation that must see
  // every write says no.
  virtual bool mappedWrites() const { return true; }
  // False where dataSync and syncDir flush nothing (a run that measures the writes without the
  // disk's flushes): what is done only to make a flush cheaper can be left out there.
  virtual bool flushes() const { return true; }

  // Convenience on top of the calls above.
  int pwrite(int fd, const void* buf, std::size_t len, std::int64_t off);
  // Reads len bytes at off, zeros past the end of the file.
  int preadFull(int fd, void* buf, std::size_t len, std::int64_t off);
  // A file longer than maxBytes (where it is 0 or more) is not read: kErrOther + EFBIG, out empty.
  int readWhole(const std::string& path, std::string& out, unsigned flags = kOpenRead, std::int64_t maxBytes = -1);
  // Creates or replaces the file with the bytes and flushes it.
  int writeWhole(const std::string& path, const std::string& bytes);
  // Puts a file holding the bytes in the path's place so that, wherever a failure or a power cut
  // stops it, the path names either the old file or the new one whole: the bytes go into a new file
  // of this process's own beside it (temporaryBeside, made only where nothing is, so never through a
  // link planted under its name), which gets the permission bits `mode` (kModeAsMade: as made) and
  // is flushed, then renamed over the path, and the folder is flushed. A failure before the rename
  // removes the new file; a link at the path itself is replaced, never followed. What writers of
  // the path that were stopped left beside it is removed first (removeStrandedTemporaries).
  static constexpr unsigned kModeAsMade = ~0u;
  int replaceWhole(const std::string& path, const std::string& bytes, unsigned mode = kModeAsMade);
  // The same with the new file's bytes written by fill(fd) into the new file's descriptor, a piece
  // at a time where they come from another file (a copy of a file larger than memory); fill answers
  // kErrNone or the error that stops the replacement.
  int replaceWith(const std::string& path, const std::function<int(int fd)>& fill, unsigned mode = kModeAsMade);
};

// The file system in use: the POSIX one unless a test has put another in its place.
FileSystem& fs();
FileSystem& posixFileSystem();
// nullptr puts the POSIX one back.
void setFileSystem(FileSystem* f);

// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);

// A name for the new file that a writer of this process puts beside `path` before renaming it over
// the path: "<path>.copy-<pid>-<n>", this process's number and a number it has not given before.
// The writer makes it only where nothing is under the name.
std::string temporaryBeside(const std::string& path);
// Removes what writers of `path` stopped between making their new file and renaming it (a kill, a
// power cut) left beside it, which nothing else would ever remove: a name of temporaryBeside's
// pattern for this path exactly, a plain file, whose process is gone from this machine. A process
// that is alive, whoever's it is, or that cannot be told gone, keeps its file (a number used again
// by another program only keeps a leftover longer). A link under such a name was not made by a
// writer (it makes its file where nothing is) and is left alone, as is every other name, the
// temporaries of other files, and anything outside the path's folder. Best effort: what cannot be
// listed or removed stays for the next time.
void removeStrandedTemporaries(const std::string& path);

// The base name of a file of `folder` as a file lying in that folder records it (a journal, a list
// of renames): a plain name stands as it is; a path - as earlier versions recorded them - counts
// only where its folder is `folder` itself (the same folder, however spelt). Empty where the name
// leads anywhere else: '..', '.', a relative path, another folder, nothing after the last '/'.
// Whether the name is one of the folder's own files is the caller's to judge.
std::string nameInFolder(const std::string& folder, const std::string& recorded);

// Renames a damaged file out of the way, never over one set aside before: <path>.bad, else .bad2,
// .bad3, ... and flushes its folder. The file is kept for whoever looks into the damage.
bool setAside(const std::string& path);

}  // namespace plat
