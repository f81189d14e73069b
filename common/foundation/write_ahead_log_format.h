#pragma once
// The bytes of the log and of the earlier version's journal, as write_ahead_log.h describes them:
// their headers, a record's head, the checksum, the byte reader every decoder bounds its reads
// with, and the presence lock a program keeps on its log. Shared by the log's writer, its reader
// and the earlier journal's reader; no part of the interface callers use.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/foundation/write_ahead_log.h"

namespace journal::detail {

// The before-image journal of earlier versions (still rolled back where one is found live, and the
// layout of the before-images a failed write puts back): magic, body length, CRC-32 of the body.
constexpr char kMagic[8] = {'B', 'I', 'J', 'N', 'L', '0', '0', '1'};
constexpr std::size_t kHeader = sizeof kMagic + 4 + 4;
// The header of a journal file that holds no live journal.
constexpr char kIdle[kHeader] = {'B', 'I', 'J', 'N', 'L', '0', '0', '0'};
// Bounds that no journal of a real write comes near; a damaged length must not make us allocate.
constexpr std::uint32_t kMaxPath = 4096;
constexpr std::uint64_t kMaxBody = std::uint64_t{1} << 31;

template <class T>
void put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  template <class T>
  bool value(T& v) {
    if (s_.size() - at_ < sizeof v) return false;
    std::memcpy(&v, s_.data() + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  bool view(std::string_view& v, std::size_t n) {
    if (s_.size() - at_ < n) return false;
    v = s_.substr(at_, n);
    at_ += n;
    return true;
  }
  bool bytes(std::string& v, std::size_t n) {
    if (s_.size() - at_ < n) return false;
    v.assign(s_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool atEnd() const { return at_ == s_.size(); }
  // A count of what follows, which no whole body can hold more of than it has bytes.
  bool count(std::uint32_t& n) { return value(n) && n <= s_.size(); }
  // A file's name as logs and journals store it: its length, then its bytes (no NUL among them).
  bool name(std::string& v) {
    std::uint32_t len = 0;
    return value(len) && len != 0 && len <= kMaxPath && bytes(v, len) && v.find('\0') == std::string::npos;
  }

 private:
  std::string_view s_;
  std::size_t at_ = 0;
};

// The log's header: magic, generation, twelve bytes of zeros, CRC-32 of the 28 bytes before it.
constexpr char kLogMagic[8] = {'A', 'I', 'J', 'N', 'L', '0', '0', '1'};
constexpr std::size_t kLogHeader = 32;
// A record's head: generation, number (from 1), body length, its writer's slot, CRC-32 of the
// first 20 bytes and the body; then the body.
constexpr std::size_t kRecordHead = 24;
// The longest record body a writer lays out (far beyond any save, mark or initialisation: they
// write kilobytes), and so the longest log file it ever leaves: the log starts afresh before a
// record that would take it past kLogRoom, and a longer file is cut back when it does. A file
// under the log's name that is longer is damaged, refused before anything is read for it.
constexpr std::int64_t kRecordAtMost = std::int64_t{1} << 28;
constexpr std::int64_t kLogAtMost = static_cast<std::int64_t>(kLogHeader + kRecordHead) + kRecordAtMost;

// Every program that keeps a log open holds a shared lock on one byte of it, at its own slot past
// the end of any log, for as long as it keeps the file: its records are in the data files (it
// wrote them before its write ended), unless it stopped - and then its lock is gone. The records
// of a writer that holds its lock are never redone; a stopped writer's, and all after them, are.
// So a program that opens the folder while others keep their logs writes nothing, and no record
// is ever redone over a file that changed after it while its writer was still there.
constexpr std::int64_t kPresenceBase = std::int64_t{1} << 41;

// This program's slot, its presence lock on the log open at fd, and whether the writer of a slot
// keeps its log open (through another open file than fd).
std::uint32_t processSlot();
bool takePresence(int fd);
bool writerThere(int fd, std::uint32_t slot);

std::uint32_t crcUpdate(std::uint32_t c, std::string_view s);
inline std::uint32_t recordCrc(std::string_view head20, std::string_view body) {
  return crcUpdate(crcUpdate(0xFFFFFFFFu, head20), body) ^ 0xFFFFFFFFu;
}

// A generation no earlier log of this file had, and that bytes a clerk saved cannot foresee: a
// record is only read where it carries it.
std::uint64_t newGeneration();
std::string logHeader(std::uint64_t generation);
// The generation of a sound log header; 0 where the bytes are none.
std::uint64_t logGeneration(std::string_view head);
// The head of record `seq` of `generation`, written by this program, for a body of the given bytes.
void recordHead(char* out, std::uint64_t generation, std::uint32_t seq, std::string_view body);

// A record's head, as read.
struct Head {
  std::uint64_t generation = 0;
  std::uint32_t seq = 0, length = 0, slot = 0, crc = 0;
};
inline Head headOf(const char* h) {
  Head r;
  std::memcpy(&r.generation, h, 8);
  std::memcpy(&r.seq, h + 8, 4);
  std::memcpy(&r.length, h + 12, 4);
  std::memcpy(&r.slot, h + 16, 4);
  std::memcpy(&r.crc, h + 20, 4);
  return r;
}

// Where a journal or log file is made before it is renamed in under its name (earlier versions
// wrote each journal there). Never read: a file there never held a record.
inline std::string spareOf(const std::string& journalPath) { return journalPath + ".new"; }

// The spare file goes once this version takes the file over (makes it, opens it, recovers it):
// never read, it would only take room.
bool removeSpare(const std::string& journalPath);

// Lengths learnt by open handles are stale once files change under them.
void forgetLengths();

// A log record holds the bytes of a change that differ from what the file held, in runs: changed
// bytes closer than this go into one run with the same ones between them (a run's own offset and
// length take twelve bytes).
constexpr std::size_t kSameGap = 16;
// Where from i on the n bytes at a and b first differ (n where they do not).
std::size_t firstDiffering(const char* a, const char* b, std::size_t i, std::size_t n);
// Of the n bytes `now` against `was`, from `from` (a byte that differs): where its run ends (the
// first byte of the same bytes that end it, n where none do) and, in `next`, where the next run
// begins (n where none does).
std::size_t changedRunEnd(const char* now, const char* was, std::size_t from, std::size_t n, std::size_t& next);

}  // namespace journal::detail
