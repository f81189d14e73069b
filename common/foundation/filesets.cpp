#include "common/foundation/filesets.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "platform/core/msgbox.h"
#include "platform/core/program_end.h"
#include "platform/core/sleep.h"

std::int16_t Gbl_DenpyoNoKind = 0;

namespace {

// Size on disk of one search entry, one block-directory record, one mirror Long, one invoice layout
// record; the index record types themselves live with the engine.
constexpr int kSearchEntrySize = 256;
constexpr int kSearchInfoSize = 128;
constexpr int kLongSize = 4;
constexpr int kSeikyuLayoutSize = 132;
constexpr std::int64_t kSprintLastRec = 300;

const char* const kGoodsLabels[4][3] = {
    {"商品№検索テーブル", "商品№検索テーブルミラー用", "商品№検索テーブルレコード情報"},
    {"商品コード1検索テーブル", "商品コード1検索テーブルミラー用", "商品コード1検索テーブルレコード用"},
    {"商品コード2検索テーブル", "商品コード2検索テーブルミラー用", "商品コード2検索テーブルレコード用"},
    {"品名検索テーブル", "品名検索テーブルミラー用", "品名検索テーブルレコード用"},
};
const char* const kTokuiLabels[3][3] = {
    {"得意先№検索テーブル", "得意先№検索テーブルミラー用", "得意先№検索レコード管理用"},
    {"社名検索テーブル", "社名検索テーブルミラー用", "社名検索レコード管理用"},
    {"店名検索テーブル", "店名検索テーブルミラー用", "店名検索レコード管理用"},
};
const char* const kDheadLabels[5][3] = {
    {"自社伝票№検索テーブル", "自社伝票№検索テーブルミラー用", "自社伝票№検索レコード管理用"},
    {"相手先伝票№検索テーブル", "相手先伝票№検索テーブルミラー用", "相手先伝票№検索レコード管理用"},
    {"発注日検索テーブル", "発注日検索テーブルミラー用", "発注日検索レコード管理用"},
    {"納品日検索テーブル", "納品日検索テーブルミラー用", "納品日検索レコード管理用"},
    {"社名+請求日検索テーブル", "社名+請求日検索テーブルミラー用", "社名+請求日検索レコード管理用"},
};

// What a read-bank slot holds; write slots share it (slot - SLOT_WRITE).
struct SlotInfo {
  const std::string* path = nullptr;
  const char* label = "";
  int recLen = 0;
};

// The read-bank slot of the same file, -1 for none. SPRINT and SPRINT2 have no write handle, and
// the slip write bank keeps SCHECK in 143, the slot after the last block directory.
int readSlotOf(int slot) {
  if (slot < SLOT_WRITE) return slot;
  if (slot == SLOT_SCHECK_WRITE) return SLOT_SCHECK;
  int r = slot - SLOT_WRITE;
  return (r == SLOT_SPRINT || r == SLOT_SPRINT2 || r == SLOT_SCHECK || r >= SLOT_WRITE) ? -1 : r;
}

SlotInfo infoOf(int slot) {
  slot = readSlotOf(slot);
  auto in = [slot](int first, int count) { return slot >= first && slot < first + count; };
  if (slot == SLOT_KANRI) return {&Gbl_KanriPath, "管理ファイル", 256};
  if (slot == SLOT_KANRI2) return {&Gbl_Kanri2Path, "管理ファイル", 256};
  if (slot == SLOT_SPRINT) return {&Gbl_SprintPath, "管理ファイル", 256};
  if (slot == SLOT_SPRINT2) return {&Gbl_Sprint2Path, "管理ファイル", 256};
  if (slot == SLOT_GOODS) return {&Gbl_GoodsPath, "商品台帳", 256};
  if (in(SLOT_GOODSS1, 4)) return {&Gbl_GoodsTablePath[slot - SLOT_GOODSS1], kGoodsLabels[slot - SLOT_GOODSS1][0], 256};
  if (in(SLOT_GOODSS1M, 4))
    return {&Gbl_GoodsMirrorPath[slot - SLOT_GOODSS1M], kGoodsLabels[slot - SLOT_GOODSS1M][1], kLongSize};
  if (in(SLOT_GOODSS1S, 4))
    return {&Gbl_GoodsRecordPath[slot - SLOT_GOODSS1S], kGoodsLabels[slot - SLOT_GOODSS1S][2], 128};
  if (slot == SLOT_TOKUI) return {&Gbl_TokuiPath, "得意先台帳", 256};
  if (slot == SLOT_TOKUI2) return {&Gbl_Tokui2Path, "得意先台帳2", 512};
  if (in(SLOT_TOKUIS1, 3)) return {&Gbl_TokuiTablePath[slot - SLOT_TOKUIS1], kTokuiLabels[slot - SLOT_TOKUIS1][0], 256};
  if (in(SLOT_TOKUIS1M, 3))
    return {&Gbl_TokuiMirrorPath[slot - SLOT_TOKUIS1M], kTokuiLabels[slot - SLOT_TOKUIS1M][1], kLongSize};
  if (in(SLOT_TOKUIS1S, 3))
    return {&Gbl_TokuiRecordPath[slot - SLOT_TOKUIS1S], kTokuiLabels[slot - SLOT_TOKUIS1S][2], 128};
  if (slot == SLOT_DHEAD) return {&Gbl_DheadPath, "伝票頭書台帳", kDheadRecordLength};
  if (slot == SLOT_DMEISAI) return {&Gbl_DmeisaiPath, "伝票明細台帳", 256};
  if (in(SLOT_DHEADS1, 5)) return {&Gbl_DheadTablePath[slot - SLOT_DHEADS1], kDheadLabels[slot - SLOT_DHEADS1][0], 256};
  if (in(SLOT_DHEADS1M, 5))
    return {&Gbl_DheadMirrorPath[slot - SLOT_DHEADS1M], kDheadLabels[slot - SLOT_DHEADS1M][1], kLongSize};
  if (in(SLOT_DHEADS1S, 5))
    return {&Gbl_DheadRecordPath[slot - SLOT_DHEADS1S], kDheadLabels[slot - SLOT_DHEADS1S][2], 128};
  if (slot == SLOT_SCHECK) return {&Gbl_ScheckPath, "請求日チェックファイル", kLongSize};
  return {};
}

bool validSlot(int slot) { return slot >= 0 && slot < static_cast<int>(Gbl_FileNo.size()); }

bool openSlot(int slot) {
  SlotInfo info = infoOf(slot);
  if (!info.path) return false;
  // A program that opens a data file closes them all as it ends, whether its window closed or a
  // logout's SIGTERM or SIGHUP left its event loop: its logs are then started afresh, and nothing
  // is left to redo over whatever the folder holds next (a restored layout, a restored backup).
  plat::atProgramEnd([] { Fnc_CloseAllFiles(); });
  std::int16_t no = 0, err = 0;
  if (!Fnc_FileOpenRandom(info.label, *info.path, no, true, kAccessReadWrite, kLockShared,
                          static_cast<std::int16_t>(info.recLen), err))
    return false;
  Gbl_FileNo[slot] = no;
  return true;
}

bool openSlots(const std::vector<int>& slots) {
  for (int s : slots)
    if (!openSlot(s)) return false;
  return true;
}

void closeSlots(const std::vector<int>& slots) {
  for (int s : slots) {
    if (Gbl_FileNo[s] == 0) continue;
    std::int16_t err = 0;
    // A failed close is passed over, the slot emptied all the same: the file is let go of either
    // way and its number is free, and a slot that kept it would name whichever file the next open
    // is given it for, to be read and written in this one's place.
    Fnc_FileClose(Gbl_FileNo[s], err);
    Gbl_FileNo[s] = 0;
  }
}

// The slots of a set in their order: record files first, then per table the table, its mirror,
// its block directory.
std::vector<int> setSlots(std::initializer_list<int> recordFiles, int tableSlot, int mirrorSlot, int dirSlot, int tables,
                          int bank) {
  std::vector<int> out;
  for (int s : recordFiles) out.push_back(s + bank);
  for (int t = 0; t < tables; ++t) {
    out.push_back(tableSlot + t + bank);
    out.push_back(mirrorSlot + t + bank);
    out.push_back(dirSlot + t + bank);
  }
  return out;
}

std::vector<int> syouhinSlots(int bank) { return setSlots({SLOT_GOODS}, SLOT_GOODSS1, SLOT_GOODSS1M, SLOT_GOODSS1S, 4, bank); }
std::vector<int> tokuiSlots(int bank) {
  return setSlots({SLOT_TOKUI, SLOT_TOKUI2}, SLOT_TOKUIS1, SLOT_TOKUIS1M, SLOT_TOKUIS1S, 3, bank);
}
std::vector<int> denpyoSlots(int bank) {
  std::vector<int> out = setSlots({SLOT_DHEAD, SLOT_DMEISAI}, SLOT_DHEADS1, SLOT_DHEADS1M, SLOT_DHEADS1S, 5, bank);
  out.push_back(bank == 0 ? SLOT_SCHECK : SLOT_SCHECK_WRITE);
  return out;
}

std::string& blankSyouhinSearch() {
  static std::string bytes(kSearchEntrySize, '\0');
  return bytes;
}

// The own slip number allocation kind, Value1(3) of KANRI record 4, read without waiting for the
// record's lock. That lock is the slip write lock, held by every slip save from its start to its
// end: with clerks saving one after another it is free only for moments, and a start that waited
// for one would be refused (a customer or product program too, which never reads the kind). The
// read needs no lock: a save writes the record back with the kind as it read it, so the kind's
// bytes are the same before, during and after any save; only an initialisation of the slips
// changes it, and a kind of 0 to 3 differs from another in one byte, which no write tears. The
// slip save reads the kind again under its lock before it numbers a slip.
bool readSlipNumberKind(std::int32_t& kind) {
  kind = 0;
  const plat::RecordFile* f = fileOf(Gbl_FileNo[SLOT_KANRI]);
  if (!f || !f->isOpen()) return false;
  const std::int64_t at = std::int64_t{KanriRec_Denpyo - 1} * f->recordLength() + records::kKanriValue1At +
                          sizeof(std::int32_t) * kDenpyoNoKindValue;
  return plat::fs().preadFull(f->descriptor(), &kind, sizeof kind, at) == plat::kErrNone;
}

// A counter record of KANRI as it stands. A writer holds its data set's lock through the write
// handle, so that handle is asked first; the read handle answers when the lock is held there.
bool readCounters(std::int32_t recNo, Typ_Kanri& rec) {
  for (int slot : {int{SLOT_KANRI + SLOT_WRITE}, int{SLOT_KANRI}}) {
    if (Gbl_FileNo[slot] == 0) continue;
    if (records::readAt(slot, recNo, rec)) return true;
  }
  return false;
}

// How the management file bounds the records of the file of `slot` (read-bank numbering): by a
// count of its records (a slip's lines by the lines' count), of a table's regions or blocks, or by
// a last record of its own; `counterRec` receives the KANRI record that holds the count, `fixed`
// the last record.
enum class Bound : std::uint8_t { Records, Lines, Table, Directory, Fixed, None };
Bound boundOf(int slot, std::int32_t& counterRec, std::int64_t& fixed) {
  auto in = [slot](int first, int count) { return slot >= first && slot < first + count; };
  if (slot == SLOT_SCHECK) return fixed = kScheckLastRec, Bound::Fixed;
  if (slot == SLOT_SPRINT || slot == SLOT_SPRINT2) return fixed = kSprintLastRec, Bound::Fixed;
  if (slot == SLOT_GOODS || in(SLOT_GOODSS1M, 4)) return counterRec = KanriRec_Syouhin, Bound::Records;
  if (slot == SLOT_TOKUI || slot == SLOT_TOKUI2 || in(SLOT_TOKUIS1M, 3))
    return counterRec = KanriRec_Tokuisaki, Bound::Records;
  if (slot == SLOT_DHEAD || in(SLOT_DHEADS1M, 5)) return counterRec = KanriRec_Denpyo, Bound::Records;
  if (slot == SLOT_DMEISAI) return counterRec = KanriRec_Denpyo, Bound::Lines;
  if (in(SLOT_GOODSS1, 4)) return counterRec = KanriRec_SyouhinTable + (slot - SLOT_GOODSS1), Bound::Table;
  if (in(SLOT_TOKUIS1, 3)) return counterRec = KanriRec_TokuisakiTable + (slot - SLOT_TOKUIS1), Bound::Table;
  if (in(SLOT_DHEADS1, 5)) return counterRec = KanriRec_DenpyoTable + (slot - SLOT_DHEADS1), Bound::Table;
  if (in(SLOT_GOODSS1S, 4)) return counterRec = KanriRec_SyouhinTable + (slot - SLOT_GOODSS1S), Bound::Directory;
  if (in(SLOT_TOKUIS1S, 3)) return counterRec = KanriRec_TokuisakiTable + (slot - SLOT_TOKUIS1S), Bound::Directory;
  if (in(SLOT_DHEADS1S, 5)) return counterRec = KanriRec_DenpyoTable + (slot - SLOT_DHEADS1S), Bound::Directory;
  return Bound::None;
}

// The highest record number a valid operation writes in a file bounded so, where the count is
// `count`: a record beyond the count (a save writes its record before it counts it; a slip its nine
// lines), a table's entries up to the block that follows its regions.
std::int64_t lastRecordFor(Bound bound, std::int64_t count, std::int64_t fixed) {
  switch (bound) {
    case Bound::Records: return count + 1;
    case Bound::Lines: return count + 9;
    case Bound::Table: return 200 * (count + 1) + 100;
    case Bound::Directory: return count + 1;
    case Bound::Fixed: return fixed;
    case Bound::None: break;
  }
  return -1;
}

// The highest record number a valid operation writes in the file of `slot` (read-bank numbering),
// or -1 when the counters cannot be read.
std::int64_t padLimit(int slot) {
  std::int32_t counterRec = 0;
  std::int64_t fixed = 0;
  const Bound bound = boundOf(slot, counterRec, fixed);
  if (bound == Bound::None) return -1;
  if (bound == Bound::Fixed) return fixed;
  Typ_Kanri k;
  if (!readCounters(counterRec, k)) return -1;
  const std::int32_t count = k.Value1[bound == Bound::Lines ? kDenpyoLineCount : bound == Bound::Table ? 1 : 0];
  return lastRecordFor(bound, count, fixed);
}

// The bytes of the file of `slot` that a log may cut or write it to: the records the management
// file can count of it (its counts are Longs), one record more as a save writes it; for the
// management file itself its own records, and one more.
std::int64_t roomOf(int slot) {
  std::int32_t counterRec = 0;
  std::int64_t fixed = 0;
  const Bound bound = boundOf(slot, counterRec, fixed);
  const std::int64_t last = slot == SLOT_KANRI ? std::int64_t{KanriRec_Last} + 1
                                               : lastRecordFor(bound, journal::kMostRecords, fixed);
  return last < 0 ? 0 : last * slotRecordLength(slot);
}

// The bytes of one blank record of the slot's type (only as many as the type occupies).
std::string blankRecordOf(int slot) {
  auto in = [slot](int first, int count) { return slot >= first && slot < first + count; };
  if (slot == SLOT_GOODS) return codec::encode(Typ_Syouhin{});
  if (in(SLOT_GOODSS1, 4)) return blankSyouhinSearch();
  if (slot == SLOT_TOKUI) return codec::encode(Typ_Tokuisaki{});
  if (slot == SLOT_TOKUI2) return codec::encode(Typ_Tokuisaki2{});
  if (in(SLOT_TOKUIS1, 3) || in(SLOT_DHEADS1, 5)) return std::string(kSearchEntrySize, '\0');
  if (in(SLOT_GOODSS1S, 4) || in(SLOT_TOKUIS1S, 3) || in(SLOT_DHEADS1S, 5)) return std::string(kSearchInfoSize, '\0');
  if (slot == SLOT_DHEAD) return codec::encode(Typ_DenpyoHead{});
  if (slot == SLOT_DMEISAI) return codec::encode(Typ_DenpyoMeisai{});
  if (slot == SLOT_SPRINT) return std::string(kSeikyuLayoutSize, '\0');
  if (slot == SLOT_SPRINT2) return codec::encode(Typ_PrintText{});
  return std::string(kLongSize, '\0');  // mirrors and SCHECK
}

}  // namespace

