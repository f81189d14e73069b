#include "platform/gui/form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/core/sjis.h"
#include "platform/gui/desktop.h"
#include "platform/gui/fonts.h"
#include "platform/gui/program_start.h"
#include "platform/gui/vkeys.h"

namespace form {
namespace {

Color g_focusColor = 0x00C0FFFF;  // pale yellow
Color g_normalColor = kWindowBackground;
// The form that was active last, to tell a return from one of the program's own windows (an
// Activate) from a return from another program (none). Compared, never dereferenced.
const void* g_lastActive = nullptr;

constexpr char kDefaultFace[] = "ＭＳ Ｐゴシック";
constexpr double kDefaultSize = 9;

QString u(const char* s) { return QString::fromUtf8(s ? s : ""); }

std::pair<QString, int> splitName(QStringView full) {
  qsizetype open = full.indexOf(u'(');
  if (open > 0 && full.endsWith(u')')) {
    bool ok = false;
    int index = full.mid(open + 1, full.size() - open - 2).toInt(&ok);
    if (ok) return {full.left(open).toString(), index};
  }
  return {full.toString(), -1};
}

bool hasMnemonic(const QString& s) {
  for (qsizetype i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != u'&') continue;
    if (s[i + 1] != u'&') return true;
    ++i;
  }
  return false;
}

Qt::Alignment hAlign(Align a) {
  switch (a) {
    case Align::Right: return Qt::AlignRight;
    case Align::Center: return Qt::AlignHCenter;
    case Align::Left: break;
  }
  return Qt::AlignLeft;
}

bool isTextBox(Kind k) { return k == Kind::TextBox || k == Kind::MultiLineTextBox; }

// A box a clerk types into or picks from, which a screen reader names by its label.
bool isInputBox(Kind k) {
  return isTextBox(k) || k == Kind::ComboBoxList || k == Kind::ComboBoxEdit || k == Kind::ListBox;
}

bool isCaptioned(Kind k) { return k == Kind::CommandButton || k == Kind::CheckBox || k == Kind::OptionButton; }

// The name of a captioned control that the table gives a label: its caption as it shows, then the
// words that tell it from its like ("一覧[F3] 4行目"); the label alone where it has no caption.
QString captionAndLabel(const QString& caption, const QString& label) {
  const QString shown = shownCaption(caption).trimmed();
  return shown.isEmpty() ? label : shown + u' ' + label;
}

// A control's caption as a clerk reads it.
QString captionOf(const QWidget* w) { return shownCaption(textOf(w)).trimmed(); }

// "住所(J):" as it heads other words ("住所 2", "得意先№の桁数を指定する 桁数"): the name without
// its colon and access key.
QString stemOf(QString name) {
  static const QRegularExpression tail(QStringLiteral("\\s*(\\([A-Za-z0-9]\\))?\\s*[:：]?\\s*$"));
  return name.remove(tail).trimmed();
}

// Enter, Backspace, Esc and Ctrl+letter reach key-press handlers as their control codes.
int controlCodeOf(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Escape: return 27;
    default: break;
  }
  auto m = e->modifiers();
  if ((m & Qt::ControlModifier) && !(m & Qt::AltModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
    return e->key() - Qt::Key_A + 1;
  return 0;
}

QString printableText(const QKeyEvent* e) {
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return {};
  const QString t = e->text();
  for (QChar c : t)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return {};
  return t;
}

template <class F, class... A>
void fire(const F& fn, A&&... args) {
  if (!fn) return;
  F copy = fn;  // a handler may replace itself while it runs
  copy(std::forward<A>(args)...);
}

Qt::WindowFlags flagsFor(const FormSpec& spec, QWidget* owner) {
  Qt::WindowFlags f = owner ? Qt::Dialog : Qt::Window;
  if (spec.border == Border::Sizable) return f;
  f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (spec.border != Border::FixedDialog) {
    if (spec.minButton) f |= Qt::WindowMinimizeButtonHint;
    if (spec.maxButton) f |= Qt::WindowMaximizeButtonHint;
  }
  return f;
}

}  // namespace

void setInputColors(Color focus, Color normal) {
  g_focusColor = focus;
  g_normalColor = normal;
}

Form::Form(const FormSpec& spec, QWidget* owner)
    : QWidget(owner, flagsFor(spec, owner)), spec_(spec), keyPreview_(spec.keyPreview) {
  plat::installJapaneseDesktop();
  setObjectName(u(spec.name));
  setWindowTitle(u(spec.caption));
  const Font& f = spec.font;
  setFont(plat::makeFont(f.face ? u(f.face) : u(kDefaultFace), f.size > 0 ? f.size : kDefaultSize, f.bold,
                         f.italic, f.underline));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  canvas_ = new QWidget(this);
  canvas_->setObjectName(QStringLiteral("client"));
  layout->addWidget(canvas_);
  if (spec.border == Border::Sizable) {
    resize(px(spec.width), px(spec.height));
  } else {
    layout->setSizeConstraint(QLayout::SetFixedSize);
    canvas_->setFixedSize(px(spec.width), px(spec.height));
  }
  canvas_->installEventFilter(this);
}

Form::~Form() {
  // Controls may still signal while they are destroyed; nothing may reach the handlers then.
  dying_ = true;
  delete menuBar_;
  delete canvas_;
}

QString Form::designName(QStringView name, int index) {
  return index < 0 ? name.toString() : QStringLiteral("%1(%2)").arg(name).arg(index);
}

void Form::build(std::span<const Control> controls) {
  for (const Control& c : controls) {
    // A table declared longer than its entries ends in empty controls: phantom labels on the window.
    if (!c.name || !*c.name) throw std::logic_error("a control of " + std::string(spec_.name) + " has no name");
    QWidget* parent = canvas_;
    if (c.container && *c.container && c.kind != Kind::StatusBar) {  // a status bar belongs to the form
      auto [cname, cindex] = splitName(u(c.container));
      parent = find(cname, cindex);
      if (!parent) throw std::logic_error(std::string("container ") + c.container + " of " + c.name + " is not built yet");
    }
    create(c, parent);
  }
  finishBuild();
}

QWidget* Form::create(const Control& c, QWidget* parent) {
  const QString text = u(c.text);
  const QString tip = u(c.tip);
  const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  const QRect r(px(c.rect.left), px(c.rect.top), px(c.rect.width), px(c.rect.height));
  QWidget* w = nullptr;
  switch (c.kind) {
    case Kind::Label: {
      auto* l = new QLabel(parent);
      // A label shows names read from the data folder (a customer's, a product's, a settings
      // line), which anyone who can save a slip writes: taken as markup, "<b>" would hide in it and
      // a picture tag would have the label read whatever file it names. Labels show their text as
      // written; the "&" of an access key still works in plain text.
      l->setTextFormat(Qt::PlainText);
      l->setText(text);
      l->setAlignment(hAlign(c.align) | Qt::AlignTop);
      if (c.flags & AutoSize) l->setProperty("autoSize", true);
      else l->setWordWrap(true);
      w = l;
      break;
    }
    case Kind::TextBox: {
      auto* e = new QLineEdit(text, parent);
      e->setAlignment(hAlign(c.align) | Qt::AlignVCenter);
      e->setReadOnly(c.flags & Locked);
      w = e;
      break;
    }
    case Kind::MultiLineTextBox: {
      auto* e = new QPlainTextEdit(text, parent);
      e->setTabChangesFocus(true);
      e->setReadOnly(c.flags & Locked);
      w = e;
      break;
    }
    case Kind::CommandButton: {
      auto* b = new QPushButton(text, parent);
      b->setAutoDefault(false);
      if (c.flags & Default) {
        b->setDefault(true);
        defaultButton_ = b;
      }
      if (c.flags & Cancel) cancelButton_ = b;
      w = b;
      break;
    }
    case Kind::CheckBox: {
      auto* b = new QCheckBox(text, parent);
      b->setChecked(c.flags & Checked);
      w = b;
      break;
    }
    case Kind::OptionButton: {
      auto* b = new QRadioButton(text, parent);
      b->setChecked(c.flags & Checked);
      w = b;
      break;
    }
    case Kind::ComboBoxList:
    case Kind::ComboBoxEdit: {
      auto* cb = new QComboBox(parent);
      if (c.kind == Kind::ComboBoxEdit) {
        cb->setEditable(true);
        cb->setInsertPolicy(QComboBox::NoInsert);
        cb->setEditText(text);
      } else {
        for (const QString& row : lines) cb->addItem(row, 0);
        cb->setCurrentIndex(-1);
      }
      w = cb;
      break;
    }
    case Kind::ListBox: {
      auto* l = new QListWidget(parent);
      l->setSelectionMode(QAbstractItemView::SingleSelection);
      l->setProperty("listCheckboxes", bool(c.flags & Checkboxes));
      for (const QString& row : lines) addItem(l, row, 0);
      w = l;
      break;
    }
    case Kind::Frame: {
      if (c.flags & Borderless) {
        auto* f = new QFrame(parent);
        f->setFrameShape(QFrame::NoFrame);
        w = f;
      } else {
        w = new QGroupBox(text, parent);
      }
      break;
    }
    case Kind::PictureBox:
    case Kind::Image: {
      auto* l = new QLabel(parent);
      l->setTextFormat(Qt::PlainText);  // a picture's box: any text set on it is shown as written
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      if (c.kind == Kind::PictureBox && !(c.flags & Borderless)) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      l->setScaledContents(c.flags & Stretch);
      w = l;
      break;
    }
    case Kind::Line: {
      auto* l = new LineWidget(parent);
      l->setColor(c.fore == kNoColor ? Color(0x80000008) : c.fore);
      l->setPoints(r.topLeft(), QPoint(px(c.rect.left + c.rect.width), px(c.rect.top + c.rect.height)));
      w = l;
      break;
    }
    case Kind::StatusBar: {
      auto* sb = new QStatusBar(parent);
      sb->setSizeGripEnabled(false);
      auto* label = new QLabel(sb);
      label->setTextFormat(Qt::PlainText);  // as a label's: it shows field texts from the settings
      sb->addWidget(label, 1);
      if (!statusLabel_) statusLabel_ = label;
      sb->setFixedHeight(std::max(1, r.height()));
      statusBars_.push_back(sb);
      placeStatusBars();
      w = sb;
      break;
    }
    case Kind::ProgressBar: {
      auto* p = new QProgressBar(parent);
      p->setTextVisible(false);
      w = p;
      break;
    }
    case Kind::TabStrip: {
      auto* panel = new QFrame(parent);
      panel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
      auto* bar = new QTabBar(parent);
      bar->setDrawBase(false);
      for (const QString& tab : lines) bar->addTab(tab);
      // A screen reader stands on the tab the clerk moves to and describes it by that tab's own
      // tooltip, never the strip's: each tab carries the strip's (shown the same on hovering).
      if (!tip.isEmpty())
        for (int i = 0; i < bar->count(); ++i) bar->setTabToolTip(i, tip);
      int barHeight = std::min(bar->sizeHint().height(), r.height());
      bar->setGeometry(r.left(), r.top(), r.width(), barHeight);
      panel->setGeometry(r.left(), r.top() + barHeight, r.width(), std::max(0, r.height() - barHeight));
      panel->setObjectName(designName(u(c.name), c.index) + QStringLiteral(".panel"));
      w = bar;
      break;
    }
    case Kind::HScrollBar:
    case Kind::VScrollBar: {
      auto* bar = new QScrollBar(c.kind == Kind::HScrollBar ? Qt::Horizontal : Qt::Vertical, parent);
      // A design's scroll bar is a stop of the tab order whose arrow and page keys move it; Qt's
      // takes no focus, and a clerk at the keyboard could not move it at all.
      bar->setFocusPolicy(Qt::StrongFocus);
      w = bar;
      break;
    }
  }

  const QString name = designName(u(c.name), c.index);
  w->setObjectName(name);
  if (c.kind != Kind::Line && c.kind != Kind::StatusBar && c.kind != Kind::TabStrip) w->setGeometry(r);
  if (c.font.face || c.font.size > 0 || c.font.bold || c.font.italic || c.font.underline) {
    QFont f = parent->font();
    if (c.font.face) f.setFamily(plat::mapFontFamily(u(c.font.face)));
    if (c.font.size > 0) f.setPointSizeF(c.font.size);
    f.setBold(c.font.bold);
    f.setItalic(c.font.italic);
    f.setUnderline(c.font.underline);
    w->setFont(f);
  }
  if (!tip.isEmpty()) w->setToolTip(tip);
  w->setAccessibleDescription(tip);
  // Captioned controls get no fixed name: Qt reads the caption as it shows at the moment, so a
  // button whose caption gains its key ("登録[F7]") is announced so. One with a label in the table
  // is read by its caption and the label after it, kept in step by setText.
  if (c.label && *c.label) w->setAccessibleName(isCaptioned(c.kind) ? captionAndLabel(text, u(c.label)) : u(c.label));
  if ((c.flags & NoTabStop) && w->focusPolicy() != Qt::NoFocus) w->setFocusPolicy(Qt::ClickFocus);
  if (c.flags & Hidden) w->setVisible(false);
  if (c.flags & Disabled) w->setEnabled(false);
  setBackColor(w, c.back);
  if (c.kind != Kind::Line) setForeColor(w, c.fore);
  if (c.maxBytes > 0) setByteCap(w, c.maxBytes);
  if (c.flags & Number) setNumberBox(w, true);
  if (c.flags & Digits) setDigitEntry(w, true);
  if (c.imeMode != 0) setImeMode(w, c.imeMode);
  if (c.kind == Kind::Label && c.flags & AutoSize) w->adjustSize();

  Info info;
  info.name = u(c.name);
  info.index = c.index;
  info.kind = c.kind;
  info.flags = c.flags;
  info.tabIndex = c.tabIndex;
  info.order = order_++;
  info.lastText = isTextBox(c.kind) ? textOf(w) : QString();
  info.caption = c.kind == Kind::Label ? text : QString();
  info.label = u(c.label);
  info_[w] = info;
  byName_[{info.name, c.index}] = w;

  watch(w, w);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) watch(area->viewport(), w);
  if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->lineEdit()) watch(cb->lineEdit(), w);
  connectSignals(w, c.kind);
  return w;
}

