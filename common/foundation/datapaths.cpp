#include "common/foundation/datapaths.h"

#include <algorithm>
#include <vector>

#include "common/foundation/fileio.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/slots.h"
#include "platform/core/file_set_rename.h"
#include "platform/core/filesystem.h"
#include "platform/core/msgbox.h"
#include "platform/core/progdir.h"
#include "platform/core/recfile.h"

std::string Gbl_HelpPath;
std::string Gbl_KanriPath;
std::string Gbl_Kanri2Path;
std::string Gbl_SprintPath;
std::string Gbl_Sprint2Path;
std::string Gbl_GoodsPath;
std::array<std::string, 4> Gbl_GoodsTablePath;
std::array<std::string, 4> Gbl_GoodsMirrorPath;
std::array<std::string, 4> Gbl_GoodsRecordPath;
std::string Gbl_TokuiPath;
std::string Gbl_Tokui2Path;
std::array<std::string, 3> Gbl_TokuiTablePath;
std::array<std::string, 3> Gbl_TokuiMirrorPath;
std::array<std::string, 3> Gbl_TokuiRecordPath;
std::string Gbl_DheadPath;
std::string Gbl_DmeisaiPath;
std::array<std::string, 5> Gbl_DheadTablePath;
std::array<std::string, 5> Gbl_DheadMirrorPath;
std::array<std::string, 5> Gbl_DheadRecordPath;
std::string Gbl_ScheckPath;

namespace {

void setDataFolderPaths(const std::string& folder) {
  Gbl_GoodsPath = folder + "GOODS.QVX";
  Gbl_TokuiPath = folder + "TOKUI.QVX";
  Gbl_Tokui2Path = folder + "TOKUI2.QVX";
  Gbl_DheadPath = folder + "DHEAD.QVX";
  Gbl_DmeisaiPath = folder + "DMEISAI.QVX";
  Gbl_ScheckPath = folder + "SCHECK.QVX";
  auto tables = [&](auto& table, auto& mirror, auto& record, const std::string& stem) {
    for (std::size_t t = 0; t < table.size(); ++t) {
      std::string base = folder + stem + std::to_string(t + 1);
      table[t] = base + ".QVX";
      mirror[t] = base + "M.QVX";
      record[t] = base + "S.QVX";
    }
  };
  tables(Gbl_GoodsTablePath, Gbl_GoodsMirrorPath, Gbl_GoodsRecordPath, "GOODSS");
  tables(Gbl_TokuiTablePath, Gbl_TokuiMirrorPath, Gbl_TokuiRecordPath, "TOKUIS");
  tables(Gbl_DheadTablePath, Gbl_DheadMirrorPath, Gbl_DheadRecordPath, "DHEADS");
}

void setData2Paths(const std::string& data2) {
  Gbl_Kanri2Path = data2 + "/KANRI2.QVX";
  Gbl_SprintPath = data2 + "/SPRINT.QVX";
  Gbl_Sprint2Path = data2 + "/SPRINT2.QVX";
}

// What DazuriZ3.INI in the program folder registers; Named: the folder, with a trailing '/'.
IniRegistration registeredFolder(const std::string& progDir, std::string& folder, std::string& refusal) {
  const IniRegistration found = readIniFolder(progDir + "/" + kDazuriIniName, folder, refusal);
  if (found != IniRegistration::Named) return found;
  folder = resolveDataFolder(folder, progDir);
  if (folder.back() != '/') folder += '/';
  return found;
}

void makeData2(const std::string& data2) {
  bool isFile = false;
  if (Fnc_PathExists(data2, isFile)) return;
  // A failure shows later, when KANRI2 cannot be opened.
  std::int32_t code = 0;
  Fnc_MakeFolder(data2, code);
}

// What a start finds of a list of renames in the folder, as the message that stops it ("" to go on).
// A list set aside belonged to a set that cannot be completed. One left in place is a restore still
// putting its files into place (its writer holds the list), or one whose renames could not be
// completed here (a rename or a flush failed): either way the folder holds restored files beside the
// ones they replace, and a program that opened it would read and save into the mix.
std::string renamesLeft(const std::string& folder, const std::string& listName) {
  switch (plat::finishSetRenames(folder, setRenameNames())) {
    case plat::SetRenames::Done: return {};
    case plat::SetRenames::Damaged: return msgRenameListSetAside(listName);
    case plat::SetRenames::Left: break;
  }
  return plat::isFileInUse(Fnc_JoinPath(folder, "RENAMES.PENDING")) ? kMsgRestoreUnderWay : kMsgRestoreUnfinished;
}

// Bytes in a file as its entry tells them, 0 when it is missing, -1 when the entry cannot be looked
// at. Not opened: a file this clerk may not read, or one held for a restore, holds its records all
// the same, and a folder whose slips were taken for none would be given a new management file with
// counters of 0, the next slip saved over slip 1.
std::int64_t bytesIn(const std::string& path) {
  plat::PathInfo pi;
  if (plat::fs().info(path, pi, /*noFollow=*/true) != plat::kErrNone) return -1;
  return pi.exists ? pi.size : 0;
}

}  // namespace