bool wholeRecordsOf(int slot, std::int64_t bytes) {
  const int recLen = slotRecordLength(slot);
  if (recLen <= 0 || bytes < 0) return false;
  const int read = readSlotOf(slot);
  const std::int64_t used = read == SLOT_KANRI || read == SLOT_KANRI2
                                ? std::int64_t{Typ_Kanri::kSize}
                                : static_cast<std::int64_t>(blankRecordOf(read).size());
  const std::int64_t last = bytes % recLen;
  return last == 0 || last >= std::min<std::int64_t>(used, recLen);
}

bool masterBytesHold(int slot, std::int64_t bytes, std::int32_t count, std::size_t recordSize) {
  if (count < 0) return false;
  if (count == 0) return bytes >= 0;
  const int recLen = slotRecordLength(slot);
  if (recLen <= 0) return false;
  const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(recordSize), recLen);
  return bytes >= (std::int64_t{count} - 1) * recLen + last;
}

bool masterFileHolds(int slot, std::int32_t count, std::size_t recordSize) {
  if (count <= 0) return count == 0;
  const plat::RecordFile* f = validSlot(slot) ? fileOf(Gbl_FileNo[slot]) : nullptr;
  return f && masterBytesHold(slot, f->size(), count, recordSize);
}

bool countedMastersHold(std::int32_t countRec, const Typ_Kanri& counts, int bank) {
  for (const CountedMasterFile& m : kCountedMasterFiles)
    if (m.kanriRec == countRec &&
        !masterFileHolds(m.slot + bank, counts.Value1[static_cast<std::size_t>(m.value)], blankRecordOf(m.slot).size()))
      return false;
  return true;
}

