#pragma once
// One running instance per program: the first step of every main program's start-up, while its
// main window is loading and before any file is opened.
//
//   if (Fnc_ActivatePrevInstance(this)) { endProgram(); return; }   // in the main window's Form_Load
#include <QString>

class QWidget;

// True when another process of the same executable runs: it has been asked to restore, raise and
// activate its main window, and the caller ends at once without a message. False when this is the
// first instance, which from then on brings `mainWindow` forward when a later start asks; also
// false when the check itself fails, so that the program still starts. Of two starts at the same
// moment exactly one is the first.
//
// exePath: the executable path the instances compare, the running executable's by default. It is
// compared after resolving links and "..", with its letter case as the file system sees it, so a
// copy of the program in another folder runs side by side.
bool Fnc_ActivatePrevInstance(QWidget* mainWindow, const QString& exePath = {});
