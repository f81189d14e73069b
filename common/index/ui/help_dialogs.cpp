#include "common/index/ui/help_dialogs.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <array>
#include <limits>

#include "common/foundation/datetime.h"
#include "common/foundation/fileio.h"
#include "common/foundation/keys.h"
#include "common/index/search.h"
#include "platform/core/msgbox.h"
#include "platform/gui/controls.h"
#include "platform/gui/vkeys.h"

std::int16_t Gbl_HelpSelected = 0;
std::int32_t Gbl_HelpRecodeNo = 0;
std::int16_t Gbl_TokuisakiHelpKind = 0;
std::int16_t Gbl_DenpyoHelpKind = 0;
std::int16_t Gbl_SyouhinHelpKind = 0;
std::int16_t Gbl_TokuisakiHelpMode = 0;

namespace {

using form::Kind;

constexpr int kMaxRows = 100;
constexpr std::int32_t kFromText = 2;  // match mode: from the text onward
constexpr char kMsgNotFound[] = "検索データが見つかりません。";
const form::Font kListFont{.face = "ＭＳ ゴシック", .size = 9.75};

// The classic system font is 8 pixels wide on average; a quarter of it is the unit the widths
// are given in.
constexpr std::int64_t kDialogBaseUnit = 8 / 4;

QString q(const std::string& s) { return QString::fromStdString(s); }

form::FormSpec dialogSpec(const char* name, const char* caption, int width, int height, form::Font font = {}) {
  return form::FormSpec{.name = name,
                        .caption = caption,
                        .width = width,
                        .height = height,
                        .border = form::Border::FixedDialog,
                        .minButton = false,
                        .maxButton = false,
                        .showInTaskbar = false,
                        .keyPreview = true,
                        .position = form::StartPosition::CenterOwner,
                        .font = font};
}

}  // namespace

bool Fnc_SetListTabStops(QListWidget* list, int count, const std::vector<std::int32_t>& widths) {
  if (!list || count < 0 || static_cast<std::size_t>(count) > widths.size()) return false;
  // A list's dialog units are quarters of its own font's average character width, measured as
  // Windows measures it.
  const std::int64_t avg = form::averageCharWidth(list->font());
  std::vector<int> pixels;
  for (int i = 0; i < count; ++i) {
    const std::int64_t units = std::int64_t{widths[static_cast<std::size_t>(i)]} * kDialogBaseUnit;
    if (units > std::numeric_limits<std::int32_t>::max() || units < std::numeric_limits<std::int32_t>::min())
      return false;
    const std::int64_t px = units * avg / 4;
    if (px > std::numeric_limits<int>::max() || px < 0) return false;
    pixels.push_back(static_cast<int>(px));
  }
  form::setListTabStops(list, pixels);
  list->viewport()->update();
  return true;
}

// ---- the shared part ----

