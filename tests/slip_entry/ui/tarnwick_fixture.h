#pragma once
// A program folder and a data folder as the management program leaves them after its first
// registration (Fnc_KanriWrite, default settings), customers and products entered with their number
// indexes, and the slip window opened on it and driven by keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/kanri_file.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/records_slip.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "platform/core/progdir.h"
#include "slip_entry/core/slip_buffers.h"
#include "slip_entry/ui/main_window.h"
#include "tests/platform/gui/gui_wait.h"
#include "tests/support/data_folder_files.h"
#include "tests/support/gui_keys.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/temp_dir.h"

namespace tarnwick {

struct Customer {
  std::int32_t rec = 1;
  std::string no = "00012";
  std::string company = "丸山商事";
  std::string shop = "本店";
  std::string shopCode = "123456789012";
  std::string bunrui = "0101";
  std::string kubun = "01";
  std::string torihikisaki = "765432";
  std::int16_t simeDay = 20, seikyuMonth = 1, seikyuDay = 10;
  std::uint8_t slipType = 0;  // 0 type 1, 1 type 2
};

struct Product {
  std::int32_t rec = 1;
  std::string no = "00001";
  std::string hinmei = "ボールペン黒";
  std::string kikaku = "0.5mm";
  std::string code1 = "4901234567890";
  std::string code2 = "BP-05K";
  std::string iro = "黒";
  std::int32_t irisu = 120;  // tenths: 12 a case
  std::string size = "M";
  std::string tani = "本";
  std::int64_t genTanka = 15000;  // x 100: 150.00
  std::int64_t baiTanka = 200;
};

class Folder {
 public:
  Folder() {
    Fnc_CloseAllFiles();
    clearDataPaths();
    if (const char* old = std::getenv(plat::kProgramDirEnv)) oldProgDir_ = old;
    ::mkdir(prog.c_str(), 0777);
    ::mkdir(data.c_str(), 0777);
    ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
    EXPECT_TRUE(Fnc_KanriWrite({"自社商事", "", ""}, data));
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    EXPECT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles() && Fnc_OpenTokuisakiFiles() && Fnc_OpenDenpyoFiles());
    EXPECT_TRUE(Fnc_WriteKanri2Default());
  }
  ~Folder() {
    Fnc_CloseAllFiles();
    clearDataPaths();
    Gbl_DenpyoNoKind = 0;
    Gbl_FKey = Fnc_ClearFKey();
    if (oldProgDir_) ::setenv(plat::kProgramDirEnv, oldProgDir_->c_str(), 1);
    else ::unsetenv(plat::kProgramDirEnv);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  static Typ_Kanri kanri(std::int32_t rec) {
    Typ_Kanri k;
    EXPECT_TRUE(Fnc_ReadKanri(rec, k));
    return k;
  }
  static void putKanri(std::int32_t rec, const Typ_Kanri& k) { EXPECT_TRUE(records::writeAt(SLOT_KANRI, rec, k)); }
  static void setItem(std::int32_t rec, int item, std::uint8_t value) {
    Typ_Kanri k = kanri(rec);
    k.Item[item] = value;
    putKanri(rec, k);
  }

  // A customer in TOKUI/TOKUI2 with its entry in the customer number table.
  static void add(const Customer& c) {
    Typ_Tokuisaki t;
    t.TokuisakiNo = c.no;
    t.CompanyName = c.company;
    t.ShopName = c.shop;
    t.ShopCode = c.shopCode;
    t.BunruiCode = c.bunrui;
    t.DenpyoKubun = c.kubun;
    t.TorihikisakiCode = c.torihikisaki;
    Typ_Tokuisaki2 t2;
    t2.SimeDay = c.simeDay;
    t2.SeikyuMonth = c.seikyuMonth;
    t2.SeikyuDay = c.seikyuDay;
    t2.Flag[0] = c.slipType;
    EXPECT_TRUE(records::writeAt(SLOT_TOKUI, c.rec, t));
    EXPECT_TRUE(records::writeAt(SLOT_TOKUI2, c.rec, t2));
    raiseCount(KanriRec_Tokuisaki, c.rec);
    Typ_TokuisakiSearch e;
    e.KeyText = c.no;
    e.RecNo = c.rec;
    e.CompanyName = c.company;
    e.ShopName = c.shop;
    EXPECT_TRUE(idx::insert(idx::customerTable(0, false), codec::encode(e)));
  }

  // A product in GOODS with its entry in the product number table.
  static void add(const Product& p) {
    Typ_Syouhin s;
    s.SyouhinNo = p.no;
    s.Hinmei = p.hinmei;
    s.Kikaku = p.kikaku;
    s.SyouhinCode1 = p.code1;
    s.SyouhinCode2 = p.code2;
    s.Iro = p.iro;
    s.Irisu = p.irisu;
    s.Size = p.size;
    s.Tani = p.tani;
    s.GenTanka = Currency::fromUnits(p.genTanka);
    s.BaiTanka = Currency::fromUnits(p.baiTanka);
    EXPECT_TRUE(records::writeAt(SLOT_GOODS, p.rec, s));
    raiseCount(KanriRec_Syouhin, p.rec);
    Typ_SyouhinSearch e;
    e.KeyText = p.no;
    e.RecNo = p.rec;
    e.Hinmei = p.hinmei;
    EXPECT_TRUE(idx::insert(idx::productTable(0, false), codec::encode(e)));
  }

  // The files as the window left them, read while it is open.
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
  // Every file of the data folder by name, but for what a log leaves unread, to show that a refused
  // write changed nothing.
  std::map<std::string, std::string> files() const { return testsupport::dataFolderFiles(data); }

  testsupport::TempDir dir;
  const std::string prog = dir.file("prog");
  const std::string data = dir.file("data");

 private:
  static void raiseCount(std::int32_t rec, std::int32_t n) {
    Typ_Kanri k = kanri(rec);
    if (k.Value1[0] < n) k.Value1[0] = n;
    putKanri(rec, k);
  }
  std::optional<std::string> oldProgDir_;
};

// A stored text field as the boxes show it: cut at its first NUL and trimmed.
inline std::string cut(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }
// The working slip the window shows and edits.
inline Typ_DenpyoHead& working() { return Gbl_DenpyoHead[kDenpyoWorking]; }
inline Typ_DenpyoMeisai& workingLine(int l) { return Gbl_DenpyoMeisai[kDenpyoWorking][static_cast<std::size_t>(l)]; }

// Keys to the focused control (tests/support/gui_keys.h).
using testsupport::enter;
using testsupport::focused;
using testsupport::focusedName;
using testsupport::press;
using testsupport::type;
using testsupport::typeText;
using testsupport::compose;

// Keys a slip in from the own slip number box along the default Enter order: the customer number,
// the order date, and per line a product number and its cases; then F7 unless told not to. The
// caller answers the questions.
inline void keySlip(const QString& customer, const std::vector<std::pair<QString, QString>>& lines,
                    const QString& orderDate = "2009/03/19", bool save = true) {
  focused()->window()->findChild<QWidget*>("Text1")->setFocus();
  enter();
  while (focusedName().startsWith("RText01")) enter();
  ASSERT_EQ(focusedName(), "HText01(0)");
  enter(customer);
  while (focusedName().startsWith("HText01")) enter(focusedName() == "HText01(8)" ? orderDate : QString());
  for (const auto& [product, cases] : lines) {
    ASSERT_TRUE(focusedName().startsWith("MText01")) << focusedName().toStdString();
    enter(product);
    enter(cases);  // ケース
    enter();       // 原単価
    enter();       // 売単価
  }
  if (save) press(Qt::Key_F7);
}

using testsupport::clearQuitRequest;

// The window on the folder, shown and active with the focus in the own slip number box. The files
// the fixture opened are closed first: the window opens its own.
inline std::unique_ptr<SFrm_Main> openWindow(Folder& folder) {
  Fnc_CloseAllFiles();
  clearDataPaths();
  auto w = std::make_unique<SFrm_Main>(QString::fromStdString(folder.dir.file("Tarnwick")));
  if (!w->showForm()) return nullptr;
  w->activateWindow();
  EXPECT_TRUE(processUntil([&] { return w->isActiveWindow() && QApplication::focusWidget(); }));
  return w;
}

// The window with one slip keyed in (customer 12, one line of product 1), saved and read back as
// slip record 1; the recorder answers the save's question and report.
inline std::unique_ptr<SFrm_Main> openOnSavedSlip(Folder& folder, testsupport::MessageBoxRecorder& boxes) {
  auto w = openWindow(folder);
  if (!w) return w;
  boxes.answers = {plat::MsgResult::Yes, plat::MsgResult::Ok};
  keySlip("12", {{"1", "3"}});
  press(Qt::Key_F10);
  return w;
}

}  // namespace tarnwick
