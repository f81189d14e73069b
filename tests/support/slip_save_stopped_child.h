#pragma once
// A slip save stopped between its count and its header, for the tests of what a start makes of the
// folder it leaves. Include it in one test source of a binary:
//   auto saver = testsupport::startChild("stopASlipSaveAfterItsCount", {"end"},
//                                        {std::string(plat::kProgramDirEnv) + "=" + prog});
// The save appends a header of 'H's to DHEAD and raises the header count of KANRI record 4 to
// take it in: its log record is flushed and the count written, then the program stops before the
// header reaches DHEAD. "end": it ends there. "hang": it says "under way" and stays so, the slip
// lock and its log held as by a save in progress, until told a line; then it ends as a killed
// program does.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/write_ahead_log.h"
#include "platform/core/fault_filesystem.h"
#include "platform/core/recfile.h"
#include "tests/support/child.h"

TEST_CHILD(stopASlipSaveAfterItsCount) {
  const bool hang = testsupport::childArgs().at(0) == "hang";
  if (!Fnc_SetDataPaths(false)) return 1;
  plat::FaultFileSystem faults;
  faults.skipFlushes(true);
  plat::ScopedFileSystem use(faults);
  faults.armAt(plat::FaultFileSystem::Mode::Crash, "write DHEAD.QVX");
  plat::RecordFile kanri, dhead;
  if (kanri.open(Gbl_KanriPath, plat::RecordFile::Access::ReadWrite, 256) != 0 || kanri.lock(KanriRec_Denpyo) != 0)
    return 2;
  journal::Writer w(slipJournalSet());
  if (w.begin() != journal::Status::Ok) return 3;
  // The count first, so that the commit writes it before the header.
  std::string rec(256, '\0');
  std::int32_t count = 0;
  if (kanri.read(KanriRec_Denpyo, rec.data(), rec.size()) != 0) return 4;
  std::memcpy(&count, rec.data() + records::kKanriValue1At + 4 * kDenpyoHeadCount, 4);
  ++count;
  std::memcpy(rec.data() + records::kKanriValue1At + 4 * kDenpyoHeadCount, &count, 4);
  const std::string head(kDheadRecordLength, 'H');
  if (kanri.write(KanriRec_Denpyo, rec.data(), rec.size()) != 0 ||
      dhead.open(Gbl_DheadPath, plat::RecordFile::Access::ReadWrite, kDheadRecordLength) != 0 ||
      dhead.write(count, head.data(), head.size()) != 0)
    return 5;
  w.commit();
  if (!faults.crashed()) return 6;
  if (hang) {
    testsupport::childSay("under way");
    testsupport::childListen();
  }
  // Gone as a killed program goes: nothing closed or let go in order.
  ::_exit(0);
}