KanriFileState Fnc_ProbeKanriFile(const std::string& kanriPath) {
  plat::PathInfo pi;
  if (plat::fs().info(kanriPath, pi, /*noFollow=*/true) == plat::kErrNone && pi.exists && !pi.isFile)
    return KanriFileState::Foreign;
  plat::RecordFile f;
  switch (f.open(kanriPath, plat::RecordFile::Access::Read, 256)) {
    case plat::kErrNone: break;
    case plat::kErrFileNotFound: return KanriFileState::Missing;
    default: return KanriFileState::Unreachable;
  }
  const std::int64_t size = f.size();
  if (size < 0) return KanriFileState::Unreachable;
  if (size == 0) return KanriFileState::Empty;
  return size < kKanriWholeBytes ? KanriFileState::Short : KanriFileState::Whole;
}

std::vector<std::string> dataFileNames() {
  std::vector<std::string> names{"GOODS.QVX"};
  auto tables = [&](const char* stem, int count) {
    for (const char* part : {"", "M", "S"})
      for (int t = 1; t <= count; ++t) names.push_back(stem + std::to_string(t) + part + ".QVX");
  };
  tables("GOODSS", 4);
  names.insert(names.end(), {"TOKUI.QVX", "TOKUI2.QVX"});
  tables("TOKUIS", 3);
  names.insert(names.end(), {"DHEAD.QVX", "DMEISAI.QVX"});
  tables("DHEADS", 5);
  names.push_back("SCHECK.QVX");
  return names;
}

std::vector<std::string> data2FileNames() { return {"KANRI2.QVX", "SPRINT.QVX", "SPRINT2.QVX"}; }

std::vector<std::string> setRenameNames() {
  std::vector<std::string> names{"KANRI.QVX"};
  for (const std::string& n : dataFileNames()) names.push_back(n);
  for (const std::string& n : data2FileNames()) names.push_back(n);
  const std::size_t files = names.size();
  for (std::size_t i = 0; i < files; ++i) names.push_back(names[i].substr(0, names[i].rfind('.')) + ".BAK");
  return names;
}

bool dataFolderHoldsRecords(const std::string& folder) {
  std::vector<std::string> names{"DHEAD.QVX", "DMEISAI.QVX", "TOKUI.QVX", "TOKUI2.QVX", "GOODS.QVX"};
  for (int t = 1; t <= 5; ++t) names.push_back("DHEADS" + std::to_string(t) + ".QVX");
  for (int t = 1; t <= 3; ++t) names.push_back("TOKUIS" + std::to_string(t) + ".QVX");
  for (int t = 1; t <= 4; ++t) names.push_back("GOODSS" + std::to_string(t) + ".QVX");
  // A file that cannot be looked at may hold records as well as not.
  for (const std::string& name : names)
    if (bytesIn(Fnc_JoinPath(folder, name)) != 0) return true;
  return false;
}

