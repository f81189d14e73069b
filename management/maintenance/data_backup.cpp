#include "management/maintenance/data_backup.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "common/foundation/write_ahead_log.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/file_helpers.h"
#include "common/foundation/fileio.h"
#include "common/foundation/layout_records.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/rebuild.h"
#include "common/index/rebuild_mark.h"
#include "management/maintenance/data_init.h"
#include "management/maintenance/data_set_check.h"
#include "management/maintenance/slip_key_rebuild.h"
#include "platform/core/file_set_rename.h"
#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"

namespace {

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void removeAll(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) plat::fs().unlink(p);
}

bool readOnlyFile(const std::string& path) {
  std::int32_t attributes = -1;
  Fnc_GetFileAttr(path, attributes);
  return attributes != -1 && (attributes & kAttrReadOnly) != 0;
}

// The first file of a set under whose name lies a link, a folder or a pipe (concerned): nothing is
// opened there, since a link would be followed out of the folder and a pipe would never answer.
bool anyNotAFile(const std::vector<std::string>& files, std::string& concerned) {
  const std::string first = firstNotAFile(files);
  if (first.empty()) return false;
  concerned = first;
  return true;
}

// The journals of the three data sets: products, customers and slips each have their own.
std::vector<journal::DataSet> journals() {
  return {journalOf(kInitProducts), journalOf(kInitCustomers), journalOf(kInitSlips)};
}

// A backup copies the files as their logs leave them: a record whose writer is gone is redone
// first, or the copy would hold half of its change. A log busy with a write going on, or damaged
// (set aside and its set marked), stops the backup, which then says so.
SetCopy settleLogs(const std::vector<journal::DataSet>& sets, std::string* concerned, CopyFault* fault) {
  for (const journal::DataSet& ds : sets) {
    const journal::Status s = journal::recoverOnOpen(ds);
    if (s == journal::Status::Ok) continue;
    if (concerned) *concerned = ds.journalPath;
    if (fault)
      *fault = s == journal::Status::Busy      ? CopyFault::InUse
               : s == journal::Status::Damaged ? CopyFault::LogDamaged
                                               : CopyFault::Other;
    return s == journal::Status::Busy ? SetCopy::InUse : SetCopy::Failed;
  }
  return SetCopy::Done;
}

// KANRI2, SPRINT and SPRINT2 (the layout set's files or their backups, in that order) as the
// loaders read them, the one rule of the backup (on this PC's files) and of the restore (on a
// backup's): KANRI2 whole records; SPRINT and SPRINT2 what Vellisca's start and every invoice run
// take for a layout, by the one look they take (layout::filesSoundAt), so that no restore puts into
// place a layout Vellisca refuses; but a SPRINT that holds no layout yet (empty or missing: a PC that
// prints slips and never started Vellisca) passes whatever SPRINT2 holds, as Vellisca's start takes
// it: it writes the standard layout there and looks at SPRINT2 only then. The print settings of such
// a PC's KANRI2 are worth their backup, and their restore leaves SPRINT empty again, so that the next
// start writes the standard layout as it would have on that PC. A missing KANRI2 reads as the empty
// one a program's first open makes. Otherwise concerned receives the first file that is not sound.
bool layoutFilesSound(const std::vector<std::string>& files, std::string& concerned) {
  // KANRI2 is judged by its length alone.
  std::int64_t kanri2Size = 0;
  concerned = files[0];
  plat::PathInfo pi;
  if (plat::fs().info(concerned, pi, /*noFollow=*/true) != plat::kErrNone) return false;
  if (pi.exists) {
    int fd = -1;
    if (!pi.isFile || plat::fs().open(concerned, plat::kOpenRead, fd) != plat::kErrNone) return false;
    plat::fs().close(fd);
    kanri2Size = pi.size;
  }
  if (!wholeRecordsOf(SLOT_KANRI2, kanri2Size)) return false;
  concerned = files[1];
  if (plat::fs().info(concerned, pi, /*noFollow=*/true) != plat::kErrNone) return false;
  if (!pi.exists || (pi.isFile && layout::noLayoutYet(pi.size))) {
    concerned.clear();
    return true;
  }
  if (!layout::filesSoundAt(files[1], files[2], &concerned)) return false;
  concerned.clear();
  return true;
}

}  // namespace

