#pragma once
// A program folder and a data folder as the management program leaves them after its first
// registration (Fnc_KanriWrite), with the program folder set for the suite's code; read helpers for
// KANRI and for every file of the data folder. The test opens the file sets it needs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/kanri_file.h"
#include "common/foundation/keys.h"
#include "common/foundation/records_kanri.h"
#include "platform/core/progdir.h"
#include "tests/support/data_folder_files.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class RegisteredFolder {
 public:
  RegisteredFolder() {
    Fnc_CloseAllFiles();
    clearDataPaths();
    if (const char* old = std::getenv(plat::kProgramDirEnv)) oldProgDir_ = old;
    ::mkdir(prog.c_str(), 0777);
    ::mkdir(data.c_str(), 0777);
    ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
    EXPECT_TRUE(Fnc_KanriWrite({"自社商事", "", ""}, data));
  }
  ~RegisteredFolder() {
    Fnc_CloseAllFiles();
    clearDataPaths();
    Gbl_FKey = Fnc_ClearFKey();
    if (oldProgDir_) ::setenv(plat::kProgramDirEnv, oldProgDir_->c_str(), 1);
    else ::unsetenv(plat::kProgramDirEnv);
  }
  RegisteredFolder(const RegisteredFolder&) = delete;
  RegisteredFolder& operator=(const RegisteredFolder&) = delete;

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

  // Every file of the data folder, by name.
  std::map<std::string, std::string> files() const { return dataFolderFiles(data); }
  std::string file(const std::string& name) const { return readFileBytes(data + "/" + name); }

  TempDir dir;
  const std::string prog = dir.file("prog");
  const std::string data = dir.file("data");

 private:
  std::optional<std::string> oldProgDir_;
};

}  // namespace testsupport
