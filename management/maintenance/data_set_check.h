#pragma once
// The look a data set takes before a backup copies it and before a restore puts it back: one rule
// for the data folder and for a backup folder, so that no backup is taken that a restore would
// refuse, and no restore puts back what the programs could not work on.
#include <string>
#include <vector>

#include "management/maintenance/data_backup.h"

// What keeps the management file of a set (the data folder's or a backup's) from being one of this
// version: cut short (ManagementDamaged), unreadable or of another data version (Other).
CopyFault managementFault(const std::string& kanri, std::string& concerned);

// What keeps the records of such a set from being whole, as the management file counts them: a
// ledger file cut mid-record or holding other than the records counted (lost records, or the file
// of another management file or time) is damage only a restore mends; a search table, mirror,
// directory or SCHECK cut, or failing the index engine's own check (a rebuild mark beside the
// files among it), is what a key rebuild makes again. A file missing is named as such (Other),
// except, with emptyWhereMissing, one that holds nothing its management file counts: the file of
// an empty ledger that no program has had to make yet (a folder just registered, a set just
// initialised), flagged there. A missing file that the counts need has lost what they count: a
// ledger file its records (ManagementDamaged), an index file or SCHECK their keys (KeysDamaged: a
// key rebuild makes it again). slipKeysToRebuild as tablesFault sets it.
// `files` are the set's 43 files (or their backups) in the order of dataSetFiles().
CopyFault setRecordsFault(const std::vector<std::string>& files, std::string& concerned,
                          std::vector<bool>* emptyWhereMissing = nullptr, bool* slipKeysToRebuild = nullptr);