std::vector<std::string> dataSetFiles() {
  std::vector<std::string> out{Gbl_KanriPath, Gbl_GoodsPath};
  for (const auto* group : {&Gbl_GoodsTablePath, &Gbl_GoodsMirrorPath, &Gbl_GoodsRecordPath})
    out.insert(out.end(), group->begin(), group->end());
  out.push_back(Gbl_TokuiPath);
  out.push_back(Gbl_Tokui2Path);
  for (const auto* group : {&Gbl_TokuiTablePath, &Gbl_TokuiMirrorPath, &Gbl_TokuiRecordPath})
    out.insert(out.end(), group->begin(), group->end());
  out.push_back(Gbl_DheadPath);
  out.push_back(Gbl_DmeisaiPath);
  for (const auto* group : {&Gbl_DheadTablePath, &Gbl_DheadMirrorPath, &Gbl_DheadRecordPath})
    out.insert(out.end(), group->begin(), group->end());
  out.push_back(Gbl_ScheckPath);
  return out;
}

namespace {

std::vector<std::string> backupNames(const std::vector<std::string>& files, const std::string& folder) {
  std::string base = folder;
  if (base.empty() || (base.back() != '/' && base.back() != '\\')) base += '/';
  std::vector<std::string> out;
  for (const std::string& data : files) {
    std::string name = baseName(data);
    const auto dot = name.rfind('.');
    out.push_back(base + (dot == std::string::npos ? name : name.substr(0, dot)) + ".BAK");
  }
  return out;
}

// The files that hold the backup under `names`: a backup stopped among its renames into place left
// the rest of its new files under their temporaries, with its list beside them (plat::asRenamed).
std::vector<std::string> asBackedUp(std::vector<std::string> names) {
  if (!names.empty()) plat::asRenamed(plat::folderOf(names.front()), setRenameNames(), names);
  return names;
}

// The list of renames a stopped copy left in `folder` completed, before anything there is looked
// at: a backup stopped among its renames holds its new set whole, part under the set's names and the
// rest under their temporaries, which a look at the names alone takes for a mixed set. Where the
// list cannot be completed since the folder cannot be written (a backup on a disc), a reader's
// folder (judged) is read as completed (asBackedUp). InUse where the list's writer is still at work;
// Failed where the list names what is not the set's (set aside; the folder may hold part of what it
// was to put into place) or cannot be completed.
SetCopy settleRenames(const std::string& folder, bool judged, std::string& concerned, CopyFault& fault) {
  const plat::SetRenames left = plat::finishSetRenames(folder, setRenameNames());
  if (left == plat::SetRenames::Done) return SetCopy::Done;
  concerned = folder + "/RENAMES.PENDING";
  if (left == plat::SetRenames::Left && plat::isFileInUse(concerned)) {
    fault = CopyFault::InUse;
    return SetCopy::InUse;
  }
  std::vector<std::string> none;
  if (left == plat::SetRenames::Left && judged && plat::asRenamed(folder, setRenameNames(), none)) {
    concerned.clear();
    return SetCopy::Done;
  }
  fault = CopyFault::Other;
  return SetCopy::Failed;
}

// What a backup of the set `files` makes sure of before it looks at them: a restore stopped among
// its renames is completed first, as every program's start does; a pipe under a file's name would
// hold the copy for ever, a link have it copy what it points to (Failed, NotAFile); and a file
// another program holds may be changing under the looks that follow (InUse).
SetCopy readyToBackUp(const std::vector<std::string>& files, std::string& stopped, CopyFault& why) {
  if (const SetCopy s = settleRenames(plat::folderOf(files.front()), false, stopped, why); s != SetCopy::Done) return s;
  if (anyNotAFile(files, stopped)) {
    why = CopyFault::NotAFile;
    return SetCopy::Failed;
  }
  for (const std::string& p : files)
    if (plat::isFileInUse(p)) {
      stopped = p;
      why = CopyFault::InUse;
      return SetCopy::InUse;
    }
  return SetCopy::Done;
}

}  // namespace

std::vector<std::string> backupFiles(const std::string& folder) {
  return asBackedUp(backupNames(dataSetFiles(), folder));
}

std::vector<std::string> layoutSetFiles() { return {Gbl_Kanri2Path, Gbl_SprintPath, Gbl_Sprint2Path}; }

