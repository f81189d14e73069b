#pragma once
// SFrm_Main, the one window of the product ledger program: one product (a GOODS record) in eleven
// boxes. A clerk calls a product up by its number, in number order (▼ ▲) or from the lookup list,
// edits it and saves it, adds new products and gives a stored one a new number. There is no delete.
//
//   main_window.cpp  start-up, the boxes' editing, formats and moves, function keys, captions, closing
//   commands.cpp     reading by number, browsing, the lookup, new, the clear key, save, renumbering
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "platform/gui/form.h"
#include "product_ledger/core/product_boxes.h"

class QLineEdit;

class SFrm_Main : public form::Form {
  Q_OBJECT
 public:
  // exePath: the executable the single-instance check compares, the running one's by default.
  explicit SFrm_Main(const QString& exePath = {});

  // The window's state.
  std::int32_t CurRecodeNo = 0;  // record of the product on screen; 0 = not stored
  Typ_Syouhin GoodsBuff{};       // the working product
  bool WriteBusy = false;        // a save is running

  QLineEdit* Text1(int i) const;

  // The commands.
  void readByNumber();
  void browse(bool next);
  void lookup();
  void newCommand();
  void clearCommand();
  void saveCommand();
  void renumberCommand();

  bool Fnc_SetSyouhinNoToText(int index);
  bool Fnc_ClearData();
  bool Fnc_DispDataCount();
  bool Fnc_GoodsBuffToText();
  bool Fnc_SyouhinWrite4();

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

 private:
  void wireEvents();
  bool Fnc_SetFKeyDisp();
  void Text1_GotFocus(int index);
  void Text1_LostFocus(int index);
  void Text1_KeyDown(int index, int& keyCode);
  void Text1_KeyPress(int index, int& keyAscii);
  void setStored(std::int32_t recNo);  // CurRecodeNo and MENU_ChangeCode together
  // Reads product recNo into a temporary and shows it only when the read succeeded.
  bool showProduct(std::int32_t recNo);
  // A new product without anything of a stored one: blank working record, cleared boxes.
  void startNew();
  product::BoxTexts boxTexts() const;

  QString exePath_;
  Typ_Kanri KanriIME{};         // KANRI record 8: IME mode per box
  Typ_Kanri KanriStringKind{};  // KANRI record 9: character kind per box
  Typ_Kanri KanriWinfo{};       // KANRI record 24
  // The boxes' texts as the last product shown filled them: a box that still holds its text was
  // not edited, and its field keeps the stored bytes when the product is saved.
  std::optional<product::BoxTexts> shown_;
  // The next leave of box 0 reads nothing (the new command keeps the content as a new product).
  bool skipNumberLeave_ = false;
};
