#pragma once
// Windows built the way the programs' designs describe them: a form of a given client size in
// twips, its controls and menus from tables, and event handlers registered per control name in
// the designs' shape (Click, Change, KeyDown with Windows key codes, KeyPress that can swallow a
// key, GotFocus, LostFocus, QueryUnload, Unload, ...).
//
//   class SFrm_Sub05 : public form::Form {
//    public:
//     explicit SFrm_Sub05(QWidget* owner) : Form(kForm, owner) {
//       build(kControls);                       // std::array<form::Control, N> / C array
//       buildMenu(kMenus);
//       on("Command1").click = [this](int i) { if (i == 1) unload(); };
//       on("Text1").keyDown = [this](int i, int& key, int) { if (key == plat::vk::Return) key = 0; };
//     }
//    protected:
//     void Form_Load() override { ... }
//     void Form_KeyDown(int& keyCode, int shift) override { ... }   // with keyPreview
//   };
//   SFrm_Sub05 dlg(this); dlg.showModal();                    // returns once it is unloaded
//   SFrm_Main w; if (!w.showForm()) return 0; return app.exec(); // a program's main window
//
// Every control's objectName is its design name ("Text1(3)" in an array, "Label2" otherwise). What a
// screen reader announces is what a sighted clerk reads: a caption as it shows (access keys and
// all, without the "&"), and for a box or list the label beside it (its `label` in the table, else
// the two halves of the sentence it stands in, the label its access key leads to, the label on its
// left, the label above it); the description is the tooltip, and the status bar's name its current
// text.
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/gui/controls.h"

class QAction;
class QInputMethodEvent;
class QKeyEvent;
class QLabel;
class QMenuBar;
class QPushButton;

namespace form {

inline constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) { return (twips >= 0 ? twips + 7 : twips - 7) / kTwipsPerPixel; }
constexpr int twips(int pixels) { return pixels * kTwipsPerPixel; }

// Control kinds and the Qt widget each becomes (for ctl<T>).
enum class Kind {
  Label,             // QLabel; text wraps like a design label; AutoSize fits it to its caption
  TextBox,           // QLineEdit
  MultiLineTextBox,  // QPlainTextEdit (Tab moves on, as in a design)
  CommandButton,     // QPushButton
  CheckBox,          // QCheckBox
  OptionButton,      // QRadioButton; those in one container form one group
  ComboBoxList,      // QComboBox, drop-down list
  ComboBoxEdit,      // QComboBox, editable
  ListBox,           // QListWidget; Checkboxes gives rows a check box
  Frame,             // QGroupBox (caption), or a plain QFrame with Borderless; holds controls
  PictureBox,        // QLabel with a sunken border (Borderless: none); holds controls
  Image,             // QLabel; Stretch scales the picture to the control
  Line,              // form::LineWidget from (left, top) to (left + width, top + height)
  StatusBar,         // QStatusBar along the bottom of the form, whole width; simple text
  ProgressBar,       // QProgressBar without text
  TabStrip,          // QTabBar with a panel below it; tabs from the text, one per line
  HScrollBar,        // QScrollBar that takes the focus; its arrow and page keys move it
  VScrollBar,        // the same, upright
};

enum Flag : unsigned {
  Hidden = 1u << 0,
  Disabled = 1u << 1,
  Default = 1u << 2,      // button that Enter presses wherever the focus is (but on another button)
  Cancel = 1u << 3,       // button that Esc presses
  Locked = 1u << 4,       // text box: read-only
  NoTabStop = 1u << 5,    // reached by clicking only
  NoHighlight = 1u << 6,  // text box: keeps its colour when focused
  Borderless = 1u << 7,   // frame or picture box without a border
  AutoSize = 1u << 8,     // label: sized to its caption
  Checkboxes = 1u << 9,   // list box: a check box per row
  Stretch = 1u << 10,     // image: picture scaled to the control
  Checked = 1u << 11,     // check box, option button or menu entry: set at start
  Number = 1u << 12,      // text box or editable drop-down read as a number: full-width digits,
                          // signs, point and comma enter it half-width (form::setNumberBox)
  Digits = 1u << 13,      // text box keyed in digits (a code, a date): full-width digits typed or
                          // committed into it enter half-width (form::setDigitEntry)
};

