#pragma once
// Sfrm_Main, the one window of the slip entry program: a turnaround slip form (columns A to E, the
// header, nine lines, columns F to L with the totals) on which a clerk keys in a slip, calls up a
// stored one by its own slip number, from the slip list or in own-number order, and saves, deletes,
// prints or clears it. Every command runs through Command3_Click; Enter walks the boxes in the
// configured order.
//
// The window's procedures are spread over files by area:
//   main_window.cpp     start-up, function keys, captions, menus, closing
//   commands.cpp        save, close, delete, print, new
//   display.cpp         showing the working slip, calling slips up, paging, own slip number box
//   field_settings.cpp  disabled items, tooltips, focus and key handlers of the four box arrays
//   navigation.cpp      finders of the next and previous box, the Enter chain, Up and Down
//   input_header.cpp    header boxes and the customer lookup
//   input_columns.cpp   columns A to L and the footer
//   input_lines.cpp     line boxes, product lookup, line insertion and deletion
// The own slip number change dialog behind the hidden Tools entry is SFrm_CodeChange (code_change.h).
#include <QPalette>
#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "platform/gui/form.h"
#include "slip_entry/ui/move_table.h"

class QLineEdit;

// The four box arrays, in the order Enter passes through them.
enum SlipArea : int { kAreaRText01 = 0, kAreaHText01 = 1, kAreaMText01 = 2, kAreaRText02 = 3 };

class SFrm_Main : public form::Form {
  Q_OBJECT
 public:
  // exePath: the executable the single-instance check compares, the running one's by default.
  explicit SFrm_Main(const QString& exePath = {});

  // The window's state.
  std::int32_t Gbl_DenpyoRecodeNo = 0;  // DHEAD record of the stored slip on screen; 0 = a new slip
  bool Gbl_WriteBusy = false;           // a save is running

  // The commands: 0 save, 1 close, 2 delete, 3 print, 4 new.
  void Command3_Click(int index);
  void Command1_Click();           // slip list
  void Command2_Click(int index);  // 0 next slip, 1 previous slip in own-number order

  // Showing the working slip in every box; the own slip number of a stored slip as text.
  bool Fnc_SetDispReadData();
  bool Fnc_GetDenpyoNo(std::int32_t recNo, std::string& denpyoNo);

  // Lines and customer.
  bool Fnc_MeisaiDelete(int line);
  bool Fnc_MeisaiInsert(int line);
  bool Fnc_SetSyouhinToMeisai(int line, std::int32_t recNo);
  bool Fnc_SetTokuisakiToHead(std::int32_t recNo);

  // Finders (-1 = none): previous box by index, next box by the Enter order (-1 = the first).
  int Fnc_GetPrevRText01Focus(int index);
  int Fnc_GetPrevHText01Focus(int index);
  int Fnc_GetPrevRText02Focus(int index);
  int Fnc_GetPrevMeisaiFocus(int index);
  int Fnc_GetNextRText01Focus(int index);
  int Fnc_GetNextHText01Focus(int index, bool emptyFirst);
  int Fnc_GetNextRText02Focus(int index);
  int Fnc_NextFocusMText01(int index, bool emptyFirst);

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

 private:
  // main_window.cpp
  void wireEvents();
  void stackFrames();
  bool Fnc_SetFKeyDisp();
  bool Fnc_ReadWindowSettings();
  void openPrintSettings(int slipType);
  void MENU_ChangeCode_Click();  // the hidden own slip number change
  void Command4_Click();
  void Command5_Click(int line);
  void setButtonBarEnabled(bool on);
  // True while a save runs: commands that change data or open lookups are held off.
  bool heldBySave() const { return Gbl_WriteBusy; }

  // commands.cpp
  void saveCommand();
  void deleteCommand();
  void printCommand();
  void newCommand();
  bool Fnc_DenpyouWrite4();
  bool Fnc_DenpyouDelete();
  void focusFirstBox();

  // display.cpp
  bool loadSlip(std::int32_t recNo);
  void Text1_KeyDown(int& keyCode);
  void Text1_KeyPress(int& keyAscii);
  void Text1_LostFocus(form::FocusLeave why);
  bool nextPrevSlip(bool next, std::int32_t& recNo, bool& namesNoSlip);
  void writeBox(QLineEdit* box, const std::string& text);
  void showMeisaiLine(int line);

