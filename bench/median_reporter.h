#pragma once
// A console reporter that also keeps, for each benchmark, the median of each counter over its
// repetitions, so that a benchmark program can print the ratio of ours to its anchor at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  static constexpr const char* kCpuSeconds = "cpu_seconds";
  // Colours only on a terminal, so that the figures can be filtered from a pipe.
  explicit MedianKeeper(std::string counter)
      : ConsoleReporter(::isatty(::fileno(stdout)) ? OO_Defaults : OO_Tabular), counter_(std::move(counter)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        for (const auto& [name, c] : r.counters) medians_[name][r.benchmark_name()] = c;
        // The process's CPU time per iteration in seconds, beside counters kept on the wall clock.
        medians_[kCpuSeconds][r.benchmark_name()] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median of the first benchmark whose name starts with the prefix; 0 when none ran.
  double median(const std::string& prefix) const { return median(prefix, counter_); }
  // The same for another counter.
  double median(const std::string& prefix, const std::string& counter) const {
    auto of = medians_.find(counter);
    if (of == medians_.end()) return 0.0;
    for (const auto& [name, v] : of->second)
      if (name.rfind(prefix, 0) == 0) return v;
    return 0.0;
  }

 private:
  std::string counter_;
  std::map<std::string, std::map<std::string, double>> medians_;  // counter, benchmark
};

}  // namespace bench
