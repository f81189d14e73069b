// What the product boxes show of a stored record, what a price box keeps when it is left, and the
// numbers the save makes of the boxes' texts.
#include <gtest/gtest.h>

#include "product_ledger/core/product_boxes.h"

namespace {

using product::BoxFlags;
using product::BoxTexts;

Currency cur(std::int64_t raw) { return Currency{raw}; }

TEST(ProductBoxes, WhatTheBoxesShowOfAStoredProduct) {
  struct Case {
    std::int32_t irisu;
    std::int64_t genRaw, baiRaw;  // Currency raw values (four decimals)
    const char *irisuText, *genText, *baiText;
  } cases[] = {
      {125, 123456 * 10000LL, 1234 * 10000LL, "12.5", "1,234.56", "1,234"},
      {120, 0, 0, "12", "0.00", "0"},
      {-5, 99999999 * 10000LL, 999999 * 10000LL, "-0.5", "999,999.99", "999,999"},  // the widest that fit
      {0, 100000000 * 10000LL, 1000000 * 10000LL, "0", "", ""},                      // too wide: empty
      {7, 12345, 12345000, "0.7", "0.01", "1,235"},  // halves round up: 0.012345 -> 0.01, 1234.5 -> 1,235
      {1, 12500, 5000, "0.1", "0.01", "1"},          // 0.0125 -> 0.01; 0.5 -> 1
      {1, 15000, 0, "0.1", "0.02", "0"},             // 0.015 -> 0.02
  };
  for (const Case& c : cases) {
    Typ_Syouhin g = Fnc_ClearSyouhin();
    g.Irisu = c.irisu;
    g.GenTanka = cur(c.genRaw);
    g.BaiTanka = cur(c.baiRaw);
    const BoxTexts t = product::Fnc_GoodsTexts(g);
    EXPECT_EQ(t[6], c.irisuText) << c.irisu;
    EXPECT_EQ(t[9], c.genText) << c.genRaw;
    EXPECT_EQ(t[10], c.baiText) << c.baiRaw;
  }
  Typ_Syouhin g = Fnc_ClearSyouhin();
  g.SyouhinNo = " 00012  ";
  g.Hinmei = std::string("ボールペン") + std::string(1, '\0') + "残り";
  g.SyouhinCode1 = "4901234567894";
  g.Tani = "本";
  const BoxTexts t = product::Fnc_GoodsTexts(g);
  EXPECT_EQ(t[0], "00012");
  EXPECT_EQ(t[1], "ボールペン");  // cut at the NUL
  EXPECT_EQ(t[3], "4901234567894");
  EXPECT_EQ(t[4], "");
  EXPECT_EQ(t[8], "本");
}

TEST(ProductBoxes, APriceBoxIsFormattedAsItIsLeft) {
  struct Case {
    int box;
    const char *typed, *kept;
  } cases[] = {
      {9, "1234.567", "1,234.57"}, {9, "12.5", "12.50"},       {9, "abc", ""},       {9, "", ""},
      {9, "1,000,000", ""},        {9, "-3.005", "-3.01"},     {10, "1234.5", "1,235"}, {10, "999999", "999,999"},
      {10, "1000000", ""},         {10, "12a", ""},            {1, " 品名 ", " 品名 "}, {6, "1.25", "1.25"},
      // digits typed with the input method on are the same digits
      {9, "１２.５", "12.50"},     {10, "１２３４", "1,234"},  {10, "１２ａ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(product::leaveText(c.box, c.typed), c.kept) << c.box << " " << c.typed;
}

// 入り数 × 10 to a Long, halves to the even neighbour; 原単価 × 100; 売単価 as it stands; no number
// gives 0.
TEST(ProductBoxes, TheNumbersTheSaveStores) {
  const std::pair<const char*, std::int32_t> irisu[] = {
      {"2.25", 22}, {"2.35", 24}, {"12.5", 125}, {"0.05", 0}, {"0.15", 2},   {"-2.25", -22},
      {"1,234", 12340}, {" 7 ", 70}, {"abc", 0},  {"", 0},    {"9999999999", 0},  // does not fit a Long
      {"１２", 120}, {"２.５", 25}, {"ａ", 0},  // full-width digits as the input method gives them
  };
  for (const auto& [text, tenths] : irisu) EXPECT_EQ(product::irisuOf(text), tenths) << text;
  const std::pair<const char*, std::int64_t> gen[] = {
      {"12.5", 1250 * 10000LL}, {"1,234.56", 123456 * 10000LL}, {"0.001", 1000}, {"x", 0}, {"", 0}, {"１２.５", 1250 * 10000LL}};
  for (const auto& [text, raw] : gen) EXPECT_EQ(product::genTankaOf(text).raw, raw) << text;
  const std::pair<const char*, std::int64_t> bai[] = {{"1,235", 1235 * 10000LL}, {"99.99999", 1000000}, {"abc", 0}, {"１２３５", 1235 * 10000LL}};
  for (const auto& [text, raw] : bai) EXPECT_EQ(product::baiTankaOf(text).raw, raw) << text;
}

TEST(ProductBoxes, OnlyEditedBoxesReachTheRecord) {
  Typ_Syouhin stored = Fnc_ClearSyouhin();
  stored.Hinmei = "ボールペン黒";
  stored.Kikaku = "0.5mm";
  stored.GenTanka = cur(123456789);  // 12.3456789 x 100: more decimals than the box shows
  stored.Irisu = 125;
  stored.Reserved = "RESERVED";
  BoxTexts texts = product::Fnc_GoodsTexts(stored);
  BoxFlags keep{};
  keep.fill(true);
  keep[2] = false;
  texts[2] = "  1.0mm ";
  keep[7] = false;
  texts[7] = "L";
  Typ_Syouhin g = stored;
  product::Fnc_TextToGoods(texts, keep, g);
  EXPECT_EQ(g.Kikaku, "1.0mm");
  EXPECT_EQ(g.Size, "L");
  EXPECT_EQ(g.Hinmei, stored.Hinmei);
  EXPECT_EQ(g.GenTanka, stored.GenTanka);
  EXPECT_EQ(g.Irisu, 125);
  EXPECT_EQ(g.Reserved, "RESERVED");
  // Nothing kept: every box is taken as its text.
  keep.fill(false);
  texts = {"", "名", "", "c1", "c2", "赤", "2.25", "", "個", "1,234.57", "1,235"};
  product::Fnc_TextToGoods(texts, keep, g);
  EXPECT_EQ(g.Hinmei, "名");
  EXPECT_EQ(g.Kikaku, "");
  EXPECT_EQ(g.SyouhinCode1, "c1");
  EXPECT_EQ(g.SyouhinCode2, "c2");
  EXPECT_EQ(g.Irisu, 22);
  EXPECT_EQ(g.GenTanka.raw, 123457 * 10000LL);
  EXPECT_EQ(g.BaiTanka.raw, 1235 * 10000LL);
}

}  // namespace
