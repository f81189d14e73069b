#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/foundation/records_slip.h"
#include "platform/core/sleep.h"
#include "tests/common/foundation/data_folder_fixture.h"

using testsupport::DataFolder;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

std::string le32(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string le16(std::int16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string le64(std::int64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
std::string padded(const std::string& sjis, std::size_t n) { return sjis + std::string(n - sjis.size(), ' '); }

// A field expected at an offset of an encoded record.
struct At {
  const char* what;
  std::size_t offset;
  std::string bytes;
};

void expectLayout(const std::string& encoded, std::size_t size, std::initializer_list<At> fields) {
  ASSERT_EQ(encoded.size(), size);
  for (const auto& f : fields) EXPECT_EQ(encoded.substr(f.offset, f.bytes.size()), f.bytes) << f.what << " @" << f.offset;
}

struct SleepCounter {
  int pauses = 0;
  std::function<void(int)> onPause;
  SleepCounter() {
    plat::setSleepHook([this](int ms) {
      ++pauses;
      if (onPause) onPause(ms);
    });
    Fnc_SetRetryWait();
  }
  ~SleepCounter() { plat::setSleepHook({}); }
};

std::int16_t openFile(const std::string& path, std::int16_t recLen) {
  std::int16_t no = 0, err = 0;
  EXPECT_TRUE(Fnc_FileOpenRandom("t", path, no, true, 3, 4, recLen, err)) << path;
  return no;
}

}  // namespace

TEST(RecordLayout, EveryTypeMeasuresItsSizeAndItsBlankIsAllZero) {
  EXPECT_EQ(codec::measure<Typ_Kanri>(), Typ_Kanri::kSize);
  EXPECT_EQ(codec::measure<Typ_FKey>(), Typ_FKey::kSize);
  EXPECT_EQ(codec::measure<Typ_PrintText>(), Typ_PrintText::kSize);
  EXPECT_EQ(codec::measure<Typ_PrintFont>(), Typ_PrintFont::kSize);
  EXPECT_EQ(codec::measure<Typ_PrintCoord>(), Typ_PrintCoord::kSize);
  EXPECT_EQ(codec::measure<Typ_DenpyoHead>(), 708u);
  EXPECT_EQ(codec::measure<Typ_DenpyoMeisai>(), 170u);
  EXPECT_EQ(codec::measure<Typ_Tokuisaki>(), 86u);
  EXPECT_EQ(codec::measure<Typ_Tokuisaki2>(), 342u);
  EXPECT_EQ(codec::measure<Typ_Syouhin>(), 152u);

  auto zeros = [](std::size_t n) { return std::string(n, '\0'); };
  EXPECT_EQ(codec::encode(Fnc_ClearKanri()), zeros(240));
  EXPECT_EQ(codec::encode(Fnc_ClearFKey()), zeros(80));
  EXPECT_EQ(codec::encode(Fnc_ClearPrintText()), zeros(256));
  EXPECT_EQ(codec::encode(Fnc_ClearPrintFont()), zeros(100));
  EXPECT_EQ(codec::encode(Fnc_ClearPrintCoord()), zeros(240));
  EXPECT_EQ(codec::encode(Fnc_ClearDenpyoHead()), zeros(708));
  EXPECT_EQ(codec::encode(Fnc_ClearDenpyoMeisai()), zeros(170));
  EXPECT_EQ(codec::encode(Fnc_ClearTokuisaki()), zeros(86));
  EXPECT_EQ(codec::encode(Fnc_ClearTokuisaki2()), zeros(342));
  EXPECT_EQ(codec::encode(Fnc_ClearSyouhin()), zeros(152));
  // Zero bytes read back as the blank record, and every text of it cuts to "".
  Typ_DenpyoHead head = codec::decoded<Typ_DenpyoHead>(zeros(708));
  EXPECT_EQ(head, Fnc_ClearDenpyoHead());
  EXPECT_EQ(Fnc_CutAtNulAndTrim(head.CompanyName, 1), "");
  EXPECT_EQ(Fnc_CutAtNulAndTrim(head.ColL[4], 1), "");
}

TEST(RecordLayout, ManagementAndSettingsFieldsSitAtTheirOffsets) {
  Typ_Kanri k;
  k.Name[1] = "ABC";
  k.Value1[0] = 7;
  k.Value1[9] = -2;
  k.Value2[4] = 300;
  k.Item[97] = 2;
  expectLayout(codec::encode(k), 240,
               {{"Name(0) never assigned", 0, std::string(20, '\0')},
                {"Name(1)", 20, padded("ABC", 20)},
                {"Value1(0)", 60, le32(7)},
                {"Value1(9)", 96, le32(-2)},
                {"Value2(4)", 116, le32(300)},
                {"Item(97)", 237, "\x02"}});

  Typ_FKey fk;
  fk.KeyNo[0] = 1, fk.KeyCode[0] = 113, fk.KeyNo[9] = 16, fk.KeyCode[9] = 27;
  expectLayout(codec::encode(fk), 80,
               {{"KeyNo(0)", 0, le16(1)}, {"KeyNo(9)", 18, le16(16)}, {"KeyCode(0)", 40, le16(113)}, {"KeyCode(9)", 58, le16(27)}});

  Typ_PrintFont pf;
  pf.FontName = "ＭＳ 明朝";
  pf.FontSize = 11.0f;
  pf.PaperWidth = 11;
  pf.PaperHeight = 5;
  pf.PaperSizeAssign = 1;
  pf.Align[4] = 1;
  pf.DenpyoNoPos = 2;
  pf.InitPerSlip = 1;
  expectLayout(codec::encode(pf), 100,
               {{"FontName", 0, padded("\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9", 64)},
                {"FontSize 11.0", 64, std::string("\x00\x00\x30\x41", 4)},
                {"PaperWidth", 68, le32(11)},
                {"PaperHeight", 72, le32(5)},
                {"PaperSizeAssign", 76, "\x01"},
                {"Align(4)", 81, "\x01"},
                {"DenpyoNoPos", 98, "\x02"},
                {"InitPerSlip", 99, "\x01"}});

  Typ_PrintCoord pc;
  pc.LeftMargin = 150;
  pc.TopMargin = 200;
  pc.Offset[0] = 0;      // -127 mm
  pc.Offset[50] = 127;   // no shift
  pc.Offset[51] = 255;   // +128 mm
  expectLayout(codec::encode(pc), 240,
               {{"LeftMargin", 0, le32(150)}, {"TopMargin", 4, le32(200)}, {"reserved", 8, std::string(72, '\0')},
                {"Offset(50)", 130, "\x7f"}, {"Offset(51)", 131, "\xff"}});
}

TEST(RecordLayout, SlipFieldsSitAtTheirOffsets) {
  Typ_DenpyoHead h;
  h.DelFlag = 1;
  h.TokuisakiRecNo = 12;
  h.DenpyoNo = Currency::fromUnits(345);
  h.AiteDenpyoNo = "12345678901";
  h.NouhinDate = "20090131";
  h.HacchuDate = "20090130";
  h.TotalQty = 125;  // 12.5
  h.ColB[0] = "B";
  h.ColA[2] = "A";
  h.ColL[4] = "L";
  h.TeiseiKubun[1] = 1;
  h.Flag[2] = 1;
  h.MeisaiRecNo[8] = 43;
  h.DenpyoNoText = "09010005";
  h.SeikyuDate = "20090228";
  expectLayout(codec::encode(h), 708,
               {{"reserved", 0, std::string(8, '\0')},
                {"DelFlag", 8, "\x01"},
                {"TokuisakiRecNo", 9, le32(12)},
                {"DenpyoNo", 13, le64(3450000)},
                {"AiteDenpyoNo", 77, "12345678901"},
                {"NouhinDate (before the order date)", 96, "20090131"},
                {"HacchuDate", 104, "20090130"},
                {"TotalQty", 115, le32(125)},
                {"ColB(0)", 160, padded("B", 4)},
                {"ColA(2)", 180, padded("A", 4)},
                {"ColL(4)", 570, padded("L", 22)},
                {"TeiseiKubun(1)", 601, "\x01"},
                {"Flag(2) slip type", 604, "\x01"},
                {"MeisaiRecNo(8)", 644, le32(43)},
                {"DenpyoNoText", 692, "09010005"},
                {"SeikyuDate", 700, "20090228"}});

  Typ_DenpyoMeisai m;
  m.LineNo = 3;
  m.Suryo = 25;
  m.Hinmei = "品名";
  m.GenTanka = Currency{1234};  // 12.34 yen stored times 100
  m.BaikaKingaku = Currency::fromUnits(-5);
  m.DelFlag = 1;
  m.SyouhinCodeUpper = "4901234567890";
  expectLayout(codec::encode(m), 170,
               {{"LineNo", 0, "\x03"},
                {"Suryo", 5, le32(25)},
                {"Hinmei", 13, padded("\x95\x69\x96\xbc", 25)},
                {"GenTanka", 106, le64(1234)},
                {"BaikaKingaku", 148, le64(-50000)},
                {"DelFlag", 156, "\x01"},
                {"SyouhinCodeUpper", 157, "4901234567890"}});
}

TEST(RecordLayout, OffsetOfFindsAFieldWhereTheCodecPutsIt) {
  EXPECT_EQ(codec::offsetOf(&Typ_DenpyoHead::Reserved), 0u);  // raw bytes
  EXPECT_EQ(codec::offsetOf(&Typ_DenpyoHead::DelFlag), 8u);
  EXPECT_EQ(codec::offsetOf(&Typ_DenpyoHead::DenpyoNo), 13u);      // Currency
  EXPECT_EQ(codec::offsetOf(&Typ_DenpyoHead::AiteDenpyoNo), 77u);  // text
  EXPECT_EQ(codec::offsetOf(&Typ_DenpyoHead::ColL), 482u);         // array of texts
  EXPECT_EQ(codec::offsetOf(&Typ_DenpyoHead::Flag), 602u);         // array of bytes, after a text array
  EXPECT_EQ(codec::offsetOf(&Typ_DenpyoHead::MeisaiRecNo), 612u);
  EXPECT_EQ(codec::offsetOf(&Typ_DenpyoHead::SeikyuDate), 700u);
  EXPECT_EQ(codec::offsetOf(&Typ_DenpyoMeisai::DelFlag), 156u);
  EXPECT_EQ(codec::offsetOf(&Typ_Kanri::Value1), records::kKanriValue1At);
}

// One field encoded again into a record's bytes: the bytes a whole encode of the changed record
// gives, and not one byte outside the field changed (the slip save encodes a search entry once
// and then only each table's key fields).
TEST(RecordLayout, OneFieldEncodedIntoARecordsBytesChangesOnlyThatField) {
  const std::string stored = "\xED\x40\x87\x90\xFF";  // bytes a decode and encode would change
  std::string headBytes(Typ_DenpyoHead::kSize, '\0');
  headBytes.replace(21, stored.size(), stored);  // CompanyName
  headBytes.replace(77, stored.size(), stored);  // AiteDenpyoNo
  struct Case {
    const char* what;
    std::function<void(Typ_DenpyoHead&)> change;
    std::function<void(const Typ_DenpyoHead&, unsigned char*)> encodeOne;
    std::size_t offset, width;
  };
  const Case cases[] = {
      {"text, full-width over-long", [](Typ_DenpyoHead& h) { h.AiteDenpyoNo = "伝票番号一二三"; },
       [](const Typ_DenpyoHead& h, unsigned char* out) { codec::encodeFieldInto(h, &Typ_DenpyoHead::AiteDenpyoNo, out); },
       77, 11},
      {"text, half-width kana", [](Typ_DenpyoHead& h) { h.ShopName = "ｶﾀｶﾅ"; },
       [](const Typ_DenpyoHead& h, unsigned char* out) { codec::encodeFieldInto(h, &Typ_DenpyoHead::ShopName, out); },
       53, 20},
      {"text set back to its value: its stored bytes",
       [](Typ_DenpyoHead& h) {
         const std::string was = h.CompanyName;
         h.CompanyName = "x";
         h.CompanyName = was;
       },
       [](const Typ_DenpyoHead& h, unsigned char* out) { codec::encodeFieldInto(h, &Typ_DenpyoHead::CompanyName, out); },
       21, 20},
      {"array of texts, one blank", [](Typ_DenpyoHead& h) { h.ColL[3] = ""; h.ColL[4] = "ab"; },
       [](const Typ_DenpyoHead& h, unsigned char* out) { codec::encodeFieldInto(h, &Typ_DenpyoHead::ColL, out); },
       482, 110},
      {"array of numbers", [](Typ_DenpyoHead& h) { h.MeisaiRecNo[8] = -7; },
       [](const Typ_DenpyoHead& h, unsigned char* out) { codec::encodeFieldInto(h, &Typ_DenpyoHead::MeisaiRecNo, out); },
       612, 80},
      {"Currency", [](Typ_DenpyoHead& h) { h.DenpyoNo = Currency::fromUnits(12345678); },
       [](const Typ_DenpyoHead& h, unsigned char* out) { codec::encodeFieldInto(h, &Typ_DenpyoHead::DenpyoNo, out); },
       13, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Typ_DenpyoHead h = codec::decoded<Typ_DenpyoHead>(headBytes);
    c.change(h);
    std::string bytes = headBytes;
    c.encodeOne(h, reinterpret_cast<unsigned char*>(bytes.data()));
    EXPECT_EQ(bytes, codec::encode(h));
    EXPECT_EQ(bytes.substr(0, c.offset), headBytes.substr(0, c.offset));
    EXPECT_EQ(bytes.substr(c.offset + c.width), headBytes.substr(c.offset + c.width));
  }
}

TEST(RecordLayout, LedgerFieldsSitAtTheirOffsets) {
  Typ_Tokuisaki t;
  t.TokuisakiNo = "00012";
  t.ShopName = "SHOP";
  t.CompanyName = "CO";
  t.TorihikisakiCode = "123456";
  expectLayout(codec::encode(t), 86,
               {{"TokuisakiNo", 20, padded("00012", 8)},
                {"ShopName (before the company)", 28, padded("SHOP", 20)},
                {"CompanyName", 48, padded("CO", 20)},
                {"TorihikisakiCode", 74, "123456"},
                {"reserved", 80, std::string(6, '\0')}});

  Typ_Tokuisaki2 t2;
  t2.Address[1] = "X";
  t2.SimeDay = 31;
  t2.SeikyuDay = 10;
  t2.TaxRate = Currency::fromUnits(5);
  t2.Flag[3] = 1;
  expectLayout(codec::encode(t2), 342,
               {{"Address(1)", 58, padded("X", 50)},
                {"SimeDay", 318, le16(31)},
                {"SeikyuDay", 322, le16(10)},
                {"TaxRate", 324, le64(50000)},
                {"Flag(3)", 335, "\x01"}});

  Typ_Syouhin s;
  s.SyouhinCode2 = "C2";
  s.Hinmei = "N";
  s.Irisu = 120;  // 12.0 pieces
  s.GenTanka = Currency{12345};  // 123.45 yen times 100
  s.SyouhinCode1 = "C1";
  expectLayout(codec::encode(s), 152,
               {{"SyouhinCode2 first", 8, padded("C2", 13)},
                {"Hinmei", 29, padded("N", 25)},
                {"reserved text", 79, std::string(25, '\0')},
                {"Irisu", 111, le32(120)},
                {"GenTanka", 123, le64(12345)},
                {"SyouhinCode1 last", 139, padded("C1", 13)}});
}

// Readers and writers against real files opened into their slots.
class RecordFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Fnc_SetDataPaths(false));
    ::mkdir((f.prog + "/Data2").c_str(), 0777);
  }
  void openSlot(int slot, const std::string& path, std::int16_t recLen) { Gbl_FileNo[slot] = openFile(path, recLen); }
  DataFolder f;
};

