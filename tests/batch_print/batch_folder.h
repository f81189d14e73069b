#pragma once
// A data folder as the management program's registration leaves it, opened as Ostravel opens it,
// with one customer, slips of both types saved through the slip store, print settings of both
// types in KANRI2 and a recording printer that holds the stored printer name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/progdir.h"
#include "platform/print/recording_page.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_save.h"
#include "tests/support/temp_dir.h"

namespace batchtest {

inline const std::string kPrinter1 = "Form-Printer-1";
inline const std::string kPrinter2 = "Form-Printer-2";

// What a run that printed (or had nothing left to print after a cancel) ends with.
inline constexpr const char* kFinished = "印刷が終了しました。";

struct Slip {
  int type = 0;  // header Flag(2): 0 type 1, 1 type 2
  std::string order = "20240105";
  std::string aite = "A1";
  int lines = 1;
  std::string item = "品名";  // the lines' names, numbered
};

class BatchFolder {
 public:
  BatchFolder() {
    if (const char* old = std::getenv(plat::kProgramDirEnv)) oldProgDir_ = old;
    ::mkdir(prog.c_str(), 0777);
    ::mkdir(data.c_str(), 0777);
    ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
    EXPECT_TRUE(Fnc_KanriWrite({"自社商事", "", ""}, data));
    openFiles();
    EXPECT_TRUE(Fnc_WriteKanri2Default());
    Fnc_SetDefaultFKeys(Gbl_FKey);
    Fnc_SetInputColors();
    setPrinter(0, kPrinter1);
    setPrinter(1, kPrinter2);
    addCustomer();
    plat::RecordingPage::Setup s;
    s.printers = {kPrinter1, kPrinter2};
    s.defaultPrinter = kPrinter1;
    s.paperWidth = 11;
    s.paperHeight = 5;
    page = &plat::installRecordingPage(s);
  }
  ~BatchFolder() {
    plat::setPrinter(nullptr);
    Fnc_CloseAllFiles();
    clearDataPaths();
    Gbl_DenpyoNoKind = 0;
    Gbl_FKey = Fnc_ClearFKey();
    Fnc_ClearDenpyoBuffer("20000101");
    if (oldProgDir_) ::setenv(plat::kProgramDirEnv, oldProgDir_->c_str(), 1);
    else ::unsetenv(plat::kProgramDirEnv);
  }
  BatchFolder(const BatchFolder&) = delete;
  BatchFolder& operator=(const BatchFolder&) = delete;

  // The files closed again, as before a program starts on the folder.
  static void closeFiles() {
    Fnc_CloseAllFiles();
    clearDataPaths();
  }
  // Opened as Ostravel opens them (which rolls back a journal a stopped writer left).
  static void openFiles() {
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    EXPECT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles() && Fnc_OpenDenpyoFiles());
  }

  static void setPrinter(int type, const std::string& name) {
    Typ_PrintText t;
    t.Text = name;
    EXPECT_TRUE(Fnc_WritePrintText(type == 0 ? Kanri2Rec_Printer1 : Kanri2Rec_Printer2, t, kFileKanri2));
  }
  static void setInitPerSlip(int type, bool on) {
    const std::int32_t rec = type == 0 ? Kanri2Rec_Font1 : Kanri2Rec_Font2;
    Typ_PrintFont f;
    EXPECT_TRUE(Fnc_ReadPrintFont(rec, f, kFileKanri2));
    f.InitPerSlip = on ? 1 : 0;
    EXPECT_TRUE(Fnc_WritePrintFont(rec, f, kFileKanri2));
  }

