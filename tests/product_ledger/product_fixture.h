#pragma once
// A data folder made by the management program's registration, the product files opened as the
// product program opens them, and helpers that add products through the save and read back what
// the files hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/foundation/records_ledger.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "product_ledger/core/product_store.h"
#include "tests/support/registered_folder.h"

namespace pratmoor {

class Folder : public testsupport::RegisteredFolder {
 public:
  Folder() { open(); }

  // The read bank as the product program opens it at start-up.
  void open() {
    EXPECT_TRUE(Fnc_SetDataPaths(true));
    EXPECT_TRUE(Fnc_OpenKanriFiles() && Fnc_OpenSyouhinFiles());
  }

  // A product saved through the save, as a new one; its record number.
  static std::int32_t add(const std::string& no, const std::string& name, const std::string& code1 = "",
                          const std::string& code2 = "") {
    Typ_Syouhin g = Fnc_ClearSyouhin();
    g.Hinmei = name;
    g.SyouhinCode1 = code1;
    g.SyouhinCode2 = code2;
    std::int32_t recNo = 0;
    EXPECT_EQ(product::saveProduct(recNo, no, g), product::SaveOutcome::Saved) << no;
    return recNo;
  }
  static Typ_Syouhin read(std::int32_t recNo) {
    Typ_Syouhin g;
    EXPECT_TRUE(Fnc_ReadSyouhin(recNo, g));
    return g;
  }
};

// The problems the engine's checker finds in the four product tables (empty when sound).
inline std::vector<std::string> tableProblems() {
  std::vector<std::string> all;
  for (int t = 0; t < 4; ++t)
    for (const std::string& p : idx::checkTable(idx::productTable(t, false))) all.push_back(std::to_string(t) + ": " + p);
  return all;
}

// The entry of product recNo in table t, as the mirror leads to it.
inline Typ_SyouhinSearch entryOf(int t, std::int32_t recNo, std::int64_t* at = nullptr) {
  const idx::Table table = idx::productTable(t, false);
  std::int64_t pos = 0;
  std::string bytes;
  EXPECT_TRUE(idx::positionOf(table, recNo, pos));
  if (at) *at = pos;
  Typ_SyouhinSearch e;
  if (pos > 0 && idx::readEntry(table, pos, bytes)) codec::decode(bytes, e);
  return e;
}

inline std::string cut(const std::string& field) { return Fnc_CutAtNulAndTrim(field, 1); }
inline std::string le32(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

}  // namespace pratmoor
