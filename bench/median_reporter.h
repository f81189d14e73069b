#pragma once
// A console reporter that also keeps, for each benchmark, the median of each counter over its
// repetitions, so that a benchmark program can print the ratio of ours to its anchor at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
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

// A console reporter that keeps every repetition of every benchmark (the wall clock of an
// iteration, in seconds, in the order the repetitions ran), so that a program can print the ratio
// of two cases' medians with the spread of their repetitions' ratios, the k-th of one against the
// k-th of the other.
class RoundKeeper : public benchmark::ConsoleReporter {
 public:
  RoundKeeper() : ConsoleReporter(::isatty(::fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        rounds_[r.benchmark_name()].push_back(r.GetAdjustedRealTime() /
                                              benchmark::GetTimeUnitMultiplier(r.time_unit));
    ConsoleReporter::ReportRuns(runs);
  }
  // The median of a benchmark's repetitions; 0 when it did not run.
  double median(const std::string& name) const {
    auto it = rounds_.find(name);
    if (it == rounds_.end() || it->second.empty()) return 0.0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  struct Ratio {
    double median = 0, low = 0, high = 0;  // of the medians; the lowest and highest of the rounds
    std::size_t rounds = 0;
  };
  Ratio ratio(const std::string& ours, const std::string& anchor) const {
    Ratio r;
    const double a = median(anchor);
    if (a <= 0 || median(ours) <= 0) return r;
    r.median = median(ours) / a;
    const std::vector<double>& x = rounds_.at(ours);
    const std::vector<double>& y = rounds_.at(anchor);
    r.rounds = std::min(x.size(), y.size());
    for (std::size_t k = 0; k < r.rounds; ++k) {
      const double q = x[k] / y[k];
      r.low = k == 0 ? q : std::min(r.low, q);
      r.high = k == 0 ? q : std::max(r.high, q);
    }
    return r;
  }

 private:
  std::map<std::string, std::vector<double>> rounds_;
};

}  // namespace bench
