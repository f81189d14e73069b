/*
 * Answers message boxes through a hook that lives as long as the recorder: each call is logged,
 * then gets the next queued answer or the fallback.
 */
#pragma once
// Answers message boxes in tests and remembers what was shown.
#include <deque>
#include <vector>

#include "platform/core/msgbox.h"

namespace testsupport {

class MessageBoxRecorder {
 public:
  MessageBoxRecorder() {
    // The hook holds this object's address, hence no copying.
    plat::setMessageBoxHook([this](const plat::MessageBoxCall& c) {
      shown.push_back(c);
      if (!answers.empty()) {
        auto a = answers.front();
        answers.pop_front();
        return a;
      }
      return fallback;
    });
  }
  // Clears the hook instead of putting back an earlier one, so recorders cannot be nested.
  ~MessageBoxRecorder() { plat::setMessageBoxHook({}); }
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  std::vector<plat::MessageBoxCall> shown;
  std::deque<plat::MsgResult> answers;  // taken in order; then `fallback`
  plat::MsgResult fallback = plat::MsgResult::Ok;

  // The pointer goes stale when another box is recorded.
  const plat::MessageBoxCall* last() const { return shown.empty() ? nullptr : &shown.back(); }
  bool sawText(const std::string& text) const {
    for (const auto& c : shown)
      if (c.text == text) return true;
    return false;
  }
};

}  // namespace testsupport
