#include "slip_entry/core/slip_save.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "common/foundation/fileio.h"
#include "common/index/printed_mark.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/recfile.h"
#include "platform/core/sjis.h"
#include "slip_entry/core/slip_calc.h"
#include "slip_entry/core/slip_delete.h"
#include "slip_entry/core/slip_index.h"
#include "tests/slip_entry/core/slip_store_fixture.h"
#include "tests/support/child.h"
#include "tests/support/msgbox_recorder.h"

using plat::MsgIcon;
using slipstore::Folder;
using slipstore::Slip;
using slipstore::Snapshot;

namespace {

// Another program holding a record lock: args file, record length, record number.
TEST_CHILD(holdRecordLock) {
  const auto& a = testsupport::childArgs();
  plat::RecordFile f;
  if (f.open(a[0], plat::RecordFile::Access::ReadWrite, std::stoi(a[1])) != 0) return 1;
  if (f.lock(std::stoll(a[2])) != 0) return 2;
  testsupport::childSay("locked");
  testsupport::childListen();
  f.unlock(std::stoll(a[2]));
  return 0;
}

class SlipSave : public ::testing::Test {
 protected:
  // Saves the working slip under the record number given; the window's variable afterwards.
  bool save(std::int32_t& recNo, const char* today = "20240315") { return Fnc_DenpyouWrite4(recNo, &missing, today); }
  std::int32_t saveNew(const Slip& s, const char* today = "20240315") {
    slipstore::newSlip(s);
    std::int32_t rec = 0;
    EXPECT_TRUE(save(rec, today)) << (boxes.last() ? boxes.last()->text : "");
    return rec;
  }
  std::string lastText() const { return boxes.last() ? boxes.last()->text : ""; }

  testsupport::MessageBoxRecorder boxes;
  NecessaryCheck missing;
};

std::string text(const std::string& bytes, std::size_t off, std::size_t len) {
  return bytes.substr(off, len);
}
std::string padded(std::string s, std::size_t len) {
  s.resize(len, ' ');
  return s;
}

}  // namespace

// The first slip of a new data folder: every record the save writes, at its offsets.
TEST_F(SlipSave, FirstSaveWritesTheHeaderLinesCountersIndexesAndBillingDay) {
  Folder f;
  Slip s;
  s.rows = {2, 5, 8};  // packed to lines 1-3
  slipstore::newSlip(s);
  std::int32_t rec = 0;
  ASSERT_TRUE(save(rec));
  EXPECT_EQ(rec, 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "登録しました。\r\n自社伝票№：1");
  EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Information);

  // KANRI record 4: Value1(i) at byte 60 + 4i.
  const std::string k4 = f.record("KANRI.QVX", 256, 4, 240);
  EXPECT_EQ(Folder::longAt(k4, 60), 1);       // headers handed out
  EXPECT_EQ(Folder::longAt(k4, 64), 1);       // own number counter
  EXPECT_EQ(Folder::longAt(k4, 68), 1);       // live slips
  EXPECT_EQ(Folder::longAt(k4, 80), 3);       // line records handed out

  const std::string h = f.record("DHEAD.QVX", 768, 1, 708);
  EXPECT_EQ(h[8], 0);                                           // DelFlag
  EXPECT_EQ(Folder::longAt(h, 9), 12);                          // customer record
  EXPECT_EQ(Folder::currencyAt(h, 13), 10000);                  // own number 1
  EXPECT_EQ(text(h, 77, 11), "00000000001");                    // 伝票番号 filled, 11 digits with zeros
  EXPECT_EQ(text(h, 96, 8), "20090202");                        // delivery date
  EXPECT_EQ(text(h, 104, 8), "20090130");                       // order date
  EXPECT_EQ(text(h, 592, 8), "20090203");                       // actual delivery date
  EXPECT_EQ(h[602], 0);                                         // printed
  EXPECT_EQ(h[604], 1);                                         // type 2
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Folder::longAt(h, 612 + 4 * i), i < 3 ? i + 1 : 0) << i;
  EXPECT_EQ(text(h, 692, 8), padded("1", 8));                   // own number text
  EXPECT_EQ(text(h, 700, 8), "20090228");                       // billing date

  for (int m = 1; m <= 3; ++m) {
    const std::string l = f.record("DMEISAI.QVX", 256, m, 170);
    EXPECT_EQ(l[0], m);                                                     // line number
    EXPECT_EQ(text(l, 13, 25), padded(plat::sjis::encode("品名" + std::to_string(3 * m)), 25));  // rows 3, 6, 9
    EXPECT_EQ(l[156], 0);                                                   // DelFlag
  }

  const char* keys[] = {"1", "00000000001", "20090130", "20090202", "0000000012"};
  for (int t = 0; t < 5; ++t) {
    const std::string n = std::to_string(t + 1);
    const std::string e = f.record("DHEADS" + n + ".QVX", 256, 101, 256);
    SCOPED_TRACE("table " + n);
    EXPECT_EQ(e.substr(0, 50), std::string(50, '\0'));
    EXPECT_EQ(text(e, 50, 25), padded(keys[t], 25));
    EXPECT_EQ(Folder::longAt(e, 75), 1);
    EXPECT_EQ(Folder::currencyAt(e, 79), 10000);
    EXPECT_EQ(text(e, 87, 20), padded(plat::sjis::encode("丸山商事"), 20));
    EXPECT_EQ(text(e, 127, 11), "00000000001");
    EXPECT_EQ(text(e, 138, 8), "20090130");
    EXPECT_EQ(text(e, 146, 8), "20090202");
    EXPECT_EQ(text(e, 154, 8), "20090203");
    EXPECT_EQ(e[162], 0);  // DelFlag
    EXPECT_EQ(e[163], 0);  // printed
    EXPECT_EQ(e[164], 3);  // lines
    EXPECT_EQ(text(e, 173, 10), t == 4 ? "0020090228" : std::string(10, '\0'));
    EXPECT_EQ(text(e, 183, 10), t == 4 ? "0020090130" : std::string(10, '\0'));  // order date by default
    EXPECT_EQ(e.substr(193), std::string(63, '\0'));
    EXPECT_EQ(Folder::longAt(f.record("DHEADS" + n + "M.QVX", 4, 1, 4), 0), 101);
    const std::string d = f.record("DHEADS" + n + "S.QVX", 128, 1, 128);
    EXPECT_EQ(Folder::longAt(d, 8), 101);
    EXPECT_EQ(Folder::longAt(d, 12), 101);
    EXPECT_EQ(text(d, 16, 25), padded(keys[t], 25));
    EXPECT_EQ(text(d, 41, 25), padded(keys[t], 25));
    const std::string c = f.record("KANRI.QVX", 256, 32 + t, 240);
    EXPECT_EQ(Folder::longAt(c, 60), 1);
    EXPECT_EQ(Folder::longAt(c, 64), 1);
  }
  // 2009-02-28 is day 3347 counted from 2000-01-01.
  EXPECT_EQ(Folder::longAt(f.record("SCHECK.QVX", 4, 3347, 4), 0), 1);
  EXPECT_FALSE(f.journalLeft());

  // The working slip is what was stored, packed.
  EXPECT_EQ(codec::encode(Gbl_DenpyoHead[kDenpyoWorking]), codec::encode(Folder::head(1)));
  for (int k = 0; k < 9; ++k)
    EXPECT_EQ(Gbl_DenpyoMeisai[kDenpyoWorking][static_cast<std::size_t>(k)].LineNo, k < 3 ? k + 1 : 0);
}

