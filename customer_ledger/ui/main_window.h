#pragma once
// SFrm_Main, the one window of the customer ledger program: one customer (TOKUI and TOKUI2 under
// one record number) in 24 boxes. A clerk calls a customer up by its number, in number order (▼
// ▲) or from the lookup list, edits it and saves it, adds new customers and gives a stored one a
// new number. There is no delete.
//
//   main_window.cpp  start-up, the boxes' editing and moves, function keys, captions, closing
//   commands.cpp     reading by number, browsing, the lookup, new, the clear key, save, renumbering
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "customer_ledger/core/customer_boxes.h"
#include "platform/gui/form.h"

class QLineEdit;

class SFrm_Main : public form::Form {
  Q_OBJECT
 public:
  // exePath: the executable the single-instance check compares, the running one's by default.
  explicit SFrm_Main(const QString& exePath = {});

  // The window's state.
  std::int32_t Gbl_TokuisakiRecodeNo = 0;  // record of the customer on screen; 0 = not stored
  Typ_Tokuisaki Gbl_Tokuisaki{};            // the working customer
  Typ_Tokuisaki2 Gbl_Tokuisaki2{};
  bool Gbl_WriteBusy = false;               // a save is running

  QLineEdit* Text1(int i) const;

  // The commands.
  void readByNumber();
  void browse(bool next);
  void lookup();
  void newCommand();
  void clearCommand();
  void saveCommand();
  void renumberCommand();

  bool Fnc_SetTokuisakiNoToText(int index);
  bool Fnc_ClearData();
  bool Fnc_DispDataCount();
  bool Fnc_CustomerBuffToText();
  bool Fnc_CustomerWrite4();

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

 private:
  void wireEvents();
  bool Fnc_SetFKeyDisp();
  void Text1_GotFocus(int index);
  void Text1_KeyDown(int index, int& keyCode);
  void Text1_KeyPress(int index, int& keyAscii);
  void setStored(std::int32_t recNo);  // Gbl_TokuisakiRecodeNo and MENU_ChangeCode together
  // Reads customer recNo into temporaries and shows it only when both records were read.
  bool showCustomer(std::int32_t recNo);
  // A new customer without anything of a stored one: blank working records, cleared boxes.
  void startNew();
  customer::BoxTexts boxTexts() const;

  QString exePath_;
  Typ_Kanri Gbl_IMETokuisaki{};         // KANRI record 10: IME mode per settings item
  Typ_Kanri Gbl_StringKindTokuisaki{};  // KANRI record 11: character kind per settings item
  Typ_Kanri Gbl_Winfo{};                // KANRI record 24
  // The boxes' texts as the last customer shown filled them: a box that still holds its text was
  // not edited, and its field keeps the stored bytes when the customer is saved.
  std::optional<customer::BoxTexts> shown_;
  // The next leave of box 0 reads nothing (the new command keeps the content as a new customer).
  bool skipNumberLeave_ = false;
};
