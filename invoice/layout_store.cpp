/*
 * Reads and writes the layout, ruled-line and text records by number, and finds a single ruled
 * line within a set of records. Reads share readRecord; SPRINT writes share wholeRecord, while
 * SPRINT2 texts are written at their encoded length. The line accessors work in memory only, so a
 * changed set still has to be written.
 */
#include "invoice/layout_store.h"

#include "common/foundation/slots.h"

namespace {

constexpr std::size_t kRecordLength = 256;

bool validRecord(std::int32_t recNo) { return recNo >= 1; }

template <class T>
bool readRecord(int slot, std::int32_t recNo, T& rec) {
  // Blanked before the number is checked, so a refused number leaves no values of an earlier read.
  rec = T{};
  if (!validRecord(recNo)) return false;
  return records::readAt(slot, recNo, rec);
}

template <class T>
std::string wholeRecord(const T& rec) {
  // Zero bytes fill the encoded fields up to the full record length.
  std::string bytes = codec::encode(rec);
  bytes.resize(kRecordLength, '\0');
  return bytes;
}

}  // namespace

Typ_SeikyuLayout Fnc_ClearSeikyuLayout() { return {}; }
Typ_SeikyuKeisen Fnc_ClearSeikyuKeisen() { return {}; }

bool Fnc_ReadSeikyuLayout(std::int32_t recNo, Typ_SeikyuLayout& rec) { return readRecord(SLOT_SPRINT, recNo, rec); }
bool Fnc_ReadSeikyuKeisen(std::int32_t recNo, Typ_SeikyuKeisen& rec) { return readRecord(SLOT_SPRINT, recNo, rec); }
bool Fnc_ReadSeikyuText(std::int32_t recNo, Typ_PrintText& rec) { return readRecord(SLOT_SPRINT2, recNo, rec); }

bool Fnc_WriteSeikyuLayout(std::int32_t recNo, const Typ_SeikyuLayout& rec) {
  return validRecord(recNo) && records::writeLockedBytes(SLOT_SPRINT, recNo, wholeRecord(rec));
}
bool Fnc_WriteSeikyuKeisen(std::int32_t recNo, const Typ_SeikyuKeisen& rec) {
  return validRecord(recNo) && records::writeLockedBytes(SLOT_SPRINT, recNo, wholeRecord(rec));
}
bool Fnc_WriteSeikyuText(std::int32_t recNo, const Typ_PrintText& rec) {
  return validRecord(recNo) && records::writeLockedBytes(SLOT_SPRINT2, recNo, codec::encode(rec));
}

namespace invoice {

std::string layoutRecordBytes(const Typ_SeikyuLayout& rec) { return wholeRecord(rec); }
std::string keisenRecordBytes(const Typ_SeikyuKeisen& rec) { return wholeRecord(rec); }

KeisenLine keisenLine(const KeisenRecords& recs, int n) {
  const Typ_SeikyuKeisen& r = recs[static_cast<std::size_t>(n / kKeisenSlots)];
  const std::size_t s = static_cast<std::size_t>(n % kKeisenSlots);
  return {r.X1[s], r.X2[s], r.Y1[s], r.Y2[s], r.Width[s], r.LineKind[s], r.BoxOrLine[s], r.Color[s]};
}

// Counterpart of keisenLine, with the same indexing. Count stays as it was, so a line added past
// it needs Count raised separately.
void setKeisenLine(KeisenRecords& recs, int n, const KeisenLine& l) {
  Typ_SeikyuKeisen& r = recs[static_cast<std::size_t>(n / kKeisenSlots)];
  const std::size_t s = static_cast<std::size_t>(n % kKeisenSlots);
  r.X1[s] = l.x1;
  r.X2[s] = l.x2;
  r.Y1[s] = l.y1;
  r.Y2[s] = l.y2;
  r.Width[s] = l.width;
  r.LineKind[s] = l.lineKind;
  r.BoxOrLine[s] = l.boxOrLine;
  r.Color[s] = l.color;
}

}  // namespace invoice