TEST_F(RecordFiles, ReaderGivesBlankPastTheEndAndFlagPicksTheFile) {
  openSlot(SLOT_KANRI, Gbl_KanriPath, 256);
  openSlot(SLOT_KANRI2, Gbl_Kanri2Path, 256);
  Typ_Kanri k;
  k.Value1[3] = 42;
  DataFolder::putRecord(Gbl_Kanri2Path, 256, 9, codec::encode(k));

  Typ_Kanri got;
  got.Value1[0] = 99;
  EXPECT_TRUE(Fnc_ReadKanri(500, got, 0));  // beyond the end
  EXPECT_EQ(got, Fnc_ClearKanri());
  for (std::int16_t flag : {1, -1, 7}) {
    EXPECT_TRUE(Fnc_ReadKanri(9, got, flag));
    EXPECT_EQ(got.Value1[3], 42) << flag;
  }
  EXPECT_TRUE(Fnc_ReadKanri(9, got, 0));
  EXPECT_EQ(got.Value1[3], 0);
  EXPECT_FALSE(Fnc_ReadKanri(0, got, 0));  // no record 0

  // A damaged file: invalid Shift-JIS in a name, and a last record cut short after Value1(0).
  std::string damaged = std::string(20, '\xff') + "\x81" + std::string(39, 'x') + le32(6);
  DataFolder::putRecord(Gbl_KanriPath, 256, 30, damaged);
  ASSERT_TRUE(Fnc_ReadKanri(30, got, 0));
  EXPECT_EQ(got.Value1[0], 6);
  EXPECT_EQ(got.Value1[1], 0);
  EXPECT_FALSE(got.Name[0].empty());
}

