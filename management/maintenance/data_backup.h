#pragma once
// Backing up the shared data folder into a folder of the clerk's choice and restoring it from there.
//
// The set is the 43 data files in a fixed order (management file, products, customers, slips,
// SCHECK); a backup file is NAME.BAK beside the others, a byte copy with the source's times, in the
// mode a program gives a file it makes in that folder, never the source's (a backup on a disc is
// read-only). A copy goes to a temporary name in the destination folder first, and only when every
// file of the set was copied are the temporaries renamed into place: a copy that fails half-way
// leaves the destination as it was, and one stopped among its renames is completed by whoever next
// reads or writes that folder (a restore from a folder that cannot be written reads the renames as
// completed). Before anything is read or replaced every file concerned is tested for another
// program's in-use mark, since Linux would let a running program go on writing into a file replaced
// under it; the destinations are held for exclusive use until the new files are in place, and the
// sources tested again once copied. A restore looks at the backup before it replaces anything, and
// keeps every file it replaces (NAME.QVX.OLD beside it) until the next restore: a folder restored
// from the wrong backup can be had back. The logs of the sets it replaces are emptied under their
// locks before, and removed after, so that nothing redoes an old write over the restored files.
#include <functional>
#include <string>
#include <vector>

// The 43 data files of the folder Fnc_SetDataPaths resolved, in the set's order.
std::vector<std::string> dataSetFiles();
// Their backup names in `folder` (a trailing '/' or '\' or none), as a restore reads them: where a
// backup stopped among its renames left its list there, each file it had still to rename into place
// is read from its temporary, which holds it whole.
std::vector<std::string> backupFiles(const std::string& folder);
// This PC's three layout files (KANRI2, SPRINT, SPRINT2 in Data2) and their backup names (likewise).
std::vector<std::string> layoutSetFiles();
std::vector<std::string> layoutBackupFiles(const std::string& folder);

enum class SetCopy {
  Done,
  InUse,      // another program holds one of the files: nothing changed
  Failed,     // a copy failed (a source missing, a destination read-only, a write error): nothing changed
  BadSource,  // restore: the backup is no whole data set of this version: nothing changed
  // Restore: done, but the backup's slip keys were saved under another invoice line date kind than
  // its management file's: the slips are whole, their keys marked for the slip key rebuild.
  DoneSlipKeysToRebuild,
};

// What stopped a copy, from the error it met, as far as a clerk can act on it.
enum class CopyFault {
  None,
  InUse,         // another program holds the file, or its lock: close it and try again
  ReadOnly,      // the file or the file system it lies on is read-only
  DiskFull,      // no room left on the destination's disk
  NoPermission,  // the clerk may not write (or read) there
  LogDamaged,    // a data set's log failed its check: set aside and the set marked for a rebuild of its keys
  // A backup's own data folder damaged (concerned the file): no copy of it is a backup.
  NotAFile,           // a link, a folder or a pipe under a data file's name
  ManagementDamaged,  // the management file cut short, or a ledger file not holding what it counts
  KeysDamaged,        // a search table (or SCHECK) cut or unsound, or marked for a rebuild
  LayoutDamaged,      // a layout file that layoutBackupSound would refuse as a backup
  Other,
};
// The fault of a platform error number.
CopyFault copyFaultOf(int error);

// Copies from[i] onto to[i] for every i, all or nothing (an empty from[i] gives an empty file: a
// ledger file that no program has had to make yet); with keepReplaced each destination file
// replaced is kept as setRenameKept names it. progress(n) runs before the n-th copy (from 1).
// concerned, where given, receives the file that stopped it (in use, unreadable, read-only, not
// copied), or the folder where the new files could not be put into place; fault, why.
// beforeReplacing, where given, runs once every file is copied (to the copies' names, in the order
// of `to`), right before the new files are put into place; where it refuses them, they go and
// nothing changed (BadSource). The renames a stopped copy left in the destination folder are
// completed first (the callers complete the source folder's before they look at its files). Each
// copy gets the mode a program gives a file it makes there, and the source's times.
SetCopy copyFileSet(const std::vector<std::string>& from, const std::vector<std::string>& to,
                    const std::function<void(int)>& progress = {}, std::string* concerned = nullptr,
                    bool keepReplaced = false, CopyFault* fault = nullptr,
                    const std::function<bool(const std::vector<std::string>& copies)>& beforeReplacing = {});

