#pragma once
// Opening and closing the file sets into the file-slot table (slots.h), in both banks, and growing a
// data file with blank records before a record is written beyond its end.
//
// Read bank: management (KANRI 0, KANRI2 1, SPRINT 43, SPRINT2 44), products (2-14), customers
// (15-25), slips (26-42 and SCHECK 45). Write bank: the same files at slot + SLOT_WRITE, opened only
// inside one write by a writer that does not keep the set open (a key rebuild, the CSV import, a slip
// number change; the saves write through the read bank): KANRI 100, products 102-114, customers
// 115-125, slips 126-142 and SCHECK 143. Every file is
// opened in record mode, read and write, shared. An opener stops at its first failure, leaving the
// files opened before it open and the rest untried; the closers pass over closed slots, so closing
// a half-opened set is safe. Paths come from datapaths.h.
#include <cstdint>
#include <string>

#include "common/foundation/records_kanri.h"
#include "common/foundation/write_ahead_log.h"
#include "common/foundation/slots.h"

// The write handle of SCHECK: the slip write bank runs 126-143 with SCHECK last, in 143 (the read
// bank's 45 + 100 is not used).
inline constexpr int SLOT_SCHECK_WRITE = 143;

// Own slip number allocation kind 0-3, loaded by Fnc_OpenKanriFiles from KANRI record 4 Value1(3);
// a stored value outside 0-3 counts as 0.
extern std::int16_t Gbl_DenpyoNoKind;

// Management set: KANRI, KANRI2, SPRINT, SPRINT2, then Gbl_DenpyoNoKind. True when all four opened
// and the kind was read. Anything but a plain file under the name of one of the last three fails the
// set before any of them is opened (or made). The kind is read without waiting for record 4's lock,
// which every slip save holds: a program starts however many clerks save.
bool Fnc_OpenKanriFiles();
// Product set; when all thirteen are open the blank product search entry gets blanks in its two
// texts (blankSyouhinSearchBytes).
bool Fnc_OpenSyouhinFiles();
bool Fnc_OpenTokuisakiFiles();
bool Fnc_OpenDenpyoFiles();

// The data sets' journals: DENPYO.JNL next to DHEAD, GOODS.JNL next to GOODS and TOKUI.JNL next to
// TOKUI, each written under its ledger's KANRI record lock (4, 3, 2).
// Opening the management or the slip set first redoes the records of the slip log whose writer is
// gone, and opening the product or customer set those of its own (GOODS.JNL beside GOODS, TOKUI.JNL
// beside TOKUI), so that nothing reads a save cut short; the open fails where they cannot be
// redone. One found damaged is set aside and its ledger marked, and openStartupFileSets tells the
// clerk (journal::kMsgDamaged).
journal::DataSet slipJournalSet();
journal::DataSet productJournalSet();
journal::DataSet customerJournalSet();
// True once after an opener above set a damaged journal aside: for a program that opens the sets
// other than through openStartupFileSets, and tells the clerk itself.
bool takeJournalSetAside();

// What a journal of a data set of the data folder accepts, from the record of KANRI whose lock it
// is written under (KanriRec_Syouhin, KanriRec_Tokuisaki, KanriRec_Denpyo): the base names of the
// files its writers write (the management file and the set's own files), the bytes of each that
// the management file can count (beyond them a journal is damaged), and its ledger's rebuild mark
// (GOODS.REBUILD, TOKUI.REBUILD, DENPYO.REBUILD) beside the journal. Set into ds, whose journalPath
// names the journal.
void describeDataFolderSet(journal::DataSet& ds, std::int32_t lockRecord);

bool Fnc_OpenKanriWriteFile();
bool Fnc_CloseKanriWriteFile();
bool Fnc_OpenDenpyoWriteFiles();
bool Fnc_CloseDenpyoWriteFiles();
bool Fnc_OpenSyouhinWriteFiles();
bool Fnc_CloseSyouhinWriteFiles();
bool Fnc_OpenTokuisakiWriteFiles();
bool Fnc_CloseTokuisakiWriteFiles();
// Read-bank closers of the two ledgers (the management program opens them per operation).
bool Fnc_CloseSyouhinFiles();
bool Fnc_CloseTokuisakiFiles();
// Program end: closes every slot of both banks and every other file this program has open.
bool Fnc_CloseAllFiles();