TEST_F(RecordFiles, ReaderRetriesAnotherHandlesLockThenGivesUpBlank) {
  openSlot(SLOT_KANRI, Gbl_KanriPath, 256);
  Typ_Kanri stored;
  stored.Value1[0] = 5;
  f.putKanri(2, stored);
  std::int16_t other = openFile(Gbl_KanriPath, 256), err = 0;
  ASSERT_TRUE(Fnc_RecordLock(other, 2, err));

  {  // released during the third pause: read on the fourth try
    SleepCounter sleeps;
    sleeps.onPause = [&](int) {
      if (sleeps.pauses == 3) Fnc_RecordUnlock(other, 2, err);
    };
    Typ_Kanri got;
    EXPECT_TRUE(Fnc_ReadKanri(2, got));
    EXPECT_EQ(got.Value1[0], 5);
    EXPECT_EQ(sleeps.pauses, 3);
  }
  {  // held throughout: 12 tries, 11 pauses, the blank record
    ASSERT_TRUE(Fnc_RecordLock(other, 2, err));
    SleepCounter sleeps;
    Typ_Kanri got;
    got.Value1[0] = 77;
    EXPECT_FALSE(Fnc_ReadKanri(2, got));
    EXPECT_EQ(sleeps.pauses, 11);
    EXPECT_EQ(got, Fnc_ClearKanri());
  }
}

