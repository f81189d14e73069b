#pragma once
// The printed mark of a slip: Flag(0) of its header and of its five search-table entries.
#include <cstdint>
#include <span>

// Sets the printed mark of slip recNo (1..the slip count of KANRI record 4) under the slip data
// set's write lock on KANRI record 4, through the read bank. An entry is marked only where the
// table's mirror leads to an entry of this slip; a table without an entry of it (mirror 0) is
// passed over. False when the lock cannot be had (nothing is marked), for a record number outside
// the slip count or the header file, when a mirror leads to another slip's entry (the other tables
// are still marked), and when a read or write fails.
bool Fnc_SetDenpyoPrinted(std::int32_t recNo);

// The marks of several printed slips in one crash-safe write under one hold of the lock, so that a
// batch pays the journal's flushes once and not once a slip: after a stop anywhere each slip is
// marked in its header and all its entries, or not at all. False as Fnc_SetDenpyoPrinted for any
// of them; where a slip cannot be read or written (or the lock cannot be had) none is marked. An
// empty list is true without taking the lock. Where the slips' journal fails its check it is set
// aside and the slips marked for a key rebuild, nothing is marked, and *journalSetAside (where
// given) becomes true: the clerk is to be told, as a save meeting it tells them.
bool markSlipsPrinted(std::span<const std::int32_t> recNos, bool* journalSetAside = nullptr);

// markSlipsPrinted tried again while it fails, for some three seconds: another PC's save holds the
// slip lock for a moment, and a printed slip left unmarked comes out again in the next new-issue
// run. False where it still fails: nothing of it is marked, and the print counts as failed.
// *journalSetAside as markSlipsPrinted's, for any of the tries (the next try writes a new journal).
bool markSlipsPrintedWaiting(std::span<const std::int32_t> recNos, bool* journalSetAside = nullptr);
