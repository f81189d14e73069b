/*
 * Sets and reads widget properties whatever the widget's class, trying Qt's classes in turn at run
 * time. Caps, flags, input modes and tab stops are kept as dynamic properties on the widget
 * itself, where the matching readers find them. A one-line box is held to its cap by a validator
 * that judges an edit as it comes in, a multi-line box by a guard that trims once the document has
 * changed. For lists, drawing and measuring share one tab-stop calculation, and a child object
 * keeps the rows' accessible names in step with their text.
 */
#include "platform/gui/controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QValidator>

#include "platform/core/sjis.h"
#include "platform/gui/ime.h"

namespace form {
namespace {

// Keys of the dynamic properties. One that was never set reads as 0 or false, so a plain Qt widget
// counts as having no cap, no number entry and mode 0.
constexpr char kByteCapProp[] = "byteCap";
constexpr char kImeModeProp[] = "imeMode";
constexpr char kCheckboxesProp[] = "listCheckboxes";
constexpr char kAutoSizeProp[] = "autoSize";
constexpr char kNumberBoxProp[] = "numberBox";
constexpr char kDigitEntryProp[] = "digitEntry";

int sjisBytes(const QString& s) { return static_cast<int>(plat::sjis::byteLength(s.toStdString())); }
// The test for n <= 0 comes before the cast: callers pass the cap less the bytes already taken,
// which can be negative and would turn into a huge size.
QString sjisLeft(const QString& s, int n) {
  return n <= 0 ? QString() : QString::fromStdString(plat::sjis::left(s.toStdString(), static_cast<std::size_t>(n)));
}

// What an edit put in: the new text minus the longest common prefix and suffix with the old one.
struct Insertion {
  // An index and a count in the new text; a pure deletion has length 0.
  int pos = 0, length = 0;
};
// "1234" becoming "12934" has the prefix "12" and the suffix "34", which gives {2, 1}: the "9".
Insertion diff(const QString& before, const QString& after) {
  int p = 0;
  int maxP = std::min(before.size(), after.size());
  while (p < maxP && before[p] == after[p]) ++p;
  // The suffix may use only what the prefix left of the shorter text. For "11" becoming "111" the
  // prefix takes both characters, so the suffix is 0 and the insertion is {2, 1}; without the
  // limit the same characters would count twice.
  int s = 0;
  while (s < maxP - p && before[before.size() - 1 - s] == after[after.size() - 1 - s]) ++s;
  return {p, static_cast<int>(after.size()) - p - s};
}

// A number box's character for a full-width one, or the character itself.
QChar halfWidthInNumber(QChar c) {
  const char16_t u = c.unicode();
  // Both runs of digits are in order, so the distance from zero carries over: '３' is 3 past '０'
  // and becomes '3'.
  if (u >= u'０' && u <= u'９') return QChar(u'0' + (u - u'０'));
  switch (u) {
    case u'＋': return u'+';
    case u'－':       // full-width hyphen-minus, the code page's minus
    case u'\u2212':   // minus sign, the same character in other tables
    case u'\uFE63':   // small hyphen-minus
    case u'\u2010':   // hyphen
    case u'\u2011':   // non-breaking hyphen
    case u'\u2012':   // figure dash
    case u'\u2013':   // en dash
    case u'ー':        // the "-" key in kana input
    case u'ｰ': return u'-';
    case u'．':
    case u'。':        // the "." key in kana input
    case u'｡': return u'.';
    case u'，':
    case u'、':        // the "," key in kana input
    case u'､': return u',';
    default: return c;
  }
}

// One character replaces one, so the length stays and positions worked out before the call still
// hold.
QString halfWidthNumber(QString text) {
  for (QChar& c : text) c = halfWidthInNumber(c);
  return text;
}

// What a one-line box lets in. In a number box the characters an edit put in are made half-width
// first (a full-width "２０" counted against a cap of 2 bytes would keep "２"). Then the cap: an
// edit that would pass it keeps only the part of what it inserted that fits; an edit that fits
// nothing is refused. Only the inserted part is touched: what the box held keeps its characters.
class BoxValidator : public QValidator {
 public:
  // Owned by the edit. The comparison starts from the text in the box now, so that text does not
  // count as inserted.
  BoxValidator(QLineEdit* edit, int cap, bool number)
      : QValidator(edit), cap_(cap), number_(number), last_(edit->text()) {
    // validate() is const and the edit it judges may be refused, so the text to compare with next
    // time is taken from the signal, once a change has really landed.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { last_ = t; });
  }
  // With a cap of 4 and "ab" in the box, pasting "漢字" between the letters leaves 2 bytes for it:
  // "漢" is kept, the text becomes "a漢b" and the cursor goes to 2.
  State validate(QString& input, int& pos) const override {
    Insertion ins = diff(last_, input);
    // Runs even when there is no cap, and before the bytes are counted. The insertion's position
    // and length stay right because the conversion keeps the length.
    if (number_ && ins.length > 0) input.replace(ins.pos, ins.length, halfWidthNumber(input.mid(ins.pos, ins.length)));
    if (cap_ <= 0 || sjisBytes(input) <= cap_) return Acceptable;
    if (ins.length <= 0) return Acceptable;  // a deletion from an over-long text
    QString added = input.mid(ins.pos, ins.length);
    // What the box would hold without the insertion; only the bytes it leaves free are open to the
    // new characters.
    QString rest = input.left(ins.pos) + input.mid(ins.pos + ins.length);
    QString keep = sjisLeft(added, cap_ - sjisBytes(rest));
    // Invalid makes the line edit drop the whole edit, so a selection that was being typed over
    // stays as it was.
    if (keep.isEmpty()) return Invalid;
    input = input.left(ins.pos) + keep + input.mid(ins.pos + ins.length);
    pos = ins.pos + keep.size();
    return Acceptable;
  }

