#include "management/maintenance/slip_key_rebuild.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/bulk_build.h"
#include "common/index/engine.h"
#include "common/index/rebuild_mark.h"
#include "common/index/slip_search_entry.h"
#include "platform/core/recfile.h"

namespace {

constexpr int kKanriWrite = SLOT_KANRI + SLOT_WRITE;
constexpr int kDheadWrite = SLOT_DHEAD + SLOT_WRITE;
constexpr int kTables = 5;
constexpr std::size_t kScheckBlock = 4000;
constexpr int kScheckBlocks = 37;

bool digitsOnly(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A header the slip entry program could not have written: the searches must pass it over.
bool damaged(const Typ_DenpyoHead& h) {
  if (h.DelFlag > 1 || h.TeiseiKubun[0] > 1 || h.TeiseiKubun[1] > 1) return true;
  if (h.DenpyoNo.raw / Currency::kScale > 99'999'999) return true;
  if (h.Flag[0] > 1 || h.Flag[1] != 0 || h.Flag[2] > 3) return true;
  for (const codec::Text* date : {&h.NouhinDate, &h.HacchuDate, &h.JitsuNouhinDate, &h.SeikyuDate})
    if (!digitsOnly(Fnc_CutAtNulAndTrim(*date, 1))) return true;
  return false;
}

// Marks a header deleted when it has no own number or is damaged, and writes it back.
bool needsRepair(const Typ_DenpyoHead& h) {
  const bool noNumber = h.DenpyoNo.raw == 0 && Fnc_CutAtNulAndTrim(h.DenpyoNoText, 1).empty();
  return noNumber || damaged(h);
}

bool repair(std::int32_t i, Typ_DenpyoHead& h, RetryRule& rule) {
  if (!needsRepair(h)) return true;
  h.DelFlag = 1;
  return Fnc_PadRandomFile(kDheadWrite, i) && records::writeAt(kDheadWrite, i, h, rule) == 0;
}

// True when DHEAD and DMEISAI hold every header and line the management file counts, each of whole
// records. A file with fewer has lost slips (a copy cut short, a disk that lost its blocks): their
// headers would read blank, be marked deleted and the keys reported whole, the slips gone without a
// word; a file cut mid-record is no file a record-by-record write leaves. Records past the count
// (lines a save wrote before counting them) are no loss; a negative count, which no save stores,
// is damage too.
bool slipFilesHold(const Typ_Kanri& denpyo) {
  const struct {
    int slot;
    std::int32_t count;
    std::size_t recordSize;
  } files[] = {{kDheadWrite, denpyo.Value1[kDenpyoHeadCount], Typ_DenpyoHead::kSize},
               {SLOT_DMEISAI + SLOT_WRITE, denpyo.Value1[kDenpyoLineCount], Typ_DenpyoMeisai::kSize}};
  for (const auto& f : files) {
    const plat::RecordFile* file = fileOf(Gbl_FileNo[f.slot]);
    if (!file || !wholeRecordsOf(f.slot, file->size()) || !masterFileHolds(f.slot, f.count, f.recordSize))
      return false;
  }
  return true;
}

// The SCHECK record of the slip's billing date, 0 for none: no date, no valid date or one before
// 2000-01-01 has no day record (the slip is still indexed).
std::int32_t billingDay(const Typ_DenpyoHead& h) {
  const std::int32_t r = ScheckRec_Day(Fnc_CutAtNulAndTrim(h.SeikyuDate, 1));
  return r > 0 ? r : 0;
}

// Adds the slips counted per day to SCHECK, each day's record written once.
bool writeDayCounts(const std::map<std::int32_t, std::int32_t>& days, RetryRule& rule) {
  for (const auto& [r, slips] : days) {
    std::int32_t count = 0;
    if (!Fnc_ReadScheck(SLOT_SCHECK_WRITE, r, count)) return false;
    count += slips;
    if (!Fnc_PadRandomFile(SLOT_SCHECK_WRITE, r) || rule.put(Gbl_FileNo[SLOT_SCHECK_WRITE], r, &count, sizeof count) != 0)
      return false;
  }
  return true;
}

int lineCount(const Typ_DenpyoHead& h) {
  return static_cast<int>(std::count_if(h.MeisaiRecNo.begin(), h.MeisaiRecNo.begin() + 9,
                                        [](std::int32_t m) { return m != 0; }));
}

// Empties the five search tables for the fill (counters 0, directories and mirrors cut) and SCHECK,
// and writes a fresh SCHECK; the caller holds the slip write lock.
bool emptyIndexes(RetryRule& rule) {
  for (int t = 0; t < kTables; ++t) {
    if (!idx::emptyTable(idx::slipTable(t, true), rule)) return false;
  }
  plat::RecordFile* scheck = fileOf(Gbl_FileNo[SLOT_SCHECK_WRITE]);
  return scheck && scheck->truncate(0) == 0 && Fnc_CreateScheckFile();
}

// The files the run writes: the fifteen index files, SCHECK, DHEAD (repaired headers) and KANRI.
std::vector<int> writtenSlots() {
  std::vector<int> slots{kKanriWrite, kDheadWrite, SLOT_SCHECK_WRITE};
  for (int t = 0; t < kTables; ++t) {
    const idx::Table d = idx::slipTable(t, true);
    slots.insert(slots.end(), {d.tableSlot, d.mirrorSlot, d.dirSlot});
  }
  return slots;
}

// Reads a header's bytes into h, decoding only the text fields the rebuild looks at: the entries'
// fields and keys, the own number, the dates the repair test checks and the billing date. The other
// forty-odd text fields (totals, columns) are left as they were, so h serves the rebuild's reading
// only; a header to be written back is decoded whole.
class RebuildFieldsReader : public codec::Reader {
 public:
  RebuildFieldsReader(std::string_view bytes, const Typ_DenpyoHead& h)
      : codec::Reader(reinterpret_cast<const unsigned char*>(bytes.data())),
        needed_{&h.CompanyName, &h.ShopName,        &h.AiteDenpyoNo, &h.NouhinDate,
                &h.HacchuDate,  &h.JitsuNouhinDate, &h.DenpyoNoText, &h.SeikyuDate} {}
  using codec::Reader::cur;
  using codec::Reader::f32;
  using codec::Reader::i16;
  using codec::Reader::i32;
  using codec::Reader::i64;
  using codec::Reader::u8;
  // A field passed over is only stepped past: its bytes land in a scratch string, undecoded.
  void text(codec::Text& v, std::size_t n) {
    if (std::find(needed_.begin(), needed_.end(), &v) != needed_.end())
      codec::Reader::text(v, n);
    else
      codec::Reader::raw(skipped_, n);
  }
  void raw(std::string&, std::size_t n) { codec::Reader::raw(skipped_, n); }
  void text(auto& arr, std::size_t n) requires requires { arr.size(); } { for (auto& x : arr) text(x, n); }

 private:
  std::array<const codec::Text*, 8> needed_;
  std::string skipped_;
};

// The key fields of the five tables as the entries store them (KeyText, and for table 4 KeyPart2
// and KeyPart3 behind it), and the part of an entry that a slip's header fills: from the own number
// to the flags. Outside these and the record number every entry holds the cleared entry's bytes.
// Tables 1 to 3 are keyed by fields of that part (伝票番号 and the two dates, trimmed): their
// KeyText is, for nearly every slip, those very bytes with blanks behind them.
struct EntryShape {
  const Typ_DenpyoSearch cleared = Fnc_ClearDenpyoSearch();
  const std::string blank = codec::encode(cleared);
  const RecordField key = fieldOf(&Typ_DenpyoSearch::KeyText), part2 = fieldOf(&Typ_DenpyoSearch::KeyPart2),
                    part3 = fieldOf(&Typ_DenpyoSearch::KeyPart3);
  const std::size_t filledFrom = fieldOf(&Typ_DenpyoSearch::DenpyoNo).at, filledTo = part2.at;
  const std::array<RecordField, kTables> keyedBy{RecordField{}, fieldOf(&Typ_DenpyoSearch::AiteDenpyoNo),
                                                 fieldOf(&Typ_DenpyoSearch::HacchuDate),
                                                 fieldOf(&Typ_DenpyoSearch::NouhinDate), RecordField{}};
  std::size_t filledWidth() const { return filledTo - filledFrom; }
  bool keyedByField(int t) const { return keyedBy[static_cast<std::size_t>(t)].width > 0; }
};
const EntryShape& entryShape() {
  static const EntryShape shape;
  return shape;
}

// What the run learns of each header away from the files: whether it needs its repair, its
// billing day, the part of its entries that its header fills (the same in all five tables) and
// the key fields of tables 0 and 4; those of tables 1 to 3 only where they are not the filled
// part's own bytes. Sized once from the header count.
struct HeaderWork {
  std::vector<std::uint8_t> repair;
  std::vector<std::int32_t> day;
  // Each header's filled part, and the key fields of tables 0 and 4 of each header: written by the
  // threads that make them, each into its own range (memory first touched there, side by side).
  std::unique_ptr<char[]> filled;
  std::array<std::unique_ptr<char[]>, kTables> keys;
  std::array<std::size_t, kTables> widths{};  // their width a header
  // A key of tables 1 to 3 that is not the field's bytes (a blank, blanks in front, a NUL, a text
  // that the encoding changes), by table and header.
  std::array<std::unordered_map<std::size_t, std::string>, kTables> ownKeys;
  std::vector<std::uint8_t> hasOwnKey;  // bit t of header k: ownKeys[t] holds its key
  // For a look at the tables rather than a rebuild: key part 3 of table 4 under each invoice line
  // date kind (0 order date, 1 delivery date, 2 actual delivery date), 3 x 10 bytes a header.
  std::unique_ptr<char[]> part3s;
  static constexpr std::size_t kLineDateKinds = 3;

  explicit HeaderWork(std::size_t count, bool everyLineDate = false) {
    const EntryShape& e = entryShape();
    repair.assign(count, 0);
    day.assign(count, 0);
    hasOwnKey.assign(count, 0);
    filled.reset(new char[count * e.filledWidth()]);
    for (int t = 0; t < kTables; ++t) {
      const auto ti = static_cast<std::size_t>(t);
      widths[ti] = e.key.width + (t == 4 ? e.part2.width + e.part3.width : 0);
      if (!e.keyedByField(t)) keys[ti].reset(new char[count * widths[ti]]);
    }
    if (everyLineDate) part3s.reset(new char[count * kLineDateKinds * e.part3.width]);
  }
  char* part3Under(std::int32_t kind, std::size_t k) const {
    return part3s.get() + (k * kLineDateKinds + static_cast<std::size_t>(kind)) * entryShape().part3.width;
  }
  // Header k's entry but for its key fields and record number.
  void makeBase(std::size_t k, char* out) const {
    const EntryShape& e = entryShape();
    std::memcpy(out, e.blank.data(), idx::kEntrySize);
    std::memcpy(out + e.filledFrom, filled.get() + k * e.filledWidth(), e.filledWidth());
  }
  // Header k's key fields in table t (blanks understood behind a shorter view).
  std::string_view keyFields(int t, std::size_t k) const {
    const EntryShape& e = entryShape();
    const auto ti = static_cast<std::size_t>(t);
    if (!e.keyedByField(t)) return {keys[ti].get() + k * widths[ti], widths[ti]};
    if (hasOwnKey[k] & (1u << t)) return ownKeys[ti].at(k);
    const RecordField& f = e.keyedBy[ti];
    return {filled.get() + k * e.filledWidth() + f.at - e.filledFrom, f.width};
  }
};

// A header's fields the rebuild reads, where they lie in its bytes.
struct HeaderShape {
  const RecordField delFlag = fieldOf(&Typ_DenpyoHead::DelFlag), customer = fieldOf(&Typ_DenpyoHead::TokuisakiRecNo),
                    number = fieldOf(&Typ_DenpyoHead::DenpyoNo), company = fieldOf(&Typ_DenpyoHead::CompanyName),
                    shop = fieldOf(&Typ_DenpyoHead::ShopName), aite = fieldOf(&Typ_DenpyoHead::AiteDenpyoNo),
                    nouhin = fieldOf(&Typ_DenpyoHead::NouhinDate), hacchu = fieldOf(&Typ_DenpyoHead::HacchuDate),
                    jitsu = fieldOf(&Typ_DenpyoHead::JitsuNouhinDate), teisei = fieldOf(&Typ_DenpyoHead::TeiseiKubun),
                    flag = fieldOf(&Typ_DenpyoHead::Flag), lines = fieldOf(&Typ_DenpyoHead::MeisaiRecNo),
                    numberText = fieldOf(&Typ_DenpyoHead::DenpyoNoText), billing = fieldOf(&Typ_DenpyoHead::SeikyuDate);
  const RecordField entryNumber = fieldOf(&Typ_DenpyoSearch::DenpyoNo), entryCompany = fieldOf(&Typ_DenpyoSearch::CompanyName),
                    entryShop = fieldOf(&Typ_DenpyoSearch::ShopName), entryAite = fieldOf(&Typ_DenpyoSearch::AiteDenpyoNo),
                    entryHacchu = fieldOf(&Typ_DenpyoSearch::HacchuDate), entryNouhin = fieldOf(&Typ_DenpyoSearch::NouhinDate),
                    entryJitsu = fieldOf(&Typ_DenpyoSearch::JitsuNouhinDate), entryDel = fieldOf(&Typ_DenpyoSearch::DelFlag),
                    entryFlag = fieldOf(&Typ_DenpyoSearch::Flag);
};
const HeaderShape& headerShape() {
  static const HeaderShape shape;
  return shape;
}

// A text field's bytes as its decoded value is compared: cut at the first NUL, trimmed of blanks.
std::string_view trimmedBytes(std::string_view field) {
  field = field.substr(0, std::min(field.find('\0'), field.size()));
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

bool asciiOnly(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The last 10 characters of "0000000000" + the trimmed date.
std::string tenDigitsOf(std::string_view date) {
  std::string s = "0000000000";
  s += date;
  return s.substr(s.size() - 10);
}

// What the rebuild learns of one header (record k + 1), made from its bytes where every text field
// it reads as a value is ASCII - one byte a character, its own decoded text - as nearly every
// header's are; the names are only copied, byte for byte as the codec copies a field of the same
// width. False, with nothing written, for a header that needs its fields decoded.
template <class OwnKey>
bool fromBytes(std::string_view bytes, std::size_t k, int kind, std::int32_t lineDate, HeaderWork& w, OwnKey ownKey) {
  const HeaderShape& s = headerShape();
  const EntryShape& f = entryShape();
  auto text = [&](const RecordField& r) { return bytes.substr(r.at, r.width); };
  const std::string_view aite = trimmedBytes(text(s.aite)), hacchu = trimmedBytes(text(s.hacchu)),
                         nouhin = trimmedBytes(text(s.nouhin)), jitsu = trimmedBytes(text(s.jitsu)),
                         numberText = trimmedBytes(text(s.numberText)), billing = trimmedBytes(text(s.billing));
  for (std::string_view v : {text(s.aite), text(s.hacchu), text(s.nouhin), text(s.jitsu), text(s.numberText), text(s.billing)})
    if (!asciiOnly(v)) return false;
  auto u8 = [&](const RecordField& r, std::size_t i = 0) { return static_cast<std::uint8_t>(bytes[r.at + i]); };
  std::int32_t customer = 0;
  std::int64_t number = 0;
  std::memcpy(&customer, bytes.data() + s.customer.at, sizeof customer);
  std::memcpy(&number, bytes.data() + s.number.at, sizeof number);
  // needsRepair's tests, on the bytes.
  const bool noNumber = number == 0 && numberText.empty();
  const bool damaged = u8(s.delFlag) > 1 || u8(s.teisei, 0) > 1 || u8(s.teisei, 1) > 1 ||
                       number / Currency::kScale > 99'999'999 || u8(s.flag, 0) > 1 || u8(s.flag, 1) != 0 ||
                       u8(s.flag, 2) > 3 || !digitsOnly(std::string(nouhin)) || !digitsOnly(std::string(hacchu)) ||
                       !digitsOnly(std::string(jitsu)) || !digitsOnly(std::string(billing));
  const bool repair = noNumber || damaged;
  w.repair[k] = repair ? 1 : 0;
  const std::int32_t day = ScheckRec_Day(billing);
  w.day[k] = day > 0 ? day : 0;
  int lines = 0;
  for (int i = 0; i < 9; ++i) {
    std::int32_t m = 0;
    std::memcpy(&m, bytes.data() + s.lines.at + 4 * static_cast<std::size_t>(i), sizeof m);
    lines += m != 0;
  }
  // The filled part: the cleared entry's, then the header's own number, names, numbers and dates
  // copied, DelFlag as the repair leaves it, Flag(0) the printed mark and Flag(1) the line count.
  char* out = w.filled.get() + k * f.filledWidth();
  std::memcpy(out, f.blank.data() + f.filledFrom, f.filledWidth());
  auto put = [&](const RecordField& to, std::string_view from) { std::memcpy(out + to.at - f.filledFrom, from.data(), to.width); };
  put(s.entryNumber, text(s.number));
  put(s.entryCompany, text(s.company));
  put(s.entryShop, text(s.shop));
  put(s.entryAite, text(s.aite));
  put(s.entryHacchu, text(s.hacchu));
  put(s.entryNouhin, text(s.nouhin));
  put(s.entryJitsu, text(s.jitsu));
  out[s.entryDel.at - f.filledFrom] = static_cast<char>(repair ? 1 : u8(s.delFlag));
  out[s.entryFlag.at - f.filledFrom] = static_cast<char>(u8(s.flag, 0));
  out[s.entryFlag.at - f.filledFrom + 1] = static_cast<char>(lines);
  // The keys, as the save assigns them: table 0 the own number, tables 1 to 3 the three fields
  // (kept only where they are not the field's bytes), table 4 the customer and the two dates.
  auto keyOf = [&](const std::string& value, const codec::Text& cleared, std::size_t width) {
    return assignedFieldBytes(cleared, value, width);
  };
  std::memcpy(w.keys[0].get() + k * w.widths[0],
              keyOf(kind == 0 ? std::to_string(number / Currency::kScale) : std::string(numberText), f.cleared.KeyText,
                    f.key.width)
                  .data(),
              f.key.width);
  const std::string_view byField[] = {aite, hacchu, nouhin};
  for (int t = 1; t <= 3; ++t) {
    const std::string_view v = byField[t - 1];
    const RecordField& field = f.keyedBy[static_cast<std::size_t>(t)];
    const std::string_view stored(out + field.at - f.filledFrom, field.width);
    // The field's bytes with blanks behind them, unless the value is empty (the cleared KeyText's
    // bytes), or begins with blanks or is cut by a NUL (the trimmed value).
    if (!v.empty() && stored.substr(0, v.size()) == v && stored.find_first_not_of(' ', v.size()) == std::string_view::npos)
      continue;
    ownKey(t, k, keyOf(std::string(v), f.cleared.KeyText, f.key.width));
  }
  char four[16];
  std::snprintf(four, sizeof four, "%010d", customer);
  char* key4 = w.keys[4].get() + k * w.widths[4];
  std::memcpy(key4, keyOf(four, f.cleared.KeyText, f.key.width).data(), f.key.width);
  std::memcpy(key4 + f.key.width, keyOf(tenDigitsOf(billing), f.cleared.KeyPart2, f.part2.width).data(), f.part2.width);
  const std::string_view lineDays[] = {hacchu, nouhin, jitsu};
  const std::string_view lineDay = lineDays[lineDate == 1 || lineDate == 2 ? lineDate : 0];
  std::memcpy(key4 + f.key.width + f.part2.width, keyOf(tenDigitsOf(lineDay), f.cleared.KeyPart3, f.part3.width).data(),
              f.part3.width);
  if (w.part3s)
    for (std::int32_t kind = 0; kind < static_cast<std::int32_t>(HeaderWork::kLineDateKinds); ++kind)
      std::memcpy(w.part3Under(kind, k),
                  keyOf(tenDigitsOf(lineDays[kind]), f.cleared.KeyPart3, f.part3.width).data(), f.part3.width);
  return true;
}

// Threads kept for the whole run, to which each batch's parts are handed: threads started anew for
// each batch would each map and fault in a stack of their own. run(parts, part) runs part(0) to
// part(parts - 1), this thread taking its share, and returns when all have ended.
class PartThreads {
 public:
  explicit PartThreads(std::size_t threads) {
    for (std::size_t i = 1; i < threads; ++i) helpers_.emplace_back([this] { help(); });
  }
  ~PartThreads() {
    {
      const std::lock_guard<std::mutex> hold(m_);
      quit_ = true;
    }
    work_.notify_all();
    for (std::thread& t : helpers_) t.join();
  }
  PartThreads(const PartThreads&) = delete;
  PartThreads& operator=(const PartThreads&) = delete;
  std::size_t threads() const { return helpers_.size() + 1; }

  void run(std::size_t parts, const std::function<void(std::size_t)>& part) {
    {
      const std::lock_guard<std::mutex> hold(m_);
      job_ = &part;
      parts_ = parts;
      next_ = finished_ = 0;
      ++generation_;
    }
    work_.notify_all();
    take();
    std::unique_lock<std::mutex> hold(m_);
    done_.wait(hold, [&] { return finished_ == parts_; });
    job_ = nullptr;
  }

 private:
  // Runs parts not yet taken until none is left.
  void take() {
    for (;;) {
      std::size_t i = 0;
      const std::function<void(std::size_t)>* job = nullptr;
      {
        const std::lock_guard<std::mutex> hold(m_);
        if (!job_ || next_ >= parts_) return;
        i = next_++;
        job = job_;
      }
      (*job)(i);
      const std::lock_guard<std::mutex> hold(m_);
      if (++finished_ == parts_) done_.notify_all();
    }
  }
  void help() {
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(m_);
        work_.wait(hold, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
      }
      take();
    }
  }
  std::vector<std::thread> helpers_;
  std::mutex m_;
  std::condition_variable work_, done_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t parts_ = 0, next_ = 0, finished_ = 0;
  std::uint64_t generation_ = 0;
  bool quit_ = false;
};

// Headers [first, first + count) of the run, whose bytes lie one after another in `heads`: decoded
// and made into what the work keeps, on the pool's threads by ranges of headers.
void workOnHeaders(std::string_view heads, std::size_t first, std::size_t count, int kind, std::int32_t lineDate,
                   HeaderWork& w, PartThreads& pool) {
  const EntryShape& f = entryShape();
  const std::size_t threads = std::clamp<std::size_t>(std::min(pool.threads(), count / 256 + 1), 1, pool.threads());
  struct OwnKey {
    int t;
    std::size_t k;
    std::string key;
  };
  std::vector<std::vector<OwnKey>> own(threads);
  auto range = [&](std::size_t part) {
    const std::size_t from = count * part / threads, to = count * (part + 1) / threads;
    Typ_DenpyoHead h;
    for (std::size_t j = from; j < to; ++j) {
      const std::size_t k = first + j;
      const auto i = static_cast<std::int32_t>(k + 1);
      const std::string_view bytes = heads.substr(j * Typ_DenpyoHead::kSize, Typ_DenpyoHead::kSize);
      if (fromBytes(bytes, k, kind, lineDate, w,
                    [&](int t, std::size_t at, std::string key) { own[part].push_back({t, at, std::move(key)}); }))
        continue;
      RebuildFieldsReader r(bytes, h);
      Typ_DenpyoHead::fields(r, h);
      if (needsRepair(h)) {
        w.repair[k] = 1;
        h.DelFlag = 1;  // as its repair leaves it
      }
      w.day[k] = billingDay(h);
      Typ_DenpyoSearch e = denpyoSearchEntry(0, h, i, lineCount(h), kind, lineDate);
      e.DelFlag = h.DelFlag;
      const std::string entry = codec::encode(e);
      std::memcpy(w.filled.get() + k * f.filledWidth(), entry.data() + f.filledFrom, f.filledWidth());
      for (int t = 0; t < kTables; ++t) {
        const auto ti = static_cast<std::size_t>(t);
        if (t == 0) {
          std::memcpy(w.keys[0].get() + k * w.widths[0], entry.data() + f.key.at, f.key.width);
          continue;
        }
        const std::string key = assignedFieldBytes(f.cleared.KeyText, denpyoKeyText(t, h, kind), f.key.width);
        if (f.keyedByField(t)) {
          // Kept only where it is not the field's bytes with blanks behind them.
          const RecordField& by = f.keyedBy[ti];
          const std::string_view field = std::string_view(entry).substr(by.at, by.width);
          if (key.compare(0, by.width, field) != 0 || key.find_first_not_of(' ', by.width) != std::string::npos)
            own[part].push_back({t, k, key});
          continue;
        }
        char* out = w.keys[ti].get() + k * w.widths[ti];
        std::memcpy(out, key.data(), f.key.width);
        auto put = [&](char* to, const codec::Text& blank, const std::string& value, std::size_t width) {
          const std::string field = assignedFieldBytes(blank, value, width);
          std::memcpy(to, field.data(), width);
        };
        put(out + f.key.width, f.cleared.KeyPart2, denpyoKeyPart2(h), f.part2.width);
        put(out + f.key.width + f.part2.width, f.cleared.KeyPart3, denpyoKeyPart3(h, lineDate), f.part3.width);
        if (w.part3s)
          for (std::int32_t kind = 0; kind < static_cast<std::int32_t>(HeaderWork::kLineDateKinds); ++kind)
            put(w.part3Under(kind, k), f.cleared.KeyPart3, denpyoKeyPart3(h, kind), f.part3.width);
      }
    }
  };
  pool.run(threads, range);
  for (auto& part : own)
    for (OwnKey& o : part) {
      w.hasOwnKey[o.k] |= static_cast<std::uint8_t>(1u << o.t);
      w.ownKeys[static_cast<std::size_t>(o.t)].emplace(o.k, std::move(o.key));
    }
}

}  // namespace

// What the run learns of the headers, kept for a look at the tables against them.
struct SlipHeaderKeys {
  SlipHeaderKeys(std::size_t count, std::int32_t lineDate) : work(count, true), lineDate(lineDate) {}
  HeaderWork work;
  std::int32_t lineDate;  // 0 to 2
};

SlipTableKeys::SlipTableKeys() = default;
SlipTableKeys::~SlipTableKeys() = default;

bool SlipTableKeys::make(int slot, std::int32_t count, std::int16_t kind, std::int32_t lineDate, RetryRule& rule) {
  // As the run reads them: a batch of headers at a time, made into their keys on the pool's threads.
  constexpr std::size_t kBatch = 2048;
  const auto n = static_cast<std::size_t>(std::max(count, 0));
  // The kind as the run reads it: any value but 1 and 2 takes the order date.
  work_ = std::make_unique<SlipHeaderKeys>(n, lineDate == 1 || lineDate == 2 ? lineDate : 0);
  if (n == 0) return true;
  // No more threads than the headers give work to: a few slips are made on this thread alone.
  PartThreads pool(std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), n / 256 + 1), 1, 8));
  RebuildReader reader(slot, Typ_DenpyoHead::kSize, count, rule);
  std::string heads;
  heads.reserve(std::min(n, kBatch) * Typ_DenpyoHead::kSize);
  for (std::size_t first = 0; first < n; first += kBatch) {
    heads.clear();
    for (std::size_t k = first; k < n && k - first < kBatch; ++k) {
      std::string_view bytes;
      if (!reader.read(static_cast<std::int32_t>(k + 1), bytes)) return false;
      heads.append(bytes);
    }
    workOnHeaders(heads, first, heads.size() / Typ_DenpyoHead::kSize, kind, lineDate, work_->work, pool);
  }
  return true;
}