// Refused saves leave the files and the working slip exactly as they were.
TEST_F(SlipSave, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    const char* message;
    MsgIcon icon;
    NecessaryCheck missing;
    SlipBox box;
  };
  auto slipWith = [](auto change) {
    return [change] {
      Slip s;
      change(s);
      slipstore::newSlip(s);
    };
  };
  const Case cases[] = {
      {"required company name empty",
       slipWith([](Slip& s) {
         Gbl_KanriJisya.Item[7] = kItemRequired;
         s.company = "  ";
       }),
       "必須入力項目が入力されていません。", MsgIcon::Exclamation, {7, -1}, {1, 1}},
      {"required 品名 empty on screen line 3",
       [] {
         Gbl_KanriJisya.Item[17] = kItemRequired;
         Slip s;
         s.rows = {0, 2};
         slipstore::newSlip(s);
         Gbl_DenpyoMeisai[kDenpyoWorking][2].Hinmei = "";
       },
       "必須入力項目が入力されていません。", MsgIcon::Exclamation, {17, 2}, {2, 41}},
      {"no line", slipWith([](Slip& s) { s.rows = {}; }), "明細行が入力されていません。", MsgIcon::Exclamation,
       {-1, -1}, {-1, -1}},
      {"type 1 with 7 lines", slipWith([](Slip& s) {
         s.type = 0;
         s.rows = {0, 1, 2, 3, 4, 5, 8};
       }),
       "ターンアラウンド用1型では明細行数は6行まです。", MsgIcon::None, {-1, -1}, {-1, -1}},
      {"kind 2 without order date", slipWith([](Slip& s) {
         Folder::setValue1(KanriRec_Denpyo, kDenpyoNoKindValue, 2);
         Gbl_DenpyoNoKind = 2;
         s.order = "";
       }),
       "必須入力項目が入力されていません。", MsgIcon::Exclamation, {14, -1}, {1, 8}},
      {"kind 3 (set by another PC) without delivery date", slipWith([](Slip& s) {
         Folder::setValue1(KanriRec_Denpyo, kDenpyoNoKindValue, 3);
         s.delivery = "";
       }),
       "必須入力項目が入力されていません。", MsgIcon::Exclamation, {15, -1}, {1, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    saveNew(Slip{});
    c.setUp();
    const Snapshot before = f.snapshot();
    const auto head = Gbl_DenpyoHead;
    const auto lines = Gbl_DenpyoMeisai;
    boxes.shown.clear();
    std::int32_t rec = 0;
    EXPECT_FALSE(save(rec));
    EXPECT_EQ(rec, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.message);
    EXPECT_EQ(boxes.shown[0].icon, c.icon);
    EXPECT_EQ(f.snapshot(), before);
    EXPECT_TRUE(Gbl_DenpyoHead == head);
    EXPECT_TRUE(Gbl_DenpyoMeisai == lines);
    EXPECT_EQ(missing.NecessaryCheckNo, c.missing.NecessaryCheckNo);
    EXPECT_EQ(missing.GyouNo, c.missing.GyouNo);
    const SlipBox b = requiredItemBox(missing);
    EXPECT_EQ(b.area, c.box.area);
    EXPECT_EQ(b.index, c.box.index);
  }
}
namespace {

// 0xED40 (one of a character's two codes), 0x8790 (≒ of row 13) and two bytes of no character: a
// decode and encode would change them.
const std::string kOddBytes = "\xED\x40\x87\x90\xFF\x80";

std::string oddField(std::size_t width) {
  std::string b = kOddBytes;
  b.resize(width, ' ');
  return b;
}

// The field form as iconv makes it of the whole text, cut on a character boundary and padded.
std::string fieldThroughIconv(const std::string& utf8, std::size_t width) {
  const std::string b = plat::sjis::encodeThroughIconv(utf8);
  std::string out(plat::sjis::cutBytes(b, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace

// A save settles the working slip in place: one that is refused under the lock or fails in its
// writes puts it back exactly, the rows without input and the places of the packed rows included,
// every text with the bytes it was read with, and changes no file.
TEST_F(SlipSave, ASaveThatDoesNotLandLeavesTheWorkingSlipAsItWas) {
  using Mode = plat::FaultFileSystem::Mode;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* failWhere;  // the operation that fails, or nullptr
    const char* message;
  };
  const Case cases[] = {
      {"refused under the lock (the kind set meanwhile needs a delivery date)",
       [] {
         Folder::setValue1(KanriRec_Denpyo, kDenpyoNoKindValue, 3);
         Gbl_DenpyoHead[kDenpyoWorking].NouhinDate = "";
       },
       nullptr, "必須入力項目が入力されていません。"},
      {"the journal failing to be written", [] {}, "write DENPYO.JNL", "登録に失敗しました。"},
      {"a data write failing", [] {}, "write DHEAD.QVX", "登録に失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    saveNew(Slip{});
    Slip s;
    s.rows = {1, 4, 7};
    slipstore::newSlip(s);
    DenpyoLines& rows = Gbl_DenpyoMeisai[kDenpyoWorking];
    rows[0].Hinmei = "   ";  // no input, yet not the blank line
    // Read from bytes: a row with input, numbered and marked oddly, whose 品名 holds bytes a
    // re-encode would change; and one without input whose texts were read as blanks.
    std::string filled(Typ_DenpyoMeisai::kSize, '\0'), empty(Typ_DenpyoMeisai::kSize, '\0');
    filled[0] = 9;                       // LineNo
    filled[156] = 1;                     // DelFlag
    filled.replace(5, 4, "\x0A\0\0\0", 4);  // Irisu
    filled.replace(13, 25, oddField(25));
    empty.replace(13, 25, std::string(25, ' '));
    empty[156] = 1;
    rows[4] = codec::decoded<Typ_DenpyoMeisai>(filled);
    rows[8] = codec::decoded<Typ_DenpyoMeisai>(empty);
    c.arrange();
    const auto head = Gbl_DenpyoHead;
    const auto lines = Gbl_DenpyoMeisai;
    const Snapshot before = f.snapshot();

    plat::FaultFileSystem faults;
    faults.skipFlushes(true);
    std::int32_t rec = 0;
    boxes.shown.clear();
    {
      plat::ScopedFileSystem use(faults);
      if (c.failWhere) faults.armAt(Mode::Fail, c.failWhere);
      EXPECT_FALSE(save(rec));
      EXPECT_EQ(faults.failed(), c.failWhere != nullptr);
    }
    EXPECT_EQ(rec, 0);
    EXPECT_EQ(lastText(), c.message);
    EXPECT_TRUE(Gbl_DenpyoHead == head);
    EXPECT_TRUE(Gbl_DenpyoMeisai == lines);
    for (std::size_t k = 0; k < lines[kDenpyoWorking].size(); ++k)
      EXPECT_EQ(codec::encode(Gbl_DenpyoMeisai[kDenpyoWorking][k]), codec::encode(lines[kDenpyoWorking][k])) << k;
    EXPECT_EQ(codec::encode(Gbl_DenpyoHead[kDenpyoWorking]), codec::encode(head[kDenpyoWorking]));
    EXPECT_EQ(codec::encode(Gbl_DenpyoMeisai[kDenpyoWorking][4]).substr(13, 25), oddField(25));
    EXPECT_EQ(f.snapshot(), before);
  }
}

// A stored slip called up and saved again with some of its texts edited: each edited text is
// encoded from its value (full-width, half-width kana, too long for its field, blank), each other
// keeps the bytes it was stored with, in the header and in the lines.
TEST_F(SlipSave, ResavedTextsEditedAreEncodedAndTheOthersKeepTheirBytes) {
  Folder f;
  Slip s;
  s.rows = {0, 1, 2};
  const std::int32_t rec = saveNew(s);
  const Typ_DenpyoHead stored = Folder::head(rec);
  using HeadText = codec::Text Typ_DenpyoHead::*;
  using LineText = codec::Text Typ_DenpyoMeisai::*;
  struct Case {
    const char* what;
    HeadText headField;  // or a line's:
    int line;
    LineText lineField;
    std::size_t width;
    const char* edit;  // nullptr: not edited
  };
  const Case cases[] = {
      {"company name, full-width", &Typ_DenpyoHead::CompanyName, -1, nullptr, 20, "株式会社テスト商事"},
      {"shop name, half-width kana and kanji", &Typ_DenpyoHead::ShopName, -1, nullptr, 20, "ｶﾀｶﾅ店"},
      {"shop code, not edited", &Typ_DenpyoHead::ShopCode, -1, nullptr, 12, nullptr},
      {"便, too long", &Typ_DenpyoHead::Bin, -1, nullptr, 3, "12345"},
      {"分類コード, blank", &Typ_DenpyoHead::BunruiCode, -1, nullptr, 4, ""},
      {"取引先コード, not edited", &Typ_DenpyoHead::TorihikisakiCode, -1, nullptr, 6, nullptr},
      {"line 1 品名, not edited", nullptr, 0, &Typ_DenpyoMeisai::Hinmei, 25, nullptr},
      {"line 1 規格, full-width cut inside a character", nullptr, 0, &Typ_DenpyoMeisai::Kikaku, 25,
       "規格規格規格規格規格規格規"},
      {"line 2 品名, blank", nullptr, 1, &Typ_DenpyoMeisai::Hinmei, 25, ""},
      {"line 2 色, not edited", nullptr, 1, &Typ_DenpyoMeisai::Iro, 7, nullptr},
      {"line 3 サイズ, half-width kana cut before a kanji", nullptr, 2, &Typ_DenpyoMeisai::Size, 5, "ｻｲｽﾞ大"},
      {"line 3 単位, not edited", nullptr, 2, &Typ_DenpyoMeisai::Tani, 3, nullptr},
  };
  auto place = [&](const Case& c, const Typ_DenpyoHead& h) -> std::pair<std::string, std::size_t> {
    if (c.headField)
      return {"DHEAD.QVX", static_cast<std::size_t>(rec - 1) * 768 + codec::offsetOf(c.headField)};
    const auto m = static_cast<std::size_t>(h.MeisaiRecNo[static_cast<std::size_t>(c.line)]);
    return {"DMEISAI.QVX", (m - 1) * 256 + codec::offsetOf(c.lineField)};
  };
  // Stored by another program: bytes a decode and encode would change, in every field of the table.
  for (const Case& c : cases) {
    const auto [file, at] = place(c, stored);
    std::string all = testsupport::readFileBytes(f.file(file));
    all.replace(at, c.width, oddField(c.width));
    testsupport::writeFileBytes(f.file(file), all);
  }
  slipstore::callUp(rec);
  for (const Case& c : cases) {
    if (!c.edit) continue;
    if (c.headField)
      Gbl_DenpyoHead[kDenpyoWorking].*c.headField = c.edit;
    else
      Gbl_DenpyoMeisai[kDenpyoWorking][static_cast<std::size_t>(c.line)].*c.lineField = c.edit;
  }
  std::int32_t again = rec;
  ASSERT_TRUE(save(again)) << lastText();
  ASSERT_EQ(again, rec);
  const Typ_DenpyoHead saved = Folder::head(rec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [file, at] = place(c, saved);
    const std::string bytes = testsupport::readFileBytes(f.file(file)).substr(at, c.width);
    EXPECT_EQ(bytes, c.edit ? fieldThroughIconv(c.edit, c.width) : oddField(c.width));
  }
}

TEST(SlipSaveFocus, RequiredItemsMapToTheirBoxes) {
  struct Case {
    std::int16_t item, line;
    int area, index;
  } cases[] = {{0, -1, 0, 1},   {3, -1, 0, 10},  {4, -1, 0, 12}, {6, -1, 0, 16},  {7, -1, 1, 1},    {16, -1, 1, 10},
               {35, 8, 2, 179}, {20, 0, 2, 4},   {36, -1, 3, 0}, {42, -1, 3, 16}, {43, -1, 3, 21}, {50, -1, 3, 28},
               {51, -1, -1, -1}, {17, -1, -1, -1}};
  for (const Case& c : cases) {
    SlipBox b = requiredItemBox(NecessaryCheck{c.item, c.line});
    EXPECT_EQ(b.area, c.area) << c.item;
    EXPECT_EQ(b.index, c.index) << c.item;
  }
}

// Lines fill the slip up to its type's limit.
TEST_F(SlipSave, Type1TakesSixLinesAndType2Nine) {
  Folder f;
  Slip s;
  s.type = 0;
  s.rows = {0, 1, 2, 3, 4, 5};
  std::int32_t r1 = saveNew(s);
  s.type = 1;
  s.rows = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::int32_t r2 = saveNew(s);
  EXPECT_EQ(Folder::head(r1).MeisaiRecNo[5], 6);
  EXPECT_EQ(Folder::head(r2).MeisaiRecNo[8], 15);
  EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLineCount], 15);
  EXPECT_EQ(static_cast<int>(Folder::entryOf(4, r2)[164]), 9);
}

// Another program holding the slip write lock: nothing is written anywhere, by the save or the
// deletion, and the working slip stays as it was.
TEST_F(SlipSave, LockHeldElsewhereLeavesEveryFileByteIdentical) {
  Folder f;
  saveNew(Slip{});
  auto holder = testsupport::startChild("holdRecordLock", {f.file("KANRI.QVX"), "256", "4"});
  ASSERT_TRUE(holder.waitForLine("locked"));
  const Snapshot before = f.snapshot();

  slipstore::newSlip(Slip{});
  const auto head = Gbl_DenpyoHead;
  const auto lines = Gbl_DenpyoMeisai;
  std::int32_t rec = 0;
  boxes.shown.clear();
  EXPECT_FALSE(save(rec));
  EXPECT_EQ(lastText(), "登録に失敗しました。");
  EXPECT_EQ(boxes.last()->icon, MsgIcon::Critical);
  EXPECT_EQ(rec, 0);
  EXPECT_TRUE(Gbl_DenpyoHead == head);
  EXPECT_TRUE(Gbl_DenpyoMeisai == lines);

  std::int32_t stored = 1;  // re-saving the stored slip
  EXPECT_FALSE(save(stored));
  std::int32_t doomed = 1;
  EXPECT_FALSE(Fnc_DenpyouDelete(doomed));
  EXPECT_EQ(lastText(), "削除に失敗しました。");
  EXPECT_EQ(doomed, 1);
  EXPECT_EQ(f.snapshot(), before);

  holder.say("go");
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_TRUE(save(rec));
  EXPECT_EQ(rec, 2);
}

// Saving a stored slip again: unchanged keys are rewritten where they stand, changed ones move;
// fewer lines leave the rest marked deleted, more lines take new records.
TEST_F(SlipSave, ResavesKeepRecordsAndMoveOnlyChangedKeys) {
  Folder f;
  Slip s;
  s.rows = {0, 1, 2, 3, 4};
  const std::int32_t other = saveNew(s);  // a neighbour in every table
  const std::int32_t rec = saveNew(s);
  ASSERT_EQ(rec, 2);

  // Unchanged: not a byte of any file changes.
  {
    const Snapshot before = f.snapshot();
    std::int32_t r = rec;
    ASSERT_TRUE(save(r));
    EXPECT_EQ(r, rec);
    EXPECT_EQ(lastText(), "登録しました。\r\n自社伝票№：2");
    EXPECT_EQ(f.snapshot(), before);
  }

  // Order date and billing date changed, lines 5 -> 3.
  const std::array<std::int64_t, 5> posBefore{Folder::positionOf(0, rec), Folder::positionOf(1, rec),
                                              Folder::positionOf(2, rec), Folder::positionOf(3, rec),
                                              Folder::positionOf(4, rec)};
  s.order = "20090101";  // before the neighbour's: table 2 entry moves in front of it
  s.billing = "20090331";
  s.rows = {0, 1, 2};
  slipstore::fillWorking(s);
  std::int32_t r = rec;
  ASSERT_TRUE(save(r));
  const Typ_DenpyoHead h = Folder::head(rec);
  EXPECT_EQ(h.MeisaiRecNo[0], 6);
  EXPECT_EQ(h.MeisaiRecNo[2], 8);
  for (int i = 3; i < 20; ++i) EXPECT_EQ(h.MeisaiRecNo[static_cast<std::size_t>(i)], 0) << i;
  EXPECT_EQ(Folder::line(9).DelFlag, 1);
  EXPECT_EQ(Folder::line(10).DelFlag, 1);
  EXPECT_EQ(Folder::line(8).DelFlag, 0);
  EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLineCount], 10);
  EXPECT_EQ(Folder::scheck("20090228"), 1);  // the neighbour's
  EXPECT_EQ(Folder::scheck("20090331"), 1);
  for (int t : {0, 1, 3}) EXPECT_EQ(Folder::positionOf(t, rec), posBefore[static_cast<std::size_t>(t)]) << t;
  EXPECT_EQ(Folder::positionOf(2, rec), 101);  // now first
  EXPECT_EQ(Folder::positionOf(2, other), 102);
  EXPECT_EQ(Folder::positionOf(4, rec), 102);  // billing date is in table 4's key: placed again, behind
  EXPECT_EQ(Folder::entryOf(4, rec).substr(173, 10), "0020090331");
  for (int t = 0; t < 5; ++t) EXPECT_EQ(static_cast<int>(Folder::entryOf(t, rec)[164]), 3) << t;
  Folder::expectTablesSound("after the change");

  // 3 -> 5 lines: two new records, counted one by one.
  s.rows = {0, 1, 2, 3, 4};
  slipstore::fillWorking(s);
  ASSERT_TRUE(save(r));
  const Typ_DenpyoHead h2 = Folder::head(rec);
  EXPECT_EQ(h2.MeisaiRecNo[3], 11);
  EXPECT_EQ(h2.MeisaiRecNo[4], 12);
  EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLineCount], 12);
  EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount], 2);
  EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoLiveCount], 2);
  Folder::expectTablesSound("after adding lines");
}

