/*
 * Derives from one slip header both the key text a search table is ordered by and the entry stored
 * under it. The search key and the entry draw on the same key functions, so the two agree as long
 * as callers pass the same kind and lineDate to both. Nothing here reads or writes index files.
 */
#include "common/index/slip_search_entry.h"

#include <cstdio>

#include "common/foundation/fileio.h"

namespace {

std::string trimmed(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }

// The last 10 characters of "0000000000" + the trimmed date.
std::string tenDigits(const std::string& date) {
  // The ten leading zeros keep the subtraction below from underflowing on a short or empty date:
  // "20240115" makes 18 characters, and the last ten are "0020240115".
  std::string s = "0000000000" + trimmed(date);
  return s.substr(s.size() - 10);
}

std::string ownNumberDigits(const Currency& no) { return std::to_string(no.raw / Currency::kScale); }

std::string joinParts(std::string key, const std::string& a, const std::string& b) {
  return key + " " + a + " " + b;
}

}  // namespace

std::string denpyoKeyText(int t, const Typ_DenpyoHead& head, int kind) {
  switch (t) {
    case 0: return kind == 0 ? ownNumberDigits(head.DenpyoNo) : trimmed(head.DenpyoNoText);
    case 1: return trimmed(head.AiteDenpyoNo);
    case 2: return trimmed(head.HacchuDate);
    case 3: return trimmed(head.NouhinDate);
    case 4: {
      char buf[16];
      // Zero padding makes text order match numeric order for non-negative record numbers: 42
      // becomes "0000000042".
      std::snprintf(buf, sizeof buf, "%010d", head.TokuisakiRecNo);
      return buf;
    }
    default: return {};
  }
}

std::string denpyoKeyPart2(const Typ_DenpyoHead& head) { return tenDigits(head.SeikyuDate); }

std::string denpyoKeyPart3(const Typ_DenpyoHead& head, std::int32_t lineDate) {
  switch (lineDate) {
    case 1: return tenDigits(head.NouhinDate);
    case 2: return tenDigits(head.JitsuNouhinDate);
    default: return tenDigits(head.HacchuDate);
  }
}

std::string denpyoSearchKey(int t, const Typ_DenpyoHead& head, int kind, std::int32_t lineDate) {
  std::string key = denpyoKeyText(t, head, kind);
  if (t != 4) return key;
  return joinParts(std::move(key), denpyoKeyPart2(head), denpyoKeyPart3(head, lineDate));
}

std::string denpyoOldSearchKey(int t, const Typ_DenpyoHead& stored, int kind, std::int32_t lineDate) {
  // The other cases share denpyoSearchKey, so unchanged fields give equal old and new keys.
  if (t == 0 && kind != 0) return Fnc_CutAtNulAndTrim(stored.DenpyoNoText, 0);
  return denpyoSearchKey(t, stored, kind, lineDate);
}

Typ_DenpyoSearch denpyoSearchEntry(int t, const Typ_DenpyoHead& head, std::int32_t recNo, int lines, int kind,
                                   std::int32_t lineDate) {
  Typ_DenpyoSearch e = Fnc_ClearDenpyoSearch();
  e.KeyText = denpyoKeyText(t, head, kind);
  e.RecNo = recNo;
  e.DenpyoNo = head.DenpyoNo;
  e.CompanyName = head.CompanyName;
  e.ShopName = head.ShopName;
  e.AiteDenpyoNo = head.AiteDenpyoNo;
  e.HacchuDate = head.HacchuDate;
  e.NouhinDate = head.NouhinDate;
  e.JitsuNouhinDate = head.JitsuNouhinDate;
  e.DelFlag = 0;
  e.Flag[0] = head.Flag[0];
  // One byte holds the count, so lines must stay within 0 to 255; the range search reads it back
  // unsigned for its total.
  e.Flag[1] = static_cast<std::uint8_t>(lines);
  if (t == 4) {
    e.KeyPart2 = denpyoKeyPart2(head);
    e.KeyPart3 = denpyoKeyPart3(head, lineDate);
  }
  return e;
}