std::vector<std::string> layoutBackupFiles(const std::string& folder) {
  return asBackedUp(backupNames(layoutSetFiles(), folder));
}

SetCopy backUpLayoutSet(const std::string& folder, const std::function<void(int)>& progress, std::string* concerned,
                        CopyFault* fault) {
  std::string ignored;
  std::string& stopped = concerned ? *concerned : ignored;
  CopyFault ignoredFault;
  CopyFault& why = fault ? *fault : ignoredFault;
  const std::vector<std::string> files = layoutSetFiles();
  // A file Vellisca holds may be changing under the look at the layout below.
  if (const SetCopy s = readyToBackUp(files, stopped, why); s != SetCopy::Done) return s;
  if (const SetCopy s = settleLogs({layout::journalSet(Gbl_SprintPath)}, concerned, fault); s != SetCopy::Done)
    return s;
  // A backup is taken only of a layout a restore puts back: a copy of a damaged one would replace
  // the clerk's last sound layout backup with one that no restore takes. A PC without a layout yet
  // still has its print settings backed up. (Without its texts a layout is damaged: Vellisca
  // refuses it, and so does the restore.)
  if (!layoutFilesSound(files, stopped)) {
    why = CopyFault::LayoutDamaged;
    return SetCopy::Failed;
  }
  // A file the rule read as empty where it is missing is backed up as the empty file that the first
  // program to open it makes, so that the backup restores. With none of them there, no program has
  // opened this PC's files and there is nothing to back up: the first is named.
  std::vector<std::string> from = files;
  for (std::string& p : from) {
    plat::PathInfo pi;
    if (plat::fs().info(p, pi, /*noFollow=*/true) == plat::kErrNone && !pi.exists) p.clear();
  }
  if (std::all_of(from.begin(), from.end(), [](const std::string& p) { return p.empty(); })) {
    stopped = files.front();
    why = CopyFault::Other;
    return SetCopy::Failed;
  }
  return copyFileSet(from, backupNames(files, folder), progress, concerned, false, fault);
}

namespace {

// A source that cannot be read as a plain file is what stopped its copy; else its destination.
bool readableFile(const std::string& path) {
  plat::PathInfo pi;
  int fd = -1;
  if (plat::fs().info(path, pi, /*noFollow=*/true) != plat::kErrNone || !pi.isFile) return false;
  if (plat::fs().open(path, plat::kOpenRead, fd) != plat::kErrNone) return false;
  plat::fs().close(fd);
  return true;
}

}  // namespace

CopyFault copyFaultOf(int error) {
  switch (error) {
    case plat::kErrNone: return CopyFault::None;
    case plat::kErrLocked: return CopyFault::InUse;
    case plat::kErrReadOnlyFs: return CopyFault::ReadOnly;
    case plat::kErrDiskFull: return CopyFault::DiskFull;
    case plat::kErrAccess: return CopyFault::NoPermission;
    default: return CopyFault::Other;
  }
}

