#include "batch_print/batch_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/write_ahead_log.h"
#include "common/slipprint/printdenpyo.h"
#include "common/index/printed_mark.h"
#include "platform/core/sleep.h"
#include "slip_entry/core/slip_delete.h"
#include "tests/support/child.h"
#include "tests/support/record_lock_child.h"
#include "tests/batch_print/batch_folder.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/rebuild_mark_file.h"
#include "tests/support/stopped_slip_rebuild.h"

using batchtest::BatchFolder;
using batchtest::Slip;
using batchtest::kFinished;

TEST_CHILD(batchHoldSlipLock) { return testsupport::holdRecordLockChild(); }

namespace {

constexpr const char* kStopped = "印刷を中断しました。";
constexpr const char* kNothing = "指定された範囲の伝票が存在しません。\r\n検索の内容を変更し、再度印刷してください。";

// What a run showed and did, answered from a list of confirmation answers.
struct Outcome {
  std::vector<std::string> confirmations;  // type name + text
  std::vector<std::string> statuses;
  std::vector<std::string> messages;
  std::vector<std::string> probed;  // the probe's answer as each confirmation and message showed
  std::vector<std::string> shown;   // "confirm " + type name, or the message's text, in order
  bool idleAtEnd = false;
};

Outcome run(BatchRequest req, std::vector<int> answers = {}, std::function<bool(const Outcome&)> stopWhen = {},
            std::function<std::string()> probe = {}) {
  Outcome r;
  testsupport::MessageBoxRecorder boxes;
  plat::setMessageBoxHook([&](const plat::MessageBoxCall& c) {
    if (probe) r.probed.push_back(probe());
    boxes.shown.push_back(c);
    r.shown.push_back(c.text);
    return plat::MsgResult::Ok;
  });
  BatchDisplay d;
  d.confirm = [&](const std::string& type, const std::string& text) {
    if (probe) r.probed.push_back(probe());
    r.confirmations.push_back(type + "|" + text);
    r.shown.push_back("confirm " + type);
    if (answers.empty()) return 1;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  d.setControlEnabled = [&](bool idle) { r.idleAtEnd = idle; };
  d.status = [&](const std::string& s) { r.statuses.push_back(s); };
  d.stopRequested = [&] { return stopWhen && stopWhen(r); };
  Fnc_RunBatchPrint(req, d);
  for (const auto& c : boxes.shown) r.messages.push_back(c.text);
  return r;
}

BatchRequest range(const char* lo, const char* hi, int filter = 0, int types = 0) {
  return BatchRequest{2, lo, hi, filter, types};
}

std::string confirmation(int type, int n, const std::string& printer) {
  const std::string name = kSlipTypeName[type];
  return name + "|伝票が " + std::to_string(n) + " 件検索されました。\r\n\r\nプリンタ " + printer + " に" + name +
         "用紙をセットし、\r\n<OK>ボタンを押してください。";
}

}  // namespace

TEST(BatchRun, BothTypesPrintInTheirOwnDocumentsAndAreMarked) {
  BatchFolder f;
  // Three type 1 and two type 2 slips in the range, one of each outside it.
  const std::int32_t a = BatchFolder::save({0, "20240103"}), b = BatchFolder::save({1, "20240104"}),
                     c = BatchFolder::save({0, "20240105"}), d = BatchFolder::save({1, "20240106"}),
                     e = BatchFolder::save({0, "20240107"}), outside1 = BatchFolder::save({0, "20240201"}),
                     outside2 = BatchFolder::save({1, "20231231"});

  const Outcome r = run(range("2024/01/01", "2024/01/31"));
  EXPECT_EQ(r.confirmations, (std::vector<std::string>{confirmation(0, 3, batchtest::kPrinter1),
                                                       confirmation(1, 2, batchtest::kPrinter2)}));
  EXPECT_EQ(r.statuses, (std::vector<std::string>{
                            "印刷中 - ターンアラウンド1型 (1/3)...", "印刷中 - ターンアラウンド1型 (2/3)...",
                            "印刷中 - ターンアラウンド1型 (3/3)...", "印刷中 - ターンアラウンド2型 (1/2)...",
                            "印刷中 - ターンアラウンド2型 (2/2)..."}));
  EXPECT_EQ(r.messages, std::vector<std::string>{kFinished});
  EXPECT_TRUE(r.idleAtEnd);

  // One ended document a type, on that type's printer, one page a slip.
  ASSERT_EQ(f.page->documents.size(), 2u);
  EXPECT_TRUE(f.page->documents[0].ended);
  EXPECT_TRUE(f.page->documents[1].ended);
  EXPECT_EQ(f.page->documents[0].pages.size(), 3u);
  EXPECT_EQ(f.page->documents[1].pages.size(), 2u);

  for (std::int32_t rec : {a, b, c, d, e}) EXPECT_EQ(BatchFolder::marks(rec), "111111") << rec;
  for (std::int32_t rec : {outside1, outside2}) EXPECT_EQ(BatchFolder::marks(rec), "000000") << rec;

  // A new issue afterwards finds nothing new; a reissue prints them again and keeps the marks.
  EXPECT_EQ(run(range("2024/01/01", "2024/01/31")).messages, std::vector<std::string>{kNothing});
  EXPECT_EQ(run(range("2024/01/01", "2024/01/31", 1)).messages, std::vector<std::string>{kFinished});
  EXPECT_EQ(f.page->documents.size(), 4u);
  EXPECT_EQ(BatchFolder::marks(a), "111111");
  // A slip saved after the run is a new issue of its own.
  const std::int32_t g = BatchFolder::save({1, "20240110"});
  const Outcome again = run(range("20240101", "20240131"));
  EXPECT_EQ(again.confirmations, std::vector<std::string>{confirmation(1, 1, batchtest::kPrinter2)});
  EXPECT_EQ(BatchFolder::marks(g), "111111");
}

// The count by header Flag(2): type 1, type 2 and any other value; a header that another program
// holds locked (longer than the retries wait) fails the count and leaves the counts as they were.
TEST(BatchRun, SlipsCountedByTypeAndALockedHeaderFailsTheCount) {
  BatchFolder f;
  const std::int32_t one = BatchFolder::save({0, "20240103"}), two = BatchFolder::save({1, "20240104"}),
                     odd = BatchFolder::save({1, "20240105"});
  Typ_DenpyoHead h;
  ASSERT_TRUE(Fnc_ReadDenpyoHead(odd, h));
  h.Flag[2] = 7;
  ASSERT_TRUE(records::writeAt(SLOT_DHEAD, odd, h));
  struct Case {
    const char* what;
    std::vector<std::int32_t> recs;
    bool locked;
    bool result;
    std::array<std::int32_t, 3> counts;
  } cases[] = {
      {"each kind", {one, two, odd, one}, false, true, {2, 1, 1}},
      {"none", {}, false, true, {0, 0, 0}},
      {"a record number of 0", {one, 0}, false, false, {9, 9, 9}},
      {"a header locked by another program", {one, two}, true, false, {9, 9, 9}},
  };
  plat::setSleepHook([](int) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<testsupport::Child> holder;
    if (c.locked) {
      // The child locks a 256-byte record: the last third of header `two`, where its flags lie.
      holder.emplace(testsupport::startChild(
          "batchHoldSlipLock", {Gbl_DheadPath, std::to_string((two - 1) * kDheadRecordLength / 256 + 3)}));
      ASSERT_TRUE(holder->waitForLine("locked"));
    }
    std::array<std::int32_t, 3> counts{9, 9, 9};
    EXPECT_EQ(Fnc_CountDenpyoType(c.recs, counts), c.result);
    EXPECT_EQ(counts, c.counts);
    if (holder) {
      holder->say("release");
      EXPECT_EQ(holder->wait(), 0);
    }
  }
  plat::setSleepHook({});
}

TEST(BatchRun, ChoicesCancelsAndNothingToPrint) {
  struct Case {
    const char* name;
    int types;
    std::vector<int> answers;
    std::size_t confirmations;
    std::vector<std::size_t> pages;  // of each document
    const char* message;
  };
  const Case cases[] = {
      {"cancel type 1, OK type 2", 0, {2, 1}, 2, {1}, kFinished},
      {"cancel both: nothing printed, still finished", 0, {2, 2}, 2, {}, kFinished},
      {"type 1 only", 1, {}, 1, {2}, kFinished},
      {"type 2 only", 2, {}, 1, {1}, kFinished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchFolder f;
    BatchFolder::save({0, "20240103"});
    BatchFolder::save({1, "20240104"});
    BatchFolder::save({0, "20240105"});
    const Outcome r = run(range("2024/01/01", "2024/01/31", 0, c.types), c.answers);
    EXPECT_EQ(r.confirmations.size(), c.confirmations);
    EXPECT_EQ(r.messages, std::vector<std::string>{c.message});
    std::vector<std::size_t> pages;
    for (const auto& doc : f.page->documents) pages.push_back(doc.pages.size());
    EXPECT_EQ(pages, c.pages);
  }
  {
    SCOPED_TRACE("type 2 only over a range of type 1 slips");
    BatchFolder f;
    BatchFolder::save({0, "20240103"});
    const Outcome r = run(range("2024/01/01", "2024/01/31", 0, 2));
    EXPECT_TRUE(r.confirmations.empty());
    EXPECT_EQ(r.messages, std::vector<std::string>{kNothing});
    EXPECT_TRUE(f.page->documents.empty());
  }
}

TEST(BatchRun, AStopEndsThePassAndTheNextTypeIsStillOffered) {
  BatchFolder f;
  const std::int32_t a = BatchFolder::save({0, "20240103"}), b = BatchFolder::save({0, "20240104"}),
                     c = BatchFolder::save({1, "20240105"});
  // Stop asked after the first type 1 slip printed.
  const Outcome r = run(range("2024/01/01", "2024/01/31"), {}, [](const Outcome& r) { return r.statuses.size() == 1; });
  EXPECT_EQ(r.confirmations.size(), 2u);
  EXPECT_EQ(r.messages, std::vector<std::string>{kStopped});
  ASSERT_EQ(f.page->documents.size(), 1u);
  EXPECT_TRUE(f.page->documents[0].ended) << "the stopped pass still ends its document";
  EXPECT_EQ(BatchFolder::marks(a), "111111");
  EXPECT_EQ(BatchFolder::marks(b), "000000");
  EXPECT_EQ(BatchFolder::marks(c), "000000");
}

// Another program prints or deletes slip c of the range while the run prints a (the run's list is
// the search's, taken before the confirmation): a new issue leaves out the slip printed meanwhile,
// which came out of the other PC already, and no run prints a slip deleted meanwhile or marks it.
TEST(BatchRun, ASlipPrintedOrDeletedElsewhereDuringTheRunIsLeftOut) {
  struct Case {
    const char* name;
    int filter;
    bool deleteIt;  // else c is printed elsewhere
    std::size_t pages;
    char cHeadMark;
  };
  const Case cases[] = {
      {"new issue, c printed elsewhere", 0, false, 2, '1'},
      {"new issue, c deleted", 0, true, 2, '0'},
      {"reissue, c printed again elsewhere", 1, false, 3, '1'},
      // Its mark is the one it was deleted with: printed once before the run.
      {"reissue, c deleted", 1, true, 2, '1'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchFolder f;
    const std::int32_t a = BatchFolder::save({0, "20240103"}), b = BatchFolder::save({0, "20240104"}),
                       cc = BatchFolder::save({0, "20240105"});
    // A reissue finds them printed once.
    if (c.filter == 1) {
      ASSERT_TRUE(markSlipsPrinted(std::vector<std::int32_t>{a, b, cc}));
    }
    bool done = false;
    const auto meanwhile = [&](const Outcome& o) {
      if (o.statuses.size() == 1 && !done) {
        done = true;
        if (c.deleteIt) {
          std::int32_t rec = cc;
          EXPECT_TRUE(Fnc_DenpyouDelete(rec));
        } else {
          EXPECT_TRUE(Fnc_SetDenpyoPrinted(cc));
        }
      }
      return false;
    };
    const Outcome r = run(range("2024/01/01", "2024/01/31", c.filter), {}, meanwhile);
    ASSERT_TRUE(done);
    EXPECT_EQ(r.messages.back(), kFinished);
    ASSERT_EQ(f.page->documents.size(), 1u);
    EXPECT_EQ(f.page->documents[0].pages.size(), c.pages);
    EXPECT_EQ(BatchFolder::marks(a), "111111");
    EXPECT_EQ(BatchFolder::marks(b), "111111");
    Typ_DenpyoHead h;
    ASSERT_TRUE(Fnc_ReadDenpyoHead(cc, h));
    EXPECT_EQ(char('0' + h.Flag[0]), c.cHeadMark);
  }
}

// A type whose printer is not on this PC, or was never chosen, says so before its forms are asked
// for (the question could name no printer to load them into), ends its pass with nothing printed
// and no closing message, and the other type still prints.
TEST(BatchRun, APrinterNotInstalledOrNotChosenIsReportedBeforeItsFormsAreAskedFor) {
  const std::string type1 = std::string("confirm ") + kSlipTypeName[0], type2 = std::string("confirm ") + kSlipTypeName[1];
  struct Case {
    int type;
    std::string printer;
    std::vector<std::string> shown;
    const char *marksA, *marksB;
  } cases[] = {
      {0, "Gone-Printer", {printerMissingMessage("Gone-Printer"), type2}, "000000", "111111"},
      {0, "", {kMsgNoPrinterChosen, type2}, "000000", "111111"},
      {1, "", {type1, kMsgNoPrinterChosen}, "111111", "000000"},
      {1, "   ", {type1, kMsgNoPrinterChosen}, "111111", "000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type + 1) + "型 '" + c.printer + "'");
    BatchFolder f;
    BatchFolder::setPrinter(c.type, c.printer);
    const std::int32_t a = BatchFolder::save({0, "20240103"}), b = BatchFolder::save({1, "20240104"});
    const Outcome r = run(range("2024/01/01", "2024/01/31"));
    EXPECT_EQ(r.shown, c.shown);
    EXPECT_EQ(f.page->documents.size(), 1u);
    EXPECT_EQ(BatchFolder::marks(a), c.marksA);
    EXPECT_EQ(BatchFolder::marks(b), c.marksB);
  }
}

// Type 2's print settings held by another program past the read's retries: type 2 prints
// nothing, rather than with type 1's settings, and says that the print failed before any question.
TEST(BatchRun, SettingsThatCannotBeReadFailTheirTypeBeforeItsFormsAreAskedFor) {
  BatchFolder f;
  const std::int32_t a = BatchFolder::save({0, "20240103"}), b = BatchFolder::save({1, "20240104"});
  plat::setSleepHook([](int) {});
  auto holder = testsupport::startChild("batchHoldSlipLock", {Gbl_Kanri2Path, std::to_string(Kanri2Rec_Font2)});
  ASSERT_TRUE(holder.waitForLine("locked"));
  const Outcome r = run(range("2024/01/01", "2024/01/31"));
  holder.say("release");
  EXPECT_EQ(holder.wait(), 0);
  plat::setSleepHook({});
  EXPECT_EQ(r.shown, (std::vector<std::string>{std::string("confirm ") + kSlipTypeName[0], kMsgPrintFailed}));
  EXPECT_EQ(f.page->documents.size(), 1u);
  EXPECT_EQ(BatchFolder::marks(a), "111111");
  EXPECT_EQ(BatchFolder::marks(b), "000000");
}

// A header that another program holds locked past the retries once the pass has begun: its slip
// is not printed, so the run may not say it finished; the slip printed before it keeps its mark
// and the locked one stays a new issue.
TEST(BatchRun, AHeaderThatCannotBeReadDuringThePassIsAFailedPrint) {
  BatchFolder f;
  const std::int32_t a = BatchFolder::save({0, "20240103"}), b = BatchFolder::save({0, "20240104"});
  plat::setSleepHook([](int) {});
  std::optional<testsupport::Child> holder;
  // Asked before each slip: once a has printed, the last third of b's header (its flags) is locked.
  const auto lockB = [&](const Outcome& o) {
    if (o.statuses.size() == 1 && !holder) {
      holder.emplace(testsupport::startChild(
          "batchHoldSlipLock", {Gbl_DheadPath, std::to_string((b - 1) * kDheadRecordLength / 256 + 3)}));
      EXPECT_TRUE(holder->waitForLine("locked"));
    }
    return false;
  };
  const Outcome r = run(range("2024/01/01", "2024/01/31"), {}, lockB);
  ASSERT_TRUE(holder);
  holder->say("release");
  EXPECT_EQ(holder->wait(), 0);
  plat::setSleepHook({});
  EXPECT_EQ(r.messages, std::vector<std::string>{kMsgPrintFailed});
  EXPECT_EQ(r.statuses.size(), 1u);
  EXPECT_EQ(BatchFolder::marks(a), "111111");
  EXPECT_EQ(BatchFolder::marks(b), "000000");
}

TEST(BatchRun, SlipPerDocumentTypesEndEachSlipsDocument) {
  BatchFolder f;
  BatchFolder::setInitPerSlip(0, true);
  BatchFolder::save({0, "20240103"});
  BatchFolder::save({0, "20240104"});
  BatchFolder::save({1, "20240105"});
  EXPECT_EQ(run(range("2024/01/01", "2024/01/31")).messages, std::vector<std::string>{kFinished});
  ASSERT_EQ(f.page->documents.size(), 3u);
  for (const auto& doc : f.page->documents) {
    EXPECT_TRUE(doc.ended);
    EXPECT_EQ(doc.pages.size(), 1u);
  }
}

TEST(BatchRun, AMarkThatCannotBeSetIsAFailedPrint) {
  // One document for the pass, or one a slip: either way the marks wait for the lock, and in vain.
  for (const bool perSlip : {false, true}) {
    SCOPED_TRACE(perSlip ? "a document a slip" : "one document");
    BatchFolder f;
    BatchFolder::setInitPerSlip(0, perSlip);
    const std::int32_t a = BatchFolder::save({0, "20240103"}), b = BatchFolder::save({0, "20240104"});
    int pauses = 0;
    plat::setSleepHook([&](int) { ++pauses; });
    {
      // Another program holds the slip data set's write lock for longer than the mark waits.
      auto holder = testsupport::startChild("batchHoldSlipLock", {Gbl_KanriPath, std::to_string(KanriRec_Denpyo)});
      ASSERT_TRUE(holder.waitForLine("locked"));
      const Outcome r = run(range("2024/01/01", "2024/01/31"));
      EXPECT_EQ(r.messages, std::vector<std::string>{kMsgPrintFailed}) << "no closing message after a failure";
      EXPECT_EQ(r.statuses.size(), 2u) << "the marks are written together after the printing";
      EXPECT_GT(pauses, 10) << "the mark is retried before it counts as failed";
      holder.say("release");
      EXPECT_EQ(holder.wait(), 0);
    }
    plat::setSleepHook({});
    EXPECT_EQ(BatchFolder::marks(a), "000000");
    EXPECT_EQ(BatchFolder::marks(b), "000000");
    // Once the lock is free the same new-issue run prints both.
    EXPECT_EQ(run(range("2024/01/01", "2024/01/31")).messages, std::vector<std::string>{kFinished});
    EXPECT_EQ(BatchFolder::marks(a), "111111");
    EXPECT_EQ(BatchFolder::marks(b), "111111");
  }
}

// Marks are written only for slips whose document the printer accepted, and they are on the disk
// before the run shows its failure message or the next type's confirmation. Type 1 slips a, b, c
// and type 2 slip d; only type 1 is set to a document a slip where the case says so.
TEST(BatchRun, MarksFollowTheAcceptedDocumentsAndPrecedeMessagesAndConfirmations) {
  constexpr const char* F = kMsgPrintFailed;
  struct Case {
    const char* name;
    bool perSlip;
    bool refuse;        // the printer takes no document
    bool thirdDamaged;  // slip c's lines cannot be read: it cannot print
    bool printersGone;  // after slip b both printers are taken off the PC
    std::size_t type1Slips;             // status texts of the first pass
    std::vector<std::string> messages;
    std::vector<std::string> probed;    // marks of a, b, c, d as each confirmation and message showed
    std::string after;
  };
  const std::string gone1 = printerMissingMessage(batchtest::kPrinter1),
                    gone2 = printerMissingMessage(batchtest::kPrinter2);
  const Case cases[] = {
      {"one document, refused at its end", false, true, false, false, 3, {F, F}, {"0000", "0000", "0000", "0000"}, "0000"},
      {"a document a slip, refused", true, true, false, false, 1, {F, F}, {"0000", "0000", "0000", "0000"}, "0000"},
      {"one document, slip c fails", false, false, true, false, 3, {F}, {"0000", "1100", "1100"}, "1101"},
      {"a document a slip, slip c fails", true, false, true, false, 3, {F}, {"0000", "1100", "1100"}, "1101"},
      {"one document, all printed", false, false, false, false, 3, {kFinished}, {"0000", "1110", "1111"}, "1111"},
      {"a document a slip, all printed", true, false, false, false, 3, {kFinished}, {"0000", "1110", "1111"}, "1111"},
      {"a document a slip, the printer gone after b", true, false, false, true, 2, {gone1, gone2},
       {"0000", "1100", "1100"}, "1100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchFolder f;
    BatchFolder::setInitPerSlip(0, c.perSlip);
    const std::int32_t a = BatchFolder::save({0, "20240103"}), b = BatchFolder::save({0, "20240104"}),
                       cc = BatchFolder::save({0, "20240105"}), d = BatchFolder::save({1, "20240106"});
    if (c.thirdDamaged) {
      Typ_DenpyoHead h;
      ASSERT_TRUE(Fnc_ReadDenpyoHead(cc, h));
      h.MeisaiRecNo[0] = -1;
      ASSERT_TRUE(records::writeAt(SLOT_DHEAD, cc, h));
    }
    if (c.refuse) {
      plat::RecordingPage::Setup s;
      s.printers = {batchtest::kPrinter1, batchtest::kPrinter2};
      s.paperWidth = 11;
      s.paperHeight = 5;
      s.refuseDocuments = true;
      f.page = &plat::installRecordingPage(s);
    }
    // A slip counts as marked when its header and all five entries are.
    const auto marked = [&] {
      std::string seen;
      for (std::int32_t rec : {a, b, cc, d}) seen += BatchFolder::marks(rec) == "111111" ? '1' : '0';
      return seen;
    };
    // Asked before each slip, so after b has printed when two status texts are out.
    const auto unplug = [&](const Outcome& o) {
      if (c.printersGone && o.statuses.size() == 2 && !f.page->printerNames().empty())
        f.page = &plat::installRecordingPage({.printers = {}, .defaultPrinter = ""});
      return false;
    };
    const Outcome r = run(range("2024/01/01", "2024/01/31"), {}, unplug, marked);
    EXPECT_EQ(r.messages, c.messages);
    EXPECT_EQ(r.probed, c.probed);
    EXPECT_EQ(std::count_if(r.statuses.begin(), r.statuses.end(),
                            [](const std::string& t) { return t.find("1型") != std::string::npos; }),
              static_cast<std::ptrdiff_t>(c.type1Slips));
    EXPECT_EQ(marked(), c.after);
    for (std::int32_t rec : {a, b, cc, d}) {
      const std::string m = BatchFolder::marks(rec);
      EXPECT_TRUE(m == "111111" || m == "000000") << rec << ": " << m;
    }
  }
}

// A slip of a type set to a document a slip that stops half laid out (its own number, printed at
// column G, is damaged): the lines it drew before are not left in the printer's open document, where
// the next slip printed, in this run or the next, would be drawn over them on one sheet and marked.
TEST(BatchRun, ASlipThatStopsHalfLaidOutLeavesNothingForTheNextSlip) {
  BatchFolder f;
  BatchFolder::setInitPerSlip(0, true);
  Typ_PrintFont font;
  ASSERT_TRUE(Fnc_ReadPrintFont(Kanri2Rec_Font1, font, kFileKanri2));
  font.DenpyoNoPos = 2;
  ASSERT_TRUE(Fnc_WritePrintFont(Kanri2Rec_Font1, font, kFileKanri2));
  const std::int32_t a = BatchFolder::save({.type = 0, .order = "20240103", .item = "甲"}),
                     b = BatchFolder::save({.type = 0, .order = "20240104", .item = "乙"});
  // Own numbers of a year-month kind, held as text: a's is no number.
  for (const auto& [rec, own] : {std::pair{a, "2401AB.."}, std::pair{b, "24010002"}}) {
    Typ_DenpyoHead h;
    ASSERT_TRUE(Fnc_ReadDenpyoHead(rec, h));
    h.DenpyoNoText = own;
    ASSERT_TRUE(records::writeAt(SLOT_DHEAD, rec, h));
  }
  Gbl_DenpyoNoKind = 1;
  const auto sentWith = [&](const std::string& text) {
    int n = 0;
    for (const auto& doc : f.page->documents)
      for (const auto& page : doc.pages)
        for (const auto& t : page.texts)
          if (doc.ended && t.text.find(text) != std::string::npos) ++n;
    return n;
  };
  EXPECT_EQ(run(range("2024/01/03", "2024/01/03")).messages, std::vector<std::string>{kMsgPrintFailed});
  EXPECT_EQ(run(range("2024/01/04", "2024/01/04")).messages, std::vector<std::string>{kFinished});
  EXPECT_EQ(sentWith("甲"), 0) << "the half laid out slip went to the printer";
  EXPECT_EQ(sentWith("乙"), 1);
  for (const auto& doc : f.page->documents) EXPECT_LE(doc.pages.size(), 1u);
  EXPECT_EQ(BatchFolder::marks(a), "000000");
  EXPECT_EQ(BatchFolder::marks(b), "111111");
}

// A slips' journal that fails its check when the marks are written is set aside and the slips
// marked for a rebuild, as a save meeting it does; the marks then go into a new journal. The clerk is
// sent to the rebuild before the run's closing message, not left to learn of it at the next search.
TEST(BatchRun, ASlipJournalFoundDamagedByTheMarksIsTold) {
  BatchFolder f;
  const std::int32_t a = BatchFolder::save({0, "20240103"});
  const std::string journal = slipJournalSet().journalPath;
  testsupport::writeFileBytes(journal, std::string(64, 'j'));
  const Outcome r = run(range("2024/01/01", "2024/01/31"));
  EXPECT_EQ(r.messages, (std::vector<std::string>{journal::kMsgDamaged, kFinished}));
  EXPECT_EQ(testsupport::readFileBytes(journal + ".bad"), std::string(64, 'j'));
  EXPECT_EQ(BatchFolder::marks(a), "111111");
}

// Slips that a crashed rebuild left marked (the mark alone, or the real key rebuild stopped at the
// billing-date check file, its tables emptied): the run says the search keys are damaged instead of
// that the search failed or found nothing, and prints nothing. Mended (the mark taken away, or the
// rebuild run to its end), the slip is found and printed.
TEST(BatchRun, MarkedSlipsSayTheKeysAreDamaged) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "key rebuild stopped" : "mark left");
    BatchFolder f;
    BatchFolder::save({0, "20240103"});
    if (stopped) testsupport::leaveSlipKeyRebuildStopped();
    else testsupport::leaveRebuildMark(idx::Ledger::Slips);
    for (const BatchRequest& req : {range("2024/01/01", "2024/01/31"), BatchRequest{0, "1", "9", 2, 0}}) {
      SCOPED_TRACE(req.table);
      const Outcome r = run(req);
      EXPECT_EQ(r.messages, std::vector<std::string>{testsupport::kKeysDamaged});
      EXPECT_TRUE(r.confirmations.empty());
      EXPECT_TRUE(r.idleAtEnd);
    }
    EXPECT_TRUE(f.page->documents.empty());
    if (stopped) testsupport::runSlipKeyRebuild();
    else ASSERT_TRUE(std::filesystem::remove(idx::rebuildMarkPath(idx::Ledger::Slips)));
    const Outcome r = run(range("2024/01/01", "2024/01/31"));
    EXPECT_EQ(r.confirmations, std::vector<std::string>{confirmation(0, 1, batchtest::kPrinter1)});
    EXPECT_EQ(r.messages, std::vector<std::string>{kFinished});
  }
}

// A search entry that names a slip the header file does not hold (a damaged entry) would read as
// a blank type 1 slip: printed on a form, and failing the marks of every slip printed with it. The
// run says the search keys are damaged and prints nothing.
TEST(BatchRun, AnEntryNamingASlipPastTheHeaderFileSaysTheKeysAreDamaged) {
  BatchFolder f;
  const std::int32_t a = BatchFolder::save({0, "20240103"}), b = BatchFolder::save({0, "20240104"}),
                     c = BatchFolder::save({0, "20240105"});
  std::int64_t pos = 0;
  ASSERT_TRUE(idx::positionOf(idx::slipTable(2, false), b, pos));
  BatchFolder::closeFiles();
  const std::string path = f.data + "/DHEADS3.QVX";
  std::string table = testsupport::readFileBytes(path);
  const std::int32_t past = 99;
  table.replace(static_cast<std::size_t>((pos - 1) * 256 + 75), 4, reinterpret_cast<const char*>(&past), 4);
  testsupport::writeFileBytes(path, table);
  BatchFolder::openFiles();

  const Outcome r = run(range("2024/01/01", "2024/01/31"));
  EXPECT_EQ(r.messages, std::vector<std::string>{testsupport::kKeysDamaged});
  EXPECT_TRUE(r.confirmations.empty());
  EXPECT_TRUE(f.page->documents.empty());
  EXPECT_TRUE(r.idleAtEnd);
  for (std::int32_t rec : {a, c}) EXPECT_EQ(BatchFolder::marks(rec), "000000") << rec;
}

// A header naming a line record past the end of the line file (a damaged header) would print that
// line blank under totals that count it, and be marked printed; one naming a line record marked
// deleted (a save marks the lines it drops and never names them again) would print the dropped
// line with the slip. The print fails instead, the slip stays unprinted and the slips before it
// keep their marks.
TEST(BatchRun, ASlipNamingALinePastTheLineFileIsAFailedPrint) {
  for (const bool deletedLine : {false, true})
    for (const bool perSlip : {false, true}) {
      SCOPED_TRACE(deletedLine ? "a line marked deleted" : "a line past the line file");
      SCOPED_TRACE(perSlip ? "a document a slip" : "a document a pass");
      BatchFolder f;
      BatchFolder::setInitPerSlip(0, perSlip);
      const std::int32_t a = BatchFolder::save({.type = 0, .order = "20240103", .item = "甲"}),
                         b = BatchFolder::save({.type = 0, .order = "20240104", .lines = 2, .item = "乙"});
      Typ_DenpyoHead h;
      ASSERT_TRUE(Fnc_ReadDenpyoHead(b, h));
      if (deletedLine) {
        Typ_DenpyoMeisai line;
        ASSERT_TRUE(records::readAt(SLOT_DMEISAI, h.MeisaiRecNo[1], line));
        line.DelFlag = 1;
        ASSERT_TRUE(records::writeAt(SLOT_DMEISAI, h.MeisaiRecNo[1], line));
      } else {
        h.MeisaiRecNo[1] = 500;
        ASSERT_TRUE(records::writeAt(SLOT_DHEAD, b, h));
      }
      const Outcome r = run(range("2024/01/01", "2024/01/31"));
      EXPECT_EQ(r.messages, std::vector<std::string>{kMsgPrintFailed});
      EXPECT_EQ(BatchFolder::marks(a), "111111");
      EXPECT_EQ(BatchFolder::marks(b), "000000");
      for (const auto& doc : f.page->documents)
        for (const auto& page : doc.pages)
          for (const auto& t : page.texts) EXPECT_EQ(t.text.find("乙"), std::string::npos) << "b went to the printer";
    }
}
