#pragma once
// Names as a clerk types them through the input method: full-width text (kanji, kana, full-width
// digits and units and the full-width blank), two bytes a character in Shift-JIS, beside the
// half-width kana names of bench::ProductNames. One fixed generator for every ledger, slip and
// import benchmark, so that their full-width figures are taken on the same kind of names.
//
// Deterministic for a seed (the standard library's mt19937 and a Zipf-like draw of our own, not its
// distributions, whose results differ between library versions). Products: origin, item, full-width
// blank, quantity and unit (「北海道産じゃがいも　５ｋｇ」), origins and items skewed so that many
// names share long prefixes, as a ledger's do. Customers: a company form, a family name and a trade
// (「株式会社丸山商事」), and a shop (「駅前店」). The half-width names: bench::ProductNames for
// products, the same make-up in half-width kana for customers (「ｶﾌﾞ ﾏﾙﾔﾏｼｮｳｼﾞ」, 「ｴｷﾏｴﾃﾝ」).
//
// A benchmark program whose fixtures are laid out once runs on one kind of names a run:
// BENCH_NAMES=half-width, else full-width (nameKindFromEnv); its README command runs it for both.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/core/sjis.h"

namespace bench {

// Which names a fixture holds: the half-width kana of bench::ProductNames, or full-width text.
enum class NameKind { HalfWidth, FullWidth };
inline const char* nameKindLabel(NameKind k) { return k == NameKind::FullWidth ? "full-width" : "half-width"; }
inline NameKind nameKindFromEnv() {
  const char* v = std::getenv("BENCH_NAMES");
  return v && std::strcmp(v, "half-width") == 0 ? NameKind::HalfWidth : NameKind::FullWidth;
}

class ClerkNames {
 public:
  explicit ClerkNames(unsigned seed, NameKind kind = NameKind::FullWidth) : rng_(seed), kind_(kind), half_(seed) {}

  std::string product() {
    if (kind_ == NameKind::HalfWidth) return half_.next();
    static const char* const kOrigins[] = {"北海道産", "国産", "青森県産", "静岡県産", "鹿児島県産", "長野県産",
                                           "熊本県産", "宮崎県産", "愛媛県産", "千葉県産", "茨城県産", "米国産",
                                           "豪州産", "中国産", "新潟県産", "山形県産"};
    static const char* const kItems[] = {"じゃがいも", "玉ねぎ", "にんじん", "りんご", "緑茶", "みかん",
                                         "キャベツ", "大根", "さつまいも", "牛乳", "白米", "豚肩ロース",
                                         "鶏もも肉", "トマト", "ほうれん草", "しいたけ", "醤油", "味噌",
                                         "ミネラル水", "ポテトチップス"};
    static const char* const kUnits[] = {"ｋｇ", "ｇ", "本", "個入", "袋", "ｍｌ", "Ｌ", "パック"};
    std::string s = kOrigins[skewed(16)];
    s += kItems[skewed(20)];
    s += "\u3000";
    s += fullWidthNumber(1 + uniform(999));
    s += kUnits[uniform(8)];
    return s;
  }

  std::string company() {
    if (kind_ == NameKind::HalfWidth) {
      static const char* const kForms[] = {"ｶﾌﾞ ", "ﾕｳ ", "", "ｺﾞｳﾄﾞｳ "};
      static const char* const kFamilies[] = {"ﾏﾙﾔﾏ", "ｶﾜｶﾐ", "ｱｵﾔﾏ", "ｻﾄｳ", "ｽｽﾞｷ", "ﾀｶﾊｼ", "ﾀﾅｶ", "ｲﾄｳ",
                                              "ﾜﾀﾅﾍﾞ", "ﾔﾏﾓﾄ", "ﾅｶﾑﾗ", "ｺﾊﾞﾔｼ", "ｶﾄｳ", "ﾖｼﾀﾞ", "ﾔﾏﾀﾞ", "ﾏﾂﾓﾄ",
                                              "ｲﾉｳｴ", "ｷﾑﾗ", "ﾊﾔｼ", "ｼﾐｽﾞ", "ﾔﾏｸﾞﾁ", "ﾓﾘ", "ｲｹﾀﾞ", "ﾊｼﾓﾄ"};
      static const char* const kTrades[] = {"ｼｮｳｼﾞ", "ﾌﾞｯｻﾝ", "ｽﾄｱ", "ｼｮｳﾃﾝ", "ﾌｰｽﾞ", "ｾｲｶ"};
      return std::string(kForms[uniform(4)]) + kFamilies[skewed(24)] + kTrades[uniform(6)];
    }
    static const char* const kForms[] = {"株式会社", "有限会社", "", "合同会社"};
    static const char* const kFamilies[] = {"丸山", "川上", "青山", "佐藤", "鈴木", "高橋", "田中", "伊藤",
                                            "渡辺", "山本", "中村", "小林", "加藤", "吉田", "山田", "松本",
                                            "井上", "木村", "林", "清水", "山口", "森", "池田", "橋本"};
    static const char* const kTrades[] = {"商事", "物産", "ストア", "商店", "フーズ", "青果"};
    return std::string(kForms[uniform(4)]) + kFamilies[skewed(24)] + kTrades[uniform(6)];
  }

