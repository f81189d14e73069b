#pragma once
// The data folder and the paths of every shared file. DazuriZ3.INI in the program folder (section
// FILE, key FOLDER) names the data folder, blank meaning the folder Data under the program folder;
// the per-PC files KANRI2, SPRINT and SPRINT2 always lie in Data2 under the program folder.
// Fnc_SetDataPaths builds the paths once the data version in KANRI record 24 is checked; they stay
// until the program ends. Every data-folder path is the folder, '/' and the file name.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kDazuriIniName = "DazuriZ3.INI";

extern std::string Gbl_HelpPath;
extern std::string Gbl_KanriPath;
extern std::string Gbl_Kanri2Path;
extern std::string Gbl_SprintPath;
extern std::string Gbl_Sprint2Path;
extern std::string Gbl_GoodsPath;
extern std::array<std::string, 4> Gbl_GoodsTablePath;
extern std::array<std::string, 4> Gbl_GoodsMirrorPath;
extern std::array<std::string, 4> Gbl_GoodsRecordPath;
extern std::string Gbl_TokuiPath;
extern std::string Gbl_Tokui2Path;
extern std::array<std::string, 3> Gbl_TokuiTablePath;
extern std::array<std::string, 3> Gbl_TokuiMirrorPath;
extern std::array<std::string, 3> Gbl_TokuiRecordPath;
extern std::string Gbl_DheadPath;
extern std::string Gbl_DmeisaiPath;
extern std::array<std::string, 5> Gbl_DheadTablePath;
extern std::array<std::string, 5> Gbl_DheadMirrorPath;
extern std::array<std::string, 5> Gbl_DheadRecordPath;
extern std::string Gbl_ScheckPath;

// Resolves the data folder, checks the data version (2) and sets every path, creates Data2 when it
// is missing, sets the help path and the retry wait. A restore or backup that a stopped program
// left half renamed is completed first, in the data folder and in Data2 (a list of renames that
// names anything but the suite's own files is set aside, nothing renamed). Not quiet: a missing
// DazuriZ3.INI shows "Quorlaneを先に行って下さい。" (exclamation), a link or anything else but a
// plain file under its name, or one that cannot be read, the message of iniFileRefusal (critical),
// a wrong version "データのバージョンが違います。" CRLF "Quorlaneを先に行って下さい。" (plain box), a damaged
// management file or data folder the message of dataFolderDamage (critical), a damaged list of
// renames, then out of the way for the next start, msgRenameListSetAside (critical), a list whose
// writer still holds it kMsgRestoreUnderWay (critical), one whose renames could not be completed
// kMsgRestoreUnfinished (critical), anything but a plain file under the name of one of this PC's
// files in Data2 the message of data2NotAFile (critical), nothing made there, all false. A folder
// that cannot be reached or read gives true with every path set, so that the opening of the
// management set reports it with its own message.
// Quiet (the management program): no message; a missing DazuriZ3.INI gives true with no data path
// set, an INI that is no plain file or cannot be read, a wrong version or a damaged folder false, a
// list of renames damaged or left, or a file of Data2 that is no plain file, goes on as for a sound
// folder.
bool Fnc_SetDataPaths(bool quiet);

// The paths of the data folder DazuriZ3.INI names and of Data2 (created when missing), set whatever
// state the folder is in: a restore mends a damaged folder or one of another data version, and needs
// the names of the files it puts back, which Fnc_SetDataPaths leaves unset there. Nothing in the data
// folder is read or renamed. False where no DazuriZ3.INI names a folder (none, no plain file under
// its name, or one that cannot be read): only Data2's paths are set.
bool setRegisteredFolderPaths();

// What the INI at the path registers, from one look at its name and one read of its FOLDER value.
// Named: a plain file, read, with the value as stored ("" for none). Missing: nothing under the name,
// at the look or by the read, a folder not registered yet. Refused: `refusal` is the message that
// tells the clerk why the INI cannot be read; taken for a missing or a blank INI, it would send the
// clerk to a registration that fails on it too, or open the folder Data in place of the clerks' own.
// The INI is neither read nor written through a link (the clerks' INI would be wherever it points),
// so a link under its name is no registration and no file a registration may replace: "設定ファイル<path>がシンボリックリンクの
// ため、開けませんでした。" CRLF "プログラムフォルダを確認して下さい。"; for a folder, pipe or device
// "...が通常のファイルではないため、..."; for a plain file that cannot be read (permission, an I/O error),
// or a name that cannot be looked at, or a file grown past any INI (plat::ini::kMaxIniBytes), or a
// FOLDER value whose bytes are no Shift-JIS text, "設定ファイル<path>を読み込めませんでした。" CRLF the
// same line.
// Nothing is followed, written or removed.
enum class IniRegistration { Named, Missing, Refused };
IniRegistration readIniFolder(const std::string& iniPath, std::string& folder, std::string& refusal);
// The refusal of readIniFolder, "" where the INI is read or missing.
std::string iniFileRefusal(const std::string& iniPath);

