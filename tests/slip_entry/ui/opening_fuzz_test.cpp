// The slip window's opening paths on randomly damaged folders: start-up (data folder, data version,
// file sets, settings), calling a slip up by its number and paging. For a bounded number of inputs
// (fixed seeds, so that a failure repeats): no crash, no hang, and every message one the program
// means for what it met.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "tests/slip_entry/ui/tarnwick_fixture.h"
#include "tests/support/opening_damage.h"

using plat::MsgResult;
using namespace tarnwick;

namespace {

// A folder planted under a data file's name, or under one of this PC's in Data2, is named as no
// plain file.
const std::set<std::string> kStartMessages = [] {
  std::set<std::string> m = {
      "Quorlaneを先に行って下さい。",
      "データのバージョンが違います。\r\nQuorlaneを先に行って下さい。",
      "管理ファイルが壊れています。\r\nバックアップから復元して下さい。",
      "管理ファイルがオープンできません。",
      "商品ファイルがオープンできません。",
      "得意先ファイルがオープンできません。",
      "伝票ファイルがオープンできません。",
      msgNotAFile("KANRI.QVX"),
  };
  for (const std::string& name : dataFileNames()) m.insert(msgNotAFile(name));
  for (const std::string& name : data2FileNames()) m.insert(msgNotAFile("Data2/" + name));
  return m;
}();
const std::set<std::string> kCallUpMessages = {
    "検索キーが壊れています。\r\n検索キー再構築を行って下さい。",
};

constexpr int kInputs = 60;

TEST(OpeningFuzz, DamagedFoldersGiveAClearMessageOrAWorkingWindow) {
  // A folder with three slips, copied for every input.
  Folder folder;
  Folder::add(Customer{});
  Folder::add(Product{});
  {
    testsupport::MessageBoxRecorder saving;
    auto w = openWindow(folder);
    ASSERT_TRUE(w);
    for (int i = 0; i < 3; ++i) {
      saving.answers = {MsgResult::Yes, MsgResult::Ok, MsgResult::No};
      keySlip("12", {{"1", "1"}});
    }
    ASSERT_TRUE(saving.sawText("登録しました。\r\n自社伝票№：3"));
  }
  Fnc_CloseAllFiles();
  clearDataPaths();

  int started = 0;
  for (int seed = 1; seed <= kInputs; ++seed) {
    testsupport::TempDir d;
    const std::string prog = d.file("prog"), data = d.file("data");
    std::filesystem::copy(folder.prog, prog, std::filesystem::copy_options::recursive);
    std::filesystem::copy(folder.data, data, std::filesystem::copy_options::recursive);
    testsupport::writeFileBytes(prog + "/DazuriZ3.INI", "[FILE]\r\nFOLDER=" + data + "\r\n");
    std::mt19937 rng(static_cast<unsigned>(seed));
    const std::string what = testsupport::damageAtRandom(rng, prog, data);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + what);
    ::setenv(plat::kProgramDirEnv, prog.c_str(), 1);

    testsupport::MessageBoxRecorder boxes;
    auto w = std::make_unique<SFrm_Main>(QString::fromStdString(d.file("Tarnwick")));
    const bool shown = w->showForm();
    EXPECT_LE(boxes.shown.size(), 1u);
    // A random FOLDER whose bytes are no Shift-JIS is an INI that cannot be read.
    const std::string iniUnreadable =
        "設定ファイル" + prog + "/DazuriZ3.INIを読み込めませんでした。\r\nプログラムフォルダを確認して下さい。";
    for (const auto& b : boxes.shown) EXPECT_TRUE(kStartMessages.count(b.text) || b.text == iniUnreadable) << b.text;
    if (!shown) {
      EXPECT_EQ(boxes.shown.size(), 1u) << "ended without a word";
      clearQuitRequest();
    } else {
      ++started;
      boxes.shown.clear();
      w->activateWindow();
      processUntil([&] { return w->isActiveWindow() && QApplication::focusWidget(); });
      w->Text1()->setFocus();
      enter("2");
      w->Command2_Click(0);
      w->Command2_Click(1);
      for (const auto& b : boxes.shown) EXPECT_TRUE(kCallUpMessages.count(b.text)) << b.text;
    }
    w.reset();
    Fnc_CloseAllFiles();
    clearDataPaths();
    ::setenv(plat::kProgramDirEnv, folder.prog.c_str(), 1);
  }
  // The damages are mild often enough that the paths past start-up are reached too.
  EXPECT_GT(started, kInputs / 5);
}

}  // namespace
