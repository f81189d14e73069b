#pragma once
// What one 9-line slip save at 1M stored slips writes, file by file, in each workload of
// bench_slipsave, for the two floor benchmarks (bench_slipsave_floor, bench_durable_floor), which
// write the same bytes into files of the same lengths without the engine.
//
// Learnt from the real save: bench_slipsave run with SLIPSAVE_SHOW_JOURNALS=1 at 1M (2,566 to
// 5,077 saves of each workload, each save's journal decoded and the files' lengths read after its
// data was written): per file the bytes written in place (the journal's ranges) and the bytes by
// which the file grew. Every save makes the header file 768 bytes longer (708 written behind the
// previous header's unwritten blank tail of 60), the lines file 2,304 longer (2,218 behind 86),
// every mirror 4 longer (the new slip's value), and each table whose new entry goes behind all
// others 256 longer; one such save in 101 starts a new block there instead (25,856 bytes, and a
// directory record of 128 bytes appended).
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

namespace bench::slipfloor {

inline double clockMicros(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}
inline double cpuMicros() { return clockMicros(CLOCK_PROCESS_CPUTIME_ID); }
inline double wallMicros() { return clockMicros(CLOCK_MONOTONIC); }

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

constexpr long kSlips = 1000000;
constexpr int kEntry = 256, kDirRecord = 128, kRegion = 200, kPerBlock = 150;
constexpr long kBlocks = (kSlips + kPerBlock - 1) / kPerBlock;
// A table's length at 1M: its last block (100 entries) ends the file.
constexpr long kTableBytes = kBlocks * kRegion * kEntry;
constexpr long kDirBytes = kBlocks * kDirRecord;
constexpr long kMirrorBytes = kSlips * 4;
constexpr long kHeadBytes = kSlips * 768 - 60, kLinesBytes = kSlips * 9 * 256 - 86;
constexpr long kKanriBytes = 9456, kCheckBytes = 80000;
// A header or 9 lines as a save writes them, and the unwritten blank tail of the one before.
constexpr int kHeadWritten = 708, kHeadGap = 60, kLinesWritten = 2218, kLinesGap = 86;
constexpr int kNewBlockBytes = 25856, kNewBlockEvery = 101;
// The moved entries' mirror values where the new entry lands anywhere: a customer's slips, every
// 200th record in the stored folder, so 800 bytes apart.
constexpr int kMirrorStride = 800;

// Where a table's new entry lands: behind every entry (the file grows), in the table's first block
// (the first date's slips), or in a block anywhere (a customer's slips).
enum class Where : std::uint8_t { End, Start, Anywhere };

// One search table's share of a save, as means over the workload.
struct TableSave {
  Where where;
  double inPlaceEntries;  // entries written in place: the ones moved one place and the new one
  double mirrorValues;    // mirror values written in place (the moved entries')
  double dirInPlace;      // directory bytes written in place (a record; more where a split moves them)
  int appendedEntry;      // bytes appended a save where the table grows (0 or 256)
  int appendSkipEvery;    // one save in this many appends nothing (0: none); where the table appends,
                          // it writes its entry in place then (into the block before the last)
  int dirAppendEvery;     // one save in this many appends a directory record (0: none)
  bool newBlocks;         // one appending save in kNewBlockEvery starts a new block instead
};

struct SaveWork {
  const char* name;
  TableSave tables[5];
  bool checkAppends;      // the number check grows 4 bytes a save (else 4 bytes in place)
  int kanriInPlace;       // counters bytes written in place
  int journalMedian;      // the real save's journal, bytes (its median over the workload)
};

// Tables 1 and 2 (own number, partner's number) always append. The date tables (3 and 4) append in
// the best and realistic workloads (in the realistic one save in 11 puts its entry in place: the
// day's slips fill the last block, and the date's equals end the one before) and in the worst insert behind the first date's slips in the
// first block, whose overflow goes to a block at the file's end (so the file still grows 256 bytes
// most saves) and whose splits move the directory behind it. Table 5 (customer) inserts behind the
// customer's slips in a block anywhere, whose moved entries' mirror values lie anywhere.
constexpr TableSave kAppends{Where::End, 0, 0, 127, kEntry, 0, 0, true};
constexpr SaveWork kSaveWork[] = {
    {"best (each slip a new date)",
     {kAppends, kAppends, kAppends, kAppends, {Where::Anywhere, 56.4, 55.5, 131, 0, 0, 0, false}},
     true, 250, 16460},
    {"realistic (the day's slips on one date)",
     {kAppends, kAppends, {Where::End, 0, 0, 129, kEntry, 11, 223, false}, {Where::End, 0, 0, 129, kEntry, 11, 223, false},
      {Where::Anywhere, 56.6, 55.5, 128, 0, 0, 0, false}},
     false, 247, 16476},
    {"worst (backdated to the first date)",
     {kAppends, kAppends, {Where::Start, 47.8, 47.75, 4485, kEntry, 32, 197, false},
      {Where::Start, 47.8, 47.75, 4485, kEntry, 32, 197, false}, {Where::Anywhere, 60.0, 59.0, 128, 0, 0, 0, false}},
     false, 247, 42524},
};

}  // namespace bench::slipfloor
