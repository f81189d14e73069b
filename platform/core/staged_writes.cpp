#include "platform/core/staged_writes.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace plat {

// What a stage holds. The lists past `used` and the buffer past `top` are room kept from earlier
// changes: a path's string, a file's list of pieces and the buffer keep their capacity.
struct StagedWrites::Store {
  std::vector<Entry> files;
  std::size_t used = 0;
  // Which change the store holds now: a new number each time it starts one, never used again, so
  // that a handle's note from an earlier change (or another stage) is never taken for this one's.
  std::uint64_t change = 0;
  // The pieces' bytes: never set before they are written, so grown without zeroing, and only
  // the bytes in use copied when it grows.
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t room = 0;
    char* data() { return bytes.get(); }
    const char* data() const { return bytes.get(); }
    std::size_t size() const { return room; }
  } buf;
  std::size_t top = 0;

  // cap bytes at the top of the buffer; their offset.
  std::size_t take(std::size_t cap) {
    if (buf.room - top < cap) {
      const std::size_t room = std::max({buf.room * 2, top + cap, std::size_t{4096}});
      auto grown = std::make_unique_for_overwrite<char[]>(room);
      if (top > 0) std::memcpy(grown.get(), buf.data(), top);
      buf.bytes = std::move(grown);
      buf.room = room;
    }
    const std::size_t at = top;
    top += cap;
    return at;
  }
};

namespace {
StagedWrites* g_active = nullptr;
std::uint64_t g_epoch = 1;

// A dropped change's store, for the next change this thread stages; without the buffer of a large
// one (a rebuild stages whole tables), so that little memory stays held. A save that splits a
// block moves half a search table's directory (400 kB at a million slips), and the buffer that
// held it, doubled as it grew, is kept: grown again from nothing, it cost the next saves more.
constexpr std::size_t kMaxKeptBytes = std::size_t{4} << 20, kMaxKeptFiles = 64;
thread_local std::unique_ptr<StagedWrites::Store> t_spare;

// Paths of one data set share their folder and mostly their length: their ends tell them apart.
bool samePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  const std::size_t tail = std::min<std::size_t>(a.size(), 12);
  return std::memcmp(a.data() + a.size() - tail, b.data() + b.size() - tail, tail) == 0 &&
         std::memcmp(a.data(), b.data(), a.size() - tail) == 0;
}

std::atomic<std::uint64_t> g_changes{0};

// The index of the file in the store, or -1. A handle's note answers at once where it is from this
// change: its file's index, or, where it found none, only the files staged since are looked at.
// A search reads its files dozens of times before the change writes to them, and the pointer scan
// over the stage's files cost more than the read.
std::ptrdiff_t indexOf(const StagedWrites::Store* s, const std::string& path, StageHint* hint) {
  if (!s) return -1;
  std::size_t from = 0;
  if (hint && hint->change == s->change) {
    if (hint->index >= 0) return hint->index;
    from = hint->seen;
  }
  for (std::size_t i = from; i < s->used; ++i)
    if (samePath(s->files[i].first, path)) {
      if (hint) *hint = {s->change, static_cast<std::int32_t>(i), 0};
      return static_cast<std::ptrdiff_t>(i);
    }
  if (hint) *hint = {s->change, -1, static_cast<std::uint32_t>(s->used)};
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
  }
  s.used = 0;
  s.change = 0;
  s.top = 0;
  if (s.buf.size() > kMaxKeptBytes) s.buf = {};
  if (s.files.size() > kMaxKeptFiles) s.files.resize(kMaxKeptFiles);
  if (!t_spare) t_spare = std::move(store_);
  store_.reset();
}

