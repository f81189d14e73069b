#pragma once
// SFrm_Main, the one window of the product ledger program: one product (a GOODS record) in eleven
// boxes. A clerk calls a product up by its number, in number order (▼ ▲) or from the lookup list,
// edits it and saves it, adds new products and gives a stored one a new number. There is no delete.
// The editing, moves, keys and commands are the ledger editor's
// (common/ledger/editor_window.h); this file and main_window.cpp add the product's record,
// its texts and the formatting of the price boxes.
#include <QString>
#include <cstdint>

#include "common/foundation/records_ledger.h"
#include "common/ledger/editor_window.h"
#include "product_ledger/core/product_boxes.h"

class SFrm_Main : public ledger::EditorWindow {
  Q_OBJECT
 public:
  // exePath: the executable the single-instance check compares, the running one's by default.
  explicit SFrm_Main(const QString& exePath = {});

  // The window's state.
  std::int32_t& CurRecodeNo = recNo_;  // record of the product on screen; 0 = not stored
  Typ_Syouhin GoodsBuff{};              // the working product
  bool& WriteBusy = busy_;              // a save is running

  bool Fnc_SetSyouhinNoToText(int index) { return fillNumberBox(index); }
  bool Fnc_GoodsBuffToText() { return showWorkingRecord(); }
  bool Fnc_SyouhinWrite4() { return writeEdited(); }

 private:
  bool readRecord(std::int32_t recNo) override;
  void clearRecord() override;
  ledger::EditorTexts recordTexts() const override;
  ledger::SaveOutcome saveRecord(std::int32_t& recNo, const std::string& number, const ledger::EditorTexts& texts,
                                 const ledger::EditorFlags& keep) override;
  void openLookup() override;
  // The price boxes are formatted as they are left.
  void boxLeft(int index) override;
  // A new product starts with "0" in 入り数, 原単価 and 売単価.
  void newBoxes() override;
};
