#pragma once
// A list of procedures that the pieces holding files register for a moment of the program (its
// idle moments, its end), each once however often it is registered; safe from any thread.
#include <algorithm>
#include <mutex>
#include <vector>

namespace plat {

class ProcedureList {
 public:
  void add(void (*procedure)()) {
    std::lock_guard<std::mutex> lock(m_);
    if (std::find(list_.begin(), list_.end(), procedure) == list_.end()) list_.push_back(procedure);
  }
  // The procedures in the order they were registered; `forget` empties the list.
  std::vector<void (*)()> get(bool forget) {
    std::lock_guard<std::mutex> lock(m_);
    if (!forget) return list_;
    std::vector<void (*)()> list;
    list.swap(list_);
    return list;
  }

 private:
  std::mutex m_;
  std::vector<void (*)()> list_;
};

}  // namespace plat
