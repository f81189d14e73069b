/*
 * Edits the company's printed lines in one column of boxes built from a table. Loading keeps two
 * copies of each line, the record as read and the text as the box showed it; registering compares
 * the box with the second to decide whether the first goes back untouched or with new text. The
 * writes run inside one invoice::writeLayout call, and the copies move on only after it has
 * committed.
 */
#include "invoice/app/own_company_window.h"

#include <QLineEdit>
#include <array>

#include "common/foundation/fileio.h"
#include "invoice/default_layout.h"
#include "invoice/layout_journal.h"
#include "invoice/layout_store.h"
#include "invoice/ui/print_image_window.h"
#include "invoice/ui/window_keys.h"
#include "platform/gui/vkeys.h"

namespace {

using form::Control;
using form::Kind;

// Must equal the size of stored_ and shown_ in the header; Fnc_WriteData copies between arrays of
// both sizes.
constexpr int kLines = 15;
constexpr int kRowTop = 120, kRowStep = 390, kBoxLeft = 2400;
// The last label takes two lines: its row stands lower.
constexpr int kLastRowDrop = 180;
// The height comes to 120 + 15 * 390 + 180 + 1140 = 7290.
constexpr form::FormSpec kForm =
    invoice::settingsSpec("SFrm_JisyaInfo", "自社情報設定", 10560, kRowTop + kLines * kRowStep + kLastRowDrop + 1140);

struct LineSpec {
  const char* label;
  const char* tip;
  int bytes;
};
constexpr char kBankTip[] = "お振込み銀行の情報を入力します。(銀行名、名義種類、口座番号)";
constexpr char kMessageTip[] = "請求書に印刷するメッセージを入力します。";
// The position is the record offset: entry i belongs to record kOwnCompanyFirstRecord + i, so
// reordering the entries would put texts under the wrong labels.
constexpr std::array<LineSpec, kLines> kLineSpecs{{
    {"郵便番号(&Y):", "郵便番号を入力します。", 15},
    {"住所(&J):", "住所を入力します。", 100},
    {"名称(&N):", "正式名称を入力します。", 100},
    {"電話番号(&T):", "電話番号を入力します。", 50},
    {"FAX番号(&F):", "FAX番号を入力します。", 50},
    {"取引先銀行1(&A):", kBankTip, 100},
    {"取引先銀行2(&B):", kBankTip, 100},
    {"取引先銀行3(&C):", kBankTip, 100},
    {"取引先銀行4(&D):", kBankTip, 100},
    {"取引先銀行5(&E):", kBankTip, 100},
    {"メッセージ1(&O):", kMessageTip, 100},
    {"メッセージ2(&P):", kMessageTip, 100},
    {"メッセージ3(&Q):", kMessageTip, 100},
    {"メッセージ4(&R):", kMessageTip, 100},
    {"メッセージ\n[2枚目以降](&T):", "請求書(2枚目以降)に印刷するメッセージを入力します。", 100},
}};

std::vector<Control> controls() {
  std::vector<Control> out;
  for (int i = 0; i < kLines; ++i) {
    const LineSpec& s = kLineSpecs[static_cast<std::size_t>(i)];
    const bool twoLines = i == kLines - 1;
    // Row 13 stands at 120 + 13 * 390 = 5190 and its box ends at 5520. The last row stands at 5580
    // + 180 = 5760, so its taller label can start at 5640 without touching the row above.
    const int top = kRowTop + i * kRowStep + (twoLines ? kLastRowDrop : 0);
    out.push_back({.name = "Label1", .index = i, .kind = Kind::Label,
                   .rect = {120, twoLines ? top - 120 : top + 45, kBoxLeft - 180, twoLines ? 480 : 255},
                   .text = s.label, .tabIndex = 2 * i});
    out.push_back({.name = "Text1", .index = i, .kind = Kind::TextBox, .rect = {kBoxLeft, top, 8040, 330},
                   .tip = s.tip, .maxBytes = s.bytes, .tabIndex = 2 * i + 1});
  }
  // Gives 6330; buttons 435 high end at 6765, above the status bar at 7290 - 360 = 6930.
  const int buttons = kRowTop + kLines * kRowStep + kLastRowDrop + 180;
  out.push_back({.name = "Command1", .index = 2, .kind = Kind::CommandButton, .rect = {120, buttons, 2400, 435},
                 .text = "レイアウトイメージ(&S)", .tip = "登録されている内容のレイアウトイメージを表示します。",
                 .tabIndex = 2 * kLines});
  out.push_back({.name = "Command1", .index = 0, .kind = Kind::CommandButton, .rect = {6840, buttons, 1740, 435},
                 .text = "登録", .tip = invoice::kTipRegister, .tabIndex = 2 * kLines + 1});
  out.push_back({.name = "Command1", .index = 1, .kind = Kind::CommandButton, .rect = {8700, buttons, 1740, 435},
                 .text = "戻る", .tip = invoice::kTipBack, .tabIndex = 2 * kLines + 2});
  out.push_back({.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, kForm.height - 360, kForm.width, 360}});
  return out;
}

}  // namespace

