#include "platform/gui/ime.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWindow>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/gui/controls.h"

namespace form {
namespace {

// --- fcitx5 -------------------------------------------------------------------------------------

// fcitx5's controller acts on the input context that last had the focus, which is the box's once
// the focus has reached it. Its controller knows no katakana or half-width modes, so every "on"
// code means on. The call is not waited for, and it never starts fcitx5 through D-Bus activation:
// a clerk who runs another input method must not get a second one.
void fcitx5Switch(bool on) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/controller"),
                                                     QStringLiteral("org.fcitx.Fcitx.Controller1"),
                                                     on ? QStringLiteral("Activate") : QStringLiteral("Deactivate"));
  call.setAutoStartService(false);
  QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

class Fcitx5Switch : public InputMethodSwitch {
 public:
  void setOn(bool on) override {
    fcitx5Switch(on);
    // fcitx5's Qt frontend makes a window's input context when the window first has the focus and
    // tells fcitx5 of the focus only once the context is made; until then the call above reaches
    // the window before (a dialog's first box would stay as the window below it left the input
    // method). In a window's first moments the call is made again, while the box keeps the focus.
    QWindow* window = QGuiApplication::focusWindow();
    if (!window || window->property(kSeen).toBool()) return;
    window->setProperty(kSeen, true);
    QPointer<QWidget> box = QApplication::focusWidget();
    for (int ms : {50, 150, 300, 600, 1000})
      QTimer::singleShot(ms, window, [box, on] {
        if (box && QApplication::focusWidget() == box) fcitx5Switch(on);
      });
  }

 private:
  static constexpr char kSeen[] = "fcitx5ContextSeen";
};

// --- ibus ---------------------------------------------------------------------------------------

// ibus keeps one engine for the whole desktop and offers a program no way to open or close the
// conversion of its own input context: switching on selects the Japanese engine, switching off
// the keyboard layout, for every program, as the clerk's own switch key does under ibus. The
// daemon has a bus of its own, found as Qt's ibus plugin finds it.
QString ibusAddress() {
  if (QString a = qEnvironmentVariable("IBUS_ADDRESS"); !a.isEmpty()) return a;
  QString display = qEnvironmentVariable("DISPLAY");
  QString host = QStringLiteral("unix"), number = QStringLiteral("0");
  if (const int colon = display.lastIndexOf(u':'); colon >= 0) {
    if (colon > 0) host = display.left(colon);
    number = display.mid(colon + 1).section(u'.', 0, 0);
  } else if (QString wl = qEnvironmentVariable("WAYLAND_DISPLAY"); !wl.isEmpty()) {
    number = wl;
    host = QStringLiteral("unix-wayland");
  }
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
  QFile machineId(QStringLiteral("/etc/machine-id"));
  if (!machineId.open(QIODevice::ReadOnly)) {
    machineId.setFileName(QStringLiteral("/var/lib/dbus/machine-id"));
    if (!machineId.open(QIODevice::ReadOnly)) return {};
  }
  const QString id = QString::fromLatin1(machineId.readAll()).trimmed();
  QFile file(config + QStringLiteral("/ibus/bus/") + id + u'-' + host + u'-' + number);
  if (!file.open(QIODevice::ReadOnly)) return {};
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(QStringLiteral("IBUS_ADDRESS="))) return line.mid(13);
  }
  return {};
}

// An engine description as the daemon sends it: a variant holding the serialized IBusEngineDesc,
// (type name, attachments, name, long name, description, language, ...).
struct Engine {
  QString name, language;
};
Engine engineOf(const QVariant& v) {
  QVariant inner = v;
  if (inner.canConvert<QDBusVariant>()) inner = inner.value<QDBusVariant>().variant();
  if (!inner.canConvert<QDBusArgument>()) return {};
  const QDBusArgument arg = inner.value<QDBusArgument>();
  if (arg.currentType() != QDBusArgument::StructureType) return {};
  QString type, longName, description;
  Engine e;
  arg.beginStructure();
  arg >> type;
  arg.beginMap();  // attachments, unused
  while (!arg.atEnd()) {
    arg.beginMapEntry();
    QString key;
    QDBusVariant value;
    arg >> key >> value;
    arg.endMapEntry();
  }
  arg.endMap();
  arg >> e.name >> longName >> description >> e.language;
  while (!arg.atEnd()) arg.asVariant();  // the remaining fields
  arg.endStructure();
  return e;
}
std::vector<Engine> enginesOf(const QVariant& v) {
  std::vector<Engine> out;
  if (!v.canConvert<QDBusArgument>()) return out;
  const QDBusArgument arg = v.value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant one;
    arg >> one;
    if (Engine e = engineOf(one.variant()); !e.name.isEmpty()) out.push_back(e);
  }
  arg.endArray();
  return out;
}