enum class Align { Left, Right, Center };

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;  // twips
};

struct Font {
  const char* face = nullptr;  // stored face name ("ＭＳ ゴシック"); empty: the form's
  double size = 0;             // points; 0: the form's
  bool bold = false, italic = false, underline = false;
};

// One row of a control table. Write rows with designated initialisers:
//   {.name = "Text1", .index = 0, .kind = Kind::TextBox, .rect = {1740, 120, 2235, 315},
//    .tip = "取引先名(1)を入力します。", .maxBytes = 21, .tabIndex = 1}
struct Control {
  const char* name = "";
  int index = -1;  // element of a control array, from 0; -1 = not an array
  Kind kind = Kind::Label;
  Rect rect{};              // relative to the container
  const char* text = "";    // caption or initial text; rows of a ListBox or ComboBoxList and the
                            // tabs of a TabStrip one per line
  const char* tip = "";     // tooltip, shown in the status bar on focus
  const char* container = "";  // "Frame1" or "Frame1(2)", listed earlier; empty: the form
  Font font{};
  int maxBytes = 0;  // text boxes and editable drop-downs: cap in Shift-JIS bytes; 0 = none
  int tabIndex = -1;  // tab order; controls without one follow in table order. A label with an
                      // access key ("名前(&N):") and a tab index leads to the next control after it
  unsigned flags = 0;
  Align align = Align::Left;
  int imeMode = 0;  // see form::setImeMode
  Color back = kNoColor, fore = kNoColor;
  const char* label = "";  // what a clerk reads for a box or list where no label of the table
                           // stands beside it (a slip line's column heading and line number); for
                           // a button, check box or option button what is read after its caption
                           // (a slip line's button: "一覧... 3行目"), or its whole name without one
};

// One menu entry. Entries named as another entry's `parent` become menus; the rest are commands.
// A caption "-" is a separator; "&" marks the access key, "&&" shows "&".
struct MenuItem {
  const char* name = "";
  int index = -1;
  const char* caption = "";
  const char* parent = "";    // "MENU_File" or "MENU_X(1)"; empty: on the menu bar
  const char* shortcut = "";  // "Ctrl+W"
  unsigned flags = 0;         // Hidden, Disabled, Checked
};

enum class Border { Sizable, FixedSingle, FixedDialog };
enum class StartPosition { Manual, CenterOwner, CenterScreen };

struct FormSpec {
  const char* name = "";
  const char* caption = "";
  int width = 0, height = 0;  // client area in twips, status bar included, menu bar not
  Border border = Border::FixedSingle;
  bool minButton = true, maxButton = false;  // ignored for FixedDialog, which has neither
  bool showInTaskbar = true;  // a form with an owner is never in the task bar
  bool keyPreview = false;    // Form_KeyDown / Form_KeyPress see keys before the control
  StartPosition position = StartPosition::CenterScreen;
  Font font{};                // default "ＭＳ Ｐゴシック" 9 pt
  int left = 0, top = 0;      // Manual position, twips
};

// Why a control lost the focus: the focus moved to another control of the window, or the window
// itself stopped being active because another window (a message box, a dialog, another program)
// came in front. In the second case the control keeps the window's focus: it keeps its colour and
// gets no GotFocus when the window comes back, so leave processing is usually skipped.
enum class FocusLeave { InWindow, OtherWindow };

// How an unload started: the window's close box (or Alt+F4), or the program (unload()).
enum class UnloadMode { ControlBox = 0, Code = 1 };