 private:
  int cap_;
  bool number_;
  QString last_;
};

// Puts the validator for the box's cap and kind in place of the one there, or none when the box
// has neither.
void validateAsSet(QWidget* box, QLineEdit* line, int cap, bool number) {
  // BoxValidator declares no Q_OBJECT, so dynamic_cast is what tells it from another validator.
  // Another kind is not deleted here.
  if (auto* old = line->validator(); old && dynamic_cast<const BoxValidator*>(old)) {
    line->setValidator(nullptr);
    delete old;
  }
  // Cap and kind are fixed when a validator is made, so a change of either needs a new one holding
  // both.
  if (cap > 0 || number) line->setValidator(new BoxValidator(line, cap, number));
  // Stored on the box and not on its line: for an editable drop-down the two are different
  // widgets, and byteCap() and isNumberBox() ask the box.
  box->setProperty(kByteCapProp, cap);
  box->setProperty(kNumberBoxProp, number);
}

// The same cap for a multi-line box, applied right after the document changed.
class ByteCapGuard : public QObject {
 public:
  ByteCapGuard(QPlainTextEdit* edit, int cap) : QObject(edit), edit_(edit), cap_(cap) {
    // The document reports where a change was made before the edit signals textChanged, so
    // enforce() finds the position and count of the change it has to judge.
    connect(edit->document(), &QTextDocument::contentsChange, this, [this](int pos, int, int added) {
      pos_ = pos;
      added_ = added;
    });
    connect(edit, &QPlainTextEdit::textChanged, this, &ByteCapGuard::enforce);
  }

