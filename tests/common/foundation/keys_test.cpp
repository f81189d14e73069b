#include "common/foundation/keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "platform/core/sleep.h"
#include "tests/common/foundation/data_folder_fixture.h"

using testsupport::DataFolder;

namespace {

struct Entry {
  int i;
  std::int16_t keyNo, keyCode;
};

Typ_FKey tableOf(std::initializer_list<Entry> entries) {
  Typ_FKey t;
  for (const auto& e : entries) t.KeyNo[e.i] = e.keyNo, t.KeyCode[e.i] = e.keyCode;
  return t;
}

// The assignment a new management file gets: F2, F3, F4, F6, F7, F8, F9, F10, F12, Esc.
const Typ_FKey kDefaults = tableOf({{0, 1, 113}, {1, 2, 114}, {2, 3, 115}, {3, 5, 117}, {4, 6, 118},
                                    {5, 7, 119}, {6, 8, 120}, {7, 9, 121}, {8, 11, 123}, {9, 16, 27}});

std::int16_t openKanri() {
  std::int16_t no = 0, err = 0;
  EXPECT_TRUE(Fnc_FileOpenRandom("KANRI", Gbl_KanriPath, no, true, kAccessReadWrite, kLockShared, 256, err));
  return no;
}

class FKeyLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Fnc_SetDataPaths(false));
    Gbl_FileNo[SLOT_KANRI] = openKanri();
  }
  void storeRecord23(const Typ_FKey& t) { DataFolder::putRecord(Gbl_KanriPath, 256, KanriRec_FKey, codec::encode(t)); }
  DataFolder f;
};

}  // namespace

TEST_F(FKeyLoad, StoredRecordOrDefaultsWhenEntriesTwoToNineAreUnset) {
  Typ_FKey custom = kDefaults;
  custom.KeyNo[4] = 0, custom.KeyCode[4] = 112;  // register on F1
  custom.KeyNo[9] = 15, custom.KeyCode[9] = 127;  // close on F16

  Typ_FKey f5OnlyWithSpare = tableOf({{0, 4, 116}, {12, 3, 115}});
  Typ_FKey defaultsWithSpare = kDefaults;
  defaultsWithSpare.KeyNo[12] = 3, defaultsWithSpare.KeyCode[12] = 115;

  struct Case {
    const char* what;
    bool write;  // false: record 23 as a new file leaves it (all zero bytes)
    Typ_FKey stored, expected;
  } cases[] = {
      {"never written", false, {}, kDefaults},
      {"only entry 0 set: defaults replace it, spare entries stay", true, f5OnlyWithSpare, defaultsWithSpare},
      {"entry 2 on F1 and entry 3 on F6 count as stored", true, tableOf({{2, 0, 112}, {3, 5, 117}}),
       tableOf({{2, 0, 112}, {3, 5, 117}})},
      {"a full custom table", true, custom, custom},
  };
  for (const auto& c : cases) {
    if (c.write) storeRecord23(c.stored);
    Typ_FKey got = tableOf({{0, 9, 99}});  // stale content must not survive
    EXPECT_TRUE(Fnc_LoadFKeyAssign(got)) << c.what;
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST_F(FKeyLoad, ReadThatMeetsALockGivesFalseAndABlankTable) {
  storeRecord23(kDefaults);
  std::int16_t other = openKanri(), err = 0;
  ASSERT_TRUE(Fnc_RecordLock(other, KanriRec_FKey, err));
  int pauses = 0;
  plat::setSleepHook([&](int) { ++pauses; });
  Typ_FKey got = kDefaults;
  EXPECT_FALSE(Fnc_LoadFKeyAssign(got));
  plat::setSleepHook({});
  EXPECT_EQ(pauses, RetryRule::kMaxRetries);
  EXPECT_EQ(got, Fnc_ClearFKey());  // no defaults: no key triggers anything
  EXPECT_EQ(Fnc_FindFKeyEntry(got, 0, {kFKeyClose}), -1);
  Fnc_RecordUnlock(other, KanriRec_FKey, err);
}

TEST(FKeyName, NamesOfKeyCodes) {
  struct {
    int code;
    const char* name;
  } cases[] = {{112, "F1"}, {123, "F12"}, {127, "F16"}, {27, "ESC"}, {13, ""}, {111, ""}, {128, ""}, {0, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(Fnc_GetFKeyName(c.code), c.name) << c.code;
    EXPECT_EQ(Fnc_GetFKeyString(c.code), c.name) << c.code;
  }
}

TEST(FKeyName, CaptionsAndTheEntryAKeySelects) {
  Typ_FKey t;
  EXPECT_TRUE(Fnc_SetDefaultFKeys(t));
  EXPECT_EQ(t, kDefaults);
  EXPECT_EQ(Fnc_FKeyCaption("登録", t, kFKeyRegister), "登録[F7]");
  EXPECT_EQ(Fnc_FKeyCaption("戻る", t, kFKeyClose), "戻る[ESC]");
  EXPECT_EQ(Fnc_FKeyCaption("登録", Fnc_ClearFKey(), kFKeyRegister), "登録[]");
  t.KeyCode[kFKeyRegister] = 13;  // a code that names no key
  EXPECT_EQ(Fnc_FKeyCaption("登録", t, kFKeyRegister), "登録[]");

  // Entries handled by a lookup dialog: 0-4 ignored, 5 search, 6 and 7 ignored, 9 close (8 not offered).
  const std::initializer_list<int> dialog{0, 1, 2, 3, 4, 5, 6, 7, 9};
  Typ_FKey shared = kDefaults;
  shared.KeyCode[0] = 119;  // delete moved onto the search key F8: the first entry decides
  shared.KeyCode[8] = 27;   // insert line onto Esc: not offered here, so Esc still closes
  struct {
    const Typ_FKey* table;
    int code;
    int entry;
  } cases[] = {{&kDefaults, 119, kFKeySearch}, {&kDefaults, 27, kFKeyClose}, {&kDefaults, 123, -1},
               {&kDefaults, 13, -1},           {&shared, 119, kFKeyDelete},   {&shared, 27, kFKeyClose}};
  for (const auto& c : cases) EXPECT_EQ(Fnc_FindFKeyEntry(*c.table, c.code, dialog), c.entry) << c.code;
}
