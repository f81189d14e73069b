#pragma once
// SFrm_PrintMessage: before each slip type of a batch run, the clerk is asked to load that type's
// forms into its printer. OK gives 1; キャンセル, Esc and the close box give 2.
#include <string>

#include "platform/gui/form.h"

class SFrm_PrintMessage : public form::Form {
  Q_OBJECT
 public:
  explicit SFrm_PrintMessage(QWidget* owner = nullptr);
  // Fills the labels and centres the title pair (the dialog shown by Fnc_ShowPrintMessage).
  void prepare(const std::string& typeName, const std::string& text);
  int result() const { return result_; }

 private:
  int result_ = 2;
};

// Shows the dialog modally over the owner; 1 OK, 2 cancel.
int Fnc_ShowPrintMessage(QWidget* owner, const std::string& typeName, const std::string& text);
