#include "slip_entry/core/slip_delete.h"

#include <gtest/gtest.h>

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
// file put back): neither the deletion nor a save of the slip on screen writes anything; the save,
// which finds the header file short of its count, says the folder is damaged.
TEST_F(SlipDelete, ASlipPastTheEndOfTheHeaderFileIsLeftAlone) {
  Folder f;
  saveNew(Slip{});
  const std::int32_t rec = saveNew(Slip{});
  std::filesystem::resize_file(f.file("DHEAD.QVX"), (rec - 1) * 768 + 100);
  const Snapshot before = f.snapshot();

  std::int32_t r = rec;
  EXPECT_FALSE(Fnc_DenpyouDelete(r));
  EXPECT_EQ(boxes.last()->text, "削除に失敗しました。");
  r = rec;
  EXPECT_FALSE(Fnc_DenpyouWrite4(r, nullptr, "20240315"));
  EXPECT_EQ(boxes.last()->text, kMsgKanriDamaged);
  EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Critical);
  EXPECT_EQ(r, rec);
  EXPECT_EQ(f.snapshot(), before);
}
