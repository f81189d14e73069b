#include "slip_entry/core/slip_save.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/numfmt.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/search.h"
#include "slip_entry/core/slip_calc.h"
#include "platform/core/msgbox.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_index.h"
#include "slip_entry/core/slip_journal.h"

using plat::MsgIcon;

namespace {

constexpr std::int32_t kMaxKind0Number = 99999999;
constexpr int kType1MaxLines = 6;

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// YYMM of a stored date YYYYMMDD (its characters 3 to 6); empty when the text is not such a date.
std::string yymmOf(const std::string& field) {
  std::string d = Fnc_CutAtNulAndTrim(field, 1);
  if (d.size() != 8 || !allDigits(d)) return {};
  return d.substr(2, 4);
}

// The date field that governs the own number of kinds 2 (order date) and 3 (delivery date), with
// its item number in the required-field numbering.
const std::string* governingDate(const Typ_DenpyoHead& h, int kind, std::int16_t* item = nullptr) {
  if (kind == 2) {
    if (item) *item = 14;
    return &h.HacchuDate;
  }
  if (kind == 3) {
    if (item) *item = 15;
    return &h.NouhinDate;
  }
  return nullptr;
}

int clampKind(std::int32_t v) { return v >= 0 && v <= 3 ? static_cast<int>(v) : 0; }

bool increment(std::int32_t& v, std::int32_t by = 1) {
  if (v < 0 || v > INT32_MAX - by) return false;
  v += by;
  return true;
}

// ---- own numbers of kinds 1-3 ----

// Reads the entries of table 0 in key order from the first entry of the block that holds position
// `pos` on and hands each key text to `visit` until it returns false or the table ends. The whole
// block is read, not only from pos: a zeroed entry (damage) misleads the search that found pos,
// which can land behind it and behind numbers before it, and only a read of it tells the damage.
// (Entries before the month are read only to be passed over.)
// False when a read fails or an entry names no slip.
template <class Visit>
bool walkFrom(const idx::Table& t, std::int64_t pos, Visit visit) {
  idx::Counters c;
  if (!idx::readCounters(t, c)) return false;
  if (c.blocks == 0) return true;
  std::int32_t b = 0;
  if (!idx::blockOfPosition(t, pos, b)) {
    // Behind the end of a block: that block is read as well, and the walk goes on behind it.
    if (pos <= idx::kFirstPosition || !idx::blockOfPosition(t, pos - 1, b)) return idx::lastFault() == idx::Fault::NotFound;
  }
  pos = 0;
  RetryRule rule;
  for (; b <= c.blocks; ++b, pos = 0) {
    idx::Block blk;
    if (!idx::readBlock(t, b, blk)) return false;
    const std::int64_t from = std::max(pos, blk.startPos);
    const std::int64_t count = blk.endPos - from + 1;
    if (count <= 0) continue;
    std::string bytes(static_cast<std::size_t>(count) * idx::kEntrySize, '\0');
    if (rule.get(Gbl_FileNo[t.tableSlot], from, bytes.data(), bytes.size()) != 0) return false;
    for (std::int64_t i = 0; i < count; ++i) {
      const std::string_view e = std::string_view(bytes).substr(static_cast<std::size_t>(i) * idx::kEntrySize,
                                                                idx::kEntrySize);
      // As in lastKeyNotAbove: a zeroed entry's empty key would end the month early, and the
      // serials behind it would count as free.
      if (idx::entryRecNo(t, e) < 1) return false;
      if (!visit(idx::entryKey(t, e))) return true;
    }
  }
  return true;
}

// The key of the last entry of table 0 not above `key` in the table's order; empty when there is
// none.
bool lastKeyNotAbove(const idx::Table& t, const std::string& key, std::string& out) {
  out.clear();
  idx::Counters c;
  if (!idx::readCounters(t, c)) return false;
  if (c.blocks == 0) return true;
  std::int64_t pos = 0;
  if (!idx::locate(t, key, pos)) return false;
  std::int64_t before = pos - 1;
  std::int32_t b = 0;
  if (before < idx::kFirstPosition || !idx::blockOfPosition(t, before, b)) {
    if (idx::lastFault() != idx::Fault::None && idx::lastFault() != idx::Fault::NotFound) return false;
    // pos opens a block: the entry before it ends the block before.
    if (!idx::blockOfPosition(t, pos, b)) return false;
    if (b <= 1) return true;
    idx::Block prev;
    if (!idx::readBlock(t, b - 1, prev)) return false;
    before = prev.endPos;
  }
  std::string entry;
  if (!idx::readEntry(t, before, entry)) return false;
  // An entry inside a block that names no slip is one the disk gave back as zeros: its empty key
  // would pass for a month (or a number) no slip holds, and the number would be given twice.
  if (idx::entryRecNo(t, entry) < 1) return false;
  out = idx::entryKey(t, entry);
  return true;
}

// The highest own number text of table 0 not above prefix + "9999" (the last number of that
// month, or the last one before it); empty when there is none.
bool Fnc_GetMaxDenpyoNo(const idx::Table& t, const std::string& prefix, std::string& out) {
  return lastKeyNotAbove(t, prefix + "9999", out);
}

// Whether a slip, live or deleted, holds the own number of kind 0 (table 0 in number order).
bool kind0NumberHeld(const idx::Table& t, const Currency& no, bool& held) {
  const std::string key = std::to_string(no.raw / Currency::kScale);
  std::string last;
  if (!lastKeyNotAbove(t, key, last)) return false;
  held = !last.empty() && idx::compareKeys(t, last, key) == 0;
  return true;
}

enum class Allocation { Ok, NoneFree, Failed };

std::string serial4(int serial) {
  std::string d = "000" + std::to_string(serial);
  return d.substr(d.size() - 4);
}

// Own number YYMM + serial: one above the highest serial of the month; after serial 9999 the
// lowest serial of the month that table 0 does not hold (deleted slips count as held).
Allocation yearMonthNumber(const idx::Table& t, const std::string& prefix, std::string& number) {
  std::string max;
  if (!Fnc_GetMaxDenpyoNo(t, prefix, max)) return Allocation::Failed;
  // Only a number of this month counts; anything else (an earlier month, a number of kind 0 left
  // from before the kind was changed) means the month has none yet.
  const bool ofMonth = max.size() == 8 && allDigits(max) && max.compare(0, 4, prefix) == 0;
  if (!ofMonth) {
    number = prefix + "0001";
    return Allocation::Ok;
  }
  const int serial = std::stoi(max.substr(4));
  if (serial < 9999) {
    number = prefix + serial4(serial + 1);
    return Allocation::Ok;
  }
  std::vector<bool> used(10000, false);
  std::int64_t pos = 0;
  if (!idx::locate(t, prefix, pos)) return Allocation::Failed;
  bool ok = walkFrom(t, pos, [&](const std::string& key) {
    const int c = key.compare(0, 4, prefix);
    if (c < 0) return true;   // before the month, in the block where it begins
    if (c > 0) return false;  // past the month
    if (key.size() == 8 && allDigits(key)) used[static_cast<std::size_t>(std::stoi(key.substr(4)))] = true;
    return true;
  });
  if (!ok) return Allocation::Failed;
  for (int s = 1; s <= 9999; ++s)
    if (!used[static_cast<std::size_t>(s)]) {
      number = prefix + serial4(s);
      return Allocation::Ok;
    }
  return Allocation::NoneFree;
}

void setOwnNumber(Typ_DenpyoHead& h, const std::string& number) {
  h.DenpyoNoText = number;
  h.DenpyoNo = Currency::fromUnits(digitsValue(number).value_or(0));
}

// The 伝票番号 from the own number: its digits, the last `width` of them, zero-filled on request.
std::string aiteFromOwnNumber(const Currency& no, int width, bool zeroFill) {
  std::string d = std::to_string(no.raw / Currency::kScale);
  if (zeroFill) {
    std::string z = std::string(static_cast<std::size_t>(width), '0') + d;
    return z.substr(z.size() - static_cast<std::size_t>(width));
  }
  return d.size() > static_cast<std::size_t>(width) ? d.substr(d.size() - static_cast<std::size_t>(width)) : d;
}

// ---- the save ----

// KeysDamaged: a search table contradicts itself where the save works on it (a mirror that leads
// to another slip's entry, the slip's own entry where no block holds it), which a key rebuild
// mends; Damaged: the master files have lost records, which only a restore mends.
enum class Outcome { Saved, Failed, Refused, JournalDamaged, Damaged, KeysDamaged };

// Record numbers of a slip's lines: at most nine, so a short list on the stack.
class RecList {
 public:
  void add(std::int32_t m) { at_[n_++] = m; }
  bool has(std::int32_t m) const { return std::find(begin(), end(), m) != end(); }
  const std::int32_t* begin() const { return at_.data(); }
  const std::int32_t* end() const { return at_.data() + n_; }

