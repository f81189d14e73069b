#include "management/folder_browse.h"

#include <QFileDialog>
#include <QPointer>
#include <QUrl>

#include "common/foundation/fileio.h"
#include "platform/gui/accessible.h"

namespace {

BrowseFolderHook& browseHook() {
  static BrowseFolderHook h;
  return h;
}

}  // namespace

void setBrowseFolderHook(BrowseFolderHook hook) { browseHook() = std::move(hook); }

QFileDialog* makeBrowseFolderDialog(QWidget* owner, const QString& startFolder) {
  auto* dialog = new QFileDialog(owner, QStringLiteral("フォルダを選択して下さい。"), startFolder);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOptions(QFileDialog::ShowDirsOnly);
  dialog->setSupportedSchemes({QStringLiteral("file")});
  // A file named in the box opens its folder with its name in the dialog's name box, as Qt's own
  // folder chooser does.
  if (bool isFile = false; !startFolder.isEmpty() && Fnc_PathExists(startFolder.toStdString(), isFile) && isFile)
    dialog->selectFile(startFolder.section(QLatin1Char('/'), -1));
  form::nameFileDialogBoxes(dialog);
  return dialog;
}

bool Fnc_BrowseFolder(QWidget* owner, QString& folder) {
  QString start = folder.trimmed();
  bool isFile = false;
  if (start.isEmpty() || !Fnc_PathExists(start.toStdString(), isFile)) start.clear();

  std::optional<QString> chosen;
  if (auto& hook = browseHook()) {
    chosen = hook(owner, start);
  } else {
    // Closing the owner while the dialog waits deletes the dialog with it.
    QPointer<QFileDialog> dialog = makeBrowseFolderDialog(owner, start);
    if (dialog->exec() == QDialog::Accepted && dialog) {
      const QUrl url = dialog->selectedUrls().value(0);
      const QString dir = url.isLocalFile() || url.isEmpty() ? url.toLocalFile() : url.toString();
      if (!dir.isEmpty()) chosen = dir;
    }
    delete dialog;
  }
  if (!chosen || chosen->isEmpty()) return false;
  QString path = *chosen;
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  folder = path;
  return true;
}
