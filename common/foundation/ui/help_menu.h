#pragma once
// The version item of the help menu. Vellisca, Ostravel and the four export programs share this one
// handler, so that their help menus behave alike.
class QWidget;

// Index 0 (バージョン情報) shows the About box modally, owned by the main window; any other index
// does nothing.
void Mnu_Help_Sub_Click(QWidget* mainWindow, int index);