 private:
  std::array<std::int32_t, Typ_DenpyoHead::kMaxLines> at_{};
  std::size_t n_ = 0;
};

struct Saving {
  std::int32_t recNo = 0;
  bool isNew = true;
  int kind = 0;
  std::int32_t lineDate = 0;
  int n = 0;  // lines
  // The working slip, settled in place; SlipChange puts it back unless the save succeeds.
  Typ_DenpyoHead& head;
  DenpyoLines& lines;
  Typ_DenpyoHead& stored;  // a changed slip's stored version, read under the lock (room kept between saves)
  NecessaryCheck refusedItem;
  // The packed lines' records, made before the lock is taken: nothing in them depends on what the
  // save reads under it (a line's record number is the header's).
  const std::array<std::array<unsigned char, Typ_DenpyoMeisai::kSize>, Typ_DenpyoHead::kMaxLines>* lineRecords =
      nullptr;
};

// What a save changes in the working slip, which it settles in place rather than in a copy (a
// copy of nine lines and a header cost more than the save's own records): the filled rows
// packed to the top and numbered 1..n, the rows behind them blank, and the header fields the save
// settles (own number, line records, 伝票番号, flags). Everything is put back as it was unless
// keep() is called, so that a refused or failed save leaves the working slip exactly as it found
// it, the stored bytes of its texts included.
class SlipChange {
 public:
  SlipChange(Typ_DenpyoHead& h, DenpyoLines& lines) : h_(h), lines_(lines) {
    meisaiRecNo_ = h.MeisaiRecNo;
    denpyoNo_ = h.DenpyoNo;
    flag_ = h.Flag;
    delFlag_ = h.DelFlag;
    denpyoNoText_ = h.DenpyoNoText;
    aiteDenpyoNo_ = h.AiteDenpyoNo;
  }
  ~SlipChange() {
    if (!kept_) undo();
  }
  SlipChange(const SlipChange&) = delete;
  SlipChange& operator=(const SlipChange&) = delete;

