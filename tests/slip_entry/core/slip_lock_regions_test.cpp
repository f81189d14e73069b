// Another program's record lock on any range a slip save writes refuses the save, with every file
// left byte for byte as it was; a lock elsewhere in the same files refuses nothing. The save tests
// each file once where no other lock lies in it, so this holds for the ranges it reaches late as
// much as for the first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/fault_filesystem.h"
#include "platform/core/forwarding_filesystem.h"
#include "platform/core/sleep.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/child.h"
#include "tests/support/range_lock_child.h"
#include "tests/support/msgbox_recorder.h"

using slipstore::Folder;
using slipstore::Slip;
using slipstore::Snapshot;

namespace {

// Every range written to a data file, each write through pwrite (none stored into a mapping).
class RecordingWrites : public plat::ForwardingFileSystem {
 public:
  using Range = std::tuple<std::string, std::int64_t, std::int64_t>;  // file name, offset, length
  int pwritev(int fd, const iovec* iov, int count, std::int64_t off) override {
    std::int64_t len = 0;
    for (int i = 0; i < count; ++i) len += static_cast<std::int64_t>(iov[i].iov_len);
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
    const std::string path = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "?";
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.find(".JNL") == std::string::npos) ranges.insert({name, off, len});
    return ForwardingFileSystem::pwritev(fd, iov, count, off);
  }
  bool mappedWrites() const override { return false; }
  std::set<Range> ranges;
};

struct NoPauses {
  NoPauses() { plat::setSleepHook([](int) {}); }
  ~NoPauses() { plat::setSleepHook({}); }
};

}  // namespace

TEST(SlipSaveLocks, AnotherProgramsLockOnAnyRangeTheSaveWritesRefusesItAndNothingElseDoes) {
  NoPauses quick;  // the retry rule's pauses
  testsupport::MessageBoxRecorder boxes;
  Folder f;
  slipstore::saveNew(Slip{});
  Slip second;
  second.order = "20090131";
  second.customer = 3;
  const Snapshot before = f.snapshot();
  auto save = [&] {
    slipstore::newSlip(second);
    std::int32_t rec = 0;
    return Fnc_DenpyouWrite4(rec, nullptr, "20240315");
  };

  RecordingWrites recording;
  {
    plat::ScopedFileSystem use(recording);
    ASSERT_TRUE(save());
  }
  f.restore(before);
  ASSERT_GT(recording.ranges.size(), 10u);  // header, lines, counters, five tables, mirrors, directories

  // Besides, the search tables' counters, which every save reads from the management file after
  // the data set's own record there: a late range of a file the save has tested before.
  std::set<RecordingWrites::Range> locked = recording.ranges;
  constexpr std::int64_t kKanriRecord = 256;  // of which a Typ_Kanri fills the first 240 bytes
  for (int t = 0; t < 5; ++t)
    locked.insert({"KANRI.QVX", std::int64_t{KanriRec_DenpyoTable + t - 1} * kKanriRecord, Typ_Kanri::kSize});
  std::set<std::string> files;
  for (const auto& [name, off, len] : locked) {
    SCOPED_TRACE(name + " at " + std::to_string(off) + ", " + std::to_string(len) + " bytes");
    files.insert(name);
    auto holder = testsupport::startChild("holdByteRange", {f.file(name), std::to_string(off), std::to_string(len)});
    ASSERT_TRUE(holder.waitForLine("locked"));
    EXPECT_FALSE(save());
    EXPECT_TRUE(f.snapshot() == before);
    holder.say("go");
    EXPECT_EQ(holder.wait(), 0);
  }

  // A lock far past the end of each file (no save reaches there) costs the save a test per range,
  // never the save itself.
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    auto holder = testsupport::startChild("holdByteRange", {f.file(name), std::to_string(std::int64_t{1} << 39), "8"});
    ASSERT_TRUE(holder.waitForLine("locked"));
    EXPECT_TRUE(save());
    f.restore(before);
    holder.say("go");
    EXPECT_EQ(holder.wait(), 0);
  }
  EXPECT_TRUE(save());
}
