#include "slip_entry/core/slip_delete.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "slip_entry/core/slip_save.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/msgbox_recorder.h"

using slipstore::Folder;
using slipstore::saveNew;
using slipstore::Slip;
using slipstore::Snapshot;

namespace {

class SlipDelete : public ::testing::Test {
 protected:
  static void flip(Snapshot& s, const std::string& name, std::size_t off, char v) {
    ASSERT_GT(s[name].size(), off) << name;
    s[name][off] = v;
  }
  testsupport::MessageBoxRecorder boxes;
};

}  // namespace

// The deletion sets the deleted marks and lowers the live count; not another byte changes.
TEST_F(SlipDelete, MarksHeaderLinesAndEntriesAndLowersTheLiveCountOnly) {
  Folder f;
  Slip s;
  s.rows = {0, 1, 2, 3, 4};
  const std::int32_t rec = saveNew(s);
  saveNew(s);
  Snapshot expected = f.snapshot();
  flip(expected, "DHEAD.QVX", 8, 1);
  for (int m = 1; m <= 5; ++m) flip(expected, "DMEISAI.QVX", static_cast<std::size_t>((m - 1) * 256 + 156), 1);
  for (int t = 0; t < 5; ++t)
    flip(expected, "DHEADS" + std::to_string(t + 1) + ".QVX",
         static_cast<std::size_t>((Folder::positionOf(t, rec) - 1) * 256 + 162), 1);
  flip(expected, "KANRI.QVX", 3 * 256 + 68, 1);  // Value1(2) of record 4: 2 -> 1

  std::int32_t r = rec;
  ASSERT_TRUE(Fnc_DenpyouDelete(r));
  EXPECT_EQ(r, 0);
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[2].text, "削除しました。");
  EXPECT_EQ(boxes.shown[2].icon, plat::MsgIcon::Information);
  EXPECT_EQ(f.snapshot(), expected);
  for (const auto& line : Gbl_DenpyoMeisai[kDenpyoWorking]) EXPECT_EQ(line, Fnc_ClearMeisaiWork());
  EXPECT_EQ(Gbl_DenpyoHead[kDenpyoWorking].TokuisakiRecNo, 0);

  // Called up before the deletion on another screen: not deleted twice.
  r = rec;
  EXPECT_FALSE(Fnc_DenpyouDelete(r));
  EXPECT_EQ(boxes.last()->text, "削除に失敗しました。");
  EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Critical);
  EXPECT_EQ(r, rec);
  EXPECT_EQ(f.snapshot(), expected);
  // Nor a record never handed out.
  r = 3;
  EXPECT_FALSE(Fnc_DenpyouDelete(r));
  EXPECT_EQ(f.snapshot(), expected);

  // Numbers and records are not handed out again.
  EXPECT_EQ(saveNew(s), 3);
  EXPECT_EQ(boxes.last()->text, "登録しました。\r\n自社伝票№：3");
  EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLiveCount], 2);

  // No slip on screen: nothing to do.
  r = 0;
  boxes.shown.clear();
  EXPECT_TRUE(Fnc_DenpyouDelete(r));
  EXPECT_TRUE(boxes.shown.empty());
}

// A table whose mirror leads to another slip's entry is passed over; a header naming no line
// records marks none.
TEST_F(SlipDelete, MirrorLeadingElsewhereIsPassedOver) {
  Folder f;
  const std::int32_t first = saveNew(Slip{});
  const std::int32_t second = saveNew(Slip{});
  Typ_DenpyoHead h = Folder::head(second);
  h.MeisaiRecNo.fill(0);
  ASSERT_TRUE(records::writeAt(SLOT_DHEAD, second, h));
  const std::int32_t firstsPos = static_cast<std::int32_t>(Folder::positionOf(2, first));
  const std::int64_t secondsPos = Folder::positionOf(2, second);
  RetryRule rule;
  ASSERT_EQ(rule.put(Gbl_FileNo[SLOT_DHEADS1M + 2], second, &firstsPos, 4), 0);
  const std::string lines = testsupport::readFileBytes(f.file("DMEISAI.QVX"));

  std::int32_t r = second;
  ASSERT_TRUE(Fnc_DenpyouDelete(r));
  EXPECT_EQ(Folder::head(second).DelFlag, 1);
  EXPECT_EQ(testsupport::readFileBytes(f.file("DMEISAI.QVX")), lines);
  for (int t : {0, 1, 3, 4}) EXPECT_EQ(Folder::entryOf(t, second)[162], 1) << t;
  std::string e;
  ASSERT_TRUE(idx::readEntry(idx::slipTable(2, false), firstsPos, e));
  EXPECT_EQ(e[162], 0);
  ASSERT_TRUE(idx::readEntry(idx::slipTable(2, false), secondsPos, e));
  EXPECT_EQ(e[162], 0);
  EXPECT_EQ(Folder::head(first).DelFlag, 0);
}

// Counters that name a header record the header file no longer holds whole (an older copy of the
// file put back): neither the deletion nor a save of the slip on screen writes anything; both,
// finding the header file short of its count, say the folder is damaged.
TEST_F(SlipDelete, ASlipPastTheEndOfTheHeaderFileIsLeftAlone) {
  Folder f;
  saveNew(Slip{});
  const std::int32_t rec = saveNew(Slip{});
  std::filesystem::resize_file(f.file("DHEAD.QVX"), (rec - 1) * 768 + 100);
  const Snapshot before = f.snapshot();

  std::int32_t r = rec;
  EXPECT_FALSE(Fnc_DenpyouDelete(r));
  EXPECT_EQ(boxes.last()->text, kMsgKanriDamaged);
  EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Critical);
  r = rec;
  EXPECT_FALSE(Fnc_DenpyouWrite4(r, nullptr, "20240315"));
  EXPECT_EQ(boxes.last()->text, kMsgKanriDamaged);
  EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Critical);
  EXPECT_EQ(r, rec);
  EXPECT_EQ(f.snapshot(), before);
}

