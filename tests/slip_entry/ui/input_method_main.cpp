// The slip window under a real input method, fcitx5 or ibus (the first argument: "fcitx5" or
// "ibus"): a virtual X server, a D-Bus session bus and the input method with the Japanese engine
// anthy, all private to this test; the window on the xcb platform with the input method's Qt
// frontend, driven by real clicks and keys through the X server (xdotool), so that the keys pass
// the input method as a clerk's do. fcitx5-remote and ibus read what the input method was told.
// The engine is anthy (tests/support/input_method_desktop.h says why).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLibraryInfo>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/form.h"
#include "platform/gui/ime.h"
#include "slip_entry/ui/form_tables.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"
#include "tests/support/child.h"
#include "tests/support/input_method_desktop.h"

using namespace tarnwick;
using testsupport::runCommand;

namespace {

std::string g_skip;  // what the machine lacks for the input-method desktop
bool g_ibus = false;  // the input method of this run

// What fcitx5 says of the input context in use: "2" on, "1" off.
std::string imState() { return runCommand({"fcitx5-remote"}).value_or("(no answer)"); }
void imOn() { runCommand({"fcitx5-remote", "-o"}); }

// The input method's state once the window has settled; fcitx5 hears of the focus and of the
// switch by D-Bus, so the state is read until it holds the expected value or the patience given
// another process passes (the input method is one, answering late on a loaded machine).
std::string settledState(const std::string& expected) {
  std::string now;
  processUntil([&] { return (now = imState()) == expected; }, testsupport::kPatienceMs);
  return now;
}

void xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_TRUE(runCommand(argv)) << argv[1];
  QApplication::processEvents();
}
void click(QWidget* w) {
  const QPoint at = w->mapToGlobal(w->rect().center());
  xdo({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
  EXPECT_TRUE(processUntil([&] { return w->hasFocus(); })) << w->objectName().toStdString();
}
void keys(const std::string& text) { xdo({"type", "--delay", "30", text}); }
void key(const std::string& name) { xdo({"key", name}); }
bool textBecomes(QLineEdit* box, const QString& text) {
  return processUntil([&] { return box->text() == text; }, testsupport::kPatienceMs);
}

// The slip the tester keyed: 社・店コード 1234 and 発注日 20261210 in the header, 数量 12, 原単価 62.25
// and 売単価 98 on line 1, every one of these boxes of IME mode 0, so that the input method stays as
// the hiragana box before them left it: on, or switched off by the clerk. `settle` waits until the
// hiragana box has switched the input method on, then switches it off when told. Return ends each
// composition, committing it; the slip is saved with F7 and read back from the files.
void keyTheTestersSlip(SFrm_Main& w, testsupport::MessageBoxRecorder& boxes, bool on,
                       const std::function<void(bool off)>& settle, std::int32_t slipRec) {
  SCOPED_TRACE(on ? "input method on" : "input method off");
  // A click puts the caret where it lands; the clerk selects what the box holds to type over it.
  const auto clickAndSelect = [](QLineEdit* box) {
    click(box);
    key("Home");
    key("shift+End");
  };
  const auto put = [&](QLineEdit* box, const std::string& typed, const QString& kept) {
    clickAndSelect(box);
    keys(typed);
    if (on) key("Return");
    EXPECT_TRUE(textBecomes(box, kept)) << box->objectName().toStdString() << ": " << box->text().toStdString();
  };
  QLineEdit* order = w.HText01(slipform::kHHacchuDate);
  const QString today = QDate::currentDate().toString("yyyy/MM/dd");
  ASSERT_EQ(order->text(), today);  // the preset of a new slip
  click(w.HText01(slipform::kHCompanyName));
  settle(!on);
  if (on) {
    // A composition taken back leaves the preset date, which the clerk did not change.
    clickAndSelect(order);
    keys("2");
    key("BackSpace");
    EXPECT_TRUE(textBecomes(order, today)) << order->text().toStdString();
    EXPECT_EQ(order->selectedText(), today);
  }
  put(w.HText01(slipform::kHShopCode), "1234", "1234");
  put(order, "20261210", "20261210");
  click(w.MText01(1));  // 品名: hiragana
  settle(!on);
  put(w.MText01(11), "12", "12");
  put(w.MText01(14), "62.25", "62.25");
  put(w.MText01(17), "98", "98");
  boxes.answers = {plat::MsgResult::Yes, plat::MsgResult::Ok, plat::MsgResult::No};
  key("F7");
  ASSERT_TRUE(processUntil([&] { return boxes.shown.size() >= 2; }, testsupport::kPatienceMs));
  EXPECT_EQ(boxes.shown[1].text.rfind("登録しました。", 0), 0u) << boxes.shown[1].text;
  boxes.shown.clear();
  const Typ_DenpyoHead h = Folder::head(slipRec);
  EXPECT_EQ(cut(h.ShopCode), "1234");
  EXPECT_EQ(cut(h.HacchuDate), "20261210");
  const Typ_DenpyoMeisai m = Folder::line(h.MeisaiRecNo[0]);
  EXPECT_EQ(m.Suryo, 120);
  EXPECT_EQ(m.GenTanka, Currency::fromUnits(6225));
  EXPECT_EQ(m.BaiTanka, Currency::fromUnits(98));
}

// The boxes of the slip window as the tests use them: 社名 hiragana, 分類コード off, 伝票番号
// locked, and 社名 a stop of Enter.
class Boxes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_skip.empty()) GTEST_SKIP() << g_skip;
    Folder::add(Customer{});
    Typ_Kanri ime = Folder::kanri(KanriRec_IMEDenpyo), target = Folder::kanri(KanriRec_MoveTarget);
    ASSERT_EQ(ime.Item[26], 4);   // 社名: hiragana
    ASSERT_EQ(ime.Item[31], 3);   // 伝票番号: off, locked
    ime.Item[29] = 2;             // 分類コード: off
    target.Item[26] = 0;          // 社名 a stop of Enter
    Folder::putKanri(KanriRec_IMEDenpyo, ime);
    Folder::putKanri(KanriRec_MoveTarget, target);
  }
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
};

