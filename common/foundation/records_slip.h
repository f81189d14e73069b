#pragma once
// Slip records: the header (DHEAD.QVX, 768-byte records) and the line (DMEISAI.QVX, 256-byte
// records), their blank makers and typed readers, and the billing-date check file SCHECK.QVX
// (4-byte records, one slip count per billing day). The search-table entry types of the slip
// tables live with the index engine.
//
// Amounts and prices are Currency; quantities, pieces per case and case counts are Longs in
// tenths; cost unit prices are stored times 100; corrected (訂正後) values are digit texts; dates
// are 8-character YYYYMMDD texts. Texts as in records_kanri.h: whole width, cut before use.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/foundation/records_kanri.h"

// DHEAD's record length: the 708 bytes of a header and room behind them.
inline constexpr int kDheadRecordLength = 768;

// The slip header, 708 bytes of a 768-byte record. Fields in record order (not the form's).
struct Typ_DenpyoHead {
  codec::Text Reserved = records::nul(8);
  std::uint8_t DelFlag = 0;              // 1 = deleted
  std::int32_t TokuisakiRecNo = 0;       // customer record in TOKUI/TOKUI2; 0 = none
  Currency DenpyoNo;                     // own slip number as a number
  codec::Text CompanyName = records::nul(20);
  codec::Text ShopCode = records::nul(12);
  codec::Text ShopName = records::nul(20);
  codec::Text BunruiCode = records::nul(4);
  codec::Text AiteDenpyoNo = records::nul(11);  // the slip number printed on the form
  codec::Text DenpyoKubun = records::nul(2);
  codec::Text TorihikisakiCode = records::nul(6);
  codec::Text NouhinDate = records::nul(8);     // delivery date (before the order date on disk)
  codec::Text HacchuDate = records::nul(8);     // order date
  codec::Text Bin = records::nul(3);
  std::int32_t TotalQty = 0;                    // tenths
  Currency TotalGenka;
  Currency TotalBaika;
  codec::Text TotalQtyTeisei = records::nul(7);    // digit text, tenths
  codec::Text TotalGenkaTeisei = records::nul(9);  // digit text
  codec::Text TotalBaikaTeisei = records::nul(9);  // digit text
  std::array<codec::Text, 3> ColB = records::nuls<3>(4);
  std::array<codec::Text, 3> ColA = records::nuls<3>(4);
  std::array<codec::Text, 3> ColD = records::nuls<3>(30);
  std::array<codec::Text, 3> ColC = records::nuls<3>(4);
  std::array<codec::Text, 3> ColE = records::nuls<3>(17);
  std::array<codec::Text, 2> ColF = records::nuls<2>(17);
  std::array<codec::Text, 3> ColG = records::nuls<3>(17);
  std::array<codec::Text, 3> ColK = records::nuls<3>(4);
  std::array<codec::Text, 2> ColH = records::nuls<2>(12);
  std::array<codec::Text, 3> ColI = records::nuls<3>(4);
  std::array<codec::Text, 3> ColJ = records::nuls<3>(4);
  std::array<codec::Text, 5> ColL = records::nuls<5>(22);
  codec::Text JitsuNouhinDate = records::nul(8);
  std::array<std::uint8_t, 2> TeiseiKubun{};    // 0 訂正区分有り, 1 訂正区分無し; 1 = marked
  std::array<std::uint8_t, 10> Flag{};          // 0 PrintFlag, 1 always 0, 2 slip type (0 type 1, 1 type 2)
  std::array<std::int32_t, 20> MeisaiRecNo{};   // DMEISAI records of lines 1-9; 0 = no line; 9-19 unused
  codec::Text DenpyoNoText = records::nul(8);   // own slip number as text
  codec::Text SeikyuDate = records::nul(8);     // billing date

