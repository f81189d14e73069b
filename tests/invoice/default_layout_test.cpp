#include "invoice/default_layout.h"

#include <gtest/gtest.h>

#include "tests/invoice/sprint_fixture.h"
#include "tests/support/record_lock_child.h"

using namespace invoicetest;
using invoice::kDefaultItems;
using invoice::kDefaultLines;

TEST_CHILD(holdDefaultLock) { return testsupport::holdRecordLockChild(); }

namespace {

// A layout record's bytes as the table gives them, field by field at its offset.
void expectItemBytes(const std::string& r, const invoice::DefaultItem& d) {
  SCOPED_TRACE("item " + std::to_string(d.item));
  EXPECT_EQ(r.substr(0, 64), sjisField(std::string(invoice::kFontNames[d.font]), 64));
  EXPECT_EQ(f32At(r, 64), d.size);
  EXPECT_EQ(i16At(r, 68), d.bold ? -1 : 0);
  EXPECT_EQ(f32At(r, 70), d.x);
  EXPECT_EQ(f32At(r, 74), d.y);
  EXPECT_EQ(r.substr(78, 50), std::string(50, '\0'));  // Value and Flag unused
  EXPECT_EQ(i16At(r, 128), d.underline ? -1 : 0);
  EXPECT_EQ(i16At(r, 130), d.print ? -1 : 0);
}

}  // namespace

TEST(DefaultLayout, EmptySprintGetsTheWholeLayout) {
  SprintFiles f;
  // SPRINT2 holds old texts and a chosen printer.
  for (int rec : {50, 53, 150, 251, 300}) {
    Typ_PrintText t;
    t.Text = "古い文" + std::to_string(rec);
    ASSERT_TRUE(Fnc_WriteSeikyuText(rec, t));
  }
  const std::string printer2 = f.record(f.sprint2(), 300);
  ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());

  // The layout ends with item 201; record 300 of SPRINT was never written.
  EXPECT_EQ(f.bytes(f.sprint()).size(), 251u * 256);
  EXPECT_EQ(f.record(f.sprint2(), 300), printer2);

  const std::string row = f.record(f.sprint(), 1), col = f.record(f.sprint(), 2);
  EXPECT_EQ(row.substr(0, 64), sjisField("ＭＳ ゴシック", 64));
  EXPECT_EQ(f32At(row, 64), 12.0f);
  const float rowValues[] = {240, 480, 0, 2, 19};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f32At(row, 78 + 4 * i), rowValues[i]) << i;
  EXPECT_EQ(row[118], 0);
  EXPECT_EQ(col.substr(0, 64), sjisField("ＭＳ ゴシック", 64));
  EXPECT_EQ(f32At(col, 64), 11.0f);
  EXPECT_EQ(f32At(col, 78), 110.0f);
  EXPECT_EQ(col.substr(118, 10), std::string("\0\1\1\1\1\1\1\0\0\0", 10));

  for (int n = 0; n < 160; ++n) {
    SCOPED_TRACE("line " + std::to_string(n));
    const std::string k = f.record(f.sprint(), 3 + n / 8);
    const std::size_t s = static_cast<std::size_t>(n % 8);
    const invoice::KeisenLine want = n < 29 ? kDefaultLines[static_cast<std::size_t>(n)] : invoice::KeisenLine{};
    EXPECT_EQ(f32At(k, 2 + 4 * s), want.x1);
    EXPECT_EQ(f32At(k, 34 + 4 * s), want.x2);
    EXPECT_EQ(f32At(k, 66 + 4 * s), want.y1);
    EXPECT_EQ(f32At(k, 98 + 4 * s), want.y2);
    EXPECT_EQ(i16At(k, 130 + 2 * s), want.width);
    EXPECT_EQ(i16At(k, 146 + 2 * s), 0);
    EXPECT_EQ(i16At(k, 162 + 2 * s), want.boxOrLine);
    EXPECT_EQ(i32At(k, 178 + 4 * s), want.color);
    EXPECT_EQ(i16At(k, 0), n / 8 == 0 ? 29 : 0);
  }
  // Lines 0, 5 and 8 are the grey bands; line 19 is the width-3 rule under the headings.
  EXPECT_EQ(kDefaultLines[5].color, 0xCCCCCC);
  EXPECT_EQ(kDefaultLines[19].width, 3);

  for (const auto& d : kDefaultItems) {
    expectItemBytes(f.record(f.sprint(), 50 + d.item), d);
    const bool own = d.item >= 3 && d.item <= 17;
    const std::string text = own ? std::string(invoice::kOwnCompanyTexts[static_cast<std::size_t>(d.item - 3)])
                                 : std::string(d.text);
    EXPECT_EQ(f.record(f.sprint2(), 50 + d.item), sjisField(text, 256)) << d.item;
  }
  EXPECT_EQ(kDefaultItems.size(), 57u);
  EXPECT_EQ(std::count_if(kDefaultItems.begin(), kDefaultItems.end(), [](auto& d) { return d.hasText; }), 23);
  // A few values the standard layout is known by.
  EXPECT_EQ(f.record(f.sprint2(), 67),
            sjisField("*********************    請求金額は1頁目に表示しています。          *********************", 256));
  EXPECT_EQ(f.record(f.sprint2(), 58), sjisField("取引先銀行　", 256));
  EXPECT_EQ(f.record(f.sprint2(), 59), sjisField("　　　　　　", 256));
  EXPECT_EQ(f.record(f.sprint2(), 220), sjisField("単  価", 256));
  // Records between the groups stay unwritten.
  EXPECT_EQ(f.record(f.sprint(), 68), std::string(256, '\0'));
  EXPECT_EQ(f.record(f.sprint(), 104), std::string(256, '\0'));
}

TEST(DefaultLayout, NonEmptySprintIsLeftAlone) {
  SprintFiles f;
  testsupport::writeFileBytes(f.sprint(), std::string(1, 'x'));
  ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());
  EXPECT_EQ(f.bytes(f.sprint()), "x");
  EXPECT_EQ(f.bytes(f.sprint2()), "");
}

TEST(DefaultLayout, FailedWriteLeavesSprintEmptyForTheNextStart) {
  SprintFiles f;
  // Another program holds the lock of one text record halfway through the layout.
  auto child = testsupport::startChild("holdDefaultLock", {f.sprint2(), "200"});
  ASSERT_TRUE(child.waitForLine("locked"));
  EXPECT_FALSE(Fnc_SeikyuLayoutFileInit());
  EXPECT_EQ(f.bytes(f.sprint()).size(), 0u);
  child.say("go");
  EXPECT_EQ(child.wait(), 0);
  // The next start writes the whole layout.
  ASSERT_TRUE(Fnc_SeikyuLayoutFileInit());
  EXPECT_EQ(f.bytes(f.sprint()).size(), 251u * 256);
}
