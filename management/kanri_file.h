#pragma once
// Finding, creating and registering the management file KANRI.QVX: the rule by which the management
// program finds it from DazuriZ3.INI, the 37 records a new file starts with, and the registration of
// the data folder and the three company name lines.
#include <array>
#include <cstdint>
#include <string>

#include "common/foundation/records_kanri.h"

// The names the creation gives records 14 to 16, 18, 20 and 21 (spare records); records 17 and 19
// are KanriRec_ExcelItem1 and KanriRec_ExcelItem2.
enum : std::int32_t {
  KanriRec_Spare14 = 14,
  KanriRec_Spare15 = 15,
  KanriRec_Spare16 = 16,
  KanriRec_Spare18 = 18,
  KanriRec_Spare20 = 20,
  KanriRec_Spare21 = 21,
};

// The management file opened into SLOT_KANRI from Gbl_KanriPath (read and write, shared, 256-byte
// records; a missing file is created when its folder exists), and closed again. The management
// program holds it open only for the length of one operation or one settings window.
bool openKanriFile();
void closeKanriFile();

// <program folder>/DazuriZ3.INI
std::string dazuriIniPath();

// The first own slip number chosen in the allocation window, minus 1 (the counter's start); 0 until
// the window sets it. The kind chosen there is Gbl_DenpyoNoKind.
extern std::int32_t Gbl_DenpyoNoStart;

// Gbl_KanriPath from <program folder>/DazuriZ3.INI ([FILE] FOLDER, trimmed; blank means the folder
// Data under the program folder) + "/KANRI.QVX". Without the INI (or with a folder of that name)
// Gbl_KanriPath becomes empty and the result is false.
bool Fnc_SetKanriFileName();

// The 37 records of a new management file, in record order (index 0 = record 1), each exactly as
// written: 240 bytes of record for the management records, 256 for record 12, 100 for record 13,
// 80 for record 23. Record 4 carries Gbl_DenpyoNoStart and Gbl_DenpyoNoKind as they stand.
std::array<std::string, KanriRec_Last> Fnc_DefaultKanriRecords();

// The registration: validates the data folder (asking whether to create a missing one), writes it
// into DazuriZ3.INI, creates KANRI.QVX with its default records when the file is new (empty), stores
// the three names in record 1 under its lock, and makes sure Data2 under the program folder holds
// KANRI2, SPRINT and SPRINT2. A relative folder is taken as lying in the program folder. Every failure shows its message and gives false; what was done before
// it stays done (a folder created, the INI written). Success shows nothing. Leaves no file open.
bool Fnc_KanriWrite(const std::array<std::string, 3>& names, const std::string& folder);