// The boxes of the tester's slip left at IME mode 0, and new slips dated today.
void leaveTheTestersBoxesAsTheyAre() {
  Typ_Kanri ime = Folder::kanri(KanriRec_IMEDenpyo);
  for (int item : {28, 33, 61, 64, 67}) ime.Item[item] = 0;  // 社・店コード, 発注日, 数量, 原単価, 売単価
  Folder::putKanri(KanriRec_IMEDenpyo, ime);
  Folder::setItem(KanriRec_Winfo, kWinfoOrderDateToday, 1);
}

class Fcitx5Boxes : public Boxes {
 protected:
  void SetUp() override {
    if (g_ibus) GTEST_SKIP() << "this run is for ibus";
    Boxes::SetUp();
  }
};

class IbusBoxes : public Boxes {
 protected:
  void SetUp() override {
    if (!g_ibus) GTEST_SKIP() << "this run is for fcitx5";
    Boxes::SetUp();
  }
};

// Along the Enter order from the customer number box: 社名 switches the input method on and takes
// かな; 分類コード switches it off, and the clerk switches it on again by hand; 伝票区分 and 伝票番号
// switch it off, and in 伝票番号, with the input method switched on again by its key and by its
// panel, digits arrive as digits.
TEST_F(Fcitx5Boxes, EnterMovesThroughHiraganaOffAndLockedBoxes) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  click(w->HText01(0));
  EXPECT_EQ(settledState("1"), "1");  // 得意先: off, locked
  key("Return");
  ASSERT_TRUE(processUntil([&] { return w->HText01(1)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(settledState("2"), "2");
  keys("kana");
  key("Return");  // ends the conversion
  EXPECT_TRUE(textBecomes(w->HText01(1), "かな")) << w->HText01(1)->text().toStdString();

  key("Return");
  ASSERT_TRUE(processUntil([&] { return w->HText01(4)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(settledState("1"), "1");
  imOn();  // an off box lets the clerk switch the input method on
  EXPECT_EQ(settledState("2"), "2");

  key("Return");
  ASSERT_TRUE(processUntil([&] { return w->HText01(5)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(settledState("1"), "1");
  key("Return");
  ASSERT_TRUE(processUntil([&] { return w->HText01(6)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(settledState("1"), "1");
  key("ctrl+space");  // fcitx5's own switch key
  imOn();             // and its panel
  keys("12");
  EXPECT_TRUE(textBecomes(w->HText01(6), "12")) << w->HText01(6)->text().toStdString();
  key("Return");
  EXPECT_TRUE(processUntil([&] { return w->HText01(8)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(cut(working().AiteDenpyoNo), "12");  // and reached the working slip
  EXPECT_TRUE(boxes.shown.empty());
}

// The same boxes reached by the mouse, in another order, with the input method switched on by
// hand before each click: every box sets it as its mode says.
TEST_F(Fcitx5Boxes, ClicksSetTheInputMethodAsEachBoxSays) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  struct Step {
    int box;
    const char* state;
  };
  for (const Step s : {Step{6, "1"}, Step{1, "2"}, Step{4, "1"}, Step{1, "2"}, Step{6, "1"}}) {
    imOn();
    click(w->HText01(s.box));
    EXPECT_EQ(settledState(s.state), s.state) << "HText01(" << s.box << ")";
  }
  // 伝票番号 with the input method switched on: digits only.
  imOn();
  keys("345");
  EXPECT_TRUE(textBecomes(w->HText01(6), "345")) << w->HText01(6)->text().toStdString();
  // 社名 converts again.
  click(w->HText01(1));
  EXPECT_EQ(settledState("2"), "2");
  keys("kana");
  key("Return");
  EXPECT_TRUE(textBecomes(w->HText01(1), "かな")) << w->HText01(1)->text().toStdString();
}

// A dialog over the slip window with a hiragana box, as a lookup or number dialog is a window of
// its own: its box switches on when the dialog first opens, and the slip window's locked box
// switches off again when the dialog is gone.
class HiraganaDialog : public form::Form {
 public:
  explicit HiraganaDialog(QWidget* owner) : Form(kSpec, owner) { build(kBox); }

 private:
  static constexpr form::FormSpec kSpec{.name = "SFrm_Kana", .caption = "かな", .width = 3000, .height = 1500,
                                        .border = form::Border::FixedDialog,
                                        .position = form::StartPosition::CenterOwner};
  static constexpr form::Control kBox[] = {
      {.name = "Text1", .kind = form::Kind::TextBox, .rect = {120, 120, 2000, 315}, .imeMode = 4}};
};

TEST_F(Fcitx5Boxes, TheStateFollowsTheFocusIntoADialogAndBack) {
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  click(w->HText01(6));
  EXPECT_EQ(settledState("1"), "1");
  {
    HiraganaDialog dialog(w.get());
    ASSERT_TRUE(dialog.showForm());
    dialog.activateWindow();
    auto* box = dialog.ctl<QLineEdit>(u"Text1");
    ASSERT_TRUE(processUntil([&] { return box->hasFocus(); }));
    click(box);  // the keyboard's focus too: no window manager hands it over here
    // fcitx5's Qt frontend makes the dialog's input context in its own time (a tenth of a second,
    // more on a loaded machine); the switch is repeated through the window's first second.
    processUntil([] { return false; }, 1200);
    EXPECT_EQ(settledState("2"), "2");
    keys("kana");
    key("Return");
    EXPECT_TRUE(textBecomes(box, "かな")) << box->text().toStdString();
  }
  w->activateWindow();
  ASSERT_TRUE(processUntil([&] { return w->HText01(6)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(settledState("1"), "1");
  keys("7");
  EXPECT_TRUE(textBecomes(w->HText01(6), "7")) << w->HText01(6)->text().toStdString();
}

// The tester's slip through fcitx5 with anthy in hiragana: the numbers and the header's digits it
// commits full-width are stored as the same slip keyed with the input method off.
TEST_F(Fcitx5Boxes, WhatTheInputMethodCommitsIsSaved) {
  leaveTheTestersBoxesAsTheyAre();
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  const auto settle = [](bool off) {
    // The hiragana box's own switch first (it may be on its way while the state is on already),
    // then the clerk's.
    processUntil([] { return false; }, 300);
    EXPECT_EQ(settledState("2"), "2");
    if (!off) return;
    runCommand({"fcitx5-remote", "-c"});
    EXPECT_EQ(settledState("1"), "1");
  };
  keyTheTestersSlip(*w, boxes, true, settle, 1);
  keyTheTestersSlip(*w, boxes, false, settle, 2);
}

// ibus: what the daemon's engine is once the window has settled.
std::string ibusEngine() { return runCommand({"ibus", "engine"}).value_or("(no answer)"); }
void selectEngine(const std::string& name) {
  runCommand({"ibus", "engine", name});  // its exit code says nothing: the engine in use does
  ASSERT_TRUE(processUntil([&] { return ibusEngine() == name; }, testsupport::kPatienceMs)) << name;
}
std::string settledEngine(const std::string& expected) {
  std::string now;
  processUntil([&] { return (now = ibusEngine()) == expected; }, testsupport::kPatienceMs);
  return now;
}

// Under ibus, with the clerk's Japanese engine anthy in use: the locked box selects the keyboard
// layout and takes digits though the clerk selects anthy again; the hiragana box selects anthy,
// the off box reached by Enter the layout. (Whether anthy then converts is ibus's own business and
// depends on the engine's settings; the fcitx5 run checks a whole conversion.)
TEST_F(IbusBoxes, BoxesSelectTheEngineAsTheirModesSay) {
  selectEngine("anthy");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  click(w->HText01(6));
  EXPECT_EQ(settledEngine("xkb:jp::jpn"), "xkb:jp::jpn");  // no layout seen yet: the Japanese one
  selectEngine("anthy");                                   // the clerk switches on
  keys("12");
  EXPECT_TRUE(textBecomes(w->HText01(6), "12")) << w->HText01(6)->text().toStdString();

  click(w->HText01(1));
  EXPECT_EQ(settledEngine("anthy"), "anthy");
  key("Return");  // on to 分類コード
  ASSERT_TRUE(processUntil([&] { return w->HText01(4)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(settledEngine("xkb:jp::jpn"), "xkb:jp::jpn");
  key("Return");  // 伝票区分: locked
  ASSERT_TRUE(processUntil([&] { return w->HText01(5)->hasFocus(); })) << focusedName().toStdString();
  EXPECT_EQ(settledEngine("xkb:jp::jpn"), "xkb:jp::jpn");
  click(w->HText01(1));
  EXPECT_EQ(settledEngine("anthy"), "anthy");
  EXPECT_TRUE(boxes.shown.empty());
}

// The tester's slip through ibus with anthy, and with the keyboard layout selected instead.
TEST_F(IbusBoxes, WhatTheInputMethodCommitsIsSaved) {
  leaveTheTestersBoxesAsTheyAre();
  selectEngine("anthy");
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  const auto settle = [](bool off) {
    processUntil([] { return false; }, 300);
    EXPECT_EQ(settledEngine("anthy"), "anthy");
    if (off) selectEngine("xkb:jp::jpn");
  };
  keyTheTestersSlip(*w, boxes, true, settle, 1);
  keyTheTestersSlip(*w, boxes, false, settle, 2);
}

// A window of the test's own whose first box leaves the input method as it is and whose second
// switches it on, as a program's first window may be.
class StartWindow : public form::Form {
 public:
  StartWindow() : Form(kSpec) { build(kBoxes); }

 private:
  static constexpr form::FormSpec kSpec{.name = "SFrm_Start", .caption = "開始", .width = 3000, .height = 1500};
  static constexpr form::Control kBoxes[] = {
      {.name = "Text1", .kind = form::Kind::TextBox, .rect = {120, 120, 2000, 315}, .tabIndex = 0},
      {.name = "Text2", .kind = form::Kind::TextBox, .rect = {120, 600, 2000, 315}, .tabIndex = 1, .imeMode = 4}};
};

// The clerk types with mozc (anthy is installed beside it) when a program starts, and switches to
// the keyboard layout before any box of the program has switched anything: the first hiragana box
// selects mozc again, the engine the clerk uses, not the first Japanese engine ibus lists.
TEST_F(IbusBoxes, AnOnBoxReturnsToTheEngineInUseWhenTheProgramStarted) {
  if (!std::filesystem::exists("/usr/share/ibus/component/mozc.xml"))
    GTEST_SKIP() << "ibus's mozc engine (ibus-mozc) is not installed (scripts/setup.sh installs it)";
  selectEngine("mozc-jp");
  // The program starts now: its switch is made with its first window, as a program's is.
  auto earlier = form::replaceInputMethodSwitch(nullptr);
  {
    StartWindow w;
    ASSERT_TRUE(w.showForm());
    w.activateWindow();
    click(w.ctl<QLineEdit>(u"Text1"));
    EXPECT_EQ(settledEngine("mozc-jp"), "mozc-jp");  // a box without a mode leaves it
    selectEngine("xkb:jp::jpn");                     // the clerk's own switch key
    click(w.ctl<QLineEdit>(u"Text2"));
    EXPECT_EQ(settledEngine("mozc-jp"), "mozc-jp");
    w.unload();
  }
  form::replaceInputMethodSwitch(std::move(earlier));
  EXPECT_TRUE(boxes.shown.empty());
}

// Tarnwick gives its boxes their modes only as they get the focus, and its first box, the own slip
// number, has none: the clerk types with mozc when the program starts and switches to the keyboard
// layout there for the number. The company and shop name boxes still select mozc, not anthy, which
// ibus lists first.
TEST_F(IbusBoxes, TheNameBoxesSelectTheEngineInUseWhenTheSlipWindowOpened) {
  if (!std::filesystem::exists("/usr/share/ibus/component/mozc.xml"))
    GTEST_SKIP() << "ibus's mozc engine (ibus-mozc) is not installed (scripts/setup.sh installs it)";
  selectEngine("mozc-jp");
  auto earlier = form::replaceInputMethodSwitch(nullptr);  // the program starts now
  {
    auto w = openWindow(folder);
    ASSERT_TRUE(w);
    ASSERT_EQ(focusedName(), "Text1");
    selectEngine("xkb:jp::jpn");  // the clerk's own switch key
    keys("1");
    click(w->HText01(slipform::kHCompanyName));
    EXPECT_EQ(settledEngine("mozc-jp"), "mozc-jp");
    click(w->HText01(slipform::kHBunruiCode));  // off
    EXPECT_EQ(settledEngine("xkb:jp::jpn"), "xkb:jp::jpn");
    click(w->HText01(slipform::kHShopName));
    EXPECT_EQ(settledEngine("mozc-jp"), "mozc-jp");
  }
  form::replaceInputMethodSwitch(std::move(earlier));
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace

int main(int argc, char** argv) {
  g_ibus = argc > 1 && std::string(argv[1]) == "ibus";
  std::optional<testsupport::InputMethodDesktop> desktop;
  desktop.emplace(g_ibus ? testsupport::InputMethodDesktop::Kind::Ibus : testsupport::InputMethodDesktop::Kind::Fcitx5,
                  QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
  g_skip = desktop->missing();
  if (g_skip.empty()) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_IM_MODULE", g_ibus ? "ibus" : "fcitx", 1);
  } else {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  int code = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    code = RUN_ALL_TESTS();
  }
  desktop.reset();
  return code;
}