void Form::watch(QObject* obj, QWidget* control) {
  obj->installEventFilter(this);
  watched_[obj] = control;
}

void Form::connectSignals(QWidget* w, Kind kind) {
  switch (kind) {
    case Kind::TextBox:
      connect(static_cast<QLineEdit*>(w), &QLineEdit::textChanged, this, [this, w] { dispatchChange(w); });
      break;
    case Kind::MultiLineTextBox:
      connect(static_cast<QPlainTextEdit*>(w), &QPlainTextEdit::textChanged, this, [this, w] { dispatchChange(w); });
      break;
    case Kind::CommandButton:
      connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this, [this, w] { dispatchClick(w); });
      break;
    case Kind::CheckBox:
      connect(static_cast<QCheckBox*>(w), &QCheckBox::toggled, this, [this, w] { dispatchClick(w); });
      break;
    case Kind::OptionButton:
      connect(static_cast<QRadioButton*>(w), &QRadioButton::toggled, this, [this, w](bool on) {
        if (on) dispatchClick(w);
      });
      break;
    case Kind::ComboBoxList:
    case Kind::ComboBoxEdit: {
      auto* cb = static_cast<QComboBox*>(w);
      connect(cb, &QComboBox::currentIndexChanged, this, [this, w] { dispatchClick(w); });
      if (kind == Kind::ComboBoxEdit)
        connect(cb, &QComboBox::editTextChanged, this, [this, w] { dispatchChange(w); });
      break;
    }
    case Kind::ListBox: {
      auto* l = static_cast<QListWidget*>(w);
      connect(l, &QListWidget::currentRowChanged, this, [this, w] { dispatchClick(w); });
      // itemChanged comes for any change of a row; only a new check state is an ItemCheck.
      connect(l, &QListWidget::itemChanged, this, [this, l](QListWidgetItem* item) {
        if (dying_ || !(item->flags() & Qt::ItemIsUserCheckable)) return;
        constexpr int kLastCheck = Qt::UserRole + 1;
        int state = item->checkState();
        if (item->data(kLastCheck).toInt() == state) return;
        item->setData(kLastCheck, state);
        const Info& info = info_.at(l);
        if (auto* ev = handlers(info)) fire(ev->itemCheck, info.index, l->row(item));
      });
      break;
    }
    case Kind::TabStrip:
      connect(static_cast<QTabBar*>(w), &QTabBar::currentChanged, this, [this, w] { dispatchClick(w); });
      break;
    case Kind::HScrollBar:
    case Kind::VScrollBar:
      connect(static_cast<QScrollBar*>(w), &QScrollBar::valueChanged, this, [this, w] { dispatchChange(w); });
      break;
    default: break;
  }
}