 private:
  // Works on the finished text. Removing the overflow signals textChanged again; that nested call
  // returns at the first test once the text is within the cap.
  void enforce() {
    QString t = edit_->toPlainText();
    if (sjisBytes(t) <= cap_) return;
    // The document's count can take in the closing paragraph mark, which the plain text does not
    // have, so both numbers are held within the text.
    int pos = std::min<int>(pos_, t.size());
    int added = std::min<int>(added_, t.size() - pos);
    if (added <= 0) return;  // a deletion from an over-long text
    QString rest = t.left(pos) + t.mid(pos + added);
    QString keep = sjisLeft(t.mid(pos, added), cap_ - sjisBytes(rest));
    QTextCursor c(edit_->document());
    // Selects the tail of the insertion that does not fit. With a cap of 4, adding "cde" after
    // "ab" keeps "cd", and positions 4 to 5, the "e", are removed.
    c.setPosition(pos + keep.size());
    c.setPosition(pos + added, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  QPlainTextEdit* edit_;
  int cap_;
  int pos_ = 0, added_ = 0;
};

// The index is the low byte of a system colour, so 0x80000010 asks for 16 and gets Dark. An index
// not listed falls back to the window colour.
QPalette::ColorRole systemRole(int index) {
  switch (index) {
    case 4: return QPalette::Window;
    case 5: return QPalette::Base;
    case 7: case 8: return QPalette::Text;
    case 12: return QPalette::Dark;
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;
    case 16: return QPalette::Dark;
    case 17: return QPalette::PlaceholderText;
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;
    case 21: return QPalette::Shadow;
    case 22: return QPalette::Midlight;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::Window;
  }
}

// The widgets whose field is painted with the palette's Base colour; lists come in through
// QAbstractItemView.
bool isInput(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w);
}

// A copy of the stops beside the delegate's own, so that listRowTextWidth() can measure a row
// without the delegate.
constexpr char kTabStopsProp[] = "listTabStops";

int dialogBaseWidth(const QFontMetrics& fm) {
  // Windows' own measure: the 52 Latin letters, averaged and rounded. A Japanese font's average
  // over all its glyphs (QFontMetrics::averageCharWidth) counts the full-width ones and comes out
  // wider, which would push every tab stop too far right.
  const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Rounds the sum over 52 to the nearest whole using integers: a width of 390 gives 15, then 16 /
  // 2 = 8, for an exact 7.5.
  return (letters / 26 + 1) / 2;
}

// Where each TAB-separated part of a row's text starts: at the next stop past the text before it,
// past the last stop every 8 average characters.
std::vector<int> partStarts(const std::vector<int>& stops, const QFontMetrics& fm, const QStringList& parts) {
  // With stops 40 and 100, an average width of 7 and parts 50, 10 and 30 wide, the starts are 0,
  // 100 and 112: the first part has run past 40, and after 100 the step is 56.
  std::vector<int> starts;
  int x = 0;
  std::size_t stop = 0;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      while (stop < stops.size() && stops[stop] <= x) ++stop;
      if (stop < stops.size()) {
        x = stops[stop++];
      } else {
        int step = dialogBaseWidth(fm) * 8;
        // Moves on even from an exact multiple, so a TAB has a width: with a step of 56, 112 goes
        // to 168.
        x = (x / step + 1) * step;
      }
    }
    starts.push_back(x);
    x += fm.horizontalAdvance(parts[i]);
  }
  return starts;
}

// Draws list rows with their TABs expanded to the list's stops.
class TabStopDelegate : public QStyledItemDelegate {
 public:
  TabStopDelegate(QObject* parent, std::vector<int> stops) : QStyledItemDelegate(parent), stops_(std::move(stops)) {}
  // A row is as wide as it is drawn; Qt alone would expand the TABs its own way, and the list would
  // scroll sideways for rows that fit or cut rows that do not.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const auto parts = opt.text.split(QLatin1Char('\t'));
    const QFontMetrics fm(opt.font);
    // split() gives at least one part even for an empty text, so back() is valid here.
    const int drawn = partStarts(stops_, fm, parts).back() + fm.horizontalAdvance(parts.back());
    opt.text = parts.join(QString());
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    // The style measures the row with its TABs taken out; the next line swaps that text's width
    // for the drawn one and so keeps the style's margins and check box. A row of 90 with text of
    // 80 drawn 140 wide becomes 150.
    QSize s = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), w);
    s.setWidth(s.width() - fm.horizontalAdvance(opt.text) + drawn);
    return s;
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QString text = opt.text;
    // With its text emptied, the style draws the background, selection and check box, and the
    // parts are then drawn over them.
    opt.text.clear();
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
    QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
    // The margin Qt's own item drawing leaves before the text, so these rows line up with those of
    // a list without stops.
    r.adjust(style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1, 0, 0, 0);
    // The view paints further rows with the same painter, so font and pen must be put back.
    p->save();
    p->setFont(opt.font);
    p->setPen(opt.palette.color(opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    const auto parts = text.split(QLatin1Char('\t'));
    const std::vector<int> starts = partStarts(stops_, QFontMetrics(opt.font), parts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
      const int x = starts[static_cast<std::size_t>(i)];
      QRect part(r.left() + x, r.top(), std::max(0, r.width() - x), r.height());
      p->drawText(part, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[i]);
    }
    p->restore();
  }

 private:
  std::vector<int> stops_;
};

}  // namespace

