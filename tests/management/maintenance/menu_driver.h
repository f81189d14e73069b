#pragma once
// Driving Quorlane's data maintenance windows as a clerk does: the window opened through the main
// window's tool menu, keys pressed where the focus stands, and every message box answered from a
// script and remembered with its icon.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "management/main_window.h"
#include "management/tool_menu.h"
#include "platform/core/msgbox.h"

namespace menudriver {

struct Shown {
  std::string text;
  plat::MsgIcon icon;
  bool operator==(const Shown&) const = default;
};
inline void PrintTo(const Shown& s, std::ostream* os) { *os << s.text; }

// Answers Yes/No boxes from `answers` (then No), every other box with OK.
class MessageScript {
 public:
  MessageScript() {
    plat::setMessageBoxHook([this](const plat::MessageBoxCall& c) {
      shown.push_back({c.text, c.icon});
      if (onBox) onBox(c);
      if (c.buttons != plat::MsgButtons::YesNo) return plat::MsgResult::Ok;
      if (answers.empty()) return plat::MsgResult::No;
      const plat::MsgResult a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
  }
  ~MessageScript() { plat::setMessageBoxHook({}); }
  MessageScript(const MessageScript&) = delete;
  MessageScript& operator=(const MessageScript&) = delete;

  std::vector<Shown> shown;
  std::vector<plat::MsgResult> answers;
  std::function<void(const plat::MessageBoxCall&)> onBox;  // runs as each box is shown
};

// Opens the main window of the program folder, triggers the menu entry and runs `drive` on the
// window captioned `caption` once it is shown; the drive must close it.
inline void fromMenu(const std::string& prog, const char* entry, const char* caption,
                     const std::function<void(form::Form&)>& drive) {
  SFrm_Main main(quorlaneTools(), QString::fromStdString(prog + "/Quorlane"));
  ASSERT_TRUE(main.showForm());
  bool driven = false;
  QTimer t;
  QObject::connect(&t, &QTimer::timeout, [&] {
    auto* w = qobject_cast<form::Form*>(QApplication::activeModalWidget());
    if (driven || !w || !w->isLoaded() || w->windowTitle() != QString::fromUtf8(caption)) return;
    driven = true;
    drive(*w);
  });
  t.start(10);
  main.menu(QString::fromUtf8(entry))->trigger();
  EXPECT_TRUE(driven);
}

// A key where the focus stands (the window itself when nothing holds it).
inline void key(QWidget& w, Qt::Key k) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, k); }

// Ticks a check box as a clerk does: the focus on it, then the space bar.
inline void tick(QCheckBox* box) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Space);
}

}  // namespace menudriver
