#include "common/foundation/before_image_journal.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/foundation/write_ahead_log_format.h"
#include "common/foundation/write_ahead_log_reader.h"
#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"

namespace journal {
namespace detail {

bool oldIdle(std::string_view head) { return head.size() >= kHeader && std::memcmp(head.data(), kIdle, kHeader) == 0; }
bool oldLive(std::string_view head) {
  return head.size() >= kHeader && std::memcmp(head.data(), kMagic, sizeof kMagic) == 0;
}

namespace {

// The longest body of a journal an earlier version wrote. Its body held the before-images of one
// write, and its writers are the ones this version logs (a save's tables and records, tens of
// kilobytes; a batch's printed marks, a few bytes a slip; a layout's registering; an
// initialisation's counters): none came near the longest record this version lays out for the
// same writes. Its file was cut back to the journal written into it where it had grown longer.
constexpr std::int64_t kOldBodyAtMost = kRecordAtMost;

}  // namespace

Status rollBackOld(const DataSet& ds, int fd, std::int64_t size, std::uint64_t& generation) {
  // No journal an earlier version wrote was longer: a longer file, or a header that gives a longer
  // body, is damaged, refused before a byte of the body is read or room is taken for it.
  if (size > static_cast<std::int64_t>(kHeader) + kOldBodyAtMost) return setAsideDamaged(ds);
  char head[kHeader];
  if (plat::fs().preadFull(fd, head, sizeof head, 0) != plat::kErrNone) return Status::Failed;
  std::uint32_t bodyLen = 0, crc = 0;
  std::memcpy(&bodyLen, head + sizeof kMagic, sizeof bodyLen);
  std::memcpy(&crc, head + sizeof kMagic + 4, sizeof crc);
  if (bodyLen > kOldBodyAtMost || size < static_cast<std::int64_t>(kHeader + bodyLen)) return setAsideDamaged(ds);
  // The checksum taken in pieces first: nothing is allocated for a body that is no journal's.
  std::string piece;
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint32_t done = 0; done < bodyLen;) {
    piece.resize(std::min<std::uint32_t>(bodyLen - done, std::uint32_t{1} << 20));
    if (plat::fs().preadFull(fd, piece.data(), piece.size(), static_cast<std::int64_t>(kHeader + done)) !=
        plat::kErrNone)
      return Status::Failed;
    c = crcUpdate(c, piece);
    done += static_cast<std::uint32_t>(piece.size());
  }
  if ((c ^ 0xFFFFFFFFu) != crc) return setAsideDamaged(ds);
  std::string bytes(kHeader + bodyLen, '\0');
  if (plat::fs().preadFull(fd, bytes.data(), bytes.size(), 0) != plat::kErrNone) return Status::Failed;
  Images images;
  if (!decode(bytes, images) || !ownFiles(ds, images)) return setAsideDamaged(ds);
  const bool ok = rollBack(images);
  forgetLengths();
  if (!ok || !removeSpare(ds.journalPath)) return Status::Failed;
  // A log only once every file is back: a stop before leaves the journal live, to be rolled back again.
  return restart(fd, generation) ? Status::Ok : Status::Failed;
}

}  // namespace detail

using namespace detail;

bool ownFiles(const DataSet& ds, Images& images) {
  const std::string folder = plat::folderOf(ds.journalPath);
  for (FileImage& f : images) {
    const std::string name = plat::nameInFolder(folder, f.path);
    if (name.empty() || std::find(ds.files.begin(), ds.files.end(), name) == ds.files.end()) return false;
    if (f.lengthBefore > fileRoom(ds, name)) return false;
    f.path = folder + "/" + name;
  }
  return true;
}


std::string encode(const Images& images) {
  std::string body;
  put(body, static_cast<std::uint32_t>(images.size()));
  for (const FileImage& f : images) {
    put(body, static_cast<std::uint32_t>(f.path.size()));
    body += f.path;
    put(body, f.lengthBefore);
    put(body, static_cast<std::uint32_t>(f.ranges.size()));
    for (const FileImage::Range& r : f.ranges) {
      put(body, r.offset);
      put(body, static_cast<std::uint32_t>(r.bytes.size()));
      body += r.bytes;
    }
  }
  std::string out(kMagic, sizeof kMagic);
  put(out, static_cast<std::uint32_t>(body.size()));
  put(out, crc32(body));
  return out + body;
}

bool decode(const std::string& bytes, Images& images) {
  images.clear();
  if (bytes.size() < kHeader || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  Reader head(std::string_view(bytes).substr(sizeof kMagic, 8));
  std::uint32_t bodyLen = 0, crc = 0;
  head.value(bodyLen);
  head.value(crc);
  // Past the body: what is left of a longer journal written earlier into the same file.
  if (bodyLen > kMaxBody || bytes.size() < kHeader + bodyLen) return false;
  const std::string_view body = std::string_view(bytes).substr(kHeader, bodyLen);
  if (crc32(body) != crc) return false;
  // The checksum holds, so the body is as written; its bounds are checked all the same.
  Reader r(body);
  std::uint32_t files = 0;
  if (!r.count(files)) return false;
  for (std::uint32_t i = 0; i < files; ++i) {
    FileImage f;
    std::uint32_t ranges = 0;
    if (!r.name(f.path)) return false;
    if (!r.value(f.lengthBefore) || f.lengthBefore < 0 || f.lengthBefore >= plat::RecordFile::kInUseByte) return false;
    if (!r.count(ranges)) return false;
    for (std::uint32_t k = 0; k < ranges; ++k) {
      FileImage::Range range;
      std::uint32_t len = 0;
      if (!r.value(range.offset) || !r.value(len) || !r.bytes(range.bytes, len)) return false;
      // Before-images lie inside the file as it was.
      if (range.offset < 0 || len > f.lengthBefore || range.offset > f.lengthBefore - len) return false;
      f.ranges.push_back(std::move(range));
    }
    images.push_back(std::move(f));
  }
  return r.atEnd();
}

bool rollBack(const Images& images) {
  bool ok = true;
  std::vector<int> fds;
  for (const FileImage& f : images) {
    int fd = -1;
    // A file that is not there was never written by the journal's writer (it makes no files).
    const int rc = plat::fs().open(f.path, plat::kOpenReadWrite, fd);
    if (rc == plat::kErrFileNotFound && f.lengthBefore == 0) continue;
    if (rc != plat::kErrNone) {
      ok = false;
      continue;
    }
    fds.push_back(fd);
    for (const FileImage::Range& r : f.ranges)
      ok = ok && plat::fs().pwrite(fd, r.bytes.data(), r.bytes.size(), r.offset) == plat::kErrNone;
    std::int64_t now = 0;
    ok = ok && plat::fs().size(fd, now) == plat::kErrNone;
    if (ok && now != f.lengthBefore) ok = plat::fs().truncate(fd, f.lengthBefore) == plat::kErrNone;
  }
  ok = ok && plat::fs().dataSyncAll(fds.data(), fds.size()) == plat::kErrNone;
  for (int fd : fds) plat::fs().close(fd);
  return ok;
}

}  // namespace journal
