#pragma once
// A data folder with slips saved through the slip store, opened as Hemsquay opens it, the
// documents folder a temporary one of the test's own and the desktop's opener recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "export/column_patterns.h"
#include "platform/gui/desktop.h"
#include "platform/sheet/workbook.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/core/slip_save.h"
#include "tests/batch_print/batch_folder.h"
#include "tests/support/temp_dir.h"

namespace hemsquaytest {

class SlipExportFolder {
 public:
  SlipExportFolder() {
    plat::sheet::setDocumentsFolder(docs.path());
    plat::setDesktopHook([this](const plat::DesktopCall& c) {
      opened.push_back(c);
      return openerWorks;
    });
  }
  ~SlipExportFolder() {
    plat::setDesktopHook({});
    plat::sheet::setDocumentsFolder({});
  }

  // A slip of the header and lines given, saved as the slip window saves it; its DHEAD record.
  static std::int32_t save(const Typ_DenpyoHead& head, const std::vector<Typ_DenpyoMeisai>& lines) {
    Fnc_ClearDenpyoBuffer("20000101");
    Gbl_DenpyoHead[kDenpyoWorking] = head;
    for (std::size_t k = 0; k < 9; ++k)
      Gbl_DenpyoMeisai[kDenpyoWorking][k] = k < lines.size() ? lines[k] : Fnc_ClearMeisaiWork();
    std::int32_t rec = 0;
    EXPECT_TRUE(Fnc_DenpyouWrite4(rec, nullptr, "20240315"));
    return rec;
  }
  // A slip with `lines` lines named "<name>1", "<name>2", ... and the order date given.
  static std::int32_t saveLines(int lines, const std::string& name = "品", const std::string& order = "20240105") {
    Typ_DenpyoHead h = Fnc_ClearDenpyoHead();
    h.TokuisakiRecNo = 1;
    h.CompanyName = "社";
    h.AiteDenpyoNo = "A1";
    h.HacchuDate = h.NouhinDate = h.JitsuNouhinDate = h.SeikyuDate = order;
    std::vector<Typ_DenpyoMeisai> ls;
    for (int k = 0; k < lines; ++k) {
      Typ_DenpyoMeisai m = Fnc_ClearMeisaiWork();
      m.Hinmei = name + std::to_string(k + 1);
      m.Suryo = 10;
      ls.push_back(m);
    }
    return save(h, ls);
  }

  // A stored header changed behind the slip store's back, as a damaged or foreign file holds it.
  static void changeStoredHead(std::int32_t rec, const std::function<void(Typ_DenpyoHead&)>& change) {
    Typ_DenpyoHead h;
    ASSERT_TRUE(Fnc_ReadDenpyoHead(rec, h));
    change(h);
    ASSERT_TRUE(records::writeAt(SLOT_DHEAD, rec, h));
  }

  static void setPattern(std::int32_t kanri2Rec, const std::vector<int>& codes) {
    Typ_Kanri k;
    ASSERT_TRUE(Fnc_ReadKanri(kanri2Rec, k, kFileKanri2));
    xls::putPatternCodes(k, codes);
    ASSERT_TRUE(Fnc_WriteKanri(kanri2Rec, k, kFileKanri2));
  }
  // KANRI2 record 8: 0 corrected values in one column, 1 in columns of their own.
  static void setCorrectedColumns(int item0) {
    Typ_Kanri k;
    ASSERT_TRUE(Fnc_ReadKanri(Kanri2Rec_XlsOut, k, kFileKanri2));
    k.Item[0] = static_cast<std::uint8_t>(item0);
    ASSERT_TRUE(Fnc_WriteKanri(Kanri2Rec_XlsOut, k, kFileKanri2));
  }

  // The files of the documents folder.
  std::vector<std::string> documents() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(docs.path())) names.push_back(e.path().filename());
    return names;
  }

  batchtest::BatchFolder folder;
  testsupport::TempDir docs;
  std::vector<plat::DesktopCall> opened;
  bool openerWorks = true;
};

}  // namespace hemsquaytest