  // Packs the rows that have input to the top, numbered 1..n, the others set aside and their
  // places blank; gives n.
  int pack(const Typ_DenpyoMeisai& blank) {
    for (int r = 0; r < Typ_DenpyoHead::kMaxLines; ++r) {
      Typ_DenpyoMeisai& row = lines_[static_cast<std::size_t>(r)];
      if (!Fnc_CheckMeisaiInput(row)) {
        aside_[static_cast<std::size_t>(asideN_)] = std::move(row);
        asideFrom_[static_cast<std::size_t>(asideN_++)] = r;
        continue;
      }
      const auto k = static_cast<std::size_t>(n_);
      from_[k] = r;
      lineNo_[k] = row.LineNo;
      lineDel_[k] = row.DelFlag;
      if (n_ != r) lines_[k] = std::move(row);  // its place was left behind already
      lines_[k].LineNo = static_cast<std::uint8_t>(++n_);
    }
    for (int k = n_; k < Typ_DenpyoHead::kMaxLines; ++k) lines_[static_cast<std::size_t>(k)] = blank;
    return n_;
  }
  void keep() { kept_ = true; }

 private:
  void undo() {
    h_.MeisaiRecNo = meisaiRecNo_;
    h_.DenpyoNo = denpyoNo_;
    h_.Flag = flag_;
    h_.DelFlag = delFlag_;
    h_.DenpyoNoText = denpyoNoText_;
    h_.AiteDenpyoNo = aiteDenpyoNo_;
    // Last first: a row goes back down to its place, which the rows behind it have left.
    for (int k = n_ - 1; k >= 0; --k) {
      Typ_DenpyoMeisai& line = lines_[static_cast<std::size_t>(k)];
      line.LineNo = lineNo_[static_cast<std::size_t>(k)];
      line.DelFlag = lineDel_[static_cast<std::size_t>(k)];
      if (const int r = from_[static_cast<std::size_t>(k)]; r != k) lines_[static_cast<std::size_t>(r)] = std::move(line);
    }
    for (int a = 0; a < asideN_; ++a)
      lines_[static_cast<std::size_t>(asideFrom_[static_cast<std::size_t>(a)])] = std::move(aside_[static_cast<std::size_t>(a)]);
  }