  static constexpr std::size_t kSize = 708;
  static constexpr int kMaxLines = 9;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.raw(r.Reserved, 8);
    v.u8(r.DelFlag);
    v.i32(r.TokuisakiRecNo);
    v.cur(r.DenpyoNo);
    v.text(r.CompanyName, 20);
    v.text(r.ShopCode, 12);
    v.text(r.ShopName, 20);
    v.text(r.BunruiCode, 4);
    v.text(r.AiteDenpyoNo, 11);
    v.text(r.DenpyoKubun, 2);
    v.text(r.TorihikisakiCode, 6);
    v.text(r.NouhinDate, 8);
    v.text(r.HacchuDate, 8);
    v.text(r.Bin, 3);
    v.i32(r.TotalQty);
    v.cur(r.TotalGenka);
    v.cur(r.TotalBaika);
    v.text(r.TotalQtyTeisei, 7);
    v.text(r.TotalGenkaTeisei, 9);
    v.text(r.TotalBaikaTeisei, 9);
    v.text(r.ColB, 4);
    v.text(r.ColA, 4);
    v.text(r.ColD, 30);
    v.text(r.ColC, 4);
    v.text(r.ColE, 17);
    v.text(r.ColF, 17);
    v.text(r.ColG, 17);
    v.text(r.ColK, 4);
    v.text(r.ColH, 12);
    v.text(r.ColI, 4);
    v.text(r.ColJ, 4);
    v.text(r.ColL, 22);
    v.text(r.JitsuNouhinDate, 8);
    v.u8(r.TeiseiKubun);
    v.u8(r.Flag);
    v.i32(r.MeisaiRecNo);
    v.text(r.DenpyoNoText, 8);
    v.text(r.SeikyuDate, 8);
  }
  friend bool operator==(const Typ_DenpyoHead&, const Typ_DenpyoHead&) = default;
};

// One slip line, 170 bytes of a 256-byte record.
struct Typ_DenpyoMeisai {
  std::uint8_t LineNo = 0;               // 1-9
  std::int32_t Irisu = 0;                // tenths
  std::int32_t Suryo = 0;                // tenths
  std::int32_t SyouhinRecNo = 0;         // product record in GOODS; 0 = none
  codec::Text Hinmei = records::nul(25);
  codec::Text Kikaku = records::nul(25);
  codec::Text SyouhinCodeLower = records::nul(13);
  codec::Text Iro = records::nul(7);
  codec::Text Size = records::nul(5);
  std::int32_t CaseSu = 0;               // tenths
  codec::Text Tani = records::nul(3);
  codec::Text SuryoTeisei = records::nul(7);  // digit text, tenths
  codec::Text Hikiai = records::nul(2);
  codec::Text Kubun = records::nul(2);
  Currency GenTanka;                     // cost unit price x 100
  Currency GenkaKingaku;
  codec::Text GenkaKingakuTeisei = records::nul(9);
  Currency BaiTanka;
  codec::Text BaikaKingakuTeisei = records::nul(9);
  Currency BaikaKingaku;
  std::uint8_t DelFlag = 0;
  codec::Text SyouhinCodeUpper = records::nul(13);

  static constexpr std::size_t kSize = 170;
  template <class V, class R>
  static void fields(V& v, R& r) {
    v.u8(r.LineNo);
    v.i32(r.Irisu);
    v.i32(r.Suryo);
    v.i32(r.SyouhinRecNo);
    v.text(r.Hinmei, 25);
    v.text(r.Kikaku, 25);
    v.text(r.SyouhinCodeLower, 13);
    v.text(r.Iro, 7);
    v.text(r.Size, 5);
    v.i32(r.CaseSu);
    v.text(r.Tani, 3);
    v.text(r.SuryoTeisei, 7);
    v.text(r.Hikiai, 2);
    v.text(r.Kubun, 2);
    v.cur(r.GenTanka);
    v.cur(r.GenkaKingaku);
    v.text(r.GenkaKingakuTeisei, 9);
    v.cur(r.BaiTanka);
    v.text(r.BaikaKingakuTeisei, 9);
    v.cur(r.BaikaKingaku);
    v.u8(r.DelFlag);
    v.text(r.SyouhinCodeUpper, 13);
  }
  friend bool operator==(const Typ_DenpyoMeisai&, const Typ_DenpyoMeisai&) = default;
};

using DenpyoLines = std::array<Typ_DenpyoMeisai, Typ_DenpyoHead::kMaxLines>;

