#include "customer_ledger/shared/ledger_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/foundation/filesets.h"
#include "common/foundation/slots.h"

namespace ledger {
namespace {

constexpr char kMark[8] = {'L', 'J', 'N', 'L', '0', '0', '0', '1'};
constexpr std::size_t kHeadBytes = sizeof kMark + 8;  // mark, body length, body checksum
constexpr std::size_t kEntryBytes = idx::kEntrySize;

struct Length {
  int slot = 0;
  std::int64_t bytes = 0;
};
struct Write {
  int slot = 0;
  std::int64_t rec = 0;
  std::string before, after;
};
struct Journal {
  Book book = Book::Customers;
  std::int32_t recNo = 0;
  std::vector<Length> lengths;
  std::vector<Write> writes;
  std::vector<WritePlan::Entry> entries;  // only t, hadEntry and oldEntry are kept
};

int g_faultStep = 0;
bool g_faultCrash = false;

// False when the injected fault strikes at this step.
bool stepAllowed(int step) {
  if (step != g_faultStep) return true;
  if (g_faultCrash) ::_exit(0);
  return false;
}

int tableCount(Book b) { return b == Book::Customers ? 3 : 4; }
bool isKanriSlot(int slot) { return slot == SLOT_KANRI || slot == SLOT_KANRI + SLOT_WRITE; }

std::uint32_t checksum(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

template <class T>
void put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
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

std::string encode(const Journal& j) {
  std::string body;
  put(body, static_cast<std::uint8_t>(j.book));
  put(body, j.recNo);
  put(body, static_cast<std::uint32_t>(j.lengths.size()));
  for (const Length& l : j.lengths) {
    put(body, static_cast<std::int32_t>(l.slot));
    put(body, l.bytes);
  }
  put(body, static_cast<std::uint32_t>(j.writes.size()));
  for (const Write& w : j.writes) {
    put(body, static_cast<std::int32_t>(w.slot));
    put(body, w.rec);
    put(body, static_cast<std::uint32_t>(w.after.size()));
    body += w.before;
    body += w.after;
  }
  put(body, static_cast<std::uint32_t>(j.entries.size()));
  for (const WritePlan::Entry& e : j.entries) {
    put(body, static_cast<std::int32_t>(e.t));
    put(body, static_cast<std::uint8_t>(e.hadEntry));
    if (e.hadEntry) {
      std::string old = e.oldEntry;
      old.resize(kEntryBytes, '\0');
      body += old;
    }
  }
  std::string out(kMark, sizeof kMark);
  put(out, static_cast<std::uint32_t>(body.size()));
  put(out, checksum(body));
  return out + body;
}

// Every slot, record and table of a journal is checked before anything is read through it, so that
// a damaged file can never lead a write astray.
bool decode(const std::string& bytes, Journal& j) {
  j = Journal{};
  if (bytes.size() < kHeadBytes || std::memcmp(bytes.data(), kMark, sizeof kMark) != 0) return false;
  Reader head(std::string_view(bytes).substr(sizeof kMark, 8));
  std::uint32_t bodyLen = 0, sum = 0;
  head.value(bodyLen);
  head.value(sum);
  const std::string_view body = std::string_view(bytes).substr(kHeadBytes);
  if (body.size() != bodyLen || checksum(body) != sum) return false;
  Reader r(body);
  std::uint8_t book = 0;
  std::uint32_t n = 0;
  if (!r.value(book) || book > 1 || !r.value(j.recNo) || j.recNo < 1 || !r.value(n)) return false;
  j.book = static_cast<Book>(book);
  const auto validSlot = [](std::int32_t slot) {
    return slot >= 0 && slot < static_cast<std::int32_t>(Gbl_FileNo.size()) && slotRecordLength(slot) > 0;
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    std::int32_t slot = 0;
    Length l;
    if (!r.value(slot) || !r.value(l.bytes) || !validSlot(slot) || l.bytes < 0) return false;
    l.slot = slot;
    j.lengths.push_back(l);
  }
  if (!r.value(n)) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::int32_t slot = 0;
    std::uint32_t len = 0;
    Write w;
    if (!r.value(slot) || !r.value(w.rec) || !r.value(len) || !validSlot(slot) || w.rec < 1 || len == 0 ||
        len > static_cast<std::uint32_t>(slotRecordLength(slot)) || !r.bytes(w.before, len) || !r.bytes(w.after, len))
      return false;
    w.slot = slot;
    j.writes.push_back(std::move(w));
  }
  if (!r.value(n)) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::int32_t t = 0;
    std::uint8_t had = 0;
    WritePlan::Entry e;
    if (!r.value(t) || t < 0 || t >= tableCount(j.book) || !r.value(had) || had > 1) return false;
    e.t = t;
    e.hadEntry = had != 0;
    if (e.hadEntry && !r.bytes(e.oldEntry, kEntryBytes)) return false;
    j.entries.push_back(std::move(e));
  }
  return r.atEnd();
}

bool writeAll(int fd, std::string_view bytes, off_t at) {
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

// Writes the journal and flushes it; the mark goes last, so a journal cut short does not count.
bool begin(const Journal& j, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::string bytes = encode(j);
  const std::string mark = bytes.substr(0, sizeof kMark);
  bytes.replace(0, sizeof kMark, sizeof kMark, '\0');
  const bool ok = writeAll(fd, bytes, 0) && ::fdatasync(fd) == 0 && writeAll(fd, mark, 0) && ::fdatasync(fd) == 0;
  ::close(fd);
  if (!ok) ::unlink(path.c_str());
  return ok;
}

bool removeJournal(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool readRecord(int slot, std::int64_t rec, std::size_t len, std::string& out, RetryRule& rule) {
  out.assign(len, '\0');
  return rule.get(Gbl_FileNo[slot], rec, out.data(), len) == 0;
}

// Puts back what the journal's writer did; entriesBegun = how many table steps it had begun.
bool rollBack(const Journal& j, std::size_t entriesBegun) {
  // The tables first: the engine checks the record number against the ledger's count, which still
  // counts a new record until the records are put back.
  for (std::size_t i = std::min(entriesBegun, j.entries.size()); i-- > 0;) {
    const WritePlan::Entry& e = j.entries[i];
    const idx::Table table = tableOf(j.book, e.t);
    const bool ok = e.hadEntry ? idx::put(table, e.oldEntry) : idx::remove(table, j.recNo);
    // A table the engine finds damaged cannot be undone entry by entry; the records are still put
    // back and the table waits for the key rebuild. A write that could not be made is tried again.
    if (!ok && idx::lastFault() == idx::Fault::Io) return false;
  }
  RetryRule rule;
  for (auto w = j.writes.rbegin(); w != j.writes.rend(); ++w)
    if (rule.put(Gbl_FileNo[w->slot], w->rec, w->before.data(), w->before.size()) != 0) return false;
  for (const Length& l : j.lengths) {
    plat::RecordFile* f = fileOf(Gbl_FileNo[l.slot]);
    if (!f) return false;
    if (f->size() > l.bytes && f->truncate(l.bytes) != plat::kErrNone) return false;
  }
  return true;
}

}  // namespace

WriteLock::~WriteLock() {
  if (locked_) {
    std::int16_t err = 0;
    Fnc_RecordUnlock(Gbl_FileNo[SLOT_KANRI + SLOT_WRITE], record_, err);
  }
  close_();
  Fnc_CloseKanriWriteFile();
}

bool WriteLock::take() {
  if (!Fnc_OpenKanriWriteFile() || !open_()) return false;
  std::int16_t err = 0;
  locked_ = Fnc_RecordLock(Gbl_FileNo[SLOT_KANRI + SLOT_WRITE], record_, err);
  return locked_;
}

idx::Table tableOf(Book book, int t) {
  return book == Book::Customers ? idx::customerTable(t, true) : idx::productTable(t, true);
}

std::string journalPath(const std::string& masterPath, const char* name) {
  const std::size_t slash = masterPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : masterPath.substr(0, slash);
  return folder + "/" + name;
}

bool commitPlan(const WritePlan& plan, const std::string& journal) {
  Journal j;
  j.book = plan.book;
  j.recNo = plan.recNo;
  RetryRule rule;
  // Every file the write may grow: the master files, and the three files of each table touched,
  // which the undo through the engine leaves longer than they were.
  std::vector<int> growing;
  for (const WritePlan::Record& r : plan.records)
    if (!isKanriSlot(r.slot)) growing.push_back(r.slot);
  for (const WritePlan::Entry& e : plan.entries) {
    const idx::Table t = tableOf(plan.book, e.t);
    growing.insert(growing.end(), {t.tableSlot, t.mirrorSlot, t.dirSlot});
  }
  for (int slot : growing) {
    if (std::any_of(j.lengths.begin(), j.lengths.end(), [&](const Length& l) { return l.slot == slot; })) continue;
    plat::RecordFile* f = fileOf(Gbl_FileNo[slot]);
    const std::int64_t bytes = f ? f->size() : -1;
    if (bytes < 0) return false;
    j.lengths.push_back({slot, bytes});
  }
  for (const WritePlan::Record& r : plan.records) {
    Write w{r.slot, r.rec, {}, r.bytes};
    if (!readRecord(r.slot, r.rec, r.bytes.size(), w.before, rule)) return false;
    j.writes.push_back(std::move(w));
  }
  for (const WritePlan::Entry& e : plan.entries) j.entries.push_back({e.t, {}, e.hadEntry, e.oldEntry});
  int step = 1;
  if (!stepAllowed(step++) || !begin(j, journal)) return false;

  const auto undo = [&](std::size_t entriesBegun) {
    if (rollBack(j, entriesBegun)) removeJournal(journal);
    return false;
  };
  for (const WritePlan::Record& r : plan.records) {
    // A master file grows by blank records up to the one written; KANRI is never padded.
    if (!stepAllowed(step++)) return undo(0);
    if (!isKanriSlot(r.slot) && !Fnc_PadRandomFile(r.slot, r.rec)) return undo(0);
    if (rule.put(Gbl_FileNo[r.slot], r.rec, r.bytes.data(), r.bytes.size()) != 0) return undo(0);
  }
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const WritePlan::Entry& e = plan.entries[i];
    if (!stepAllowed(step++) || !idx::put(tableOf(plan.book, e.t), e.entry)) return undo(i + 1);
  }
  // Removing the journal is what ends the write; one that cannot be removed would undo it later.
  if (!removeJournal(journal)) return undo(plan.entries.size());
  return true;
}

void injectFault(int step, bool crash) {
  g_faultStep = step;
  g_faultCrash = crash;
}

bool recoverLeftover(const std::string& journal) {
  std::string bytes;
  bool exists = false;
  if (!readWhole(journal, bytes, exists)) return false;
  if (!exists) return true;
  Journal j;
  if (!decode(bytes, j)) {
    // Cut short before its mark (nothing was written after it) or damaged: kept aside for a look,
    // never applied.
    if (bytes.size() >= sizeof kMark && std::memcmp(bytes.data(), kMark, sizeof kMark) == 0)
      return ::rename(journal.c_str(), (journal + ".bad").c_str()) == 0;
    return removeJournal(journal);
  }
  RetryRule rule;
  for (const Write& w : j.writes) {
    std::string now;
    if (!readRecord(w.slot, w.rec, w.after.size(), now, rule)) return false;
    // Neither the old nor the new bytes: the files were restored or initialised since.
    if (now != w.before && now != w.after) return removeJournal(journal);
  }
  if (!rollBack(j, j.entries.size())) return false;
  return removeJournal(journal);
}

}  // namespace ledger
