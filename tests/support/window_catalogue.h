#pragma once
// The windows of one program, as the desktop checks open them: every window the program can show,
// how to bring it up on a data folder of its own, how many rows each of its lists must show whole,
// and what a screen reader must say for a sample of its controls. Each program's tests define
// windowCatalogue() in one source; suite_add_window_checks (tests/CMakeLists.txt) turns it into
// the clipping and screen-reader tests and the screenshots taken under a virtual X server.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QAbstractButton>
#include <QDialog>
#include <QListWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A window shown and loaded, and whatever must outlive it (its data folder); the window goes first.
struct OpenedWindow {
  std::shared_ptr<void> keep;
  QWidget* window = nullptr;
};

struct ListRows {
  const char* list;  // design name, "List1(0)"
  int rows;          // rows the window's design shows at once
};

struct SpokenName {
  std::string control;  // design name; for a control of Qt's own dialog, Qt's name for it or else its
                        // class ("QWellArray": the first of them), the dialog included
  std::string name;     // what a screen reader names it by
  // What it is described by, where that is not its tooltip: the description Qt gives a part of its
  // own dialog. Unset, the description is the tooltip.
  std::optional<std::string> description = std::nullopt;
};

// The customer lookup as a screen reader names it, in every program that opens it: no label stands
// beside its boxes, and the drop-down shows the kind of search.
inline std::vector<SpokenName> customerLookupNames() {
  return {{"List1", "得意先一覧"}, {"Text1", "検索文字列"}, {"Command1", "検索"}, {"Combo1", "検索種類"}};
}

struct WindowCase {
  const char* program;  // "Quorlane"
  const char* window;   // the form's name, "SFrm_Sub07" (a state of it: "SFrm_Sub05-tab2"); with the
                        // program, the screenshot's name
  std::function<OpenedWindow()> open;
  std::vector<ListRows> lists = {};
  // Listed here: a sample of the controls, and the boxes whose name a clerk does not read off the
  // window as labelsAClerkReads finds it (a box inside a sentence, a slip line's box named by its
  // column heading and line number). Every other box must be named as labelsAClerkReads says.
  std::vector<SpokenName> spoken = {};
};

// Defined by each program's catalogue source.
const std::vector<WindowCase>& windowCatalogue();

// Keeps `fixture` alive with the window it made: OpenedWindow{owning(fixture, window)}.
template <class Fixture, class Window>
OpenedWindow opened(std::shared_ptr<Fixture> fixture, std::unique_ptr<Window> window) {
  struct Both {
    std::shared_ptr<Fixture> fixture;
    std::unique_ptr<Window> window;  // destroyed before the fixture
  };
  Window* w = window.get();
  return {std::make_shared<Both>(Both{std::move(fixture), std::move(window)}), w};
}

// The window shown (showForm) and made the active one, as a clerk's window is (offscreen nothing
// else activates it), kept with `fixture`; an empty OpenedWindow when it would not show.
template <class Fixture, class Window>
OpenedWindow shownActive(std::shared_ptr<Fixture> fixture, std::unique_ptr<Window> window) {
  if (!window->showForm()) return {};
  window->activateWindow();
  for (QDeadlineTimer bound(10000); !window->isActiveWindow(); QCoreApplication::processEvents(QEventLoop::AllEvents, 20))
    if (bound.hasExpired()) return {};
  return opened(std::move(fixture), std::move(window));
}

// A dialog that `owner` (a main window, shown and loaded) opens, made as the program makes it -
// owned by that window - shown and active, kept with the window and its data folder; an empty
// OpenedWindow without the owner or when it would not show.
template <class Dialog>
OpenedWindow dialogOver(OpenedWindow owner) {
  if (!owner.window) return {};
  auto dialog = std::make_unique<Dialog>(owner.window);
  return shownActive(std::make_shared<OpenedWindow>(std::move(owner)), std::move(dialog));
}

