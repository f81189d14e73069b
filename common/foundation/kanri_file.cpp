#include "common/foundation/kanri_file.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "common/foundation/codec.h"
#include "common/foundation/datapaths.h"
#include "common/foundation/fileio.h"
#include "common/foundation/filesets.h"
#include "common/foundation/keys.h"
#include "common/foundation/slots.h"
#include "common/foundation/file_helpers.h"
#include "platform/core/filesystem.h"
#include "platform/core/ini.h"
#include "platform/core/msgbox.h"
#include "platform/core/progdir.h"
#include "platform/core/recfile.h"

std::int32_t Gbl_DenpyoNoStart = 0;

namespace {

constexpr char kMsgNoFolder[] = "データ用フォルダを指定してください。";
constexpr char kMsgIsFile[] = "ファイルが存在します。\r\nフォルダを指定してください。";
constexpr char kMsgCreateFolder[] = "指定フォルダが存在しません。\r\nフォルダを作成します。\r\nよろしいですか？";
constexpr char kMsgGiveFolder[] = "フォルダを指定してください。";
constexpr char kMsgMakeFailed[] = "フォルダの作成に失敗しました。";
constexpr char kMsgFailed[] = "登録に失敗しました。";
constexpr char kMsgFolderNotHeld[] = "指定フォルダのパスに使用できない文字が含まれています。\r\nフォルダを指定してください。";

// A management record as the creation starts it: the names blank-filled, every number 0.
Typ_Kanri blankKanri() {
  Typ_Kanri k;
  k.Name.fill(codec::Text(std::string(20, ' ')));
  return k;
}

struct Range {
  int from, to;
};
// Sets Item(i) = value for every i of the ranges.
void setItems(Typ_Kanri& k, std::uint8_t value, std::initializer_list<Range> ranges) {
  for (const Range& r : ranges)
    for (int i = r.from; i <= r.to; ++i) k.Item[i] = value;
}
Range at(int i) { return {i, i}; }

Typ_Kanri excelItems() {
  Typ_Kanri k = blankKanri();
  for (int i = 0; i < 50; ++i) k.Item[i] = static_cast<std::uint8_t>(i + 1);
  return k;
}

bool failed() {
  plat::msgBox(kMsgFailed, plat::MsgIcon::Critical);
  return false;
}

bool refusedIni() {
  const std::string refusal = iniFileRefusal(dazuriIniPath());
  if (refusal.empty()) return false;
  plat::msgBox(refusal, plat::MsgIcon::Critical);
  return true;
}

bool openSlot(int slot, const std::string& path) {
  std::int16_t no = 0, err = 0;
  if (!Fnc_FileOpenRandom("", path, no, true, kAccessReadWrite, kLockShared, 256, err)) return false;
  Gbl_FileNo[slot] = no;
  return true;
}

void closeSlot(int slot) {
  std::int16_t err = 0;
  if (Gbl_FileNo[slot] != 0) Fnc_FileClose(Gbl_FileNo[slot], err);
  Gbl_FileNo[slot] = 0;
}

// Puts the 37 records in the place of the empty management file open in SLOT_KANRI (`opened`: the
// file under Gbl_KanriPath as it was opened), whole or not at all. Written into the file record by
// record, a registration stopped part way (a power cut, the program killed) left a file cut short,
// which every program and every later registration refuse as damaged, with no backup to restore it
// from: the folder could never be registered again. Made whole beside it, flushed and renamed in,
// the file is either still empty (the next registration takes it as new) or whole. It keeps the
// permission bits of the file it replaces, which a shared folder may have been given for every
// clerk.
// Two registrations of one new folder (two PCs, the first starts of two programs) may both find the
// file empty. The one that holds record 1's lock of the empty file puts its file in place; the other,
// finding another file under the name once it has the lock, leaves that one as it is: renamed over
// it, it would take the management file from under a program already counting slips in it.
bool createKanriRecords(const plat::PathInfo& opened) {
  KanriWriter creation;
  if (!creation.lock(KanriRec_Jisya)) return false;
  plat::PathInfo now;
  if (plat::fs().info(Gbl_KanriPath, now, /*noFollow=*/true) != plat::kErrNone || !now.exists || !now.isFile)
    return false;
  if (now.device != opened.device || now.inode != opened.inode || now.size != 0) return now.size > 0;
  const auto records = Fnc_DefaultKanriRecords();
  std::string bytes(static_cast<std::size_t>(kKanriWholeBytes), '\0');
  for (std::int32_t n = 1; n <= KanriRec_Last; ++n)
    bytes.replace(static_cast<std::size_t>(n - 1) * 256, records[n - 1].size(), records[n - 1]);
  return plat::fs().replaceWhole(Gbl_KanriPath, bytes, now.mode) == plat::kErrNone;
}

// Stores the names in record 1, read again under its lock so that the rest of the record keeps what
// is stored; false, nothing written, when the lock cannot be had or the read or write fails. A line
// that reads as stored (as the main window shows it) keeps its stored bytes: assigned again, a
// character with two codes or a byte that is no Shift-JIS would change under a name nobody edited.
bool writeNames(const std::array<std::string, 3>& names, const std::array<bool, 3>& keepStored) {
  KanriWriter writer;
  return writer.update(KanriRec_Jisya, [&](Typ_Kanri& jisya) {
    for (int i = 0; i < 3; ++i) {
      if (keepStored[i]) continue;
      const std::string name = Fnc_CutAtNulAndTrim(names[i], 3);
      if (name != Fnc_CutAtNulAndTrim(jisya.Name[i], 1)) jisya.Name[i] = name;
    }
  });
}

// KANRI2, SPRINT and SPRINT2 in Data2 exist afterwards (opening creates a missing file); the chain
// stops at the first that cannot be opened. Their contents are the programs' business.
void touchData2Files() {
  const std::pair<int, const std::string*> chain[] = {
      {SLOT_KANRI2, &Gbl_Kanri2Path}, {SLOT_SPRINT, &Gbl_SprintPath}, {SLOT_SPRINT2, &Gbl_Sprint2Path}};
  int opened = 0;
  for (const auto& [slot, path] : chain) {
    if (!openSlot(slot, *path)) break;
    ++opened;
  }
  while (opened > 0) closeSlot(chain[--opened].first);
}

// The company names of record 1 of the management file at the path, cut and trimmed as the main
// window shows them; false where the record cannot be read.
bool storedNames(const std::string& kanriPath, std::array<std::string, 3>& names) {
  plat::RecordFile f;
  std::array<char, Typ_Kanri::kSize> bytes{};
  RetryRule rule;
  if (f.open(kanriPath, plat::RecordFile::Access::Read, 256) != plat::kErrNone ||
      rule.run([&] { return f.read(KanriRec_Jisya, bytes.data(), bytes.size()); }) != plat::kErrNone)
    return false;
  Typ_Kanri jisya;
  codec::decode(std::string_view(bytes.data(), bytes.size()), jisya);
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = Fnc_CutAtNulAndTrim(jisya.Name[i], 1);
  return true;
}

}  // namespace

