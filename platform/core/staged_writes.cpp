#include "platform/core/staged_writes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace plat {

namespace {
StagedWrites* g_active = nullptr;
std::uint64_t g_epoch = 1;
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

StagedWrites::File& StagedWrites::fileFor(const std::string& path, std::int64_t realSize) {
  auto [it, fresh] = files_.try_emplace(path);
  if (fresh) it->second.realSize = std::max<std::int64_t>(realSize, 0);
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
  std::string merged(static_cast<std::size_t>(to - from), '\0');
  for (auto j = it; j != last; ++j) std::memcpy(merged.data() + (j->first - from), j->second.data(), j->second.size());
  std::memcpy(merged.data() + (off - from), p, len);
  ext.erase(it, last);
  ext.emplace(from, std::move(merged));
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
