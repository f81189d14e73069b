#pragma once
// What the windows that run a long job share (the slip batch, the invoices, the exports): while the
// run goes a progress bar shows, the controls rest, and the close button (中断) and the close key
// stop it; closing the window during a run asks first, with No preselected, and a Yes ends the
// program once the run has left its loop. Each window keeps its own handlers, texts and control
// names and calls these from them.
//
//   void SFrm_Main::Cmd_Cancel_Click() { runwin::cancelClick(*this, busy_, stop_); }
//   void SFrm_Main::Form_Unload(bool& cancel) {
//     if (runwin::closeQuestion({kMsgQuitWhileRunning, kMsgQuitProgram}, {busy_, stop_, quit_}, cancel))
//       Fnc_CloseAllFiles();
//   }
#include <QString>
#include <functional>
#include <initializer_list>
#include <span>

#include "common/foundation/keys.h"
#include "platform/gui/form.h"

namespace runwin {

// The window of a run: a main window with a fixed border, the minimise button only, centred on the
// screen, seeing the keys before its controls.
constexpr form::FormSpec formSpec(const char* caption, int width, int height, form::Font font) {
  return {.name = "SFrm_Main",
          .caption = caption,
          .width = width,
          .height = height,
          .border = form::Border::FixedSingle,
          .minButton = true,
          .maxButton = false,
          .keyPreview = true,
          .position = form::StartPosition::CenterScreen,
          .font = font};
}

// A run's flags, wherever the program keeps them (some keep them global, where the run's procedures
// read them).
struct RunFlags {
  bool& busy;  // a run goes on: the close button is its stop
  bool& stop;  // the clerk asked the run to stop
  bool& quit;  // "Yes" to the closing question during the run: the run ends the program
};

// Cmd_Cancel_Click: during a run the button asks the stop, otherwise it closes the window (with its
// closing question).
void cancelClick(form::Form& window, bool busy, bool& stop);

// The closing question's texts, each window's own.
struct CloseTexts {
  const char* whileBusy;  // during a run, No preselected
  const char* quit;       // otherwise
  // "Yes" during a run asks the stop as well; a run that looks at the quit itself does without.
  bool yesStopsRun = true;
};

// Form_Unload. During a run the window stays (cancel): a Yes sets the quit (and the stop), and the
// run ends the program once it has left its loop. Otherwise the quit question: true when the
// window closes and the caller closes its files; false with cancel set.
bool closeQuestion(const CloseTexts& texts, RunFlags flags, bool& cancel);

// The idle or busy display: an empty status bar, the close button's caption, the progress bar
// shown only during a run, the switched controls (every index of each name) and the menus usable
// only when idle; busy follows.
void showIdle(form::Form& window, bool idle, const QString& closeButtonCaption,
              std::span<const char16_t* const> switched, std::initializer_list<const char16_t*> menus, bool& busy);

// The close button's captions with the close key's name, 閉じる[Esc] and 中断[Esc], and the one
// for the present state put on the button.
void showCloseCaptions(form::Form& window, const Typ_FKey& keys, bool busy, QString& closeCaption,
                       QString& stopCaption);

// What the keys of a run window do.
struct KeyActions {
  std::function<void()> next;    // Enter: the next control
  std::function<void()> print;   // the print key, when idle
  std::function<void()> cancel;  // the close key: the stop or the close
};

// Form_KeyDown of a run window. Enter walks on; of the entries looked up (in entry order) the print
// key runs when idle, the close key stops or closes, and the others are swallowed, but for those
// passed on, which the window handles itself. Returns the entry found (-1 for none and for Enter).
int keyDown(int& keyCode, const Typ_FKey& keys, std::initializer_list<int> entries,
            std::initializer_list<int> passedOn, bool busy, const KeyActions& actions);

}  // namespace runwin
