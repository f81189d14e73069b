#pragma once
// The management program's folder-browse dialog, through which the clerk picks the data folder and
// the backup folder.
#include <QString>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

// The folder-browse dialog ("フォルダを選択して下さい。"), opening on `folder` when it names an
// existing folder or file. True with the chosen folder in `folder` (no trailing '/' but for the root);
// false, `folder` unchanged, when the user cancels.
bool Fnc_BrowseFolder(QWidget* owner, QString& folder);

// That dialog over `owner`, opening on `startFolder` (empty: the dialog's own choice), made but not
// shown: the window checks open the very dialog the clerk meets. Owned by `owner` when it has one.
QFileDialog* makeBrowseFolderDialog(QWidget* owner, const QString& startFolder);

// Replaces the dialog (tests): the hook gets the owner and the folder the dialog would open on (empty:
// none) and answers the chosen folder or nullopt for a cancel. An empty hook restores the dialog.
using BrowseFolderHook = std::function<std::optional<QString>(QWidget* owner, const QString& startFolder)>;
void setBrowseFolderHook(BrowseFolderHook hook);