namespace {

// Whether the whole management file at the path counts the ledger master files' records as no
// folder can hold them: a count below 0 (the programs only ever raise a count from 0), or a count
// above 0 of a file that is missing. The counters are read past the records' locks, which the saves
// hold: a save raises a count, never below 0, and never changes whether its file is there.
bool countsDamaged(const std::string& folder, const std::string& kanriPath) {
  plat::RecordFile kanri;
  if (kanri.open(kanriPath, plat::RecordFile::Access::Read, 256) != plat::kErrNone) return false;
  for (const CountedMasterFile& m : kCountedMasterFiles) {
    std::int32_t n = 0;
    const std::int64_t at =
        std::int64_t{m.kanriRec - 1} * 256 + records::kKanriValue1At + sizeof n * static_cast<std::size_t>(m.value);
    if (plat::fs().preadFull(kanri.descriptor(), &n, sizeof n, at) != plat::kErrNone) continue;
    if (n < 0) return true;
    plat::PathInfo pi;
    if (n > 0 && plat::fs().info(Fnc_JoinPath(folder, m.name), pi, /*noFollow=*/true) == plat::kErrNone && !pi.exists)
      return true;
  }
  return false;
}

}  // namespace

std::string dataFolderDamage(const std::string& kanriPath) {
  const auto slash = kanriPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : kanriPath.substr(0, slash);
  // A link, a folder or a pipe under a data file's name is refused, the files themselves being
  // whole: the clerk is told which, and no restore is asked for.
  if (const std::string notAFile = dataFolderNotAFile(folder); !notAFile.empty()) return notAFile;
  switch (Fnc_ProbeKanriFile(kanriPath)) {
    case KanriFileState::Unreachable: return {};
    case KanriFileState::Whole:
      // A master file deleted by hand: made again empty, it would lose every record counted in it.
      // A count below 0 was never written by any program: nothing counted by it can be trusted.
      return countsDamaged(folder, kanriPath) ? kMsgKanriDamaged : std::string();
    case KanriFileState::Short:
    case KanriFileState::Foreign: return kMsgKanriDamaged;
    case KanriFileState::Missing:
    case KanriFileState::Empty: break;
  }
  return dataFolderHoldsRecords(folder) ? kMsgKanriDamaged : std::string();
}

std::string msgNotAFile(const std::string& name) {
  return name + "が通常のファイルではありません。\r\nデータフォルダを確認して下さい。";
}

std::string firstNotAFile(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    plat::PathInfo pi;
    if (plat::fs().info(path, pi, /*noFollow=*/true) == plat::kErrNone && pi.exists && !pi.isFile) return path;
  }
  return {};
}

namespace {

// msgNotAFile for the first of the names in the folder that is no plain file, "" for none; the name
// told after `shown`, where the clerk is to look.
std::string notAFileAmong(const std::string& folder, const std::vector<std::string>& names, const std::string& shown) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(Fnc_JoinPath(folder, name));
  const std::string path = firstNotAFile(paths);
  return path.empty() ? std::string() : msgNotAFile(shown + path.substr(path.find_last_of('/') + 1));
}

}  // namespace

std::string dataFolderNotAFile(const std::string& folder) {
  std::vector<std::string> names = dataFileNames();
  names.push_back("KANRI.QVX");
  return notAFileAmong(folder, names, "");
}

// Data2 lies beside the programs, not in the data folder the message's second line points to: the
// name says which folder, as the message of Data2's list of renames does.
std::string data2NotAFile() {
  return notAFileAmong(Fnc_JoinPath(plat::programDir(), "Data2"), data2FileNames(), "Data2/");
}

