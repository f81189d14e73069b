#include "management/folder_browse.h"

#include <QFileDialog>

#include "common/foundation/fileio.h"

namespace {

BrowseFolderHook& browseHook() {
  static BrowseFolderHook h;
  return h;
}

}  // namespace

void setBrowseFolderHook(BrowseFolderHook hook) { browseHook() = std::move(hook); }

bool Fnc_BrowseFolder(QWidget* owner, QString& folder) {
  QString start = folder.trimmed();
  bool isFile = false;
  if (start.isEmpty() || !Fnc_PathExists(start.toStdString(), isFile)) start.clear();

  std::optional<QString> chosen;
  if (auto& hook = browseHook()) {
    chosen = hook(owner, start);
  } else {
    QString dir = QFileDialog::getExistingDirectory(owner, QStringLiteral("フォルダを選択して下さい。"), start,
                                                    QFileDialog::ShowDirsOnly);
    if (!dir.isEmpty()) chosen = dir;
  }
  if (!chosen || chosen->isEmpty()) return false;
  QString path = *chosen;
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  folder = path;
  return true;
}
