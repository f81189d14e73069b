#pragma once
// A program folder and a data folder as the management program leaves them after its first
// registration (Fnc_KanriWrite), the customer files opened as the customer program opens them, and
// helpers that add customers through the save and read back what the files hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/kanri_file.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_ledger.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "customer_ledger/core/customer_store.h"
#include "platform/core/progdir.h"
#include "tests/support/data_folder_files.h"
#include "tests/support/temp_dir.h"

namespace dornhelm {

class Folder {
 public:
  Folder() {
    Fnc_CloseAllFiles();
    clearDataPaths();
    if (const char* old = std::getenv(plat::kProgramDirEnv)) oldProgDir_ = old;
    ::mkdir(prog.c_str(), 0777);
    ::mkdir(data.c_str(), 0777);
    ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
    EXPECT_TRUE(Fnc_KanriWrite({"自社商事", "", ""}, data));
    open();
  }
  ~Folder() {
    Fnc_CloseAllFiles();
    clearDataPaths();
    Gbl_FKey = Fnc_ClearFKey();
    if (oldProgDir_) ::setenv(plat::kProgramDirEnv, oldProgDir_->c_str(), 1);
    else ::unsetenv(plat::kProgramDirEnv);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The read bank as the customer program opens it at start-up.
  void open() {
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    EXPECT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenTokuisakiFiles());
  }

  static Typ_Kanri kanri(std::int32_t rec) {
    Typ_Kanri k;
    EXPECT_TRUE(Fnc_ReadKanri(rec, k));
    return k;
  }
  static void putKanri(std::int32_t rec, const Typ_Kanri& k) { EXPECT_TRUE(records::writeAt(SLOT_KANRI, rec, k)); }
  static void setItem(std::int32_t rec, int item, std::uint8_t value) {
    Typ_Kanri k = kanri(rec);
    k.Item[static_cast<std::size_t>(item)] = value;
    putKanri(rec, k);
  }

  // A customer saved through the save, as a new one; its record number.
  static std::int32_t add(const std::string& no, const std::string& company, const std::string& shop = "本店") {
    Typ_Tokuisaki t;
    Typ_Tokuisaki2 t2;
    t.CompanyName = company;
    t.ShopName = shop;
    std::int32_t recNo = 0;
    EXPECT_EQ(customer::saveCustomer(recNo, no, t, t2), customer::SaveOutcome::Saved) << no;
    return recNo;
  }
  static std::pair<Typ_Tokuisaki, Typ_Tokuisaki2> read(std::int32_t recNo) {
    std::pair<Typ_Tokuisaki, Typ_Tokuisaki2> c;
    EXPECT_TRUE(Fnc_ReadTokuisaki(recNo, c.first, c.second));
    return c;
  }

  // Every file of the data folder, by name.
  std::map<std::string, std::string> files() const { return testsupport::dataFolderFiles(data); }
  std::string file(const std::string& name) const { return testsupport::readFileBytes(data + "/" + name); }

  testsupport::TempDir dir;
  const std::string prog = dir.file("prog");
  const std::string data = dir.file("data");

 private:
  std::optional<std::string> oldProgDir_;
};

// The problems the engine's checker finds in the three customer tables (empty when sound).
inline std::vector<std::string> tableProblems() {
  std::vector<std::string> all;
  for (int t = 0; t < 3; ++t)
    for (const std::string& p : idx::checkTable(idx::customerTable(t, false))) all.push_back(std::to_string(t) + ": " + p);
  return all;
}

// The entry of customer recNo in table t, as the mirror leads to it.
inline Typ_TokuisakiSearch entryOf(int t, std::int32_t recNo, std::int64_t* at = nullptr) {
  const idx::Table table = idx::customerTable(t, false);
  std::int64_t pos = 0;
  std::string bytes;
  EXPECT_TRUE(idx::positionOf(table, recNo, pos));
  if (at) *at = pos;
  Typ_TokuisakiSearch e;
  if (pos > 0 && idx::readEntry(table, pos, bytes)) codec::decode(bytes, e);
  return e;
}

inline std::string cut(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }

}  // namespace dornhelm
