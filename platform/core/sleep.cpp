/*
 * Pauses the calling thread, unless a stored hook takes the call.
 */
#include "platform/core/sleep.h"

#include <chrono>
#include <thread>

namespace plat {
namespace {
std::function<void(int)>& hook() {
  // Built on first use, so it is ready even during static initialisation.
  static std::function<void(int)> h;
  return h;
}
}  // namespace

void sleepMs(int ms) {
  if (auto& h = hook()) {
    h(ms);
    return;
  }
  // Zero or less returns at once; a hook still receives such values.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void setSleepHook(std::function<void(int)> h) { hook() = std::move(h); }

}  // namespace plat
