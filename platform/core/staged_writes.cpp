#include "platform/core/staged_writes.h"

#include <algorithm>
#include <cstring>

namespace plat {

// What a stage holds. The lists past `used` and the buffer past `top` are room kept from earlier
// changes: a path's string, a file's list of pieces and the buffer keep their capacity.
struct StagedWrites::Store {
  std::vector<Entry> files;
  std::vector<const RecordFile*> by;  // per file, the handle that last found it (a hint only)
  std::size_t used = 0;
  // Per handle that looked for its file and found none: how many files it had looked through. A
  // search reads its file dozens of times before the change writes to it, and the files staged
  // before then are not its own: only those added since are looked at again.
  std::vector<std::pair<const RecordFile*, std::size_t>> misses;
  std::vector<char> buf;
  std::size_t top = 0;

  // cap bytes at the top of the buffer; their offset.
  std::size_t take(std::size_t cap) {
    if (buf.size() - top < cap) buf.resize(std::max({buf.size() * 2, top + cap, std::size_t{4096}}));
    const std::size_t at = top;
    top += cap;
    return at;
  }
};

namespace {
StagedWrites* g_active = nullptr;
std::uint64_t g_epoch = 1;

// A dropped change's store, for the next change this thread stages; without the buffer of a large
// one (a rebuild stages whole tables), so that little memory stays held.
constexpr std::size_t kMaxKeptBytes = std::size_t{1} << 20, kMaxKeptFiles = 64;
thread_local std::unique_ptr<StagedWrites::Store> t_spare;

// Paths of one data set share their folder and mostly their length: their ends tell them apart.
bool samePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  const std::size_t tail = std::min<std::size_t>(a.size(), 12);
  return std::memcmp(a.data() + a.size() - tail, b.data() + b.size() - tail, tail) == 0 &&
         std::memcmp(a.data(), b.data(), a.size() - tail) == 0;
}

// The index of the file in the store, or -1.
std::ptrdiff_t indexOf(StagedWrites::Store* s, const std::string& path, const RecordFile* by) {
  if (!s) return -1;
  std::size_t from = 0;
  std::pair<const RecordFile*, std::size_t>* miss = nullptr;
  if (by) {
    for (std::size_t i = 0; i < s->used; ++i)
      if (s->by[i] == by && samePath(s->files[i].first, path)) return static_cast<std::ptrdiff_t>(i);
    for (auto& m : s->misses)
      if (m.first == by) {
        miss = &m;
        from = m.second;
        break;
      }
  }
  for (std::size_t i = from; i < s->used; ++i)
    if (samePath(s->files[i].first, path)) {
      if (by) s->by[i] = by;
      return static_cast<std::ptrdiff_t>(i);
    }
  if (miss)
    miss->second = s->used;
  else if (by)
    s->misses.emplace_back(by, s->used);
  return -1;
}

}  // namespace

StagedWrites* activeStage() { return g_active; }
void setActiveStage(StagedWrites* s) {
  g_active = s;
  ++g_epoch;
}
std::uint64_t stageEpoch() { return g_epoch; }

StagedWrites::Extents::value_type StagedWrites::Extents::const_iterator::operator*() const {
  const Piece& p = e_->list_[i_];
  return {p.off, std::string_view(e_->store_->buf.data() + p.at, p.len)};
}

std::int64_t StagedWrites::File::size() const {
  std::int64_t s = cut >= 0 ? cut : realSize;
  if (!extents.list_.empty()) s = std::max(s, extents.list_.back().end());
  return s;
}

StagedWrites::StagedWrites() = default;
StagedWrites::StagedWrites(StagedWrites&&) noexcept = default;
StagedWrites::~StagedWrites() { clear(); }

StagedWrites& StagedWrites::operator=(StagedWrites&& o) noexcept {
  if (this != &o) {
    clear();
    store_ = std::move(o.store_);
  }
  return *this;
}

std::span<const StagedWrites::Entry> StagedWrites::files() const {
  if (!store_) return {};
  return {store_->files.data(), store_->used};
}

void StagedWrites::clear() {
  if (!store_) return;
  Store& s = *store_;
  for (std::size_t i = 0; i < s.used; ++i) {
    File& f = s.files[i].second;
    f.extents.list_.clear();
    f.cut = -1;
    f.handle = nullptr;
    s.by[i] = nullptr;
  }
  s.used = 0;
  s.misses.clear();
  s.top = 0;
  if (s.buf.size() > kMaxKeptBytes) std::vector<char>().swap(s.buf);
  if (s.files.size() > kMaxKeptFiles) {
    s.files.resize(kMaxKeptFiles);
    s.by.resize(kMaxKeptFiles);
  }
  if (!t_spare) t_spare = std::move(store_);
  store_.reset();
}

StagedWrites::File& StagedWrites::fileFor(const std::string& path, std::int64_t realSize, const RecordFile* by) {
  if (const std::ptrdiff_t i = indexOf(store_.get(), path, by); i >= 0) return store_->files[std::size_t(i)].second;
  if (!store_) store_ = t_spare ? std::move(t_spare) : std::make_unique<Store>();
  Store& s = *store_;
  if (s.used == s.files.size()) {
    s.files.emplace_back();
    s.by.push_back(nullptr);
  }
  Entry& e = s.files[s.used];
  s.by[s.used] = by;
  ++s.used;
  e.first = path;
  File& f = e.second;
  f.cut = -1;
  f.handle = nullptr;
  f.extents.list_.clear();
  f.extents.store_ = &s;
  f.realSize = std::max<std::int64_t>(realSize, 0);
  f.realSizeKnown = realSize >= 0;
  return f;
}