void Form::finishBuild() {
  // Tab order: tab indexes first, then the controls without one in table order.
  std::vector<std::pair<QWidget*, const Info*>> all;
  for (const auto& [w, info] : info_) all.emplace_back(w, &info);
  auto key = [](const Info* i) { return i->tabIndex >= 0 ? i->tabIndex : 1'000'000 + i->order; };
  std::sort(all.begin(), all.end(), [&](const auto& a, const auto& b) { return key(a.second) < key(b.second); });
  QWidget* prev = nullptr;
  for (const auto& [w, info] : all) {
    if (w->focusPolicy() == Qt::NoFocus) continue;
    if (prev) QWidget::setTabOrder(prev, w);
    prev = w;
  }
  // A label's access key moves the focus to the next control after it in tab order.
  for (const auto& [w, info] : all) {
    if (info->kind != Kind::Label) continue;
    auto* label = static_cast<QLabel*>(w);
    QWidget* buddy = nullptr;
    if (hasMnemonic(info->caption) && info->tabIndex >= 0) {
      for (const auto& [other, oinfo] : all) {
        if (oinfo->tabIndex > info->tabIndex && other->focusPolicy() != Qt::NoFocus) {
          buddy = other;
          break;
        }
      }
    }
    if (buddy) {
      label->setText(info->caption);
      label->setBuddy(buddy);
    } else if (hasMnemonic(info->caption)) {
      label->setText(shownCaption(info->caption));
    }
  }
  nameFromNeighbours();
}

// A label's access key leads to the first control after it in tab order that can take the focus
// now: one disabled or hidden since the window was built is passed over, as Tab passes it over.
QWidget* Form::accessKeyTarget(const Info& label) const {
  QWidget* target = nullptr;
  int targetIndex = INT_MAX;
  for (const auto& [w, info] : info_) {
    if (info.tabIndex <= label.tabIndex || info.tabIndex >= targetIndex) continue;
    if (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || !w->isVisibleTo(this)) continue;
    target = w;
    targetIndex = info.tabIndex;
  }
  return target;
}