idx::RecordEntry SlipTableKeys::entry(int t, std::size_t k) const {
  const HeaderWork& w = work_->work;
  const EntryShape& f = entryShape();
  idx::RecordEntry e;
  e.keyFields = w.keyFields(t, k);
  if (t == 4) {
    std::size_t other = 0;
    for (std::int32_t kind = 0; kind < static_cast<std::int32_t>(HeaderWork::kLineDateKinds); ++kind)
      if (kind != work_->lineDate) e.otherPart3[other++] = std::string_view(w.part3Under(kind, k), f.part3.width);
  }
  // The mark as the run gives it; a header it marks deleted for its damage may stand live too.
  e.mark = static_cast<std::uint8_t>(w.filled[k * f.filledWidth() + headerShape().entryDel.at - f.filledFrom]);
  e.anyMark = w.repair[k] != 0;
  return e;
}

bool Fnc_CreateScheckFile() {
  plat::RecordFile f;
  if (f.open(Gbl_ScheckPath, plat::RecordFile::Access::ReadWrite, 0) != 0) return false;
  const std::vector<char> zeros(kScheckBlock, '\0');
  bool ok = true;
  for (int k = 0; k < kScheckBlocks && ok; ++k)
    ok = f.write(static_cast<std::int64_t>(kScheckBlock) * k + 1, zeros.data(), zeros.size()) == 0;
  return f.close() == 0 && ok;
}

