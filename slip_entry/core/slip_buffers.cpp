/*
 * Holds the stored and working sets of the slip on screen, resets them and decides whether a line
 * has been used. Two constant blank templates drive this: clearing copies them over both sets, and
 * the input test compares a line with the same blank line. Gbl_Winfo has to be loaded before a
 * clear, because the clear consults it for the default order date.
 */
#include "slip_entry/core/slip_buffers.h"

#include <ctime>
#include <initializer_list>

#include "common/foundation/fileio.h"

std::array<Typ_DenpyoHead, 2> Gbl_DenpyoHead;
std::array<DenpyoLines, 2> Gbl_DenpyoMeisai;
Typ_Kanri Gbl_Winfo;

namespace {

// The templates are never assigned, so they keep their initial state for the whole run.
const Typ_DenpyoHead kBlankHead{};
// Also the yardstick of Fnc_CheckMeisaiInput: a field given another default here would still count
// as no input while it holds that default.
const Typ_DenpyoMeisai kBlankLine{};

}  // namespace

std::string clockToday() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

bool Fnc_ClearDenpyoBuffer() { return Fnc_ClearDenpyoBuffer(clockToday()); }

bool Fnc_ClearDenpyoBuffer(std::string_view today) {
  for (int s : {kDenpyoStored, kDenpyoWorking}) {
    Gbl_DenpyoHead[s] = Fnc_ClearHeadWork();
    for (auto& line : Gbl_DenpyoMeisai[s]) line = Fnc_ClearMeisaiWork();
  }
  // Must follow the loop, which would otherwise wipe the date again.
  if (Gbl_Winfo.Item[kWinfoOrderDateToday] == 1) Gbl_DenpyoHead[kDenpyoWorking].HacchuDate = std::string(today);
  return true;
}

Typ_DenpyoHead Fnc_ClearHeadWork() { return kBlankHead; }
Typ_DenpyoMeisai Fnc_ClearMeisaiWork() { return kBlankLine; }

Typ_DenpyoHead Fnc_CopyDenpyoHead(const Typ_DenpyoHead& head) { return head; }
Typ_DenpyoMeisai Fnc_CopyDenpyoMeisai(const Typ_DenpyoMeisai& line) { return line; }

bool Fnc_CheckMeisaiInput(const Typ_DenpyoMeisai& line) {
  const Typ_DenpyoMeisai& b = kBlankLine;
  bool numbers = line.LineNo != b.LineNo || line.Irisu != b.Irisu || line.Suryo != b.Suryo ||
                 line.SyouhinRecNo != b.SyouhinRecNo || line.CaseSu != b.CaseSu || line.GenTanka != b.GenTanka ||
                 line.GenkaKingaku != b.GenkaKingaku || line.BaiTanka != b.BaiTanka ||
                 line.BaikaKingaku != b.BaikaKingaku;
  // A differing number settles the answer before any text is cut and trimmed.
  if (numbers) return true;
  // Both sides are normalised because the template's texts are NULs: compared raw, a field emptied
  // to a zero-length string or to blanks would pass for input.
  auto differs = [](const std::string& a, const std::string& blank) {
    return Fnc_CutAtNulAndTrim(a, 1) != Fnc_CutAtNulAndTrim(blank, 1);
  };
  return differs(line.Hinmei, b.Hinmei) || differs(line.Kikaku, b.Kikaku) ||
         differs(line.SyouhinCodeUpper, b.SyouhinCodeUpper) || differs(line.SyouhinCodeLower, b.SyouhinCodeLower) ||
         differs(line.Iro, b.Iro) || differs(line.Size, b.Size) || differs(line.Tani, b.Tani) ||
         differs(line.SuryoTeisei, b.SuryoTeisei) || differs(line.Hikiai, b.Hikiai) || differs(line.Kubun, b.Kubun) ||
         differs(line.GenkaKingakuTeisei, b.GenkaKingakuTeisei) ||
         differs(line.BaikaKingakuTeisei, b.BaikaKingakuTeisei);
}
