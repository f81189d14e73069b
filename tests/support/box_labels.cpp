// The label a sighted clerk reads for each box, found on the window as it shows, by where the words
// stand and nothing else: nothing here looks at how the window named its boxes. The rules are in
// window_catalogue.h beside labelsAClerkReads.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <algorithm>
#include <climits>
#include <map>
#include <optional>

#include "tests/support/window_catalogue.h"

namespace testsupport {
namespace {

enum class Role { Label, Box, Control };

struct Item {
  QWidget* w;
  Role role;
  QRect r;       // in the window: a label's drawn text, a control's whole rectangle
  QString text;  // the caption as it shows: a label's, a check box's or an option button's
};

bool isBox(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}
bool isControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
         qobject_cast<const QProgressBar*>(w) || qobject_cast<const QTabBar*>(w);
}

// A caption as it shows: "&N" shows "N", "&&" shows "&".
QString shown(const QString& caption) {
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out.simplified();
}

// The part of a label its text covers: where a clerk sees the words (past the blanks that indent
// them, "　データ(E):").
QRect drawnText(QLabel* l, QWidget* window) {
  const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
  const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
  const QFontMetrics fm(l->font());
  QRect need = fm.boundingRect(room, flags, shown(l->text())).intersected(room);
  QString blanks = l->text();
  blanks.truncate(std::find_if(blanks.begin(), blanks.end(), [](QChar c) { return !c.isSpace(); }) - blanks.begin());
  if (l->alignment() & Qt::AlignLeft) need.translate(fm.horizontalAdvance(blanks), 0);
  return QRect(l->mapTo(window, need.topLeft()), need.size());
}

std::vector<Item> itemsOf(QWidget* window) {
  std::vector<Item> items;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    // The parts of a control (a drop-down's edit field, a list's scroll bars) are the control.
    bool part = false;
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
      part = part || isBox(p) || isControl(p) || qobject_cast<QStatusBar*>(p);
    if (part) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (!l->pixmap().isNull() || shown(l->text()).isEmpty()) continue;
      items.push_back({w, Role::Label, drawnText(l, window), shown(l->text())});
    } else if (isBox(w) || isControl(w)) {
      // A check box or an option button heads a group with its caption, as a label does; a command
      // button heads none.
      const bool choice = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
      items.push_back({w, isBox(w) ? Role::Box : Role::Control, QRect(w->mapTo(window, QPoint(0, 0)), w->size()),
                       choice ? shown(qobject_cast<QAbstractButton*>(w)->text()) : QString()});
    }
  }
  return items;
}

constexpr int kSlack = 2;  // pixels two neighbours may overlap
constexpr int kHug = 6;    // a caption this close to a box on its left reads with that box

bool sameRow(const QRect& a, const QRect& b) {
  return std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) >= std::min(a.height(), b.height()) / 2;
}
bool sameColumn(const QRect& a, const QRect& b) {
  return std::min(a.right(), b.right()) - std::max(a.left(), b.left()) >= std::min(a.width(), b.width()) / 2;
}

// "住所(J):" continued on the next line reads "住所 2": the name without its colon and access key.
QString stemOf(const QString& name) {
  static const QRegularExpression tail(QStringLiteral("\\s*(\\([A-Za-z0-9]\\))?\\s*[:：]?\\s*$"));
  return QString(name).remove(tail).trimmed();
}

class Reader {
 public:
  explicit Reader(QWidget* window) : items_(itemsOf(window)) {}

  std::optional<QString> nameOf(const Item& box) { return named(box).name; }
  const std::vector<Item>& items() const { return items_; }

  // The group a box stands in, which tells apart boxes that read alike: the caption its row is
  // indented under (a label or captioned control above, starting further left and reaching over the
  // row's first label), else the title of the frame around it.
  std::optional<QString> groupOf(const Item& box) const {
    int start = box.r.left();
    for (const Item& i : items_)
      if (i.role == Role::Label && i.w->parentWidget() == box.w->parentWidget() && inRow(i, box) &&
          i.r.right() <= box.r.left() + kSlack)
        start = std::min(start, i.r.left());
    const Item* heading = nullptr;
    for (const Item& i : items_)
      if (!i.text.isEmpty() && i.w->parentWidget() == box.w->parentWidget() && i.r.bottom() <= box.r.top() + kSlack &&
          i.r.left() < start - kSlack && i.r.right() > start && (!heading || i.r.bottom() > heading->r.bottom()))
        heading = &i;
    if (heading) return stemOf(heading->text);
    for (QWidget* p = box.w->parentWidget(); p; p = p->parentWidget())
      if (auto* frame = qobject_cast<QGroupBox*>(p); frame && !shown(frame->title()).isEmpty())
        return stemOf(shown(frame->title()));
    return std::nullopt;
  }

 private:
  struct Named {
    std::optional<QString> name;
    QString stem;  // for the boxes continuing this one
    int line = 1;
  };
  static Named plain(const QString& name) { return {name, stemOf(name), 1}; }

  const Named& named(const Item& box) {
    if (auto it = names_.find(box.w); it != names_.end()) return it->second;
    names_[box.w] = {};  // a box met again while reading its own neighbours has no name through them
    return names_[box.w] = read(box);
  }