class IbusSwitch : public InputMethodSwitch {
 public:
  // Made as the program starts (its first focus, or a box given a mode before it): the engine in
  // use then is the clerk's, and an "on" box returns to it even when the clerk has switched to the
  // keyboard layout before any box of the program switched anything.
  IbusSwitch() {
    if (connect()) remember(engineOf(property(QStringLiteral("GlobalEngine"))).name);
  }
  void setOn(bool on) override {
    if (!connect()) return;
    const QString current = engineOf(property(QStringLiteral("GlobalEngine"))).name;
    const bool currentIsLayout = isLayout(current);
    // The engines the clerk set up; for a first switch on, when they name no Japanese engine,
    // the Japanese engines installed.
    QStringList engines;
    for (const Engine& e : enginesOf(property(QStringLiteral("ActiveEngines")))) engines << e.name;
    const bool known = std::any_of(engines.begin(), engines.end(),
                                   [](const QString& e) { return !e.startsWith(QStringLiteral("xkb:")); });
    if (on && !known && engine_.isEmpty() && currentIsLayout)
      for (const Engine& e : enginesOf(property(QStringLiteral("Engines"))))
        if (e.language == u"ja" && !e.name.startsWith(QStringLiteral("xkb:"))) engines << e.name;
    remember(current);
    const QString next = ibus::engineFor(on, current, on ? engine_ : layout_, engines);
    if (next.isEmpty()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("SetGlobalEngine"));
    call << next;
    bus_->call(call, QDBus::NoBlock);
  }
  ~IbusSwitch() override {
    if (bus_) QDBusConnection::disconnectFromBus(kConnection);
  }

 private:
  static constexpr auto kService = "org.freedesktop.IBus";
  static constexpr auto kPath = "/org/freedesktop/IBus";
  static constexpr auto kConnection = "turnaround-ibus-switch";
  // The daemon answers in microseconds; a daemon that hangs must not hold up the window for long.
  static constexpr int kTimeoutMs = 300;

  static bool isLayout(const QString& engine) { return engine.startsWith(QStringLiteral("xkb:")); }
  void remember(const QString& engine) {
    if (!engine.isEmpty()) (isLayout(engine) ? layout_ : engine_) = engine;
  }

  bool connect() {
    if (bus_ && bus_->isConnected()) return true;
    bus_.reset();
    QDBusConnection::disconnectFromBus(kConnection);
    const QString address = ibusAddress();
    if (address.isEmpty()) return false;
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, kConnection));
    return bus_->isConnected();
  }
  QVariant property(const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(kService) << name;
    QDBusMessage reply = bus_->call(get, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
  }

  std::unique_ptr<QDBusConnection> bus_;
  QString engine_, layout_;  // the last Japanese engine and keyboard layout seen in use
};

class NoSwitch : public InputMethodSwitch {
 public:
  void setOn(bool) override {}
};

// --- the focus ----------------------------------------------------------------------------------

// A box in mode 3 answers the input method's question whether it takes input with no, after its
// own answer: Qt's text boxes answer that question themselves and ignore the widget attribute.
// The input method plugins then pass every key to the box untouched and show nothing there.
class InputMethodRefusal : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::InputMethodQuery) return false;
    auto* query = static_cast<QInputMethodQueryEvent*>(e);
    obj->event(e);  // the box's own answers (cursor, hints, ...)
    if (query->queries() & Qt::ImEnabled) query->setValue(Qt::ImEnabled, false);
    query->accept();
    return true;
  }
};

// The mode of the focus widget, or of the drop-down whose edit field has the focus.
int focusedMode(QWidget* w) {
  if (!w) return 0;
  if (int mode = imeMode(w)) return mode;
  auto* combo = qobject_cast<QComboBox*>(w->parentWidget());
  return combo ? imeMode(combo) : 0;
}

