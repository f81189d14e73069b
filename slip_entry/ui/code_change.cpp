#include "slip_entry/ui/code_change.h"

#include <array>

#include "common/foundation/filesets.h"
#include "common/foundation/fileio.h"
#include "common/foundation/keyfilter.h"
#include "common/foundation/keys.h"
#include "common/foundation/numfmt.h"
#include "common/foundation/records_kanri.h"
#include "common/foundation/records_slip.h"
#include "common/foundation/slots.h"
#include "common/index/engine.h"
#include "common/index/index_records.h"
#include "common/index/search.h"
#include "common/index/search_procs.h"
#include "platform/core/msgbox.h"
#include "platform/gui/vkeys.h"
#include "slip_entry/core/slip_index.h"
#include "slip_entry/core/slip_journal.h"
#include "slip_entry/core/slip_save.h"

namespace {

using form::Control;
using form::Kind;
using plat::MsgIcon;

constexpr form::FormSpec kForm{
    .name = "SFrm_CodeChange",
    .caption = "自社伝票№変更",
    .width = 4335,
    .height = 1935,
    .border = form::Border::FixedDialog,
    .showInTaskbar = false,
    .keyPreview = true,
    .position = form::StartPosition::CenterOwner,
};

const std::array<Control, 7> kControls{{
    {.name = "Label1", .index = 0, .kind = Kind::Label, .rect = {120, 165, 1695, 255}, .text = "旧自社伝票№(&O):",
     .tabIndex = 0},
    {.name = "Label1", .index = 1, .kind = Kind::Label, .rect = {120, 585, 1695, 255}, .text = "新自社伝票№(&N):",
     .tabIndex = 1},
    {.name = "Text1", .index = 0, .kind = Kind::TextBox, .rect = {1860, 120, 2310, 315}, .maxBytes = 8,
     .tabIndex = 2},
    {.name = "Text1", .index = 1, .kind = Kind::TextBox, .rect = {1860, 540, 2310, 315},
     .tip = "新しい自社伝票№を入力します。", .maxBytes = 8, .tabIndex = 3},
    {.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {840, 1050, 1575, 375}, .text = "登録",
     .tip = "自社伝票№を変更します。", .tabIndex = 4},
    {.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {2595, 1050, 1575, 375}, .text = "戻る",
     .tip = "前の画面に戻ります。", .tabIndex = 5},
    {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 300}},
}};

constexpr char kMsgSameNo[] = "同じ番号です。";
constexpr char kMsgNoInput[] = "変更番号を入力して下さい。";
constexpr char kMsgChangedAlready[] = "変更のコードが既に変更されています。";
constexpr char kMsgDuplicate[] = "同一自社伝票№が存在します。";
constexpr char kMsgChanged[] = "変更しました。";
constexpr char kMsgFailed[] = "変更に失敗しました。";

constexpr int kDigits = 3;  // character kind of the number boxes: half-width digits

std::string trimmed(const QString& s) { return Fnc_CutAtNulAndTrim(s.toStdString(), 1); }

// The own number of a header as the window shows it.
std::string ownNumber(const Typ_DenpyoHead& h) { return denpyoNoShown(h.DenpyoNo, h.DenpyoNoText, Gbl_DenpyoNoKind); }

bool allDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The slip write lock, taken through the management file's write handle, and the write bank of the
// slip tables, through which everything under the lock reads and writes; released on every path.
class Writing {
 public:
  ~Writing() {
    if (locked_) {
      std::int16_t err = 0;
      Fnc_RecordUnlock(Gbl_FileNo[kKanriWrite], KanriRec_Denpyo, err);
    }
    Fnc_CloseDenpyoWriteFiles();
    Fnc_CloseKanriWriteFile();
  }
  bool begin() {
    if (!Fnc_OpenKanriWriteFile() || !Fnc_OpenDenpyoWriteFiles()) return false;
    std::int16_t err = 0;
    locked_ = Fnc_RecordLock(Gbl_FileNo[kKanriWrite], KanriRec_Denpyo, err);
    return locked_;
  }
  static constexpr int kKanriWrite = SLOT_WRITE + SLOT_KANRI;

 private:
  bool locked_ = false;
};

