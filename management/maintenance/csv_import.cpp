#include "management/maintenance/csv_import.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/kanri_file.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/slots.h"
#include "common/index/rebuild_mark.h"
#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"
#include "platform/core/sjis.h"
#include "platform/core/sleep.h"

namespace {

constexpr int kKanriWrite = SLOT_KANRI + SLOT_WRITE;
constexpr std::int32_t kLastAutoNumber = 99'999'999;

struct Kind {
  idx::Ledger ledger;
  std::int32_t countRec;
  bool (*openWrite)();
  bool (*closeWrite)();
  std::vector<int> masters;  // write bank: the master file(s) a record is written to, first the numbered one
};

const Kind& kindOf(int kind) {
  static const Kind products{idx::Ledger::Products, KanriRec_Syouhin, Fnc_OpenSyouhinWriteFiles, Fnc_CloseSyouhinWriteFiles,
                             {SLOT_GOODS + SLOT_WRITE}};
  static const Kind customers{idx::Ledger::Customers, KanriRec_Tokuisaki, Fnc_OpenTokuisakiWriteFiles, Fnc_CloseTokuisakiWriteFiles,
                              {SLOT_TOKUI + SLOT_WRITE, SLOT_TOKUI2 + SLOT_WRITE}};
  return kind == kCsvCustomers ? customers : products;
}

// The numbers stored in the ledger, as the import compares them: texts cut at a NUL and trimmed (1
// and 0001 differ). Every number the import stores is ASCII of at most eight bytes (numeric text or
// an automatic number), so a stored number of other bytes can never be one of them and is not kept.
class TakenNumbers {
 public:
  void reserve(std::size_t n) { set_.reserve(n); }
  void add(std::string_view number) {
    std::uint64_t k = 0;
    if (keyOf(number, k)) set_.insert(k);
  }
  bool has(std::string_view number) const {
    std::uint64_t k = 0;
    return keyOf(number, k) && set_.count(k) != 0;
  }

 private:
  // The bytes themselves (no NUL among them, so texts of different lengths differ).
  static bool keyOf(std::string_view number, std::uint64_t& k) {
    if (number.size() > sizeof k) return false;
    for (char c : number)
      if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) return false;
    k = 0;
    std::memcpy(&k, number.data(), number.size());
    return true;
  }
  std::unordered_set<std::uint64_t> set_;
};

// Records appended to a master file from record `first` on, written a piece at a time: each record
// in its whole slot (its bytes, zeros behind them), the last one only as long as its type, as
// writing the records one by one leaves the file. A file shorter than its count is first padded
// with blank records, as a single save pads it.
class MasterAppend {
 public:
  MasterAppend(int slot, std::int64_t first) : slot_(slot), next_(first) {
    const int len = slotRecordLength(slot);
    recLen_ = len > 0 ? static_cast<std::size_t>(len) : 0;
  }
  bool add(std::string_view record, RetryRule& rule) {
    if (recLen_ == 0 || record.size() > recLen_) return false;
    if (piece_.size() + recLen_ > kPiece && !write(piece_.size(), rule)) return false;
    const std::size_t at = piece_.size();
    piece_.resize(at + recLen_, '\0');
    std::memcpy(piece_.data() + at, record.data(), record.size());
    lastSize_ = record.size();
    return true;
  }
  // The records not yet written, then the file flushed; cut behind the last one when asked.
  bool finish(RetryRule& rule, bool cut) {
    if (!piece_.empty() && !write(piece_.size() - recLen_ + lastSize_, rule)) return false;
    plat::RecordFile* f = fileOf(Gbl_FileNo[slot_]);
    if (!f) return false;
    if (cut) {
      const std::int64_t end = next_ == 1 ? 0 : (next_ - 2) * static_cast<std::int64_t>(recLen_) + static_cast<std::int64_t>(lastSize_);
      if (f->truncate(end) != 0) return false;
    }
    return plat::fs().dataSync(f->descriptor()) == plat::kErrNone;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  bool write(std::size_t len, RetryRule& rule) {
    plat::RecordFile* f = fileOf(Gbl_FileNo[slot_]);
    if (!f || (!padded_ && !Fnc_PadRandomFile(slot_, next_))) return false;
    padded_ = true;
    if (rule.run([&] { return f->write(next_, piece_.data(), len); }) != 0) return false;
    next_ += static_cast<std::int64_t>(piece_.size() / recLen_);
    piece_.clear();
    return true;
  }
  int slot_;
  std::size_t recLen_ = 0, lastSize_ = 0;
  std::int64_t next_;
  bool padded_ = false;
  std::string piece_;
};

// The run's write of the ledger, from taking its lock to letting it go: the stored records' fields
// and numbers, and the new records appended behind them.
struct LedgerAppend {
  const Kind& kind;
  LedgerFields fields;
  TakenNumbers taken;
  std::int32_t count = 0;  // the ledger's records before the run
  bool emptied = false;    // initialised: the master files end where the new records end
  bool damaged = false;    // a master file holds fewer records than the count
  std::vector<MasterAppend> masters;
  RetryRule rule;  // one budget for the run's own reads and writes