TEST_F(RecordFiles, WriterWritesUnderItsLockAndNothingWithoutIt) {
  openSlot(SLOT_KANRI2, Gbl_Kanri2Path, 256);
  Typ_PrintFont font;
  font.FontName = "ＭＳ ゴシック";
  font.FontSize = 9.5f;
  ASSERT_TRUE(Fnc_WritePrintFont(Kanri2Rec_Font2, font, kFileKanri2));
  std::string bytes = readFileBytes(Gbl_Kanri2Path);
  ASSERT_EQ(bytes.size(), 5u * 256 + 100);  // 100 bytes written at record 6
  EXPECT_EQ(bytes.substr(5 * 256, 100), codec::encode(font));
  Typ_PrintFont back;
  ASSERT_TRUE(Fnc_ReadPrintFont(Kanri2Rec_Font2, back, kFileKanri2));
  EXPECT_EQ(Fnc_CutAtNulAndTrim(back.FontName, 1), "ＭＳ ゴシック");
  EXPECT_EQ(back.FontSize, 9.5f);

  // Our own lock does not block the writer (it writes through the same handle).
  std::int16_t err = 0;
  ASSERT_TRUE(Fnc_RecordLock(Gbl_FileNo[SLOT_KANRI2], 6, err));
  EXPECT_TRUE(Fnc_WritePrintFont(Kanri2Rec_Font2, font, kFileKanri2));
  Fnc_RecordUnlock(Gbl_FileNo[SLOT_KANRI2], 6, err);

  // Another handle's lock: 7 immediate tries, nothing written, false; the lock holder's record survives.
  std::int16_t other = openFile(Gbl_Kanri2Path, 256);
  ASSERT_TRUE(Fnc_RecordLock(other, 6, err));
  SleepCounter sleeps;
  Typ_PrintFont changed = font;
  changed.FontSize = 20.0f;
  EXPECT_FALSE(Fnc_WritePrintFont(Kanri2Rec_Font2, changed, kFileKanri2));
  EXPECT_EQ(sleeps.pauses, 0);
  EXPECT_EQ(readFileBytes(Gbl_Kanri2Path), bytes);
  EXPECT_FALSE(Fnc_WriteKanri(3, Typ_Kanri{}, 0));  // KANRI not open: false, no crash
}

