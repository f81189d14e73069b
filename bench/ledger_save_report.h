#pragma once
// The run and the report the ledger save benchmarks share (bench_customersave, bench_productsave):
// every case's repetitions interleaved in a random order with the other cases' and the anchor's,
// so that the shared machine's other users weigh on all alike, each after a second untimed on both
// sides; then, per workload and flush
// setting, the cost at 100k over the cost at 10k and ours over SQLite at 100k, each the ratio of
// the medians with the lowest and highest ratio of the repetitions taken pairwise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/median_reporter.h"

namespace bench {

enum LedgerWorkload { kRealistic = 0, kBest = 1, kWorst = 2 };
inline constexpr const char* kLedgerWorkloadNames[] = {"realistic", "best", "worst"};

// A save benchmark's folder is opened again before every save (outside the timing), as a program
// just started finds it, where LEDGERSAVE_REOPEN=1.
inline bool reopenEverySave() {
  const char* v = std::getenv("LEDGERSAVE_REOPEN");
  return v && std::strcmp(v, "1") == 0;
}

// ours: "BM_SaveNewProduct", anchor: "BM_SqliteSaveNewProduct", sizeArg: "products", what:
// "product save".
inline int runLedgerSaveBenchmarks(int argc, char** argv, const char* ours, const char* anchor, const char* sizeArg,
                                   const char* what) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char repetitions[] = "--benchmark_repetitions=5";
  char warmUp[] = "--benchmark_min_warmup_time=1";
  auto given = [&](const char* flag) {
    return std::any_of(args.begin() + 1, args.end(), [&](const char* a) { return std::strstr(a, flag) != nullptr; });
  };
  if (!given("random_interleaving")) args.insert(args.begin() + 1, interleave);
  if (!given("repetitions")) args.insert(args.begin() + 1, repetitions);
  if (!given("warmup")) args.insert(args.begin() + 1, warmUp);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RoundKeeper rounds;
  benchmark::RunSpecifiedBenchmarks(&rounds);
  auto name = [&](const char* fn, int n, int load, int flush) {
    std::string s = std::string(fn) + "/" + sizeArg + ":" + std::to_string(n);
    if (load >= 0) s += "/workload:" + std::to_string(load);
    return s + "/flush:" + std::to_string(flush);
  };
  auto show = [](const RoundKeeper::Ratio& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.2f (rounds %.2f to %.2f, %zu)", r.median, r.low, r.high, r.rounds);
    return std::string(buf);
  };
  for (int flush : {1, 0})
    for (int load : {kRealistic, kBest, kWorst}) {
      const std::string small = name(ours, 10000, load, flush), large = name(ours, 100000, load, flush);
      const RoundKeeper::Ratio scale = rounds.ratio(large, small);
      if (scale.rounds == 0) continue;
      std::printf("%s, %s, %s: %.0f us at 10k, %.0f us at 100k: 100k / 10k %s (goal <= 1.3)", what,
                  kLedgerWorkloadNames[load], flush ? "durable" : "no flush", 1e6 * rounds.median(small),
                  1e6 * rounds.median(large), show(scale).c_str());
      const std::string sqlite = name(anchor, 100000, -1, flush);
      if (const RoundKeeper::Ratio a = rounds.ratio(large, sqlite); a.rounds > 0)
        std::printf("; at 100k / SQLite (%.0f us) %s", 1e6 * rounds.median(sqlite), show(a).c_str());
      std::printf("\n");
    }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
