#pragma once
// A data folder as the management program's first registration leaves it (Fnc_KanriWrite with the
// default settings), opened the way the slip entry program opens it, and helpers to fill the
// working slip and to look at the files byte by byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/progdir.h"
#include "slip_entry/core/required.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_journal.h"
#include "slip_entry/core/slip_save.h"
#include "tests/support/temp_dir.h"

namespace slipstore {

using Snapshot = std::map<std::string, std::string>;

class Folder {
 public:
  // A new folder whose KANRI record 4 carries the allocation kind and counter start given.
  explicit Folder(std::int16_t kind = 0, std::int32_t counterStart = 0) {
    ::mkdir(prog().c_str(), 0777);
    ::mkdir(data().c_str(), 0777);
    enter(prog());
    Gbl_DenpyoNoKind = kind;
    Gbl_DenpyoNoStart = counterStart;
    EXPECT_TRUE(Fnc_KanriWrite({"自社商事", "", ""}, data()));
    Gbl_DenpyoNoStart = 0;
    open();
  }
  // The folder of another process (the program folder it was made with).
  explicit Folder(const std::string& existingProg) : existingProg_(existingProg) {
    enter(existingProg);
    open();
  }
  ~Folder() {
    Fnc_CloseAllFiles();
    clearDataPaths();
    Gbl_DenpyoNoKind = 0;
    Gbl_Winfo = Typ_Kanri{};
    Gbl_KanriJisya = Typ_Kanri{};
    Fnc_ClearDenpyoBuffer("20000101");
    if (oldProgDir_) ::setenv(plat::kProgramDirEnv, oldProgDir_->c_str(), 1);
    else ::unsetenv(plat::kProgramDirEnv);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string prog() const { return existingProg_.empty() ? dir_.file("prog") : existingProg_; }
  std::string data() const { return existingProg_.empty() ? dir_.file("data") : dataOf(existingProg_); }
  std::string file(const std::string& name) const { return data() + "/" + name; }
  static std::string dataOf(const std::string& prog) { return std::filesystem::path(prog).parent_path() / "data"; }

  // Every file of the data folder by name.
  Snapshot snapshot() const {
    Snapshot s;
    for (const auto& e : std::filesystem::directory_iterator(data()))
      if (!testsupport::isUnreadJournalFile(e.path().string()))
        s[e.path().filename().string()] = testsupport::readFileBytes(e.path().string());
    return s;
  }

  // Record n (from 1) of a file of recLen-byte records, `len` bytes of it (zeros past the end).
  std::string record(const std::string& name, int recLen, std::int64_t n, int len) const {
    std::string all = testsupport::readFileBytes(file(name));
    std::string r(static_cast<std::size_t>(len), '\0');
    std::size_t off = static_cast<std::size_t>((n - 1) * recLen);
    if (off < all.size()) r.replace(0, std::min(r.size(), all.size() - off), all.substr(off, r.size()));
    return r;
  }
  static std::int32_t longAt(const std::string& bytes, std::size_t off) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + off, 4);
    return v;
  }
  static std::int64_t currencyAt(const std::string& bytes, std::size_t off) {
    std::int64_t v = 0;
    std::memcpy(&v, bytes.data() + off, 8);
    return v;
  }

  static Typ_Kanri kanri(std::int32_t rec) {
    Typ_Kanri k;
    EXPECT_TRUE(Fnc_ReadKanri(rec, k));
    return k;
  }
  static void putKanri(std::int32_t rec, const Typ_Kanri& k) { EXPECT_TRUE(records::writeAt(SLOT_KANRI, rec, k)); }
  // A setting of KANRI record 24 in the file and in the screen's copy.
  static void setWinfo(int item, std::uint8_t v) {
    Typ_Kanri w = kanri(KanriRec_Winfo);
    w.Item[item] = v;
    putKanri(KanriRec_Winfo, w);
    Gbl_Winfo = w;
  }
  static void setValue1(std::int32_t rec, int i, std::int32_t v) {
    Typ_Kanri k = kanri(rec);
    k.Value1[i] = v;
    putKanri(rec, k);
  }
  static Typ_DenpyoHead head(std::int32_t rec) {
    Typ_DenpyoHead h;
    EXPECT_TRUE(Fnc_ReadDenpyoHead(rec, h));
    return h;
  }
  static Typ_DenpyoMeisai line(std::int32_t rec) {
    Typ_DenpyoMeisai m;
    EXPECT_TRUE(records::readAt(SLOT_DMEISAI, rec, m));
    return m;
  }
  static std::int32_t scheck(const std::string& date) {
    std::int32_t n = 0;
    EXPECT_TRUE(Fnc_ReadScheck(SLOT_SCHECK, ScheckRec_Day(date), n));
    return n;
  }
  // The entry of slip rec in table t, through its mirror (empty when it has none).
  static std::string entryOf(int t, std::int32_t rec) {
    idx::Table table = idx::slipTable(t, false);
    std::int64_t pos = 0;
    EXPECT_TRUE(idx::positionOf(table, rec, pos));
    if (pos <= 0) return {};
    std::string e;
    EXPECT_TRUE(idx::readEntry(table, pos, e));
    return e;
  }
  static std::int64_t positionOf(int t, std::int32_t rec) {
    std::int64_t pos = 0;
    EXPECT_TRUE(idx::positionOf(idx::slipTable(t, false), rec, pos));
    return pos;
  }
  // The entries of table t, block by block in directory order.
  static std::vector<std::string> entriesInDirectoryOrder(int t) {
    idx::Table table = idx::slipTable(t, false);
    idx::Counters c;
    EXPECT_TRUE(idx::readCounters(table, c));
    std::vector<std::string> out;
    for (std::int32_t b = 1; b <= c.blocks; ++b) {
      idx::Block blk;
      EXPECT_TRUE(idx::readBlock(table, b, blk));
      for (std::int64_t p = blk.startPos; p <= blk.endPos; ++p) {
        std::string e;
        EXPECT_TRUE(idx::readEntry(table, p, e));
        out.push_back(e);
      }
    }
    return out;
  }
  // Every table sound by the engine's checker.
  static void expectTablesSound(const std::string& where) {
    for (int t = 0; t < 5; ++t) {
      auto problems = idx::checkTable(idx::slipTable(t, false));
      EXPECT_TRUE(problems.empty()) << where << ": table " << t << ": " << (problems.empty() ? "" : problems[0]);
    }
  }
  bool journalLeft() const { return testsupport::liveJournalAt(slipjournal::journalPath()); }

