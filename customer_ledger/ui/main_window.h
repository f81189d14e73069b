#pragma once
// SFrm_Main, the one window of the customer ledger program: one customer (TOKUI and TOKUI2 under
// one record number) in 24 boxes. A clerk calls a customer up by its number, in number order (▼
// ▲) or from the lookup list, edits it and saves it, adds new customers and gives a stored one a
// new number. There is no delete. The editing, moves, keys and commands are the ledger editor's
// (common/ledger/editor_window.h); this file and main_window.cpp add the customer's
// records and texts.
#include <QString>
#include <cstdint>

#include "common/foundation/records_ledger.h"
#include "customer_ledger/core/customer_boxes.h"
#include "common/ledger/editor_window.h"

class SFrm_Main : public ledger::EditorWindow {
  Q_OBJECT
 public:
  // exePath: the executable the single-instance check compares, the running one's by default.
  explicit SFrm_Main(const QString& exePath = {});

  // The window's state.
  std::int32_t& Gbl_TokuisakiRecodeNo = recNo_;  // record of the customer on screen; 0 = not stored
  Typ_Tokuisaki Gbl_Tokuisaki{};                  // the working customer
  Typ_Tokuisaki2 Gbl_Tokuisaki2{};
  bool& Gbl_WriteBusy = busy_;                    // a save is running

  bool Fnc_SetTokuisakiNoToText(int index) { return fillNumberBox(index); }
  bool Fnc_CustomerBuffToText() { return showWorkingRecord(); }
  bool Fnc_CustomerWrite4() { return writeEdited(); }

 private:
  // Reads into temporaries and takes the customer only when both of its records were read.
  bool readRecord(std::int32_t recNo) override;
  void clearRecord() override;
  ledger::EditorTexts recordTexts() const override;
  ledger::SaveOutcome saveRecord(std::int32_t& recNo, const std::string& number, const ledger::EditorTexts& texts,
                                 const ledger::EditorFlags& keep) override;
  void openLookup() override;
};
