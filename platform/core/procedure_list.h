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
  // The procedure registered `i`-th, or none past the last: read afresh at every step, so that a
  // procedure may register another while the list is run, and running it allocates nothing (the
  // idle procedures run at every turn of the event loop).
  void (*at(std::size_t i))() {
    std::lock_guard<std::mutex> lock(m_);
    return i < list_.size() ? list_[i] : nullptr;
  }
  // The procedures in the order they were registered, the list left empty.
  std::vector<void (*)()> take() {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<void (*)()> list;
    list.swap(list_);
    return list;
  }

 private:
  std::mutex m_;
  std::vector<void (*)()> list_;
};

}  // namespace plat