// Moves the slip's entry of table 0 to where its new key belongs. Inside one block, away from its
// first and last place, the entries in between shift by one and the entry is written at its new
// place; elsewhere the directory's keys or another block are concerned, and the engine takes the
// entry out and puts it in again, which keeps the directory and the counters in step.
bool moveEntry(std::int32_t recNo, const StoredEntry& stored, const Typ_DenpyoSearch& entry, RetryRule& rule) {
  const idx::Table table = idx::slipTable(0, true);
  const std::string bytes = codec::encode(entry);
  const std::int64_t p = stored.pos;
  std::int64_t q = 0;
  std::int32_t b = 0;
  idx::Block block;
  if (!Fnc_SearchBinaryFind(0, Fnc_CutAtNulAndTrim(entry.KeyText, 1), q, 0)) return false;
  if (q > p) --q;  // the entry leaves its old place
  if (!Fnc_SearchFindBlockByPos(0, p, b, 1) || b == 0 || !idx::readBlock(table, b, block)) return false;
  const auto inside = [&](std::int64_t pos) { return pos > block.startPos && pos < block.endPos; };
  if (!inside(p) || !inside(q)) return idx::put(table, bytes);
  if (q != p && !Fnc_SearchMoveRun(0, p, q)) return false;
  const std::int16_t entries = Gbl_FileNo[SLOT_WRITE + SLOT_DHEADS1];
  const std::int16_t mirror = Gbl_FileNo[SLOT_WRITE + SLOT_DHEADS1M];
  const std::int32_t at = static_cast<std::int32_t>(q);
  return rule.put(entries, q, bytes.data(), bytes.size()) == 0 && rule.put(mirror, recNo, &at, sizeof at) == 0;
}

}  // namespace

CodeChangeOutcome Fnc_ChangeDenpyoNo(std::int32_t recNo, const std::string& oldNo, const std::string& newNo) {
  const std::optional<std::int64_t> value = digitsValue(newNo);
  if (recNo <= 0 || !allDigits(newNo) || !value) return CodeChangeOutcome::Failed;
  // Plain numbers are compared and stored without leading zeros: 0012 is the number 12.
  const std::string number = Gbl_DenpyoNoKind == 0 ? std::to_string(*value) : newNo;
  // Both checks run under the lock, so that no save of another PC comes between them and the writes.
  Writing writing;
  if (!writing.begin()) return CodeChangeOutcome::Failed;
  // Through the crash-safe write path, as every slip writer: planned, journaled, then written.
  journal::Writer journal(slipJournalSet());
  switch (journal.begin()) {
    case journal::Status::Ok: break;
    // The write the journal held may be half in the slip files: the clerk is sent to the rebuild, as
    // a save or a deletion that meets it sends them.
    case journal::Status::Damaged: return CodeChangeOutcome::JournalDamaged;
    default: return CodeChangeOutcome::Failed;
  }
  // Another slip, live or deleted, with the number: two entries of one key would make the number
  // call up either.
  DenpyoHits hits;
  std::int32_t count = 0;
  if (!Fnc_SearchDenpyo(0, 1, 0, number, hits, count, 0))
    return idx::lastFault() == idx::Fault::Damaged ? CodeChangeOutcome::KeysDamaged : CodeChangeOutcome::Failed;
  if (count > 0) return CodeChangeOutcome::Duplicate;
  RetryRule rule;
  Typ_Kanri denpyo;
  if (records::readAt(Writing::kKanriWrite, KanriRec_Denpyo, denpyo, rule) != 0) return CodeChangeOutcome::Failed;
  if (recNo > denpyo.Value1[kDenpyoHeadCount]) return CodeChangeOutcome::Failed;
  Typ_DenpyoHead head;
  if (records::readAt(SLOT_DHEAD, recNo, head, rule) != 0) return CodeChangeOutcome::Failed;
  // Another PC renumbered or deleted the slip since the dialog opened.
  if (head.DelFlag != 0 || ownNumber(head) != oldNo) return CodeChangeOutcome::ChangedAlready;

  const idx::Table table0 = idx::slipTable(0, true);
  StoredEntry stored;
  if (!findStoredEntry(table0, recNo, stored))
    return stored.damaged ? CodeChangeOutcome::KeysDamaged : CodeChangeOutcome::Failed;
  if (!stored.found) return CodeChangeOutcome::Failed;

  head.DenpyoNo = Currency::fromUnits(*value);
  head.DenpyoNoText = number;
  auto entry = codec::decoded<Typ_DenpyoSearch>(stored.bytes);
  entry.KeyText = denpyoKeyText(0, head, Gbl_DenpyoNoKind);
  entry.DenpyoNo = head.DenpyoNo;
  // The entry first: a move the engine refuses leaves the slip as it was.
  if (!moveEntry(recNo, stored, entry, rule)) return CodeChangeOutcome::Failed;
  if (records::writeAt(SLOT_DHEAD, recNo, head, rule) != 0) return CodeChangeOutcome::Failed;
  return journal.commit() ? CodeChangeOutcome::Changed : CodeChangeOutcome::Failed;
}