bool ledgerHoldsRecord(std::int32_t countRec, std::int32_t recNo) {
  Typ_Kanri upTo;
  upTo.Value1[0] = recNo;
  return recNo >= 1 && countedMastersHold(countRec, upTo, /*bank=*/0);
}

int slotRecordLength(int slot) { return validSlot(slot) ? infoOf(slot).recLen : 0; }
const char* slotLabel(int slot) { return validSlot(slot) ? infoOf(slot).label : ""; }
const std::string& slotPath(int slot) {
  static const std::string none;
  SlotInfo info = validSlot(slot) ? infoOf(slot) : SlotInfo{};
  return info.path ? *info.path : none;
}

const std::string& blankSyouhinSearchBytes() { return blankSyouhinSearch(); }

void describeDataFolderSet(journal::DataSet& ds, std::int32_t lockRecord) {
  // The base names as Fnc_SetDataPaths builds them (the record files, then per table its file, its
  // mirror and its directory), each with the bytes a log may cut or write it to (roomOf).
  ds.files.clear();
  ds.fileRooms.clear();
  auto file = [&](std::string name, int slot) {
    ds.files.push_back(std::move(name));
    ds.fileRooms.push_back(roomOf(slot));
  };
  auto tables = [&](const char* stem, int count, int table, int mirror, int dir) {
    for (int t = 0; t < count; ++t) {
      const std::string n = stem + std::to_string(t + 1);
      file(n + ".QVX", table + t);
      file(n + "M.QVX", mirror + t);
      file(n + "S.QVX", dir + t);
    }
  };
  file("KANRI.QVX", SLOT_KANRI);
  const char* mark = "DENPYO.REBUILD";
  if (lockRecord == KanriRec_Syouhin) {
    file("GOODS.QVX", SLOT_GOODS);
    tables("GOODSS", 4, SLOT_GOODSS1, SLOT_GOODSS1M, SLOT_GOODSS1S);
    mark = "GOODS.REBUILD";
  } else if (lockRecord == KanriRec_Tokuisaki) {
    file("TOKUI.QVX", SLOT_TOKUI);
    file("TOKUI2.QVX", SLOT_TOKUI2);
    tables("TOKUIS", 3, SLOT_TOKUIS1, SLOT_TOKUIS1M, SLOT_TOKUIS1S);
    mark = "TOKUI.REBUILD";
  } else {
    file("DHEAD.QVX", SLOT_DHEAD);
    file("DMEISAI.QVX", SLOT_DMEISAI);
    file("SCHECK.QVX", SLOT_SCHECK);
    tables("DHEADS", 5, SLOT_DHEADS1, SLOT_DHEADS1M, SLOT_DHEADS1S);
  }
  ds.rebuildMark = ds.journalPath.empty() ? std::string() : plat::folderOf(ds.journalPath) + "/" + mark;
}

