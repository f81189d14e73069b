#include "common/index/printed_mark.h"

#include <cstring>
#include <string>

#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"

namespace {

// Flag(0) is set in the stored bytes: a batch marks thousands of slips, and decoding and encoding
// every text of every header only to set one byte would cost more than the rest of the mark.
const std::size_t kHeadPrintFlag = codec::offsetOf(&Typ_DenpyoHead::Flag);
const std::size_t kEntryRecNo = codec::offsetOf(&Typ_DenpyoSearch::RecNo);
const std::size_t kEntryPrintFlag = codec::offsetOf(&Typ_DenpyoSearch::Flag);

enum class Marked { All, Some, Failed };

// Marks header and entries of a slip of the first `slipCount`; the lock is held by the caller.
Marked mark(std::int32_t recNo, std::int32_t slipCount, RetryRule& rule) {
  if (recNo < 1 || recNo > slipCount) return Marked::Failed;
  // A header record the file does not hold would be written as a blank slip with the mark.
  if (!Fnc_DheadHolds(recNo)) return Marked::Failed;

  std::string head(Typ_DenpyoHead::kSize, '\0');
  const std::int16_t dhead = Gbl_FileNo[SLOT_DHEAD];
  if (rule.get(dhead, recNo, head.data(), head.size()) != 0) return Marked::Failed;
  head[kHeadPrintFlag] = 1;
  if (rule.put(dhead, recNo, head.data(), head.size()) != 0) return Marked::Failed;

  bool all = true;
  for (int t = 0; t < 5; ++t) {
    std::int32_t pos = 0;
    if (rule.get(Gbl_FileNo[SLOT_DHEADS1M + t], recNo, &pos, sizeof pos) != 0) return Marked::Failed;
    if (pos == 0) continue;  // no entry in this table
    if (pos < 0) {
      all = false;
      continue;
    }
    std::string entry(idx::kEntrySize, '\0');
    if (rule.get(Gbl_FileNo[SLOT_DHEADS1 + t], pos, entry.data(), entry.size()) != 0) return Marked::Failed;
    std::int32_t owner = 0;
    std::memcpy(&owner, entry.data() + kEntryRecNo, sizeof owner);
    if (owner != recNo) {  // the mirror leads elsewhere: that entry is not this slip's to mark
      all = false;
      continue;
    }
    entry[kEntryPrintFlag] = 1;
    if (rule.put(Gbl_FileNo[SLOT_DHEADS1 + t], pos, entry.data(), entry.size()) != 0) return Marked::Failed;
  }
  return all ? Marked::All : Marked::Some;
}

}  // namespace

bool Fnc_SetDenpyoPrinted(std::int32_t recNo) { return markSlipsPrinted({&recNo, 1}); }

bool markSlipsPrinted(std::span<const std::int32_t> recNos) {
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
    if (journal.begin() == journal::Status::Ok &&
        records::readAt(SLOT_KANRI, KanriRec_Denpyo, denpyo, rule) == 0) {
      bool all = true, failed = false;
      for (std::int32_t recNo : recNos) {
        const Marked m = mark(recNo, denpyo.Value1[kDenpyoHeadCount], rule);
        if (m == Marked::Failed) {
          failed = true;  // the writer's destructor drops what was staged: nothing is marked
          break;
        }
        all = all && m == Marked::All;
      }
      ok = !failed && journal.commit() && all;
    }
  }
  Fnc_RecordUnlock(kanri, KanriRec_Denpyo, err);
  return ok;
}