HelpDialogBase::HelpDialogBase(const Layout& l, QWidget* owner) : Form(l.spec, owner) {
  const std::array<form::Control, 5> controls{{
      {.name = "Combo1",
       .kind = Kind::ComboBoxList,
       .rect = l.combo,
       .tip = "検索種類を選択します。",
       .font = l.inputFont,
       .tabIndex = l.tabCombo,
       .label = "検索種類"},
      {.name = "Text1",
       .kind = Kind::TextBox,
       .rect = l.text,
       .tip = "検索する文字列を入力します。",
       .font = l.inputFont,
       .tabIndex = l.tabText,
       // No caption stands beside the drop-down, the box and the list: a clerk reads them as the
       // search kind, the search text and the dialog's list.
       .label = "検索文字列"},
      {.name = "Command1",
       .kind = Kind::CommandButton,
       .rect = l.button,
       .text = "検索",
       .tip = "データを検索します。",
       .tabIndex = l.tabButton},
      {.name = "List1",
       .kind = Kind::ListBox,
       .rect = l.list,
       .tip = "一覧表から選択します。",
       .font = kListFont,
       .tabIndex = l.tabList,
       .label = l.spec.caption},
      {.name = "StatusBar1", .kind = Kind::StatusBar, .rect = {0, 0, 0, 345}},
  }};
  build(controls);
  setHighlightFocus(false);

  on("Combo1").click = [this](int) {
    const int i = ctl<QComboBox>(u"Combo1")->currentIndex();
    if (i >= 0) rememberedKind() = static_cast<std::int16_t>(i);
  };
  on("Combo1").keyDown = [this](int, int& key, int) {
    if (key == plat::vk::Return) setFocusTo(u"Text1");
  };
  on("Text1").gotFocus = [this](int) { ctl<QLineEdit>(u"Text1")->selectAll(); };
  on("Text1").keyDown = [this](int, int& key, int) {
    auto* box = ctl<QLineEdit>(u"Text1");
    if (key == plat::vk::Down && list()->count() > 0) {
      setFocusTo(u"List1");
      key = 0;
    } else if (key == plat::vk::Left && !box->hasSelectedText() && box->cursorPosition() == 0) {
      setFocusTo(u"Combo1");
    }
  };
  on("Text1").keyPress = [this](int, int& ascii) {
    if (ascii != plat::vk::Return) return;
    ascii = 0;
    search();
  };
  on("Command1").click = [this](int) { search(); };
  on("List1").keyDown = [this](int, int& key, int) {
    if (key == plat::vk::Up && list()->currentRow() == 0) {
      setFocusTo(u"Text1");
      key = 0;
    }
  };
  on("List1").keyPress = [this](int, int& ascii) {
    if (ascii != plat::vk::Return) return;
    ascii = 0;
    choose();
  };
  on("List1").dblClick = [this](int) { choose(); };
}

QListWidget* HelpDialogBase::list() const { return ctl<QListWidget>(u"List1"); }

void HelpDialogBase::setTabStops(std::initializer_list<std::int32_t> widths) {
  std::vector<std::int32_t> doubled;
  for (std::int32_t w : widths) doubled.push_back(w * 2);
  Fnc_SetListTabStops(list(), static_cast<int>(doubled.size()), doubled);
}

void HelpDialogBase::nameKeyColumn(int kind) {
  // No head stands above the list: the kind chosen in the drop-down is what names its first column
  // for a sighted clerk, the key searched by; the names after it read as names.
  const QStringList k = kinds();
  form::nameRowsByHeads(list(), QStringList{kind >= 0 && kind < k.size() ? k[kind] : QString()});
}

void HelpDialogBase::Form_Load() {
  // Filling the list selects its first row, which counts as a choice of kind: read the kind first.
  const int kind = rememberedKind();
  auto* combo = ctl<QComboBox>(u"Combo1");
  combo->clear();
  combo->addItems(kinds());
  combo->setCurrentIndex(kind >= 0 && kind < combo->count() ? kind : 0);
  setFocusTo(u"Text1");  // the first in the Tab order
}

void HelpDialogBase::Form_KeyDown(int& keyCode, int) {
  // A key that closed the dialog may come back from the parents of the control it was meant for.
  if (!isLoaded()) return;
  switch (Fnc_FindFKeyEntry(
      Gbl_FKey, keyCode,
      {kFKeyDelete, kFKeyList, kFKeyPrint, kFKeyNew, kFKeyRegister, kFKeySearch, kFKeyPrev, kFKeyNext, kFKeyClose})) {
    case kFKeySearch:
      search();
      break;
    case kFKeyClose:
      unload();
      break;
    default:
      break;
  }
}

bool HelpDialogBase::Fnc_SelectListData() {
  QListWidget* l = list();
  const int row = l->currentRow();
  if (row < 0 || row >= l->count()) return false;
  Gbl_HelpRecodeNo = form::itemData(l, row);
  Gbl_HelpSelected = -1;
  return true;
}

