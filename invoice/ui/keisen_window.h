#pragma once
// "罫線設定": the ruled lines of the invoice (SPRINT records 3 to 22) as a list, one line a row,
// edited through the eight boxes below it; add, delete, reorder, the 29 standard lines, the
// preview of what is registered. Nothing is stored until 登録, which checks every row and writes
// all twenty records (a row that holds no line, all of it 0 or empty, is left out rather than
// refused); 戻る drops unregistered changes without a question.
//
//   Sfrm_Keisen::open(owner);   // modal; returns when closed
#include <functional>
#include <optional>

#include "invoice/layout_store.h"
#include "platform/gui/form.h"

class QColorDialog;
class QListWidget;

class Sfrm_Keisen : public form::Form {
 public:
  explicit Sfrm_Keisen(QWidget* owner = nullptr);
  static void open(QWidget* owner);

  // The colour chooser behind the list key in the colour box: given the window that asks and the
  // current colour, the chosen one or nullopt when cancelled. The common colour dialog unless a
  // test replaces it.
  static std::function<std::optional<std::uint32_t>(QWidget*, std::uint32_t)> chooseColour;
  // That common colour dialog over `owner` on `current` (0x00BBGGRR), made but not shown: the
  // window checks open the very dialog the clerk meets. Owned by the window, it stays over it and
  // cannot fall behind it while it waits for the clerk.
  static QColorDialog* makeColourDialog(QWidget* owner, std::uint32_t current);
  // The preview opener of the 레이아웃 button; the preview window unless a test replaces it.
  static std::function<void(QWidget*)> openPreview;

  QListWidget* list() const;
  // The chosen row, -1 for none.
  int selectedRow() const;

  bool Fnc_SetFKeyDisp();
  bool Fnc_InputCodeCheck(int index, int keyAscii);
  bool Fnc_ReadData();
  bool Fnc_SetDefData();
  bool Fnc_WriteData();

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void selectRow(int row);
  void rowChosen();
  void boxChanged(int index);
  void addLine();
  void deleteLine();
  void moveLine(int step);
  void pickColour();
  void setSample(const QString& colourText);

  invoice::KeisenRecords records_{};
  bool changing_ = false;  // a box's text is being put back by its own change handler
};