// True when the backup in `folder` can be restored: KANRI.BAK a whole management file of this data
// version, every other file whole records of its kind (the last at least as long as its record
// type), the master files holding every record KANRI.BAK counts and no more than the next write
// adds, every search table sound by the index engine's own rule (idx::checkTable) against them -
// the rule the backup of the data folder applies - and any slip, customer or product journal lying
// beside them idle. Otherwise concerned receives the first file that is not, and fault (where
// given) what is wrong with it: NotAFile, ManagementDamaged (the management file cut short, or a
// ledger file not holding what it counts), KeysDamaged, LogDamaged (a journal beside the copies
// with a write in it, or damaged), Other (of another data version, unreadable).
// slipKeysToRebuild, where given, tells whether slip entries are keyed under another invoice line
// date kind than KANRI.BAK's: whole, but their keys want the slip key rebuild.
bool dataBackupSound(const std::string& folder, std::string& concerned, CopyFault* fault = nullptr,
                     bool* slipKeysToRebuild = nullptr);
// True when the layout backup in `folder` can be restored, by the rule the layout backup takes on
// this PC's files: all three files there, KANRI2.BAK whole records, and SPRINT.BAK and SPRINT2.BAK
// a layout that Vellisca's start and invoice run take, by the look they take (layout::filesSoundAt:
// not cut short, even at a record's end) - or SPRINT.BAK empty, no layout yet, which Vellisca's
// start takes as it took it on the PC backed up: it writes the standard layout there.
bool layoutBackupSound(const std::string& folder, std::string& concerned);

// The data folder's writes cut short are made whole from their logs first, so the copy holds no
// half save. Busy (a save in progress) counts as in use. A damaged log stops it (Failed, LogDamaged,
// concerned the log): the writes it covered may be half in the files, which no backup should keep
// as sound. So does a data folder that dataBackupSound would refuse as a backup (Failed, NotAFile,
// ManagementDamaged or KeysDamaged, concerned the file), before anything is written into `folder`:
// the clerk's last backup stays the one a restore takes. A file missing that holds nothing the
// management file counts (a ledger no program has opened yet) is backed up as the empty file a
// program makes; one that the counts need is damage (ManagementDamaged, or KeysDamaged for an
// index file or SCHECK).
SetCopy backUpDataSet(const std::string& folder, const std::function<void(int)>& progress = {},
                      std::string* concerned = nullptr, CopyFault* fault = nullptr);
// Refused (Failed, concerned the file) where anything but a plain file lies under a data file's
// name, and (BadSource, fault as dataBackupSound hands it back) unless dataBackupSound, nothing
// changed; so too where the backup changed while it was copied (looked at again, the copies byte
// for byte what it holds then). After the files are back, the logs beside them are removed: their
// records belong to the replaced files and would otherwise be written over the restored ones by the
// next program. So do the ledgers' rebuild marks (the restored tables were found sound), each under
// its ledger's lock on the restored management file - but for a backup whose slip entries are keyed
// under another invoice line date kind: its slips are marked for the slip key rebuild instead, and
// the result is DoneSlipKeysToRebuild. The backup folder's renames that a stopped backup left are
// completed before it is looked at (read as completed where the folder cannot be written). A file
// that cannot be replaced (read-only, in use, the disk full, no permission) stops it with nothing
// changed, fault saying why.
SetCopy restoreDataSet(const std::string& folder, const std::function<void(int)>& progress = {},
                       std::string* concerned = nullptr, CopyFault* fault = nullptr);
// The same for the layout files, their log (Data2's SPRINT.JNL) made whole first; a layout file
// that is no plain file refuses either (Failed; fault NotAFile), the backup one that the rule of
// layoutBackupSound would refuse on this PC's files (Failed, LayoutDamaged, concerned the file), a
// file missing there backed up as the empty file a program makes, the restore refused unless
// layoutBackupSound (BadSource, fault LayoutDamaged), and SPRINT.JNL emptied under the layout's
// lock and removed with the files in place.
SetCopy backUpLayoutSet(const std::string& folder, const std::function<void(int)>& progress = {},
                        std::string* concerned = nullptr, CopyFault* fault = nullptr);
SetCopy restoreLayoutSet(const std::string& folder, const std::function<void(int)>& progress = {},
                         std::string* concerned = nullptr, CopyFault* fault = nullptr);
