// Byte layout of the index records, their blanks and copies.
#include <gtest/gtest.h>

#include <cstring>

#include "common/foundation/filesets.h"
#include "common/index/index_records.h"

namespace {

// Copies the integer's bytes as they lie in memory, so the expected strings hold low byte first
// only on a little-endian machine: 385 gives 81 01 00 00.
std::string le32(std::int32_t v) {
  std::string b(4, '\0');
  std::memcpy(b.data(), &v, 4);
  return b;
}

}  // namespace

// Sets distinct values, encodes each record once and compares slices at fixed offsets, so a field
// that moves, changes width or pads differently fails its case.
TEST(IndexRecords, FieldsLieAtTheirOffsets) {
  Typ_DenpyoSearch slip;
  slip.KeyText = "123";
  slip.RecNo = 385;
  // Encoded as a 64-bit integer in ten-thousandths: 7 units become 70000, which the case at offset
  // 79 expects as a low half of 70000 and a high half of 0.
  slip.DenpyoNo = Currency::fromUnits(7);
  slip.HacchuDate = "20090131";
  slip.DelFlag = 1;
  slip.Flag[0] = 1;
  slip.KeyPart2 = "0020090131";
  slip.KeyPart3 = "0020090105";
  Typ_DenpyoSearchInfo slipDir;
  slipDir.StartPos = 301;
  slipDir.EndPos = 500;
  slipDir.LowKey = "A";
  slipDir.HighKey = "B";
  slipDir.LowKeyPart2 = "L2";
  slipDir.HighKeyPart2 = "H2";
  slipDir.LowKeyPart3 = "L3";
  slipDir.HighKeyPart3 = "H3";
  Typ_TokuisakiSearch customer;
  // The three characters encode to six Shift-JIS bytes, so 14 spaces fill the 20-byte key and
  // RecNo follows at 50 + 20 = 70.
  customer.KeyText = "得意先";
  customer.RecNo = 385;
  customer.CompanyName = "社";
  customer.ShopName = "店";
  Typ_SyouhinSearch product;
  product.KeyText = "P";
  product.RecNo = 9;
  product.Hinmei = "品";
  // LowKey is left unset: its 25 bytes are expected as zeros, whereas assigned text is padded with
  // spaces.
  Typ_SearchInfo dir;
  dir.StartPos = 101;
  dir.EndPos = 150;
  dir.HighKey = "Z";

  const std::string s = codec::encode(slip), sd = codec::encode(slipDir), c = codec::encode(customer),
                    p = codec::encode(product), d = codec::encode(dir);
  // Holds the encoded record by reference, so the strings above must outlive the table.
  struct Case {
    const std::string& bytes;
    std::size_t offset;
    std::string expected;
  } cases[] = {
      {s, 0, std::string(50, '\0')},
      {s, 50, "123" + std::string(22, ' ')},
      {s, 75, le32(385)},
      {s, 79, le32(70000) + le32(0)},
      {s, 138, "20090131"},
      {s, 162, "\x01\x01"},
      {s, 173, "00200901310020090105"},
      {s, 193, std::string(63, '\0')},
      {sd, 0, std::string(8, '\0') + le32(301) + le32(500) + "A"},
      {sd, 41, "B"},
      {sd, 66, "L2        H2        L3        H3        "},
      {sd, 106, std::string(22, '\0')},
      {c, 50, "\x93\xbe\x88\xd3\x90\xe6" + std::string(14, ' ') + le32(385) + "\x8e\xd0"},
      {c, 94, "\x93\x58"},
      {c, 114, std::string(142, '\0')},
      {p, 50, "P" + std::string(24, ' ') + le32(9) + "\x95\x69"},
      {p, 104, std::string(152, '\0')},
      {d, 8, le32(101) + le32(150) + std::string(25, '\0') + "Z"},
      {d, 66, std::string(62, '\0')},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.offset);
    EXPECT_EQ(k.bytes.substr(k.offset, k.expected.size()), k.expected);
  }
  // The slices above can't notice extra bytes after the last one compared, so the total lengths
  // are checked separately.
  EXPECT_EQ(codec::measure<Typ_DenpyoSearch>(), 256u);
  EXPECT_EQ(codec::measure<Typ_DenpyoSearchInfo>(), 128u);
  EXPECT_EQ(codec::measure<Typ_TokuisakiSearch>(), 256u);
  EXPECT_EQ(codec::measure<Typ_SyouhinSearch>(), 256u);
  EXPECT_EQ(codec::measure<Typ_SearchInfo>(), 128u);
  // A record read and written back keeps every byte.
  EXPECT_EQ(codec::encode(codec::decoded<Typ_TokuisakiSearch>(c)), c);
}

TEST(IndexRecords, BlanksAreZeroBytesAndCopiesAreIndependent) {
  EXPECT_EQ(codec::encode(Fnc_ClearDenpyoSearch()), std::string(256, '\0'));
  EXPECT_EQ(codec::encode(Fnc_ClearDenpyoSearchInfo()), std::string(128, '\0'));
  EXPECT_EQ(codec::encode(Fnc_ClearTokuisakiSearch()), std::string(256, '\0'));
  EXPECT_EQ(codec::encode(Fnc_ClearTokuisakiSearchInfo()), std::string(128, '\0'));
  EXPECT_EQ(codec::encode(Fnc_ClearSyouhinSearchInfo()), std::string(128, '\0'));
  // The product blank is the one the product files were opened with.
  EXPECT_EQ(codec::encode(Fnc_ClearSyouhinSearch()), blankSyouhinSearchBytes());

  Typ_TokuisakiSearch a;
  a.KeyText = "A";
  Typ_TokuisakiSearch b = Fnc_CopyTokuisakiSearch(a);
  // Changing the copy and then reading the original would reveal shared storage.
  b.KeyText = "B";
  EXPECT_EQ(a.KeyText, "A");
  Typ_DenpyoSearch s;
  Typ_DenpyoSearch s2 = Fnc_CopyDenpyoSearch(s);
  // Flag is an array, so this checks that its elements are copied too.
  s2.Flag[0] = 1;
  EXPECT_EQ(s.Flag[0], 0);
  Typ_SyouhinSearch p;
  EXPECT_EQ(Fnc_CopySyouhinSearch(p), p);
}
