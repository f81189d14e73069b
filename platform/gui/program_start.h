#pragma once
// What every program of the suite does around its QApplication, so that each one starts on the
// same Japanese desktop:
//
//   int main(int argc, char** argv) {
//     plat::prepareProgramEnvironment();
//     QApplication app(argc, argv);
//     plat::startProgram("Quorlane", SUITE_VERSION);
//     ...
//   }
#include <QString>

namespace plat {

// Before the QApplication. A session without a runtime folder (a console login, su, a container)
// gets the private one Qt would pick itself, so that Qt has nothing to warn about on every start.
void prepareProgramEnvironment();

// After the QApplication: the program's name, version and message-box title, the window system's
// message boxes, the desktop of installJapaneseDesktop(), and endOnTerminationSignals(). The
// procedures registered with atIdle (program_idle.h) run whenever an event loop is about to wait,
// those registered with atProgramEnd (program_end.h) as the application object goes.
void startProgram(const char* name, const char* version);

// SIGTERM and SIGHUP (a desktop logging out, a closed terminal) end the program as its own end
// does: every event loop, an open dialog's included, is left (a question answered with the answer
// that changes nothing), main returns and the program's objects go, its single-instance socket
// with them. Without it the signal kills the process and leaves the socket behind. Once per process.
void endOnTerminationSignals();

// Qt's own dialogs and menus in Japanese (the folder dialog, a text box's context menu), the
// suite's icon on every window and what a screen reader is told of them (accessible.h). Once
// per process; every form calls it, so that no window of the suite shows Qt's English or its stock
// icon. True when Qt's Japanese translations were found.
bool installJapaneseDesktop();

// The suite's icon, from the one picture in resources/.
QString suiteIconPath();

}  // namespace plat