namespace {

// The journal `name` beside the master file of a data set, as this program has the files open, else
// as the paths name them; no folder known: no journal anywhere (never one in the current folder).
// Its lock is the KANRI record as the writers lock it, in the management file's own records.
journal::DataSet journalBesideMaster(int masterSlot, const char* name, std::int32_t lockRecord) {
  std::string master = slotPath(masterSlot), kanri = Gbl_KanriPath;
  for (int s : {masterSlot, masterSlot + SLOT_WRITE})
    if (const plat::RecordFile* f = fileOf(Gbl_FileNo[s])) master = f->path();
  if (const plat::RecordFile* f = fileOf(Gbl_FileNo[SLOT_KANRI])) kanri = f->path();
  journal::DataSet ds{master.empty() ? std::string() : plat::folderOf(master) + "/" + name, kanri, lockRecord,
                      slotRecordLength(SLOT_KANRI), {}, {}};
  describeDataFolderSet(ds, lockRecord);
  return ds;
}

// A journal found damaged and set aside since the clerk was last told.
bool journalSetAside = false;

// Redoes what the data set's journal holds of writers that are gone, before the set is opened:
// every program reads the files, and one that starts after a writer stopped mid-write must not read
// its change half made. False where the records could not be redone.
// patient: look at a busy journal again for a moment (the first opening of the set in this start;
// the slip set opened after the management set does not wait a second time).
bool recoverJournal(const journal::DataSet& ds, bool patient) {
  if (ds.journalPath.empty() || ds.lockFile.empty()) return true;
  // Busy: a save in progress, which finishes or is made whole by the next writer.
  // A program that has just ended in the middle of a save reads as busy too, for some tens of
  // milliseconds: the system lets go of a killed program's lock only a moment after it has gone.
  // So a busy journal is looked at again for a moment, the pauses growing; a save still going on
  // after them (or the next one of clerks saving back to back) is left to its writer.
  // A folder with no journal to redo costs a look at the journal's file and nothing more.
  constexpr int kFirstPauseMs = 5, kLastPauseMs = 80;
  journal::Status s = journal::recoverOnOpen(ds);
  for (int pause = kFirstPauseMs; patient && s == journal::Status::Busy && pause <= kLastPauseMs; pause *= 2) {
    plat::sleepMs(pause);
    s = journal::recoverOnOpen(ds);
  }
  if (s == journal::Status::Damaged) journalSetAside = true;
  return s != journal::Status::Failed;
}

}  // namespace