  Typ_DenpyoHead& h_;
  DenpyoLines& lines_;
  bool kept_ = false;
  std::array<std::int32_t, 20> meisaiRecNo_{};
  Currency denpyoNo_;
  std::array<std::uint8_t, 10> flag_{};
  std::uint8_t delFlag_ = 0;
  codec::Text denpyoNoText_, aiteDenpyoNo_;
  int n_ = 0, asideN_ = 0;
  std::array<int, Typ_DenpyoHead::kMaxLines> from_{}, asideFrom_{};
  std::array<std::uint8_t, Typ_DenpyoHead::kMaxLines> lineNo_{}, lineDel_{};
  // The rows without input, kept from save to save (their texts' room reused).
  static thread_local DenpyoLines aside_;
};

thread_local DenpyoLines SlipChange::aside_;

// The slip write lock. The save works through the read bank, as the deletion does: a second bank
// opened and closed around every save would cost more than the save itself (every file mapped
// afresh), and one handle per file locks the same.
class SlipLock {
 public:
  ~SlipLock() { unlock(); }
  bool lock() {
    std::int16_t err = 0;
    locked_ = Gbl_FileNo[SLOT_KANRI] != 0 && Fnc_RecordLock(Gbl_FileNo[SLOT_KANRI], KanriRec_Denpyo, err);
    return locked_;
  }
  void unlock() {
    if (!locked_) return;
    std::int16_t err = 0;
    Fnc_RecordUnlock(Gbl_FileNo[SLOT_KANRI], KanriRec_Denpyo, err);
    locked_ = false;
  }