QColor toQColor(Color c) {
  // The high bit marks a system colour, looked up in the palette at the moment of the call.
  // kNoColor has that bit too, so setBackColor() and setForeColor() turn it away before they get
  // here.
  if (c & 0x80000000u) return QGuiApplication::palette().color(systemRole(static_cast<int>(c & 0xFF)));
  // Red is the lowest byte: 0x000000FF gives (255, 0, 0).
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

void setBackColor(QWidget* w, Color c) {
  if (!w || c == kNoColor) return;
  QPalette pal = w->palette();
  QColor col = toQColor(c);
  if (isInput(w)) {
    pal.setColor(QPalette::Base, col);
  } else if (qobject_cast<QAbstractButton*>(w)) {
    // Check boxes and option buttons are abstract buttons too, and not all buttons paint with the
    // same role, so both are set.
    pal.setColor(QPalette::Button, col);
    pal.setColor(QPalette::Window, col);
  } else {
    pal.setColor(QPalette::Window, col);
    // A plain child widget shows its parent's background unless it is told to fill its own.
    w->setAutoFillBackground(true);
  }
  w->setPalette(pal);
}

void setForeColor(QWidget* w, Color c) {
  if (!w || c == kNoColor) return;
  QPalette pal = w->palette();
  QColor col = toQColor(c);
  // Widget classes draw their text with different roles, so all three get the colour.
  pal.setColor(QPalette::Text, col);
  pal.setColor(QPalette::WindowText, col);
  pal.setColor(QPalette::ButtonText, col);
  w->setPalette(pal);
  // The line keeps the colour code itself and resolves it each time it paints.
  if (auto* line = qobject_cast<LineWidget*>(w)) line->setColor(c);
}

// A null widget fails each cast and ends as an empty string. A list without a current row gives an
// empty string too.
QString textOf(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  if (auto* l = qobject_cast<const QListWidget*>(w)) return l->currentItem() ? l->currentItem()->text() : QString();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  return w ? w->windowTitle() : QString();
}

void setTextOf(QWidget* w, const QString& text) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(text);
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    // Setting the same text again would still reset the cursor and the undo history.
    if (e->toPlainText() != text) e->setPlainText(text);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
    if (l->property(kAutoSizeProp).toBool()) l->adjustSize();
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(text);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable())
      c->setEditText(text);
    else
      c->setCurrentIndex(c->findText(text, Qt::MatchExactly));
  } else if (auto* l = qobject_cast<QListWidget*>(w)) {
    auto found = l->findItems(text, Qt::MatchExactly);
    // The first of several equal rows is chosen; with no match the list is left without a current
    // row.
    l->setCurrentItem(found.isEmpty() ? nullptr : found.first());
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(text);
  } else if (w) {
    w->setWindowTitle(text);
  }
}

// A drop-down that is not editable has no line edit and gives nullptr, so caps and number entry
// pass it by.
QLineEdit* lineEditOf(QWidget* box) {
  if (auto* c = qobject_cast<QComboBox*>(box)) return c->lineEdit();
  return qobject_cast<QLineEdit*>(box);
}

void setByteCap(QWidget* box, int bytes) {
  if (QLineEdit* line = lineEditOf(box)) {
    // One validator carries both rules, so the number setting has to be handed on or a new cap
    // would drop it.
    validateAsSet(box, line, bytes, isNumberBox(box));
    // Apply the cap to what the box holds already.
    if (bytes > 0 && sjisBytes(line->text()) > bytes) line->setText(sjisLeft(line->text(), bytes));
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(box)) {
    for (QObject* child : edit->children())
      if (dynamic_cast<ByteCapGuard*>(child)) delete child;
    if (bytes > 0) {
      // The edit owns the guard. It judges changes only, so text that is already too long is cut
      // separately below.
      new ByteCapGuard(edit, bytes);
      if (sjisBytes(edit->toPlainText()) > bytes) edit->setPlainText(sjisLeft(edit->toPlainText(), bytes));
    }
    box->setProperty(kByteCapProp, bytes);
  }
}

int byteCap(const QWidget* box) { return box ? box->property(kByteCapProp).toInt() : 0; }

// Carries the present cap over into the new validator. A multi-line box has no line edit and is
// left alone.
void setNumberBox(QWidget* box, bool number) {
  if (QLineEdit* line = lineEditOf(box)) validateAsSet(box, line, byteCap(box), number);
}

bool isNumberBox(const QWidget* box) { return box && box->property(kNumberBoxProp).toBool(); }

// Sets a mark only, with no validator, so text that is set or pasted is not converted;
// enteredText() is what acts on the mark.
void setDigitEntry(QWidget* box, bool digits) {
  if (box) box->setProperty(kDigitEntryProp, digits);
}

bool isDigitEntry(const QWidget* box) { return box && box->property(kDigitEntryProp).toBool(); }

