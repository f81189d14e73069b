#include "batch_print/batch_run.h"

#include <algorithm>
#include <chrono>
#include <span>

#include "common/index/slip_range_search.h"
#include "common/foundation/fileio.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/foundation/write_ahead_log.h"
#include "common/index/printed_mark.h"
#include "common/index/search.h"
#include "common/slipprint/printdenpyo.h"
#include "platform/core/msgbox.h"
#include "platform/print/page.h"

namespace {

constexpr const char* kMsgSearchFailed = "伝票の検索に失敗しました。";
constexpr const char* kMsgCountFailed = "伝票の種別ごとのカウントに失敗しました。";
constexpr const char* kMsgNothingInRange =
    "指定された範囲の伝票が存在しません。\r\n検索の内容を変更し、再度印刷してください。";
constexpr const char* kMsgFinished = "印刷が終了しました。";
constexpr const char* kMsgStopped = "印刷を中断しました。";

// A slip-per-document type hands each slip to the printer on its own; its marks are written
// together once the oldest of them has waited this long (and at the pass's end), so that a crash
// leaves at most this much printed work unmarked, to be printed again, while the journal's flushes
// are paid once a group and not once a slip.
constexpr auto kMarkGroupAge = std::chrono::seconds(1);

// Slips printed (their documents accepted) whose marks are not written yet. They are written
// before the run shows any message or confirmation of its own, and never before their document is
// accepted: a crash in between leaves them unmarked, printed again rather than marked unprinted.
class PendingMarks {
 public:
  void add(std::int32_t recNo) {
    if (recNos_.empty()) since_ = std::chrono::steady_clock::now();
    recNos_.push_back(recNo);
  }
  bool empty() const { return recNos_.empty(); }
  bool due() const { return !empty() && std::chrono::steady_clock::now() - since_ >= kMarkGroupAge; }
  // Printed, but their document was not accepted after all: not to be marked.
  void drop() { recNos_.clear(); }
  // One crash-safe write for all of them, retried while another program holds the lock. False:
  // none is marked (they count as a failed print).
  bool write() {
    const bool ok = markSlipsPrintedWaiting(recNos_, &journalSetAside_);
    recNos_.clear();
    return ok;
  }
  // The slips' journal was found damaged by a write (set aside, the slips marked for a rebuild).
  bool journalSetAside() const { return journalSetAside_; }

 private:
  std::vector<std::int32_t> recNos_;
  std::chrono::steady_clock::time_point since_;
  bool journalSetAside_ = false;
};

// The slip types of headers (Flag(2)), read from their stored bytes in one batch: the count and
// every pass read each header of the list for this one byte, and decoding the headers' texts, or
// reading and testing each header on its own, would cost more than the rest of the run's own work.
bool readSlipTypes(std::span<const std::int32_t> recNos, std::uint8_t* types) {
  static const std::size_t kTypeAt = codec::offsetOf(&Typ_DenpyoHead::Flag) + 2;
  plat::RecordFile* heads = fileOf(records::fileNoOf(SLOT_DHEAD));
  if (!heads) return false;
  std::vector<plat::RecordFile::ReadPiece> pieces;
  pieces.reserve(recNos.size());
  for (std::size_t i = 0; i < recNos.size(); ++i) pieces.push_back({recNos[i], &types[i], 1, kTypeAt});
  RetryRule rule;
  return rule.run([&] { return heads->readBatch(pieces); }) == 0;
}

// A header as it stands on file while its pass reaches it: the run's list is the search's, taken
// before the type's confirmation, and another PC may have printed or deleted the slip since.
struct SlipNow {
  std::uint8_t deleted = 0;
  std::array<std::uint8_t, 3> flags{};  // Flag(0) printed mark, Flag(1), Flag(2) slip type
};

bool readSlipNow(std::int32_t recNo, SlipNow& now) {
  static const std::size_t kDeletedAt = codec::offsetOf(&Typ_DenpyoHead::DelFlag);
  static const std::size_t kFlagsAt = codec::offsetOf(&Typ_DenpyoHead::Flag);
  plat::RecordFile* heads = fileOf(records::fileNoOf(SLOT_DHEAD));
  if (!heads) return false;
  const plat::RecordFile::ReadPiece pieces[] = {{recNo, &now.deleted, 1, kDeletedAt},
                                                {recNo, now.flags.data(), now.flags.size(), kFlagsAt}};
  RetryRule rule;
  return rule.run([&] { return heads->readBatch(pieces); }) == 0;
}

// Whether the header file holds every slip the search named. A search entry naming a record past
// its end (a damaged entry) would read as a blank type 1 slip: a form spent on it, and its mark,
// refused, would fail the marks of every slip printed with it, to be printed again.
bool headersHeld(const std::vector<std::int32_t>& recNos) {
  if (recNos.empty()) return true;
  const auto [lowest, highest] = std::minmax_element(recNos.begin(), recNos.end());
  return *lowest >= 1 && Fnc_DheadHolds(*highest);
}

std::string confirmationText(std::int32_t n, const std::string& printer, const std::string& typeName) {
  return "伝票が " + std::to_string(n) + " 件検索されました。\r\n\r\nプリンタ " + printer + " に" + typeName +
         "用紙をセットし、\r\n<OK>ボタンを押してください。";
}

}  // namespace

