#pragma once
// The first steps of every program's main window as it loads: one running instance, the suite's
// icon and caption, the data folder and the files the program works on.
#include <QString>

namespace form {
class Form;
}

// Which ledgers' files a program opens at its start (the management file always).
struct StartupFileSets {
  bool products = false;
  bool customers = false;
  bool slips = false;
};

// True when the window may go on loading. False when another instance of the program was brought
// forward instead, or the data folder or a file could not be opened (the message has been shown):
// the window has then ended the program and its Form_Load returns at once.
bool Fnc_StartMainWindow(form::Form& window, const QString& exePath, StartupFileSets files);