QString enteredText(const QWidget* box, const QString& text) {
  return isNumberBox(box) || isDigitEntry(box) ? halfWidthNumber(text) : text;
}

// Hints and the enabled state start from their defaults on each call, so going from 3 to another
// mode also lifts the lock.
void setImeMode(QWidget* box, int mode) {
  if (!box) return;
  Qt::InputMethodHints hints = Qt::ImhNone;
  bool enabled = true;
  switch (mode) {
    case 2:
    case 8: hints = Qt::ImhPreferLatin; break;
    case 3:
      // Hints are only a request to the input method; clearing the enabled attribute as well keeps
      // it away from the box.
      hints = Qt::ImhPreferLatin | Qt::ImhLatinOnly;
      enabled = false;
      break;
    default: break;
  }
  QList<QWidget*> targets{box};
  // In an editable drop-down the typing goes to the inner line edit, so it needs the same settings
  // as the box.
  if (auto* c = qobject_cast<QComboBox*>(box); c && c->lineEdit()) targets.append(c->lineEdit());
  for (QWidget* t : targets) {
    t->setInputMethodHints(hints);
    t->setAttribute(Qt::WA_InputMethodEnabled, enabled);
  }
  box->setProperty(kImeModeProp, mode);
  followImeMode(box, mode);
}

int imeMode(const QWidget* box) { return box ? box->property(kImeModeProp).toInt() : 0; }

int addItem(QWidget* list, const QString& text, int data) {
  if (auto* l = qobject_cast<QListWidget*>(list)) {
    // Made with the list as its parent, the item is added to the list and owned by it.
    auto* item = new QListWidgetItem(text, l);
    item->setData(Qt::UserRole, data);
    if (l->property(kCheckboxesProp).toBool()) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    return l->count() - 1;
  }
  if (auto* c = qobject_cast<QComboBox*>(list)) {
    c->addItem(text, data);
    return c->count() - 1;
  }
  return -1;
}

// A row that does not exist gives 0, the same as a row whose number is 0.
int itemData(const QWidget* list, int row) {
  if (auto* l = qobject_cast<const QListWidget*>(list)) {
    auto* item = l->item(row);
    return item ? item->data(Qt::UserRole).toInt() : 0;
  }
  if (auto* c = qobject_cast<const QComboBox*>(list)) return c->itemData(row).toInt();
  return 0;
}

void setItemData(QWidget* list, int row, int data) {
  if (auto* l = qobject_cast<QListWidget*>(list)) {
    if (auto* item = l->item(row)) item->setData(Qt::UserRole, data);
  } else if (auto* c = qobject_cast<QComboBox*>(list)) {
    c->setItemData(row, data);
  }
}

void setListTabStops(QListWidget* list, const std::vector<int>& pixels) {
  if (!list) return;
  auto* old = list->itemDelegate();
  // A view does not own its delegate; the parent given here makes it go with the list.
  list->setItemDelegate(new TabStopDelegate(list, pixels));
  list->setProperty(kTabStopsProp, QVariant::fromValue(QList<int>(pixels.begin(), pixels.end())));
  // Only a delegate belonging to this list is dropped, since one with another owner may serve
  // other views. Deleting it later lets any call still running in it finish.
  if (old && old->parent() == list) old->deleteLater();
  list->viewport()->update();
}

