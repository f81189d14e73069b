#pragma once
// "印字位置設定": every printed item of the invoice (57 items on five tabs) with its print switch,
// font, size, bold, underline, X and Y on the invoice grid and, for 23 of them, the text it prints.
// The controls are the working copy; 登録 checks every item and writes all 57 item records and 23
// texts; 標準に戻す puts the standard layout into the controls; 戻る drops unregistered changes.
//
//   SFrm_SeikyuLayOut::open(owner);   // modal; returns when closed
#include <array>
#include <functional>

#include "common/foundation/layout_records.h"
#include "platform/gui/form.h"

class SFrm_SeikyuLayOut : public form::Form {
 public:
  explicit SFrm_SeikyuLayOut(QWidget* owner = nullptr);
  static void open(QWidget* owner);

  // The preview opener of the レイアウトイメージ button; the preview window unless a test replaces it.
  static std::function<void(QWidget*)> openPreview;

  // The tab shown, 0 to 4.
  int currentGroup() const;

  bool Fnc_SetFKeyDisp();
  bool Fnc_IsCheck3(int index) const;
  bool Fnc_IsText1(int index) const;
  bool Fnc_IsText2(int index) const;
  bool Fnc_IsText3(int index) const;
  bool Fnc_SetComboData();
  bool Fnc_ReadData();
  bool Fnc_SetTab();
  bool Fnc_SetTabIndex();
  bool Fnc_SetDefData();
  bool Fnc_WriteData();

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;

 private:
  bool usable(const char* name, int index) const;
  void moveInColumn(const char* name, int index, int keyCode);
  void moveInTexts(int index, int keyCode);
  void showGroup(int group);

  // The font names and texts as read, by item slot: what the clerk left as it was is written back
  // with its stored bytes.
  std::array<codec::Text, kSeikyuItemSlots> readFonts_, readTexts_;
};