  explicit LedgerAppend(const Kind& k) : kind(k), fields(k.ledger) {}

  // The stored records' fields, read under the lock. False when a read failed, or (damaged) when a
  // master file has lost records.
  bool readStored(std::size_t lines) {
    Typ_Kanri c;
    if (records::readAt(kKanriWrite, kind.countRec, c, rule) != 0) return false;
    // A master file shorter than the count has lost records (a copy cut short, a disk that lost
    // its blocks): they would read as blank records, the file be padded with blanks behind them
    // and the import reported done over the loss. A negative count is no count a program stored:
    // taken for none, the new records would be written over the stored ones. Only a restore
    // mends either.
    if (!countedMastersHold(kind.countRec, c, SLOT_WRITE)) {
      damaged = true;
      return false;
    }
    if (c.Value1[0] > INT32_MAX - static_cast<std::int64_t>(lines)) return false;
    count = c.Value1[0];
    fields.reserve(static_cast<std::size_t>(count) + lines);
    taken.reserve(static_cast<std::size_t>(count) + lines);
    constexpr std::size_t kRun = 4096;
    for (std::size_t n = 0; n < static_cast<std::size_t>(count);) {
      const std::size_t run = std::min(kRun, static_cast<std::size_t>(count) - n);
      if (fields.read(kind.masters.front(), run, rule) != run) return false;
      n += run;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) taken.add(fields.number(i));
    for (const int m : kind.masters) masters.emplace_back(m, std::int64_t{count} + 1);
    return true;
  }

  // The count and its record's other values set to 0 and flushed; the master files are overwritten
  // from their first record and cut where the new records end.
  bool emptyLedger(std::size_t lines) {
    fields.reserve(lines);
    taken.reserve(lines);
    Typ_Kanri c;
    if (records::readAt(kKanriWrite, kind.countRec, c, rule) != 0) return false;
    c.Value1.fill(0);
    plat::RecordFile* kanri = fileOf(Gbl_FileNo[kKanriWrite]);
    if (!kanri || records::writeAt(kKanriWrite, kind.countRec, c, rule) != 0 ||
        plat::fs().dataSync(kanri->descriptor()) != plat::kErrNone)
      return false;
    emptied = true;
    for (const int m : kind.masters) masters.emplace_back(m, 1);
    return true;
  }

  // The number field made free: false (and why) when it is taken and no automatic number is left.
  bool freeNumber(codec::Text& field, CsvNumbering& n, CsvSkip& why) const {
    for (;;) {
      const std::string number = Fnc_CutAtNulAndTrim(field, 1);
      field = number;
      if (!taken.has(number)) return true;
      if (!n.automatic) {
        why = CsvSkip::NumberTaken;
        return false;
      }
      if (n.counter >= kLastAutoNumber) {
        why = CsvSkip::NoFreeNumber;
        return false;
      }
      ++n.counter;
      field = csvAutoNumber(n, kind.ledger == idx::Ledger::Products);
    }
  }

  // The next record, its master record(s) in the order of the kind's masters. False when a write failed.
  bool append(std::string_view number, const std::vector<std::string>& records) {
    taken.add(number);
    fields.add(records.front());
    for (std::size_t i = 0; i < records.size(); ++i)
      if (!masters[i].add(records[i], rule)) return false;
    return true;
  }

  std::int32_t stored() const { return static_cast<std::int32_t>(fields.size()) - count; }

  // The new records on the disk, then the count that makes them part of the ledger.
  bool finishRecords() {
    for (MasterAppend& m : masters)
      if (!m.finish(rule, emptied)) return false;
    if (stored() == 0) return true;
    Typ_Kanri c;
    if (records::readAt(kKanriWrite, kind.countRec, c, rule) != 0) return false;
    c.Value1[0] = static_cast<std::int32_t>(fields.size());
    return records::writeAt(kKanriWrite, kind.countRec, c, rule) == 0;
  }