  std::string shop() {
    if (kind_ == NameKind::HalfWidth) {
      static const char* const kPlaces[] = {"ﾎﾝ", "ｴｷﾏｴ", "ｷﾀｸﾞﾁ", "ﾐﾅﾐｸﾞﾁ", "ﾋｶﾞｼ", "ﾆｼ", "ﾁｭｳｵｳ", "ｼﾝﾏﾁ",
                                            "ﾐﾅﾄ", "ﾐﾄﾞﾘｶﾞｵｶ", "ｻｸﾗﾀﾞｲ", "ｱｵﾊﾞ", "ｱｻﾋ", "ｻｶｴ", "ｵｵﾄﾞｵﾘ", "ﾎﾝﾏﾁ"};
      static const char* const kKinds[] = {"ﾃﾝ", "ｼﾃﾝ", "ｴｲｷﾞｮｳｼｮ"};
      return std::string(kPlaces[skewed(16)]) + kKinds[uniform(3)];
    }
    static const char* const kPlaces[] = {"本", "駅前", "北口", "南口", "東", "西", "中央", "新町", "港",
                                          "緑ヶ丘", "桜台", "青葉", "旭", "栄", "大通", "本町"};
    static const char* const kKinds[] = {"店", "支店", "営業所"};
    return std::string(kPlaces[skewed(16)]) + kKinds[uniform(3)];
  }

  // 0 to 12345 as full-width digits: "１２３４５".
  static std::string fullWidthNumber(unsigned n) {
    const std::string digits = std::to_string(n);
    std::string s;
    for (char d : digits) {
      // U+FF10 + d in UTF-8: EF BC 90+d.
      s += '\xEF';
      s += '\xBC';
      s += static_cast<char>(0x90 + (d - '0'));
    }
    return s;
  }

 private:
  unsigned uniform(unsigned n) { return static_cast<unsigned>(rng_() % n); }
  // Rank r of n drawn with weight 1/(r+1), from the generator's raw output alone.
  unsigned skewed(unsigned n) {
    double total = 0;
    for (unsigned r = 1; r <= n; ++r) total += 1.0 / r;
    double u = (static_cast<double>(rng_()) / 4294967296.0) * total;
    for (unsigned r = 0; r < n; ++r) {
      u -= 1.0 / (r + 1);
      if (u < 0) return r;
    }
    return n - 1;
  }
  std::mt19937 rng_;
  NameKind kind_;
  ProductNames half_;
};

// A name as a 25-byte key field holds it once written and read back: cut to the field's bytes in
// Shift-JIS (never inside a character) and trimmed of the blanks, half- and full-width, the cut may
// leave at its end. Full-width names lose their quantity and unit here, and many become equal, as
// one article's sizes and packings share a key.
inline std::string keyOfName(const std::string& name) {
  std::string k = plat::sjis::decode(plat::sjis::toField(name, 25));
  for (;;) {
    if (!k.empty() && k.back() == ' ')
      k.pop_back();
    else if (k.size() >= 3 && k.compare(k.size() - 3, 3, "\u3000") == 0)
      k.resize(k.size() - 3);
    else
      return k;
  }
}

// A pool of n names drawn from the generator: the ledgers' own lists, which saves draw from.
template <class Draw>
std::vector<std::string> namePool(std::size_t n, unsigned seed, NameKind kind, Draw draw) {
  ClerkNames names(seed, kind);
  std::vector<std::string> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(draw(names));
  return v;
}

}  // namespace bench
