#pragma once
// A program folder and a data folder in a temp folder, the way the management program leaves them:
// DazuriZ3.INI naming the data folder, KANRI.QVX with the data version in record 24, an empty
// Data2. On destruction every file is closed and the paths, slots and program-folder setting are
// forgotten, so tests do not leak state into one another.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "platform/core/progdir.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class DataFolder {
 public:
  explicit DataFolder(bool withIni = true) {
    if (const char* old = std::getenv(plat::kProgramDirEnv)) oldProgDir_ = old, hadProgDir_ = true;
    ::mkdir(prog.c_str(), 0777);
    ::mkdir(data.c_str(), 0777);
    ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);
    if (withIni) writeFileBytes(prog + "/DazuriZ3.INI", "[FILE]\r\nFOLDER=" + data + "\r\n");
    Typ_Kanri winfo;
    winfo.Item[kWinfoVersionItem] = kDataVersion;
    putRecord(data + "/KANRI.QVX", 256, KanriRec_Winfo, codec::encode(winfo));
    // All 37 records, as the management program creates them: a shorter file is damaged.
    putRecord(data + "/KANRI.QVX", 256, KanriRec_Last, std::string(kKanriWholeBytes - (KanriRec_Last - 1) * 256, '\0'));
  }
  ~DataFolder() {
    Fnc_CloseAllFiles();
    clearDataPaths();
    Gbl_DenpyoNoKind = 0;
    if (hadProgDir_)
      ::setenv(plat::kProgramDirEnv, oldProgDir_.c_str(), 1);
    else
      ::unsetenv(plat::kProgramDirEnv);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  // Writes bytes as record n of a file of recLen-byte records, creating the file.
  static void putRecord(const std::string& path, int recLen, std::int64_t n, const std::string& bytes) {
    std::string all = readFileBytes(path);
    std::size_t off = static_cast<std::size_t>((n - 1) * recLen);
    if (all.size() < off + bytes.size()) all.resize(off + bytes.size(), '\0');
    all.replace(off, bytes.size(), bytes);
    writeFileBytes(path, all);
  }
  void putKanri(std::int32_t n, const Typ_Kanri& k) const { putRecord(data + "/KANRI.QVX", 256, n, codec::encode(k)); }
  std::string dataFile(const std::string& name) const { return data + "/" + name; }

  TempDir dir;
  const std::string prog = dir.file("prog");
  const std::string data = dir.file("data");

 private:
  std::string oldProgDir_;
  bool hadProgDir_ = false;
};

}  // namespace testsupport