const StagedWrites::File* StagedWrites::find(const std::string& path, const RecordFile* by) const {
  const std::ptrdiff_t i = indexOf(store_.get(), path, by);
  return i < 0 ? nullptr : &store_->files[std::size_t(i)].second;
}

void StagedWrites::noteHandle(const std::string& path, RecordFile* handle) {
  const std::ptrdiff_t i = indexOf(store_.get(), path, handle);
  if (i >= 0 && !store_->files[std::size_t(i)].second.handle) store_->files[std::size_t(i)].second.handle = handle;
}

void StagedWrites::forgetHandle(const std::string& path, const RecordFile* handle) {
  if (!store_) return;
  // The handle's address may come back as another handle's, on another file.
  for (std::size_t i = 0; i < store_->used; ++i)
    if (store_->by[i] == handle) store_->by[i] = nullptr;
  std::erase_if(store_->misses, [&](const auto& m) { return m.first == handle; });
  const std::ptrdiff_t i = indexOf(store_.get(), path, nullptr);
  if (i >= 0 && store_->files[std::size_t(i)].second.handle == handle) store_->files[std::size_t(i)].second.handle = nullptr;
}

StagedWrites::File* StagedWrites::write(const std::string& path, std::int64_t realSize, std::int64_t off,
                                        const void* buf, std::size_t len, const RecordFile* by) {
  if (len == 0) return const_cast<File*>(find(path, by));
  File& f = fileFor(path, realSize, by);
  Store& s = *store_;
  using Piece = Extents::Piece;
  std::vector<Piece>& list = f.extents.list_;
  const char* p = static_cast<const char*>(buf);
  const std::int64_t end = off + static_cast<std::int64_t>(len);
  // The first piece that reaches off (or touches it from below).
  auto it = std::upper_bound(list.begin(), list.end(), off, [](std::int64_t o, const Piece& x) { return o < x.off; });
  if (it != list.begin() && std::prev(it)->end() >= off) --it;
  // Inside one piece, or appended to it with nothing behind: no copying of what is there, only
  // of the piece itself where it must grow and cannot grow where it lies.
  if (it != list.end() && it->off <= off) {
    auto next = std::next(it);
    if (end <= it->end() || next == list.end() || next->off > end) {
      const auto at = static_cast<std::size_t>(off - it->off);
      if (at + len > it->cap) {
        if (it->at + it->cap == s.top) {
          s.take(at + len - it->cap);
          it->cap = at + len;
        } else {
          // Moved to the top with room to grow again: appending record after record to one file
          // moves its bytes a few times, not once per record.
          const std::size_t cap = std::max<std::size_t>(2 * (at + len), 64);
          const std::size_t moved = s.take(cap);
          std::memcpy(s.buf.data() + moved, s.buf.data() + it->at, it->len);
          it->at = moved;
          it->cap = cap;
        }
      }
      std::memcpy(s.buf.data() + it->at + at, p, len);
      it->len = std::max(it->len, at + len);
      return &f;
    }
  }
  std::int64_t from = off, to = end;
  auto last = it;
  while (last != list.end() && last->off <= end) {
    from = std::min(from, last->off);
    to = std::max(to, last->end());
    ++last;
  }
  const auto mergedLen = static_cast<std::size_t>(to - from);
  const std::size_t at = s.take(mergedLen);
  char* m = s.buf.data() + at;
  // Bytes between the merged pieces are never left unset: pieces only merge where they touch.
  for (auto j = it; j != last; ++j) std::memcpy(m + (j->off - from), s.buf.data() + j->at, j->len);
  std::memcpy(m + (off - from), p, len);
  const Piece merged{from, at, mergedLen, mergedLen};
  if (it == last) {
    list.insert(it, merged);
  } else {
    *it = merged;
    list.erase(std::next(it), last);
  }
  return &f;
}

void StagedWrites::truncate(const std::string& path, std::int64_t realSize, std::int64_t bytes, const RecordFile* by) {
  File& f = fileFor(path, realSize, by);
  auto& list = f.extents.list_;
  auto keep = std::partition_point(list.begin(), list.end(), [&](const Extents::Piece& x) { return x.off < bytes; });
  list.erase(keep, list.end());
  if (!list.empty() && list.back().end() > bytes) list.back().len = static_cast<std::size_t>(bytes - list.back().off);
  f.cut = f.cut >= 0 ? std::min(f.cut, bytes) : std::min(bytes, f.realSize);
  // Grown by truncation: the new bytes read as zero, which a cut at the old end gives.
  if (bytes > f.size()) write(path, realSize, bytes - 1, "", 1, by);
}

void StagedWrites::overlay(const std::string& path, std::int64_t off, void* buf, std::size_t len,
                           const RecordFile* by) const {
  const File* f = find(path, by);
  if (!f || len == 0) return;
  char* p = static_cast<char*>(buf);
  const std::int64_t end = off + static_cast<std::int64_t>(len);
  if (f->cut >= 0 && end > f->cut) {
    const std::int64_t z = std::max(off, f->cut);
    std::memset(p + (z - off), 0, static_cast<std::size_t>(end - z));
  }
  const auto& list = f->extents.list_;
  using Piece = Extents::Piece;
  auto it = std::upper_bound(list.begin(), list.end(), off, [](std::int64_t o, const Piece& x) { return o < x.off; });
  if (it != list.begin()) --it;
  for (; it != list.end() && it->off < end; ++it) {
    const std::int64_t a = std::max(off, it->off), b = std::min(end, it->end());
    if (a < b)
      std::memcpy(p + (a - off), store_->buf.data() + it->at + (a - it->off), static_cast<std::size_t>(b - a));
  }
}

std::int64_t StagedWrites::sizeOf(const std::string& path, std::int64_t realSize, const RecordFile* by) const {
  const File* f = find(path, by);
  return f ? f->size() : realSize;
}

}  // namespace plat
