#include "management/maintenance/data_backup.h"

#include "common/foundation/write_ahead_log.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/file_helpers.h"
#include "common/foundation/fileio.h"
#include "management/maintenance/data_init.h"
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

// The journals of the three data sets: products, customers and slips each have their own.
std::vector<journal::DataSet> journals() {
  return {journalOf(kInitProducts), journalOf(kInitCustomers), journalOf(kInitSlips)};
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

}  // namespace

std::vector<std::string> backupFiles(const std::string& folder) { return backupNames(dataSetFiles(), folder); }

std::vector<std::string> layoutSetFiles() { return {Gbl_Kanri2Path, Gbl_SprintPath, Gbl_Sprint2Path}; }

std::vector<std::string> layoutBackupFiles(const std::string& folder) {
  return backupNames(layoutSetFiles(), folder);
}

SetCopy backUpLayoutSet(const std::string& folder, const std::function<void(int)>& progress, std::string* concerned) {
  return copyFileSet(layoutSetFiles(), layoutBackupFiles(folder), progress, concerned);
}

SetCopy restoreLayoutSet(const std::string& folder, const std::function<void(int)>& progress, std::string* concerned) {
  return copyFileSet(layoutBackupFiles(folder), layoutSetFiles(), progress, concerned, /*keepReplaced=*/true);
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

SetCopy copyFileSet(const std::vector<std::string>& from, const std::vector<std::string>& to,
                    const std::function<void(int)>& progress, std::string* concerned, bool keepReplaced) {
  std::string ignored;
  std::string& stopped = concerned ? *concerned : ignored;
  stopped.clear();
  if (from.size() != to.size()) return SetCopy::Failed;
  if (from.empty()) return SetCopy::Done;
  // A copy into either folder that a stopped program left half renamed is completed first. A list
  // there that names what is no file of the suite's was set aside untouched, and this copy stops:
  // the folder may hold part of what that list was to put into place.
  for (const auto* group : {&from, &to}) {
    const std::string folder = plat::folderOf(group->front());
    const plat::SetRenames left = plat::finishSetRenames(folder, setRenameNames());
    if (left == plat::SetRenames::Done) continue;
    stopped = folder + "/RENAMES.PENDING";
    return left == plat::SetRenames::Left ? SetCopy::InUse : SetCopy::Failed;
  }
  // Every file is tested before any is touched.
  for (const auto* group : {&from, &to})
    for (const std::string& p : *group)
      if (plat::isFileInUse(p)) {
        stopped = p;
        return SetCopy::InUse;
      }
  // A read-only destination refuses its replacement, as a copy onto it would.
  for (const std::string& p : to)
    if (readOnlyFile(p)) {
      stopped = p;
      return SetCopy::Failed;
    }
  std::vector<std::string> temporaries;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (progress) progress(static_cast<int>(i + 1));
    const std::string tmp = plat::setRenameTemporary(to[i]);
    plat::fs().unlink(tmp);  // left by a run cut short
    temporaries.push_back(tmp);
    if (!Fnc_CopyFileKeepTime(from[i], tmp, 0)) {
      removeAll(temporaries);
      stopped = readableFile(from[i]) ? to[i] : from[i];
      return SetCopy::Failed;
    }
  }
  if (plat::renameSetIntoPlace(plat::folderOf(to.front()), to, keepReplaced)) return SetCopy::Done;
  stopped = plat::folderOf(to.front());
  return SetCopy::Failed;
}

bool dataBackupSound(const std::string& folder, std::string& concerned) {
  const std::vector<std::string> backups = backupFiles(folder), data = dataSetFiles();
  // The management file whole and of this data version: restoring any other would leave a folder
  // every program refuses, its good management file gone.
  concerned = backups.front();
  if (Fnc_ProbeKanriFile(concerned) != KanriFileState::Whole) return false;
  {
    int fd = -1;
    if (plat::fs().open(concerned, plat::kOpenRead, fd) != plat::kErrNone) return false;
    std::string bytes(Typ_Kanri::kSize, '\0');
    const int rc = plat::fs().preadFull(fd, bytes.data(), bytes.size(), std::int64_t{KanriRec_Winfo - 1} * 256);
    plat::fs().close(fd);
    if (rc != plat::kErrNone) return false;
    Typ_Kanri winfo;
    codec::decode(bytes, winfo);
    if (winfo.Item[kWinfoVersionItem] != kDataVersion) return false;
  }
  // Every data file whole records of its kind: a file cut short mid-record is no copy of a sound one.
  for (std::size_t i = 1; i < backups.size(); ++i) {
    concerned = backups[i];
    plat::PathInfo pi;
    if (plat::fs().info(concerned, pi, /*noFollow=*/true) != plat::kErrNone || !pi.isFile) return false;
    int slot = -1;
    for (int s = 0; s < SLOT_WRITE && slot < 0; ++s)
      if (slotPath(s) == data[i]) slot = s;
    if (slot < 0 || !wholeRecordsOf(slot, pi.size)) return false;
  }
  // A folder that holds a log with a record (or a damaged one) beside the copies was taken while a
  // write was under way: its files may hold half of it.
  for (const char* name : {"DENPYO.JNL", "GOODS.JNL", "TOKUI.JNL"}) {
    concerned = Fnc_JoinPath(folder, name);
    plat::PathInfo pi;
    if (plat::fs().info(concerned, pi, /*noFollow=*/true) != plat::kErrNone) return false;
    if (!pi.exists) continue;
    std::string head;
    if (!pi.isFile || plat::fs().readWhole(concerned, head) != plat::kErrNone || !journal::notLive(head)) return false;
  }
  concerned.clear();
  return true;
}

SetCopy backUpDataSet(const std::string& folder, const std::function<void(int)>& progress, std::string* concerned) {
  for (const journal::DataSet& ds : journals()) {
    const journal::Status s = journal::recoverOnOpen(ds);
    if (concerned && s != journal::Status::Ok) *concerned = ds.journalPath;
    if (s == journal::Status::Busy) return SetCopy::InUse;
    if (s == journal::Status::Failed) return SetCopy::Failed;
  }
  return copyFileSet(dataSetFiles(), backupFiles(folder), progress, concerned);
}

SetCopy restoreDataSet(const std::string& folder, const std::function<void(int)>& progress, std::string* concerned) {
  std::string bad;
  if (!dataBackupSound(folder, bad)) {
    if (concerned) *concerned = bad;
    return SetCopy::BadSource;
  }
  const std::vector<journal::DataSet> sets = journals();
  // A save in progress holds its data set's lock: that program is still running. A record that
  // cannot be redone now must not stay to be redone over the restored files.
  for (const journal::DataSet& ds : sets) {
    const journal::Status s = journal::recoverOnOpen(ds);
    if (concerned && s != journal::Status::Ok) *concerned = ds.journalPath;
    if (s == journal::Status::Busy) return SetCopy::InUse;
    if (s == journal::Status::Failed) return SetCopy::Failed;
  }
  const SetCopy result = copyFileSet(backupFiles(folder), dataSetFiles(), progress, concerned, /*keepReplaced=*/true);
  if (result == SetCopy::Done)
    for (const journal::DataSet& ds : sets) plat::fs().unlink(ds.journalPath);
  return result;
}