  std::vector<int> writtenSlots() const {
    std::vector<int> slots = ledgerTableSlots(kind.ledger);
    slots.insert(slots.end(), kind.masters.begin(), kind.masters.end());
    return slots;
  }
};

// Writing a product (customer) of a line: its number made free, then its record appended. False,
// with why, when the line is passed over; a failed write ends the run (failed).
bool Fnc_SyouhinWrite(LedgerAppend& w, Typ_Syouhin product, CsvNumbering& n, CsvSkip& why, bool& failed) {
  if (!w.freeNumber(product.SyouhinNo, n, why)) return false;
  failed = !w.append(product.SyouhinNo, {codec::encode(product)});
  return !failed;
}

bool Fnc_CustomerWrite(LedgerAppend& w, CsvCustomer customer, CsvNumbering& n, CsvSkip& why, bool& failed) {
  if (!w.freeNumber(customer.first.TokuisakiNo, n, why)) return false;
  failed = !w.append(customer.first.TokuisakiNo, {codec::encode(customer.first), codec::encode(customer.second)});
  return !failed;
}

// A clerk's save holds the ledger's lock for a moment; an import that gave up at once would be
// refused whenever one happened to be saving. So the lock is tried again after pauses growing from
// the retry wait to a tenth of a second, some three seconds in all.
template <class Take>
bool waitingFor(Take take) {
  constexpr int kWaitMs = 3000, kLongestPause = 100;
  int pause = std::max<int>(Gbl_RetryWait, 1);
  for (int waited = 0;; waited += pause, pause = std::min(2 * pause, kLongestPause)) {
    if (take()) return true;
    if (waited >= kWaitMs) return false;
    plat::sleepMs(pause);
  }
}

// The kind's files, for the initialisation's test that no other program has one open.
std::vector<std::string> filesOf(const Kind& k) {
  std::vector<std::string> files;
  auto add = [&](const auto& paths) { files.insert(files.end(), paths.begin(), paths.end()); };
  if (k.ledger == idx::Ledger::Products) {
    files.push_back(Gbl_GoodsPath);
    add(Gbl_GoodsTablePath), add(Gbl_GoodsMirrorPath), add(Gbl_GoodsRecordPath);
  } else {
    files = {Gbl_TokuiPath, Gbl_Tokui2Path};
    add(Gbl_TokuiTablePath), add(Gbl_TokuiMirrorPath), add(Gbl_TokuiRecordPath);
  }
  return files;
}

// Lines cut one at a time (csvLines' rule). Each line's end is found where it lies: LF, or CR LF
// taken as one end; a CR alone ends a line only in a file whose lines never end in a bare LF.
class LineCutter {
 public:
  explicit LineCutter(std::string_view bytes) : bytes_(bytes), ends_(hasBareLf(bytes) ? "\n" : "\r\n") {}
  bool next(std::string_view& line) {
    if (at_ >= bytes_.size()) return false;
    const std::size_t start = at_;
    std::size_t stop = bytes_.find_first_of(ends_, start);
    if (stop == std::string_view::npos) {
      line = bytes_.substr(start);
      at_ = bytes_.size();
      return true;
    }
    if (bytes_[stop] == '\r') {  // a CR alone, or the CR of CR LF
      at_ = stop + 1 < bytes_.size() && bytes_[stop + 1] == '\n' ? stop + 2 : stop + 1;
    } else {
      at_ = stop + 1;
      if (stop > start && bytes_[stop - 1] == '\r') --stop;
    }
    line = bytes_.substr(start, stop - start);
    return true;
  }

 private:
  static bool hasBareLf(std::string_view b) {
    for (std::size_t i = b.find('\n'); i != std::string_view::npos; i = b.find('\n', i + 1))
      if (i == 0 || b[i - 1] != '\r') return true;
    return false;
  }
  std::string_view bytes_;
  std::string_view ends_;
  std::size_t at_ = 0;
};

// Whether a line's bytes end inside a quoted field, the line begun inside one (it goes on with a
// cell of the line before) or not. A quote at a field's start opens the field, a doubled quote
// inside stands for itself and a single one closes it, as a spreadsheet writes its cells; any
// other quote is a character of its field. (Neither the quote nor the comma is ever the second
// byte of a double-byte character.)
bool endsInsideQuotes(std::string_view line, bool inside) {
  bool fieldStart = !inside;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inside) {
      if (c != '"') continue;
      if (i + 1 < line.size() && line[i + 1] == '"') ++i;
      else inside = false;
    } else if (c == ',') {
      fieldStart = true;
    } else {
      inside = c == '"' && fieldStart;
      fieldStart = false;
    }
  }
  return inside;
}

