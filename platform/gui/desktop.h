#pragma once
// Handing things to the desktop: opening the help page, a mail link or a file with the user's
// program for it, and starting another program. Both go through one hook that tests replace to
// record what would have been opened. Also the event pump of long operations.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace plat {

struct DesktopCall {
  enum class Kind { Open, Start } kind = Kind::Open;
  QUrl url;             // Open: what is opened
  QString program;      // Start: the program and its arguments, never a shell line
  QStringList args;
  QString workingDir;
  int showStyle = -1;   // Start: how the program shows its main window (kShowStyleEnv); -1 as it likes
};
using DesktopHook = std::function<bool(const DesktopCall&)>;
// Replaces the desktop (tests); an empty hook restores it.
void setDesktopHook(DesktopHook hook);

// The URL a text names: a URL with a scheme ("mailto:", "https://", "file://") as written, anything
// else a local path (made absolute; '#', '%' and blanks in it stay part of the path).
QUrl desktopUrl(const QString& pathOrUrl);
// Opens the help page, a mail link or a file; false when the desktop could not.
bool openWithDesktop(const QString& pathOrUrl);
// Starts a program detached from this one; false when it could not be started.
bool startDetached(const QString& program, const QStringList& args = {}, const QString& workingDir = {});

// How a started program shows its main window, handed over in this environment variable and taken
// by the form layer when the program's first main window shows: 0 hidden, 1 normal and active,
// 2 minimised and active, 3 maximised and active, 4 normal and not active, 6 minimised and not
// active.
inline constexpr const char* kShowStyleEnv = "TURNAROUND_SHOW_STYLE";
bool isShowStyle(int style);
// Starts a program detached with a show style; false for a style outside the list above (nothing is
// started) or when the program could not be started.
bool startDetached(const QString& program, const QStringList& args, const QString& workingDir, int showStyle);

// Lets the window process pending events during a long operation; with excludeUserInput the
// clicks and keys wait until the operation is over.
void pumpEvents(bool excludeUserInput);

}  // namespace plat