 private:
  bool locked_ = false;
};

// Everything under the lock: settles the save and makes its writes, which the journal stages in
// memory until its commit writes them crash-safely. A save that fails before the commit has
// touched no file.
Outcome saveStaged(Saving& s, std::string_view today) {
  RetryRule rule;
  // The lists and buffers of a save are kept from save to save: once warm, a save allocates
  // nothing of its own.
  thread_local std::vector<slipjournal::Tested> tested;
  thread_local slipjournal::RecordPlan j;
  tested.clear();
  slipjournal::clear(j);

  // Read as bytes, which the journal keeps as the record's bytes before, through a window whose
  // test stands for writing the record back (KANRI record 4 and the billing day's count). Its
  // counters are read and set in those bytes.
  std::array<unsigned char, Typ_Kanri::kSize> denpyoBytes{};
  if (!slipjournal::readTested(SLOT_KANRI, KanriRec_Denpyo, denpyoBytes.data(), denpyoBytes.size(), rule,
                               tested.emplace_back()))
    return Outcome::Failed;
  records::KanriValues counters = records::kanriValue1(denpyoBytes.data());
  const records::KanriValues countersBefore = counters;
  s.kind = clampKind(counters[kDenpyoNoKindValue]);
  Gbl_DenpyoNoKind = static_cast<std::int16_t>(s.kind);
  // DHEAD and DMEISAI hold every header and line the counts name, or they have lost some (a copy
  // cut short, a disk that lost its blocks): a new slip written behind the gap would have it filled
  // with blank records, the save reported done and the files look whole to the key rebuild and the
  // import, which refuse a short file. A negative count is no count a save stored. Only a restore
  // mends either. The lengths are noted once, here: the writes go on from them.
  for (int slot : {int{SLOT_DHEAD}, int{SLOT_DMEISAI}})
    if (!slipjournal::noteLength(j, slot)) return Outcome::Failed;
  if (!masterBytesHold(SLOT_DHEAD, j.lengths[0].bytes, counters[kDenpyoHeadCount], Typ_DenpyoHead::kSize) ||
      !masterBytesHold(SLOT_DMEISAI, j.lengths[1].bytes, counters[kDenpyoLineCount], Typ_DenpyoMeisai::kSize))
    return Outcome::Damaged;

  // The kind stored now rules: an order or delivery date it needs must be there.
  std::int16_t dateItem = -1;
  if (const std::string* d = governingDate(s.head, s.kind, &dateItem); d && yymmOf(*d).empty()) {
    s.refusedItem.NecessaryCheckNo = dateItem;
    return Outcome::Refused;
  }

  const idx::Table table0 = idx::slipTable(0, false);
  Typ_DenpyoHead& h = s.head;
  if (s.isNew) {
    if (!increment(counters[kDenpyoHeadCount]) || !increment(counters[kDenpyoNoCounter]) ||
        !increment(counters[kDenpyoLiveCount]))
      return Outcome::Failed;
    s.recNo = counters[kDenpyoHeadCount];
    if (s.kind == 0) {
      // The counter passes over numbers a slip already holds, live or deleted (one renumbered
      // ahead of the counter, a counter gone back, the numbers after a wrap): a second slip under
      // one number could not be called up by it, and either would be shown for both.
      for (bool held = true; held;) {
        Fnc_GetNewDenpyouNo(counters[kDenpyoNoCounter], h.DenpyoNo);
        if (!kind0NumberHeld(table0, h.DenpyoNo, held)) return Outcome::Failed;
        if (held && !increment(counters[kDenpyoNoCounter])) return Outcome::Failed;
      }
      h.DenpyoNoText = std::to_string(h.DenpyoNo.raw / Currency::kScale);
    } else {
      const std::string prefix = s.kind == 1 ? std::string(today.substr(2, 4)) : yymmOf(*governingDate(h, s.kind));
      std::string number;
      if (yearMonthNumber(table0, prefix, number) != Allocation::Ok) return Outcome::Failed;
      setOwnNumber(h, number);
    }
  } else {
    // The stored version as it is now: another PC may have deleted it since it was called up.
    if (!readLiveHead(s.recNo, countersBefore[kDenpyoHeadCount], s.stored, rule)) return Outcome::Failed;
    // The printed mark is the stored one: the slip may have been printed since the screen called
    // it up (printed after its save, or by the batch run), and a mark taken from the screen would
    // put a printed slip back among the new issues.
    h.Flag[0] = Gbl_Winfo.Item[kWinfoResetPrinted] == 1 ? 0 : s.stored.Flag[0];
    if (const std::string* d = governingDate(h, s.kind); d && yymmOf(*d) != yymmOf(*governingDate(s.stored, s.kind))) {
      std::string number;
      if (yearMonthNumber(table0, yymmOf(*d), number) != Allocation::Ok) return Outcome::Failed;
      setOwnNumber(h, number);
    }
  }

  // Line records: a changed slip keeps the records its stored version names, in order; every
  // other line gets a new record. A record the stored version does not name is never written.
  RecList storedLines;
  for (int i = 0; i < Typ_DenpyoHead::kMaxLines && !s.isNew; ++i) {
    const std::int32_t m = s.stored.MeisaiRecNo[static_cast<std::size_t>(i)];
    if (m >= 1 && m <= countersBefore[kDenpyoLineCount] && !storedLines.has(m)) storedLines.add(m);
  }
  RecList reused;
  for (int i = 0; i < Typ_DenpyoHead::kMaxLines; ++i) {
    std::int32_t& m = h.MeisaiRecNo[static_cast<std::size_t>(i)];
    if (i >= s.n) {
      m = 0;
      continue;
    }
    if (storedLines.has(m) && !reused.has(m)) {
      reused.add(m);
    } else {
      if (!increment(counters[kDenpyoLineCount])) return Outcome::Failed;
      m = counters[kDenpyoLineCount];
    }
  }

  // 伝票番号 from the own number.
  if (Gbl_Winfo.Item[kWinfoAutoAiteDenpyoNo] == 1 && Fnc_CutAtNulAndTrim(h.AiteDenpyoNo, 1).empty()) {
    const int width = std::clamp<int>(Gbl_Winfo.Item[kWinfoAiteDigits], 1, 11);
    h.AiteDenpyoNo = aiteFromOwnNumber(h.DenpyoNo, width, Gbl_Winfo.Item[kWinfoAiteZeroFill] == 1);
  }
  h.Flag[1] = 0;
  h.DelFlag = 0;

  // The record writes, in order, each encoded straight into the room the plan keeps for it.
  if (counters != countersBefore) {
    // The record as read, its counters set: its names keep their bytes.
    unsigned char* out = slipjournal::noteRoom(j, SLOT_KANRI, KanriRec_Denpyo, denpyoBytes.size());
    std::memcpy(out, denpyoBytes.data(), denpyoBytes.size());
    records::setKanriValue1(out, counters);
  }
  for (std::int32_t m : storedLines) {
    if (reused.has(m)) continue;
    thread_local Typ_DenpyoMeisai old;
    if (records::readAt(SLOT_DMEISAI, m, old, rule) != 0) return Outcome::Failed;
    old.DelFlag = 1;
    codec::encodeInto(old, slipjournal::noteRoom(j, SLOT_DMEISAI, m, Typ_DenpyoMeisai::kSize));
  }
  for (int i = 0; i < s.n; ++i)
    std::memcpy(slipjournal::noteRoom(j, SLOT_DMEISAI, h.MeisaiRecNo[static_cast<std::size_t>(i)],
                                      Typ_DenpyoMeisai::kSize),
                (*s.lineRecords)[static_cast<std::size_t>(i)].data(), Typ_DenpyoMeisai::kSize);
  codec::encodeInto(h, slipjournal::noteRoom(j, SLOT_DHEAD, s.recNo, Typ_DenpyoHead::kSize));
  // Billing days: the old date's count down, the new one's up; a date before 2000-01-01 or none
  // counts nowhere. At most two days, the lower first.
  std::array<std::pair<std::int32_t, std::int32_t>, 2> days{};
  std::size_t dayCount = 0;
  auto count = [&](std::int32_t r, std::int32_t change) {
    if (r <= 0) return;
    for (std::size_t d = 0; d < dayCount; ++d)
      if (days[d].first == r) return void(days[d].second += change);
    days[dayCount++] = {r, change};
  };
  if (!s.isNew) count(ScheckRec_Day(s.stored.SeikyuDate), -1);
  count(ScheckRec_Day(h.SeikyuDate), +1);
  if (dayCount == 2 && days[1].first < days[0].first) std::swap(days[0], days[1]);
  const bool anyDay = std::any_of(days.begin(), days.begin() + dayCount, [](const auto& d) { return d.second != 0; });
  if (anyDay && !slipjournal::noteLength(j, SLOT_SCHECK)) return Outcome::Failed;
  for (std::size_t d = 0; d < dayCount; ++d) {
    const auto [r, change] = days[d];
    if (change == 0) continue;
    std::int32_t n = 0;
    if (!slipjournal::readTested(SLOT_SCHECK, r, &n, sizeof n, rule, tested.emplace_back())) return Outcome::Failed;
    n += change;
    std::memcpy(slipjournal::noteRoom(j, SLOT_SCHECK, r, sizeof n), &n, sizeof n);
  }
  thread_local std::array<StoredEntry, kDenpyoTables> storedEntries;
  thread_local std::array<std::string, kDenpyoTables> oldKeys;
  for (int t = 0; t < kDenpyoTables; ++t) {
    StoredEntry& e = storedEntries[static_cast<std::size_t>(t)];
    std::string& key = oldKeys[static_cast<std::size_t>(t)];
    if (s.isNew) {
      e.found = false;
      key.clear();
      continue;
    }
    if (!findStoredEntry(idx::slipTable(t, false), s.recNo, e))
      return e.damaged ? Outcome::KeysDamaged : Outcome::Failed;
    key = denpyoOldSearchKey(t, s.stored, s.kind, s.lineDate);
  }

  // The writes: KANRI record 4, the lines, the header, SCHECK, then the five tables.
  if (!slipjournal::apply(j, rule, tested)) return Outcome::Failed;
  // The tables' entries differ only in their keys (the last table's in three parts): made and
  // encoded once, then only the key fields encoded again for each table.
  Typ_DenpyoSearch entry = denpyoSearchEntry(0, h, s.recNo, s.n, s.kind, s.lineDate);
  std::array<unsigned char, Typ_DenpyoSearch::kSize> bytes;
  codec::encodeInto(entry, bytes.data());
  for (int t = 0; t < kDenpyoTables; ++t) {
    const idx::Table table = idx::slipTable(t, false);
    if (t > 0) {
      entry.KeyText = denpyoKeyText(t, h, s.kind);
      codec::encodeFieldInto(entry, &Typ_DenpyoSearch::KeyText, bytes.data());
    }
    if (t == 4) {
      entry.KeyPart2 = denpyoKeyPart2(h);
      entry.KeyPart3 = denpyoKeyPart3(h, s.lineDate);
      codec::encodeFieldInto(entry, &Typ_DenpyoSearch::KeyPart2, bytes.data());
      codec::encodeFieldInto(entry, &Typ_DenpyoSearch::KeyPart3, bytes.data());
    }
    const std::string_view encoded(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!Fnc_DenpyoSearchUpdate(table, encoded, oldKeys[static_cast<std::size_t>(t)],
                                storedEntries[static_cast<std::size_t>(t)],
                                s.isNew ? idx::Counted::Now : idx::Counted::Before))
      return idx::lastFault() == idx::Fault::Damaged ? Outcome::KeysDamaged : Outcome::Failed;
  }
  return Outcome::Saved;
}

Outcome saveLocked(Saving& s, std::string_view today) {
  journal::Writer w(slipjournal::dataSet());
  switch (w.begin()) {
    case journal::Status::Ok: break;
    case journal::Status::Damaged: return Outcome::JournalDamaged;
    default: return Outcome::Failed;
  }
  const Outcome o = saveStaged(s, today);
  if (o != Outcome::Saved) return o;  // the writer drops what was staged
  return w.commit() ? Outcome::Saved : Outcome::Failed;
}

}  // namespace

