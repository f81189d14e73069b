#include "platform/core/program_idle.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace plat {

namespace {

std::mutex g_mutex;
std::vector<void (*)()>& procedures() {
  static std::vector<void (*)()> list;
  return list;
}
thread_local bool t_running = false;

}  // namespace

void atIdle(void (*procedure)()) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& list = procedures();
  if (std::find(list.begin(), list.end(), procedure) == list.end()) list.push_back(procedure);
}

void runIdle() {
  if (t_running) return;
  std::vector<void (*)()> list;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    list = procedures();
  }
  t_running = true;
  for (auto* procedure : list) procedure();
  t_running = false;
}

}  // namespace plat