// A box or list without a name of its own is read by the labels a clerk's eye finds for it:
// - in the middle of a sentence ("発注日の [ ] 日後(0～99)(S)"), by both halves, when the words
//   before it are not a label of their own (a label ends in a colon or carries an access key);
// - by the label on its left in its row and frame with nothing between, unless that label hugs a
//   box on its own left: then it is that box's unit or hint ("[ ] インチ", "[0] 有 [0:なし 1:あり]")
//   and names nothing here. A mark between two boxes ("[ ] ～ [ ]") joins them: the second box
//   reads after the first ("範囲(R): ～");
// - by the label whose access key leads to it;
// - by what stands directly above it, no further than a line: a heading; the box of the line
//   above, starting where it starts, whose name it continues with its line number ("住所(J):",
//   then "住所 2"); a list, whose column heading over it names the box.
// A label further off is another control's, never this one's.
// Read when the window is built and again once it has loaded, as a window may give its labels
// their captions and access keys while it loads.
void Form::nameFromNeighbours() {
  std::map<QWidget*, QString> buddyCaptions;
  for (const auto& [w, info] : info_)
    if (auto* label = qobject_cast<QLabel*>(w); label && info.kind == Kind::Label && label->buddy())
      buddyCaptions[label->buddy()] = captionOf(label);
  auto isCaption = [](const QWidget* w, const Info& i) {
    return i.kind == Kind::Label && !(i.flags & Hidden) && !textOf(w).trimmed().isEmpty();
  };
  // Where each control stands and whether it reads as a caption, taken once: every box looks over
  // all the controls for its neighbours, and a window has hundreds of them.
  struct Placed {
    QWidget* w;
    const Info* info;
    QRect rect;
    bool caption;
  };
  std::vector<Placed> placed;
  placed.reserve(info_.size());
  std::unordered_map<const QWidget*, const Placed*> placeOf;
  std::unordered_map<const QWidget*, std::vector<const Placed*>> inContainer;  // each container's controls
  for (const auto& [w, info] : info_) placed.push_back({w, &info, onCanvasRect(w), isCaption(w, info)});
  for (const Placed& p : placed) {
    placeOf[p.w] = &p;
    inContainer[p.w->parentWidget()].push_back(&p);
  }
  auto rectOf = [&](const QWidget* w) { return placeOf.at(w)->rect; };
  auto isBox = [](Kind k) {
    switch (k) {
      case Kind::TextBox:
      case Kind::MultiLineTextBox:
      case Kind::ComboBoxList:
      case Kind::ComboBoxEdit:
      case Kind::ListBox:
      case Kind::HScrollBar:
      case Kind::VScrollBar:
      case Kind::ProgressBar: return true;
      default: return false;
    }
  };
  const auto& caption = captionOf;
  // A label that names on its own: "得意先№(&N):", "原価計算端数処理(&H)", not "発注日の".
  auto standsAlone = [&](const QWidget* l, const Info& i) {
    const QString shown = caption(l);
    return hasMnemonic(i.caption) || shown.endsWith(u':') || shown.endsWith(u'：');
  };
  constexpr int kSentenceGap = 10;  // pixels between a box and the rest of its sentence
  constexpr int kHug = 6;           // a label this close after a box belongs to it

  struct Named {
    QString name;
    int line = 1;
    mutable std::optional<QString> stem;  // taken when a box below continues the name
    const QString& stemmed() const {
      if (!stem) stem = stemOf(name);
      return *stem;
    }
  };
  std::map<QWidget*, Named> named;
  std::set<QWidget*> reading;  // a box met again while its own neighbours are read has no name
  std::function<const Named*(QWidget*)> nameOf = [&](QWidget* w) -> const Named* {
    if (auto it = named.find(w); it != named.end()) return &it->second;
    const Info& info = info_.at(w);
    if (!info.label.isEmpty()) return &(named[w] = {info.label, 1, {}});
    if (!isBox(info.kind) || !reading.insert(w).second) return nullptr;

    const QRect me = rectOf(w);
    const int lineHeight = QFontMetrics(w->font()).height();
    // Level with the box's first line (a list's top row).
    const QRect band(me.left(), me.top(), me.width(), std::min(me.height(), lineHeight + 2 * kHug));
    auto inRowOf = [](const QRect& r, const QRect& of) {
      return std::min(r.bottom(), of.bottom()) - std::max(r.top(), of.top()) >= std::min(r.height(), of.height()) / 2;
    };
    auto sameColumn = [](const QRect& r, const QRect& of) {
      return std::min(r.right(), of.right()) - std::max(r.left(), of.left()) >= std::min(r.width(), of.width()) / 2;
    };
    // The nearest shown control on the left of `of`, in its row and frame, and on its right.
    auto nearestLeft = [&](QWidget* x, const QRect& of) -> QWidget* {
      QWidget* best = nullptr;
      int bestRight = INT_MIN;
      for (const Placed* p : inContainer.at(x->parentWidget())) {
        const auto& [other, oinfo, r, oCaption] = *p;
        if (other == x || (oinfo->flags & Hidden)) continue;
        if (oinfo->kind == Kind::Frame || oinfo->kind == Kind::Line || oinfo->kind == Kind::StatusBar) continue;
        if (inRowOf(r, of) && r.right() <= of.left() + 2 && r.right() > bestRight) {
          best = other;
          bestRight = r.right();
        }
      }
      return best;
    };
    const QWidget* right = nullptr;
    int rightGap = INT_MAX;
    for (const Placed* p : inContainer.at(w->parentWidget())) {
      const auto& [other, oinfo, r, oCaption] = *p;
      if (other == w || (oinfo->flags & Hidden)) continue;
      if (oinfo->kind == Kind::Frame || oinfo->kind == Kind::Line || oinfo->kind == Kind::StatusBar) continue;
      if (inRowOf(r, band) && r.left() >= me.right() - 2 && r.left() - me.right() < rightGap) {
        rightGap = r.left() - me.right();
        right = oCaption && rightGap <= kSentenceGap ? other : nullptr;
      }
    }

    Named result;
    QWidget* left = nearestLeft(w, band);
    const Info* leftInfo = left ? placeOf.at(left)->info : nullptr;
    if (left && !placeOf.at(left)->caption) left = nullptr;  // another control between
    if (left) {
      const QRect l = rectOf(left);
      QWidget* before = nearestLeft(left, l);
      const bool boxBefore = before && isBox(placeOf.at(before)->info->kind);
      const int gap = me.left() - l.right(), gapBefore = boxBefore ? l.left() - rectOf(before).right() : INT_MAX;
      if (boxBefore && l.width() <= 2 * lineHeight && gap <= lineHeight && gapBefore <= lineHeight) {
        const Named* first = nameOf(before);
        if (first && !first->name.isEmpty()) result.name = first->name + u' ' + caption(left);
      } else if (boxBefore && gapBefore <= kHug && 2 * gapBefore < gap) {
        left = nullptr;  // the unit or hint of the box before it
      } else if (right && !standsAlone(left, *leftInfo)) {
        result.name = caption(left) + u' ' + caption(right);
      } else {
        result.name = caption(left);
      }
    }
    if (result.name.isEmpty() && !left) {
      if (auto it = buddyCaptions.find(w); it != buddyCaptions.end() && !it->second.isEmpty())
        result.name = it->second;
    }
    if (result.name.isEmpty() && !left) {
      // Directly above, within a line. Several captions side by side there are the heads of a
      // table's columns: none of them names the whole.
      QWidget* above = nullptr;
      int aboveBottom = INT_MIN, heads = 0;
      for (const auto& [other, oinfo, r, oCaption] : placed) {
        if (other == w || (oinfo->flags & Hidden)) continue;
        if (oinfo->kind == Kind::Frame || oinfo->kind == Kind::Line || oinfo->kind == Kind::StatusBar) continue;
        if (oinfo->kind == Kind::Label && !oCaption) continue;
        if (!sameColumn(r, me) || r.bottom() > me.top() + 2 || me.top() - r.bottom() > lineHeight) continue;
        const bool head = oinfo->kind == Kind::Label;
        if (head && above && heads > 0 && std::abs(r.bottom() - aboveBottom) <= 2) {
          ++heads;
        } else if (r.bottom() > aboveBottom) {
          above = other;
          aboveBottom = r.bottom();
          heads = head ? 1 : 0;
        }
      }
      const Info* aboveInfo = above ? placeOf.at(above)->info : nullptr;
      if (above && aboveInfo->kind == Kind::Label) {
        if (heads == 1) result.name = caption(above);
      } else if (above && aboveInfo->kind == info.kind && std::abs(rectOf(above).left() - me.left()) <= 2) {
        if (const Named* prev = nameOf(above)) {
          // The stem goes down the lines; under a line without one, this line's own name gives it.
          if (!prev->stemmed().isEmpty()) result.stem = prev->stemmed();
          result.line = prev->line + 1;
          result.name = prev->stemmed() + QStringLiteral(" %1").arg(result.line);
        }
      } else if (above && aboveInfo->kind == Kind::ListBox) {
        // The heading of the list's column that the box stands under.
        const QRect list = rectOf(above);
        const QWidget* head = nullptr;
        int headBottom = INT_MIN;
        for (const auto& [other, oinfo, r, oCaption] : placed) {
          if (!oCaption) continue;
          if (r.bottom() > list.top() + 2 || list.top() - r.bottom() > lineHeight) continue;
          if (r.center().x() < me.left() || r.center().x() > me.right() || r.bottom() <= headBottom) continue;
          head = other;
          headBottom = r.bottom();
        }
        if (head) result.name = caption(head);
      }
    }
    reading.erase(w);
    return &(named[w] = result);
  };

  for (const auto& [w, info] : info_) {
    if (!isBox(info.kind)) continue;
    const Named* n = nameOf(w);
    QString name = n ? n->name : QString();
    // A progress bar has no caption of its own, and the line beside it is empty until a run writes
    // its progress there: it is heard by what it shows.
    if (name.isEmpty() && info.kind == Kind::ProgressBar) name = QStringLiteral("進行状況");
    w->setAccessibleName(name);
  }
  nameAlikeBoxesByGroup();
}