// The printed mark of a changed slip follows KANRI record 24 item 59, also when the slip was
// printed while on screen (printed after its save, or by the batch run on another PC): the screen
// still holds the mark as it was called up, but the slip stays printed unless item 59 says not.
TEST_F(SlipSave, ChangedSlipLosesItsPrintedMarkWhenTheSettingsSaySo) {
  for (std::uint8_t item59 : {1, 0}) {
    for (bool calledUpAgain : {true, false}) {
      SCOPED_TRACE(testing::Message() << "item 59 " << int(item59) << ", called up again " << calledUpAgain);
      Folder f;
      const std::int32_t rec = saveNew(Slip{});
      ASSERT_TRUE(Fnc_SetDenpyoPrinted(rec));
      Folder::setWinfo(kWinfoResetPrinted, item59);
      if (calledUpAgain) Gbl_DenpyoHead[kDenpyoWorking] = Folder::head(rec);
      std::int32_t r = rec;
      ASSERT_TRUE(save(r));
      const int printed = item59 == 1 ? 0 : 1;
      EXPECT_EQ(Folder::head(rec).Flag[0], printed);
      for (int t = 0; t < 5; ++t) EXPECT_EQ(Folder::entryOf(t, rec)[163], printed) << t;
      EXPECT_EQ(Gbl_DenpyoHead[kDenpyoWorking].Flag[0], printed);
    }
  }
}

