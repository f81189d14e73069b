#pragma once
// Rebuilding the five slip search tables (DHEADS1-5 with their mirrors and directories) and the
// billing-date counts of SCHECK from the slip headers in DHEAD.
//
// The run holds the slip write lock (KANRI record 4) from emptying the index files to its last
// header, so a slip saved by another program cannot land in the emptied tables and then be indexed
// a second time by the run. Before it touches anything it makes whole a slip save that was cut short
// once its record was in DENPYO.JNL, so the headers it reads are whole, and empties that log, which
// must not be redone over the tables written afresh. Headers are read in record order; a damaged
// header (impossible flags, a date holding other than digits, no own number at all) is marked
// deleted in DHEAD and still indexed, so that the searches pass it over and its record number stays
// taken. Progress goes to the window once per header, and a stop request (Gbl_ReNewStop) ends the
// run between headers with headers 1 .. i - 1 fully indexed.
#include <memory>
#include <string_view>

#include "common/index/engine.h"
#include "common/index/rebuild.h"

// Writes a zeroed SCHECK (37 blocks of 4000 zero bytes) at Gbl_ScheckPath; an existing file is
// overwritten from its start. False on any file error; no message.
bool Fnc_CreateScheckFile();

// True when the run reached its last header or ended at a stop request; false when the slip write
// lock was not had, a file did not open or a read, write or placement failed (the tables then hold
// the headers before the failing one). DHEAD or DMEISAI holding fewer records than the management
// file counts, or cut mid-record, or a negative count, is damage: the run says so itself
// (kMsgKanriDamaged, through progress.tellDamage), writes nothing and leaves the slips marked.
// Opens and closes the slip write set and KANRI's write handle itself; expects the data paths set
// and the management set open.
bool Fnc_DenpyoSearchRebuild(RebuildProgress& progress);

// The key fields that the run gives headers 1..count in the five tables, made as it makes them from
// the headers' bytes: what each header's entries hold in sound tables, to look at tables against.
class SlipTableKeys {
 public:
  SlipTableKeys();
  ~SlipTableKeys();
  SlipTableKeys(const SlipTableKeys&) = delete;
  SlipTableKeys& operator=(const SlipTableKeys&) = delete;
  // From the headers 1..count of the DHEAD open in `slot`, with the own-number allocation kind and
  // the invoice line date kind (KANRI record 37 Value1(2)) of its management file. False when a
  // header could not be read.
  bool make(int slot, std::int32_t count, std::int16_t kind, std::int32_t lineDate, RetryRule& rule);
  // Header k's (from 0) entry in table t as sound tables hold it: its key fields as
  // idx::BulkTable::useRecords takes them, in table 4 key part 3 also as a slip saved under either
  // other invoice line date kind has it, and its deleted mark.
  idx::RecordEntry entry(int t, std::size_t k) const;

 private:
  std::unique_ptr<struct SlipHeaderKeys> work_;
};
