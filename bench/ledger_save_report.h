#pragma once
// The run and the report the ledger save benchmarks share (bench_customersave, bench_productsave):
// every case's repetitions interleaved in a random order with the other cases' and the anchor's,
// so that the shared machine's other users weigh on all alike; each repetition a fixed number of
// saves into the ledger as it was laid out (kUntimedSaves, then kTimedSaves); then, per workload
// and flush setting, the cost at 100k over the cost at 10k and ours over SQLite at 100k, each the
// ratio of the medians with the lowest and highest ratio of the repetitions taken pairwise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/clerk_names.h"
#include "bench/bench_support.h"
#include "bench/median_reporter.h"

namespace bench {

enum LedgerWorkload { kRealistic = 0, kBest = 1, kWorst = 2 };
inline constexpr const char* kLedgerWorkloadNames[] = {"realistic", "best", "worst"};

// Each repetition saves kUntimedSaves first (a program that has been saving for a while), then
// times kTimedSaves, into the ledger put back as it was laid out: every save lands in a ledger of
// the size its case names. Timed for a while instead, the saves without flushes (tens of thousands
// a second) had grown the 10k ledger past 100k before the last repetition.
inline constexpr int kUntimedSaves = 100;
inline constexpr int kTimedSaves = 500;

// The data folder as laid out: kept beside it the first time, put back from there afterwards
// (written out, so that no timed flush writes the copy).
inline void keepLaidOut(const std::filesystem::path& data) {
  namespace fs = std::filesystem;
  const fs::path kept = data.string() + ".laid-out";
  fs::copy(data, kept, fs::copy_options::recursive);
}
inline void putBackLaidOut(const std::filesystem::path& data) {
  namespace fs = std::filesystem;
  fs::remove_all(data);
  fs::copy(data.string() + ".laid-out", data, fs::copy_options::recursive);
  flushFileSystem(data);
}

// One repetition of a save case: kUntimedSaves saves, then kTimedSaves timed ones (what prepare
// does for each, making the record and reopening the folder where asked, is not timed), with the
// page faults a timed save takes (with LEDGERSAVE_REOPEN=1, the reopening's count in too).
template <class Prepare, class Save>
void timeSaves(benchmark::State& st, Prepare prepare, Save save) {
  for (int i = 0; i < kUntimedSaves; ++i) {
    prepare();
    if (!save()) return st.SkipWithError("save failed");
  }
  const double faults = pageFaults();
  for (auto _ : st) {
    st.PauseTiming();
    prepare();
    st.ResumeTiming();
    if (!save()) {
      st.SkipWithError("save failed");
      break;
    }
  }
  st.counters["faults_per_save"] =
      (pageFaults() - faults) / static_cast<double>(std::max<benchmark::IterationCount>(st.iterations(), 1));
}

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
  auto given = [&](const char* flag) {
    return std::any_of(args.begin() + 1, args.end(), [&](const char* a) { return std::strstr(a, flag) != nullptr; });
  };
  if (!given("random_interleaving")) args.insert(args.begin() + 1, interleave);
  if (!given("repetitions")) args.insert(args.begin() + 1, repetitions);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RoundKeeper rounds;
  benchmark::RunSpecifiedBenchmarks(&rounds);
  auto name = [&](const char* fn, int n, int load, int flush) {
    std::string s = std::string(fn) + "/" + sizeArg + ":" + std::to_string(n);
    if (load >= 0) s += "/workload:" + std::to_string(load);
    return s + "/flush:" + std::to_string(flush) + "/iterations:" + std::to_string(kTimedSaves);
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
      std::printf("%s [%s], %s, %s: %.0f us at 10k, %.0f us at 100k: 100k / 10k %s (goal <= 1.3)", what,
                  nameKindLabel(nameKindFromEnv()), kLedgerWorkloadNames[load], flush ? "durable" : "no flush", 1e6 * rounds.median(small),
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