bool Fnc_CountDenpyoType(const std::vector<std::int32_t>& recNos, std::array<std::int32_t, 3>& counts) {
  std::array<std::int32_t, 3> c{};
  std::vector<std::uint8_t> types(recNos.size());
  if (!readSlipTypes(recNos, types.data())) return false;
  for (std::uint8_t type : types) ++c[type == 0 ? 0 : type == 1 ? 1 : 2];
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
  const auto quitting = [&] { return d.quitting && d.quitting(); };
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
  if (!headersHeld(list)) {
    tellDamagedSearchKeys();
    return done();
  }
  std::array<std::int32_t, 3> counts{};
  if (count > 0 && !Fnc_CountDenpyoType(list, counts)) {
    plat::msgBox(kMsgCountFailed, plat::MsgIcon::Critical);
    return done();
  }
  if ((r.types == 2 && counts[1] == 0) || (r.types == 1 && counts[0] == 0) || (r.types == 0 && count == 0)) {
    plat::msgBox(kMsgNothingInRange, plat::MsgIcon::Exclamation);
    return done();
  }

  for (const int type : {0, 1}) {  // type 1 forms, then type 2
    if (quitting()) break;
    const std::int32_t n = counts[static_cast<std::size_t>(type)];
    if ((r.types == 1 && type == 1) || (r.types == 2 && type == 0) || n == 0) continue;
    const std::string typeName = kSlipTypeName[type];
    // The type's printer is looked at before the clerk is asked to load its forms: with none chosen,
    // or one this PC does not have, the clerk would load paper into a printer the question cannot
    // name and learn only afterwards that nothing can print. Settings that cannot be read would
    // print this type with the last type's.
    if (!Fnc_LoadPrintInfo(type)) {
      plat::msgBox(kMsgPrintFailed, plat::MsgIcon::Critical);
      failed = true;
      continue;
    }
    if (!printerInstalled()) {
      reportPrinterNotInstalled();
      failed = true;
      continue;
    }
    const std::string text = confirmationText(n, Fnc_CutAtNulAndTrim(Gbl_PrtPrinter.Text, 1), typeName);
    if (!d.confirm || d.confirm(typeName, text) != 1) continue;

    if (d.setControlEnabled) d.setControlEnabled(false);
    if (d.progress) d.progress(0, n);
    const bool perSlip = Gbl_PrtFont.InitPerSlip != 0;
    bool first = true, documentOpen = false, printFailed = false;
    PendingMarks marks;
    int value = 0;
    for (std::int32_t rec : list) {
      if (ask()) break;
      SlipNow now;
      // A header that cannot be read leaves a slip of the range unprinted: the run has not
      // finished, it has failed, as a slip that cannot print fails it.
      if (!readSlipNow(rec, now)) {
        printFailed = true;
        break;
      }
      if (now.flags[2] != type) continue;
      // Deleted since the search: no longer a slip to print. A new issue's slip that another PC
      // printed meanwhile has come out there already; printed here too it would go out twice.
      if (now.deleted != 0 || (r.issueFilter == 0 && now.flags[0] != 0)) continue;
      if (perSlip || first) {
        // The printer's own message comes before the marks of what it already printed otherwise.
        if (!marks.empty() && !printerInstalled() && !marks.write()) {
          printFailed = true;
          break;
        }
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
      if (!Fnc_PrintDenpyo(rec)) {
        // A slip that stopped half laid out leaves what it drew in the document it began. With a
        // document a slip that is its alone: left open, the next slip on this printer (of this run
        // or the next) would be drawn over it on one sheet, sent, and marked printed.
        if (perSlip) plat::printer().abortDocument();
        printFailed = true;
        break;
      }
      // A slip-per-document slip was accepted inside the print; the others only with their
      // document at the pass's end.
      marks.add(rec);
      if (perSlip && marks.due() && !marks.write()) {
        printFailed = true;
        break;
      }
    }
    // Each type's forms sit in their own printer: its document ends before the next type's forms
    // are asked for (a slip-per-document type has ended each one already). Its slips are marked
    // once the printer has accepted it, before the failure message or the next confirmation.
    if (documentOpen && !perSlip && !Fnc_PrintEnd()) {
      marks.drop();
      printFailed = true;
    }
    if (!marks.empty() && !marks.write()) printFailed = true;
    // A slips' journal the marks found damaged (set aside, the slips marked for a rebuild) is told
    // before the pass's failure or the next type's confirmation: the clerk is sent to the rebuild.
    if (marks.journalSetAside()) plat::msgBox(journal::kMsgDamaged, plat::MsgIcon::Critical);
    if (printFailed) {
      plat::msgBox(kMsgPrintFailed, plat::MsgIcon::Critical);
      failed = true;
    }
  }
  if (!failed && !quitting()) plat::msgBox(stopped ? kMsgStopped : kMsgFinished, plat::MsgIcon::Information);
  done();
}
