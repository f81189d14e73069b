#include "platform/core/program_end.h"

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

}  // namespace

void atProgramEnd(void (*procedure)()) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& list = procedures();
  if (std::find(list.begin(), list.end(), procedure) == list.end()) list.push_back(procedure);
}

void runProgramEnd() {
  std::vector<void (*)()> list;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    list.swap(procedures());
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
}

}  // namespace plat