// A window opened while the application bears the program's own name, as the program's start names
// it: the About box shows that name, not the test's. The name goes back when the window goes.
inline OpenedWindow openedAsProgram(const char* program, const std::function<OpenedWindow()>& open) {
  struct Named {
    QString before = QCoreApplication::applicationName();
    ~Named() { QCoreApplication::setApplicationName(before); }
  };
  auto named = std::make_shared<Named>();
  QCoreApplication::setApplicationName(QString::fromUtf8(program));
  OpenedWindow o = open();
  if (!o.window) return {};
  // The window and its folder go first, the name after them.
  using Both = std::pair<std::shared_ptr<Named>, std::shared_ptr<void>>;
  return {std::make_shared<Both>(std::move(named), std::move(o.keep)), o.window};
}

// A lookup window after its search from the start (its Command1 clicked), so that List1 holds the
// stored entries; an empty OpenedWindow where it lists none.
inline OpenedWindow searchedFromTheStart(OpenedWindow o) {
  auto* search = o.window ? o.window->findChild<QAbstractButton*>(QStringLiteral("Command1")) : nullptr;
  if (!search) return {};
  search->click();
  auto* list = o.window->findChild<QListWidget*>(QStringLiteral("List1"));
  if (!list || list->count() == 0) return {};
  return o;
}

// A dialog of Qt's own that a window of the program makes (a file or colour chooser), shown as its
// exec() shows it - modal to the program - without entering its loop, and made the active window,
// kept with `keep` (its owner and data folder; the dialog goes first). Qt's texts in it are the
// Japanese ones the programs load as they start; an empty OpenedWindow when those are not at hand
// or the dialog would not show.
OpenedWindow shownDialog(std::shared_ptr<void> keep, std::unique_ptr<QDialog> dialog);

// Whether the checks judge `w` as a control of `window` in its own right: shown in that window and
// neither a part Qt makes inside a control (a list's viewport and scroll bars, a spin box's edit
// field: named "qt_..." or standing inside a box, button, scroll bar or tab strip), which is read
// and judged with its control. The suite's controls carry their design names; those Qt's own
// dialogs make carry Qt's names or none, and are judged all the same.
bool isControlOf(const QWidget* w, const QWidget* window);
// A control as a report names it: its design name, else its class and caption ("QPushButton
// \"キャンセル\"").
std::string controlName(const QWidget* w);

// Every text of the window that its control does not show whole, one line each ("Command1(3):
// 全入力不可(C) -> needs 101 px, has 94"): a label's, button's, check box's, option button's or
// tab's caption wider or taller than the space its control gives it or covered by the status bar,
// a list row wider than its list, a list showing fewer whole rows than `lists` says, a control
// reaching past its container. Looks at the shown controls only.
std::vector<std::string> clippedTexts(QWidget* window, const std::vector<ListRows>& lists);

// Every shown box of the window (text box, list, drop-down) with the label a sighted clerk reads for
// it on the window as it shows:
// - the caption on its left in its row and frame with nothing between, unless the caption hugs a box
//   on its own left (that box's unit or hint); a mark between two boxes ("[ ] ～ [ ]") reads after
//   the first box's name ("範囲(R): ～");
// - in a table, the caption starting its row and the head of its column ("郵便番号 サイズ");
// - else one caption directly above it within a line's height (several side by side are a table's
//   heads); or the box of the line above it, starting where it starts, whose name it continues with
//   its line number ("住所(J):", then "住所 2");
// - else the one head of its column over a list between ("X1" under a list headed X1, X2, ...).
// No name when none of these is there. Boxes that would read alike read after their group: the
// caption their row is indented under ("得意先№の桁数を指定する 桁数 (2～8桁)"), else their frame's.
struct ReadLabel {
  QWidget* box;
  std::optional<QString> name;
};
std::vector<ReadLabel> labelsAClerkReads(QWidget* window);

}  // namespace testsupport