journal::DataSet slipJournalSet() { return journalBesideMaster(SLOT_DHEAD, "DENPYO.JNL", KanriRec_Denpyo); }
journal::DataSet productJournalSet() { return journalBesideMaster(SLOT_GOODS, "GOODS.JNL", KanriRec_Syouhin); }
journal::DataSet customerJournalSet() { return journalBesideMaster(SLOT_TOKUI, "TOKUI.JNL", KanriRec_Tokuisaki); }

bool takeJournalSetAside() { return std::exchange(journalSetAside, false); }

bool Fnc_OpenKanriFiles() {
  if (!recoverJournal(slipJournalSet(), true)) return false;
  // This PC's three files are opened only when none is anything but a plain file: a folder or a link
  // under the third's name would fail its open only once the two before it were made beside it, a
  // pipe open as an empty file.
  bool opened = openSlot(SLOT_KANRI) &&
                firstNotAFile({Gbl_Kanri2Path, Gbl_SprintPath, Gbl_Sprint2Path}).empty() &&
                openSlots({SLOT_KANRI2, SLOT_SPRINT, SLOT_SPRINT2});
  std::int32_t kind = 0;
  const bool kindRead = readSlipNumberKind(kind);
  Gbl_DenpyoNoKind = static_cast<std::int16_t>(kind >= 0 && kind <= 3 ? kind : 0);
  return opened && kindRead;
}

