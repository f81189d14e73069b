#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTreeView>

#include "platform/gui/controls.h"
#include "tests/support/window_catalogue.h"

namespace testsupport {
namespace {

QString nameOf(const QWidget* w) { return QString::fromStdString(controlName(w)); }

struct Report {
  std::vector<std::string> lines;
  void add(const QWidget* w, const QString& text, const QString& what) {
    lines.push_back((nameOf(w) + QStringLiteral(": ") + text + QStringLiteral(" ") + what).toStdString());
  }
};

// Reach the options a list builds for its rows (both are protected).
struct ViewPeek : QListWidget {
  using QListWidget::initViewItemOption;
};
struct ListViewPeek : QListView {
  using QListView::initViewItemOption;
};
struct HeaderPeek : QHeaderView {
  using QHeaderView::initStyleOptionForIndex;
};
struct DelegatePeek : QStyledItemDelegate {
  using QStyledItemDelegate::initStyleOption;
};

QString needs(int need, int has) { return QStringLiteral("needs %1 px, has %2").arg(need).arg(has); }

void checkLabel(QLabel* l, const QRect& statusBar, Report& r) {
  if (l->text().isEmpty() || !l->pixmap().isNull() || qobject_cast<QStatusBar*>(l->parentWidget())) return;
  const QString text = l->buddy() ? form::shownCaption(l->text()) : l->text();
  const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
  const QFontMetrics fm(l->font());
  const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
  const QRect need = fm.boundingRect(room, flags, text);
  if (need.width() > room.width()) r.add(l, text, QStringLiteral("is too wide: ") + needs(need.width(), room.width()));
  if (need.height() > room.height())
    r.add(l, text, QStringLiteral("is too tall: ") + needs(need.height(), room.height()));
  // What the label draws must stay clear of the status bar: a line under it is hidden, a line
  // touching it reads as cut.
  const QRect drawn(l->mapTo(l->window(), need.topLeft()), need.size());
  if (statusBar.isValid() && drawn.adjusted(0, 0, 0, 2).intersects(statusBar))
    r.add(l, text, QStringLiteral("runs against the status bar"));
}

void checkButton(QAbstractButton* b, Report& r) {
  if (b->text().isEmpty()) return;
  const QString text = form::shownCaption(b->text());
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<QCheckBox*>(b)) contents = QStyle::SE_CheckBoxContents;
  if (qobject_cast<QRadioButton*>(b)) contents = QStyle::SE_RadioButtonContents;
  QRect room = b->style()->subElementRect(contents, &opt, b);
  if (contents == QStyle::SE_PushButtonContents) {
    // The style draws the caption inside the button's frame less its margins.
    const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) / 2;
    room.adjust(margin, 0, -margin, 0);
  }
  const QFontMetrics fm(b->font());
  const int need = fm.horizontalAdvance(text);
  if (need > room.width()) r.add(b, text, QStringLiteral("is too wide: ") + needs(need, room.width()));
  if (fm.height() > room.height()) r.add(b, text, QStringLiteral("is too tall: ") + needs(fm.height(), room.height()));
}

void checkList(QListWidget* l, const std::vector<ListRows>& lists, Report& r) {
  l->doItemsLayout();
  const QWidget* viewport = l->viewport();
  if (l->horizontalScrollBar()->isVisible()) r.add(l, QString(), QStringLiteral("shows a horizontal scroll bar"));
  for (int row = 0; row < l->count(); ++row) {
    QListWidgetItem* item = l->item(row);
    const QRect rowRect = l->visualItemRect(item);
    // The row as the list's delegate lays it out.
    // The row's options as the list hands them to its delegate, the row as wide as the list.
    QStyleOptionViewItem opt;
    (l->*(&ViewPeek::initViewItemOption))(&opt);
    opt.rect = QRect(rowRect.left(), rowRect.top(), viewport->width(), rowRect.height());
    if (auto* d = qobject_cast<QStyledItemDelegate*>(l->itemDelegate()))
      (d->*(&DelegatePeek::initStyleOption))(&opt, l->model()->index(row, 0));
    const QRect textRect = l->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, l);
    const int pad = l->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, l) + 1;
    const int need = textRect.left() - rowRect.left() + pad + form::listRowTextWidth(l, item->text()) + pad;
    if (need > viewport->width())
      r.add(l, QStringLiteral("row %1 \"%2\"").arg(row).arg(item->text()),
            QStringLiteral("is too wide: ") + needs(need, viewport->width()));
  }
  for (const ListRows& want : lists) {
    if (nameOf(l) != QString::fromUtf8(want.list)) continue;
    const int rowHeight = l->count() > 0 ? l->sizeHintForRow(0) : QFontMetrics(l->font()).height();
    const int whole = rowHeight > 0 ? viewport->height() / rowHeight : 0;
    if (whole < want.rows)
      r.add(l, QString(), QStringLiteral("shows %1 whole rows of %2 (row %3 px, view %4 px)")
                              .arg(whole).arg(want.rows).arg(rowHeight).arg(viewport->height()));
    if (l->count() == 0) r.add(l, QString(), QStringLiteral("has no rows to show"));
  }
}