// A slip another PC deleted after it was called up is not brought back.
TEST_F(SlipSave, SlipDeletedMeanwhileIsNotResurrected) {
  Folder f;
  const std::int32_t rec = saveNew(Slip{});
  const auto working = Gbl_DenpyoHead;
  const auto lines = Gbl_DenpyoMeisai;
  std::int32_t elsewhere = rec;
  ASSERT_TRUE(Fnc_DenpyouDelete(elsewhere));
  Gbl_DenpyoHead = working;
  Gbl_DenpyoMeisai = lines;
  const Snapshot before = f.snapshot();
  std::int32_t r = rec;
  EXPECT_FALSE(save(r));
  EXPECT_EQ(lastText(), "登録に失敗しました。");
  EXPECT_EQ(f.snapshot(), before);
  // Nor a record number the files never handed out.
  r = 7;
  EXPECT_FALSE(save(r));
  EXPECT_EQ(f.snapshot(), before);
}

// The own number by allocation kind, across month changes and the end of the serials.
TEST_F(SlipSave, OwnNumbersOfEveryKind) {
  struct Step {
    const char* today;
    const char* order;      // order date of the slip saved
    std::int32_t resave;    // 0 = a new slip, else this record changed
    const char* expected;   // own number shown
  };
  struct Case {
    const char* what;
    std::int16_t kind;
    std::int32_t counterStart;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"kind 0 wraps the number, never the counter", 0, 99999998,
       {{"20240315", "20090130", 0, "99999999"}, {"20240315", "20090130", 0, "1"}, {"20240401", "20090130", 1, "99999999"}}},
      {"kind 1 by the day of the save", 1, 0,
       {{"20240315", "20090130", 0, "24030001"}, {"20240331", "20090130", 0, "24030002"},
        {"20240401", "20090130", 0, "24040001"}, {"20240402", "20090130", 1, "24030001"}}},
      {"kind 1 after an earlier month", 1, 0, {{"20231231", "20090130", 0, "23120001"}, {"20240105", "", 0, "24010001"}}},
      {"kind 1 in a year beginning with 0", 1, 0, {{"20050315", "20090130", 0, "05030001"}}},
      {"kind 2 by order date; a change of month renumbers", 2, 0,
       {{"20240315", "20090130", 0, "09010001"}, {"20240315", "20090105", 0, "09010002"},
        {"20240315", "20090202", 1, "09020001"}, {"20240315", "20090228", 1, "09020001"},
        {"20240315", "20090131", 2, "09010002"}}},
      {"kind 3 by delivery date", 3, 0, {{"20240315", "20090130", 0, "09020001"}}},
      {"a stored kind outside 0-3 counts as 0", 7, 41, {{"20240315", "20090130", 0, "42"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f(c.kind, c.counterStart);
    for (const Step& st : c.steps) {
      SCOPED_TRACE(st.today);
      Slip s;
      s.order = st.order;
      std::int32_t rec = st.resave;
      if (rec == 0) {
        slipstore::newSlip(s);
      } else {
        slipstore::callUp(rec);
        Gbl_DenpyoHead[kDenpyoWorking].HacchuDate = s.order;
      }
      ASSERT_TRUE(save(rec, st.today)) << lastText();
      EXPECT_EQ(lastText(), std::string("登録しました。\r\n自社伝票№：") + st.expected);
      const Typ_DenpyoHead h = Folder::head(rec);
      EXPECT_EQ(Fnc_CutAtNulAndTrim(h.DenpyoNoText, 1), st.expected);
      EXPECT_EQ(h.DenpyoNo.raw, std::stoll(st.expected) * 10000);
      EXPECT_EQ(Folder::entryOf(0, rec).substr(50, 8), std::string(st.expected).substr(0, 8).append(
                                                           8 - std::min<std::size_t>(8, std::string(st.expected).size()), ' '));
    }
    // Every new slip counts, whatever the kind.
    std::int32_t news = 0;
    for (const Step& st : c.steps) news += st.resave == 0;
    EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoNoCounter], c.counterStart + news);
    Folder::expectTablesSound(c.what);
  }
}