SetCopy copyFileSet(const std::vector<std::string>& from, const std::vector<std::string>& to,
                    const std::function<void(int)>& progress, std::string* concerned, bool keepReplaced,
                    CopyFault* fault, const std::function<bool(const std::vector<std::string>&)>& beforeReplacing) {
  std::string ignored;
  std::string& stopped = concerned ? *concerned : ignored;
  stopped.clear();
  CopyFault ignoredFault;
  CopyFault& why = fault ? *fault : ignoredFault;
  why = CopyFault::None;
  if (from.size() != to.size()) return SetCopy::Failed;
  if (from.empty()) return SetCopy::Done;
  if (std::all_of(from.begin(), from.end(), [](const std::string& p) { return p.empty(); })) return SetCopy::Failed;
  // A copy into a folder that a stopped program left half renamed is completed first (the callers
  // have completed the sources' before they looked at them).
  if (const SetCopy s = settleRenames(plat::folderOf(to.front()), false, stopped, why); s != SetCopy::Done) return s;
  // Every destination is taken for exclusive use before any file is touched, and kept so until the
  // new files are in place: a program started during the copy cannot open one, where a test made
  // once before would let it open a file that the renames then set aside under it. The sources are
  // read with their times, which a held file refuses: they are tested before, and again once the
  // copies are written, as is a destination that cannot be taken (missing, or not writable here).
  std::vector<plat::ExclusiveUse> held;
  std::vector<std::string> tested;
  std::copy_if(from.begin(), from.end(), std::back_inserter(tested), [](const std::string& p) { return !p.empty(); });
  auto inUse = [&](const std::string& p) {
    stopped = p;
    why = CopyFault::InUse;
    return SetCopy::InUse;
  };
  for (const std::string& p : to) {
    plat::ExclusiveUse use;
    const int rc = use.acquire(p);
    if (rc == plat::kErrLocked) return inUse(p);
    if (use.held()) held.push_back(std::move(use));
    else tested.push_back(p);
  }
  for (const std::string& p : tested)
    if (plat::isFileInUse(p)) return inUse(p);
  // A read-only destination refuses its replacement, as a copy onto it would.
  for (const std::string& p : to)
    if (readOnlyFile(p)) {
      stopped = p;
      why = CopyFault::ReadOnly;
      return SetCopy::Failed;
    }
  std::vector<std::string> temporaries;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (progress) progress(static_cast<int>(i + 1));
    const std::string tmp = plat::setRenameTemporary(to[i]);
    plat::fs().unlink(tmp);  // left by a run cut short
    temporaries.push_back(tmp);
    int error = plat::kErrNone;
    // The copy's mode is the one a program gives a file it makes in the destination's folder, never
    // the source's: a read-only backup (from a disc) restored read-only would stop every program's
    // next start, and a read-only data file would make read-only backups that the next backup
    // cannot replace. The times are the source's.
    const bool copied = from[i].empty() ? (error = plat::fs().replaceWhole(tmp, std::string())) == plat::kErrNone
                                        : Fnc_CopyFileKeepTime(from[i], tmp, 0, error, CopiedMode::AsMade);
    if (!copied) {
      removeAll(temporaries);
      stopped = from[i].empty() || readableFile(from[i]) ? to[i] : from[i];
      why = copyFaultOf(error);
      return SetCopy::Failed;
    }
  }
  for (const std::string& p : tested)
    if (plat::isFileInUse(p)) {
      removeAll(temporaries);
      return inUse(p);
    }
  if (beforeReplacing && !beforeReplacing(temporaries)) {
    removeAll(temporaries);
    return SetCopy::BadSource;
  }
  if (plat::renameSetIntoPlace(plat::folderOf(to.front()), to, keepReplaced)) return SetCopy::Done;
  stopped = plat::folderOf(to.front());
  why = CopyFault::Other;
  return SetCopy::Failed;
}


bool dataBackupSound(const std::string& folder, std::string& concerned, CopyFault* fault, bool* slipKeysToRebuild) {
  CopyFault ignored = CopyFault::None;
  CopyFault& why = fault ? *fault : ignored;
  if (slipKeysToRebuild) *slipKeysToRebuild = false;
  // The management file whole and of this data version: restoring any other would leave a folder
  // every program refuses, its good management file gone. Every data file whole records of its
  // kind, and the set whole as its management file counts it.
  const std::vector<std::string> backups = backupFiles(folder);
  if (anyNotAFile(backups, concerned)) {
    why = CopyFault::NotAFile;
    return false;
  }
  if ((why = managementFault(backups.front(), concerned)) != CopyFault::None) return false;
  if ((why = setRecordsFault(backups, concerned, nullptr, slipKeysToRebuild)) != CopyFault::None) return false;
  // A folder that holds a log with a record (or a damaged one) beside the copies was taken while a
  // write was under way: its files may hold half of it.
  why = CopyFault::LogDamaged;
  for (const char* name : {"DENPYO.JNL", "GOODS.JNL", "TOKUI.JNL"}) {
    concerned = Fnc_JoinPath(folder, name);
    plat::PathInfo pi;
    if (plat::fs().info(concerned, pi, /*noFollow=*/true) != plat::kErrNone) return false;
    if (!pi.exists) continue;
    std::string head;
    // No longer than any log a writer leaves: a longer one is damaged, and not read into memory.
    if (!pi.isFile || plat::fs().readWhole(concerned, head, plat::kOpenRead, journal::longestLog()) != plat::kErrNone ||
        !journal::notLive(head))
      return false;
  }
  why = CopyFault::None;
  concerned.clear();
  return true;
}