IniRegistration readIniFolder(const std::string& iniPath, std::string& folder, std::string& refusal) {
  folder.clear();
  refusal.clear();
  plat::PathInfo pi;
  const bool looked = plat::fs().info(iniPath, pi, /*noFollow=*/true) == plat::kErrNone;
  if (looked && !pi.exists) return IniRegistration::Missing;
  // Gone between the look and the read (a clerk registering again, a copy put in its place), it is
  // no registration either: read as a blank value, it would open the folder Data instead.
  bool missing = false, notText = false;
  if (looked && pi.isFile && Fnc_ReadIni(iniPath, "FILE", "FOLDER", folder, &missing, &notText) && !notText)
    return missing ? IniRegistration::Missing : IniRegistration::Named;
  folder.clear();
  // A file that cannot be looked at or read has a folder nobody knows: a blank one in its place
  // would open the folder Data under the program folder instead of the clerks' own. So has a FOLDER
  // whose bytes are damaged (no registration writes such bytes): read with stand-ins, it named a
  // folder that is not there, told as a wrong data version, and the management program offered to
  // make it and register it, a new empty folder in place of the clerks' own.
  const char* because = !looked || pi.isFile ? "を読み込めませんでした。"
                        : pi.isLink          ? "がシンボリックリンクのため、開けませんでした。"
                                             : "が通常のファイルではないため、開けませんでした。";
  refusal = "設定ファイル" + iniPath + because + "\r\nプログラムフォルダを確認して下さい。";
  return IniRegistration::Refused;
}

std::string iniFileRefusal(const std::string& iniPath) {
  std::string folder, refusal;
  readIniFolder(iniPath, folder, refusal);
  return refusal;
}

std::string msgRenameListSetAside(const std::string& name) {
  return name + "が不正なため退避しました。\r\nデータを確認して下さい。";
}

void clearDataPaths() {
  Gbl_HelpPath.clear();
  Gbl_KanriPath.clear();
  Gbl_Kanri2Path.clear();
  Gbl_SprintPath.clear();
  Gbl_Sprint2Path.clear();
  for (auto* group : {&Gbl_GoodsTablePath, &Gbl_GoodsMirrorPath, &Gbl_GoodsRecordPath})
    for (auto& p : *group) p.clear();
  for (auto* group : {&Gbl_TokuiTablePath, &Gbl_TokuiMirrorPath, &Gbl_TokuiRecordPath})
    for (auto& p : *group) p.clear();
  for (auto* group : {&Gbl_DheadTablePath, &Gbl_DheadMirrorPath, &Gbl_DheadRecordPath})
    for (auto& p : *group) p.clear();
  for (auto* p : {&Gbl_GoodsPath, &Gbl_TokuiPath, &Gbl_Tokui2Path, &Gbl_DheadPath, &Gbl_DmeisaiPath, &Gbl_ScheckPath})
    p->clear();
}

bool Fnc_ReadDataVersion(std::int32_t& version, std::int32_t& second, std::int32_t& third) {
  version = second = third = 0;
  bool openedHere = false;
  if (!Fnc_IsFileOpen(Gbl_FileNo[SLOT_KANRI])) {
    // The outcome is not examined: a file that cannot be opened reads as version 0. Read-only, so
    // that a folder the clerk may only read still shows its version, and nothing is created here.
    std::int16_t no = 0, err = 0;
    if (Fnc_FileOpenRandom("管理ファイル", Gbl_KanriPath, no, true, kAccessRead, kLockShared, 256, err)) {
      Gbl_FileNo[SLOT_KANRI] = no;
      openedHere = true;
    }
  }
  Typ_Kanri winfo;
  Fnc_ReadKanri(KanriRec_Winfo, winfo, kFileKanri);
  version = winfo.Item[kWinfoVersionItem];
  second = winfo.Item[kWinfoVersion2Item];
  third = winfo.Item[kWinfoVersion3Item];
  if (openedHere) {
    std::int16_t err = 0;
    Fnc_FileClose(Gbl_FileNo[SLOT_KANRI], err);
    Gbl_FileNo[SLOT_KANRI] = 0;
  }
  return true;
}

std::string resolveDataFolder(const std::string& iniValue, const std::string& progDir) {
  std::string folder = Fnc_CutAtNulAndTrim(iniValue, 1);
  if (folder.empty()) return Fnc_JoinPath(progDir, "Data");
  // Every program of the suite reads the same INI from its own start folder: a relative folder
  // means the one beside the programs, wherever the clerk started them from.
  if (folder.front() != '/') return Fnc_JoinPath(progDir, folder);
  return folder;
}