TEST_F(RecordFiles, Kanri2DefaultsGoOnlyIntoAnEmptyFile) {
  openSlot(SLOT_KANRI2, Gbl_Kanri2Path, 256);
  ASSERT_TRUE(Fnc_WriteKanri2Default());
  std::string bytes = readFileBytes(Gbl_Kanri2Path);
  ASSERT_EQ(bytes.size(), 15u * 256 + 240);
  auto rec = [&](int n, std::size_t len) { return bytes.substr((n - 1) * 256, len); };
  EXPECT_EQ(rec(1, 256), std::string(256, '\0'));  // records 1 and 8 are not written
  EXPECT_EQ(rec(8, 256), std::string(256, '\0'));
  for (int n : {2, 5}) EXPECT_EQ(rec(n, 256), std::string(256, ' '));
  for (int n : {3, 6}) {
    auto font = codec::decoded<Typ_PrintFont>(rec(n, 100));
    EXPECT_EQ(Fnc_CutAtNulAndTrim(font.FontName, 1), "ＭＳ 明朝");
    EXPECT_EQ(rec(n, 100).substr(64, 4), std::string("\x00\x00\x30\x41", 4));
    EXPECT_EQ(font.PaperWidth, 11);
    EXPECT_EQ(font.PaperHeight, 5);
    EXPECT_EQ(font.PaperSizeAssign, 0);
  }
  auto c1 = codec::decoded<Typ_PrintCoord>(rec(4, 240)), c2 = codec::decoded<Typ_PrintCoord>(rec(7, 240));
  EXPECT_EQ(c1.TopMargin, 200);
  EXPECT_EQ(c2.TopMargin, 0);
  EXPECT_EQ(c1.Offset[159], 127);
  EXPECT_EQ(c2.Offset[0], 127);
  struct List {
    int rec, count;
  } lists[] = {{9, 22}, {11, 22}, {10, 11}, {14, 11}, {12, 52}, {13, 52}, {15, 33}, {16, 33}};
  for (auto l : lists) {
    auto k = codec::decoded<Typ_Kanri>(rec(l.rec, 240));
    EXPECT_EQ(k.Item[0], 1) << l.rec;
    EXPECT_EQ(k.Item[l.count - 1], l.count) << l.rec;
    EXPECT_EQ(k.Item[l.count], 0) << l.rec;
  }

  // Any content, even less than a record, is left alone.
  writeFileBytes(Gbl_Kanri2Path, "x");
  EXPECT_TRUE(Fnc_WriteKanri2Default());
  EXPECT_EQ(readFileBytes(Gbl_Kanri2Path), "x");
  Gbl_Kanri2Path = f.dir.file("nowhere/KANRI2.QVX");
  EXPECT_FALSE(Fnc_WriteKanri2Default());
}

