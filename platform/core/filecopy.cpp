#include "platform/core/filecopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/core/fileinfo.h"
#include "platform/core/filesystem.h"

namespace plat {

bool listPlainFiles(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    struct stat st{};
    const std::string path = folder.empty() ? name : folder + (folder.back() == '/' ? "" : "/") + name;
    // A link is no ordinary file of the folder, whatever it points at.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(d);
  return true;
}

namespace {

CopyFaultHook& faultHook() {
  static CopyFaultHook h;
  return h;
}

bool fails(std::string_view step) { return faultHook() && faultHook()(step); }

bool writeAll(int fd, const char* p, ssize_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, static_cast<std::size_t>(n));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= w;
  }
  return true;
}

bool copyBytes(int in, int out, std::int64_t& copied) {
  char buf[1 << 16];
  copied = 0;
  for (;;) {
    ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return true;
    if (fails("write") || !writeAll(out, buf, r)) return false;
    copied += r;
  }
}

// The source read to its end is the file it was when the copy began: not cut back, grown or
// written meanwhile, as a program file still being put into the update folder is.
bool unchangedSince(int fd, const struct stat& before, std::int64_t copied) {
  struct stat now{};
  return ::fstat(fd, &now) == 0 && copied == before.st_size && now.st_size == before.st_size &&
         now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

}  // namespace

bool replaceWithCopy(const std::string& source, const std::string& target) {
  struct stat st{};
  FileTimes times;
  // The source is never read through a link.
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || !getFileTimes(source, times)) {
    ::close(in);
    return false;
  }
  // Named as the file door names its own, so that what a copy stopped by a kill or a power cut
  // leaves is known for this target's and removed by the next copy; a name taken is passed over.
  removeStrandedTemporaries(target);
  // A file the target's folder holds keeps its permission bits: who may read or run a program is
  // the program folder's say, and an update folder may hold it without its execute bits (unpacked
  // from an archive) or readable by its writer alone, which left the program that no clerk could
  // start, and that later copies, finding it as new as its source, never replaced. Its set-id bits
  // stay behind: the copy is the copying user's file. A file new to the folder takes the source's.
  mode_t mode = st.st_mode & 07777;
  if (struct stat old{}; ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 0777;
  std::string temp;
  int out = -1;
  for (int attempt = 0; out < 0 && attempt < 100 && !fails("create"); ++attempt) {
    temp = temporaryBeside(target);
    out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::int64_t copied = 0;
  bool ok = copyBytes(in, out, copied) && unchangedSince(in, st, copied) && ::fchmod(out, mode) == 0 &&
            !fails("sync") && ::fsync(out) == 0;
  ::close(in);
  ok = ::close(out) == 0 && ok;
  ok = ok && !fails("times") && setFileTimes(temp, times);
  ok = ok && !fails("rename") && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

void setCopyFaultHook(CopyFaultHook hook) { faultHook() = std::move(hook); }

}  // namespace plat