bool openKanriFile() {
  closeSlot(SLOT_KANRI);
  std::int16_t no = 0, err = 0;
  if (!Fnc_FileOpenRandom("管理ファイル", Gbl_KanriPath, no, true, kAccessReadWrite, kLockShared, 256, err)) return false;
  Gbl_FileNo[SLOT_KANRI] = no;
  return true;
}

void closeKanriFile() { closeSlot(SLOT_KANRI); }

KanriWriter::~KanriWriter() {
  while (!locked_.empty()) unlock(locked_.back());
}

bool KanriWriter::lock(std::int32_t recNo) {
  std::int16_t err = 0;
  if (!Fnc_RecordLock(Gbl_FileNo[SLOT_KANRI], recNo, err)) return false;
  locked_.push_back(recNo);
  return true;
}

void KanriWriter::unlock(std::int32_t recNo) {
  auto it = std::find(locked_.rbegin(), locked_.rend(), recNo);
  if (it == locked_.rend()) return;
  locked_.erase(std::next(it).base());
  std::int16_t err = 0;
  Fnc_RecordUnlock(Gbl_FileNo[SLOT_KANRI], recNo, err);
}

bool KanriWriter::update(std::int32_t recNo, const std::function<void(Typ_Kanri&)>& change) {
  if (!lock(recNo)) return false;
  Typ_Kanri rec;
  if (!read(recNo, rec)) {
    unlock(recNo);
    return false;
  }
  change(rec);
  const bool written = write(recNo, rec);
  unlock(recNo);
  return written;
}