bool Fnc_SetDataPaths(bool quiet) {
  const std::string progDir = plat::programDir();
  Gbl_HelpPath = Fnc_JoinPath(progDir, "HELP/HELP.HTM");

  std::string folder, refusal;
  switch (registeredFolder(progDir, folder, refusal)) {
    case IniRegistration::Named: break;
    case IniRegistration::Refused:
      if (!quiet) plat::msgBox(refusal, plat::MsgIcon::Critical);
      return false;
    case IniRegistration::Missing:
      if (quiet) {
        Fnc_SetRetryWait();
        return true;
      }
      plat::msgBox("Quorlaneを先に行って下さい。", plat::MsgIcon::Exclamation);
      return false;
  }

  Gbl_KanriPath = folder + "KANRI.QVX";
  // A restore that a stopped program left half renamed is completed before any file is read. A
  // program stops where that cannot be done; the management program, where a folder is mended, goes
  // on with the folder as it is, and its restore, backup and writers look at the list again
  // themselves (restoreCompleteForWriting).
  if (const std::string stop = renamesLeft(folder.substr(0, folder.size() - 1), "RENAMES.PENDING");
      !stop.empty() && !quiet) {
    plat::msgBox(stop, plat::MsgIcon::Critical);
    return false;
  }
  // A folder that cannot be reached or read is not a version question: the paths are set and the
  // opening of the management set reports it. A damaged file is told as such, so that the clerk
  // restores it instead of registering over it.
  const KanriFileState state = Fnc_ProbeKanriFile(Gbl_KanriPath);
  if (state != KanriFileState::Unreachable) {
    if (const std::string damage = dataFolderDamage(Gbl_KanriPath); !damage.empty()) {
      if (!quiet) plat::msgBox(damage, plat::MsgIcon::Critical);
      return false;
    }
    std::int32_t version = 0, second = 0, third = 0;
    Fnc_ReadDataVersion(version, second, third);
    if (version != kDataVersion) {
      if (!quiet) plat::msgBox("データのバージョンが違います。\r\nQuorlaneを先に行って下さい。", plat::MsgIcon::None);
      return false;
    }
  }

  const std::string data2 = progDir + "/Data2";
  if (const std::string stop = renamesLeft(data2, "Data2/RENAMES.PENDING"); !stop.empty() && !quiet) {
    plat::msgBox(stop, plat::MsgIcon::Critical);
    return false;
  }
  // This PC's files are opened, and made when missing, with the management file: a folder or a link
  // under one's name would fail that open only after the files before it were made, a pipe open as
  // an empty file, and the clerk be told of a management file that cannot be opened. The management
  // program, whose start opens none of them, goes on: its opening of the management set and its
  // layout backup look for themselves.
  if (const std::string notAFile = data2NotAFile(); !notAFile.empty() && !quiet) {
    plat::msgBox(notAFile, plat::MsgIcon::Critical);
    return false;
  }
  setData2Paths(data2);
  makeData2(data2);

  setDataFolderPaths(folder);
  Fnc_SetRetryWait();
  return true;
}

bool restoreCompleteForWriting() {
  if (Gbl_KanriPath.empty()) return true;
  const std::string stop = renamesLeft(plat::folderOf(Gbl_KanriPath), "RENAMES.PENDING");
  if (stop.empty()) return true;
  plat::msgBox(stop, plat::MsgIcon::Critical);
  return false;
}

bool setRegisteredFolderPaths() {
  const std::string progDir = plat::programDir();
  const std::string data2 = progDir + "/Data2";
  setData2Paths(data2);
  makeData2(data2);
  std::string folder, refusal;
  if (registeredFolder(progDir, folder, refusal) != IniRegistration::Named) return false;
  Gbl_KanriPath = folder + "KANRI.QVX";
  setDataFolderPaths(folder);
  return true;
}