  Named read(const Item& box) {
    const Item* left = nearestLeft(box, false);
    if (left && left->role == Role::Label) {
      const Item* before = nearestLeft(*left, false);
      if (!before || before->role != Role::Box) return plain(left->text);
      const int gap = box.r.left() - left->r.right(), gapBefore = left->r.left() - before->r.right();
      // A mark between two boxes, near to both ("[ ] ～ [ ]"), joins them: read after the first
      // box's name.
      const int line = QFontMetrics(box.w->font()).height();
      if (left->r.width() <= 2 * line && gap <= line && gapBefore <= line) {
        const Named& first = named(*before);
        if (!first.name) return {};
        return plain(*first.name + u' ' + left->text);
      }
      // Hugging the box before it, the caption is that box's unit or hint, not this box's name.
      if (gapBefore > kHug || 2 * gapBefore >= gap) return plain(left->text);
    }
    // A row of a table: the caption that starts the row and the heading of the column.
    if (const Item* row = rowCaption(box))
      if (const Item* head = columnHeading(box)) return plain(stemOf(row->text) + u' ' + head->text);
    const Item* up = directlyAbove(box);
    if (up && up->role == Role::Label) return plain(up->text);
    // The box of the line above, starting where this one starts: this one continues it.
    if (up && up->role == Role::Box && std::abs(up->r.left() - box.r.left()) <= kSlack &&
        up->w->metaObject() == box.w->metaObject()) {
      const Named& prev = named(*up);
      if (!prev.name) return {};
      return {prev.stem + QStringLiteral(" %1").arg(prev.line + 1), prev.stem, prev.line + 1};
    }
    if (const Item* head = columnHeading(box)) return plain(head->text);
    return {};
  }

  // Whether `i` stands in the row of `of`: level with its first line (a list's first row).
  bool inRow(const Item& i, const Item& of) const {
    const int line = QFontMetrics(of.w->font()).height() + 2 * kHug;
    const QRect band(of.r.left(), of.r.top(), of.r.width(), std::min(of.r.height(), line));
    return std::min(i.r.bottom(), band.bottom()) - std::max(i.r.top(), band.top()) >=
           std::min(i.r.height(), band.height()) / 2;
  }

  // The nearest label or control on the left of `of` in its row and in its frame; with
  // `pastControls`, the nearest label, whatever controls stand between.
  const Item* nearestLeft(const Item& of, bool pastControls) const {
    const Item* best = nullptr;
    for (const Item& i : items_) {
      if (i.w == of.w || i.w->parentWidget() != of.w->parentWidget() || !inRow(i, of)) continue;
      if (i.r.right() > of.r.left() + kSlack || (pastControls && i.role != Role::Label)) continue;
      if (!best || i.r.right() > best->r.right()) best = &i;
    }
    return best;
  }

  // The caption at the start of the box's row, past the controls between, unless it is a unit or
  // hint of a box before it.
  const Item* rowCaption(const Item& box) const {
    const Item* caption = nearestLeft(box, true);
    if (!caption) return nullptr;
    const Item* before = nearestLeft(*caption, false);
    if (before && before->role == Role::Box && caption->r.left() - before->r.right() <= kHug) return nullptr;
    return caption;
  }

  // What stands directly above the box within a line's height: one label (a heading; several side
  // by side are the headings of a table's columns, none of them the box's) or a control.
  const Item* directlyAbove(const Item& box) const {
    const int line = QFontMetrics(box.w->font()).height();
    std::vector<const Item*> above;
    for (const Item& i : items_)
      if (i.w != box.w && sameColumn(i.r, box.r) && i.r.bottom() <= box.r.top() + kSlack &&
          box.r.top() - i.r.bottom() <= line)
        above.push_back(&i);
    const Item* best = nullptr;
    for (const Item* i : above)
      if (!best || i->r.bottom() > best->r.bottom()) best = i;
    if (best && best->role == Role::Label)
      for (const Item* i : above)
        if (i != best && i->role == Role::Label && sameRow(i->r, best->r)) return nullptr;
    return best;
  }

  // The heading of the box's column: the nearest label above it whose middle stands over the box,
  // with only boxes and lists of the column between, and the only one over the box.
  const Item* columnHeading(const Item& box) const {
    const Item* best = nullptr;
    for (const Item& i : items_)
      if (i.role == Role::Label && i.r.bottom() <= box.r.top() + kSlack &&
          i.r.center().x() >= box.r.left() && i.r.center().x() <= box.r.right() &&
          (!best || i.r.bottom() > best->r.bottom()))
        best = &i;
    if (!best) return nullptr;
    for (const Item& i : items_) {
      if (&i != best && i.role == Role::Label && sameRow(i.r, best->r) && i.r.center().x() >= box.r.left() &&
          i.r.center().x() <= box.r.right())
        return nullptr;  // the headings of a table's columns over a list of them all
      if (i.w != box.w && i.role != Role::Box && i.r.top() >= best->r.bottom() - kSlack &&
          i.r.bottom() <= box.r.top() + kSlack && sameColumn(i.r, box.r))
        return nullptr;  // a label or button between: the column is broken
    }
    return best;
  }

  std::vector<Item> items_;
  std::map<QWidget*, Named> names_;
};

}  // namespace

std::vector<ReadLabel> labelsAClerkReads(QWidget* window) {
  Reader reader(window);
  std::vector<std::pair<const Item*, std::optional<QString>>> read;
  std::map<QString, int> readers;  // how many boxes read alike
  for (const Item& i : reader.items())
    if (i.role == Role::Box) {
      read.emplace_back(&i, reader.nameOf(i));
      if (read.back().second) ++readers[read.back().second->simplified()];
    }
  std::vector<ReadLabel> out;
  for (auto& [box, name] : read) {
    if (name && readers[name->simplified()] > 1)
      if (const auto group = reader.groupOf(*box)) name = *group + u' ' + name->simplified();
    out.push_back({box->w, name});
  }
  return out;
}

}  // namespace testsupport
