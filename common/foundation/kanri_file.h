#pragma once
// Finding, creating and registering the management file KANRI.QVX: the rule by which the management
// program finds it from DazuriZ3.INI, the 37 records a new file starts with, the registration of
// the data folder and the three company name lines, and the locked writer through which the
// registration and the settings windows change its records.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// One registration's access to the management file open in SLOT_KANRI: the record locks it holds
// and one budget of retries for all its reads and writes (a statement refused with 70 waits
// Gbl_RetryWait and runs again, at most 11 times in the whole registration). Every lock still held
// is released, last taken first, when the writer ends. Writers read a record again under its lock
// and change only their own fields, so that what another program stored meanwhile survives; a
// record that cannot be read again is not written at all.
class KanriWriter {
 public:
  KanriWriter() = default;
  KanriWriter(const KanriWriter&) = delete;
  KanriWriter& operator=(const KanriWriter&) = delete;
  ~KanriWriter();

  // Seven immediate attempts; false when another program keeps the record locked or no file is open.
  bool lock(std::int32_t recNo);
  void unlock(std::int32_t recNo);
  template <class T>
  bool read(std::int32_t recNo, T& rec) {
    return records::readAt(SLOT_KANRI, recNo, rec, rule_) == 0;
  }
  template <class T>
  bool write(std::int32_t recNo, const T& rec) {
    return records::writeAt(SLOT_KANRI, recNo, rec, rule_) == 0;
  }
  // Lock, read again, let `change` set the caller's fields, write, unlock. False (nothing written)
  // when the lock or the read fails, or when the write fails.
  bool update(std::int32_t recNo, const std::function<void(Typ_Kanri&)>& change);

 private:
  RetryRule rule_;
  std::vector<std::int32_t> locked_;
};

// <program folder>/DazuriZ3.INI
std::string dazuriIniPath();

// The first own slip number chosen in the allocation window, minus 1 (the counter's start); 0 until
// the window sets it. The kind chosen there is Gbl_DenpyoNoKind.
extern std::int32_t Gbl_DenpyoNoStart;

// Gbl_KanriPath from <program folder>/DazuriZ3.INI ([FILE] FOLDER, trimmed; blank means the folder
// Data under the program folder) + "/KANRI.QVX". Without the INI (or with anything but a plain file
// under its name: a link is not read; or with one that cannot be read) Gbl_KanriPath becomes empty
// and the result is false.
bool Fnc_SetKanriFileName();

// The 37 records of a new management file, in record order (index 0 = record 1), each exactly as
// written: 240 bytes of record for the management records, 256 for record 12, 100 for record 13,
// 80 for record 23. Record 4 carries Gbl_DenpyoNoStart and Gbl_DenpyoNoKind as they stand.
std::array<std::string, KanriRec_Last> Fnc_DefaultKanriRecords();

// The registration: validates the data folder (refusing, before anything is made, a DazuriZ3.INI
// that is a link, no plain file or cannot be read with the message of iniFileRefusal, anything but
// a plain file under the name of KANRI2, SPRINT or SPRINT2 in Data2 with that of data2NotAFile, and
// a path with a character the INI cannot hold; asking whether to create a missing one), writes it
// into DazuriZ3.INI, creates KANRI.QVX with its default records when the file is new (empty), stores
// the three names in record 1 under its lock, and makes sure Data2 under the program folder holds
// KANRI2, SPRINT and SPRINT2. A relative folder is taken as lying in the program folder. Every failure shows its message and gives false; what was done before
// it stays done (a folder created, the INI written). Success shows nothing. Leaves no file open.
// keepStored: the name lines that stay as stored whatever `names` holds (lines a window showed
// blank because it could not read them).
bool Fnc_KanriWrite(const std::array<std::string, 3>& names, const std::string& folder,
                    const std::array<bool, 3>& keepStored = {});

// The first registration is still to come: no management file is named, or it is missing or empty.
bool kanriFileIsNew(const std::string& kanriPath);

// What the first start of the suite did.
enum class FirstStart { Registered, AlreadyRegistered, OtherFolderNamed, Failed };
// The first start: when no management file is registered yet, registers the folder Data under the
// program folder as the data folder, through the registration of the main window (Fnc_KanriWrite)
// with blank company names and the own slip number allocation of kind 0 from 1; a whole management
// file already in that folder (its INI lost) keeps its records and company names. A registered
// management file, or a DazuriZ3.INI naming another folder, is left as it is. Shows no question;
// a DazuriZ3.INI that is a link, no plain file or cannot be read is left as it is with its message,
// and Failed.
FirstStart registerDefaultDataFolder();
