#pragma once
// "バックアップ&復元" (the 43 data files) and "レイアウトのバックアップ&復元" (this PC's three layout
// files): back a file set up into a folder the clerk names (as NAME.BAK) and restore it from such a
// folder. The two pages lie on a tab strip; the function keys act on the page shown. The copies
// themselves are data_backup.h's: all or nothing, and refused while another program holds a file
// or where the data folder is damaged, which the failure's message names. A link, a folder or a
// pipe under the name of a file of the set is told before any question, as every program's start
// tells it, and neither copy goes on.
#include <functional>
#include <string>
#include <vector>

#include "common/foundation/write_ahead_log.h"
#include "management/maintenance/data_backup.h"
#include "platform/gui/form.h"

// What tells the two windows apart: their file sets and their messages.
struct BackupSet {
  std::vector<std::string> (*backupNames)(const std::string& folder);
  int files;
  const char* noBackupFolder;
  const char* startBackup;
  const char* backedUp;
  const char* backupFailed;
  const char* noRestoreFolder;
  const char* badRestoreSet;
  const char* startRestore;
  const char* restored;
  const char* restoreFailed;  // followed, as a failed backup's, by what the clerk can do
  const char* logDamaged;  // what a backup that met its set's log damaged adds
  // 0 done, else a SetCopy; concerned: the file that stopped it, named to the clerk, and why.
  int (*backUp)(const std::string& folder, const std::function<void(int)>& progress, std::string& concerned,
                CopyFault& fault);
  int (*restore)(const std::string& folder, const std::function<void(int)>& progress, std::string& concerned,
                 CopyFault& fault);
  // msgNotAFile for the first file of the set, where it lies, that is no plain file ("" for none):
  // the backup and the restore are refused with it before they ask anything.
  std::string (*notAFile)();
};

// A failed backup's or restore's message: what failed, then what the clerk can do about the error
// the copy met (only a file held by another program calls for closing the other programs), then the
// file.
// logDamaged: the advice where the set's log was found damaged.
std::string backupFailedMessage(const char* failed, CopyFault fault, const std::string& concerned,
                                const char* logDamaged = journal::kMsgDamaged);

// A refused restore's message: the refusal, what is wrong with the backup's file (fault as
// dataBackupSound hands it back), then the file.
std::string restoreRefusedMessage(const char* refused, CopyFault fault, const std::string& concerned);

class BackupRestoreForm : public form::Form {
 public:
  BackupRestoreForm(const form::FormSpec& spec, const BackupSet& set, QWidget* owner);

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;

  bool Fnc_SetTab();
  bool Fnc_SetFKeyDisp();
  void Command1_Click(int index);
  bool Fnc_BackUp();
  bool Fnc_Restore();

 private:
  void browse(int box);
  bool backupPageShown() const;
  const BackupSet& set_;
};

class SFrm_Sub04 : public BackupRestoreForm {
 public:
  explicit SFrm_Sub04(QWidget* owner = nullptr);
  static void open(QWidget* owner);
};

class SFrm_Sub12 : public BackupRestoreForm {
 public:
  explicit SFrm_Sub12(QWidget* owner = nullptr);
  static void open(QWidget* owner);
};
