#pragma once
// "データ初期化": empties the product, customer or slip data set, each after its own question; for
// slips the own slip numbering can restart with a kind and start number chosen in SFrm_Sub11.
#include "platform/gui/form.h"

class SFrm_Sub01 : public form::Form {
 public:
  explicit SFrm_Sub01(QWidget* owner = nullptr);
  static void open(QWidget* owner);

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;

 private:
  bool Fnc_SetFKeyDisp();
  bool Fnc_DataInit();
};
