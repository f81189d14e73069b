/*
 * Checks how layout records are stored: which byte each field lies at, what reads back, and what
 * happens past the end of a file or under another program's lock. Item layouts and ruled lines
 * share one file and print texts have a second; both consist of 256-byte records counted from 1.
 * The sample builders give the fields recognisable values, which the tests write through the store
 * and compare with the raw bytes. For the lock test a child process holds the record while this
 * one tries to read and write it.
 */
#include "invoice/layout_store.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/invoice/sprint_fixture.h"
#include "tests/support/record_lock_child.h"

using namespace invoicetest;

// The body of the helper process that startChild launches under this name. It reports "locked"
// once it holds the record and goes on when told "go".
TEST_CHILD(holdSprintLock) { return testsupport::holdRecordLockChild(); }

namespace {

// Neighbouring fields get different values, so that one stored at its neighbour's place is
// noticed: Value runs from 100 to 109, Flag from 1 to 10, and PrintOn is 7 where the other
// switches are -1.
Typ_SeikyuLayout sampleLayout() {
  Typ_SeikyuLayout r;
  r.FontName = "ＭＳ 明朝";
  r.FontSize = 18;
  r.Bold = -1;
  r.PosX = 60;
  r.PosY = 21.425f;
  for (int i = 0; i < 10; ++i) r.Value[i] = 100.0f + i;
  for (int i = 0; i < 10; ++i) r.Flag[i] = static_cast<std::uint8_t>(i + 1);
  r.Underline = -1;
  r.PrintOn = 7;
  return r;
}

// At the same index the four coordinates differ by 1, so swapped arrays show up. LineKind wraps
// after 6 and BoxOrLine after 2, which keeps them within the kinds the print engine draws.
Typ_SeikyuKeisen sampleKeisen() {
  Typ_SeikyuKeisen k;
  k.Count = 150;
  for (int s = 0; s < 8; ++s) {
    k.X1[s] = 1.5f + s;
    k.X2[s] = 2.5f + s;
    k.Y1[s] = 3.5f + s;
    k.Y2[s] = 4.5f + s;
    k.Width[s] = static_cast<std::int16_t>(10 + s);
    k.LineKind[s] = static_cast<std::int16_t>(s % 7);
    k.BoxOrLine[s] = static_cast<std::int16_t>(s % 3);
    k.Color[s] = 0xCCCCCC + s;
  }
  return k;
}

}  // namespace

// The fields are packed without alignment gaps: the 2-byte Bold at 68 puts PosX at 70. They end at
// 132, and the remaining 124 bytes of the record are zero.
TEST(LayoutStore, FieldsLieAtTheirOffsets) {
  SprintFiles f;
  ASSERT_TRUE(Fnc_WriteSeikyuLayout(50, sampleLayout()));
  const std::string r = f.record(f.sprint(), 50);
  EXPECT_EQ(r.substr(0, 64), sjisField("ＭＳ 明朝", 64));
  EXPECT_EQ(f32At(r, 64), 18.0f);
  EXPECT_EQ(i16At(r, 68), -1);
  EXPECT_EQ(f32At(r, 70), 60.0f);
  EXPECT_EQ(f32At(r, 74), 21.425f);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(f32At(r, 78 + 4 * i), 100.0f + i) << i;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<unsigned char>(r[118 + i]), i + 1) << i;
  EXPECT_EQ(i16At(r, 128), -1);
  EXPECT_EQ(i16At(r, 130), 7);
  EXPECT_EQ(r.substr(132), std::string(124, '\0'));

  // A 2-byte count, four arrays of eight floats (2 to 129), three of eight 16-bit values (130 to
  // 177) and eight 32-bit colours end at byte 210, leaving 46 zero bytes.
  ASSERT_TRUE(Fnc_WriteSeikyuKeisen(3, sampleKeisen()));
  const std::string k = f.record(f.sprint(), 3);
  EXPECT_EQ(i16At(k, 0), 150);
  for (int s = 0; s < 8; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(f32At(k, 2 + 4 * s), 1.5f + s);
    EXPECT_EQ(f32At(k, 34 + 4 * s), 2.5f + s);
    EXPECT_EQ(f32At(k, 66 + 4 * s), 3.5f + s);
    EXPECT_EQ(f32At(k, 98 + 4 * s), 4.5f + s);
    EXPECT_EQ(i16At(k, 130 + 2 * s), 10 + s);
    EXPECT_EQ(i16At(k, 146 + 2 * s), s % 7);
    EXPECT_EQ(i16At(k, 162 + 2 * s), s % 3);
    EXPECT_EQ(i32At(k, 178 + 4 * s), 0xCCCCCC + s);
  }
  EXPECT_EQ(k.substr(210), std::string(46, '\0'));

  Typ_PrintText t;
  t.Text = "ご請求書";
  ASSERT_TRUE(Fnc_WriteSeikyuText(50, t));
  EXPECT_EQ(f.record(f.sprint2(), 50), sjisField("ご請求書", 256));

  // What was written reads back as it was; a 64-character name fills its field.
  Typ_SeikyuLayout back;
  ASSERT_TRUE(Fnc_ReadSeikyuLayout(50, back));
  EXPECT_EQ(Fnc_CutAtNulAndTrim(back.FontName, 1), "ＭＳ 明朝");
  Typ_SeikyuLayout full = sampleLayout();
  full.FontName = std::string(64, 'F');
  ASSERT_TRUE(Fnc_WriteSeikyuLayout(51, full));
  ASSERT_TRUE(Fnc_ReadSeikyuLayout(51, back));
  EXPECT_EQ(back, full);
  Typ_SeikyuKeisen kb;
  ASSERT_TRUE(Fnc_ReadSeikyuKeisen(3, kb));
  EXPECT_EQ(kb, sampleKeisen());
}

