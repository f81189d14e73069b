#include "platform/core/staged_writes.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace plat {

namespace {
StagedWrites* g_active = nullptr;
std::uint64_t g_epoch = 1;

// Nodes of changes dropped, for the next change to reuse; bounded, and without the buffers of
// large extents (a rebuild stages whole tables), so that little memory stays held.
struct Spare {
  static constexpr std::size_t kMaxFiles = 64, kMaxExtents = 512, kMaxKeptBytes = 64 * 1024;
  std::vector<std::map<std::string, StagedWrites::File>::node_type> files;
  std::vector<std::map<std::int64_t, std::string>::node_type> extents;

  void keep(std::map<std::int64_t, std::string>::node_type e) {
    if (extents.size() < kMaxExtents && e.mapped().capacity() <= kMaxKeptBytes) extents.push_back(std::move(e));
  }
};
thread_local Spare t_spare;

}  // namespace

StagedWrites* activeStage() { return g_active; }
void setActiveStage(StagedWrites* s) {
  g_active = s;
  ++g_epoch;
}
std::uint64_t stageEpoch() { return g_epoch; }

std::int64_t StagedWrites::File::size() const {
  std::int64_t s = cut >= 0 ? cut : realSize;
  if (!extents.empty()) {
    const auto& last = *extents.rbegin();
    s = std::max(s, last.first + static_cast<std::int64_t>(last.second.size()));
  }
  return s;
}

void StagedWrites::clear() {
  Spare& spare = t_spare;
  while (!files_.empty()) {
    auto node = files_.extract(files_.begin());
    auto& ext = node.mapped().extents;
    while (!ext.empty()) spare.keep(ext.extract(ext.begin()));
    if (spare.files.size() < Spare::kMaxFiles) spare.files.push_back(std::move(node));
  }
}

std::map<std::int64_t, std::string>::node_type StagedWrites::newExtent(std::int64_t off, std::size_t len) {
  Spare& spare = t_spare;
  std::map<std::int64_t, std::string>::node_type e;
  if (!spare.extents.empty()) {
    e = std::move(spare.extents.back());
    spare.extents.pop_back();
  } else {
    std::map<std::int64_t, std::string> one;
    one.emplace(0, std::string());
    e = one.extract(one.begin());
  }
  e.key() = off;
  e.mapped().resize(len);
  return e;
}

StagedWrites::File& StagedWrites::fileFor(const std::string& path, std::int64_t realSize) {
  auto it = files_.find(path);
  if (it != files_.end()) return it->second;
  Spare& spare = t_spare;
  if (!spare.files.empty()) {
    auto node = std::move(spare.files.back());
    spare.files.pop_back();
    node.key() = path;
    File& f = node.mapped();
    f.cut = -1;
    f.handle = nullptr;
    it = files_.insert(std::move(node)).position;
  } else {
    it = files_.try_emplace(path).first;
  }
  it->second.realSize = std::max<std::int64_t>(realSize, 0);
  it->second.realSizeKnown = realSize >= 0;
  return it->second;
}

const StagedWrites::File* StagedWrites::find(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second;
}

void StagedWrites::noteHandle(const std::string& path, RecordFile* handle) {
  auto it = files_.find(path);
  if (it != files_.end() && !it->second.handle) it->second.handle = handle;
}

void StagedWrites::forgetHandle(const std::string& path, const RecordFile* handle) {
  auto it = files_.find(path);
  if (it != files_.end() && it->second.handle == handle) it->second.handle = nullptr;
}

void StagedWrites::write(const std::string& path, std::int64_t realSize, std::int64_t off, const void* buf,
                         std::size_t len) {
  if (len == 0) return;
  File& f = fileFor(path, realSize);
  const char* p = static_cast<const char*>(buf);
  const std::int64_t end = off + static_cast<std::int64_t>(len);
  auto& ext = f.extents;
  // The first extent that reaches off (or touches it from below).
  auto it = ext.upper_bound(off);
  if (it != ext.begin()) {
    auto prev = std::prev(it);
    if (prev->first + static_cast<std::int64_t>(prev->second.size()) >= off) it = prev;
  }
  // Inside one extent, or appended to it with nothing behind: no copying of what is there.
  if (it != ext.end() && it->first <= off) {
    std::string& s = it->second;
    const std::int64_t sEnd = it->first + static_cast<std::int64_t>(s.size());
    auto next = std::next(it);
    if (end <= sEnd || next == ext.end() || next->first > end) {
      const auto at = static_cast<std::size_t>(off - it->first);
      if (at + len > s.size()) s.resize(at + len);
      std::memcpy(s.data() + at, p, len);
      return;
    }
  }
  std::int64_t from = off, to = end;
  auto last = it;
  while (last != ext.end() && last->first <= end) {
    from = std::min(from, last->first);
    to = std::max(to, last->first + static_cast<std::int64_t>(last->second.size()));
    ++last;
  }
  auto merged = newExtent(from, static_cast<std::size_t>(to - from));
  char* m = merged.mapped().data();
  // Bytes between the merged extents are never left unset: extents only merge where they touch.
  for (auto j = it; j != last; ++j) std::memcpy(m + (j->first - from), j->second.data(), j->second.size());
  std::memcpy(m + (off - from), p, len);
  while (it != last) {
    auto next = std::next(it);
    t_spare.keep(ext.extract(it));
    it = next;
  }
  ext.insert(std::move(merged));
}

void StagedWrites::truncate(const std::string& path, std::int64_t realSize, std::int64_t bytes) {
  File& f = fileFor(path, realSize);
  auto& ext = f.extents;
  for (auto it = ext.begin(); it != ext.end();) {
    const std::int64_t e = it->first + static_cast<std::int64_t>(it->second.size());
    if (it->first >= bytes) {
      it = ext.erase(it);
    } else {
      if (e > bytes) it->second.resize(static_cast<std::size_t>(bytes - it->first));
      ++it;
    }
  }
  f.cut = f.cut >= 0 ? std::min(f.cut, bytes) : std::min(bytes, f.realSize);
  // Grown by truncation: the new bytes read as zero, which a cut at the old end gives.
  if (bytes > f.size()) write(path, realSize, bytes - 1, "", 1);
}

void StagedWrites::overlay(const std::string& path, std::int64_t off, void* buf, std::size_t len) const {
  const File* f = find(path);
  if (!f || len == 0) return;
  char* p = static_cast<char*>(buf);
  const std::int64_t end = off + static_cast<std::int64_t>(len);
  if (f->cut >= 0 && end > f->cut) {
    const std::int64_t z = std::max(off, f->cut);
    std::memset(p + (z - off), 0, static_cast<std::size_t>(end - z));
  }
  auto it = f->extents.upper_bound(off);
  if (it != f->extents.begin()) --it;
  for (; it != f->extents.end() && it->first < end; ++it) {
    const std::int64_t eEnd = it->first + static_cast<std::int64_t>(it->second.size());
    const std::int64_t a = std::max(off, it->first), b = std::min(end, eEnd);
    if (a < b) std::memcpy(p + (a - off), it->second.data() + (a - it->first), static_cast<std::size_t>(b - a));
  }
}

std::int64_t StagedWrites::sizeOf(const std::string& path, std::int64_t realSize) const {
  const File* f = find(path);
  return f ? f->size() : realSize;
}

}  // namespace plat