void Form::setText(QStringView name, int index, const QString& text) {
  QWidget* w = find(name, index);
  setTextOf(w, text);
  if (auto it = info_.find(w); it != info_.end() && isCaptioned(it->second.kind) && !it->second.label.isEmpty())
    w->setAccessibleName(captionAndLabel(text, it->second.label));
  // A window changes a caption together with what stands around it (a box resized, a mark hidden):
  // the names are read anew once the handler has run.
  if (!qobject_cast<QLabel*>(w) || !loaded_ || renamePending_) return;
  renamePending_ = true;
  QMetaObject::invokeMethod(this, [this] {
    renamePending_ = false;
    if (!dying_) nameFromNeighbours();
  }, Qt::QueuedConnection);
}

QRect Form::onCanvasRect(const QWidget* w) const { return QRect(w->mapTo(canvas_, QPoint(0, 0)), w->size()); }

// Boxes of one window that read alike ("桁数 (2～8桁)" for the customer and for the product number,
// "データ サイズ" on three rows of a table) are told apart as a sighted clerk tells them apart: by
// the group each stands in, read before the name. Boxes on two pages of a window (frames stacked in
// one place, one shown at a time) are never seen together, whatever their names.
void Form::nameAlikeBoxesByGroup() {
  // Whether two boxes can be seen at once: the frames holding them below their common container do
  // not lie over each other.
  auto together = [this](const QWidget* a, const QWidget* b) {
    for (const QWidget* pa = a; pa && pa != canvas_; pa = pa->parentWidget())
      for (const QWidget* pb = b; pb && pb != canvas_; pb = pb->parentWidget())
        if (pa->parentWidget() == pb->parentWidget())
          return pa == a || pb == b || !pa->geometry().intersects(pb->geometry());
    return true;
  };
  std::map<QString, std::vector<QWidget*>> byName;
  for (const auto& [w, info] : info_)
    if (isInputBox(info.kind) && !(info.flags & Hidden) && !w->accessibleName().trimmed().isEmpty())
      byName[w->accessibleName().simplified()].push_back(w);
  for (const auto& [name, boxes] : byName)
    for (QWidget* w : boxes) {
      const bool alike = std::any_of(boxes.begin(), boxes.end(), [&](QWidget* o) { return o != w && together(w, o); });
      if (const QString group = alike ? groupCaptionOf(w) : QString(); !group.isEmpty())
        w->setAccessibleName(group + u' ' + name);
    }
}

// Where a caption's words stand on the canvas: a label's drawn text (an indented caption starts past
// its leading blanks, "　データ(E):"), another control's whole rectangle.
QRect Form::captionRect(const QWidget* w) const {
  const QRect r = onCanvasRect(w);
  auto* l = qobject_cast<const QLabel*>(w);
  if (!l) return r;
  const QString text = shownCaption(l->text()), words = text.trimmed();
  const QFontMetrics fm(l->font());
  const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
  QRect drawn = fm.boundingRect(l->contentsRect(), flags, words).intersected(l->contentsRect());
  if (l->alignment() & Qt::AlignLeft) drawn.translate(fm.horizontalAdvance(text.left(text.indexOf(words))), 0);
  return drawn.translated(r.topLeft());
}

// The group a box stands in: the caption its row is indented under (a check box or label above it
// that starts further left and reaches over the row's first caption: "得意先№の桁数を指定する(K)"
// over "桁数 [ ] (2～8桁)", "今回金額(D):" over "　データ(E):"), else the caption of its frame.
QString Form::groupCaptionOf(const QWidget* box) const {
  const QRect me = onCanvasRect(box);
  // The captions beside it and above it, in its frame.
  auto captions = [&](auto&& take) {
    for (const auto& [other, oinfo] : info_) {
      const bool captioned =
          oinfo.kind == Kind::Label || oinfo.kind == Kind::CheckBox || oinfo.kind == Kind::OptionButton;
      if (captioned && other->parentWidget() == box->parentWidget() && !(oinfo.flags & Hidden) &&
          !captionOf(other).isEmpty())
        take(other, oinfo.kind, captionRect(other));
    }
  };
  // Where the row starts: at its first label on the box's left.
  int start = me.left();
  captions([&](const QWidget*, Kind kind, const QRect& r) {
    const bool inRow =
        std::min(r.bottom(), me.bottom()) - std::max(r.top(), me.top()) >= std::min(r.height(), me.height()) / 2;
    if (kind == Kind::Label && inRow && r.right() <= me.left() + 2) start = std::min(start, r.left());
  });
  const QWidget* heading = nullptr;
  int headingBottom = INT_MIN;
  captions([&](const QWidget* other, Kind, const QRect& r) {
    if (r.bottom() > me.top() + 2 || r.left() >= start - 2 || r.right() <= start || r.bottom() <= headingBottom) return;
    heading = other;
    headingBottom = r.bottom();
  });
  if (heading) return stemOf(captionOf(heading));
  for (const QWidget* p = box->parentWidget(); p && p != canvas_; p = p->parentWidget())
    if (auto* frame = qobject_cast<const QGroupBox*>(p); frame && !captionOf(frame).isEmpty())
      return stemOf(captionOf(frame));
  return {};
}

void Form::showStatus(const QString& text) {
  if (!statusLabel_) return;
  statusLabel_->setText(text);
  // A screen reader announces the status bar by its name: what it shows.
  statusLabel_->parentWidget()->setAccessibleName(text);
}