SetCopy backUpDataSet(const std::string& folder, const std::function<void(int)>& progress, std::string* concerned,
                      CopyFault* fault) {
  std::string ignored;
  std::string& stopped = concerned ? *concerned : ignored;
  CopyFault ignoredFault;
  CopyFault& why = fault ? *fault : ignoredFault;
  const std::vector<std::string> data = dataSetFiles();
  // A backup is taken only of what a restore would put back: a copy of a damaged folder would
  // replace the clerk's last sound backup with one that no restore takes, or, where the damage
  // lies where a restore does not look (a rebuild mark), with one that a restore puts back as
  // sound. A link or a management file cut short is refused before any log is redone through it,
  // the records once the logs are settled (a save cut short is whole again); a file another
  // program holds, which may be changing under these looks, before either.
  if (const SetCopy s = readyToBackUp(data, stopped, why); s != SetCopy::Done) return s;
  if ((why = managementFault(data.front(), stopped)) != CopyFault::None) return SetCopy::Failed;
  if (const SetCopy s = settleLogs(journals(), concerned, fault); s != SetCopy::Done) return s;
  std::vector<bool> empty;
  if ((why = setRecordsFault(data, stopped, &empty)) != CopyFault::None) return SetCopy::Failed;
  // A ledger that holds nothing yet is backed up as the empty files that the first program to open
  // it makes, so that its backup restores to a folder every program opens.
  std::vector<std::string> from = data;
  for (std::size_t i = 0; i < from.size(); ++i)
    if (empty[i]) from[i].clear();
  return copyFileSet(from, backupNames(data, folder), progress, concerned, false, fault);
}

namespace {

// The write locks of the data sets a restore replaces, held from before their logs are emptied
// until the files are in place and the logs gone: a save that began in between would write a record
// that the next program redoes over the restored files. The lock is taken on a descriptor of its
// own, not through a record file, so that it carries no in-use mark: the copy refuses any file
// another program has open, and this one is no other program.
class HeldLogs {
 public:
  explicit HeldLogs(std::vector<journal::DataSet> sets) : sets_(std::move(sets)) {}
  ~HeldLogs() {
    for (int fd : fds_) plat::fs().close(fd);
  }
  HeldLogs(const HeldLogs&) = delete;
  HeldLogs& operator=(const HeldLogs&) = delete;

