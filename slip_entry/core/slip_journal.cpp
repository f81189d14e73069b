#include "slip_entry/core/slip_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"

namespace slipjournal {
namespace {

constexpr char kMark[8] = {'D', 'J', 'N', 'L', '0', '0', '0', '1'};
constexpr std::size_t kBodyAt = 8;  // Long: body length, then the body
constexpr std::size_t kEntryBytes = 256;

int g_fd = -1;
// g_fd is a journal file made empty by recoverLeftover that no write has begun yet.
bool g_prepared = false;

void putBytes(std::string& out, const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); }
template <class T>
void putValue(std::string& out, T v) {
  putBytes(out, &v, sizeof v);
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  template <class T>
  bool value(T& v) {
    if (s_.size() - at_ < sizeof v) return false;
    std::memcpy(&v, s_.data() + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  bool bytes(std::string& v, std::size_t n) {
    if (s_.size() - at_ < n) return false;
    v.assign(s_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool atEnd() const { return at_ == s_.size(); }

 private:
  std::string_view s_;
  std::size_t at_ = 0;
};

bool writeAll(int fd, const std::string& bytes, off_t at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool readWhole(const std::string& path, std::string& out, bool& exists) {
  out.clear();
  exists = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  exists = true;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool readRecord(int handleSlot, std::int64_t rec, std::size_t len, std::string& out, RetryRule& rule) {
  out.assign(len, '\0');
  return rule.get(Gbl_FileNo[handleSlot], rec, out.data(), len) == 0;
}

}  // namespace

std::string journalPath() {
  const std::string& dhead = Gbl_DheadPath;
  std::size_t slash = dhead.rfind('/');
  std::string folder = slash == std::string::npos ? std::string(".") : dhead.substr(0, slash);
  return folder + "/DENPYO.JNL";
}

std::string encode(const Journal& j) {
  std::string body;
  putValue(body, j.recNo);
  putValue(body, j.denpyoNoKind);
  putValue(body, static_cast<std::uint32_t>(j.lengths.size()));
  for (const FileLength& l : j.lengths) {
    putValue(body, static_cast<std::int32_t>(l.slot));
    putValue(body, l.bytes);
  }
  putValue(body, static_cast<std::uint32_t>(j.writes.size()));
  for (const RecordWrite& w : j.writes) {
    putValue(body, static_cast<std::int32_t>(w.slot));
    putValue(body, w.rec);
    putValue(body, static_cast<std::uint32_t>(w.before.size()));
    putBytes(body, w.before.data(), w.before.size());
    putBytes(body, w.after.data(), w.after.size());
  }
  for (const TableUndo& u : j.tables) {
    putValue(body, static_cast<std::uint8_t>(u.touched));
    putValue(body, static_cast<std::uint8_t>(u.hadEntry));
    if (u.hadEntry) {
      std::string e = u.entry;
      e.resize(kEntryBytes, '\0');
      putBytes(body, e.data(), e.size());
    }
  }
  std::string out(kMark, sizeof kMark);
  putValue(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

bool decode(const std::string& bytes, Journal& j) {
  j = Journal{};
  if (bytes.size() < kBodyAt + 4 || std::memcmp(bytes.data(), kMark, sizeof kMark) != 0) return false;
  Reader head(std::string_view(bytes).substr(kBodyAt, 4));
  std::uint32_t bodyLen = 0;
  head.value(bodyLen);
  if (bytes.size() != kBodyAt + 4 + bodyLen) return false;
  Reader r(std::string_view(bytes).substr(kBodyAt + 4));
  std::uint32_t n = 0;
  if (!r.value(j.recNo) || !r.value(j.denpyoNoKind) || !r.value(n)) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    FileLength l;
    std::int32_t slot = 0;
    if (!r.value(slot) || !r.value(l.bytes)) return false;
    l.slot = slot;
    j.lengths.push_back(l);
  }
  if (!r.value(n)) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    RecordWrite w;
    std::int32_t slot = 0;
    std::uint32_t len = 0;
    if (!r.value(slot) || !r.value(w.rec) || !r.value(len) || !r.bytes(w.before, len) || !r.bytes(w.after, len))
      return false;
    w.slot = slot;
    j.writes.push_back(std::move(w));
  }
  for (TableUndo& u : j.tables) {
    std::uint8_t touched = 0, had = 0;
    if (!r.value(touched) || !r.value(had)) return false;
    u.touched = touched != 0;
    u.hadEntry = had != 0;
    if (u.hadEntry && !r.bytes(u.entry, kEntryBytes)) return false;
  }
  return r.atEnd();
}

bool note(Journal& j, int slot, std::int64_t rec, std::string after, RetryRule& rule) {
  RecordWrite w;
  w.slot = slot;
  w.rec = rec;
  // A record past the end of a file whose length is noted reads as zeros without asking the file.
  auto length = std::find_if(j.lengths.begin(), j.lengths.end(), [slot](const FileLength& l) { return l.slot == slot; });
  const std::int64_t recLen = slotRecordLength(slot);
  if (length != j.lengths.end() && recLen > 0 && (rec - 1) * recLen >= length->bytes)
    w.before.assign(after.size(), '\0');
  else if (!readRecord(slot, rec, after.size(), w.before, rule))
    return false;
  w.after = std::move(after);
  j.writes.push_back(std::move(w));
  return true;
}

void noteRead(Journal& j, int slot, std::int64_t rec, std::string before, std::string after) {
  before.resize(after.size(), '\0');
  j.writes.push_back(RecordWrite{slot, rec, std::move(before), std::move(after)});
}

bool noteLength(Journal& j, int slot) {
  plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
  std::int64_t bytes = f ? f->size() : -1;
  if (bytes < 0) return false;
  j.lengths.push_back({slot, bytes});
  return true;
}

namespace {

// What apply knows of a file it writes.
struct Grown {
  std::int64_t bytes = -1;  // its length as the writes leave it: noted in the journal, or asked once
  std::int64_t whole = 0;   // records known to be whole
};

}  // namespace

bool readTested(int slot, std::int64_t rec, void* buf, std::size_t len, RetryRule& rule, Tested& out) {
  plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
  if (!f) return false;
  out.slot = slot;
  if (rule.run([&] { return f->window(rec, len, out.window); }) != 0) return false;
  return rule.run([&] { return out.window.read(rec, buf, len); }) == 0;
}

bool apply(const Journal& j, RetryRule& rule, const std::vector<Tested>& tested) {
  // Per file, the records known to be whole: all but a last one that may be short, then every
  // record written. Only a record past them needs the file grown with blank records first.
  std::map<int, Grown> files;
  std::string run;
  for (std::size_t i = 0; i < j.writes.size();) {
    const RecordWrite& w = j.writes[i];
    plat::RecordFile* f = fileOf(Gbl_FileNo[w.slot]);
    if (!f) return false;
    const std::int64_t recLen = f->isRecordMode() ? f->recordLength() : 0;
    auto it = files.find(w.slot);
    if (it == files.end()) {
      Grown g;
      // The length noted under the lock is the length now: nothing but the journal has been
      // written since.
      auto noted = std::find_if(j.lengths.begin(), j.lengths.end(), [&](const FileLength& l) { return l.slot == w.slot; });
      if (noted != j.lengths.end()) {
        g.bytes = noted->bytes;
      } else if (w.slot == SLOT_KANRI || w.slot == SLOT_KANRI2) {
        g.whole = std::numeric_limits<std::int64_t>::max() / 2;  // never padded: its length is not needed
      } else if (recLen > 0 && (g.bytes = f->size()) < 0) {
        return false;
      }
      if (recLen > 0 && g.bytes >= 0) g.whole = std::max<std::int64_t>(0, (g.bytes + recLen - 1) / recLen - 1);
      it = files.emplace(w.slot, g).first;
    }
    Grown& g = it->second;
    if (recLen > 0 && w.rec > g.whole + 1) {
      // The padding's own test, answered from the length known here: a last record that fills a
      // tenth of its slot counts. Only a real gap asks the padding (and the file) again.
      const std::int64_t have = g.bytes <= 0 ? 0 : (g.bytes * 10 + 9 * recLen) / (10 * recLen);
      if (have < w.rec - 1) {
        if (!Fnc_PadRandomFile(w.slot, w.rec)) return false;
        if ((g.bytes = f->size()) < 0) return false;
      }
    }
    // Records that follow one another past the end of the file go out in one write, the bytes
    // between them (past the end, so zeros either way) written as zeros.
    std::size_t k = i + 1;
    std::int64_t end = recLen > 0 ? (w.rec - 1) * recLen + static_cast<std::int64_t>(w.after.size()) : 0;
    if (recLen > 0 && g.bytes >= 0 && end >= g.bytes) {
      while (k < j.writes.size() && j.writes[k].slot == w.slot && j.writes[k].rec == j.writes[k - 1].rec + 1 &&
             j.writes[k].after.size() <= static_cast<std::size_t>(recLen) && end >= g.bytes &&
             end <= (j.writes[k].rec - 1) * recLen) {
        end = (j.writes[k].rec - 1) * recLen + static_cast<std::int64_t>(j.writes[k].after.size());
        ++k;
      }
    }
    bool written = false;
    if (k > i + 1) {
      const std::int64_t from = (w.rec - 1) * recLen;
      run.assign(static_cast<std::size_t>(end - from), '\0');
      for (std::size_t m = i; m < k; ++m)
        run.replace(static_cast<std::size_t>((j.writes[m].rec - 1) * recLen - from), j.writes[m].after.size(),
                    j.writes[m].after);
      // Tried once as one write; a lock met anywhere in it sends the records out one by one under
      // the retry rule, as they would go on their own.
      const int rc = f->write(w.rec, run.data(), run.size());
      if (rc != plat::kErrNone && rc != plat::kErrLocked) return false;
      written = rc == plat::kErrNone;
    }
    for (std::size_t m = i; m < k && !written; ++m) {
      const RecordWrite& one = j.writes[m];
      auto read = std::find_if(tested.begin(), tested.end(), [&](const Tested& t) {
        return t.slot == one.slot && t.window.covers(one.rec, one.after.size());
      });
      if (read != tested.end()) {
        const plat::RecordFile::WritePiece piece{one.rec, one.after.data(), one.after.size()};
        if (rule.run([&] { return f->writeBatch({&piece, 1}, {&read->window, 1}); }) != 0) return false;
      } else if (rule.put(Gbl_FileNo[one.slot], one.rec, one.after.data(), one.after.size()) != 0) {
        return false;
      }
    }
    for (std::size_t m = i; m < k; ++m) {
      g.whole = std::max(g.whole, j.writes[m].rec);
      if (recLen > 0 && g.bytes >= 0)
        g.bytes = std::max(g.bytes, (j.writes[m].rec - 1) * recLen + static_cast<std::int64_t>(j.writes[m].after.size()));
    }
    i = k;
  }
  return true;
}

bool begin(const Journal& j) {
  // The empty file made when the lock was taken, else a new one.
  if (!g_prepared) {
    if (g_fd >= 0) ::close(g_fd);
    g_fd = ::open(journalPath().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  g_prepared = false;
  if (g_fd < 0) return false;
  std::string bytes = encode(j);
  // The mark goes last: until it is there, the journal does not count.
  const std::string mark = bytes.substr(0, sizeof kMark);
  bytes.replace(0, sizeof kMark, sizeof kMark, '\0');
  if (writeAll(g_fd, bytes, 0) && writeAll(g_fd, mark, 0)) return true;
  finish();
  return false;
}

bool finish() {
  g_prepared = false;
  // Removing the journal is what ends it; only where it cannot be removed is it disarmed, so that
  // a journal that outlived its write does not undo it at the next writer.
  if (::unlink(journalPath().c_str()) == 0 || errno == ENOENT) {
    keep();
    return true;
  }
  bool disarmed = g_fd < 0 || writeAll(g_fd, std::string(sizeof kMark, '\0'), 0);
  keep();
  return disarmed;
}

void keep() {
  g_prepared = false;
  if (g_fd >= 0) ::close(g_fd);
  g_fd = -1;
}

void release() {
  if (!g_prepared) return;
  ::unlink(journalPath().c_str());
  keep();
}

Undo rollBack(const Journal& j, int tablesBegun) {
  // The tables first: the engine checks the slip's record number against KANRI record 4's count,
  // which still counts a new slip until the records are put back.
  for (int t = std::min(tablesBegun, 5) - 1; t >= 0; --t) {
    const TableUndo& u = j.tables[static_cast<std::size_t>(t)];
    if (!u.touched) continue;
    idx::Table table = idx::slipTable(t, false);
    if (t == 0) table.order = j.denpyoNoKind == 0 ? idx::Order::Numeric : idx::Order::Text;
    bool ok = u.hadEntry ? idx::put(table, u.entry) : idx::remove(table, j.recNo);
    // A table the engine finds damaged cannot be undone entry by entry; the records are still put
    // back, and the table waits for the key rebuild. Only a write that could not be made is tried
    // again by the next writer.
    if (!ok && idx::lastFault() == idx::Fault::Io) return Undo::Failed;
  }
  RetryRule rule;
  for (auto w = j.writes.rbegin(); w != j.writes.rend(); ++w) {
    if (rule.put(Gbl_FileNo[w->slot], w->rec, w->before.data(), w->before.size()) != 0)
      return Undo::Failed;
  }
  for (const FileLength& l : j.lengths) {
    plat::RecordFile* f = fileOf(Gbl_FileNo[l.slot]);
    if (!f) return Undo::Failed;
    if (f->size() > l.bytes && f->truncate(l.bytes) != plat::kErrNone) return Undo::Failed;
  }
  return Undo::Done;
}

bool recoverLeftover() {
  const std::string path = journalPath();
  keep();
  // Where there is no journal, the writer's own is made at once (empty, so it does not count).
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    g_fd = fd;
    g_prepared = true;
    return true;
  }
  std::string bytes;
  bool exists = false;
  if (!readWhole(path, bytes, exists)) return false;
  if (!exists) return true;
  Journal j;
  // Cut short before its mark: nothing was written after it.
  if (!decode(bytes, j)) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  RetryRule rule;
  for (const RecordWrite& w : j.writes) {
    std::string now;
    if (!readRecord(w.slot, w.rec, w.after.size(), now, rule)) return false;
    if (now != w.before && now != w.after) return ::unlink(path.c_str()) == 0;  // other files now
  }
  if (rollBack(j) != Undo::Done) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace slipjournal