bool Fnc_DenpyoSearchRebuild(RebuildProgress& progress) {
  // A save cut short is made whole first: its header must not be indexed half written.
  // A damaged log is never applied; it waits for the next save to set it aside.
  const journal::Status left = journal::recoverOnOpen(slipJournalSet());
  if (left != journal::Status::Ok && left != journal::Status::Damaged) return false;
  bool ok = Fnc_OpenDenpyoWriteFiles() && Fnc_OpenKanriWriteFile();
  std::int16_t err = 0;
  const bool locked = ok && Fnc_RecordLock(Gbl_FileNo[kKanriWrite], KanriRec_Denpyo, err);
  ok = locked;
  idx::RebuildMark mark(idx::Ledger::Slips);
  if (ok) ok = mark.set();
  // The tables are written afresh outside the log: whatever it still holds is redone, flushed and
  // emptied under the lock first, or a later recovery would write old records into them.
  if (ok) ok = journal::recoverHeld(slipJournalSet()) != journal::Status::Failed;
  RetryRule rule;  // one budget for the whole run
  Typ_Kanri calc, denpyo;
  if (ok) ok = records::readAt(kKanriWrite, KanriRec_SeikyuCalc, calc, rule) == 0 &&
               records::readAt(kKanriWrite, KanriRec_Denpyo, denpyo, rule) == 0;
  // Lost slips are mended only by a restore: nothing is written over them, the mark stays and the
  // clerk is told, before any table is emptied.
  if (ok && !slipFilesHold(denpyo)) {
    progress.tellDamage(kMsgKanriDamaged);
    ok = false;
  }
  if (ok) ok = emptyIndexes(rule);
  if (ok) {
    const std::int32_t kind = denpyo.Value1[3];
    Gbl_DenpyoNoKind = static_cast<std::int16_t>(kind >= 0 && kind <= 3 ? kind : 0);
    const std::int32_t lineDate = calc.Value1[2];
    const std::int32_t n = denpyo.Value1[0];
    progress.setRange(1, n > 1 ? n : 2);
    // The headers are read in record order, a batch at a time into one buffer; decoding a batch
    // and making its entries, the bulk of the work, is shared out over threads by ranges of
    // headers, and its repairs are then written on this thread in record order. The tables are
    // laid out in memory and written once, each file as inserting the headers one by one in this
    // order would leave it.
    constexpr std::size_t kBatch = 2048;
    const auto count = static_cast<std::size_t>(std::max(n, 0));
    HeaderWork work(count);
    PartThreads pool(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8));
    std::string heads;
    heads.reserve(std::min(count, kBatch) * Typ_DenpyoHead::kSize);
    RebuildReader reader(kDheadWrite, Typ_DenpyoHead::kSize, n, rule);
    bool read = true, repaired = true;
    const std::string prefix = "伝票検索キー再構築中(";
    long long shown = -1;
    std::size_t done = 0;  // headers read, made and repaired
    while (read && repaired && done < count && !Gbl_ReNewStop) {
      heads.clear();
      const std::size_t first = done;
      for (std::size_t k = first; k < count && k - first < kBatch; ++k) {
        const auto i = static_cast<std::int32_t>(k + 1);
        showRebuildRecord(progress, prefix, i, n, shown);
        progress.processEvents();
        if (Gbl_ReNewStop) break;
        std::string_view bytes;
        read = reader.read(i, bytes);
        if (!read) break;
        heads.append(bytes);
      }
      const std::size_t got = heads.size() / Typ_DenpyoHead::kSize;
      workOnHeaders(heads, first, got, Gbl_DenpyoNoKind, lineDate, work, pool);
      // A repair that cannot be written ends the run with the headers before it.
      for (std::size_t j = 0; j < got; ++j, ++done) {
        if (!work.repair[first + j]) continue;
        Typ_DenpyoHead h;
        codec::decode(std::string_view(heads).substr(j * Typ_DenpyoHead::kSize, Typ_DenpyoHead::kSize), h);
        if (!(repaired = repair(static_cast<std::int32_t>(first + j + 1), h, rule))) break;
      }
    }
    const bool step = read && repaired;
    std::map<std::int32_t, std::int32_t> days;
    for (std::size_t k = 0; k < done; ++k)
      if (work.day[k]) ++days[work.day[k]];
    std::vector<idx::BulkTable> tables;
    for (int t = 0; t < kTables; ++t) tables.emplace_back(idx::slipTable(t, true));
    // Each table takes the key fields of the first `done` headers; its entries are table 0's with
    // its own key fields, made as its file is written.
    auto fill = [&](std::size_t t, idx::BulkTable& table) {
      table.useRecords(
          done, [&work, t](std::size_t k) { return work.keyFields(static_cast<int>(t), k); },
          [&work](std::size_t k, char* out) { work.makeBase(k, out); });
    };
    // After a stop or a failed step the tables and counts hold the headers before it.
    ok = writeDayCounts(days, rule);
    ok = ok && idx::writeTables(tables, rule, fill);
    ok = ok && step;
  }
  // A run cut short by a stop request leaves the tables marked, as a failed one does.
  if (ok && !Gbl_ReNewStop) ok = mark.finish(writtenSlots());
  if (locked) Fnc_RecordUnlock(Gbl_FileNo[kKanriWrite], KanriRec_Denpyo, err);
  Fnc_CloseDenpyoWriteFiles();
  Fnc_CloseKanriWriteFile();
  return ok;
}
