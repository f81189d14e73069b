#pragma once
// Form1 of Wexhollow: one window carrying a control of each kind the suite's programs use, which
// ends the program while it loads, so that it is never shown.
#include "platform/gui/form.h"

class Form1 : public form::Form {
  Q_OBJECT
 public:
  Form1();

 protected:
  void Form_Load() override;
};