// The start-up step of a main program: opens the management set and then the sets asked for, in the
// order products, customers, slips. On the first failure it shows its critical message
// ("管理ファイルがオープンできません。", "商品ファイルがオープンできません。",
// "得意先ファイルがオープンできません。" or "伝票ファイルがオープンできません。"), closes all files and
// returns false; the program then ends. The same, with kMsgKanriDamaged, where a master file of a
// set it opened holds fewer records than the management file counts (countedMastersHold, told
// under the set's lock once its log is settled; not told while a clerk's save holds the lock).
bool openStartupFileSets(bool products, bool customers, bool slips);

// Writes blank records of the slot's type from the file's first missing record up to record n - 1
// (record n is the caller's to write next); the management files (slots 0, 1, 100, 101) are never
// padded. A record counts as present when its last slot is at least a tenth filled. Refuses (false,
// nothing written) a record n beyond what a valid write can reach there, judged from the counters
// in KANRI as they stand: search tables 200 x (regions + 1) + 100, block directories blocks + 1,
// record files and mirrors the data set's record count + 1, DMEISAI its line count + 9, SCHECK
// the record of 9999-12-31, SPRINT and SPRINT2 record 300. False on a closed slot, an unreadable
// counter or a failed write.
bool Fnc_PadRandomFile(int slot, std::int64_t n);

// True when a file of the slot's kind can be `bytes` long: whole records, the last one at least as
// long as its record type (a record-by-record write leaves it so). A file cut short mid-record is
// no copy of a sound one.
bool wholeRecordsOf(int slot, std::int64_t bytes);

// True when a master file of the slot's kind, `bytes` long, holds records 1..count, the last one
// at least recordSize bytes (its type's) long, as a record-by-record write leaves it. Every reader
// and writer of a ledger takes the count the management file keeps as the records the file holds:
// a file shorter has lost records (a copy cut short, a disk that lost its blocks), which would
// read as blank records. Records past the count are no loss (a save writes its lines before
// counting them). A count is only ever raised from 0: a negative one is damage, held by no file.
bool masterBytesHold(int slot, std::int64_t bytes, std::int32_t count, std::size_t recordSize);
// masterBytesHold for the file open in `slot`; count 0 is held without asking its length.
bool masterFileHolds(int slot, std::int32_t count, std::size_t recordSize);
// masterFileHolds for every master file whose records the KANRI record countRec counts (GOODS;
// TOKUI and TOKUI2; DHEAD and DMEISAI), each against its count in `counts` (that record as read),
// through the bank `bank` (0 the read bank, SLOT_WRITE the write bank).
bool countedMastersHold(std::int32_t countRec, const Typ_Kanri& counts, int bank);
// True when the ledger's master files (countRec KanriRec_Syouhin: GOODS; KanriRec_Tokuisaki:
// TOKUI and TOKUI2), through the read bank, hold record recNo. A record number a search table or
// a slip header names past their end is damage there: read, it would be a blank record.
bool ledgerHoldsRecord(std::int32_t countRec, std::int32_t recNo);
// One of the checks above for the many record numbers of one run (an export): the file's length is
// asked again only for a number past the highest one found held, where asking it for each of
// 65,534 slips would cost the run a system call a slip. A file cut meanwhile (a rebuild on another
// PC) is a change the run would not see whole anyway.
class RunHolds {
 public:
  explicit RunHolds(bool (*check)(std::int32_t recNo)) : check_(check) {}
  bool operator()(std::int32_t recNo) {
    if (recNo >= 1 && recNo <= held_) return true;
    if (!check_(recNo)) return false;
    if (recNo > held_) held_ = recNo;
    return true;
  }
  // For the next run.
  void forget() { held_ = 0; }

 private:
  bool (*check_)(std::int32_t);
  std::int32_t held_ = 0;
};

// Record length and label of a slot of either bank (0 for a slot the suite does not use).
int slotRecordLength(int slot);
const char* slotLabel(int slot);
// The path a slot opens (from datapaths.h; "" for an unused slot).
const std::string& slotPath(int slot);

// The blank product search entry as bytes (256): all zero until the product read bank has been
// opened once, from then on with 25 blanks at offset 50 (KeyText) and at offset 79 (Hinmei), so that
// product search records written as blanks carry spaces there. Fnc_ClearSyouhinSearch and the
// padding of the product tables both take it from here.
const std::string& blankSyouhinSearchBytes();