std::string dazuriIniPath() { return Fnc_JoinPath(plat::programDir(), kDazuriIniName); }

bool Fnc_SetKanriFileName() {
  // A link, or a file that cannot be read, is no registration: taken for a blank FOLDER, it would
  // name the folder Data.
  std::string folder, refusal;
  if (readIniFolder(dazuriIniPath(), folder, refusal) != IniRegistration::Named) {
    Gbl_KanriPath.clear();
    return false;
  }
  Gbl_KanriPath = Fnc_JoinPath(resolveDataFolder(folder, plat::programDir()), "KANRI.QVX");
  return true;
}

std::array<std::string, KanriRec_Last> Fnc_DefaultKanriRecords() {
  std::array<Typ_Kanri, KanriRec_Last + 1> k;  // by record number; 12, 13 and 23 are of other types
  k.fill(blankKanri());

  k[KanriRec_Denpyo].Value1[kDenpyoNoCounter] = Gbl_DenpyoNoStart;
  k[KanriRec_Denpyo].Value1[kDenpyoNoKindValue] = Gbl_DenpyoNoKind;

  setItems(k[KanriRec_MoveTarget], 1, {{26, 28}, at(32), {51, 57}, {59, 63}, at(65), at(66), at(68), at(69), {82, 89}});

  Typ_Kanri& order = k[KanriRec_MoveOrder];
  for (auto [first, count] : {std::pair{0, 7}, {25, 11}, {50, 20}, {75, 15}})
    for (int i = 0; i < count; ++i) order.Item[first + i] = static_cast<std::uint8_t>(i);

  Typ_Kanri& kindDenpyo = k[KanriRec_StringKindDenpyo];
  setItems(kindDenpyo, 3, {at(4), at(25), {28, 32}, at(35), at(50), at(53), at(54), at(88)});
  setItems(kindDenpyo, 4, {at(56), at(58), at(60), at(61), {64, 69}, {82, 87}});
  setItems(kindDenpyo, 5, {at(5), at(33), at(34), at(89)});

  setItems(k[KanriRec_IMESyouhin], 3, {at(0), at(3), at(4), at(6), at(9), at(10)});
  setItems(k[KanriRec_IMESyouhin], 4, {at(1), at(2), at(5), at(7), at(8)});
  setItems(k[KanriRec_StringKindSyouhin], 3, {at(0), at(3), at(4)});
  setItems(k[KanriRec_StringKindSyouhin], 4, {at(6), at(9), at(10)});
  setItems(k[KanriRec_IMETokuisaki], 3, {at(0), {3, 6}});
  setItems(k[KanriRec_IMETokuisaki], 4, {at(1), at(2)});
  setItems(k[KanriRec_StringKindTokuisaki], 3, {at(0), {3, 6}});

  for (std::int32_t n : {KanriRec_Spare14, KanriRec_Spare15, KanriRec_Spare16}) k[n].Item.fill(127);
  for (std::int32_t n : std::initializer_list<std::int32_t>{KanriRec_ExcelItem1, KanriRec_ExcelItem2,
                                                           KanriRec_Spare20, KanriRec_Spare21})
    k[n] = excelItems();

  Typ_Kanri& ime = k[KanriRec_IMEDenpyo];
  setItems(ime, 3, {at(4), at(5), at(7), {10, 18}, at(25), {28, 35}, at(50), at(53), at(54), at(56), at(58), at(60),
                    at(61), {64, 69}, {82, 89}});
  setItems(ime, 4, {at(8), at(9), at(19), at(26), at(27), at(51), at(52), at(55), at(57), at(59)});

  Typ_Kanri& winfo = k[KanriRec_Winfo];
  setItems(winfo, 1, {at(0), at(1), at(50), at(52), {55, 60}, at(62), at(64)});
  winfo.Item[51] = 11;
  winfo.Item[61] = 5;
  winfo.Item[63] = 5;
  winfo.Item[kWinfoVersionItem] = kDataVersion;

  k[KanriRec_SeikyuCalc].Value1[0] = 5;  // tax rate in percent
  k[KanriRec_SeikyuCalc].Value1[1] = 1;  // add 0.5, then cut

  std::array<std::string, KanriRec_Last> out;
  for (std::int32_t n = 1; n <= KanriRec_Last; ++n) out[n - 1] = codec::encode(k[n]);

  Typ_PrintText text;
  text.Text = std::string(256, ' ');
  out[KanriRec_Text - 1] = codec::encode(text);

  Typ_PrintFont font;
  font.FontName = "ＭＳ 明朝";
  font.FontSize = 11.0f;
  font.PaperWidth = 11;
  font.PaperHeight = 5;
  out[KanriRec_Font - 1] = codec::encode(font);

  Typ_FKey keys = Fnc_ClearFKey();
  Fnc_SetDefaultFKeys(keys);
  out[KanriRec_FKey - 1] = codec::encode(keys);
  return out;
}

