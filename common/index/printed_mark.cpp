#include "common/index/printed_mark.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "platform/core/sleep.h"

namespace {

// Only the mark's byte of each header and entry is written (and so staged and logged): a batch
// marks thousands of slips, and rewriting every record whole, or decoding and encoding its texts,
// to change one byte of it made the log's record a hundred times longer than the change and cost
// more than the rest of the run's own work.
const std::size_t kHeadPrintFlag = codec::offsetOf(&Typ_DenpyoHead::Flag);
const std::size_t kEntryRecNo = codec::offsetOf(&Typ_DenpyoSearch::RecNo);
const std::size_t kEntryPrintFlag = codec::offsetOf(&Typ_DenpyoSearch::Flag);
const char kPrinted = 1;

enum class Marked { All, Some, Failed };

// Reads or writes the pieces in one batch of the file under the retry rule: a group's headers, or
// its entries of one table, are tested for other programs' locks once and not once a record.
template <class Piece>
int batch(RetryRule& rule, std::int16_t fileNo, const std::vector<Piece>& pieces) {
  plat::RecordFile* f = fileOf(fileNo);
  if (!f) return 52;
  return rule.run([&] {
    if constexpr (std::is_same_v<Piece, plat::RecordFile::ReadPiece>) return f->readBatch(pieces);
    else return f->writeBatch(pieces);
  });
}

// Marks header and entries of the slips, all of the first `slipCount`; the lock is held by the
// caller.
Marked mark(std::span<const std::int32_t> recNos, std::int32_t slipCount, RetryRule& rule) {
  using Read = plat::RecordFile::ReadPiece;
  using Write = plat::RecordFile::WritePiece;
  std::int32_t last = 0;
  for (std::int32_t recNo : recNos) {
    if (recNo < 1 || recNo > slipCount) return Marked::Failed;
    last = std::max(last, recNo);
  }
  // A header record the file does not hold would be written as a blank slip with the mark.
  if (!Fnc_DheadHolds(last)) return Marked::Failed;
  const std::size_t n = recNos.size();

  std::vector<Write> writes;
  writes.reserve(n);
  for (std::int32_t recNo : recNos) writes.push_back({recNo, &kPrinted, 1, kHeadPrintFlag});
  if (batch(rule, Gbl_FileNo[SLOT_DHEAD], writes) != 0) return Marked::Failed;

  bool all = true;
  std::vector<std::int32_t> pos(n), owners;
  std::vector<Read> reads;
  for (int t = 0; t < 5; ++t) {
    reads.clear();
    for (std::size_t i = 0; i < n; ++i) reads.push_back({recNos[i], &pos[i], sizeof pos[i]});
    if (batch(rule, Gbl_FileNo[SLOT_DHEADS1M + t], reads) != 0) return Marked::Failed;
    std::vector<std::size_t> slips;  // the slips whose mirror leads to an entry
    for (std::size_t i = 0; i < n; ++i) {
      if (pos[i] < 0) all = false;
      if (pos[i] > 0) slips.push_back(i);  // 0: no entry in this table
    }
    owners.assign(slips.size(), 0);
    reads.clear();
    for (std::size_t k = 0; k < slips.size(); ++k)
      reads.push_back({pos[slips[k]], &owners[k], sizeof owners[k], kEntryRecNo});
    if (batch(rule, Gbl_FileNo[SLOT_DHEADS1 + t], reads) != 0) return Marked::Failed;
    writes.clear();
    for (std::size_t k = 0; k < slips.size(); ++k) {
      if (owners[k] != recNos[slips[k]]) {  // the mirror leads elsewhere: that entry is not this slip's to mark
        all = false;
        continue;
      }
      writes.push_back({pos[slips[k]], &kPrinted, 1, kEntryPrintFlag});
    }
    if (batch(rule, Gbl_FileNo[SLOT_DHEADS1 + t], writes) != 0) return Marked::Failed;
  }
  return all ? Marked::All : Marked::Some;
}

}  // namespace

bool Fnc_SetDenpyoPrinted(std::int32_t recNo) { return markSlipsPrinted({&recNo, 1}); }

bool markSlipsPrinted(std::span<const std::int32_t> recNos, bool* journalSetAside) {
  if (recNos.empty()) return true;
  std::int16_t err = 0;
  const std::int16_t kanri = Gbl_FileNo[SLOT_KANRI];
  if (!Fnc_RecordLock(kanri, KanriRec_Denpyo, err)) return false;
  RetryRule rule;
  bool ok = false;
  {
    // Through the crash-safe write path, as every slip writer: a stop between the header and the
    // entries, or between two slips, must not leave them disagreeing.
    journal::Writer journal(slipJournalSet());
    Typ_Kanri denpyo;
    const journal::Status began = journal.begin();
    if (began == journal::Status::Damaged && journalSetAside) *journalSetAside = true;
    if (began == journal::Status::Ok && records::readAt(SLOT_KANRI, KanriRec_Denpyo, denpyo, rule) == 0) {
      // Where one slip fails, the writer's destructor drops what was staged: nothing is marked.
      const Marked m = mark(recNos, denpyo.Value1[kDenpyoHeadCount], rule);
      ok = m != Marked::Failed && journal.commit() && m == Marked::All;
    }
  }
  Fnc_RecordUnlock(kanri, KanriRec_Denpyo, err);
  return ok;
}

bool markSlipsPrintedWaiting(std::span<const std::int32_t> recNos, bool* journalSetAside) {
  constexpr int kAttempts = 30;
  constexpr int kPauseMs = 100;
  for (int i = 0; i < kAttempts; ++i) {
    if (i > 0) plat::sleepMs(kPauseMs);
    if (markSlipsPrinted(recNos, journalSetAside)) return true;
  }
  return false;
}
