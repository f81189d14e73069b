#pragma once
// A console reporter that also keeps, for each benchmark, the median of one counter over its
// repetitions, so that a benchmark program can print the ratio of ours to its anchor at the end.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  explicit MedianKeeper(std::string counter) : counter_(std::move(counter)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find(counter_);
      if (it != r.counters.end() && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians_[r.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median of the first benchmark whose name starts with the prefix; 0 when none ran.
  double median(const std::string& prefix) const {
    for (const auto& [name, v] : medians_)
      if (name.rfind(prefix, 0) == 0) return v;
    return 0.0;
  }

 private:
  std::string counter_;
  std::map<std::string, double> medians_;
};

}  // namespace bench