bool Fnc_KanriWrite(const std::array<std::string, 3>& names, const std::string& folderText,
                    const std::array<bool, 3>& keepStored) {
  // The INI is not written through a link, over what is no file or over one that cannot be read: told
  // as such before anything is made, where the write would otherwise fail at the end with a message
  // that names no cause.
  if (refusedIni()) return false;
  // So is anything but a plain file under the name of one of this PC's files in Data2, which the
  // registration makes sure of: it could never be opened, and those before it would be made beside it.
  if (const std::string notAFile = data2NotAFile(); !notAFile.empty()) {
    plat::msgBox(notAFile, plat::MsgIcon::Critical);
    return false;
  }
  std::string folder = Fnc_CutAtNulAndTrim(folderText, 1);
  if (folder.empty()) {
    plat::msgBox(kMsgNoFolder, plat::MsgIcon::Exclamation);
    return false;
  }
  // Every program reads the folder from the INI; a relative one would lie wherever each happened to
  // be started. It is taken as lying in the program folder, where the programs and the INI are.
  if (folder.front() != '/') folder = Fnc_JoinPath(plat::programDir(), folder);
  // The INI stores the folder in Shift-JIS: a character it cannot hold would have every program
  // look for another folder than the one made here. Refused before anything is made.
  if (!plat::ini::holds(folder)) {
    plat::msgBox(kMsgFolderNotHeld, plat::MsgIcon::Exclamation);
    return false;
  }
  bool isFile = false;
  if (Fnc_PathExists(folder, isFile)) {
    if (isFile) {
      plat::msgBox(kMsgIsFile, plat::MsgIcon::Exclamation);
      return false;
    }
  } else {
    if (plat::msgBox(kMsgCreateFolder, plat::MsgIcon::Question, plat::MsgButtons::YesNo, 0) != plat::MsgResult::Yes) {
      plat::msgBox(kMsgGiveFolder, plat::MsgIcon::Exclamation);
      return false;
    }
    std::int32_t code = 0;
    if (!Fnc_MakeFolder(folder, code)) {
      plat::msgBox(kMsgMakeFailed, plat::MsgIcon::Critical);
      return false;
    }
  }

  // A folder that holds slips or ledgers but no whole management file has lost it: defaults with
  // zero counters would have the next slip overwrite record 1. Nothing is written then, the INI
  // included.
  if (const std::string damage = dataFolderDamage(Fnc_JoinPath(folder, "KANRI.QVX")); !damage.empty()) {
    plat::msgBox(damage, plat::MsgIcon::Critical);
    return false;
  }

  if (!Fnc_WriteIni(dazuriIniPath(), "FILE", "FOLDER", folder)) return failed();

  Gbl_KanriPath = Fnc_JoinPath(folder, "KANRI.QVX");
  // Opening creates a missing file; its length before anything is written tells a new file.
  if (!openKanriFile()) return failed();
  const plat::RecordFile* f = fileOf(Gbl_FileNo[SLOT_KANRI]);
  const std::int64_t length = f ? f->size() : -1;
  plat::PathInfo opened;
  if (length < 0 || plat::fs().info(Gbl_KanriPath, opened, /*noFollow=*/true) != plat::kErrNone ||
      (length == 0 && !createKanriRecords(opened))) {
    closeKanriFile();
    return failed();
  }
  // A new file was put in the place of the one open here.
  closeKanriFile();
  if (!openKanriFile()) return failed();
  // Without record 1's lock another program may be writing it: the names are not stored, and the
  // clerk is told so instead of being left to believe they were.
  if (!writeNames(names, keepStored)) {
    closeKanriFile();
    return failed();
  }
  closeKanriFile();

  const std::string data2 = Fnc_JoinPath(plat::programDir(), "Data2");
  if (!Fnc_PathExists(data2, isFile)) {
    std::int32_t code = 0;
    Fnc_MakeFolder(data2, code);
  }
  Fnc_SetDataPaths(true);
  touchData2Files();
  return true;
}