bool Fnc_OpenSyouhinFiles() {
  if (!recoverJournal(productJournalSet(), true) || !openSlots(syouhinSlots(0))) return false;
  std::string& blank = blankSyouhinSearch();
  std::fill_n(blank.begin() + 50, 25, ' ');  // KeyText
  std::fill_n(blank.begin() + 79, 25, ' ');  // Hinmei
  return true;
}

bool Fnc_OpenTokuisakiFiles() { return recoverJournal(customerJournalSet(), true) && openSlots(tokuiSlots(0)); }
bool Fnc_OpenDenpyoFiles() { return recoverJournal(slipJournalSet(), false) && openSlots(denpyoSlots(0)); }

bool Fnc_OpenKanriWriteFile() { return openSlot(SLOT_KANRI + SLOT_WRITE); }
bool Fnc_CloseKanriWriteFile() {
  closeSlots({SLOT_KANRI + SLOT_WRITE});
  return true;
}
bool Fnc_OpenDenpyoWriteFiles() { return openSlots(denpyoSlots(SLOT_WRITE)); }
bool Fnc_CloseDenpyoWriteFiles() {
  closeSlots(denpyoSlots(SLOT_WRITE));
  return true;
}
bool Fnc_OpenSyouhinWriteFiles() { return openSlots(syouhinSlots(SLOT_WRITE)); }
bool Fnc_CloseSyouhinWriteFiles() {
  closeSlots(syouhinSlots(SLOT_WRITE));
  return true;
}
bool Fnc_OpenTokuisakiWriteFiles() { return openSlots(tokuiSlots(SLOT_WRITE)); }
bool Fnc_CloseTokuisakiWriteFiles() {
  closeSlots(tokuiSlots(SLOT_WRITE));
  return true;
}
bool Fnc_CloseSyouhinFiles() {
  closeSlots(syouhinSlots(0));
  return true;
}
bool Fnc_CloseTokuisakiFiles() {
  closeSlots(tokuiSlots(0));
  return true;
}

