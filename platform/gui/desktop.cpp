/*
 * Packs each open or start request into a DesktopCall and offers it to the installed hook, falling
 * back to Qt when the hook is empty. The call is filled in before the hook is consulted, so a hook
 * sees the resolved URL or the full start request.
 */
#include "platform/gui/desktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace plat {
namespace {
DesktopHook& hook() {
  static DesktopHook h;
  return h;
}
}  // namespace

void setDesktopHook(DesktopHook h) { hook() = std::move(h); }

QUrl desktopUrl(const QString& pathOrUrl) {
  // A scheme is two or more letters before ':' (a single letter would be a drive, not a scheme).
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  if (scheme.match(pathOrUrl).hasMatch()) return QUrl(pathOrUrl);
  // A relative path resolves against the current directory at the time of the call.
  return QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
}

bool openWithDesktop(const QString& pathOrUrl) {
  DesktopCall call;
  call.kind = DesktopCall::Kind::Open;
  call.url = desktopUrl(pathOrUrl);
  if (auto& h = hook()) return h(call);
  return QDesktopServices::openUrl(call.url);
}

bool isShowStyle(int style) { return style >= 0 && style <= 6 && style != 5; }

bool startDetached(const QString& program, const QStringList& args, const QString& workingDir, int showStyle) {
  // -1 means no style and would fail isShowStyle, so it is let through first; 5 or 7 returns false
  // before even the hook runs.
  if (showStyle != -1 && !isShowStyle(showStyle)) return false;
  DesktopCall call;
  call.kind = DesktopCall::Kind::Start;
  call.program = program;
  call.args = args;
  call.workingDir = workingDir;
  call.showStyle = showStyle;
  if (auto& h = hook()) return h(call);
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  p.setWorkingDirectory(workingDir);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // 0 is a real style, hence >= 0. Without one, an inherited variable is removed so the child
  // cannot take a style meant for this program.
  if (showStyle >= 0)
    env.insert(QString::fromLatin1(kShowStyleEnv), QString::number(showStyle));
  else
    env.remove(QString::fromLatin1(kShowStyleEnv));
  p.setProcessEnvironment(env);
  return p.startDetached();
}

bool startDetached(const QString& program, const QStringList& args, const QString& workingDir) {
  return startDetached(program, args, workingDir, -1);
}

void pumpEvents(bool excludeUserInput) {
  // Handlers run inside this call, so the caller's state may have changed when it returns.
  QCoreApplication::processEvents(excludeUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

}  // namespace plat
