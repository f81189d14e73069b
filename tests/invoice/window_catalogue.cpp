// Vellisca's windows for the desktop checks: the main window with the customer lookup (before and
// after a search) and the About box over it, its four settings windows, and the layout editors
// (罫線設定, 印字位置設定 on each of its tabs) with the layout preview, and the colour dialog of Qt's
// own that 罫線設定 opens, on a data folder as the management program's first registration leaves
// it, with the standard layout and a recording A4 printer.
#include "tests/support/window_catalogue.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTest>

#include "common/foundation/ui/about.h"
#include "common/index/ui/help_dialogs.h"
#include "invoice/app/layout_settings_window.h"
#include "invoice/app/main_window.h"
#include "invoice/app/own_company_window.h"
#include "invoice/app/printer_window.h"
#include "invoice/app/tax_calc_window.h"
#include "invoice/ui/keisen_window.h"
#include "invoice/ui/layout_item_window.h"
#include "invoice/ui/print_image_window.h"
#include "tests/invoice/invoice_folder.h"
#include "tests/support/msgbox_recorder.h"

namespace {

using testsupport::OpenedWindow;

struct Opened {
  testsupport::MessageBoxRecorder boxes;
  invoicetest::InvoiceFolder folder;
};

OpenedWindow mainWindow() {
  auto o = std::make_shared<Opened>();
  invoicetest::InvoiceFolder::add({.name = "株式会社サンプル商店"});
  invoicetest::InvoiceFolder::closeFiles();  // the window opens its own
  auto w = std::make_unique<SFrm_Main>(QString::fromStdString(o->folder.dir.file("Vellisca")));
  return testsupport::shownActive(std::move(o), std::move(w));
}

template <class W>
OpenedWindow window() {
  auto o = std::make_shared<Opened>();
  return testsupport::shownActive(std::move(o), std::make_unique<W>());
}

// 印字位置設定 on one of its five item groups: each tab shows its own boxes.
OpenedWindow layoutItemsOnTab(int tab) {
  OpenedWindow opened = window<SFrm_SeikyuLayOut>();
  if (auto* bar = opened.window ? opened.window->findChild<QTabBar*>(QStringLiteral("TabStrip1")) : nullptr)
    bar->setCurrentIndex(tab);
  return opened;
}

// The colour dialog as the colour key (F3) in the colour box of 罫線設定 opens it, on the colour of
// the chosen ruled line: the program's own key asks the chooser, which answers what it was given.
OpenedWindow colourDialog() {
  OpenedWindow keisen = window<Sfrm_Keisen>();
  auto* w = static_cast<Sfrm_Keisen*>(keisen.window);
  if (!w || w->list()->count() == 0) return {};
  w->list()->setCurrentRow(0);
  auto* colourBox = w->ctl<QLineEdit>(u"Text1", 7);
  colourBox->setFocus();
  std::optional<std::uint32_t> given;
  QWidget* owner = nullptr;
  const auto chooser = Sfrm_Keisen::chooseColour;
  Sfrm_Keisen::chooseColour = [&](QWidget* asking, std::uint32_t current) -> std::optional<std::uint32_t> {
    owner = asking;
    given = current;
    return std::nullopt;
  };
  QTest::keyClick(colourBox, Qt::Key_F3);
  Sfrm_Keisen::chooseColour = chooser;
  if (!given) return {};
  return testsupport::shownDialog(keisen.keep, std::unique_ptr<QDialog>(Sfrm_Keisen::makeColourDialog(owner, *given)));
}

// The About box of the help menu, over the main window.
OpenedWindow about() {
  return testsupport::openedAsProgram("Vellisca", [] { return testsupport::dialogOver<SFrm_About>(mainWindow()); });
}

}  // namespace

const std::vector<testsupport::WindowCase>& testsupport::windowCatalogue() {
  static const std::vector<WindowCase> all{
      {"Vellisca", "SFrm_Main", mainWindow, {}, {{"Txt_Range(0)", "請求日(D):"}, {"Txt_Range(3)", "得意先№(R): ～"}, {"Cmd_Print", "印刷[F4]"}}},
      // The list key in a customer-number box of the range opens the lookup over the main window.
      {"Vellisca", "SFrm_TokuisakiHELP", [] { return testsupport::dialogOver<SFrm_TokuisakiHELP>(mainWindow()); }, {},
       testsupport::customerLookupNames()},
      {"Vellisca", "SFrm_TokuisakiHELP-found",
       [] { return testsupport::searchedFromTheStart(testsupport::dialogOver<SFrm_TokuisakiHELP>(mainWindow())); }, {},
       testsupport::customerLookupNames()},
      {"Vellisca", "SFrm_About", about},
      // The two base boxes stand under their option buttons: read by their frames' titles.
      {"Vellisca", "SFrm_LayOut", window<SFrm_LayOut>, {}, {{"Text1(0)", "基準の高さ"}, {"Text1(1)", "基準の幅"}}},
      {"Vellisca", "SFrm_JisyaInfo", window<SFrm_JisyaInfo>},
      {"Vellisca", "SFrm_CalcInfo", window<SFrm_CalcInfo>},
      // The height's label begins with the width's unit ("インチ X 縦(H)："): the box is read by its own words.
      {"Vellisca", "SFrm_SetPrinter", window<SFrm_SetPrinter>, {}, {{"Text1(0)", "横(W)："}, {"Text1(1)", "縦(H)："}}},
      // The heads over the list name its columns; the list is the window's list of ruled lines.
      {"Vellisca", "Sfrm_Keisen", window<Sfrm_Keisen>, {}, {{"Command1(2)", "登録[F7]"}, {"List1", "罫線一覧"}}},
      // A check box of the item table is read like the boxes of its row: the row's item, the column.
      {"Vellisca", "SFrm_SeikyuLayOut", [] { return layoutItemsOnTab(0); }, {},
       {{"Command1(0)", "登録[F7]"}, {"Check3(0)", "請求書文字 印字"}, {"Check1(0)", "請求書文字 太字"},
        {"Check2(0)", "請求書文字 下線"}}},
      {"Vellisca", "SFrm_SeikyuLayOut-tab2", [] { return layoutItemsOnTab(1); }},
      // The three "　データ" rows are read after the row each is indented under.
      {"Vellisca", "SFrm_SeikyuLayOut-tab3", [] { return layoutItemsOnTab(2); }, {},
       {{"Check3(104)", "今回金額 データ 印字"}, {"Text1(104)", "今回金額 データ サイズ"},
        {"Check2(108)", "今回御請求額 データ 下線"}}},
      {"Vellisca", "SFrm_SeikyuLayOut-tab4", [] { return layoutItemsOnTab(3); }},
      {"Vellisca", "SFrm_SeikyuLayOut-tab5", [] { return layoutItemsOnTab(4); }},
      // No label stands by the scroll bars: they are read by what they move.
      {"Vellisca", "SFrm_PrintImage", window<SFrm_PrintImage>, {},
       {{"Command1(0)", "戻る[ESC]"}, {"VScroll1", "イメージ 縦位置"}, {"HScroll1", "イメージ 横位置"}}},
      // Qt's colour dialog, as the clerk meets it: Qt names none of its parts, which are listed by
      // their classes. The colour field and the brightness bar beside it are for the mouse only, take
      // no focus and have no name; the boxes under them (色相, 赤, HTML ...) choose the same colour
      // by keyboard and are heard by their captions.
      {"Vellisca", "Sfrm_Keisen-colour", colourDialog, {},
       {{"QColorDialog", "色を選択"}, {"QWellArray", "基本カラー(B)"}}},
  };
  return all;
}