// Handlers of one control name; each gets the element's index (-1 outside arrays).
struct Events {
  std::function<void(int index)> click;      // buttons, check/option (when set), lists and drop-downs
                                             // (row chosen), tabs, labels, pictures, menu entries
  std::function<void(int index)> dblClick;
  // Text of a box or editable drop-down, scroll value. While an input method composes in a box (its
  // preedit shows there) the box's Change is held back: a handler that rewrote the box then would
  // cut the composition off. The box reports one Change when the composition ends, when what it
  // committed changed the text. A composition that ends without a commit the box took (cancelled,
  // or every character refused by keyPress) leaves the box as it was before it began, the text it
  // had selected then selected again.
  std::function<void(int index)> change;
  std::function<void(int index)> gotFocus;
  std::function<void(int index, FocusLeave why)> lostFocus;
  // keyCode: virtual-key code (plat::vk), shift: 1 Shift, 2 Ctrl, 4 Alt; keyCode = 0 consumes it.
  std::function<void(int index, int& keyCode, int shift)> keyDown;
  // One call per typed or committed character (plat::keyAsciiOf); 0 swallows it, another code
  // replaces it. Input-method commits come here too.
  std::function<void(int index, int& keyAscii)> keyPress;
  std::function<void(int index, int row)> itemCheck;  // check box of a list row toggled
  std::function<void(int index, const QStringList& paths)> dropFiles;  // files dropped on a text box
};

// Back colours of a focused text box and of one without focus (process-wide).
void setInputColors(Color focus, Color normal);

class Form : public QWidget {
  Q_OBJECT
 public:
  explicit Form(const FormSpec& spec, QWidget* owner = nullptr);
  ~Form() override;

  void build(std::span<const Control> controls);
  void buildMenu(std::span<const MenuItem> items);

  // Lookup by design name; find() gives nullptr for an unknown name, ctl() throws std::logic_error
  // for an unknown name or another widget type.
  QWidget* find(QStringView name, int index = -1) const;
  template <class T>
  T* ctl(QStringView name, int index = -1) const {
    T* w = qobject_cast<T*>(find(name, index));
    if (!w) throw std::logic_error("no control " + designName(name, index).toStdString() + " of that type");
    return w;
  }
  // The elements of a control array, ascending.
  std::vector<int> indexes(QStringView name) const;
  QAction* menu(QStringView name, int index = -1) const;
  static QString designName(QStringView name, int index);

  Events& on(const QString& name);

  QString text(QStringView name, int index = -1) const { return textOf(find(name, index)); }
  // A label's new caption renames the boxes it names, once the handler that set it has run.
  void setText(QStringView name, int index, const QString& text);
  void setText(QStringView name, const QString& text) { setText(name, -1, text); }
  void setFocusTo(QStringView name, int index = -1);

  // Simple text of the form's status bar.
  QString statusText() const;
  void setStatusText(const QString& text);
  // Focused text boxes take the focus colour (default on); the status bar shows the focused
  // control's tooltip (default on).
  void setHighlightFocus(bool on) { highlightFocus_ = on; }
  void setStatusFollowsFocus(bool on) { statusFollowsFocus_ = on; }

  int clientWidthTwips() const;
  int clientHeightTwips() const;
  void setClientSizeTwips(int width, int height);

  // Loads the form (Form_Load) and shows it; false when it unloaded itself or ended the program
  // while loading.
  bool showForm();
  // The same as a modal dialog over its owner; returns once the form has been unloaded.
  void showModal();
  // Unloads the form (QueryUnload, Unload); false when a handler cancelled.
  bool unload();
  // Ends the program from a handler without unload events: the form closes, a running event loop
  // of the application quits with `code`, and showForm() returns false when still loading.
  void endProgram(int code = 0);
  bool isLoaded() const { return loaded_; }
  // A window over another: one with an owner, one shown modal, one with a dialog's border. A
  // screen reader reports it as a dialog, any other form as a frame (accessible.h).
  bool isDialog() const;