  // field_settings.cpp
  bool Fnc_InputKanri();
  void applyCharacterKinds();
  void gotFocus(int area, int index);
  void lostFocus(int area, int index, form::FocusLeave why);
  void HText01_KeyDown(int index, int& keyCode, int shift);
  void MText01_KeyDown(int index, int& keyCode, int shift);
  void boxKeyPress(int area, int index, int& keyAscii);

  // navigation.cpp
  bool boxOf(QWidget* w, int& area, int& index) const;
  QLineEdit* boxAt(int area, int index) const;
  bool usable(QWidget* w) const;
  bool focusBox(QWidget* w);
  bool focusFirstAfter(int area);
  bool Fnc_RText01KeyDown(int index, int& keyCode);
  bool Fnc_RText01KeyEnter(int index, int keyAscii, bool& saveRequest);
  bool Fnc_RText02KeyDown(int index, int& keyCode);
  bool Fnc_RText02KeyEnter(int index, int keyAscii, bool& saveRequest);

  // input_header.cpp
  bool Fnc_HText01GotFocus(int index);
  bool Fnc_HText01KeyDown(int index, int& keyCode);
  bool Fnc_HText01KeyEnter(int index, int keyAscii, bool& saveRequest);
  bool Fnc_HText01LostFocus(int index);
  bool Fnc_ZeroFillTokuisakiNo();
  bool readCustomer(std::int32_t recNo);
  void computeSeikyuDate();

  // input_columns.cpp
  bool Fnc_RText01LostFocus(int index);
  bool Fnc_RText02LostFocus(int index);

  // input_lines.cpp
  void MText01_Change(int index);
  bool Fnc_MeisaiGotFocus(int index);
  bool Fnc_MeisaiKeyDown(int index, int& keyCode);
  bool Fnc_MeisaiKeyEnter(int index, int keyAscii, bool& saveRequest);
  bool Fnc_MeisaiLostFocus(int index);
  bool Fnc_ZeroFillSyouhinNo(int index);
  bool lookUpProduct(int line, const std::string& number);
  void writeMeisai(int index, const QString& text);

 public:
  // The boxes by array and index.
  QLineEdit* Text1() const;
  QLineEdit* RText01(int i) const;
  QLineEdit* HText01(int i) const;
  QLineEdit* MText01(int i) const;
  QLineEdit* RText02(int i) const;

 private:
  QString exePath_;

  // Settings read at start-up.
  Typ_Kanri Gbl_IMEDenpyo{};          // KANRI record 22: IME mode per settings item
  Typ_Kanri Gbl_StringKindDenpyo{};   // KANRI record 7: character kind per settings item
  Typ_Kanri Gbl_MoveTarget{}, Gbl_MoveOrder{};  // KANRI records 5 and 6
  Typ_MoveTable Gbl_MoveTousyo1, Gbl_MoveTousyo2, Gbl_MoveMeisai, Gbl_MoveTousyo3;
  MeisaiIndex Gbl_MeisaiIndex;

  // While the slip is being shown the line boxes' change handling does nothing; the other arrays
  // have no change handling beyond their byte caps, which the boxes keep themselves.
  bool Gbl_DispLockMText01 = false;
  bool Gbl_MeisaiChangeBusy = false;

  // Header: the text of each box when it last got the focus; set when Enter linked a customer, so
  // that the focus loss it causes does not search again.
  std::array<QString, 11> Gbl_HeadFocusText;
  bool Gbl_TokuisakiSetDone = false;
  Typ_Tokuisaki Gbl_Tokuisaki{};
  Typ_Tokuisaki2 Gbl_Tokuisaki2{};

  // Lines: the text of the last box of each line that got the focus; set when Enter or the list
  // key linked a product.
  std::array<QString, 9> Gbl_FocusText;
  bool Gbl_SyouhinSetDone = false;
  Typ_Syouhin Gbl_Syouhin{};

  // The own slip number box's leave processing is skipped once (the new command keeps the read
  // slip's contents as a new slip and moves the focus away before it empties the box).
  bool skipText1Leave_ = false;
  // The box of a required item that refused the save (area, index), focused when the save is over.
  std::pair<int, int> focusAfterSave_{-1, -1};
  // The back colours of the thirteen slip frames while the delete command shows them red.
  std::array<QPalette, 13> Gbl_SaveBackColor;
};