bool kanriFileIsNew(const std::string& kanriPath) {
  plat::PathInfo pi;
  return kanriPath.empty() || !Fnc_FileExists(kanriPath) ||
         (plat::fs().info(kanriPath, pi) == plat::kErrNone && pi.exists && pi.size == 0);
}

FirstStart registerDefaultDataFolder() {
  const std::string defaultFolder = Fnc_JoinPath(plat::programDir(), "Data");
  const std::string defaultKanri = Fnc_JoinPath(defaultFolder, "KANRI.QVX");
  if (refusedIni()) return FirstStart::Failed;
  if (Fnc_SetKanriFileName()) {
    if (!kanriFileIsNew(Gbl_KanriPath)) return FirstStart::AlreadyRegistered;
    // A folder the clerk typed and has not registered yet stays theirs to register.
    if (Gbl_KanriPath != defaultKanri) return FirstStart::OtherFolderNamed;
  }
  // A management file already in the folder Data, whose INI was lost, is registered again with the
  // company names it stores: blank ones would be written over them at every start, and every invoice
  // print them blank. A file that is not whole is left to the registration, which refuses it.
  std::array<std::string, 3> names{"", "", ""};
  if (Fnc_ProbeKanriFile(defaultKanri) == KanriFileState::Whole && !storedNames(defaultKanri, names))
    return FirstStart::Failed;
  bool isFile = false;
  std::int32_t code = 0;
  if (!Fnc_PathExists(defaultFolder, isFile) && !Fnc_MakeFolder(defaultFolder, code)) return FirstStart::Failed;
  Gbl_DenpyoNoKind = 0;
  Gbl_DenpyoNoStart = 0;
  return Fnc_KanriWrite(names, defaultFolder) ? FirstStart::Registered : FirstStart::Failed;
}