SFrm_CodeChange::SFrm_CodeChange(QWidget* owner) : Form(kForm, owner) {
  build(kControls);
  on("Command1").click = [this](int i) { Command1_Click(i); };
  on("Text1").keyDown = [this](int, int& keyCode, int) {
    if (keyCode == plat::vk::Return) setFocusTo(u"Command1", 0);
  };
  on("Text1").keyPress = [](int, int& keyAscii) {
    // Enter is dropped too, so that it does not beep.
    if (!Fnc_InputCodeCheck(kDigits, static_cast<std::int16_t>(keyAscii)) || keyAscii == plat::vk::Return)
      keyAscii = 0;
  };
}

void SFrm_CodeChange::Form_Load() {
  Typ_DenpyoHead head;
  if (Gbl_CodeChangeRecodeNo > 0 && records::readAt(SLOT_DHEAD, Gbl_CodeChangeRecodeNo, head)) oldNo_ = ownNumber(head);
  Fnc_SetFKeyDisp();
  setText(u"Text1", 0, QString::fromStdString(oldNo_));
  find(u"Text1", 0)->setEnabled(false);
}

bool SFrm_CodeChange::Fnc_SetFKeyDisp() {
  setText(u"Command1", 0, QString::fromStdString(Fnc_FKeyCaption("登録", Gbl_FKey, kFKeyRegister)));
  setText(u"Command1", 1, QString::fromStdString(Fnc_FKeyCaption("戻る", Gbl_FKey, kFKeyClose)));
  return true;
}

// The save key confirms and the close key goes back; a key that is also one of the other entries
// does neither.
void SFrm_CodeChange::Form_KeyDown(int& keyCode, int) {
  switch (Fnc_FindFKeyEntry(Gbl_FKey, keyCode,
                            {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyNew, kFKeySearch, kFKeyPrev, kFKeyNext,
                             kFKeyRegister, kFKeyClose})) {
    case kFKeyRegister: Command1_Click(0); break;
    case kFKeyClose: Command1_Click(1); break;
    default: break;
  }
}

void SFrm_CodeChange::Command1_Click(int index) {
  if (running_) return;
  if (index == 1) {
    unload();
    return;
  }
  const std::string oldText = trimmed(text(u"Text1", 0));
  const std::string newText = trimmed(text(u"Text1", 1));
  if (oldText == newText) {
    plat::msgBox(kMsgSameNo, MsgIcon::Exclamation);
    return;
  }
  // A plain own number of 0 is no number: the slip could not be called up by it.
  if (newText.empty() || (Gbl_DenpyoNoKind == 0 && newText.find_first_not_of('0') == std::string::npos)) {
    plat::msgBox(kMsgNoInput, MsgIcon::Exclamation);
    return;
  }
  running_ = true;
  Fnc_ChangeNo();
  running_ = false;
  Gbl_CodeChangeDone = true;
  unload();
}

bool SFrm_CodeChange::Fnc_ChangeNo() {
  const CodeChangeOutcome outcome =
      Fnc_ChangeDenpyoNo(Gbl_CodeChangeRecodeNo, oldNo_, trimmed(text(u"Text1", 1)));
  switch (outcome) {
    case CodeChangeOutcome::Changed: plat::msgBox(kMsgChanged, MsgIcon::Information); return true;
    case CodeChangeOutcome::ChangedAlready: plat::msgBox(kMsgChangedAlready, MsgIcon::Exclamation); break;
    case CodeChangeOutcome::Duplicate: plat::msgBox(kMsgDuplicate, MsgIcon::Exclamation); break;
    case CodeChangeOutcome::Failed: plat::msgBox(kMsgFailed, MsgIcon::Critical); break;
    case CodeChangeOutcome::JournalDamaged: plat::msgBox(slipjournal::kMsgJournalDamaged, MsgIcon::Critical); break;
    // As a save that meets the damage: the clerk is sent to the key rebuild, after which the same
    // change goes through.
    case CodeChangeOutcome::KeysDamaged: tellDamagedSearchKeys(); break;
  }
  return false;
}