SlipBox requiredItemBox(const NecessaryCheck& missing) {
  const int item = missing.NecessaryCheckNo;
  static constexpr std::array<int, 7> kLeft{1, 4, 7, 10, 12, 14, 16};     // items 0-6
  static constexpr std::array<int, 7> kRight{0, 2, 5, 7, 10, 13, 16};     // items 36-42
  if (item >= 0 && item <= 6) return {0, kLeft[static_cast<std::size_t>(item)]};
  if (item >= 7 && item <= 16) return {1, item - 6};
  if (item >= kItemLineFirst && item <= kItemLineLast) {
    if (missing.GyouNo < 0 || missing.GyouNo >= Typ_DenpyoHead::kMaxLines) return {};
    return {2, (item - 16) + 20 * missing.GyouNo};
  }
  if (item >= 36 && item <= 42) return {3, kRight[static_cast<std::size_t>(item - 36)]};
  if (item >= 43 && item <= 50) return {3, item - 22};
  return {};
}

bool Fnc_GetNewDenpyouNo(std::int32_t sourceNo, Currency& retNo) {
  std::int64_t v = sourceNo;
  if (v >= 1) v = (v - 1) % kMaxKind0Number + 1;
  retNo = Currency::fromUnits(v);
  return true;
}

bool readLiveHead(std::int32_t recNo, std::int32_t headCount, Typ_DenpyoHead& head, RetryRule& rule) {
  if (recNo < 1 || recNo > headCount) return false;
  if (!Fnc_DheadHolds(recNo)) return false;
  return records::readAt(SLOT_DHEAD, recNo, head, rule) == 0 && head.DelFlag != 1;
}