void Form::buildMenu(std::span<const MenuItem> items) {
  if (!menuBar_) {
    menuBar_ = new QMenuBar(this);
    layout()->setMenuBar(menuBar_);
    if (spec_.border == Border::Sizable) resize(width(), height() + menuBar_->sizeHint().height());
  }
  std::set<std::pair<QString, int>> parents;
  for (const MenuItem& m : items)
    if (m.parent && *m.parent) parents.insert(splitName(u(m.parent)));
  std::map<std::pair<QString, int>, QMenu*> submenus;
  for (const auto& [key, action] : menus_)
    if (action->menu()) submenus[key] = action->menu();

  for (const MenuItem& m : items) {
    const std::pair<QString, int> key{u(m.name), m.index};
    const QString caption = u(m.caption);
    QWidget* container = menuBar_;
    if (m.parent && *m.parent) {
      auto it = submenus.find(splitName(u(m.parent)));
      if (it == submenus.end()) throw std::logic_error(std::string("menu ") + m.parent + " of " + m.name + " is not built yet");
      container = it->second;
    }
    QAction* action = nullptr;
    if (parents.count(key)) {
      auto* sub = new QMenu(caption, container);
      action = sub->menuAction();
      container->addAction(action);
      submenus[key] = sub;
      connect(sub, &QMenu::aboutToShow, this, [this, key] {
        if (auto it = events_.find(key.first); it != events_.end() && !dying_) fire(it->second.click, key.second);
      });
    } else if (caption == QLatin1String("-")) {
      action = new QAction(container);
      action->setSeparator(true);
      container->addAction(action);
    } else {
      action = new QAction(caption, container);
      if (m.shortcut && *m.shortcut) {
        action->setShortcut(QKeySequence::fromString(u(m.shortcut), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
      }
      container->addAction(action);
      connect(action, &QAction::triggered, this, [this, key] {
        if (auto it = events_.find(key.first); it != events_.end() && !dying_) fire(it->second.click, key.second);
      });
    }
    action->setObjectName(designName(key.first, key.second));
    if (m.flags & Checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (m.flags & Hidden) action->setVisible(false);
    if (m.flags & Disabled) action->setEnabled(false);
    menus_[key] = action;
  }
}

QWidget* Form::find(QStringView name, int index) const {
  std::pair<QString, int> key = index < 0 ? splitName(name) : std::pair<QString, int>{name.toString(), index};
  auto it = byName_.find(key);
  return it == byName_.end() ? nullptr : it->second;
}

std::vector<int> Form::indexes(QStringView name) const {
  std::vector<int> out;
  for (auto it = byName_.lower_bound({name.toString(), INT_MIN}); it != byName_.end() && it->first.first == name; ++it)
    if (it->first.second >= 0) out.push_back(it->first.second);
  return out;
}

QAction* Form::menu(QStringView name, int index) const {
  std::pair<QString, int> key = index < 0 ? splitName(name) : std::pair<QString, int>{name.toString(), index};
  auto it = menus_.find(key);
  return it == menus_.end() ? nullptr : it->second;
}

Events& Form::on(const QString& name) { return events_[name]; }

Events* Form::handlers(const Info& info) {
  auto it = events_.find(info.name);
  return it == events_.end() ? nullptr : &it->second;
}

void Form::setFocusTo(QStringView name, int index) {
  if (QWidget* w = find(name, index)) w->setFocus(Qt::OtherFocusReason);
}

QString Form::statusText() const { return statusLabel_ ? statusLabel_->text() : QString(); }

void Form::setStatusText(const QString& text) { showStatus(text); }

int Form::clientWidthTwips() const {
  if (!isVisible()) layout()->activate();
  return twips(canvas_->width());
}

int Form::clientHeightTwips() const {
  if (!isVisible()) layout()->activate();
  return twips(canvas_->height());
}

void Form::setClientSizeTwips(int width, int height) {
  spec_.width = width;
  spec_.height = height;
  if (spec_.border == Border::Sizable)
    resize(px(width), px(height) + (menuBar_ ? menuBar_->sizeHint().height() : 0));
  else
    canvas_->setFixedSize(px(width), px(height));
  placeStatusBars();
}

void Form::dispatchClick(QWidget* w) {
  if (dying_) return;
  const Info& info = info_.at(w);
  if (auto* ev = handlers(info)) fire(ev->click, info.index);
}

void Form::dispatchChange(QWidget* w) {
  if (dying_) return;
  Info& info = info_.at(w);
  if (info.composing) return;  // reported once the composition is over
  if (info.kind == Kind::MultiLineTextBox) {
    // Reported once per real change: the byte cap may cut an edit and signal again.
    const QString t = textOf(w);
    int cap = byteCap(w);
    if (cap > 0 && plat::sjis::byteLength(t.toStdString()) > static_cast<std::size_t>(cap)) return;
    if (t == info.lastText) return;
    info.lastText = t;
  }
  if (auto* ev = handlers(info)) fire(ev->change, info.index);
}

bool Form::eventFilter(QObject* obj, QEvent* e) {
  if (dying_) return false;
  if (obj == canvas_) {
    if (e->type() == QEvent::Resize) {
      placeStatusBars();
      if (loaded_) Form_Resize();
    }
    return false;
  }
  auto it = watched_.find(obj);
  if (it == watched_.end()) return false;
  QWidget* w = it->second;
  switch (e->type()) {
    case QEvent::KeyPress:
      // A key the control ignored travels on to its parents: it was handled at the control.
      if (obj != QApplication::focusWidget()) return false;
      if (auto* k = static_cast<QKeyEvent*>(e); !handleKey(obj, w, k)) {
        passedKey_ = {e, k->timestamp(), k->key()};
        return false;
      }
      return true;
    case QEvent::KeyRelease:
      passedKey_ = {};  // the press it ends has gone wherever it went
      return false;
    case QEvent::InputMethod:
      if (obj != QApplication::focusWidget()) return false;
      return handleInputMethod(obj, w, static_cast<QInputMethodEvent*>(e));
    case QEvent::FocusIn:
      if (loaded_) focusIn(w, static_cast<QFocusEvent*>(e)->reason());
      return false;
    case QEvent::FocusOut:
      if (loaded_) focusOut(w, static_cast<QFocusEvent*>(e)->reason());
      return false;
    case QEvent::MouseButtonDblClick: {
      const Info& info = info_.at(w);
      if (auto* ev = handlers(info)) fire(ev->dblClick, info.index);
      return false;
    }
    case QEvent::MouseButtonRelease: {
      const Info& info = info_.at(w);
      auto* me = static_cast<QMouseEvent*>(e);
      bool clickable = info.kind == Kind::Label || info.kind == Kind::PictureBox || info.kind == Kind::Image ||
                       info.kind == Kind::Frame;
      if (clickable && obj == w && me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint()))
        dispatchClick(w);
      return false;
    }
    case QEvent::Shortcut: {
      // A label's access key: taken here so that the target is chosen as the key is pressed.
      const Info& info = info_.at(w);
      if (obj != w || info.kind != Kind::Label) return false;
      if (QWidget* target = accessKeyTarget(info)) target->setFocus(Qt::ShortcutFocusReason);
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return handleDrop(w, e);
    default: return false;
  }
}

bool Form::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress: {
      // Keys of a form without a focused control. A key that closed the form travels on to the
      // hidden form afterwards: it must not count as a second key of the form.
      auto* k = static_cast<QKeyEvent*>(e);
      if (passedKey_.event == e && passedKey_.timestamp == k->timestamp() && passedKey_.key == k->key()) {
        passedKey_ = {};
        break;
      }
      QWidget* fw = QApplication::focusWidget();
      if (!dying_ && loaded_ && isVisible() && (fw == nullptr || fw == this) &&
          handleKey(this, this, static_cast<QKeyEvent*>(e)))
        return true;
      break;
    }
    case QEvent::KeyRelease: passedKey_ = {}; break;
    case QEvent::WindowActivate: {
      bool fromOwnWindow = !activatedOnce_ || (g_lastActive && g_lastActive != this);
      activatedOnce_ = true;
      g_lastActive = this;
      if (fromOwnWindow && loaded_ && !dying_) Form_Activate();
      break;
    }
    default: break;
  }
  return QWidget::event(e);
}

bool Form::handleKey(QObject* target, QWidget* w, QKeyEvent* e) {
  if (e == resent_) return false;
  const int key = e->key();
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return false;  // focus moves as Qt does it
  const Info* info = nullptr;
  if (auto it = info_.find(w); it != info_.end()) info = &it->second;
  QPointer<Form> self(this);
  QPointer<QWidget> alive(w);
  auto gone = [&] { return !self || !alive || dying_; };

  const int code0 = plat::virtualKeyFromQt(key, e->modifiers());
  const int shift = plat::shiftBits(e->modifiers());
  if (code0 != 0) {
    int code = code0;
    if (keyPreview_) {
      Form_KeyDown(code, shift);
      if (gone() || code == 0) return true;
    }
    if (info)
      if (auto* ev = handlers(*info); ev && ev->keyDown) {
        fire(ev->keyDown, info->index, code, shift);
        if (gone() || code == 0) return true;
      }
    if (code0 == plat::vk::Return && shift == 0 && !qobject_cast<QPushButton*>(w) && defaultButton_ &&
        defaultButton_->isEnabled() && defaultButton_->isVisible()) {
      defaultButton_->click();
      return true;
    }
    if (code0 == plat::vk::Escape && cancelButton_ && cancelButton_->isEnabled() && cancelButton_->isVisible()) {
      cancelButton_->click();
      return true;
    }
  }

  const int control = controlCodeOf(e);
  const QString typed = control ? QString(QChar(control)) : printableText(e);
  // A number box takes a full-width digit as the digit: the key filters judge that one.
  const QString chars = control ? typed : enteredText(w, typed);
  const bool wantsKeyPress = keyPreview_ || (info && handlers(*info) && handlers(*info)->keyPress);
  QString out = chars;
  if (!chars.isEmpty() && wantsKeyPress) {
    out = runKeyPress(info, chars, control != 0);
    if (gone() || out.isEmpty()) return true;
  }
  if (!control && out != typed) {
    QKeyEvent copy(e->type(), key, e->modifiers(), out, e->isAutoRepeat(), static_cast<quint16>(e->count()));
    resent_ = &copy;
    QCoreApplication::sendEvent(target, &copy);
    resent_ = nullptr;
    return true;
  }
  // Enter presses a focused button, as on the programs' original platform.
  if (code0 == plat::vk::Return && shift == 0)
    if (auto* b = qobject_cast<QPushButton*>(w); b && b->isEnabled()) {
      b->click();
      return true;
    }
  return false;
}

QString Form::runKeyPress(const Info* info, const QString& chars, bool control) {
  QPointer<Form> self(this);
  QString out;
  const auto codePoints = chars.toUcs4();
  for (char32_t cp : codePoints) {
    const QString ch = QString::fromUcs4(&cp, 1);
    const int original = control ? static_cast<int>(cp) : plat::keyAsciiOf(ch);
    int code = original;
    if (keyPreview_) {
      Form_KeyPress(code);
      if (!self || dying_) return {};
    }
    if (code != 0 && info)
      if (auto* ev = handlers(*info)) {
        fire(ev->keyPress, info->index, code);
        if (!self || dying_) return {};
      }
    if (code == 0) continue;
    // A control key cannot become another key; a typed character can become another character.
    out += (code == original || control) ? ch : plat::charOfKeyAscii(code);
  }
  return out;
}

bool Form::handleInputMethod(QObject* target, QWidget* w, QInputMethodEvent* e) {
  if (e == resent_) return false;
  auto it = info_.find(w);
  if (it == info_.end()) return false;
  QPointer<Form> self(this);
  QPointer<QWidget> alive(w);
  auto gone = [&] { return !self || !alive || dying_; };
  const bool preedit = !e->preeditString().isEmpty();
  if (preedit && !it->second.composing) {
    // The composition begins: the box shows the preedit in place of its selection, and what it
    // held then is what a composition that commits nothing gives back.
    Info::Composition began{.text = textOf(w)};
    if (auto* line = lineEditOf(w); line && line->hasSelectedText()) {
      began.selectionStart = line->selectionStart();
      began.selectionLength = static_cast<int>(line->selectedText().size());
    }
    it->second.composing = began;
  }
  const bool composing = it->second.composing.has_value();
  // A number box, or a box keyed in digits, takes full-width digits as the digits: the key filters
  // judge those.
  QString out = e->commitString().isEmpty() ? QString() : enteredText(w, e->commitString());
  if (!out.isEmpty() && (keyPreview_ || (handlers(it->second) && handlers(it->second)->keyPress))) {
    out = runKeyPress(&it->second, out, false);
    if (gone()) return true;
  }
  if (!composing && out == e->commitString()) return false;
  const QString before = textOf(w);
  if (out == e->commitString()) {
    resent_ = e;
    QCoreApplication::sendEvent(target, e);
  } else {
    QInputMethodEvent copy(e->preeditString(), e->attributes());
    copy.setCommitString(out, e->replacementStart(), e->replacementLength());
    resent_ = &copy;
    QCoreApplication::sendEvent(target, &copy);
    e->setAccepted(copy.isAccepted());
  }
  resent_ = nullptr;
  if (gone() || !composing) return true;
  Info& info = info_.at(w);
  if (info.composing && !out.isEmpty() && textOf(w) != before) info.composing->committed = true;
  if (!preedit) endComposition(w);
  return true;
}

void Form::endComposition(QWidget* w) {
  Info& info = info_.at(w);
  if (!info.composing) return;
  const Info::Composition began = *info.composing;
  if (!began.committed && textOf(w) != began.text) restoreComposed(w, began);  // still held back
  info_.at(w).composing.reset();
  if (textOf(w) != began.text) dispatchChange(w);
}

void Form::restoreComposed(QWidget* w, const Info::Composition& began) {
  // The selection the preedit took goes back as an input method would put it back: setting the
  // text would reset the input method, which some take as the word to commit what they hold.
  const int start = began.selectionStart, length = began.selectionLength;
  if (QLineEdit* line = lineEditOf(w); line && length > 0) {
    const QString removed = began.text.mid(start, length);
    if (line->text() == began.text.left(start) + began.text.mid(start + length)) {
      QInputMethodEvent back(QString(), {{QInputMethodEvent::Selection, start, length, {}}});
      back.setCommitString(removed, start - line->cursorPosition(), 0);
      resent_ = &back;
      QCoreApplication::sendEvent(line, &back);
      resent_ = nullptr;
      if (line->text() == began.text) return;
    }
  }
  setTextOf(w, began.text);
}

bool Form::handleDrop(QWidget* w, QEvent* e) {
  const Info& info = info_.at(w);
  auto* ev = handlers(info);
  if (!ev || !ev->dropFiles) return false;
  // With a handler the control takes no drop of its own: files go to the handler, the rest nowhere.
  auto* de = static_cast<QDropEvent*>(e);
  QStringList paths;
  if (de->mimeData())
    for (const QUrl& url : de->mimeData()->urls())
      if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) {
    de->ignore();
    return true;
  }
  de->acceptProposedAction();
  if (e->type() == QEvent::Drop) fire(ev->dropFiles, info.index, paths);
  return true;
}

