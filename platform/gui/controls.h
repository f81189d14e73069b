#pragma once
// Control properties that the windows' tables name and Qt spells differently: colour values, the
// text of any control, byte caps, IME modes, list rows with item data and tab stops, and the line
// control. They work on any widget a form built (form.h), and on plain Qt widgets too.
#include <QListWidget>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

class QLineEdit;

namespace form {

// Colour values as the tables write them: 0x00BBGGRR (so &H000000FF is red), or 0x800000nn for
// the system colour nn (5 window background, 8 window text, 15 button face, 16 button shadow,
// 13 highlight, ...), which follows the current palette.
using Color = std::uint32_t;
inline constexpr Color kNoColor = 0xFFFFFFFF;
inline constexpr Color kWindowBackground = 0x80000005;
inline constexpr Color kButtonFace = 0x8000000F;
inline constexpr Color kButtonShadow = 0x80000010;
QColor toQColor(Color c);
// Input boxes and lists take it as their field colour, buttons as button colour, labels and
// frames as their filled background.
void setBackColor(QWidget* w, Color c);
void setForeColor(QWidget* w, Color c);

// The text of a control: a box's text, a label's, button's or frame's caption, the chosen row of
// a list or drop-down list. Setting a drop-down list or list selects the row with that text (none
// when no row has it); an auto-sizing label fits itself to the new caption.
QString textOf(const QWidget* w);
void setTextOf(QWidget* w, const QString& text);
// A caption as it shows: "&" marks the access key and is not drawn ("&&" draws one "&").
QString shownCaption(const QString& caption);

// The one-line edit of a text box or an editable drop-down; nullptr for any other control.
QLineEdit* lineEditOf(QWidget* box);

// Cap in Shift-JIS bytes of a text box (single or multi-line) or an editable drop-down: typing,
// pasting, dropping and input-method commits never make the text longer than the cap; what does
// not fit is cut off on a character boundary (a typed character that does not fit is refused).
// Text set by the program is cut the same way. 0 removes the cap.
void setByteCap(QWidget* box, int bytes);
int byteCap(const QWidget* box);

// A number box (a one-line box or an editable drop-down that is read as a number): the full-width
// digits, signs, decimal point and comma an input method left on gives (０-９ ＋ － ． ，, the
// other minus signs and dashes it commits, and "ー" "。" "、", which it commits for the "-" "."
// "," keys in kana input) become the half-width ones as they enter the box, typed, committed,
// pasted or dropped: before the key filters judge them and before the byte cap counts them, so
// that "２０" in a box of 2 bytes is 20, not "２". Text the program sets is taken the same way,
// as it is cut to the cap (a number the program shows is half-width anyway). Only what enters is
// changed: characters the box held already stay. Any other box keeps what the clerk typed.
void setNumberBox(QWidget* box, bool number);
bool isNumberBox(const QWidget* box);
// A box keyed in digits that is not read as a number (a code, a date, a number of a record): what a
// clerk types or an input method commits into it is taken as a number box takes it, with the
// characters above made half-width before the key filters judge them and the byte cap counts them.
// Text the program sets and text pasted keep their characters: a code read from a record is shown
// and stored again as it is.
void setDigitEntry(QWidget* box, bool digits);
bool isDigitEntry(const QWidget* box);
// The text as the box takes it: in a number box or a box keyed in digits with the characters above
// made half-width, in any other box as it is.
QString enteredText(const QWidget* box, const QString& text);

// IME mode of a box, in the stored codes: 0 no control, 1 on, 2 off, 3 disabled (off and locked),
// 4 hiragana, 5 full-width katakana, 6 half-width katakana, 7 full-width alphanumeric,
// 8 half-width alphanumeric, 9 and 10 (Hangul) as 0. When the box has the focus the running input
// method is switched as the code says (ime.h); the codes also become input-method hints: 2 and 8
// prefer Latin input, 3 Latin only. The code stays readable as the property "imeMode".
void setImeMode(QWidget* box, int mode);
int imeMode(const QWidget* box);

// List and drop-down rows with a number attached to each (the tables' ItemData). Rows of a list
// built with check boxes get an unchecked box. Return the row.
int addItem(QWidget* list, const QString& text, int itemData = 0);
int itemData(const QWidget* list, int row);
void setItemData(QWidget* list, int row, int data);

// Tab stops of a list, in pixels from the start of the row's text: a TAB in a row's text moves on
// to the next stop (to the next 8 average characters past the last stop).
void setListTabStops(QListWidget* list, const std::vector<int>& pixels);
// A list whose rows are values laid out in columns under heading labels: a screen reader would hear
// a row as bare values ("9 68.5 17.5"), while a sighted clerk reads each value under its head. Every
// row is heard as each value after the head of its column ("X1 9 X2 68.5 Y1 17.5"), as the row's
// accessible text; the rows there now at once, then every row inserted and every row whose text
// changes. `heads` gives the heads as the labels show them, asked each time a row is named; a head
// is said without its access key and colon ("キー(&K):" is said "キー"). A value under an empty or
// missing head is said bare; an empty value is passed over with its head, as a clerk sees a blank
// under it (said, its head would run into the next one: "幅 種類 0"). `values` splits a row into its
// column values; unset, the row's text is split at its TABs. Calling it again replaces both.
using RowValues = std::function<QStringList(const QListWidgetItem* row)>;
void nameRowsByHeads(QListWidget* list, std::function<QStringList()> heads, RowValues values = {});
void nameRowsByHeads(QListWidget* list, const QStringList& heads, RowValues values = {});
// The width a row's text takes in a list, its TABs expanded as the list draws them.
int listRowTextWidth(const QListWidget* list, const QString& text);
// A font's average character width as Windows measures it for dialog units and tab stops: the
// Latin letters' average (a Japanese font's average over all glyphs is wider).
int averageCharWidth(const QFont& font);

// A straight line between two points of its container (the tables' Line control).
class LineWidget : public QWidget {
  Q_OBJECT
 public:
  explicit LineWidget(QWidget* parent = nullptr);
  // Points in the container's pixels.
  void setPoints(QPoint from, QPoint to);
  void setPenWidth(int px);
  void setColor(Color c);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void place();
  QPoint from_, to_;
  int width_ = 1;
  Color color_ = 0x80000010;
};

}  // namespace form