// A list the window's design does not lay out (the places of Qt's file dialog): its rows are drawn
// by Qt's own delegate, which cuts a text too wide for its cell to "…".
void checkListView(QListView* l, Report& r) {
  l->doItemsLayout();
  QAbstractItemModel* model = l->model();
  if (!model) return;
  for (int row = 0; row < model->rowCount(l->rootIndex()); ++row) {
    const QModelIndex index = model->index(row, l->modelColumn(), l->rootIndex());
    if (l->isRowHidden(row)) continue;
    QStyleOptionViewItem opt;
    (l->*(&ListViewPeek::initViewItemOption))(&opt);
    opt.rect = l->visualRect(index);
    if (auto* d = qobject_cast<QStyledItemDelegate*>(l->itemDelegateForIndex(index)))
      (d->*(&DelegatePeek::initStyleOption))(&opt, index);
    if (opt.text.isEmpty()) continue;
    const QRect textRect = l->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, l);
    const int pad = l->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, l) + 1;
    const int need = opt.fontMetrics.horizontalAdvance(opt.text) + 2 * pad;
    if (need > textRect.width())
      r.add(l, QStringLiteral("row %1 \"%2\"").arg(row).arg(opt.text),
            QStringLiteral("is too wide: ") + needs(need, textRect.width()));
  }
}

// The headings of a table's columns (the file list of Qt's file dialog in its detail view). Its
// cells show the clerk's files, names and dates of any length, which the list cuts to "…" until the
// clerk widens the column: they are not the window's texts.
void checkHeadings(QTreeView* t, Report& r) {
  QHeaderView* header = t->header();
  if (!header || header->isHidden() || !header->model()) return;
  for (int i = 0; i < header->count(); ++i) {
    if (header->isSectionHidden(i)) continue;
    QStyleOptionHeader opt;
    (header->*(&HeaderPeek::initStyleOptionForIndex))(&opt, i);
    opt.rect = QRect(header->sectionViewportPosition(i), 0, header->sectionSize(i), header->height());
    const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
    const int need = QFontMetrics(header->font()).horizontalAdvance(opt.text);
    if (need > room.width())
      r.add(t, QStringLiteral("heading %1 \"%2\"").arg(i).arg(opt.text),
            QStringLiteral("is too wide: ") + needs(need, room.width()));
  }
}

void checkTabs(QTabBar* bar, Report& r) {
  const QFontMetrics fm(bar->font());
  for (int i = 0; i < bar->count(); ++i) {
    const QRect tab = bar->tabRect(i);
    if (!bar->rect().contains(tab)) r.add(bar, bar->tabText(i), QStringLiteral("lies outside its tab bar"));
    const int need = fm.horizontalAdvance(form::shownCaption(bar->tabText(i)));
    if (need > tab.width()) r.add(bar, bar->tabText(i), QStringLiteral("is too wide: ") + needs(need, tab.width()));
  }
}

// A picture larger than its picture box is panned in it by the window's scroll bars (a preview's
// page): the box showing only part of it is the design, not a control out of place.
bool pannedPicture(const QWidget* w, const QWidget* parent) {
  const auto* picture = qobject_cast<const QLabel*>(w);
  return picture && picture->text().isEmpty() && (w->width() > parent->width() || w->height() > parent->height());
}

}  // namespace

std::vector<std::string> clippedTexts(QWidget* window, const std::vector<ListRows>& lists) {
  Report r;
  QRect statusBar;
  if (auto* sb = window->findChild<QStatusBar*>(); sb && sb->isVisible())
    statusBar = QRect(sb->mapTo(window, QPoint(0, 0)), sb->size());
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // Qt's own parts (a list's viewport, a status bar's label) are judged with their control.
    if (!isControlOf(w, window)) continue;
    if (QWidget* parent = w->parentWidget(); parent && parent != window && !parent->objectName().isEmpty() &&
                                             !qobject_cast<QStatusBar*>(w) && !pannedPicture(w, parent) &&
                                             !parent->rect().contains(w->geometry()))
      r.add(w, QString(), QStringLiteral("reaches past its container %1").arg(nameOf(parent)));
    if (auto* l = qobject_cast<QLabel*>(w)) checkLabel(l, statusBar, r);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) checkButton(b, r);
    else if (auto* list = qobject_cast<QListWidget*>(w)) checkList(list, lists, r);
    else if (auto* view = qobject_cast<QListView*>(w)) checkListView(view, r);
    else if (auto* tree = qobject_cast<QTreeView*>(w)) checkHeadings(tree, r);
    else if (auto* bar = qobject_cast<QTabBar*>(w)) checkTabs(bar, r);
  }
  for (const ListRows& want : lists)
    if (!window->findChild<QListWidget*>(QString::fromUtf8(want.list)))
      r.lines.push_back(std::string(want.list) + ": no such list");
  return r.lines;
}

}  // namespace testsupport