  // Saved through the slip store; its header record.
  static std::int32_t save(const Slip& s) {
    Fnc_ClearDenpyoBuffer("20000101");
    Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];
    h.TokuisakiRecNo = 1;
    h.CompanyName = "社";
    h.AiteDenpyoNo = s.aite;
    h.HacchuDate = s.order;
    h.NouhinDate = s.order;
    h.JitsuNouhinDate = s.order;
    h.SeikyuDate = s.order;
    h.Flag[2] = static_cast<std::uint8_t>(s.type);
    for (int k = 0; k < 9; ++k) Gbl_DenpyoMeisai[kDenpyoWorking][static_cast<std::size_t>(k)] = Fnc_ClearMeisaiWork();
    for (int k = 0; k < s.lines; ++k) {
      Typ_DenpyoMeisai m = Fnc_ClearMeisaiWork();
      m.Hinmei = s.item + std::to_string(k + 1);
      m.Irisu = 12;
      m.CaseSu = 1;
      m.Suryo = 12;
      m.GenTanka = Currency::fromUnits(100);
      m.BaiTanka = Currency::fromUnits(200);
      m.GenkaKingaku = Currency::fromUnits(1200);
      m.BaikaKingaku = Currency::fromUnits(2400);
      Gbl_DenpyoMeisai[kDenpyoWorking][static_cast<std::size_t>(k)] = m;
    }
    h.TotalGenka = Currency::fromUnits(1200LL * s.lines);
    h.TotalBaika = Currency::fromUnits(2400LL * s.lines);
    std::int32_t rec = 0;
    EXPECT_TRUE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
    return rec;
  }

  // The printed mark of the slip: its header's and those of its five search entries, as
  // "HHHHHH" one character each (1 or 0; '-' for a table without an entry of it). The entries are
  // read from the files as they stand: the engine refuses the tables of slips marked for a key
  // rebuild, which a journal set aside leaves.
  static std::string marks(std::int32_t rec) {
    Typ_DenpyoHead h;
    EXPECT_TRUE(Fnc_ReadDenpyoHead(rec, h));
    std::string out(1, char('0' + h.Flag[0]));
    for (std::size_t t = 0; t < 5; ++t) {
      const std::string mirror = testsupport::readFileBytes(Gbl_DheadMirrorPath[t]);
      const std::string table = testsupport::readFileBytes(Gbl_DheadTablePath[t]);
      const std::size_t at = std::size_t(rec - 1) * 4;
      std::int32_t pos = 0;
      if (rec >= 1 && mirror.size() >= at + 4) std::memcpy(&pos, mirror.data() + at, 4);
      if (pos < 1 || table.size() < std::size_t(pos) * 256) {
        out += '-';
        continue;
      }
      Typ_DenpyoSearch s;
      codec::decode(table.substr(std::size_t(pos - 1) * 256, 256), s);
      out += char('0' + s.Flag[0]);
    }
    return out;
  }

  testsupport::TempDir dir;
  const std::string prog = dir.file("prog");
  const std::string data = dir.file("data");
  plat::RecordingPage* page = nullptr;

 private:
  static void addCustomer() {
    Typ_Tokuisaki t;
    t.TokuisakiNo = "00001";
    t.CompanyName = "丸山商事";
    EXPECT_TRUE(records::writeAt(SLOT_TOKUI, 1, t));
    // Its second part, blank, as the customer program saves it beside the first: both are counted.
    EXPECT_TRUE(records::writeAt(SLOT_TOKUI2, 1, Typ_Tokuisaki2{}));
    Typ_Kanri k;
    EXPECT_TRUE(Fnc_ReadKanri(KanriRec_Tokuisaki, k));
    k.Value1[0] = 1;
    EXPECT_TRUE(records::writeAt(SLOT_KANRI, KanriRec_Tokuisaki, k));
    Typ_TokuisakiSearch e;
    e.KeyText = t.TokuisakiNo;
    e.RecNo = 1;
    e.CompanyName = t.CompanyName;
    EXPECT_TRUE(idx::insert(idx::customerTable(0, false), codec::encode(e)));
  }

  std::optional<std::string> oldProgDir_;
};

}  // namespace batchtest
