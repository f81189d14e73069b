#pragma once
// The About box every program but the launcher shows from its help menu ("バージョン情報(&V)..."),
// and the program icon that main windows and the About box take.
//
//   SFrm_About about(this);   // owner: the main window
//   about.showModal();
//
// The program's own version information is the application's name and version
// (QCoreApplication::setApplicationName("Tarnwick"), setApplicationVersion("3.0.1") in main); the
// numbers in Version.INI of the program folder ([Version] Major, Minor, Revision) win over it part
// by part.
#include <QIcon>
#include <QString>

#include "platform/gui/form.h"

// The caption of the program's main window, saved when that window loads. The About box builds its
// caption from it (the program's title while it is blank).
extern QString Gbl_AppTitle;

// The program icon: the application's window icon (QApplication::setWindowIcon at start), or the
// suite's generic one when the program set none. Main windows take it when they load; there is
// nothing to unload.
QIcon SFrm_Icon();

// Shown by the About box and opened by its link.
inline constexpr char kContactMailAddress[] = "support@turnaround.example";
inline constexpr char kLegalNotice[] = "Copyright (C) Wexhollow. All rights reserved.";

class SFrm_About : public form::Form {
  Q_OBJECT
 public:
  explicit SFrm_About(QWidget* owner = nullptr);

 protected:
  void Form_Load() override;

 private:
  void StartSysInfo();
};
