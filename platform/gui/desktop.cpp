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
  return QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
}

bool openWithDesktop(const QString& pathOrUrl) {
  DesktopCall call;
  call.kind = DesktopCall::Kind::Open;
  call.url = desktopUrl(pathOrUrl);
  if (auto& h = hook()) return h(call);
  return QDesktopServices::openUrl(call.url);
}

bool startDetached(const QString& program, const QStringList& args, const QString& workingDir) {
  DesktopCall call;
  call.kind = DesktopCall::Kind::Start;
  call.program = program;
  call.args = args;
  call.workingDir = workingDir;
  if (auto& h = hook()) return h(call);
  return QProcess::startDetached(program, args, workingDir);
}

void pumpEvents(bool excludeUserInput) {
  QCoreApplication::processEvents(excludeUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

}  // namespace plat