std::string denpyoNoShown(const Currency& denpyoNo, std::string_view denpyoNoText, int kind) {
  if (kind == 0) return std::to_string(denpyoNo.raw / Currency::kScale);
  return Fnc_CutAtNulAndTrim(denpyoNoText, 1);
}

bool Fnc_DenpyouWrite4(std::int32_t& denpyoRecodeNo, NecessaryCheck* missing, std::string_view today) {
  if (missing) *missing = NecessaryCheck{};
  auto refuseItem = [&](const NecessaryCheck& nc) {
    if (missing) *missing = nc;
    plat::msgBox(kMsgNecessaryInput, MsgIcon::Exclamation);
    return false;
  };
  if (NecessaryCheck nc = Fnc_InputNecessaryCheck(); nc.NecessaryCheckNo != -1) return refuseItem(nc);
  // A line whose amount is too wide for its box holds 0 there: refused, the focus on its quantity.
  for (int g = 0; g < Typ_DenpyoHead::kMaxLines; ++g) {
    const Typ_DenpyoMeisai& row = Gbl_DenpyoMeisai[kDenpyoWorking][static_cast<std::size_t>(g)];
    if (!Fnc_CheckMeisaiInput(row) || Fnc_LineAmountsFit(row)) continue;
    if (missing) *missing = NecessaryCheck{static_cast<std::int16_t>(kColSuryo + kItemLineFirst - 1), static_cast<std::int16_t>(g)};
    plat::msgBox(kMsgAmountTooWide, MsgIcon::Exclamation);
    return false;
  }

  // The working slip itself is settled: its filled rows packed to the top, numbered 1..n. The
  // change is undone unless the save succeeds.
  static thread_local Typ_DenpyoHead storedRoom;
  static const Typ_DenpyoMeisai blankLine = Fnc_ClearMeisaiWork();
  Saving s{.recNo = denpyoRecodeNo,
           .isNew = denpyoRecodeNo == 0,
           .head = Gbl_DenpyoHead[kDenpyoWorking],
           .lines = Gbl_DenpyoMeisai[kDenpyoWorking],
           .stored = storedRoom,
           .refusedItem = {}};
  int filled = 0;
  for (const Typ_DenpyoMeisai& row : s.lines) filled += Fnc_CheckMeisaiInput(row) ? 1 : 0;
  if (filled == 0) {
    plat::msgBox(kMsgNoMeisai, MsgIcon::Exclamation);
    return false;
  }
  if (s.head.Flag[2] == 0 && filled > kType1MaxLines) {
    plat::msgBox(kMsgType1Lines, MsgIcon::None);
    return false;
  }
  // Kinds 2 and 3 number the slip by its order or delivery date, which must be there.
  std::int16_t dateItem = -1;
  if (const std::string* d = governingDate(s.head, Gbl_DenpyoNoKind, &dateItem); d && yymmOf(*d).empty())
    return refuseItem(NecessaryCheck{dateItem, -1});
  // The line-date setting decides the billing table's keys: a save with a guessed one would file
  // the slip where the invoices do not look for it. Only its value is needed: read as bytes.
  std::array<unsigned char, Typ_Kanri::kSize> calc{};
  {
    RetryRule rule;
    if (rule.get(records::fileNoOf(SLOT_KANRI), KanriRec_SeikyuCalc, calc.data(), calc.size()) != 0) {
      plat::msgBox(kMsgSaveFailed, MsgIcon::Critical);
      return false;
    }
  }
  s.lineDate = records::kanriValue1(calc.data())[2];
  const std::string todayText = today.size() == 8 ? std::string(today) : clockToday();

  Outcome outcome = Outcome::Failed;
  {
    SlipChange change(s.head, s.lines);
    s.n = change.pack(blankLine);
    // Every moment under the slip write lock is one in which another clerk's save, deletion or
    // printed mark is refused: what needs nothing read under it is done before.
    static thread_local std::array<std::array<unsigned char, Typ_DenpyoMeisai::kSize>, Typ_DenpyoHead::kMaxLines>
        lineRecords;
    for (int i = 0; i < s.n; ++i) {
      Typ_DenpyoMeisai& line = s.lines[static_cast<std::size_t>(i)];
      line.DelFlag = 0;
      codec::encodeInto(line, lineRecords[static_cast<std::size_t>(i)].data());
    }
    s.lineRecords = &lineRecords;
    {
      SlipLock lock;
      if (lock.lock()) outcome = saveLocked(s, todayText);
    }  // unlocked before any message is shown
    if (outcome == Outcome::Saved) change.keep();
  }  // a save that did not succeed has put the working slip back
  if (outcome == Outcome::Refused) return refuseItem(s.refusedItem);
  if (outcome == Outcome::JournalDamaged) {
    plat::msgBox(slipjournal::kMsgJournalDamaged, MsgIcon::Critical);
    return false;
  }
  if (outcome == Outcome::Damaged) {
    plat::msgBox(kMsgKanriDamaged, MsgIcon::Critical);
    return false;
  }
  // Nothing was written, and the same save goes through once the keys are rebuilt: the clerk is
  // sent there, as every search that meets the damage sends him.
  if (outcome == Outcome::KeysDamaged) {
    tellDamagedSearchKeys();
    return false;
  }
  if (outcome == Outcome::Failed) {
    plat::msgBox(kMsgSaveFailed, MsgIcon::Critical);
    return false;
  }
  const std::string message = kMsgSaved + denpyoNoShown(s.head.DenpyoNo, s.head.DenpyoNoText, s.kind);
  Gbl_DenpyoHead[kDenpyoStored] = s.head;
  Gbl_DenpyoMeisai[kDenpyoStored] = s.lines;
  denpyoRecodeNo = s.recNo;
  plat::msgBox(message, MsgIcon::Information);
  return true;
}