void Form::focusIn(QWidget* w, Qt::FocusReason reason) {
  if (reason == Qt::PopupFocusReason) return;  // a menu or drop-down closed
  if (reason == Qt::ActiveWindowFocusReason && keptFocus_ == w) {
    keptFocus_ = nullptr;  // the window is back; for the control nothing happened
    return;
  }
  if (keptFocus_ && keptFocus_ != w) {
    // The focus moved while the window was inactive: the control left then.
    QWidget* old = keptFocus_;
    keptFocus_ = nullptr;
    focusOut(old, Qt::OtherFocusReason);
    if (dying_) return;
  }
  const Info& info = info_.at(w);
  showFocusLook(w, true);
  if (statusFollowsFocus_) showStatus(w->toolTip());
  if (auto* ev = handlers(info)) fire(ev->gotFocus, info.index);
}

void Form::focusOut(QWidget* w, Qt::FocusReason reason) {
  if (reason == Qt::PopupFocusReason) return;  // a menu or drop-down opened
  // Qt has the input method commit what it composes before the focus moves; a composition it still
  // counts as running is over for the box all the same, which must report its changes again.
  QPointer<Form> self(this);
  endComposition(w);
  if (!self || dying_) return;
  const Info& info = info_.at(w);
  FocusLeave why = FocusLeave::InWindow;
  if (reason == Qt::ActiveWindowFocusReason) {
    keptFocus_ = w;
    why = FocusLeave::OtherWindow;
  } else {
    if (keptFocus_ == w) keptFocus_ = nullptr;
    showFocusLook(w, false);
  }
  if (auto* ev = handlers(info)) fire(ev->lostFocus, info.index, why);
}

