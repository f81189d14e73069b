#pragma once
// "検索キー再構築": the clerk ticks the kinds whose search keys to rebuild (products, customers,
// slips) and presses 再構築. Each ticked kind is rebuilt in that order by its rebuild run, which
// empties the kind's index files and fills them again under the kind's write lock; the window shows
// the run's progress and lets the clerk stop it by closing the window (a stop question first).
// While a run goes on, a second start, a change of the ticks and closing are held off.
#include <cstdint>

#include "platform/gui/form.h"

// True while the rebuild window runs rebuilds.
extern std::int16_t Gbl_ReNewBusy;

class SFrm_Sub10 : public form::Form {
 public:
  explicit SFrm_Sub10(QWidget* owner = nullptr);
  // Shows the window modally over `owner` and returns when it has closed.
  static void open(QWidget* owner);

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(bool& cancel) override;

 private:
  bool Fnc_SetFKeyDisp();
  void Command2_Click(int index);
  // How one kind's run ended: done (or left alone, its lock held by another program, which is
  // told), failed without a word, or ended on damage it told the clerk of.
  enum class KindEnd { Done, Failed, DamageTold };
  KindEnd rebuildKind(int kind);
  void setRunning(bool running);

  bool fileOpen_ = false;
};