// For each line of the file, whether a quoted field runs through it, from the line it opens in to
// the line that closes it: a line break inside a cell (an address on two lines, as a spreadsheet
// writes it) cuts its record apart, the first part without any column behind the cell, the second
// no record at all, which automatic numbering would store all the same. Such lines are passed over
// and named. A quote that no later line closes is a slip of its own line alone: the lines after it
// are read as they stand.
std::vector<bool> linesInQuotes(std::string_view bytes) {
  std::vector<bool> opens, staysOpen;
  LineCutter cut(bytes);
  for (std::string_view line; cut.next(line);) {
    opens.push_back(endsInsideQuotes(line, false));
    staysOpen.push_back(endsInsideQuotes(line, true));
  }
  const std::size_t n = opens.size();
  std::vector<bool> in(n, false);
  std::size_t neverClosedAfter = n;  // no line behind this one closes a quote
  for (std::size_t k = 0; k < n; ++k) {
    if (!opens[k]) continue;
    std::size_t j = k + 1;
    if (j < neverClosedAfter)
      while (j < n && staysOpen[j]) ++j;
    if (j >= neverClosedAfter || j == n) {
      neverClosedAfter = std::min(neverClosedAfter, k + 1);
      in[k] = true;
      continue;
    }
    std::fill(in.begin() + static_cast<std::ptrdiff_t>(k), in.begin() + static_cast<std::ptrdiff_t>(j + 1), true);
    k = j;
  }
  return in;
}

// A line of nothing but half-width blanks and tabs: what an editor or a spreadsheet leaves at the
// end of a file, or a file holds that was saved empty.
bool blankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// True when a line of the file reads as a record of the kind, numbered as the run numbers it:
// into an emptied ledger, where no number is taken, the run stores it. Else every line is in
// notStored with its reason, as the run would report it, and blankOnly tells whether each of them
// was a blank line (or there were none).
bool holdsARecord(std::string_view bytes, const std::vector<bool>& inQuotes, const CsvImportOptions& o,
                  std::vector<std::pair<std::int32_t, CsvSkip>>& notStored, bool& blankOnly) {
  CsvNumbering n;
  n.automatic = o.automatic;
  n.winfo = o.winfo;
  blankOnly = true;
  LineCutter cut(bytes);
  std::string_view line;
  for (std::int32_t lineNo = 1; cut.next(line); ++lineNo) {
    if (o.skipFirst && lineNo == 1) continue;
    blankOnly = blankOnly && blankLine(line);
    if (inQuotes[static_cast<std::size_t>(lineNo - 1)]) {
      notStored.push_back({lineNo, CsvSkip::OpenQuote});
      continue;
    }
    const std::string text = csvLineText(line);
    CsvSkip why{};
    if (o.kind == kCsvProducts ? csvProductLine(text, n, &why).has_value() : csvCustomerLine(text, n, &why).has_value())
      return true;
    notStored.push_back({lineNo, why});
  }
  return false;
}

}  // namespace

CsvText csvTextOf(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return CsvText::Utf16;
  if (bytes.starts_with("\xEF\xBB\xBF")) return CsvText::Utf8;
  // The head's NULs: all on one side of their pairs, and at least one pair in eight (a line of
  // full-width text still has its commas, digits and line end).
  const std::string_view head = bytes.substr(0, std::size_t{1} << 16);
  std::size_t nuls[2] = {0, 0};
  for (std::size_t i = 0; i < head.size(); ++i)
    if (head[i] == '\0') ++nuls[i % 2];
  const std::size_t oneSide = std::max(nuls[0], nuls[1]), pairs = head.size() / 2;
  if (oneSide >= 2 && std::min(nuls[0], nuls[1]) == 0 && oneSide * 8 >= pairs) return CsvText::Utf16;
  bool wide = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 0 || i + len > bytes.size()) return CsvText::ShiftJis;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return CsvText::ShiftJis;
    // Overlong forms and surrogates are no UTF-8.
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F) || (b == 0xF0 && second < 0x90) ||
        (b == 0xF4 && second > 0x8F))
      return CsvText::ShiftJis;
    wide = true;
    i += len;
  }
  return wide ? CsvText::Utf8 : CsvText::ShiftJis;
}