void HelpDialogBase::addRow(const QString& text, std::int32_t recNo) {
  if (!lostHit(recNo)) form::addItem(list(), text, recNo);
}

bool HelpDialogBase::lostHit(std::int32_t recNo) {
  if (recNo >= 1) return false;
  lostHits_ = true;
  return true;
}

void HelpDialogBase::search() {
  const int kind = ctl<QComboBox>(u"Combo1")->currentIndex();
  lostHits_ = false;
  if (!fillList(kind, q(Fnc_CutAtNulAndTrim(text(u"Text1").toStdString(), 1)))) {
    // A damaged table is not "no hits": the list keeps what it showed, and the clerk learns what
    // mends it.
    if (reportDamagedSearchKeys()) {
      setFocusTo(u"Text1");
      return;
    }
    list()->clear();
    plat::msgBox(kMsgNotFound, plat::MsgIcon::Exclamation);
    setFocusTo(u"Text1");
    return;
  }
  if (lostHits_ && list()->count() == 0) {
    tellDamagedSearchKeys();
    setFocusTo(u"Text1");
    return;
  }
  setFocusTo(u"List1");
  list()->setCurrentRow(0);
  // A search that met damage after some hits lists those hits; said alone, they would read as all
  // the entries from the text onward.
  if (!reportDamagedSearchKeys() && lostHits_) tellDamagedSearchKeys();
}

void HelpDialogBase::choose() {
  Fnc_SelectListData();
  unload();
}

// ---- customers ----

namespace {
const HelpDialogBase::Layout kTokuisakiLayout{
    .spec = dialogSpec("SFrm_TokuisakiHELP", "得意先一覧", 6645, 3405),
    .combo = {60, 120, 1575, 300},
    .text = {1740, 120, 4155, 315},
    .button = {6000, 120, 615, 315},
    .list = {60, 540, 6555, 2400},
    .tabCombo = 3,
    .tabText = 0,
    .tabButton = 2,
    .tabList = 1,
};
}  // namespace

SFrm_TokuisakiHELP::SFrm_TokuisakiHELP(QWidget* owner) : HelpDialogBase(kTokuisakiLayout, owner) {}

QStringList SFrm_TokuisakiHELP::kinds() const {
  if (Gbl_TokuisakiHelpMode == 1) return {"得意先№", "社名リスト", "店名"};
  return {"得意先№", "社名", "店名"};
}

std::int16_t& SFrm_TokuisakiHELP::rememberedKind() const { return Gbl_TokuisakiHelpKind; }

bool SFrm_TokuisakiHELP::fillList(int kind, const QString& text) {
  LedgerHits hits;
  std::int32_t count = 0;
  Fnc_SearchTokuisaki(static_cast<std::int16_t>(kind), kMaxRows, kFromText, text.toStdString(), hits, count);
  if (count == 0) return false;
  list()->clear();
  setTabStops({kind == 0 ? 10 : 22});
  if (Gbl_TokuisakiHelpMode == 1 && kind == 1) {
    // The hits come in company-name order: one row per company, with its first customer.
    form::nameRowsByHeads(list(), QStringList());
    std::string previous;
    for (std::int32_t i = 0; i < count; ++i) {
      if (lostHit(hits.recNos[i]) || hits.keyTexts[i] == previous) continue;
      previous = hits.keyTexts[i];
      form::addItem(list(), q(previous), hits.recNos[i]);
    }
  } else {
    nameKeyColumn(kind);
    for (std::int32_t i = 0; i < count; ++i) addRow(q(hits.keyTexts[i] + "\t" + hits.names[i]), hits.recNos[i]);
  }
  return true;
}

// ---- slips ----