TEST(LayoutStore, TailBytesAndRecordsPastTheEndReadBlank) {
  SprintFiles f;
  // A record whose unused tail is full of junk reads as its first 132 (210) bytes say.
  std::string raw = invoice::layoutRecordBytes(sampleLayout());
  std::fill(raw.begin() + 132, raw.end(), '\xEE');
  // The 256 zero bytes stand for record 1, so the junk-tailed record is number 2.
  testsupport::writeFileBytes(f.sprint(), std::string(256, '\0') + raw);
  Typ_SeikyuLayout r;
  ASSERT_TRUE(Fnc_ReadSeikyuLayout(2, r));
  r.FontName = Fnc_CutAtNulAndTrim(r.FontName, 1);
  EXPECT_EQ(r, sampleLayout());

  for (int rec : {3, 22, 300}) {
    SCOPED_TRACE(rec);
    // Filled beforehand, so that a read which merely leaves its argument untouched would not pass
    // as blank.
    Typ_SeikyuKeisen k = sampleKeisen();
    ASSERT_TRUE(Fnc_ReadSeikyuKeisen(rec, k));
    EXPECT_EQ(k, Fnc_ClearSeikyuKeisen());
    Typ_PrintText t;
    t.Text = "x";
    ASSERT_TRUE(Fnc_ReadSeikyuText(rec, t));
    EXPECT_EQ(t, Fnc_ClearPrintText());
  }
  // Record 300 written behind a short file leaves records between reading blank.
  ASSERT_TRUE(Fnc_WriteSeikyuLayout(300, sampleLayout()));
  EXPECT_EQ(f.bytes(f.sprint()).size(), 300u * 256);
  ASSERT_TRUE(Fnc_ReadSeikyuLayout(150, r));
  EXPECT_EQ(r, Fnc_ClearSeikyuLayout());
  // Records count from 1; number 0 would lie before the start of the file and is refused both
  // ways.
  EXPECT_FALSE(Fnc_ReadSeikyuLayout(0, r));
  EXPECT_FALSE(Fnc_WriteSeikyuLayout(0, r));
}

TEST(LayoutStore, RecordLockedByAnotherProgram) {
  SprintFiles f;
  // Real contents are stored first, so that a blank result under the lock means the argument was
  // cleared and not that the record was empty.
  ASSERT_TRUE(Fnc_WriteSeikyuLayout(51, sampleLayout()));
  ASSERT_TRUE(Fnc_WriteSeikyuKeisen(3, sampleKeisen()));
  Typ_PrintText t;
  t.Text = "請求書";
  ASSERT_TRUE(Fnc_WriteSeikyuText(51, t));
  const std::string before = f.bytes(f.sprint()), before2 = f.bytes(f.sprint2());

  for (auto [path, rec] : {std::pair{f.sprint(), 51}, {f.sprint(), 3}, {f.sprint2(), 51}}) {
    SCOPED_TRACE(path + " " + std::to_string(rec));
    auto child = testsupport::startChild("holdSprintLock", {path, std::to_string(rec)});
    ASSERT_TRUE(child.waitForLine("locked"));
    // The clock starts only after the child has reported its lock, so its start-up time does not
    // count towards the wait.
    const auto start = std::chrono::steady_clock::now();
    bool read = true;
    if (path == f.sprint2()) {
      Typ_PrintText r;
      read = Fnc_ReadSeikyuText(rec, r);
      EXPECT_EQ(r, Fnc_ClearPrintText());
      EXPECT_FALSE(Fnc_WriteSeikyuText(rec, Typ_PrintText{}));
    } else if (rec == 3) {
      Typ_SeikyuKeisen r;
      read = Fnc_ReadSeikyuKeisen(rec, r);
      EXPECT_FALSE(Fnc_WriteSeikyuKeisen(rec, Typ_SeikyuKeisen{}));
    } else {
      Typ_SeikyuLayout r;
      read = Fnc_ReadSeikyuLayout(rec, r);
      EXPECT_EQ(r, Fnc_ClearSeikyuLayout());
      EXPECT_FALSE(Fnc_WriteSeikyuLayout(rec, Typ_SeikyuLayout{}));
    }
    EXPECT_FALSE(read);
    // Twelve attempts 10 ms apart before the read gives up.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    child.say("go");
    EXPECT_EQ(child.wait(), 0);
  }
  // The refused writes all carried blank records; had one got through, the stored samples would be
  // gone.
  EXPECT_EQ(f.bytes(f.sprint()), before);
  EXPECT_EQ(f.bytes(f.sprint2()), before2);
}