StagedWrites::File& StagedWrites::fileFor(const std::string& path, std::int64_t realSize, StageHint* hint) {
  if (const std::ptrdiff_t i = indexOf(store_.get(), path, hint); i >= 0) return store_->files[std::size_t(i)].second;
  if (!store_) {
    store_ = t_spare ? std::move(t_spare) : std::make_unique<Store>();
    store_->change = ++g_changes;
  }
  Store& s = *store_;
  if (s.used == s.files.size()) s.files.emplace_back();
  Entry& e = s.files[s.used];
  if (hint) *hint = {s.change, static_cast<std::int32_t>(s.used), 0};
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

const StagedWrites::File* StagedWrites::find(const std::string& path, StageHint* hint) const {
  const std::ptrdiff_t i = indexOf(store_.get(), path, hint);
  return i < 0 ? nullptr : &store_->files[std::size_t(i)].second;
}

void StagedWrites::noteHandle(const std::string& path, RecordFile* handle, StageHint* hint) {
  const std::ptrdiff_t i = indexOf(store_.get(), path, hint);
  if (i >= 0 && !store_->files[std::size_t(i)].second.handle) store_->files[std::size_t(i)].second.handle = handle;
}

void StagedWrites::forgetHandle(const std::string& path, const RecordFile* handle) {
  const std::ptrdiff_t i = indexOf(store_.get(), path, nullptr);
  if (i >= 0 && store_->files[std::size_t(i)].second.handle == handle) store_->files[std::size_t(i)].second.handle = nullptr;
}

StagedWrites::File* StagedWrites::write(const std::string& path, std::int64_t realSize, std::int64_t off,
                                        const void* buf, std::size_t len, StageHint* hint) {
  if (len == 0) return const_cast<File*>(find(path, hint));
  File& f = fileFor(path, realSize, hint);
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

StagedWrites::File* StagedWrites::writeAll(const std::string& path, std::int64_t realSize, std::span<const Piece> pieces,
                                           StageHint* hint) {
  // The pieces with bytes, in offset order, pieces at one offset in their own order: sorted by
  // (offset, place in the batch), which a batch of neighbours (a moved tail) already is.
  thread_local std::vector<std::pair<std::int64_t, std::uint32_t>> sorted;
  sorted.clear();
  bool inOrder = true;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].len == 0) continue;
    if (!sorted.empty() && pieces[i].off < sorted.back().first) inOrder = false;
    sorted.emplace_back(pieces[i].off, static_cast<std::uint32_t>(i));
  }
  if (sorted.empty()) return const_cast<File*>(find(path, hint));
  if (sorted.size() == 1) {
    const Piece& p = pieces[sorted[0].second];
    return write(path, realSize, p.off, p.buf, p.len, hint);
  }
  if (!inOrder) std::sort(sorted.begin(), sorted.end());
  thread_local std::vector<std::uint32_t> order;
  order.resize(sorted.size());
  for (std::size_t k = 0; k < sorted.size(); ++k) order[k] = sorted[k].second;
  File& f = fileFor(path, realSize, hint);
  Store& s = *store_;
  using Kept = Extents::Piece;
  std::vector<Kept>& list = f.extents.list_;
  thread_local std::vector<Kept> out;
  thread_local std::vector<std::uint32_t> inRun;
  out.clear();
  auto endOf = [&](std::uint32_t k) { return pieces[k].off + static_cast<std::int64_t>(pieces[k].len); };
  std::size_t i = 0, j = 0;
  while (i < list.size() || j < order.size()) {
    // Pieces staged before that no new piece reaches stay as they are.
    if (j == order.size() || (i < list.size() && list[i].end() < pieces[order[j]].off)) {
      out.push_back(list[i++]);
      continue;
    }
    // A run: the new pieces and the staged ones that overlap or touch one another, one piece when
    // done, as write joins them.
    const std::size_t i0 = i, j0 = j;
    std::int64_t from = pieces[order[j]].off, to = from;
    if (i < list.size() && list[i].off <= from) from = list[i].off;
    for (;;) {
      if (i < list.size() && list[i].off <= to) {
        to = std::max(to, list[i++].end());
      } else if (j < order.size() && pieces[order[j]].off <= to) {
        to = std::max(to, endOf(order[j++]));
      } else {
        break;
      }
    }
    const auto runLen = static_cast<std::size_t>(to - from);
    Kept merged{from, 0, runLen, runLen};
    // One staged piece at the run's start keeps its place where it has room, or can grow where it
    // lies at the top of the buffer; otherwise the run is laid out anew at the top.
    bool inPlace = false;
    if (i - i0 == 1 && list[i0].off == from) {
      Kept& k = list[i0];
      if (runLen > k.cap && k.at + k.cap == s.top) {
        s.take(runLen - k.cap);
        k.cap = runLen;
      }
      if (runLen <= k.cap) {
        merged.at = k.at;
        merged.cap = k.cap;
        inPlace = true;
      }
    }
    if (!inPlace) {
      merged.at = s.take(runLen);
      // Bytes between the staged pieces are never left unset: pieces only join where they touch.
      for (std::size_t m = i0; m < i; ++m)
        std::memcpy(s.buf.data() + merged.at + (list[m].off - from), s.buf.data() + list[m].at, list[m].len);
    }
    // The new pieces in their own order, so that where they overlap the later one holds.
    inRun.assign(order.begin() + static_cast<std::ptrdiff_t>(j0), order.begin() + static_cast<std::ptrdiff_t>(j));
    if (!std::is_sorted(inRun.begin(), inRun.end())) std::sort(inRun.begin(), inRun.end());
    char* m = s.buf.data() + merged.at;
    for (const std::uint32_t k : inRun) std::memcpy(m + (pieces[k].off - from), pieces[k].buf, pieces[k].len);
    out.push_back(merged);
  }
  list.swap(out);
  return &f;
}

void StagedWrites::truncate(const std::string& path, std::int64_t realSize, std::int64_t bytes, StageHint* hint) {
  File& f = fileFor(path, realSize, hint);
  auto& list = f.extents.list_;
  auto keep = std::partition_point(list.begin(), list.end(), [&](const Extents::Piece& x) { return x.off < bytes; });
  list.erase(keep, list.end());
  if (!list.empty() && list.back().end() > bytes) list.back().len = static_cast<std::size_t>(bytes - list.back().off);
  f.cut = f.cut >= 0 ? std::min(f.cut, bytes) : std::min(bytes, f.realSize);
  // Grown by truncation: the new bytes read as zero, which a cut at the old end gives.
  if (bytes > f.size()) write(path, realSize, bytes - 1, "", 1, hint);
}

void StagedWrites::overlay(const std::string& path, std::int64_t off, void* buf, std::size_t len,
                           StageHint* hint) const {
  const File* f = find(path, hint);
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

std::int64_t StagedWrites::sizeOf(const std::string& path, std::int64_t realSize, StageHint* hint) const {
  const File* f = find(path, hint);
  return f ? f->size() : realSize;
}

}  // namespace plat
