#pragma once
// What a rebuild shows, recorded for tests; `onEvents` runs where the window would process its
// events (a test may set the stop flag there).
#include <functional>
#include <string>
#include <vector>

#include "common/index/rebuild.h"

namespace testsupport {

struct RebuildRecorder : RebuildProgress {
  std::vector<std::string> captions;
  std::vector<int> values;
  int min = -1, max = -1;
  std::function<void(int record)> onEvents;
  void setCaption(const std::string& text) override { captions.push_back(text); }
  void setRange(int lo, int hi) override { min = lo, max = hi; }
  void setValue(int value) override { values.push_back(value); }
  void processEvents() override {
    if (onEvents) onEvents(values.empty() ? 0 : values.back());
  }
};

}  // namespace testsupport
