#include "common/foundation/records_slip.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"

bool Fnc_ReadDenpyoHead(std::int32_t recNo, Typ_DenpyoHead& head) {
  return records::readAt(SLOT_DHEAD, recNo, head);
}

bool Fnc_ReadDenpyo(std::int32_t recNo, Typ_DenpyoHead& head, DenpyoLines& lines, std::int16_t& lineCount) {
  RetryRule rule;
  lineCount = 0;
  // Lines are blanked only where no line is read into them: a slip read over another keeps the
  // room of its fields (an export reads tens of thousands of slips into the same lines).
  static const Typ_DenpyoMeisai blank{};
  const auto blankFrom = [&](int k) { std::fill(lines.begin() + k, lines.end(), blank); };
  if (records::readAt(SLOT_DHEAD, recNo, head, rule) != 0) {
    blankFrom(0);
    return false;
  }
  for (int k = 0; k < Typ_DenpyoHead::kMaxLines; ++k) {
    std::int32_t lineRec = head.MeisaiRecNo[k];
    if (lineRec == 0) {
      lines[k] = blank;
      continue;
    }
    // A damaged header naming a negative record fails the read like any other bad record number.
    if (records::readAt(SLOT_DMEISAI, lineRec, lines[k], rule) != 0) {
      blankFrom(k + 1);
      return false;
    }
    ++lineCount;
  }
  return true;
}

std::int32_t Fnc_LastNamedLine(const Typ_DenpyoHead& head) {
  // Only the first kMaxLines elements name lines; the rest are never read, whatever they hold.
  std::int32_t last = 0;
  for (int k = 0; k < Typ_DenpyoHead::kMaxLines; ++k) {
    const std::int32_t line = head.MeisaiRecNo[static_cast<std::size_t>(k)];
    if (line < 0) return -1;
    last = std::max(last, line);
  }
  return last;
}

bool Fnc_ReadLiveDenpyo(std::int32_t recNo, Typ_DenpyoHead& head, DenpyoLines& lines, std::int16_t& lineCount,
                        RunHolds* linesHeld) {
  if (!Fnc_ReadDenpyo(recNo, head, lines, lineCount)) return false;
  const std::int32_t last = Fnc_LastNamedLine(head);
  if (last < 0) return false;
  if (last > 0 && !(linesHeld ? (*linesHeld)(last) : masterFileHolds(SLOT_DMEISAI, last, Typ_DenpyoMeisai::kSize)))
    return false;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (head.MeisaiRecNo[k] != 0 && lines[k].DelFlag != 0) return false;
  return true;
}

Typ_DenpyoHead Fnc_ClearDenpyoHead() { return {}; }
Typ_DenpyoMeisai Fnc_ClearDenpyoMeisai() { return {}; }

namespace {

using namespace std::chrono;

constexpr sys_days kScheckDay1 = sys_days{year{2000} / January / 1};
static_assert((sys_days{year{9999} / December / 31} - kScheckDay1).count() + 1 == kScheckLastRec);

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

int number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// -1: empty or not a date; 0: a date before 2000-01-01; otherwise the record.
std::int64_t dayRecord(std::string_view raw) {
  std::string text = Fnc_CutAtNulAndTrim(raw, 1);
  std::string_view t = text;
  std::string_view ys, ms, ds;
  if (t.size() == 8) {
    ys = t.substr(0, 4), ms = t.substr(4, 2), ds = t.substr(6, 2);
  } else if (t.size() == 10 && t[4] == '/' && t[7] == '/') {
    ys = t.substr(0, 4), ms = t.substr(5, 2), ds = t.substr(8, 2);
  } else {
    return -1;
  }
  if (!digits(ys) || !digits(ms) || !digits(ds)) return -1;
  year_month_day ymd{year{number(ys)}, month{static_cast<unsigned>(number(ms))}, day{static_cast<unsigned>(number(ds))}};
  if (!ymd.ok()) return -1;
  auto r = (sys_days{ymd} - kScheckDay1).count() + 1;
  return r < 1 ? 0 : r;
}

}  // namespace

std::int32_t ScheckRec_Day(std::string_view date) {
  std::int64_t r = dayRecord(date);
  return r < 1 ? 0 : static_cast<std::int32_t>(r);
}

bool Fnc_ReadScheck(int slot, std::int32_t recNo, std::int32_t& count) {
  count = 0;
  if (recNo < 1) return false;
  RetryRule rule;
  std::int32_t v = 0;
  if (rule.get(records::fileNoOf(slot), recNo, &v, sizeof v) != 0) return false;
  count = v;
  return true;
}

bool Fnc_DheadHolds(std::int32_t recNo) {
  if (recNo < 1) return false;
  plat::RecordFile* dhead = fileOf(Gbl_FileNo[SLOT_DHEAD]);
  const std::int64_t end = (std::int64_t{recNo} - 1) * kDheadRecordLength + std::int64_t{Typ_DenpyoHead::kSize};
  return dhead && dhead->size() >= end;
}