// Item(97), Item(98), Item(99) of KANRI record 24; opens Gbl_KanriPath read-only into SLOT_KANRI for
// the read when it is not open there and closes it again.
// A missing or unreadable file gives 0, 0, 0. True unless an unexpected error occurs.
bool Fnc_ReadDataVersion(std::int32_t& version, std::int32_t& second, std::int32_t& third);

// What the management file at a path looks like before anything opens it for writing. A file
// shorter than its 37 records (the last one 240 bytes) is damaged: writing into it would give every
// counter and setting it lacks as 0, and the next slip would take record 1 again.
// Foreign: a symbolic link, a folder, a pipe, a device: anything but a plain file under the name.
enum class KanriFileState { Whole, Missing, Empty, Short, Foreign, Unreachable };
inline constexpr std::int64_t kKanriWholeBytes = 36 * 256 + 240;
KanriFileState Fnc_ProbeKanriFile(const std::string& kanriPath);
// True when any data file of the folder (slips, customers, products and their search tables)
// holds a byte, whether this clerk may read it or not, or cannot be looked at: such a folder has
// been in use, and a missing or empty management file there is damage, not a new folder.
bool dataFolderHoldsRecords(const std::string& folder);
// What is wrong with the data folder of the management file at the path, as the message that tells
// the clerk, "" where nothing is. Anything but a plain file (a link, a folder, a pipe) under a data
// file's name or the management file's: msgNotAFile naming it. A management file short, or missing
// or empty in a folder that holds data, a ledger master file (GOODS, TOKUI, TOKUI2, DHEAD, DMEISAI)
// missing while the whole management file counts records in it, or a count of its records below 0:
// kMsgKanriDamaged, damage that only a restore mends. Unreachable counts as nothing wrong: the open
// that follows reports it.
std::string dataFolderDamage(const std::string& kanriPath);
inline constexpr char kMsgKanriDamaged[] = "管理ファイルが壊れています。\r\nバックアップから復元して下さい。";
// "<name>が通常のファイルではありません。" CRLF "データフォルダを確認して下さい。"
std::string msgNotAFile(const std::string& name);
// The first of the paths under which lies anything but a plain file (a symbolic link, which is not
// followed, a folder, a pipe, a device), "" for none. Only looked at, never opened: a link would be
// followed out of its folder, and a pipe opened to be read waits for a writer for ever.
std::string firstNotAFile(const std::vector<std::string>& paths);
// msgNotAFile naming the first of the data folder's files (its data files and its management file)
// that is no plain file, "" for none.
std::string dataFolderNotAFile(const std::string& folder);
// The same for this PC's files in Data2 under the program folder (KANRI2, SPRINT, SPRINT2), named
// "Data2/<name>".
std::string data2NotAFile();
// A list of renames set aside: "<name>が不正なため退避しました。" CRLF "データを確認して下さい。"
std::string msgRenameListSetAside(const std::string& name);
// A list of renames still in place at a start: held by the restore that is putting its files into
// place right now, or left by one whose renames could not be completed.
inline constexpr char kMsgRestoreUnderWay[] =
    "他のプログラムが復元中のため、開けませんでした。\r\nしばらくしてから再度、起動して下さい。";
inline constexpr char kMsgRestoreUnfinished[] =
    "復元が完了していないため、開けませんでした。\r\nデータフォルダを確認して下さい。";

// For a writer of the management program (import, initialisation, key rebuild), which opens the
// folder however its list of renames stands: true where no restore is left half in place, else the
// message a start would give for the data folder's list (critical) and false. A list left by a
// stopped program is completed first, as at a start.
bool restoreCompleteForWriting();

// The data folder that an INI's FOLDER value names: blank means Data under the program folder, a
// relative folder lies under the program folder.
std::string resolveDataFolder(const std::string& iniValue, const std::string& progDir);

// Forgets every path (a fresh start for the management program's next operation and for tests).
void clearDataPaths();

// The base names of the data folder's 42 data files (products, customers, slips and SCHECK, with
// every search table's files), without the management file.
std::vector<std::string> dataFileNames();
// The base names of this PC's three files in Data2: KANRI2, SPRINT and SPRINT2.
std::vector<std::string> data2FileNames();
// The base names a list of renames in a folder of the suite may put into place: the management
// file, the data files, this PC's three layout files (KANRI2, SPRINT, SPRINT2), and the backup of
// each (NAME.BAK), which a backup folder holds.
std::vector<std::string> setRenameNames();
