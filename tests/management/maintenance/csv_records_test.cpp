// CSV lines into products and customers: the field splitter (quoted commas, doubled quotes, a
// quoted field starting with a comma), the address splitter, the column conversions and their
// rulings, the automatic numbers, and a bounded fuzz run of the splitter and both conversions.
#include "management/maintenance/csv_records.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::string field(const std::string& line, int i) { return Fnc_GetCsvField(line, ",", "\"", true, i); }

}  // namespace

TEST(CsvField, SplitsAsTheFilesAreWritten) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;  // fields 1..n, then field n + 1 must be empty
  };
  const std::vector<Case> cases{
      {"a,\"b,c\",d", {"a", "b,c", "d"}},
      {"a,,c", {"a", "", "c"}},
      {"\"say \"\"hi\"\"\",x", {"say \"\"hi\"\"", "x"}},
      {"1,\"last\"", {"1", "last"}},
      {",\"quoted\"", {"", "quoted"}},
      {"\",x\",y", {",x", "y"}},
      // A quoted later field that begins with a comma: its closing quote is looked for after the
      // opening one.
      {"1,\",a\",b", {"1", ",a", "b"}},
      // A lone quote between two commas is an empty field.
      {"1,\",2", {"1", "", "2"}},
      {"\"", {""}},
      {"x", {"x"}},
      // A quoted field closed before its end runs to the end of the line and loses its last
      // character, a double-byte one whole.
      {"1,\"14\" モニター", {"1", "14\" モニタ"}},
      {"1,\"あ", {"1", ""}},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.fields.size(); ++i)
      EXPECT_EQ(field(c.line, static_cast<int>(i + 1)), c.fields[i]) << c.line << " field " << i + 1;
    EXPECT_EQ(field(c.line, static_cast<int>(c.fields.size() + 1)), "") << c.line;
  }
  EXPECT_EQ(Fnc_GetCsvField("a,b", ",", "\"", true, 0), "");
  EXPECT_EQ(Fnc_GetCsvField("a,b", "", "\"", true, 1), "");
  EXPECT_EQ(Fnc_GetCsvField("\"a\",b", ",", "\"", false, 1), "\"a\"");
}

TEST(CsvField, SpaceAnalysisSplitsAtTheFirstHalfWidthBlank) {
  struct Case {
    std::string source, first, second;
  };
  for (const Case& c : std::vector<Case>{{"東京都 港区  1-2", "東京都", "港区  1-2"},
                                         {"東京都港区", "東京都港区", ""},
                                         {"東京都　港区", "東京都　港区", ""},
                                         {" 先頭", "", "先頭"}}) {
    std::string a = "x", b = "y";
    EXPECT_TRUE(Fnc_SpaceAnalysis(c.source, a, b));
    EXPECT_EQ(a, c.first) << c.source;
    EXPECT_EQ(b, c.second) << c.source;
  }
}

TEST(CsvProduct, ColumnsAndPassedOverLines) {
  CsvNumbering n;
  auto p = csvProductLine(" 10 ,えんぴつ,HB,4901,4902,赤,12.5,L,本,98.5,120", n);
  ASSERT_TRUE(p);
  EXPECT_EQ(std::string(p->SyouhinNo), "10");
  EXPECT_EQ(std::string(p->Hinmei), "えんぴつ");
  EXPECT_EQ(p->Irisu, 125);
  EXPECT_EQ(p->GenTanka, Currency::fromUnits(9850));
  EXPECT_EQ(p->BaiTanka, Currency::fromUnits(120));
  // Only a number and a name: everything else blank or 0; letters in a price are 0.
  p = csvProductLine("11,消しゴム,,,,,,,,,abc", n);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Irisu, 0);
  EXPECT_EQ(p->BaiTanka, Currency{});
  EXPECT_EQ(csvProductLine("13.5,x", n)->SyouhinNo, std::string("13.5"));
  struct Passed {
    const char* line;
    const char* why;
  };
  for (const Passed& c : std::vector<Passed>{{"12,,,,,,,,,,", "no name and no size (規格)"},
                                             {"A12,ノート", "number not numeric"},
                                             {",ノート", "no number"},
                                             {"12,ノート,,,,,214748364.8", "入り数 too large for its field"},
                                             {"12,ノート,,,,,,,,99999999999999999", "原単価 beyond Currency"}})
    EXPECT_FALSE(csvProductLine(c.line, n)) << c.why;
  EXPECT_EQ(csvProductLine("12,ノート,,,,,214748364.7", n)->Irisu, 2147483647);
  // Half to even: 0.25 pieces x 10 = 2.5 gives 2.
  EXPECT_EQ(csvProductLine("12,ノート,,,,,0.25", n)->Irisu, 2);
  EXPECT_EQ(std::string(csvProductLine("123456789,ノート", n)->SyouhinNo), "12345678");
}