TEST_F(RecordFiles, SlipReaderFollowsTheLineRecordNumbers) {
  ASSERT_TRUE(Fnc_OpenDenpyoFiles());
  for (int n = 40; n <= 44; ++n) {
    Typ_DenpyoMeisai m;
    m.LineNo = static_cast<std::uint8_t>(n);
    DataFolder::putRecord(Gbl_DmeisaiPath, 256, n, codec::encode(m));
  }
  struct Case {
    std::array<std::int32_t, 10> recNos;
    std::int16_t count;
    std::array<int, 9> lineNos;  // 0 = blank line
  } cases[] = {
      {{41, 42, 43}, 3, {41, 42, 43}},
      {{41, 0, 43}, 2, {41, 0, 43}},                          // the gap stays a blank element
      {{0, 0, 0, 0, 0, 0, 0, 0, 44, 40}, 1, {0, 0, 0, 0, 0, 0, 0, 0, 44}},  // element 9 is never read
      {{900}, 1, {0}},                                        // a line past the end reads blank
  };
  // One header and set of lines read into again and again, as a search or an export reads: nothing
  // of an earlier slip may stay behind.
  Typ_DenpyoHead head;
  DenpyoLines lines;
  for (const auto& c : cases) {
    Typ_DenpyoHead h;
    h.DelFlag = 1;  // a deleted slip reads like a live one
    std::copy(c.recNos.begin(), c.recNos.end(), h.MeisaiRecNo.begin());
    DataFolder::putRecord(Gbl_DheadPath, 768, 2, codec::encode(h));
    std::int16_t count = -1;
    ASSERT_TRUE(Fnc_ReadDenpyo(2, head, lines, count));
    EXPECT_EQ(head.DelFlag, 1);
    EXPECT_EQ(count, c.count);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(lines[k].LineNo, c.lineNos[k]) << k;
  }
  Typ_DenpyoHead damaged;
  damaged.MeisaiRecNo[0] = -3;
  DataFolder::putRecord(Gbl_DheadPath, 768, 3, codec::encode(damaged));
  std::int16_t count = 0;
  ASSERT_TRUE(Fnc_ReadDenpyo(2, head, lines, count));  // the lines hold a slip's before the failure
  lines[5].LineNo = 7;
  EXPECT_FALSE(Fnc_ReadDenpyo(3, head, lines, count));
  for (int k = 0; k < 9; ++k) EXPECT_EQ(lines[k], Fnc_ClearDenpyoMeisai()) << k;
  EXPECT_TRUE(Fnc_ReadDenpyoHead(3, head));
  EXPECT_EQ(head.MeisaiRecNo[0], -3);
}

