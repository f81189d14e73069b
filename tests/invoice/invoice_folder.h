#pragma once
// A data folder as the management program's registration leaves it, opened the way the invoice
// program opens it, with the standard layout in SPRINT, customers entered with their number index,
// slips saved through the slip store, and a recording printer of A4 paper. Helpers read the printed
// documents back as grid places of the layout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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
#include "invoice/default_layout.h"
#include "invoice/layout_loader.h"
#include "common/foundation/kanri_file.h"
#include "platform/core/progdir.h"
#include "platform/print/recording_page.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_save.h"
#include "tests/support/temp_dir.h"

namespace invoicetest {

struct Customer {
  std::int32_t rec = 1;
  std::string no = "00001";
  std::string name = "丸山商事";  // the invoice name
  std::uint8_t tax = 1;           // Flag(1)
  std::uint8_t sale = 1;          // Flag(2): 0 cost amounts
  std::uint8_t copy = 0;          // Flag(3)
  std::int64_t taxRate = 0;       // percent; 0 = the base rate
};

struct Line {
  std::string hinmei = "品名";
  std::int32_t irisu = 120, caseSu = 20, suryo = 240;
  std::int64_t genTanka = 10000, baiTanka = 200;  // GenTanka in hundredths
  std::int64_t genka = 2400, baika = 4800;
  std::string genkaTeisei{}, baikaTeisei{}, suryoTeisei{};  // (braces: designated initializers may leave them out)
};

struct Slip {
  std::int32_t customer = 1;
  std::string aite = "1001";
  std::string order = "20090130", delivery = "20090202", actual = "20090203", billing = "20090228";
  std::vector<Line> lines{Line{}};
  std::int64_t totalGenka = 0, totalBaika = 0;  // 0 = the sum of the lines
  std::string genkaTeisei{}, baikaTeisei{};
};

inline plat::RecordingPage::Setup a4Sheet() {
  plat::RecordingPage::Setup s;
  s.printers = {"Office-Laser", "Invoice-Printer"};
  s.defaultPrinter = "Office-Laser";
  s.paperWidth = 8.27;
  s.paperHeight = 11.69;
  s.dotsPerInch = 600;
  return s;
}

class InvoiceFolder {
 public:
  explicit InvoiceFolder(bool standardLayout = true) {
    if (const char* old = std::getenv(plat::kProgramDirEnv)) oldProgDir_ = old;
    ::mkdir(prog.c_str(), 0777);
    ::mkdir(data.c_str(), 0777);
    ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
    EXPECT_TRUE(Fnc_KanriWrite({"自社商事", "", ""}, data));
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    EXPECT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles() && Fnc_OpenDenpyoFiles());
    Fnc_SetDefaultFKeys(Gbl_FKey);
    Fnc_SetInputColors();
    Gbl_KanriJisya = Typ_Kanri{};
    if (standardLayout) {
      EXPECT_TRUE(Fnc_SeikyuLayoutFileInit());
    }
    page = &plat::installRecordingPage(a4Sheet());
    setCalc(5, 0, 0);
  }
  ~InvoiceFolder() {
    plat::setPrinter(nullptr);
    Fnc_CloseAllFiles();
    clearDataPaths();
    Gbl_DenpyoNoKind = 0;
    Gbl_FKey = Fnc_ClearFKey();
    Fnc_ClearDenpyoBuffer("20000101");
    if (oldProgDir_) ::setenv(plat::kProgramDirEnv, oldProgDir_->c_str(), 1);
    else ::unsetenv(plat::kProgramDirEnv);
  }
  InvoiceFolder(const InvoiceFolder&) = delete;
  InvoiceFolder& operator=(const InvoiceFolder&) = delete;

  // The files closed again, as before a program starts on the folder.
  static void closeFiles() {
    Fnc_CloseAllFiles();
    clearDataPaths();
  }

  // Record n of a file of 256-byte records as stored (zeros past the end).
  static std::string record(const std::string& path, int n) {
    const std::string all = testsupport::readFileBytes(path);
    std::string r(256, '\0');
    const std::size_t off = static_cast<std::size_t>(n - 1) * 256;
    if (off < all.size()) r.replace(0, std::min<std::size_t>(256, all.size() - off), all.substr(off, 256));
    return r;
  }

  static Typ_Kanri kanri(std::int32_t rec) {
    Typ_Kanri k;
    EXPECT_TRUE(Fnc_ReadKanri(rec, k));
    return k;
  }
  // KANRI record 37: base rate, rounding kind, line date kind.
  static void setCalc(std::int32_t rate, std::int32_t rounding, std::int32_t dateKind) {
    Typ_Kanri k = kanri(KanriRec_SeikyuCalc);
    k.Value1[0] = rate;
    k.Value1[1] = rounding;
    k.Value1[2] = dateKind;
    EXPECT_TRUE(records::writeAt(SLOT_KANRI, KanriRec_SeikyuCalc, k));
  }
  // SPRINT record 1 or 2 changed in place.
  template <class F>
  static void changeBase(std::int32_t rec, F change) {
    Typ_SeikyuLayout r;
    EXPECT_TRUE(Fnc_ReadSeikyuLayout(rec, r));
    change(r);
    EXPECT_TRUE(Fnc_WriteSeikyuLayout(rec, r));
  }
  template <class F>
  static void changeItem(int code, F change) { changeBase(SprintRec_Item + code, change); }
  static void setItemText(int code, const std::string& text) {
    Typ_PrintText t;
    t.Text = text;
    EXPECT_TRUE(Fnc_WriteSeikyuText(Sprint2Rec_Text + code, t));
  }