// Header record recNo of DHEAD (SLOT_DHEAD), blank first, under the lock-and-retry rule.
bool Fnc_ReadDenpyoHead(std::int32_t recNo, Typ_DenpyoHead& head);
// Header recNo and the lines its MeisaiRecNo(0..8) name: lines[k] belongs to MeisaiRecNo(k) (blank
// when 0), lineCount counts the non-zero elements. One retry budget for the whole call; false
// leaves what was read so far. Deleted marks are not examined.
bool Fnc_ReadDenpyo(std::int32_t recNo, Typ_DenpyoHead& head, DenpyoLines& lines, std::int16_t& lineCount);
// Fnc_ReadDenpyo for whatever puts a slip out (print, invoice, export): false as well when a line
// the header names lies past the end of DMEISAI or is marked deleted. Past the end, a line reads as
// a blank one, which would go out under totals that count it. A sound save reuses its own line
// records, marks the ones it drops deleted and never names a deleted one again, so such a header is
// damaged; read as it stands, the dropped line went out with the slip as if it were still on it.
// linesHeld: the caller's check of DMEISAI's length for its run (else the length is asked here).
// The slip window reads with Fnc_ReadDenpyo: it shows the lines as stored, and its save writes them
// back live.
class RunHolds;
bool Fnc_ReadLiveDenpyo(std::int32_t recNo, Typ_DenpyoHead& head, DenpyoLines& lines, std::int16_t& lineCount,
                        RunHolds* linesHeld = nullptr);
// The highest line record the header names (0: none), or -1 where it names one below 1.
std::int32_t Fnc_LastNamedLine(const Typ_DenpyoHead& head);

// The lines a header names, one after another: lines[k] for each k below kMaxLines whose
// MeisaiRecNo(k) is not 0, in that order (the list Fnc_ReadDenpyo filled). The save packs a slip's
// lines to the top, but a damaged header can hold a 0 before its last line; whatever lays the
// lines out in turn walks them this way, so that the gap neither takes a line's place as a blank
// line nor pushes the last line off the end.
class NamedLines {
 public:
  NamedLines(const Typ_DenpyoHead& head, const DenpyoLines& lines) {
    for (std::size_t k = 0; k < lines.size(); ++k)
      if (head.MeisaiRecNo[k] != 0) at_[count_++] = &lines[k];
  }
  const Typ_DenpyoMeisai* const* begin() const { return at_.data(); }
  const Typ_DenpyoMeisai* const* end() const { return at_.data() + count_; }
  std::size_t size() const { return count_; }

 private:
  std::array<const Typ_DenpyoMeisai*, Typ_DenpyoHead::kMaxLines> at_{};
  std::size_t count_ = 0;
};

Typ_DenpyoHead Fnc_ClearDenpyoHead();
Typ_DenpyoMeisai Fnc_ClearDenpyoMeisai();

// The billing-date check file: record ScheckRec_Day(date) holds the number of slips saved with that
// billing date; 2000-01-01 is record 1. Dates before 2000-01-01 have no record.
inline constexpr std::int32_t kScheckLastRec = 2921940;  // 9999-12-31, the highest record a date can name
inline constexpr std::int32_t kScheckCreatedRecs = 37000;  // records a freshly created file holds

// The SCHECK record of a date given as "YYYYMMDD" or "YYYY/MM/DD" (cut at NUL and trimmed first);
// 0 when the text is empty, not a valid date, or before 2000-01-01.
std::int32_t ScheckRec_Day(std::string_view date);
// The count of record recNo read through `slot` (SLOT_SCHECK or its write handle); a record past
// the end reads as 0. False for recNo < 1 or when the read fails. A reader of the slips goes
// through billedDays (common/index), which refuses the file while a slip key rebuild is unfinished.
bool Fnc_ReadScheck(int slot, std::int32_t recNo, std::int32_t& count);

// True when DHEAD, through the read bank, holds the whole header of record recNo (from 1). A record
// past its end reads as a blank slip, which a writer must not take for a stored one.
bool Fnc_DheadHolds(std::int32_t recNo);