// Values as a spreadsheet writes them: signs, points, and thousands separators in a quoted cell,
// which are the number they group; a comma out of place is no number (0), as are letters.
TEST(CsvProduct, NumbersWithSignsPointsAndThousandsSeparators) {
  struct Case {
    const char* text;
    std::int64_t sale;  // 売単価 in ten-thousandths
  };
  const Case cases[] = {
      {"1000", 10000000},          {"\"1,000\"", 10000000},    {"\"-1,234.5\"", -12345000},
      {"\"+12,345,678\"", 123456780000}, {"\" 1,000 \"", 10000000},  {"\"1,000.\"", 10000000},
      {"-.5", -5000},              {"\"1,00\"", 0},            {"\"12,3456\"", 0},
      {"\"1,000,00\"", 0},       {"\"1234,567\"", 0},        {"\",100\"", 0},
      {"\"1,000.5.5\"", 0},      {"\"1,000a\"", 0},
  };
  for (const Case& c : cases) {
    CsvNumbering n;
    const auto p = csvProductLine(std::string("1,ノート,,,,,,,,,") + c.text, n);
    ASSERT_TRUE(p) << c.text;
    EXPECT_EQ(p->BaiTanka.raw, c.sale) << c.text;
  }
  // The other value columns read them alike: 入り数 x 10, 原単価 x 100, the tax rate.
  CsvNumbering n;
  const auto p = csvProductLine("1,ノート,,,,,\"1,234.5\",,,\"1,000\",", n);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Irisu, 12345);
  EXPECT_EQ(p->GenTanka, Currency::fromUnits(100000));
  EXPECT_FALSE(csvProductLine("1,ノート,,,,,\"214,748,364.8\"", n)) << "入り数 too large for its field";
  const auto c = csvCustomerLine("1,丸山商事,,,,,,,,,,,,,\"1,000\",,,,\"1,000\"", n);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->second.SimeDay, 31);
  EXPECT_EQ(c->second.TaxRate, Currency::fromUnits(1000));
}

TEST(CsvCustomer, ColumnsSwitchesAndDays) {
  CsvNumbering n;
  // A customer line with number 1 and a company, and one more column set.
  auto line = [](int at, const std::string& value) {
    std::vector<std::string> cols(22, "");
    cols[0] = "1";
    cols[1] = "丸山商事";
    cols[static_cast<std::size_t>(at - 1)] = value;
    std::string s;
    for (std::size_t i = 0; i < cols.size(); ++i) s += (i ? "," : "") + cols[i];
    return s;
  };
  struct Case {
    int column;
    std::string value;
    int expected;
  };
  const std::vector<Case> cases{
      {15, "", 31}, {15, "0", 31}, {15, "32", 31}, {15, "15", 15}, {17, "20", 20},
      {16, "翌月", 1}, {16, "2", 2}, {16, "3", 0}, {16, "", 0}, {16, "10", 0}, {16, "1a", 0}, {16, "翌々月", 2},
      {8, "ターンアラウンド2型", 1}, {8, "1", 1}, {8, "2", 0}, {8, "05", 0},
      {18, "○", 1}, {18, "×", 0}, {18, "1", 1}, {18, "0x", 0}, {18, "1.5", 0},
      {20, "売価金額", 1}, {20, "原価金額", 0}, {20, "1", 1},
      {21, "○", 1}, {21, "10", 0},
  };
  for (const Case& c : cases) {
    auto r = csvCustomerLine(line(c.column, c.value), n);
    ASSERT_TRUE(r) << c.column << " " << c.value;
    const Typ_Tokuisaki2& t = r->second;
    const int got = c.column == 15 ? t.SimeDay : c.column == 16 ? t.SeikyuMonth : c.column == 17 ? t.SeikyuDay
                  : c.column == 8  ? t.Flag[0] : c.column == 18 ? t.Flag[1] : c.column == 20 ? t.Flag[2] : t.Flag[3];
    EXPECT_EQ(got, c.expected) << "column " << c.column << " \"" << c.value << "\"";
  }
  auto r = csvCustomerLine(line(10, "東京都 港区 1-2"), n);
  EXPECT_EQ(std::string(r->second.Address[0]), "東京都");
  EXPECT_EQ(std::string(r->second.Address[1]), "港区 1-2");
  EXPECT_FALSE(csvCustomerLine("5,,,x", n)) << "no company and no shop";
  EXPECT_TRUE(csvCustomerLine("5,,本店", n)) << "a shop alone is enough";
}

TEST(CsvNumbers, AutomaticNumbersFillWithZerosAndCountEveryLine) {
  CsvNumbering n;
  n.automatic = true;
  n.winfo.Item[62] = 1;
  n.winfo.Item[63] = 5;
  EXPECT_EQ(std::string(csvProductLine("x,えんぴつ", n)->SyouhinNo), "00001");
  EXPECT_FALSE(csvProductLine("x,,", n));  // examined: the counter moved on
  EXPECT_EQ(std::string(csvProductLine("x,えんぴつ", n)->SyouhinNo), "00003");
  n.winfo.Item[62] = 0;
  EXPECT_EQ(std::string(csvProductLine("x,えんぴつ", n)->SyouhinNo), "4");
  n.winfo.Item[60] = 1;
  n.winfo.Item[61] = 3;
  EXPECT_EQ(std::string(csvCustomerLine("x,社", n)->first.TokuisakiNo), "005");
}

// Random lines of commas, quotes, blanks, digits, signs, points, Japanese words and bytes of every
// value: the splitter and both conversions return without a crash, and a field never holds more
// than its line.
TEST(CsvFuzz, SplitterAndConversionsSurviveAnyLine) {
  std::mt19937 rng(97);
  const std::vector<std::string> atoms{",", "\"", " ", "0", "1", "9", "-", "+", ".", "○", "翌月", "売価金額",
                                       "ターンアラウンド2型", "\"\"", ",\"", "\",", "99999999999999999999", "e5",
                                       "\x81", "\xff", std::string(1, '\0'), "\r", "\n"};
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    const int len = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int k = 0; k < len; ++k) line += atoms[std::uniform_int_distribution<std::size_t>(0, atoms.size() - 1)(rng)];
    for (int f = 0; f <= 23; ++f) EXPECT_LE(field(line, f).size(), line.size());
    CsvNumbering n;
    n.automatic = (i % 2) == 0;
    csvProductLine(line, n);
    csvCustomerLine(line, n);
    if (HasFailure()) break;
  }
}