namespace {

// A label's caption as a column's head is said: "キー(&K):" is "キー". The access key and the colon
// belong to the label's list, not to the column.
QString headWord(const QString& caption) {
  static const QRegularExpression accessKey(QStringLiteral("[(（]&[^&][)）]"));
  // Removes an "&" that stands without brackets: "&Name :" becomes "Name :", then "Name " without
  // its colon, and the last trim gives "Name".
  QString head = shownCaption(QString(caption).remove(accessKey)).trimmed();
  while (head.endsWith(u':') || head.endsWith(u'：')) head.chop(1);
  return head.trimmed();
}

// Names the rows of one list; a child of the list, so it goes with it.
class RowNamer : public QObject {
 public:
  explicit RowNamer(QListWidget* list) : QObject(list), list_(list) {
    QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
      for (int row = first; row <= last; ++row) name(row);
    });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
              // name() writes to the item and so raises this same signal with the accessible-text
              // role. Leaving on roles without DisplayRole ends that loop; an empty list of roles
              // means anything may have changed.
              if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole)) return;  // the name itself, item data
              for (int row = from.row(); row <= to.row(); ++row) name(row);
            });
  }

  void use(std::function<QStringList()> heads, RowValues values) {
    heads_ = std::move(heads);
    values_ = std::move(values);
    for (int row = 0; row < list_->count(); ++row) name(row);
  }

 private:
  void name(int row) {
    QListWidgetItem* item = list_->item(row);
    if (!item) return;
    const QStringList heads = heads_ ? heads_() : QStringList();
    // Heads are asked for at each naming, so a caption changed later shows up the next time a row
    // is named.
    const QStringList values = values_ ? values_(item) : item->text().split(u'\t');
    QStringList words;
    // Heads and values are paired by index, so an empty value must keep its place: "幅", "種類", "数"
    // with "5", "", "0" give "幅 5 数 0".
    for (qsizetype i = 0; i < values.size(); ++i) {
      const QString value = values[i].trimmed();
      if (value.isEmpty()) continue;
      const QString head = i < heads.size() ? headWord(heads[i]) : QString();
      if (!head.isEmpty()) words << head;
      words << value;
    }
    item->setData(Qt::AccessibleTextRole, words.join(u' '));
  }

  QListWidget* list_;
  std::function<QStringList()> heads_;
  RowValues values_;
};

}  // namespace

// Both functions are kept for as long as the list lives or until the next call, so whatever they
// refer to must last as long.
void nameRowsByHeads(QListWidget* list, std::function<QStringList()> heads, RowValues values) {
  if (!list) return;
  RowNamer* namer = nullptr;
  // A namer already there is used again; a second one would name each row twice, with the old
  // heads as well.
  for (QObject* child : list->children())
    if ((namer = dynamic_cast<RowNamer*>(child))) break;
  if (!namer) namer = new RowNamer(list);
  namer->use(std::move(heads), std::move(values));
}

void nameRowsByHeads(QListWidget* list, const QStringList& heads, RowValues values) {
  // The heads are copied into the function, so the caller's list need not outlive the call.
  nameRowsByHeads(list, std::function<QStringList()>([heads] { return heads; }), std::move(values));
}

QString shownCaption(const QString& caption) {
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // Skips the "&" and takes the next character as it is, so "A&&B&" shows as "A&B&": the last
    // "&" has nothing after it and stays.
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

int averageCharWidth(const QFont& font) { return dialogBaseWidth(QFontMetrics(font)); }

// The list must not be null. Without stops a TAB still moves on in steps of 8 average characters.
int listRowTextWidth(const QListWidget* list, const QString& text) {
  const QList<int> stops = list->property(kTabStopsProp).value<QList<int>>();
  const QFontMetrics fm(list->font());
  if (stops.isEmpty() && !text.contains(QLatin1Char('\t'))) return fm.horizontalAdvance(text);
  const auto parts = text.split(QLatin1Char('\t'));
  const std::vector<int> starts = partStarts(std::vector<int>(stops.begin(), stops.end()), fm, parts);
  return starts.back() + fm.horizontalAdvance(parts.back());
}

LineWidget::LineWidget(QWidget* parent) : QWidget(parent) {
  // The widget covers the whole rectangle between its points, so clicks have to pass through to
  // the controls under it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void LineWidget::setPoints(QPoint from, QPoint to) {
  from_ = from;
  to_ = to;
  place();
}

void LineWidget::setPenWidth(int px) {
  // Held at 1 or more, since Qt treats a pen of width 0 as a special one-pixel pen and place()
  // adds the width to the size.
  width_ = std::max(1, px);
  place();
}

void LineWidget::setColor(Color c) {
  color_ = c;
  update();
}

void LineWidget::place() {
  QRect r = QRect(from_, to_).normalized();
  // The extra pen width gives a level or upright line room: from (10, 10) to (50, 10) with a pen
  // of 3 the widget is 4 pixels high.
  setGeometry(r.adjusted(0, 0, width_, width_));
  update();
}

void LineWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QPen pen(toQColor(color_), width_);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  // The points are in the container's pixels and painting is in the widget's own, so its position
  // is taken off.
  QPoint o = geometry().topLeft();
  // A pen is centred on its line. Moved by half its width, a pen of 3 covers 0 to 3 and is not cut
  // off at the widget's top or left edge.
  QPointF half(width_ / 2.0, width_ / 2.0);
  p.drawLine(QPointF(from_ - o) + half, QPointF(to_ - o) + half);
}

}  // namespace form