void Form::showFocusLook(QWidget* w, bool focused) {
  const Info& info = info_.at(w);
  if (!highlightFocus_ || !isTextBox(info.kind) || (info.flags & NoHighlight)) return;
  setBackColor(w, focused ? g_focusColor : g_normalColor);
}

void Form::placeStatusBars() {
  for (QWidget* sb : statusBars_) sb->setGeometry(0, canvas_->height() - sb->height(), canvas_->width(), sb->height());
}

void Form::placeOnScreen() {
  if (placed_) return;
  placed_ = true;
  layout()->activate();
  if (spec_.border != Border::Sizable) adjustSize();
  QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  switch (spec_.position) {
    case StartPosition::Manual: move(px(spec_.left), px(spec_.top)); return;
    case StartPosition::CenterOwner:
      if (owner) {
        move(owner->geometry().center() - rect().center());
        return;
      }
      [[fallthrough]];
    case StartPosition::CenterScreen: {
      QScreen* s = owner ? owner->screen() : screen();
      if (s) move(s->availableGeometry().center() - rect().center());
      return;
    }
  }
}

bool Form::load() {
  if (loaded_) return true;
  loaded_ = true;
  ended_ = false;
  Form_Load();
  if (loaded_ && !ended_) nameFromNeighbours();
  return loaded_ && !ended_;
}

namespace {
// The show style the starting program (the launcher) handed over, taken once, by the first main
// window, so that windows shown later and programs started from this one show normally.
int takeStartStyle() {
  static bool taken = false;
  if (taken) return -1;
  taken = true;
  const QByteArray value = qgetenv(plat::kShowStyleEnv);
  qunsetenv(plat::kShowStyleEnv);
  bool ok = false;
  const int style = value.toInt(&ok);
  return ok && plat::isShowStyle(style) ? style : -1;
}
}  // namespace

bool Form::showForm() {
  if (!load()) return false;
  placeOnScreen();
  switch (parentWidget() ? -1 : takeStartStyle()) {
    case 0: break;  // hidden
    case 2: showMinimized(); break;
    case 3: showMaximized(); break;
    case 4:
      setAttribute(Qt::WA_ShowWithoutActivating);
      show();
      break;
    case 6:
      setAttribute(Qt::WA_ShowWithoutActivating);
      showMinimized();
      break;
    default: show(); break;
  }
  return loaded_ && !ended_;
}

void Form::showModal() {
  if (!load()) return;
  QEventLoop loop;
  connect(this, &Form::unloaded, &loop, &QEventLoop::quit);
  setWindowModality(Qt::ApplicationModal);
  placeOnScreen();
  show();
  if (loaded_ && !ended_) loop.exec();
}

bool Form::isDialog() const {
  return windowType() == Qt::Dialog || isModal() || spec_.border == Border::FixedDialog;
}

bool Form::unload() {
  if (!loaded_) return true;
  unloadMode_ = UnloadMode::Code;
  bool closed = close();
  unloadMode_ = UnloadMode::ControlBox;
  return closed || !loaded_;
}

void Form::endProgram(int code) {
  ended_ = true;
  loaded_ = false;
  hide();
  emit unloaded();
  QCoreApplication::exit(code);
}

void Form::closeEvent(QCloseEvent* e) {
  if (!loaded_ || ended_ || dying_) {
    e->accept();
    return;
  }
  const UnloadMode mode = unloadMode_;
  bool cancel = false;
  Form_QueryUnload(cancel, mode);
  if (!cancel) Form_Unload(cancel);
  if (cancel) {
    e->ignore();
    return;
  }
  e->accept();
  loaded_ = false;
  keptFocus_ = nullptr;
  placed_ = false;
  emit unloaded();
}

}  // namespace form
