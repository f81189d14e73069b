#pragma once
// SFrm2_Menu, the launcher's window: a grid of up to 50 buttons built from the loaded menu, its
// title and the number box. A button's click, Enter on it or Enter in the number box runs the item:
// a sub-menu is loaded, "EXIT" closes the launcher, a program is refreshed from the update folder
// and started directly with the item's window style.
#include <QString>
#include <cstdint>

#include "platform/gui/form.h"

class QLineEdit;
class QPushButton;

inline constexpr const char* kMsgCannotRun = "アプリケーションを実行できませんでした。";
inline constexpr const char* kMsgNotRegistered = "アプリケーションが登録されていません。";
inline constexpr const char* kMsgMenuUnreadable = "メニュー設定ファイルが読み込めませんでした。";
inline constexpr const char* kMsgAlreadyRunning = "メニューはすでに起動されています。\r\n同時に二つは起動できません。";
inline constexpr const char* kMsgReallyQuit = "本当に終了しますか？";

class SFrm2_Menu : public form::Form {
  Q_OBJECT
 public:
  // suffix: the command-line arguments, which select the start menu. instanceKey: the
  // single-instance key (empty: the executable's path).
  explicit SFrm2_Menu(const QString& suffix = {}, const QString& instanceKey = {});

  bool MenuINIT();
  void MakeMenu();
  void RunApps(const QString& StrPara_Index);

  const QString& menuSuffix() const { return suffix_; }
  QPushButton* button(int index) const;
  QLineEdit* numberBox() const;

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;
  void showEvent(QShowEvent* e) override;

 private:
  void runEntry(int index, bool updateCopy);
  bool startProgram(int index);
  void message(const char* text);
  int cellCount() const;
  int unitX(std::int64_t units) const;
  int unitY(std::int64_t units) const;
  void placeWindow();

  QString suffix_, instanceKey_;
  bool closeWithoutQuestion_ = false;
  bool placeWanted_ = false;
  QPoint wantedPos_;
  std::uint32_t savedColor_ = 0;
};
