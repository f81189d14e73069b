#include "batch_print/batch_run.h"

#include "batch_print/slip_range_search.h"
#include "common/foundation/fileio.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/index/printed_mark.h"
#include "common/index/search.h"
#include "common/slipprint/printdenpyo.h"
#include "platform/core/msgbox.h"
#include "platform/core/sleep.h"

namespace {

constexpr const char* kMsgSearchFailed = "伝票の検索に失敗しました。";
constexpr const char* kMsgCountFailed = "伝票の種別ごとのカウントに失敗しました。";
constexpr const char* kMsgNothingInRange =
    "指定された範囲の伝票が存在しません。\r\n検索の内容を変更し、再度印刷してください。";
constexpr const char* kMsgFinished = "印刷が終了しました。";
constexpr const char* kMsgStopped = "印刷を中断しました。";

// Another PC's save holds the slip lock for a moment; a mark that still fails after this long is
// a failed print, or the slip would come out again in the next new-issue run.
constexpr int kMarkAttempts = 30;
constexpr int kMarkPauseMs = 100;

bool markPrinted(std::int32_t recNo) {
  for (int i = 0; i < kMarkAttempts; ++i) {
    if (Fnc_SetDenpyoPrinted(recNo)) return true;
    plat::sleepMs(kMarkPauseMs);
  }
  return false;
}

std::string confirmationText(std::int32_t n, const std::string& printer, const std::string& typeName) {
  return "伝票が " + std::to_string(n) + " 件検索されました。\r\n\r\nプリンタ " + printer + " に" + typeName +
         "用紙をセットし、\r\n<OK>ボタンを押してください。";
}

struct Pass {
  int type;
  std::int32_t printerRec, fontRec;
};
constexpr Pass kPasses[2] = {{0, Kanri2Rec_Printer1, Kanri2Rec_Font1}, {1, Kanri2Rec_Printer2, Kanri2Rec_Font2}};

}  // namespace

bool Fnc_CountDenpyoType(const std::vector<std::int32_t>& recNos, std::array<std::int32_t, 3>& counts) {
  std::array<std::int32_t, 3> c{};
  for (std::int32_t rec : recNos) {
    Typ_DenpyoHead h;
    if (!Fnc_ReadDenpyoHead(rec, h)) return false;
    ++c[h.Flag[2] == 0 ? 0 : h.Flag[2] == 1 ? 1 : 2];
  }
  counts = c;
  return true;
}

void Fnc_RunBatchPrint(const BatchRequest& r, const BatchDisplay& d) {
  std::vector<std::int32_t> list;
  std::int32_t count = 0;
  Currency lines;
  bool failed = false, stopped = false;
  auto ask = [&] {
    if (d.stopRequested && d.stopRequested()) stopped = true;
    return stopped;
  };
  const auto done = [&] {
    if (d.setControlEnabled) d.setControlEnabled(true);
    if (d.progress) d.progress(0, 0);
  };

  if (!Fnc_SearchDenpyoRange(static_cast<std::int16_t>(r.table), r.lower, r.upper, list, count,
                             static_cast<std::int16_t>(r.issueFilter), lines)) {
    if (!reportDamagedSearchKeys()) plat::msgBox(kMsgSearchFailed, plat::MsgIcon::Critical);
    return done();
  }
  list.resize(static_cast<std::size_t>(count));
  std::array<std::int32_t, 3> counts{};
  if (count > 0 && !Fnc_CountDenpyoType(list, counts)) {
    plat::msgBox(kMsgCountFailed, plat::MsgIcon::Critical);
    return done();
  }
  if ((r.types == 2 && counts[1] == 0) || (r.types == 1 && counts[0] == 0) || (r.types == 0 && count == 0)) {
    plat::msgBox(kMsgNothingInRange, plat::MsgIcon::Exclamation);
    return done();
  }

  for (const Pass& pass : kPasses) {
    const std::int32_t n = counts[static_cast<std::size_t>(pass.type)];
    if ((r.types == 1 && pass.type == 1) || (r.types == 2 && pass.type == 0) || n == 0) continue;
    const std::string typeName = kSlipTypeName[pass.type];
    Typ_PrintText printer;
    Typ_PrintFont font;
    Fnc_ReadPrintText(pass.printerRec, printer, kFileKanri2);
    Fnc_ReadPrintFont(pass.fontRec, font, kFileKanri2);
    const std::string text = confirmationText(n, Fnc_CutAtNulAndTrim(printer.Text, 1), typeName);
    if (!d.confirm || d.confirm(typeName, text) != 1) continue;

    Fnc_LoadPrintInfo(pass.type);
    if (d.setControlEnabled) d.setControlEnabled(false);
    if (d.progress) d.progress(0, n);
    bool first = true, documentOpen = false;
    int value = 0;
    for (std::int32_t rec : list) {
      if (ask()) break;
      Typ_DenpyoHead h;
      if (!Fnc_ReadDenpyoHead(rec, h) || h.Flag[2] != pass.type) continue;
      if (font.InitPerSlip != 0 || first) {
        if (!Fnc_PrinterReady()) {
          failed = true;
          break;
        }
        documentOpen = true;
      }
      first = false;
      ++value;
      if (d.progress) d.progress(value, n);
      if (d.status) d.status("印刷中 - " + typeName + " (" + std::to_string(value) + "/" + std::to_string(n) + ")...");
      if (!Fnc_PrintDenpyo(rec) || !markPrinted(rec)) {
        plat::msgBox(kMsgPrintFailed, plat::MsgIcon::Critical);
        failed = true;
        break;
      }
    }
    // Each type's forms sit in their own printer: its document ends before the next type's forms
    // are asked for (a slip-per-document type has ended each one already).
    if (documentOpen && font.InitPerSlip == 0) Fnc_PrintEnd();
  }
  if (!failed) plat::msgBox(stopped ? kMsgStopped : kMsgFinished, plat::MsgIcon::Information);
  done();
}
