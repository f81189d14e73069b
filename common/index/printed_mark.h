#pragma once
// The printed mark of a slip: Flag(0) of its header and of its five search-table entries.
#include <cstdint>

// Sets the printed mark of slip recNo (1..the slip count of KANRI record 4) under the slip data
// set's write lock on KANRI record 4, through the read bank. An entry is marked only where the
// table's mirror leads to an entry of this slip; a table without an entry of it (mirror 0) is
// passed over. False when the lock cannot be had (nothing is marked), for a record number outside
// the slip count or the header file, when a mirror leads to another slip's entry (the other tables
// are still marked), and when a read or write fails.
bool Fnc_SetDenpyoPrinted(std::int32_t recNo);
