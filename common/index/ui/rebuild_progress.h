#pragma once
// A rebuild's progress on a window: the label shows the text, the bar the record, and the
// window's pending events run once per record.
#include "common/index/rebuild.h"

class QLabel;
class QProgressBar;

class WindowRebuildProgress : public RebuildProgress {
 public:
  WindowRebuildProgress(QLabel* label, QProgressBar* bar) : label_(label), bar_(bar) {}
  void setCaption(const std::string& text) override;
  void setRange(int min, int max) override;
  void setValue(int value) override;
  void processEvents() override;

 private:
  QLabel* label_;
  QProgressBar* bar_;
};
