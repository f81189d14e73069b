/*
 * Sends a box to the first taker in a fixed order: the hook, the log file, the presenter, and last
 * stderr. The hook and the presenter choose the answer themselves; the other two give the default
 * button's. Hook, presenter and title live in function-local statics, made at first use, so they
 * can be set during static initialisation too.
 */
#include "platform/core/msgbox.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace plat {
namespace {
MessageBoxPresenter& presenter() {
  static MessageBoxPresenter p;
  return p;
}
MessageBoxPresenter& hook() {
  static MessageBoxPresenter h;
  return h;
}
std::string& title() {
  static std::string t;
  return t;
}

// An index that fits no button counts as the first: YesNoCancel gives No for 1, Cancel for 2 and
// Yes for 5.
MsgResult defaultAnswer(const MessageBoxCall& c) {
  switch (c.buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::OkCancel: return c.defaultButton == 1 ? MsgResult::Cancel : MsgResult::Ok;
    case MsgButtons::YesNo: return c.defaultButton == 1 ? MsgResult::No : MsgResult::Yes;
    case MsgButtons::YesNoCancel:
      return c.defaultButton == 2 ? MsgResult::Cancel : c.defaultButton == 1 ? MsgResult::No : MsgResult::Yes;
    case MsgButtons::AbortRetryIgnore:
      return c.defaultButton == 2 ? MsgResult::Ignore : c.defaultButton == 1 ? MsgResult::Retry : MsgResult::Abort;
    case MsgButtons::RetryCancel: return c.defaultButton == 1 ? MsgResult::Cancel : MsgResult::Retry;
  }
  return MsgResult::Ok;
}

// Tests that start a real program on a prepared folder read what it showed from this file.
bool logToFile(const MessageBoxCall& c) {
  const char* path = std::getenv(kMessageLogEnv);
  if (!path || !*path) return false;
  if (std::FILE* f = std::fopen(path, "ab")) {
    std::fprintf(f, "%d\t%s\x1e", static_cast<int>(c.icon), c.text.c_str());
    std::fclose(f);
  }
  // True even if the file could not be opened: the variable alone decides that no presenter is
  // asked.
  return true;
}
}  // namespace

MsgResult msgBox(const MessageBoxCall& call) {
  // Copied so that the title can be filled in; hook and presenter both get the completed call.
  MessageBoxCall c = call;
  if (c.title.empty()) c.title = title();
  if (auto& h = hook()) return h(c);
  if (logToFile(c)) return defaultAnswer(c);
  if (auto& p = presenter()) return p(c);
  std::cerr << c.text << std::endl;
  return defaultAnswer(c);
}

void setMessageBoxPresenter(MessageBoxPresenter p) { presenter() = std::move(p); }
void setMessageBoxHook(MessageBoxPresenter h) { hook() = std::move(h); }
void setAppTitle(const std::string& t) { title() = t; }
const std::string& appTitle() { return title(); }

}  // namespace plat
