#pragma once
// The programs' application object. An exception that escapes an event handler would otherwise end
// the program with whatever the clerk had on screen; here it is caught where the event is
// delivered, "予期しないエラーが発生しました。" is shown (critical), and the program runs on. Expected
// bad input never throws (numbers are read with checked results); this is the last guard for what
// was not expected. Writers keep their own undo journals, so a write cut short by an exception is
// put back by the next writer, never left half-done.
#include <QApplication>
#include <functional>

namespace plat {

inline constexpr const char* kMsgUnexpectedError = "予期しないエラーが発生しました。";

// Runs one delivery; an exception from it shows kMsgUnexpectedError and gives false.
bool deliverGuarded(const std::function<bool()>& deliver);

namespace detail {
// Held ahead of the application object, which keeps a reference to the count it was given.
struct ProgramNameOnly {
  int qtArgc;
};
}  // namespace detail

// Qt is given the program's name alone. Its own options on a command line (a menu item's, the
// launcher's suffix) would otherwise be obeyed: -platform with a name it does not know aborts the
// start, -stylesheet reads whatever file it names, -reverse turns every window round, and Qt takes
// them out of the arguments a program reads. A program reads its arguments from argv.
class GuardedApplication : private detail::ProgramNameOnly, public QApplication {
 public:
  GuardedApplication(int& argc, char** argv)
      : detail::ProgramNameOnly{argc > 0 ? 1 : 0}, QApplication(detail::ProgramNameOnly::qtArgc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace plat