// After serial 9999 of a month the lowest serial table 0 does not hold is used, deleted slips'
// numbers counting as held; with none left the save fails and writes nothing.
TEST_F(SlipSave, SerialsPastTheEndOfAMonthFillTheGaps) {
  Folder f(1);
  for (int i = 0; i < 3; ++i) saveNew(Slip{});  // 24030001 .. 24030003
  std::int32_t second = 2;
  ASSERT_TRUE(Fnc_DenpyouDelete(second));
  // A slip numbered 24039999 (as the year-month wrap of another program left it), its header in
  // DHEAD as every counted slip's is.
  auto addNumber = [](const std::string& number) {
    std::int32_t rec = Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount] + 1;
    Typ_DenpyoHead h = Fnc_ClearDenpyoHead();
    h.DenpyoNoText = number;
    ASSERT_TRUE(records::writeAt(SLOT_DHEAD, rec, h));
    Folder::setValue1(KanriRec_Denpyo, kDenpyoHeadCount, rec);
    Typ_DenpyoSearch e;
    e.KeyText = number;
    e.RecNo = rec;
    ASSERT_TRUE(idx::insert(idx::slipTable(0, false), codec::encode(e)));
  };
  addNumber("24039999");
  EXPECT_EQ(saveNew(Slip{}), 5);
  EXPECT_EQ(lastText(), "登録しました。\r\n自社伝票№：24030004");

  for (int serial = 5; serial <= 9998; ++serial) {
    std::string n = "000" + std::to_string(serial);
    addNumber("2403" + n.substr(n.size() - 4));
  }
  slipstore::newSlip(Slip{});
  const Snapshot before = f.snapshot();
  std::int32_t rec = 0;
  EXPECT_FALSE(save(rec));
  EXPECT_EQ(lastText(), "登録に失敗しました。");
  EXPECT_EQ(f.snapshot(), before);
  // Another month still has its numbers.
  EXPECT_TRUE(save(rec, "20240401"));
  EXPECT_EQ(lastText(), "登録しました。\r\n自社伝票№：24040001");
}

