#include "slip_entry/core/slip_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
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

bool noteLength(Journal& j, int slot) {
  plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
  std::int64_t bytes = f ? f->size() : -1;
  if (bytes < 0) return false;
  j.lengths.push_back({slot, bytes});
  return true;
}

bool apply(const Journal& j, RetryRule& rule) {
  // Per file, the records known to be whole: all but a last one that may be short, then every
  // record written. Only a record past them needs the file grown with blank records first.
  std::map<int, std::int64_t> whole;
  for (const RecordWrite& w : j.writes) {
    auto it = whole.find(w.slot);
    if (it == whole.end()) {
      plat::RecordFile* f = fileOf(Gbl_FileNo[w.slot]);
      if (!f) return false;
      it = whole.emplace(w.slot, std::max<std::int64_t>(0, f->recordCount() - 1)).first;
    }
    if (w.rec > it->second + 1 && !Fnc_PadRandomFile(w.slot, w.rec)) return false;
    if (rule.put(Gbl_FileNo[w.slot], w.rec, w.after.data(), w.after.size()) != 0) return false;
    it->second = std::max(it->second, w.rec);
  }
  return true;
}

bool begin(const Journal& j) {
  if (g_fd >= 0) ::close(g_fd);
  g_fd = ::open(journalPath().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
  // The mark goes first: a journal that outlived its write would undo it at the next writer.
  bool disarmed = g_fd < 0 || writeAll(g_fd, std::string(sizeof kMark, '\0'), 0);
  if (g_fd >= 0) ::close(g_fd);
  g_fd = -1;
  if (::unlink(journalPath().c_str()) == 0 || errno == ENOENT) return true;
  return disarmed;
}

void keep() {
  if (g_fd >= 0) ::close(g_fd);
  g_fd = -1;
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
