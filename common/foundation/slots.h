#pragma once
// The file-slot table: every shared file of the suite has a fixed slot; Gbl_FileNo(slot) is the
// file number it is open under (0 = closed). Slots 0-45 are the read bank; slot + SLOT_WRITE is a
// second, independent handle of the same file used while a save runs.
#include <array>
#include <cstdint>

extern std::array<std::int16_t, 256> Gbl_FileNo;

enum : int {
  SLOT_KANRI = 0,
  SLOT_KANRI2 = 1,
  SLOT_GOODS = 2,
  SLOT_GOODSS1 = 3,    // + t, t = 0..3: product search table t
  SLOT_GOODSS1M = 7,   // + t: its mirror
  SLOT_GOODSS1S = 11,  // + t: its record-management file (block directory)
  SLOT_TOKUI = 15,
  SLOT_TOKUI2 = 16,
  SLOT_TOKUIS1 = 17,   // + t, t = 0..2
  SLOT_TOKUIS1M = 20,
  SLOT_TOKUIS1S = 23,
  SLOT_DHEAD = 26,
  SLOT_DMEISAI = 27,
  SLOT_DHEADS1 = 28,   // + t, t = 0..4
  SLOT_DHEADS1M = 33,
  SLOT_DHEADS1S = 38,
  SLOT_SPRINT = 43,
  SLOT_SPRINT2 = 44,
  SLOT_SCHECK = 45,
  SLOT_WRITE = 100,
};