namespace {
const HelpDialogBase::Layout kDenpyoLayout{
    .spec = dialogSpec("SFrm_DenpyoHELP", "伝票一覧", 6375, 3480),
    .combo = {60, 240, 1575, 300},
    .text = {1740, 240, 3855, 315},
    .button = {5700, 240, 615, 315},
    .list = {60, 660, 6255, 2400},
    .tabCombo = 3,
    .tabText = 0,
    .tabButton = 1,
    .tabList = 2,
};

// The key column of a slip row: own numbers right-aligned in 8 characters (a longer one keeps its
// last 8), partner numbers as they are, dates as yyyy/mm/dd.
QString slipKeyColumn(int kind, const std::string& key) {
  if (kind == 0) return q(key).rightJustified(8, u' ').right(8);
  if (kind == 1) return q(key);
  std::string date;
  Fnc_CreateDateTime(key, date, 1);
  return q(date);
}
}  // namespace

SFrm_DenpyoHELP::SFrm_DenpyoHELP(QWidget* owner) : HelpDialogBase(kDenpyoLayout, owner) {}

QStringList SFrm_DenpyoHELP::kinds() const { return {"自社伝票№", "相手先伝票№", "発注日", "納品日"}; }

std::int16_t& SFrm_DenpyoHELP::rememberedKind() const { return Gbl_DenpyoHelpKind; }

bool SFrm_DenpyoHELP::fillList(int kind, const QString& text) {
  std::string sought = text.toStdString();
  if (kind == 2 || kind == 3) {
    // A typed date in any short form, compared with the tables' YYYYMMDD keys.
    std::string date;
    Fnc_CreateDateTime(sought, date, 1);
    if (!date.empty()) sought = QString::fromStdString(date).remove(u'/').toStdString();
  }
  DenpyoHits hits;
  std::int32_t count = 0;
  if (kind < 0 || kind > 3) return false;  // table 4 is not offered here
  Fnc_SearchDenpyo(static_cast<std::int16_t>(kind), kMaxRows, kFromText, sought, hits, count, 1);
  if (count == 0) return false;
  list()->clear();
  switch (kind) {
    case 0:
      setTabStops({10, 32});
      break;
    case 1:
      setTabStops({13, 35});
      break;
    default:
      setTabStops({12, 34});
      break;
  }
  nameKeyColumn(kind);
  for (std::int32_t i = 0; i < count; ++i)
    addRow(slipKeyColumn(kind, hits.keyTexts[i]) + "\t" + q(hits.companyNames[i]) + "\t" + q(hits.shopNames[i]),
           hits.recNos[i]);
  return true;
}

// ---- products ----

namespace {
const HelpDialogBase::Layout kSyouhinLayout{
    .spec = dialogSpec("SFrm_SyouhinHELP", "商品一覧", 7095, 3495, {.face = "ＭＳ Ｐゴシック", .size = 9.75}),
    .combo = {60, 210, 1815, 315},
    .text = {1980, 210, 4275, 315},
    .button = {6360, 210, 615, 315},
    .list = {60, 630, 6975, 2400},
    .tabCombo = 1,
    .tabText = 0,
    .tabButton = 3,
    .tabList = 2,
    .inputFont = kListFont,
};
}  // namespace

SFrm_SyouhinHELP::SFrm_SyouhinHELP(QWidget* owner) : HelpDialogBase(kSyouhinLayout, owner) {}

QStringList SFrm_SyouhinHELP::kinds() const { return {"商品№", "商品コード1", "商品コード2", "品名"}; }

std::int16_t& SFrm_SyouhinHELP::rememberedKind() const { return Gbl_SyouhinHelpKind; }

bool SFrm_SyouhinHELP::fillList(int kind, const QString& text) {
  LedgerHits hits;
  std::int32_t count = 0;
  Fnc_SearchSyouhin(static_cast<std::int16_t>(kind), kMaxRows, kFromText, text.toStdString(), hits, count);
  if (count == 0) return false;
  list()->clear();
  setTabStops({kind == 0 ? 10 : (kind == 3 ? 27 : 15)});
  nameKeyColumn(kind);
  for (std::int32_t i = 0; i < count; ++i) addRow(q(hits.keyTexts[i] + "\t" + hits.names[i]), hits.recNos[i]);
  return true;
}