  static void add(const Customer& c) {
    Typ_Tokuisaki t;
    t.TokuisakiNo = c.no;
    t.CompanyName = c.name;
    Typ_Tokuisaki2 t2;
    t2.SeikyuName = c.name;
    t2.PostCode = "100-0001";
    t2.Address[0] = "東京都千代田区";
    t2.Address[1] = "一丁目";
    t2.TaxRate = Currency::fromUnits(c.taxRate);
    t2.Flag[1] = c.tax;
    t2.Flag[2] = c.sale;
    t2.Flag[3] = c.copy;
    EXPECT_TRUE(records::writeAt(SLOT_TOKUI, c.rec, t));
    EXPECT_TRUE(records::writeAt(SLOT_TOKUI2, c.rec, t2));
    Typ_Kanri k = kanri(KanriRec_Tokuisaki);
    if (k.Value1[0] < c.rec) {
      k.Value1[0] = c.rec;
      EXPECT_TRUE(records::writeAt(SLOT_KANRI, KanriRec_Tokuisaki, k));
    }
    Typ_TokuisakiSearch e;
    e.KeyText = c.no;
    e.RecNo = c.rec;
    e.CompanyName = c.name;
    EXPECT_TRUE(idx::insert(idx::customerTable(0, false), codec::encode(e)));
  }

  // Saved through the slip store as a type 2 slip; its header record.
  static std::int32_t save(const Slip& s) {
    Fnc_ClearDenpyoBuffer("20000101");
    Typ_DenpyoHead& h = Gbl_DenpyoHead[kDenpyoWorking];
    h.TokuisakiRecNo = s.customer;
    h.CompanyName = "社";
    h.AiteDenpyoNo = s.aite;
    h.HacchuDate = s.order;
    h.NouhinDate = s.delivery;
    h.JitsuNouhinDate = s.actual;
    h.SeikyuDate = s.billing;
    h.Flag[2] = 1;
    std::int64_t genka = 0, baika = 0;
    for (int k = 0; k < 9; ++k) Gbl_DenpyoMeisai[kDenpyoWorking][static_cast<std::size_t>(k)] = Fnc_ClearMeisaiWork();
    for (std::size_t k = 0; k < s.lines.size(); ++k) {
      const Line& l = s.lines[k];
      Typ_DenpyoMeisai m = Fnc_ClearMeisaiWork();
      m.Hinmei = l.hinmei;
      m.Irisu = l.irisu;
      m.CaseSu = l.caseSu;
      m.Suryo = l.suryo;
      m.GenTanka = Currency::fromUnits(l.genTanka);
      m.BaiTanka = Currency::fromUnits(l.baiTanka);
      m.GenkaKingaku = Currency::fromUnits(l.genka);
      m.BaikaKingaku = Currency::fromUnits(l.baika);
      m.GenkaKingakuTeisei = l.genkaTeisei;
      m.BaikaKingakuTeisei = l.baikaTeisei;
      m.SuryoTeisei = l.suryoTeisei;
      genka += l.genka;
      baika += l.baika;
      Gbl_DenpyoMeisai[kDenpyoWorking][k] = m;
    }
    h.TotalGenka = Currency::fromUnits(s.totalGenka ? s.totalGenka : genka);
    h.TotalBaika = Currency::fromUnits(s.totalBaika ? s.totalBaika : baika);
    h.TotalGenkaTeisei = s.genkaTeisei;
    h.TotalBaikaTeisei = s.baikaTeisei;
    std::int32_t rec = 0;
    EXPECT_TRUE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
    return rec;
  }

  testsupport::TempDir dir;
  const std::string prog = dir.file("prog");
  const std::string data = dir.file("data");
  plat::RecordingPage* page = nullptr;

 private:
  std::optional<std::string> oldProgDir_;
};

// A printed text as a place of the layout's grid (fixed 110 x 240 twips cells, 480 twips top margin
// in the standard layout): column and row as the items store them.
struct GridText {
  std::string text;
  double column, row;
};
inline std::vector<GridText> gridTexts(const plat::RecordedDocument& doc) {
  std::vector<GridText> out;
  for (const auto& page : doc.pages)
    for (const auto& t : page.texts)
      out.push_back({t.text, t.x * 1440.0 / Gbl_CellWidth + 1, (t.y * 1440.0 - Gbl_TopMargin) / Gbl_CellHeight});
  return out;
}
// The text printed at the item's place (its row plus rowOffset); nullopt when nothing is there.
inline std::optional<std::string> textAt(const plat::RecordedDocument& doc, int itemCode, double rowOffset = 0) {
  const Typ_SeikyuLayout& item = Gbl_SeikyuLayout[static_cast<std::size_t>(invoice::itemSlotOf(itemCode))];
  for (const GridText& g : gridTexts(doc))
    if (std::fabs(g.column - item.PosX) < 1e-3 && std::fabs(g.row - (item.PosY + rowOffset)) < 1e-3) return g.text;
  return std::nullopt;
}
inline bool printed(const plat::RecordedDocument& doc, const std::string& text) {
  for (const GridText& g : gridTexts(doc))
    if (g.text == text) return true;
  return false;
}

}  // namespace invoicetest