bool Fnc_CloseAllFiles() {
  for (auto& no : Gbl_FileNo) {
    if (no == 0) continue;
    std::int16_t err = 0;
    Fnc_FileClose(no, err);
    no = 0;
  }
  closeAllFiles();
  journal::closeKeptLogs();
  return true;
}

namespace {

// Whether the master files of a data set this start opened hold fewer records than KANRI record
// countRec counts (a copy cut short, a disk that lost its blocks): read as blank records, the lost
// ones would have every print, export and list report success without them. Told under the data
// set's lock, as its writers write files and counts, so that a save being committed beside this
// start is not taken for damage; where a clerk's save holds the lock, nothing is told (the lock is
// tried as every record lock is, without a pause: a start does not wait for the saves, which look
// again under their lock before they write). The files are looked at first as they stand: a sound
// folder costs the lock, one read and a length or two. Only where they fall short is the set's
// log settled, under the lock, and the counts read again: a save whose program stopped after its
// count reached the file and before its records did (after this start's own recovery had found
// it under way) is redone then, and is no damage. Where the log cannot be settled, nothing is
// told either: a damaged one is set aside and the clerk told so, as at the opening.
bool countedRecordsLost(std::int32_t countRec, journal::DataSet (*journalSet)()) {
  const std::int16_t kanri = Gbl_FileNo[SLOT_KANRI];
  std::int16_t err = 0;
  if (kanri == 0 || !Fnc_RecordLock(kanri, countRec, err)) return false;
  const auto fallShort = [countRec] {
    Typ_Kanri counts;
    return records::readAt(SLOT_KANRI, countRec, counts) && !countedMastersHold(countRec, counts, /*bank=*/0);
  };
  bool lost = fallShort();
  if (lost) {
    const journal::Status settled = journal::recoverHeld(journalSet());
    if (settled == journal::Status::Damaged) journalSetAside = true;
    lost = settled == journal::Status::Ok && fallShort();
  }
  Fnc_RecordUnlock(kanri, countRec, err);
  return lost;
}

}  // namespace