std::vector<std::string_view> csvLines(std::string_view bytes) {
  std::vector<std::string_view> out;
  LineCutter cut(bytes);
  for (std::string_view line; cut.next(line);) out.push_back(line);
  return out;
}

std::string csvLineText(std::string_view line) {
  std::string text = plat::sjis::decode(line);
  std::erase(text, '\0');
  return text;
}

CsvImportReport Fnc_InportData(const std::string& path, const CsvImportOptions& o, RebuildProgress& progress,
                               const std::function<void(int line)>& lineShown) {
  CsvImportReport report;
  auto ended = [&](CsvImport result) {
    report.result = result;
    return report;
  };
  bool isFile = false;
  // Only a plain file (or a link to one) is a file to read: opening a pipe would wait for a writer
  // for ever, the window frozen.
  plat::PathInfo pi;
  if (path.empty() || !Fnc_PathExists(path, isFile) || !isFile || plat::fs().info(path, pi) != plat::kErrNone ||
      !pi.isFile)
    return ended(CsvImport::NoFile);
  // Read whole before anything changes: an unreadable file must not leave the ledger emptied.
  // The clerk's own file, from anywhere: a link to it is followed, as it is no file of the folder.
  // A file larger than any CSV is refused before its bytes are read into memory.
  std::string bytes;
  if (const int rc = plat::fs().readWhole(path, bytes, plat::kOpenFollowLink, kMaxCsvBytes); rc != plat::kErrNone)
    return ended(rc == plat::kErrOther + EFBIG ? CsvImport::TooLarge : CsvImport::Failed);
  // A file in other characters than Shift-JIS would be stored as other names altogether, and an
  // initialisation would empty the ledger for them.
  report.text = csvTextOf(bytes);
  if (report.text != CsvText::ShiftJis) return ended(CsvImport::NotShiftJis);
  // A run changes the ledger only for a file that holds a line it can store. A file of the other
  // kind, of refused lines alone, or with no line at all (empty, or blank lines only) leaves the
  // ledger as it was, in either mode: an initialisation would empty it for nothing, and an import
  // that adds would write its tables afresh and report the data imported. The clerk is told that
  // nothing could be imported, with the refused lines named; blank lines are no data to name.
  const std::vector<bool> inQuotes = linesInQuotes(bytes);
  if (bool blankOnly = true; !holdsARecord(bytes, inQuotes, o, report.notStored, blankOnly)) {
    if (blankOnly) report.notStored.clear();
    return ended(CsvImport::NothingStored);
  }
  report.notStored.clear();
  const Kind& k = kindOf(o.kind);
  // An initialisation empties the kind's files, which another program must not have open: it
  // would go on showing or writing records that are gone. (Tested before this run opens them.)
  if (o.initialise)
    for (const std::string& f : filesOf(k))
      if (plat::isFileInUse(f)) return ended(CsvImport::InUse);
  // The management set and the kind's read set are open for the run, as its records' entries take
  // the cleared entry of a program that has them open.
  Fnc_OpenKanriFiles();
  k.ledger == idx::Ledger::Products ? Fnc_OpenSyouhinFiles() : Fnc_OpenTokuisakiFiles();
  // Opening them redid what their logs held of writers that are gone; one found damaged was set
  // aside and its ledger marked.
  report.journalDamaged = takeJournalSetAside();
  // The write itself: the ledger's lock held from reading its records to the last flush.
  std::int16_t err = 0;
  const bool opened = k.openWrite() && Fnc_OpenKanriWriteFile();
  const bool locked = opened && waitingFor([&] { return Fnc_RecordLock(Gbl_FileNo[kKanriWrite], k.countRec, err); });
  auto release = [&] {
    if (locked) Fnc_RecordUnlock(Gbl_FileNo[kKanriWrite], k.countRec, err);
    k.closeWrite();
    Fnc_CloseKanriWriteFile();
    Fnc_CloseAllFiles();
  };
  // From the first change to the last flush the ledger's tables are not whole: a program stopped
  // on the way leaves them marked for a rebuild.
  idx::RebuildMark mark(k.ledger);
  if (!locked || !mark.set()) {
    release();
    return ended(opened && !locked ? CsvImport::Locked : CsvImport::Failed);
  }
  report.marked = true;
  // A save cut short is made whole first: its record must not be counted or indexed half written;
  // and the import writes outside the log, so the log is flushed and emptied before it, or a later
  // recovery would write old records into the new files. A log that fails its check is set aside;
  // the tables are made afresh from the master file.
  const journal::Status left = journal::recoverHeld(idx::ledgerJournal(k.ledger));
  if (left == journal::Status::Damaged) report.journalDamaged = true;
  if (left == journal::Status::Failed) {
    release();
    return ended(CsvImport::Failed);
  }

  const std::size_t lines = inQuotes.size();
  LedgerAppend w(k);
  // An initialisation sets the count to 0, on the disk before the first record is overwritten: a
  // run stopped among the records leaves an empty ledger (marked), never old and new records mixed.
  bool failed = o.initialise ? !w.emptyLedger(lines) : !w.readStored(lines);
  // Nothing is written over a ledger that has lost records; its mark stays, as a key rebuild over
  // such a file leaves it.
  if (w.damaged) {
    release();
    return ended(CsvImport::Damaged);
  }
  CsvNumbering n;
  n.automatic = o.automatic;
  n.winfo = o.winfo;
  const bool products = o.kind == kCsvProducts;
  LineCutter cut(bytes);
  std::string_view line;
  for (std::int32_t lineNo = 1; !failed && cut.next(line); ++lineNo) {
    if (lineShown) lineShown(lineNo);
    progress.processEvents();
    if (o.skipFirst && lineNo == 1) continue;
    if (inQuotes[static_cast<std::size_t>(lineNo - 1)]) {
      report.notStored.push_back({lineNo, CsvSkip::OpenQuote});
      continue;
    }
    const std::string text = csvLineText(line);
    CsvSkip why{};
    bool written = false;
    if (products) {
      if (auto p = csvProductLine(text, n, &why)) written = Fnc_SyouhinWrite(w, *p, n, why, failed);
    } else if (auto c = csvCustomerLine(text, n, &why)) {
      written = Fnc_CustomerWrite(w, *c, n, why, failed);
    }
    if (!written && !failed) report.notStored.push_back({lineNo, why});
  }
  bytes = {};
  failed = failed || !w.finishRecords();
  if (!failed) report.stored = w.stored();

  // The search tables of the kind made once from the whole master file.
  Gbl_ReNewStop = 0;
  if (lineShown) lineShown(0);
  const auto total = static_cast<std::int32_t>(w.fields.size());
  progress.setRange(1, total <= 1 ? 2 : total);
  failed = failed || !writeLedgerTables(w.fields, w.rule);
  if (!failed && total > 0) {
    long long shown = -1;
    showRebuildRecord(progress, products ? "商品検索キー再構築中(" : "得意先検索キー再構築中(", total, total, shown);
  }
  failed = failed || !mark.finish(w.writtenSlots());
  release();
  if (failed) return ended(CsvImport::Failed);
  report.marked = false;
  return ended(report.stored == 0 && !report.notStored.empty() ? CsvImport::NothingStored : CsvImport::Done);
}