 signals:
  void unloaded();

 protected:
  virtual void Form_Load() {}
  virtual void Form_Activate() {}
  virtual void Form_KeyDown(int& keyCode, int shift) {}
  virtual void Form_KeyPress(int& keyAscii) {}
  virtual void Form_QueryUnload(bool& cancel, UnloadMode mode) {}
  virtual void Form_Unload(bool& cancel) {}
  virtual void Form_Resize() {}

  bool eventFilter(QObject* obj, QEvent* e) override;
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  struct Info {
    QString name;
    int index = -1;
    Kind kind = Kind::Label;
    unsigned flags = 0;
    int tabIndex = -1;
    int order = 0;  // place in the tables
    QString lastText;    // multi-line boxes: the text last reported by Change
    QString caption;     // labels: design caption with its access key
    QString label;       // the table's name for a screen reader
    // While an input method composes in the box: its text and selection when the composition
    // began, and whether a commit has changed the text since.
    struct Composition {
      QString text;
      int selectionStart = -1, selectionLength = 0;
      bool committed = false;
    };
    std::optional<Composition> composing;
  };
  QWidget* create(const Control& c, QWidget* parent);
  void connectSignals(QWidget* w, Kind kind);
  void watch(QObject* obj, QWidget* control);
  void finishBuild();
  Events* handlers(const Info& info);
  void dispatchClick(QWidget* w);
  void dispatchChange(QWidget* w);
  bool handleKey(QObject* target, QWidget* w, QKeyEvent* e);
  bool handleInputMethod(QObject* target, QWidget* w, QInputMethodEvent* e);
  void endComposition(QWidget* w);
  void restoreComposed(QWidget* w, const Info::Composition& before);
  bool handleDrop(QWidget* w, QEvent* e);
  QString runKeyPress(const Info* info, const QString& chars, bool control);
  void focusIn(QWidget* w, Qt::FocusReason reason);
  void focusOut(QWidget* w, Qt::FocusReason reason);
  void showFocusLook(QWidget* w, bool focused);
  void nameFromNeighbours();
  void nameAlikeBoxesByGroup();
  QString groupCaptionOf(const QWidget* box) const;
  QRect onCanvasRect(const QWidget* w) const;
  QRect captionRect(const QWidget* w) const;
  QWidget* accessKeyTarget(const Info& label) const;
  void showStatus(const QString& text);
  void placeStatusBars();
  void placeOnScreen();
  bool load();

  FormSpec spec_;
  QWidget* canvas_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  std::map<QObject*, QWidget*> watched_;  // watched object (control or its part) -> control
  std::map<QWidget*, Info> info_;
  std::map<std::pair<QString, int>, QWidget*> byName_;
  std::map<std::pair<QString, int>, QAction*> menus_;
  std::map<QString, Events> events_;
  std::vector<QWidget*> statusBars_;
  QLabel* statusLabel_ = nullptr;
  QPointer<QWidget> keptFocus_;  // control that lost the focus only because the window did
  QPointer<QPushButton> defaultButton_, cancelButton_;
  const QEvent* resent_ = nullptr;  // an event this form re-sent with changed characters
  // The last key event handled at a control and passed on. A control that ignores it hands the same
  // event to its parents; when a message box opened and closed meanwhile no control has the focus
  // any more, and the form would take the key as a second key of its own.
  struct PassedKey {
    const QEvent* event = nullptr;
    quint64 timestamp = 0;
    int key = 0;
  } passedKey_;
  int order_ = 0;
  bool renamePending_ = false;
  bool keyPreview_ = false;
  bool highlightFocus_ = true, statusFollowsFocus_ = true;
  bool loaded_ = false, ended_ = false, placed_ = false, activatedOnce_ = false, dying_ = false;
  UnloadMode unloadMode_ = UnloadMode::ControlBox;
};

}  // namespace form