  // Every set's lock, then every log emptied under it: records whose writer is gone are redone
  // into the files about to be replaced (kept as .OLD), a damaged log is marked and set aside.
  SetCopy take(std::string* concerned, CopyFault& fault) {
    for (const journal::DataSet& ds : sets_) {
      int fd = -1;
      const int rc = plat::fs().open(ds.lockFile, plat::kOpenReadWrite, fd);
      if (rc == plat::kErrFileNotFound) continue;  // a set never opened: no file, no log to redo
      if (concerned) *concerned = ds.lockFile;
      if (rc != plat::kErrNone) {
        // A read-only file refuses to be opened for writing as a permission would.
        fault = readOnlyFile(ds.lockFile) ? CopyFault::ReadOnly : copyFaultOf(rc);
        return SetCopy::Failed;
      }
      fds_.push_back(fd);
      const std::int64_t at = (ds.lockRecord - 1) * std::int64_t{ds.lockRecordLength};
      const int locked = plat::fs().setLock(fd, plat::LockType::Write, at, ds.lockRecordLength);
      // Another program is saving into the set: it is still running.
      fault = copyFaultOf(locked);
      if (locked == plat::kErrLocked) return SetCopy::InUse;
      if (locked != plat::kErrNone) return SetCopy::Failed;
      if (concerned) *concerned = ds.journalPath;
      if (journal::recoverHeld(ds) == journal::Status::Failed) {
        fault = CopyFault::Other;
        return SetCopy::Failed;
      }
    }
    if (concerned) concerned->clear();
    return SetCopy::Done;
  }
  // Right before the restored files are put into place: the emptied logs go, the removal flushed
  // with the folder, so that no power cut brings a log back beside the restored files. Not after:
  // the locks are held on the files the renames set aside, and a program that opens the restored
  // files once they are in place writes a log of its own, which must stay.
  void remove() {
    std::vector<std::string> folders;
    for (const journal::DataSet& ds : sets_) {
      plat::fs().unlink(ds.journalPath);
      const std::string folder = plat::folderOf(ds.journalPath);
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    for (const std::string& folder : folders) plat::fs().syncDir(folder);
  }

 private:
  std::vector<journal::DataSet> sets_;
  std::vector<int> fds_;
};

// Whether the two files hold the same bytes, read a piece at a time side by side: a slip backup's
// line file runs to hundreds of megabytes, which two whole copies in memory would double.
bool sameBytes(const std::string& a, const std::string& b) {
  int fa = -1, fb = -1;
  if (plat::fs().open(a, plat::kOpenRead, fa) != plat::kErrNone) return false;
  if (plat::fs().open(b, plat::kOpenRead, fb) != plat::kErrNone) {
    plat::fs().close(fa);
    return false;
  }
  std::int64_t na = 0, nb = 0;
  bool same = plat::fs().size(fa, na) == plat::kErrNone && plat::fs().size(fb, nb) == plat::kErrNone && na == nb;
  constexpr std::int64_t kPiece = std::int64_t{1} << 20;
  std::string pa(static_cast<std::size_t>(std::min(na, kPiece)), '\0'), pb(pa.size(), '\0');
  for (std::int64_t off = 0; same && off < na; off += kPiece) {
    const auto n = static_cast<std::size_t>(std::min(kPiece, na - off));
    same = plat::fs().preadFull(fa, pa.data(), n, off) == plat::kErrNone &&
           plat::fs().preadFull(fb, pb.data(), n, off) == plat::kErrNone && std::memcmp(pa.data(), pb.data(), n) == 0;
  }
  plat::fs().close(fa);
  plat::fs().close(fb);
  return same;
}

// True when every copy holds the bytes its backup file holds now; otherwise concerned receives the
// first backup file that does not.
bool copiesMatch(const std::vector<std::string>& backups, const std::vector<std::string>& copies,
                 std::string& concerned) {
  for (std::size_t i = 0; i < backups.size() && i < copies.size(); ++i)
    if (!sameBytes(backups[i], copies[i])) {
      concerned = backups[i];
      return false;
    }
  return true;
}

// Restores `from` onto `to` (all or nothing, the replaced files kept) with the logs of `sets`
// emptied first and removed right before the new files go into place, under their locks. The
// backup was looked at before the copy, but a backup that changed while it was copied (cut, or its
// folder taken over by another backup) would put files the look never saw, or files of two
// backups, into place: sound(concerned) looks at it again once the copies are written, and they
// must hold what it holds then.
SetCopy restoreUnderLocks(std::vector<journal::DataSet> sets, const std::vector<std::string>& from,
                          const std::vector<std::string>& to, const std::function<void(int)>& progress,
                          std::string* concerned, CopyFault& fault, const std::function<bool(std::string&)>& sound) {
  HeldLogs logs(std::move(sets));
  if (const SetCopy taken = logs.take(concerned, fault); taken != SetCopy::Done) return taken;
  return copyFileSet(from, to, progress, concerned, /*keepReplaced=*/true, &fault,
                     [&](const std::vector<std::string>& copies) {
                       std::string bad;
                       if (!sound(bad) || !copiesMatch(from, copies, bad)) {
                         if (concerned) *concerned = bad;
                         return false;
                       }
                       logs.remove();
                       return true;
                     });
}

// The restored search tables were found sound with their backup: a rebuild mark left beside the
// files they replaced (a rebuild or an import stopped, or a damaged log that the restore itself set
// aside on its way) would have every program call them damaged. Each mark goes under its ledger's
// lock, taken on the restored management file; a ledger whose lock another program holds already
// keeps its mark, which may be that program's own. The slips keep theirs where their keys were
// saved under another invoice line date kind (slipKeysToRebuild): the restore marked them.
void settleReplacedMarks(bool slipKeysToRebuild) {
  const idx::Ledger ledgers[] = {idx::Ledger::Products, idx::Ledger::Customers, idx::Ledger::Slips};
  for (const idx::Ledger l : ledgers) {
    if (l == idx::Ledger::Slips && slipKeysToRebuild) continue;
    const journal::DataSet ds = idx::ledgerJournal(l);
    int fd = -1;
    if (plat::fs().open(ds.lockFile, plat::kOpenReadWrite, fd) != plat::kErrNone) continue;
    const std::int64_t at = (ds.lockRecord - 1) * std::int64_t{ds.lockRecordLength};
    if (plat::fs().setLock(fd, plat::LockType::Write, at, ds.lockRecordLength) == plat::kErrNone)
      idx::clearRebuildMark(l);
    plat::fs().close(fd);
  }
}

// What a restore of the set `files` from `folder` makes sure of before it looks at the backup: what
// lies in the way of one of the files is the clerk's to look at (Failed, NotAFile): no restore mends
// it, and one that set it aside would throw away every slip since the backup. And the renames a
// backup stopped among them left in the folder are completed, or read as completed where the folder
// cannot be written.
SetCopy readyToRestore(const std::vector<std::string>& files, const std::string& folder, std::string& stopped,
                       CopyFault& why) {
  why = CopyFault::None;
  if (anyNotAFile(files, stopped)) {
    why = CopyFault::NotAFile;
    return SetCopy::Failed;
  }
  return settleRenames(plat::folderOf(backupNames(files, folder).front()), /*judged=*/true, stopped, why);
}

}  // namespace

SetCopy restoreDataSet(const std::string& folder, const std::function<void(int)>& progress, std::string* concerned,
                       CopyFault* fault) {
  std::string ignored;
  std::string& stopped = concerned ? *concerned : ignored;
  CopyFault ignoredFault;
  CopyFault& why = fault ? *fault : ignoredFault;
  if (const SetCopy s = readyToRestore(dataSetFiles(), folder, stopped, why); s != SetCopy::Done) return s;
  std::string bad;
  bool slipKeysToRebuild = false;
  if (!dataBackupSound(folder, bad, &why, &slipKeysToRebuild)) {
    if (concerned) *concerned = bad;
    return SetCopy::BadSource;
  }
  // Slips whose keys want their rebuild are marked once the copies are looked at, before they go
  // into place: a restore stopped between the two leaves the slips it replaced asking for a rebuild
  // too, never the restored ones without the mark. One that goes no further takes its mark back.
  idx::RebuildMark slipMark(idx::Ledger::Slips);
  const SetCopy restored =
      restoreUnderLocks(journals(), backupFiles(folder), dataSetFiles(), progress, concerned, why, [&](std::string& bad) {
        why = CopyFault::None;
        if (!dataBackupSound(folder, bad, &why, &slipKeysToRebuild)) return false;
        if (slipKeysToRebuild && !slipMark.set()) {
          bad = idx::rebuildMarkPath(idx::Ledger::Slips);  // not written: nothing goes into place
          return false;
        }
        return true;
      });
  if (restored != SetCopy::Done) {
    slipMark.undo();
    return restored;
  }
  settleReplacedMarks(slipKeysToRebuild);
  return slipKeysToRebuild ? SetCopy::DoneSlipKeysToRebuild : SetCopy::Done;
}

bool layoutBackupSound(const std::string& folder, std::string& concerned) {
  // The three files there, as the window asks before: a backup always holds them, the empty file a
  // program makes where this PC had none.
  const std::vector<std::string> backups = layoutBackupFiles(folder);
  for (const std::string& b : backups) {
    plat::PathInfo pi;
    concerned = b;
    if (plat::fs().info(b, pi, /*noFollow=*/true) != plat::kErrNone || !pi.isFile) return false;
  }
  return layoutFilesSound(backups, concerned);
}

SetCopy restoreLayoutSet(const std::string& folder, const std::function<void(int)>& progress, std::string* concerned,
                         CopyFault* fault) {
  std::string ignored;
  std::string& stopped = concerned ? *concerned : ignored;
  CopyFault ignoredFault;
  CopyFault& why = fault ? *fault : ignoredFault;
  if (const SetCopy s = readyToRestore(layoutSetFiles(), folder, stopped, why); s != SetCopy::Done) return s;
  if (!layoutBackupSound(folder, stopped)) {
    why = CopyFault::LayoutDamaged;
    return SetCopy::BadSource;
  }
  // Vellisca ended without closing its files (killed, the machine stopped) leaves the records of
  // its last registerings in the layout's log, which its next start would redo over the restored
  // layout.
  return restoreUnderLocks({layout::journalSet(Gbl_SprintPath)}, layoutBackupFiles(folder), layoutSetFiles(), progress,
                           concerned, why, [&](std::string& bad) { return layoutBackupSound(folder, bad); });
}