// A header naming a line record marked deleted or one past the end of DMEISAI is damaged (a save marks the lines it drops and never names them again). The slip window reads it as
// stored; what puts a slip out refuses it, or the dropped or blank line went out with the slip.
// Elements 9 to 19 name no line: whatever they hold refuses nothing.
TEST_F(RecordFiles, ALiveSlipReadRefusesANamedLineMarkedDeleted) {
  ASSERT_TRUE(Fnc_OpenDenpyoFiles());
  for (int n = 40; n <= 43; ++n) {
    Typ_DenpyoMeisai m;
    m.LineNo = static_cast<std::uint8_t>(n);
    m.DelFlag = n == 42 ? 1 : 0;
    DataFolder::putRecord(Gbl_DmeisaiPath, 256, n, codec::encode(m));
  }
  struct Case {
    const char* what;
    std::array<std::int32_t, 10> recNos;
    bool live;
  } cases[] = {
      {"no line deleted", {41, 43}, true},
      {"a deleted line in the middle", {41, 42, 43}, false},
      {"the deleted line alone", {42}, false},
      {"the deleted line after a gap", {41, 0, 42}, false},
      {"the deleted line only in element 9, never read", {41, 0, 0, 0, 0, 0, 0, 0, 0, 42}, true},
      {"a line past the end of DMEISAI", {41, 500}, false},
      {"past the end only in element 9, never read", {41, 0, 0, 0, 0, 0, 0, 0, 0, 500}, true},
      {"below 1 only in element 9, never read", {41, 0, 0, 0, 0, 0, 0, 0, 0, -1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Typ_DenpyoHead h;
    std::copy(c.recNos.begin(), c.recNos.end(), h.MeisaiRecNo.begin());
    DataFolder::putRecord(Gbl_DheadPath, 768, 2, codec::encode(h));
    Typ_DenpyoHead head;
    DenpyoLines lines;
    std::int16_t count = 0;
    EXPECT_TRUE(Fnc_ReadDenpyo(2, head, lines, count));
    EXPECT_EQ(Fnc_ReadLiveDenpyo(2, head, lines, count), c.live);
  }
}

TEST_F(RecordFiles, CustomerReaderFillsBothPartsAndBlanksAShortSecondFile) {
  ASSERT_TRUE(Fnc_OpenTokuisakiFiles());
  Typ_Tokuisaki t;
  Typ_Tokuisaki2 t2;
  for (int n = 1; n <= 3; ++n) {
    t.TokuisakiNo = std::to_string(n);
    DataFolder::putRecord(Gbl_TokuiPath, 256, n, codec::encode(t));
  }
  t2.SeikyuName = "請求先";
  DataFolder::putRecord(Gbl_Tokui2Path, 512, 1, codec::encode(t2));
  Typ_Tokuisaki got;
  Typ_Tokuisaki2 got2;
  ASSERT_TRUE(Fnc_ReadTokuisaki(1, got, got2));
  EXPECT_EQ(Fnc_CutAtNulAndTrim(got.TokuisakiNo, 1), "1");
  EXPECT_EQ(Fnc_CutAtNulAndTrim(got2.SeikyuName, 1), "請求先");
  got2.SimeDay = 9;
  ASSERT_TRUE(Fnc_ReadTokuisaki(3, got, got2));
  EXPECT_EQ(Fnc_CutAtNulAndTrim(got.TokuisakiNo, 1), "3");
  EXPECT_EQ(got2, Fnc_ClearTokuisaki2());
}

TEST(Scheck, RecordOfADate) {
  struct Case {
    std::string date;
    std::int32_t rec;
  } cases[] = {
      {"20000101", 1},
      {"2000/01/01", 1},
      {" 20090131" + std::string(3, '\0'), 3319},
      {"20090228", 3347},
      {"20000229", 60},      // leap day
      {"99991231", kScheckLastRec},
      {"19991231", 0},       // before the first record
      {"20090229", 0},       // no such day
      {"", 0},
      {"2009013", 0},
      {"2009-01-31", 0},
      {"２００９０１３１", 0},
      {"abcdefgh", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ScheckRec_Day(c.date), c.rec) << c.date;
}

TEST_F(RecordFiles, ScheckCountsAreReadByDayRecord) {
  // The file as the slip save leaves it: one slip billed on 2009-01-31 (record 3319), zero Longs
  // before it.
  std::string bytes(3319u * 4, '\0');
  bytes[3318u * 4] = 1;
  writeFileBytes(Gbl_ScheckPath, bytes);
  ASSERT_TRUE(Fnc_OpenDenpyoFiles());
  std::int32_t n = -1;
  EXPECT_TRUE(Fnc_ReadScheck(SLOT_SCHECK, ScheckRec_Day("20090131"), n));
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(Fnc_ReadScheck(SLOT_SCHECK, 3318, n));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(Fnc_ReadScheck(SLOT_SCHECK, 100000, n));  // past the end
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(Fnc_ReadScheck(SLOT_SCHECK, 0, n));
}

// Text a clerk did not edit keeps its stored bytes through a read and a write, whatever the record
// type: characters with two codes (0xED40 and 0xFA5C are one character; so are 0x8790 and 0x81E0)
// and bytes that are not Shift-JIS at all. An edited field is encoded from its new value alone.
TEST(StoredText, UneditedFieldsKeepTheirBytesAndEditedOnesAreEncodedAgain) {
  const std::string twoCodes = "\xED\x40\x87\x90\xFF\x80\xA0";  // NEC-selected kanji, ≒ (row 13), no Shift-JIS
  auto withBytes = [&](std::size_t size, std::size_t off) {
    std::string b(size, '\0');
    b.replace(off, twoCodes.size(), twoCodes);
    return b;
  };
  // The slip header's CompanyName (byte 21) and the management record's Name(1) (byte 20).
  struct Case {
    const char* what;
    std::function<std::string(std::string)> roundTrip;  // decode, leave alone, encode
    std::function<std::string(std::string)> editOther;  // decode, edit another field, encode
    std::function<std::string(std::string)> editIt;     // decode, set this field to "a", encode
    std::size_t size, off, width;
  };
  auto cases = std::vector<Case>{
      {"slip header", [](std::string b) { return codec::encode(codec::decoded<Typ_DenpyoHead>(b)); },
       [](std::string b) {
         auto h = codec::decoded<Typ_DenpyoHead>(b);
         h.ShopName = "店";
         return codec::encode(h);
       },
       [](std::string b) {
         auto h = codec::decoded<Typ_DenpyoHead>(b);
         h.CompanyName = "a";
         return codec::encode(h);
       },
       Typ_DenpyoHead::kSize, 21, 20},
      {"management record", [](std::string b) { return codec::encode(codec::decoded<Typ_Kanri>(b)); },
       [](std::string b) {
         auto k = codec::decoded<Typ_Kanri>(b);
         k.Item[3] = 1;
         k.Name[0] = "x";
         return codec::encode(k);
       },
       [](std::string b) {
         auto k = codec::decoded<Typ_Kanri>(b);
         k.Name[1] = "a";
         return codec::encode(k);
       },
       Typ_Kanri::kSize, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stored = withBytes(c.size, c.off);
    EXPECT_EQ(c.roundTrip(stored), stored);
    EXPECT_EQ(c.editOther(stored).substr(c.off, c.width), stored.substr(c.off, c.width));
    std::string a(c.width, ' ');
    a[0] = 'a';
    EXPECT_EQ(c.editIt(stored).substr(c.off, c.width), a);
  }

  // A field copied into another record carries its bytes; a value set and set back is unedited.
  const auto h = codec::decoded<Typ_DenpyoHead>(withBytes(Typ_DenpyoHead::kSize, 21));
  Typ_DenpyoHead copy;
  copy.CompanyName = h.CompanyName;
  EXPECT_EQ(codec::encode(copy).substr(21, 20), withBytes(Typ_DenpyoHead::kSize, 21).substr(21, 20));
  Typ_DenpyoHead back = h;
  const std::string was = back.CompanyName;
  back.CompanyName = "other";
  back.CompanyName = was;
  EXPECT_EQ(codec::encode(back), withBytes(Typ_DenpyoHead::kSize, 21));

  // A record decoded again keeps no trace of the last decode, and a copy taken before keeps its
  // value and its bytes: texts of one and two bytes a character, ASCII after them, and back.
  const std::vector<std::string> fields = {twoCodes, "ABC", "\x93\x60\x95\x5B", twoCodes.substr(0, 4),
                                           std::string(20, ' ')};
  Typ_DenpyoHead reread;
  std::vector<std::pair<Typ_DenpyoHead, std::string>> copies;
  for (const std::string& field : fields) {
    std::string bytes(Typ_DenpyoHead::kSize, '\0');
    bytes.replace(21, field.size(), field);
    codec::decode(bytes, reread);
    EXPECT_EQ(reread, codec::decoded<Typ_DenpyoHead>(bytes));
    EXPECT_EQ(codec::encode(reread), bytes);
    copies.emplace_back(reread, bytes);
  }
  for (const auto& [copy, bytes] : copies) EXPECT_EQ(codec::encode(copy), bytes);
}
