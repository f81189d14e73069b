#pragma once
// What the backup and restore tests share: the mode a program gives the files it makes, and a
// registering of the layout as Vellisca's item editor stores it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/foundation/filesets.h"
#include "common/foundation/layout_records.h"
#include "common/foundation/write_ahead_log.h"
#include "invoice/layout_journal.h"
#include "invoice/layout_store.h"
#include "platform/core/recfile.h"

namespace backupsupport {

// The permission bits of a file.
inline unsigned modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Those a program gives a data file it makes in the folder.
inline unsigned modeAsMade(const std::string& dir) {
  const std::string made = dir + "/MADE.QVX";
  plat::RecordFile f;
  EXPECT_EQ(f.open(made, plat::RecordFile::Access::ReadWrite, 256), 0);
  f.close();
  const unsigned mode = modeOf(made);
  std::filesystem::remove(made);
  return mode;
}

// The invoice's title registered through the layout's log, the layout files open (as
// Fnc_OpenKanriFiles leaves them) and closed again afterwards.
inline void registerTitle(const char* text) {
  Typ_PrintText title;
  title.Text = text;
  EXPECT_TRUE(invoice::writeLayout([&] { return Fnc_WriteSeikyuText(Sprint2Rec_Text, title); }));
  Fnc_CloseAllFiles();
  journal::closeKeptLogs();
}

}  // namespace backupsupport
