#pragma once
// Backing up the shared data folder into a folder of the clerk's choice and restoring it from there.
//
// The set is the 43 data files in a fixed order (management file, products, customers, slips,
// SCHECK); a backup file is NAME.BAK beside the others, a byte copy with the source's times and
// attributes. A copy goes to a temporary name in the destination folder first, and only when every
// file of the set was copied are the temporaries renamed into place: a copy that fails half-way
// leaves the destination as it was. Before anything is read or replaced every file concerned is
// tested for another program's in-use mark, since Linux would let a running program go on writing
// into a file replaced under it.
#include <functional>
#include <string>
#include <vector>

// The 43 data files of the folder Fnc_SetDataPaths resolved, in the set's order.
std::vector<std::string> dataSetFiles();
// Their backup names in `folder` (a trailing '/' or '\' or none).
std::vector<std::string> backupFiles(const std::string& folder);
// This PC's three layout files (KANRI2, SPRINT, SPRINT2 in Data2) and their backup names.
std::vector<std::string> layoutSetFiles();
std::vector<std::string> layoutBackupFiles(const std::string& folder);

enum class SetCopy {
  Done,
  InUse,   // another program holds one of the files: nothing changed
  Failed,  // a copy failed (a source missing, a destination read-only, a write error): nothing changed
};

// Copies from[i] onto to[i] for every i, all or nothing. progress(n) runs before the n-th copy
// (from 1).
SetCopy copyFileSet(const std::vector<std::string>& from, const std::vector<std::string>& to,
                    const std::function<void(int)>& progress = {});

// The data folder's journals of writes cut short are rolled back first, so the copy holds no half
// save. Busy (a save in progress) counts as in use.
SetCopy backUpDataSet(const std::string& folder, const std::function<void(int)>& progress = {});
// After the files are back, the journals beside them are removed: their before-images belong to
// the replaced files and would otherwise be written over the restored ones by the next program.
SetCopy restoreDataSet(const std::string& folder, const std::function<void(int)>& progress = {});
// The same for the layout files, which no journal covers.
SetCopy backUpLayoutSet(const std::string& folder, const std::function<void(int)>& progress = {});
SetCopy restoreLayoutSet(const std::string& folder, const std::function<void(int)>& progress = {});
