#pragma once
// Backing up the shared data folder into a folder of the clerk's choice and restoring it from there.
//
// The set is the 43 data files in a fixed order (management file, products, customers, slips,
// SCHECK); a backup file is NAME.BAK beside the others, a byte copy with the source's times and
// attributes. A copy goes to a temporary name in the destination folder first, and only when every
// file of the set was copied are the temporaries renamed into place: a copy that fails half-way
// leaves the destination as it was. Before anything is read or replaced every file concerned is
// tested for another program's in-use mark, since Linux would let a running program go on writing
// into a file replaced under it. A restore looks at the backup before it replaces anything, and
// keeps every file it replaces (NAME.QVX.OLD beside it) until the next restore: a folder restored
// from the wrong backup can be had back.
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
  InUse,      // another program holds one of the files: nothing changed
  Failed,     // a copy failed (a source missing, a destination read-only, a write error): nothing changed
  BadSource,  // restore: the backup is no whole data set of this version: nothing changed
};

// Copies from[i] onto to[i] for every i, all or nothing; with keepReplaced each destination file
// replaced is kept as setRenameKept names it. progress(n) runs before the n-th copy (from 1).
// concerned, where given, receives the file that stopped it (in use, unreadable, read-only, not
// copied), or the folder where the new files could not be put into place.
SetCopy copyFileSet(const std::vector<std::string>& from, const std::vector<std::string>& to,
                    const std::function<void(int)>& progress = {}, std::string* concerned = nullptr,
                    bool keepReplaced = false);

// True when the backup in `folder` can be restored: KANRI.BAK a whole management file of this data
// version, every other file whole records of its kind (the last at least as long as its record
// type), and any slip, customer or product journal lying beside them idle. Otherwise concerned
// receives the first file that is not.
bool dataBackupSound(const std::string& folder, std::string& concerned);

// The data folder's writes cut short are made whole from their logs first, so the copy holds no
// half save. Busy (a save in progress) counts as in use.
SetCopy backUpDataSet(const std::string& folder, const std::function<void(int)>& progress = {},
                      std::string* concerned = nullptr);
// Refused (BadSource) unless dataBackupSound. After the files are back, the logs beside them are
// removed: their records belong to the replaced files and would otherwise be written over the
// restored ones by the next program.
SetCopy restoreDataSet(const std::string& folder, const std::function<void(int)>& progress = {},
                       std::string* concerned = nullptr);
// The same for the layout files, which no journal covers.
SetCopy backUpLayoutSet(const std::string& folder, const std::function<void(int)>& progress = {},
                        std::string* concerned = nullptr);
SetCopy restoreLayoutSet(const std::string& folder, const std::function<void(int)>& progress = {},
                         std::string* concerned = nullptr);