std::function<void(QWidget*)> SFrm_JisyaInfo::openPreview = [](QWidget* owner) { SFrm_PrintImage::open(owner); };

SFrm_JisyaInfo::SFrm_JisyaInfo(QWidget* owner) : SettingsWindow(kForm, owner) {
  const auto table = controls();
  build(table);
  invoice::takeAccessKeys(this);
  on("Text1").gotFocus = [this](int i) { ctl<QLineEdit>(u"Text1", i)->selectAll(); };
  on("Text1").keyPress = [](int, int& key) {
    // The move to the next line is made in keyDown; here the character of Enter is only dropped.
    if (key == 13) key = 0;
  };
  on("Text1").keyDown = [this](int i, int& key, int shift) {
    if (shift != 0) return;
    // On the last line Enter and Down are not consumed and keep their usual handling.
    if ((key == plat::vk::Return || key == plat::vk::Down) && i < kLines - 1) {
      setFocusTo(u"Text1", i + 1);
      key = 0;
    } else if (key == plat::vk::Up && i > 0) {
      setFocusTo(u"Text1", i - 1);
      key = 0;
    }
  };
}

void SFrm_JisyaInfo::open(QWidget* owner) {
  SFrm_JisyaInfo w(owner);
  w.showModal();
}

void SFrm_JisyaInfo::Form_Load() {
  Fnc_ReadJisyaInfo();
  Fnc_SetFKeyDisp();
}

bool SFrm_JisyaInfo::Fnc_ReadJisyaInfo() {
  bool ok = true;
  for (int i = 0; i < kLines; ++i) {
    Typ_PrintText& t = stored_[static_cast<std::size_t>(i)];
    // The read stands before "&& ok", so one failure does not skip the reads that follow.
    ok = Fnc_ReadSeikyuText(invoice::kOwnCompanyFirstRecord + i, t) && ok;
    setText(u"Text1", i, QString::fromStdString(Fnc_CutAtNulAndTrim(t.Text, 3)));
    // Taken back from the box, not from the record: if the box alters the text, that does not
    // count as an edit by the clerk.
    shown_[static_cast<std::size_t>(i)] = text(u"Text1", i);
  }
  return ok;
}

bool SFrm_JisyaInfo::Fnc_WriteData() {
  // The fifteen lines as one change. A line another program holds is left out and reported, the
  // others are registered; what the window holds as stored follows only lines the change made.
  std::array<Typ_PrintText, kLines> stored = stored_;
  std::array<bool, kLines> written{};
  const bool committed = invoice::writeLayout([&] {
    for (int i = 0; i < kLines; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      if (text(u"Text1", i) != shown_[k]) stored[k].Text = Fnc_CutAtNulAndTrim(text(u"Text1", i).toStdString(), 3);
      // The result is kept per line, and the block returns true regardless, so one failed line
      // does not hold back the others.
      written[k] = Fnc_WriteSeikyuText(invoice::kOwnCompanyFirstRecord + i, stored[k]);
    }
    return true;
  });
  if (!committed) return false;
  bool all = true;
  for (int i = 0; i < kLines; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    all = all && written[k];
    // A failed line keeps its old shown_ text, so the next registering still sees it as changed.
    if (!written[k]) continue;
    stored_[k] = stored[k];
    shown_[k] = text(u"Text1", i);
  }
  return all;
}

// Buttons 0 and 1 are handled by the base class and do not arrive here.
void SFrm_JisyaInfo::otherButton(int index) {
  if (index == 2) openPreview(this);
}