bool openStartupFileSets(bool products, bool customers, bool slips) {
  struct Step {
    bool wanted;
    bool (*open)();
    const char* message;
  } steps[] = {
      {true, Fnc_OpenKanriFiles, "管理ファイルがオープンできません。"},
      {products, Fnc_OpenSyouhinFiles, "商品ファイルがオープンできません。"},
      {customers, Fnc_OpenTokuisakiFiles, "得意先ファイルがオープンできません。"},
      {slips, Fnc_OpenDenpyoFiles, "伝票ファイルがオープンできません。"},
  };
  for (const auto& s : steps) {
    if (!s.wanted || s.open()) continue;
    plat::msgBox(s.message, plat::MsgIcon::Critical);
    Fnc_CloseAllFiles();
    return false;
  }
  const struct {
    bool opened;
    std::int32_t countRec;
    journal::DataSet (*journalSet)();
  } counted[] = {
      {products, KanriRec_Syouhin, productJournalSet},
      {customers, KanriRec_Tokuisaki, customerJournalSet},
      {slips, KanriRec_Denpyo, slipJournalSet},
  };
  for (const auto& c : counted) {
    if (!c.opened || !countedRecordsLost(c.countRec, c.journalSet)) continue;
    // Only a restore mends lost records; a journal set aside on the way is part of the same damage.
    takeJournalSetAside();
    plat::msgBox(kMsgKanriDamaged, plat::MsgIcon::Critical);
    Fnc_CloseAllFiles();
    return false;
  }
  // The program goes on: the journal is out of the way, and the mark has every search say what to do.
  if (takeJournalSetAside()) plat::msgBox(journal::kMsgDamaged, plat::MsgIcon::Critical);
  return true;
}

bool Fnc_PadRandomFile(int slot, std::int64_t n) {
  if (!validSlot(slot)) return false;
  const int readSlot = readSlotOf(slot);
  if (readSlot == SLOT_KANRI || readSlot == SLOT_KANRI2) return true;  // never padded
  const int recLen = infoOf(slot).recLen;
  plat::RecordFile* file = fileOf(Gbl_FileNo[slot]);
  if (recLen == 0 || !file) return false;

  const std::int64_t size = file->size();
  if (size < 0) return false;
  // A last record that fills at least a tenth of its slot counts as a record.
  const std::int64_t have = size == 0 ? 0 : (size * 10 + 9 * std::int64_t{recLen}) / (10 * std::int64_t{recLen});
  if (have >= n - 1) return true;

  // A damaged counter or mirror value must not grow a file by gigabytes.
  const std::int64_t limit = padLimit(readSlot);
  if (limit < 0 || n > limit) return false;

  // Blank records in full slots, written in chunks; the last one only as long as its type, as a
  // record-by-record write leaves it.
  const std::string blank = blankRecordOf(readSlot);
  constexpr std::int64_t kChunkRecords = 4096;
  std::string chunk;
  std::int64_t first = have + 1;
  const std::int64_t last = n - 1;
  while (first <= last) {
    std::int64_t count = std::min(kChunkRecords, last - first + 1);
    chunk.assign(static_cast<std::size_t>(count * recLen), '\0');
    for (std::int64_t i = 0; i < count; ++i) chunk.replace(static_cast<std::size_t>(i * recLen), blank.size(), blank);
    std::size_t len = chunk.size() - static_cast<std::size_t>(recLen) + blank.size();
    if (file->write(first, chunk.data(), len) != plat::kErrNone) return false;
    first += count;
  }
  return true;
}