  // The folder opened again, as the next program opens it (which rolls back a journal left).
  void reopen() const {
    Fnc_CloseAllFiles();
    open();
  }
  // Every file of the data folder as in the snapshot (others removed), then opened again.
  void restore(const Snapshot& s) const {
    Fnc_CloseAllFiles();
    for (const auto& e : std::filesystem::directory_iterator(data()))
      if (!s.count(e.path().filename().string())) std::filesystem::remove(e.path());
    for (const auto& [name, bytes] : s) testsupport::writeFileBytes(file(name), bytes);
    open();
  }

 private:
  void enter(const std::string& progDir) {
    if (const char* old = std::getenv(plat::kProgramDirEnv)) oldProgDir_ = old;
    ::setenv(plat::kProgramDirEnv, progDir.c_str(), 1);
  }
  static void open() {
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    EXPECT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenDenpyoFiles());
    // The screen's settings copies as read at start-up; nothing is required.
    Gbl_Winfo = kanri(KanriRec_Winfo);
    Gbl_KanriJisya = Typ_Kanri{};
    Fnc_ClearDenpyoBuffer("20000101");
  }

  testsupport::TempDir dir_;
  std::string existingProg_;
  std::optional<std::string> oldProgDir_;
};

// A working slip: header fields and the screen rows (0-8) that hold a line.
struct Slip {
  std::int32_t customer = 12;
  std::string company = "丸山商事";
  std::string shop = "本店";
  std::string aite;  // 伝票番号
  std::string order = "20090130", delivery = "20090202", actual = "20090203", billing = "20090228";
  std::uint8_t type = 1;  // 0 type 1, 1 type 2
  std::vector<int> rows{0, 1, 2};
};

inline Typ_DenpyoMeisai lineFor(int row) {
  Typ_DenpyoMeisai m = Fnc_ClearMeisaiWork();
  m.Hinmei = "品名" + std::to_string(row + 1);
  m.Irisu = 120;
  m.CaseSu = 20;
  m.Suryo = 240;
  m.BaiTanka = Currency::fromUnits(200);
  m.BaikaKingaku = Currency::fromUnits(4800);
  return m;
}

// Puts the slip into the working set (element 1), leaving the record numbers it holds.
inline void fillWorking(const Slip& s) {
  Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];
  h.TokuisakiRecNo = s.customer;
  h.CompanyName = s.company;
  h.ShopName = s.shop;
  h.AiteDenpyoNo = s.aite;
  h.HacchuDate = s.order;
  h.NouhinDate = s.delivery;
  h.JitsuNouhinDate = s.actual;
  h.SeikyuDate = s.billing;
  h.Flag[2] = s.type;
  for (int k = 0; k < 9; ++k) Gbl_DenpyoMeisai[kDenpyoWorking][static_cast<std::size_t>(k)] = Fnc_ClearMeisaiWork();
  for (int row : s.rows) Gbl_DenpyoMeisai[kDenpyoWorking][static_cast<std::size_t>(row)] = lineFor(row);
}

// A stored slip called up onto the screen: both sets hold it.
inline void callUp(std::int32_t rec) {
  Fnc_ClearDenpyoBuffer("20000101");
  Typ_DenpyoHead h;
  DenpyoLines lines;
  std::int16_t count = 0;
  EXPECT_TRUE(Fnc_ReadDenpyo(rec, h, lines, count));
  Gbl_DenpyoHead = {h, h};
  Gbl_DenpyoMeisai = {lines, lines};
}

// A new slip on a blank screen.
inline void newSlip(const Slip& s) {
  Fnc_ClearDenpyoBuffer("20000101");
  fillWorking(s);
}

// The slip saved as a new one; its header's record number.
inline std::int32_t saveNew(const Slip& s) {
  newSlip(s);
  std::int32_t rec = 0;
  EXPECT_TRUE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
  return rec;
}

}  // namespace slipstore
