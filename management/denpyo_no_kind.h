#pragma once
// The own slip number allocation window SFrm_Sub11 ("自社伝票№割り振りの設定") and its confirmation.
// The window reads and writes no file: it hands the chosen kind back in Gbl_DenpyoNoKind and the
// first number minus 1 in Gbl_DenpyoNoStart; the caller confirms and writes them into record 4.
#include <QString>

#include "platform/gui/form.h"

class SFrm_Sub11 : public form::Form {
  Q_OBJECT
 public:
  explicit SFrm_Sub11(QWidget* owner = nullptr);

 protected:
  void Form_Load() override;

 private:
  // The kind of the first selected option button, -1 when none is.
  int selectedKind() const;
  // Label and cap of the start number for the selected kind; a year-month kind keeps a number of
  // 1 to 9999 and replaces anything else by "1".
  void Fnc_SetStartNoKind();
  bool Fnc_SetFKeyDisp();
  void Command2_Click();
};

// "自社伝票№の自動割り振りは、<kind name>で行います。" CRLF "よろしいですか？" for Gbl_DenpyoNoKind,
// No preselected; true for Yes.
bool Fnc_DenpyouNoKindMsg();

// Shows the allocation window over `owner` until the clerk confirms the kind chosen; there is no
// other way out.
void Fnc_ChooseDenpyoNoKind(QWidget* owner);