// Kind 0 numbers come from the counter, but never one a slip already holds, live or deleted: a
// slip renumbered ahead of the counter, or a counter gone back, would otherwise give two slips one
// number. The counter moves on with the numbers passed over.
TEST_F(SlipSave, Kind0NumbersPassOverNumbersSlipsHold) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> held;     // own numbers of slips put into the files beside 1..3
    std::int32_t counter;               // KANRI record 4 Value1(1) then
    std::vector<std::string> expected;  // own numbers of the next new slips
    std::int32_t counterAfter;
  };
  const Case cases[] = {
      {"renumbered ahead of the counter", {5, 6}, 3, {"4", "7", "8"}, 8},
      {"counter gone back", {}, 1, {"4", "5"}, 5},
      {"a deleted slip's number", {-4}, 3, {"5"}, 5},
      {"nothing held", {9}, 3, {"4", "5"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    for (int i = 0; i < 3; ++i) saveNew(Slip{});
    // Written outside the log: the saves' log is emptied first, as their program leaves it.
    journal::closeKeptLogs();
    for (std::int64_t number : c.held) {
      // A slip under that number as a renumbering leaves it: its header and its table 0 entry.
      const std::int32_t rec = Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoHeadCount] + 1;
      Typ_DenpyoHead h = Folder::head(1);
      h.DenpyoNo = Currency::fromUnits(std::abs(number));
      h.DenpyoNoText = std::to_string(std::abs(number));
      h.DelFlag = number < 0 ? 1 : 0;
      ASSERT_TRUE(records::writeAt(SLOT_DHEAD, rec, h));
      Folder::setValue1(KanriRec_Denpyo, kDenpyoHeadCount, rec);
      Typ_DenpyoSearch e = codec::decoded<Typ_DenpyoSearch>(Folder::entryOf(0, 1));
      e.KeyText = h.DenpyoNoText;
      e.DenpyoNo = h.DenpyoNo;
      e.RecNo = rec;
      e.DelFlag = h.DelFlag;
      ASSERT_TRUE(idx::insert(idx::slipTable(0, false), codec::encode(e)));
    }
    Folder::setValue1(KanriRec_Denpyo, kDenpyoNoCounter, c.counter);
    for (const std::string& number : c.expected) {
      const std::int32_t rec = saveNew(Slip{});
      EXPECT_EQ(lastText(), "登録しました。\r\n自社伝票№：" + number);
      EXPECT_EQ(Fnc_CutAtNulAndTrim(Folder::head(rec).DenpyoNoText, 1), number);
    }
    EXPECT_EQ(Folder::kanri(KanriRec_Denpyo).Value1[kDenpyoNoCounter], c.counterAfter);
    // One entry a number in the own-number table.
    std::set<std::string> numbers;
    for (const std::string& e : Folder::entriesInDirectoryOrder(0)) {
      const std::string key = idx::entryKey(idx::slipTable(0, false), e);
      EXPECT_TRUE(numbers.insert(key).second) << key;
    }
    Folder::expectTablesSound(c.what);
  }
}

