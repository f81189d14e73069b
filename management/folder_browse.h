#pragma once
// The management program's folder-browse dialog, through which the clerk picks the data folder and
// the backup folder.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The folder-browse dialog ("フォルダを選択して下さい。"), opening on `folder` when it names an
// existing folder or file. True with the chosen folder in `folder` (no trailing '/' but for the root);
// false, `folder` unchanged, when the user cancels.
bool Fnc_BrowseFolder(QWidget* owner, QString& folder);

// Replaces the dialog (tests): the hook gets the owner and the folder the dialog would open on (empty:
// none) and answers the chosen folder or nullopt for a cancel. An empty hook restores the dialog.
using BrowseFolderHook = std::function<std::optional<QString>(QWidget* owner, const QString& startFolder)>;
void setBrowseFolderHook(BrowseFolderHook hook);