std::string csvNotStoredText(const CsvImportReport& report, int kind, std::size_t most) {
  if (report.notStored.empty()) return {};
  struct Reason {
    CsvSkip why;
    const char* caption;
  };
  const Reason reasons[] = {
      {CsvSkip::NumberTaken, "番号が登録済み"},
      {CsvSkip::NoFreeNumber, "空いている番号がない"},
      {CsvSkip::NotNumeric, "番号が数字でない"},
      {CsvSkip::NoName, kind == kCsvCustomers ? "社名も店名もない" : "品名も規格もない"},
      {CsvSkip::TooLarge, "値が大きすぎる"},
      {CsvSkip::StrayCr, "行の中に改行文字(CR)がある"},
      {CsvSkip::OpenQuote, "引用符(\")の中に改行がある"},
  };
  std::string out = "取り込まなかった行: " + std::to_string(report.notStored.size()) + " 行";
  std::size_t shown = 0;
  for (const Reason& r : reasons) {
    std::vector<std::int32_t> lines;
    for (const auto& [line, why] : report.notStored)
      if (why == r.why) lines.push_back(line);
    if (lines.empty()) continue;
    out += "\r\n" + std::string(r.caption) + " (" + std::to_string(lines.size()) + " 行): ";
    std::size_t listed = 0;
    for (std::size_t i = 0; i < lines.size();) {
      std::size_t j = i;
      while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) ++j;
      if (i > 0) out += ", ";
      if (shown == most) {
        out += "ほか " + std::to_string(lines.size() - listed) + " 行";
        break;
      }
      out += std::to_string(lines[i]);
      if (j > i) out += "-" + std::to_string(lines[j]);
      listed += j - i + 1;
      ++shown;
      i = j + 1;
    }
  }
  return out;
}