// 伝票番号 from the own number, by KANRI record 24 items 50 to 52.
TEST_F(SlipSave, AiteDenpyoNoFilledFromTheOwnNumber) {
  struct Case {
    std::int16_t kind;
    std::int32_t counterStart;  // own number of kind 0 = start + 1
    std::uint8_t item50, item51, item52;
    const char* typed;
    const char* expected;
  } cases[] = {
      {0, 122, 1, 5, 1, "", "00123"},    {0, 122, 1, 5, 0, "", "123"},         {0, 123455, 1, 4, 1, "", "3456"},
      {0, 123455, 1, 4, 0, "", "3456"},  {0, 122, 0, 5, 1, "", ""},            {0, 122, 1, 5, 1, "A-77", "A-77"},
      {0, 122, 1, 0, 0, "", "3"},        {0, 122, 1, 200, 1, "", "00000000123"},
      {1, 0, 1, 8, 1, "", "05030001"},   {1, 0, 1, 8, 0, "", "5030001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.counterStart) + " " + std::to_string(c.item51) + " " + c.typed);
    Folder f(c.kind, c.counterStart);
    Folder::setWinfo(kWinfoAutoAiteDenpyoNo, c.item50);
    Folder::setWinfo(kWinfoAiteDigits, c.item51);
    Folder::setWinfo(kWinfoAiteZeroFill, c.item52);
    Slip s;
    s.aite = c.typed;
    slipstore::newSlip(s);
    std::int32_t rec = 0;
    ASSERT_TRUE(save(rec, "20050320"));
    EXPECT_EQ(Fnc_CutAtNulAndTrim(Folder::head(rec).AiteDenpyoNo, 1), c.expected);
    EXPECT_EQ(Fnc_CutAtNulAndTrim(Gbl_DenpyoHead[kDenpyoWorking].AiteDenpyoNo, 1), c.expected);
    EXPECT_EQ(Fnc_CutAtNulAndTrim(Folder::entryOf(1, rec).substr(50, 25), 1), c.expected);
  }
}

// The billing-day counts: one per slip and day; a change of day moves the count; no billing date
// or one before 2000-01-01 counts nowhere.
TEST_F(SlipSave, BillingDayCounts) {
  Folder f;
  Slip s;
  s.billing = "20000101";
  std::int32_t rec = saveNew(s);
  EXPECT_EQ(Folder::longAt(f.record("SCHECK.QVX", 4, 1, 4), 0), 1);
  s.billing = "20090131";
  slipstore::fillWorking(s);
  ASSERT_TRUE(save(rec));
  EXPECT_EQ(Folder::longAt(f.record("SCHECK.QVX", 4, 1, 4), 0), 0);
  EXPECT_EQ(Folder::longAt(f.record("SCHECK.QVX", 4, 3319, 4), 0), 1);
  saveNew(s);
  EXPECT_EQ(Folder::scheck("20090131"), 2);
  slipstore::callUp(rec);
  s.billing = "20090228";
  slipstore::fillWorking(s);
  ASSERT_TRUE(save(rec));
  EXPECT_EQ(Folder::longAt(f.record("SCHECK.QVX", 4, 3319, 4), 0), 1);
  EXPECT_EQ(Folder::longAt(f.record("SCHECK.QVX", 4, 3347, 4), 0), 1);

  for (const char* none : {"", "19991231"}) {
    const std::string scheck = testsupport::readFileBytes(f.file("SCHECK.QVX"));
    s.billing = none;
    const std::int32_t r = saveNew(s);
    EXPECT_EQ(testsupport::readFileBytes(f.file("SCHECK.QVX")), scheck) << none;
    EXPECT_EQ(Folder::entryOf(4, r).substr(173, 10), *none ? "0019991231" : "0000000000");
  }
}

// Table 4's keys: customer with 10 digits, billing date and the invoice line date chosen by KANRI
// record 37 Value1(2).
TEST_F(SlipSave, CustomerTableKeysFollowTheInvoiceLineDateSetting) {
  struct Case {
    std::int32_t setting;
    const char* part3;
  } cases[] = {{0, "0020090130"}, {1, "0020090202"}, {2, "0020090203"}, {9, "0020090130"}};
  for (const auto& c : cases) {
    Folder f;
    Folder::setValue1(KanriRec_SeikyuCalc, 2, c.setting);
    Slip s;
    s.billing = "";
    const std::int32_t rec = saveNew(s);
    const std::string e = Folder::entryOf(4, rec);
    EXPECT_EQ(e.substr(50, 10), "0000000012");
    EXPECT_EQ(e.substr(173, 10), "0000000000");
    EXPECT_EQ(e.substr(183, 10), c.part3) << c.setting;
  }
  // An entry stored under another invoice line date setting is placed again by the key it gets,
  // even when the slip's dates did not change: rewritten in place it would stand out of order.
  Folder f;
  Slip a;
  a.customer = 5;
  a.order = "20090301";
  saveNew(a);
  Slip b = a;
  b.order = "20090101";
  b.actual = "20091231";
  const std::int32_t rec = saveNew(b);
  ASSERT_EQ(Folder::positionOf(4, rec), 101);  // by order date: before the first slip
  Folder::setValue1(KanriRec_SeikyuCalc, 2, 2);  // from now on by the actual delivery date
  std::int32_t r = rec;
  ASSERT_TRUE(save(r));
  EXPECT_EQ(Folder::positionOf(4, rec), 102);
  EXPECT_EQ(Folder::entryOf(4, rec).substr(183, 10), "0020091231");
  Folder::expectTablesSound("after the setting changed");
}

// The invoice line-date setting decides the customer-and-billing-date table's keys. When it cannot
// be read (another program holds its record past the retries) the save fails and writes nothing,
// instead of filing the slip under the order date as if that were the setting.
TEST_F(SlipSave, AnUnreadableLineDateSettingFailsTheSaveAndWritesNothing) {
  Folder f;
  Folder::setValue1(KanriRec_SeikyuCalc, 2, 1);  // line date = delivery date
  saveNew(Slip{});
  auto holder = testsupport::startChild("holdRecordLock", {f.file("KANRI.QVX"), "256", std::to_string(KanriRec_SeikyuCalc)});
  ASSERT_TRUE(holder.waitForLine("locked"));
  const Snapshot before = f.snapshot();
  slipstore::newSlip(Slip{});
  std::int32_t rec = 0;
  boxes.shown.clear();
  EXPECT_FALSE(save(rec));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(lastText(), "登録に失敗しました。");
  EXPECT_EQ(boxes.last()->icon, MsgIcon::Critical);
  EXPECT_EQ(rec, 0);
  EXPECT_EQ(f.snapshot(), before);
  holder.say("go");
  EXPECT_EQ(holder.wait(), 0);
}

// A line whose amount (quantity x unit price) is too wide for its box holds 0 there: the save
// refuses the slip, names the line's quantity box and writes nothing.
TEST_F(SlipSave, ALineAmountTooWideForItsBoxIsRefused) {
  const struct {
    const char* what;
    std::int64_t genTankaUnits, baiTanka;  // cost x 100 in units; sale price
    std::int32_t suryoTenths;
  } cases[] = {
      {"cost 99,999.99 x 999,999", 9999999, 100, 9999990},
      {"sale 999,999 x 999,999", 100, 999999, 9999990},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    saveNew(Slip{});
    Slip s;
    s.rows = {0, 1};
    slipstore::newSlip(s);
    Typ_DenpyoMeisai& m = Gbl_DenpyoMeisai[kDenpyoWorking][1];
    m.GenTanka = Currency::fromUnits(c.genTankaUnits);
    m.BaiTanka = Currency::fromUnits(c.baiTanka);
    m.Suryo = c.suryoTenths;
    m.GenkaKingaku = m.BaikaKingaku = Currency{};
    const Snapshot before = f.snapshot();
    boxes.shown.clear();
    std::int32_t rec = 0;
    EXPECT_FALSE(save(rec));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(lastText(), "金額が桁数を超えています。");
    EXPECT_EQ(boxes.last()->icon, MsgIcon::Exclamation);
    EXPECT_EQ(missing.NecessaryCheckNo, kItemLineFirst - 1 + kColSuryo);
    EXPECT_EQ(missing.GyouNo, 1);
    EXPECT_EQ(f.snapshot(), before);
    // Within the box, the same line saves.
    m.Suryo = 10;
    EXPECT_TRUE(save(rec)) << lastText();
  }
}