// DHEAD or DMEISAI short of the records KANRI counts (short by a record, emptied, its last record
// cut): marking a line past the end would fill the gap with blank records and hide the loss from
// the key rebuild and the import, which refuse such a folder. The deletion writes nothing, leaves
// no record in its log, keeps the slip on screen and says the folder is damaged, once, whether
// or not the slip's own records are among those lost; a file as long as its count, or longer
// (lines written before they were counted), deletes as before.
TEST_F(SlipDelete, OverLostRecordsIsRefusedAsDamageWithNothingWrittenAndAWholeFileDeletes) {
  Folder f;
  for (int i = 1; i <= 3; ++i) {
    Slip s;
    s.aite = std::to_string(300 + i);
    s.rows = {0, 1};
    ASSERT_EQ(saveNew(s), i);
  }
  ASSERT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount], 3);
  ASSERT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLineCount], 6);
  const Snapshot saved = f.snapshot();

  enum class Spoil { ShortByOne, Emptied, LastCut, Exact, Longer };
  struct Case {
    const char* file;
    int slot;
    std::size_t recordSize;  // its type's, as long as a record-by-record write leaves the last one
    Spoil spoil;
    std::int32_t slip;  // the slip deleted
  };
  const std::size_t kHead = Typ_DenpyoHead::kSize, kLine = Typ_DenpyoMeisai::kSize;
  const Case cases[] = {
      {"DMEISAI.QVX", SLOT_DMEISAI, kLine, Spoil::ShortByOne, 3},  // its last line lost
      {"DMEISAI.QVX", SLOT_DMEISAI, kLine, Spoil::Emptied, 3},
      {"DMEISAI.QVX", SLOT_DMEISAI, kLine, Spoil::LastCut, 3},
      {"DMEISAI.QVX", SLOT_DMEISAI, kLine, Spoil::ShortByOne, 1},  // its lines held, others lost
      {"DHEAD.QVX", SLOT_DHEAD, kHead, Spoil::ShortByOne, 1},
      {"DHEAD.QVX", SLOT_DHEAD, kHead, Spoil::LastCut, 2},
      {"DHEAD.QVX", SLOT_DHEAD, kHead, Spoil::Exact, 3},
      {"DMEISAI.QVX", SLOT_DMEISAI, kLine, Spoil::Exact, 3},
      {"DMEISAI.QVX", SLOT_DMEISAI, kLine, Spoil::Longer, 3},
  };
  const char* spoils[] = {"short by one record", "emptied", "its last record cut", "exactly counted",
                          "longer than counted"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + spoils[static_cast<int>(c.spoil)] + ", slip " + std::to_string(c.slip));
    const std::string& whole = saved.at(c.file);
    Snapshot files = saved;
    std::string& bytes = files[c.file];
    switch (c.spoil) {
      case Spoil::ShortByOne: bytes.resize(whole.size() - c.recordSize); break;
      case Spoil::Emptied: bytes.clear(); break;
      case Spoil::LastCut: bytes.resize(whole.size() - 1); break;
      case Spoil::Exact: break;
      case Spoil::Longer:
        bytes.resize(whole.size() - c.recordSize + static_cast<std::size_t>(slotRecordLength(c.slot)), '\0');
        bytes += whole.substr(0, c.recordSize);
        break;
    }
    f.restore(saved);
    slipstore::callUp(c.slip);
    const auto onScreen = std::make_pair(Gbl_DenpyoHead, Gbl_DenpyoMeisai);
    f.restore(files);
    std::tie(Gbl_DenpyoHead, Gbl_DenpyoMeisai) = onScreen;
    boxes.shown.clear();

    std::int32_t r = c.slip;
    const bool deleted = Fnc_DenpyouDelete(r);
    std::vector<std::pair<std::string, plat::MsgIcon>> told;
    for (const plat::MessageBoxCall& box : boxes.shown) told.emplace_back(box.text, box.icon);
    if (c.spoil == Spoil::Exact || c.spoil == Spoil::Longer) {
      EXPECT_TRUE(deleted);
      EXPECT_EQ(told, (decltype(told){{kMsgDeleted, plat::MsgIcon::Information}}));
      EXPECT_EQ(Folder::head(c.slip).DelFlag, 1);
      EXPECT_EQ(r, 0);
    } else {
      EXPECT_FALSE(deleted);
      EXPECT_EQ(told, (decltype(told){{kMsgKanriDamaged, plat::MsgIcon::Critical}}));
      const Snapshot after = f.snapshot();
      for (const auto& [name, before] : files) {
        const auto it = after.find(name);
        EXPECT_TRUE(it != after.end() && it->second == before) << name << " changed";
      }
      EXPECT_EQ(after.size(), files.size());
      EXPECT_EQ(r, c.slip);
      EXPECT_TRUE(std::make_pair(Gbl_DenpyoHead, Gbl_DenpyoMeisai) == onScreen);
    }
    EXPECT_FALSE(f.journalLeft());
  }
}
