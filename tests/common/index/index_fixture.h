#pragma once
// A data folder holding KANRI and the index files of all twelve search tables, opened into their
// slots of both banks the way a save has them; helpers to build entries and to lay out a table by
// hand (for the cases that start from a given directory). Closing forgets the slots and the
// allocation kind, so tests do not leak state into one another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/foundation/codec.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "tests/support/temp_dir.h"

namespace indextest {

inline std::string fileName(int readSlot) {
  auto pick = [&](int first, const char* stem, int count, const char* suffix) -> std::string {
    if (readSlot < first || readSlot >= first + count) return "";
    return std::string(stem) + std::to_string(readSlot - first + 1) + suffix + ".QVX";
  };
  for (auto [first, stem, count, suffix] :
       std::vector<std::tuple<int, const char*, int, const char*>>{{SLOT_GOODSS1, "GOODSS", 4, ""},
                                                                   {SLOT_GOODSS1M, "GOODSS", 4, "M"},
                                                                   {SLOT_GOODSS1S, "GOODSS", 4, "S"},
                                                                   {SLOT_TOKUIS1, "TOKUIS", 3, ""},
                                                                   {SLOT_TOKUIS1M, "TOKUIS", 3, "M"},
                                                                   {SLOT_TOKUIS1S, "TOKUIS", 3, "S"},
                                                                   {SLOT_DHEADS1, "DHEADS", 5, ""},
                                                                   {SLOT_DHEADS1M, "DHEADS", 5, "M"},
                                                                   {SLOT_DHEADS1S, "DHEADS", 5, "S"}}) {
    std::string n = pick(first, stem, count, suffix);
    if (!n.empty()) return n;
  }
  return "";
}

class IndexFolder {
 public:
  // A fresh folder, or (for a second process) the files of an existing one.
  IndexFolder() : IndexFolder(std::string()) {}
  explicit IndexFolder(const std::string& existing) : path_(existing.empty() ? temp_.path() : existing) {
    std::vector<int> slots{SLOT_KANRI};
    for (int s = SLOT_GOODSS1; s <= SLOT_GOODSS1S + 3; ++s) slots.push_back(s);
    for (int s = SLOT_TOKUIS1; s <= SLOT_TOKUIS1S + 2; ++s) slots.push_back(s);
    for (int s = SLOT_DHEADS1; s <= SLOT_DHEADS1S + 4; ++s) slots.push_back(s);
    for (int s : slots)
      for (int bank : {0, int{SLOT_WRITE}}) {
        std::string name = s == SLOT_KANRI ? "KANRI.QVX" : fileName(s);
        std::int16_t no = 0, err = 0;
        if (!Fnc_FileOpenRandom("t", path_ + "/" + name, no, true, 3, 4, static_cast<std::int16_t>(slotRecordLength(s)),
                                err))
          ADD_FAILURE() << "cannot open " << name << " (" << err << ")";
        Gbl_FileNo[s + bank] = no;
      }
  }
  ~IndexFolder() {
    Fnc_CloseAllFiles();
    Gbl_DenpyoNoKind = 0;
  }
  IndexFolder(const IndexFolder&) = delete;
  IndexFolder& operator=(const IndexFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(int readSlot) const { return path_ + "/" + fileName(readSlot); }
  std::string bytes(int readSlot) const { return testsupport::readFileBytes(file(readSlot)); }

  static Typ_Kanri kanri(std::int32_t rec) {
    Typ_Kanri k;
    EXPECT_TRUE(records::readAt(SLOT_KANRI, rec, k));
    return k;
  }
  static void setValue1(std::int32_t rec, int i, std::int32_t v) {
    Typ_Kanri k = kanri(rec);
    k.Value1[i] = v;
    ASSERT_TRUE(records::writeAt(SLOT_KANRI, rec, k));
  }
  // The data set's record count, the length of its mirrors.
  static void setDataCount(const idx::Table& t, std::int32_t n) { setValue1(t.dataSetRec, 0, n); }
  static void setCounters(const idx::Table& t, std::int32_t blocks, std::int32_t regions) {
    setValue1(t.counterRec, 0, blocks);
    setValue1(t.counterRec, 1, regions);
  }
  static idx::Counters counters(const idx::Table& t) {
    idx::Counters c;
    EXPECT_TRUE(idx::readCounters(t, c));
    return c;
  }

 private:
  testsupport::TempDir temp_;
  std::string path_;
};

// Entries of the three kinds; KeyText, RecNo and (slips) the two further key parts.
// Every code of the two-byte ranges, its two bytes: lead 0x81-0x9F and 0xE0-0xFC, trail 0x40-0x7E
// and 0x80-0xFC (unassigned codes and those the converter gives back in another form among them).
inline std::vector<std::string> everyDoubleByteCode() {
  std::vector<std::string> codes;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
  }
  return codes;
}

inline std::string slipEntry(std::int32_t rec, const std::string& key, const std::string& part2 = "",
                             const std::string& part3 = "") {
  Typ_DenpyoSearch e;
  e.KeyText = key;
  e.RecNo = rec;
  e.KeyPart2 = part2;
  e.KeyPart3 = part3;
  e.CompanyName = "社" + std::to_string(rec);
  return codec::encode(e);
}
inline std::string productEntry(std::int32_t rec, const std::string& key) {
  Typ_SyouhinSearch e;
  e.KeyText = key;
  e.RecNo = rec;
  e.Hinmei = "品" + std::to_string(rec);
  return codec::encode(e);
}
inline std::string customerEntry(std::int32_t rec, const std::string& key) {
  Typ_TokuisakiSearch e;
  e.KeyText = key;
  e.RecNo = rec;
  e.CompanyName = "株式会社" + std::to_string(rec);
  return codec::encode(e);
}

inline std::int64_t mirrorOf(const idx::Table& t, std::int32_t rec) {
  std::int64_t p = -1;
  EXPECT_TRUE(idx::positionOf(t, rec, p));
  return p;
}
inline std::string keyAt(const idx::Table& t, std::int64_t pos) {
  std::string e;
  EXPECT_TRUE(idx::readEntry(t, pos, e));
  return idx::entryKey(t, e);
}
inline std::int32_t recAt(const idx::Table& t, std::int64_t pos) {
  std::string e;
  EXPECT_TRUE(idx::readEntry(t, pos, e));
  return idx::entryRecNo(t, e);
}

struct Span {
  std::int64_t start, end;
  friend bool operator==(const Span&, const Span&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const Span& s) { return os << s.start << ".." << s.end; }

// The blocks in directory order.
inline std::vector<Span> blocks(const idx::Table& t) {
  std::vector<Span> out;
  idx::Counters c = IndexFolder::counters(t);
  for (std::int32_t i = 1; i <= c.blocks; ++i) {
    idx::Block b;
    EXPECT_TRUE(idx::readBlock(t, i, b));
    out.push_back({b.startPos, b.endPos});
  }
  return out;
}

inline void expectSound(const idx::Table& t) {
  auto problems = idx::checkTable(t);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

inline std::string entryFor(const idx::Table& t, std::int32_t rec, const std::string& key) {
  if (t.recNoOffset == 70) return customerEntry(rec, key);
  return t.productBlank ? productEntry(rec, key) : slipEntry(rec, key);
}

// Inserts record rec with the key, raising the data count to rec when it is lower.
inline void add(const idx::Table& t, std::int32_t rec, const std::string& key) {
  if (IndexFolder::kanri(t.dataSetRec).Value1[0] < rec) IndexFolder::setDataCount(t, rec);
  ASSERT_TRUE(idx::insert(t, entryFor(t, rec, key)))
      << "record " << rec << " key " << key << " fault " << static_cast<int>(idx::lastFault());
}

// Lays out a table by hand: block i holds keys[i] at region `regions[i]` (1 = 101), with record
// numbers counted up from firstRec; the directory gets the exact keys, the mirror the positions.
// Returns the next record number.
inline std::int32_t layOut(const idx::Table& t, const std::vector<std::vector<std::string>>& keys,
                           std::vector<int> regions = {}, std::int32_t firstRec = 1) {
  if (regions.empty())
    for (std::size_t i = 0; i < keys.size(); ++i) regions.push_back(static_cast<int>(i) + 1);
  std::int32_t rec = firstRec;
  int maxRegion = 0;
  for (std::size_t b = 0; b < keys.size(); ++b) {
    std::int64_t start = idx::regionStart(regions[b]);
    maxRegion = std::max(maxRegion, regions[b]);
    // A block's entries and their mirror values lie in runs of consecutive records: each run is
    // written at once (thousands of single-record writes made most of the tests' time).
    std::string entries, mirrors;
    const std::int32_t blockFirstRec = rec;
    for (std::size_t j = 0; j < keys[b].size(); ++j, ++rec) {
      entries += entryFor(t, rec, keys[b][j]);
      const std::int32_t pos = static_cast<std::int32_t>(start + static_cast<std::int64_t>(j));
      mirrors.append(reinterpret_cast<const char*>(&pos), sizeof pos);
    }
    if (!entries.empty()) {
      RetryRule r;
      EXPECT_EQ(r.put(Gbl_FileNo[t.tableSlot], start, entries.data(), entries.size()), 0);
      EXPECT_EQ(r.put(Gbl_FileNo[t.mirrorSlot], blockFirstRec, mirrors.data(), mirrors.size()), 0);
    }
    Typ_DenpyoSearchInfo d;
    d.StartPos = static_cast<std::int32_t>(start);
    d.EndPos = static_cast<std::int32_t>(start + static_cast<std::int64_t>(keys[b].size()) - 1);
    d.LowKey = keys[b].front();
    d.HighKey = keys[b].back();
    std::string raw = codec::encode(d);
    RetryRule r;
    EXPECT_EQ(r.put(Gbl_FileNo[t.dirSlot], static_cast<std::int64_t>(b) + 1, raw.data(), raw.size()), 0);
  }
  IndexFolder::setCounters(t, static_cast<std::int32_t>(keys.size()), maxRegion);
  IndexFolder::setDataCount(t, std::max<std::int32_t>(rec - 1, IndexFolder::kanri(t.dataSetRec).Value1[0]));
  return rec;
}

inline std::vector<std::string> repeat(const std::string& key, int n) { return std::vector<std::string>(n, key); }

}  // namespace indextest
