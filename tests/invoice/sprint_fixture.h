#pragma once
// SPRINT and SPRINT2 in a temp folder, open in their slots as the invoice program has them after
// start-up; closed and forgotten again at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/slots.h"
#include "platform/core/sjis.h"
#include "tests/support/temp_dir.h"

namespace invoicetest {

class SprintFiles {
 public:
  SprintFiles() {
    Fnc_SetRetryWait();
    open(SLOT_SPRINT, sprint());
    open(SLOT_SPRINT2, sprint2());
  }
  ~SprintFiles() { Fnc_CloseAllFiles(); }
  SprintFiles(const SprintFiles&) = delete;
  SprintFiles& operator=(const SprintFiles&) = delete;

  std::string sprint() const { return dir.file("SPRINT.QVX"); }
  std::string sprint2() const { return dir.file("SPRINT2.QVX"); }
  std::string bytes(const std::string& path) const { return testsupport::readFileBytes(path); }
  // Record n (256 bytes, zero past the end).
  std::string record(const std::string& path, int n) const {
    std::string all = bytes(path);
    std::string r(256, '\0');
    const std::size_t off = static_cast<std::size_t>(n - 1) * 256;
    if (off < all.size()) std::memcpy(r.data(), all.data() + off, std::min<std::size_t>(256, all.size() - off));
    return r;
  }

  testsupport::TempDir dir;

 private:
  static void open(int slot, const std::string& path) {
    std::int16_t no = 0, err = 0;
    ASSERT_TRUE(Fnc_FileOpenRandom("管理ファイル", path, no, true, kAccessReadWrite, kLockShared, 256, err)) << err;
    Gbl_FileNo[slot] = no;
  }
};

// Little-endian numbers and Shift-JIS texts read straight out of record bytes.
inline float f32At(const std::string& r, std::size_t off) {
  float v;
  std::memcpy(&v, r.data() + off, 4);
  return v;
}
inline std::int16_t i16At(const std::string& r, std::size_t off) {
  std::int16_t v;
  std::memcpy(&v, r.data() + off, 2);
  return v;
}
inline std::int32_t i32At(const std::string& r, std::size_t off) {
  std::int32_t v;
  std::memcpy(&v, r.data() + off, 4);
  return v;
}
// The field as stored: the text in Shift-JIS, padded with blanks to the width.
inline std::string sjisField(const std::string& utf8, std::size_t width) {
  std::string s = plat::sjis::encode(utf8);
  s.resize(width, ' ');
  return s;
}

}  // namespace invoicetest
