#pragma once
// The one pause the suite makes (the retry wait). Tests replace it to count attempts without
// depending on the wall clock.
#include <functional>

namespace plat {

void sleepMs(int ms);
// Replaces the pause; an empty function restores the real one.
void setSleepHook(std::function<void(int)> hook);

}  // namespace plat
