#pragma once
// One running instance per program. The first process started from an executable path holds a
// lock named by that path and listens for the others on a socket beside it, both in the user's
// runtime folder ($XDG_RUNTIME_DIR where no other user may write it; else a folder of the user's
// own, private, under the temp folder; where that folder is a link or another user's, or a name in
// it is taken by a link or by another user's file, the start goes on as the only one); a later
// start finds the lock taken, asks the first one to bring its main window forward (restored,
// raised, activated) and is told to end without a message. The socket goes when the program ends,
// also when the desktop ends it (plat::startProgram).
#include <QString>

class QWidget;

namespace plat {

// True when another instance runs (and was asked to activate its window): the caller ends at
// once. False when this is the first instance: from now on it brings `mainWindow` forward when
// another start asks. `key` defaults to the canonical executable path (plat::executablePath());
// tests pass their own. Failures of the check itself give false, so the program starts.
bool activateOtherInstance(QWidget* mainWindow, const QString& key = {});

// The same check for a program that names the window to bring forward by its caption (the
// launcher, which records it in a file): First when this is the first instance (it then answers
// later starts), Done when the running instance's window carries `caption` and was brought forward,
// Failed when another instance runs but did not (another caption, an empty one, no answer).
enum class HandOver { First, Done, Failed };
HandOver handOverToRunningInstance(QWidget* mainWindow, const QString& caption, const QString& key = {});

}  // namespace plat
