#include "management/maintenance/data_backup.h"

#include "common/foundation/before_image_journal.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/filesets.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/file_helpers.h"
#include "management/maintenance/data_init.h"
#include "platform/core/file_set_rename.h"
#include "platform/core/filesystem.h"
#include "platform/core/recfile.h"

namespace {

std::string baseName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary a copy is written to, beside its destination.
std::string temporaryOf(const std::string& destination) { return destination + ".tmp"; }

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

SetCopy backUpLayoutSet(const std::string& folder, const std::function<void(int)>& progress) {
  return copyFileSet(layoutSetFiles(), layoutBackupFiles(folder), progress);
}

SetCopy restoreLayoutSet(const std::string& folder, const std::function<void(int)>& progress) {
  return copyFileSet(layoutBackupFiles(folder), layoutSetFiles(), progress);
}

SetCopy copyFileSet(const std::vector<std::string>& from, const std::vector<std::string>& to,
                    const std::function<void(int)>& progress) {
  if (from.size() != to.size()) return SetCopy::Failed;
  if (from.empty()) return SetCopy::Done;
  // A copy into either folder that a stopped program left half renamed is completed first.
  for (const auto* group : {&from, &to})
    if (!plat::finishSetRenames(plat::folderOf(group->front()))) return SetCopy::InUse;
  // Every file is tested before any is touched.
  for (const auto* group : {&from, &to})
    for (const std::string& p : *group)
      if (plat::isFileInUse(p)) return SetCopy::InUse;
  // A read-only destination refuses its replacement, as a copy onto it would.
  for (const std::string& p : to)
    if (readOnlyFile(p)) return SetCopy::Failed;
  std::vector<std::string> temporaries;
  std::vector<std::pair<std::string, std::string>> renames;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (progress) progress(static_cast<int>(i + 1));
    const std::string tmp = temporaryOf(to[i]);
    plat::fs().unlink(tmp);  // left by a run cut short
    temporaries.push_back(tmp);
    renames.emplace_back(tmp, to[i]);
    if (!Fnc_CopyFileKeepTime(from[i], tmp, 0)) {
      removeAll(temporaries);
      return SetCopy::Failed;
    }
  }
  return plat::renameSetIntoPlace(plat::folderOf(to.front()), renames) ? SetCopy::Done : SetCopy::Failed;
}

SetCopy backUpDataSet(const std::string& folder, const std::function<void(int)>& progress) {
  for (const journal::DataSet& ds : journals()) {
    const journal::Status s = journal::recoverOnOpen(ds);
    if (s == journal::Status::Busy) return SetCopy::InUse;
    if (s == journal::Status::Failed) return SetCopy::Failed;
  }
  return copyFileSet(dataSetFiles(), backupFiles(folder), progress);
}

SetCopy restoreDataSet(const std::string& folder, const std::function<void(int)>& progress) {
  const std::vector<journal::DataSet> sets = journals();
  // A save in progress holds its data set's lock: that program is still running. A journal that
  // cannot be rolled back now must not stay to be rolled back over the restored files.
  for (const journal::DataSet& ds : sets) {
    const journal::Status s = journal::recoverOnOpen(ds);
    if (s == journal::Status::Busy) return SetCopy::InUse;
    if (s == journal::Status::Failed) return SetCopy::Failed;
  }
  const SetCopy result = copyFileSet(backupFiles(folder), dataSetFiles(), progress);
  if (result == SetCopy::Done)
    for (const journal::DataSet& ds : sets) plat::fs().unlink(ds.journalPath);
  return result;
}