// Carries out the mode of whatever box has the focus, in every window of the program: Qt tells
// the input method about a new focus only after the focus events, and fcitx5's controller acts on
// the input context focused last, so the mode is carried out from the event loop once the focus
// change is complete. Coming back from a dialog or another program gives the mode again, as the
// box's own focus handler does not run then.
class FocusFollower : public QObject {
 public:
  // One for the application, made with it and gone with it.
  static FocusFollower& instance() {
    static QPointer<FocusFollower> f;
    if (!f) f = new FocusFollower(qApp);
    return *f;
  }
  void schedule() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { apply(); }, Qt::QueuedConnection);
  }

 private:
  explicit FocusFollower(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (!now) return;
      // The switch is made at the program's first focus whatever the box's mode, before the clerk
      // can press a key there: a first box that leaves the input method alone (a number typed with
      // the keyboard layout selected by hand) must not make the layout the engine the program starts on.
      inputMethodSwitch();
      schedule();
    });
  }
  void apply() {
    pending_ = false;
    // The input method plugin reads the box's answers again (a mode set while the box had the
    // focus already). Not from inside the focus events: the plugins do not expect it there.
    QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
    switch (imeSwitchOf(focusedMode(QApplication::focusWidget()))) {
      case ImeSwitch::On: inputMethodSwitch().setOn(true); break;
      case ImeSwitch::Off: inputMethodSwitch().setOn(false); break;
      case ImeSwitch::Leave: break;
    }
  }
  bool pending_ = false;
};

// The focus is followed from the program's start, not only from its first box with a mode: a
// program may give its boxes their modes only as they get the focus. Queued, since the startup
// functions run while the application object is still being made.
void followFocusFromStart() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) FocusFollower::instance();
      },
      Qt::QueuedConnection);
}
Q_COREAPP_STARTUP_FUNCTION(followFocusFromStart)

std::unique_ptr<InputMethodSwitch>& currentSwitch() {
  static std::unique_ptr<InputMethodSwitch> s;
  return s;
}

}  // namespace

ImeSwitch imeSwitchOf(int mode) {
  switch (mode) {
    case 1:
    case 4:
    case 5:
    case 6:
    case 7: return ImeSwitch::On;
    case 2:
    case 3:
    case 8: return ImeSwitch::Off;
    default: return ImeSwitch::Leave;
  }
}

std::unique_ptr<InputMethodSwitch> sessionInputMethodSwitch() {
  // Qt takes the first plugin that QT_IM_MODULE names, and no input method when it names none.
  const QString module = qEnvironmentVariable("QT_IM_MODULE").section(u';', 0, 0).trimmed().toLower();
  if (module == u"fcitx" || module == u"fcitx5") return std::make_unique<Fcitx5Switch>();
  if (module == u"ibus") return std::make_unique<IbusSwitch>();
  return std::make_unique<NoSwitch>();
}

InputMethodSwitch& inputMethodSwitch() {
  auto& s = currentSwitch();
  if (!s) s = sessionInputMethodSwitch();
  return *s;
}

std::unique_ptr<InputMethodSwitch> replaceInputMethodSwitch(std::unique_ptr<InputMethodSwitch> next) {
  std::unique_ptr<InputMethodSwitch> old = std::move(currentSwitch());
  currentSwitch() = std::move(next);
  return old;
}

void followImeMode(QWidget* box, int mode) {
  if (!box || !qApp) return;
  // The switch is made with the first box that has a mode, as the program's first window is built:
  // the engine in use then is the one the clerk uses.
  inputMethodSwitch();
  QList<QWidget*> targets{box};
  if (auto* c = qobject_cast<QComboBox*>(box); c && c->lineEdit()) targets.append(c->lineEdit());
  for (QWidget* t : targets) {
    InputMethodRefusal* refusal = nullptr;
    for (QObject* child : t->children())  // no meta-object of its own: qobject_cast cannot tell it
      if (auto* r = dynamic_cast<InputMethodRefusal*>(child)) refusal = r;
    if (imeLocked(mode) && !refusal) t->installEventFilter(new InputMethodRefusal(t));
    if (!imeLocked(mode) && refusal) delete refusal;
  }
  FocusFollower& follower = FocusFollower::instance();
  if (targets.contains(QApplication::focusWidget())) follower.schedule();
}

namespace ibus {

QString engineFor(bool on, const QString& current, const QString& remembered, const QStringList& engines) {
  auto isLayout = [](const QString& e) { return e.startsWith(QStringLiteral("xkb:")); };
  if (!current.isEmpty() && isLayout(current) != on) return {};  // already as asked
  if (!remembered.isEmpty() && isLayout(remembered) != on) return remembered;
  for (const QString& e : engines)
    if (isLayout(e) != on) return e;
  // Nothing known of the clerk's keyboard: the Japanese layout, as these programs' clerks type on.
  return on ? QString() : QStringLiteral("xkb:jp::jpn");
}

}  // namespace ibus

}  // namespace form
