// A stored slip called up, one box edited and saved again: every text the clerk did not edit, also
// those passed over with Enter, is written back with the bytes it was stored with, also characters with two codes and bytes that are
// not Shift-JIS; the edited box alone is encoded from what was typed.
#include <gtest/gtest.h>

#include "slip_entry/core/slip_calc.h"
#include "slip_entry/ui/form_tables.h"
#include "tests/slip_entry/ui/tarnwick_fixture.h"

using plat::MsgResult;
using namespace tarnwick;
using slipform::kHBin;
using slipform::kHTokuisakiNo;

namespace {

// 0xED40 (one of a character's two codes), 0x8790 (≒ of row 13) and two bytes of no character.
const std::string kOddBytes = "\xED\x40\x87\x90\xFF\x80";

std::string field(std::string bytes, std::size_t width) {
  bytes.resize(width, ' ');
  return bytes;
}

void patch(const std::string& path, std::size_t at, const std::string& bytes) {
  std::string all = testsupport::readFileBytes(path);
  all.replace(at, bytes.size(), bytes);
  testsupport::writeFileBytes(path, all);
}

TEST(KeptBytes, ResavingASlipKeepsTheBytesOfEveryTextNobodyEdited) {
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
  Folder::add(Customer{});
  Folder::add(Product{});
  Folder::setItem(KanriRec_Winfo, 55, 0);  // no print after the save
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  keySlip("12", {{"1", "2"}});
  ASSERT_TRUE(boxes.sawText("登録しました。\r\n自社伝票№：1"));

  // Texts stored by another program: the company name of the header (byte 21, 20 bytes), the
  // product name and size (規格) of line 1 (bytes 13 and 38, 25 bytes each).
  const std::string company = field(kOddBytes, 20), hinmei = field(kOddBytes, 25), kikaku = field("\xFA\x5C", 25);
  patch(folder.data + "/DHEAD.QVX", 21, company);
  // And two lettered columns: D欄 2 above the header (byte 214, 30 bytes) and L欄 1 below the lines
  // (byte 482, 22 bytes).
  const std::string colD = field(kOddBytes, 30), colL = field(kOddBytes, 22);
  patch(folder.data + "/DHEAD.QVX", 214, colD);
  patch(folder.data + "/DHEAD.QVX", 482, colL);
  patch(folder.data + "/DMEISAI.QVX", 13, hinmei);
  patch(folder.data + "/DMEISAI.QVX", 38, kikaku);

  w->Text1()->setFocus();
  enter("1");
  ASSERT_EQ(w->Gbl_DenpyoRecodeNo, 1);
  // Through every header box with Enter, as a clerk looks a slip over, then the 便 box edited.
  w->HText01(kHTokuisakiNo)->setFocus();
  while (focusedName().startsWith("HText01") && focusedName() != QString("HText01(%1)").arg(kHBin)) enter();
  w->HText01(kHBin)->setFocus();
  enter("7");
  // And through line 1's product name and size (規格) with Enter, as a clerk passes over them.
  w->MText01(kColHinmei)->setFocus();
  enter();
  w->MText01(kColKikaku)->setFocus();
  enter();
  // And through the two columns.
  w->RText01(10)->setFocus();
  enter();
  w->RText02(16)->setFocus();
  enter();
  boxes.shown.clear();
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  w->Command3_Click(0);
  ASSERT_TRUE(boxes.sawText("登録しました。\r\n自社伝票№：1"));

  const std::string head = testsupport::readFileBytes(folder.data + "/DHEAD.QVX").substr(0, 708);
  const auto saved = codec::decoded<Typ_DenpyoHead>(head);
  ASSERT_EQ(saved.DelFlag, 0);
  EXPECT_EQ(head.substr(21, 20), company);
  EXPECT_EQ(head.substr(214, 30), colD);
  EXPECT_EQ(head.substr(482, 22), colL);
  EXPECT_EQ(cut(saved.Bin), "7");  // the edited box, encoded from what was typed
  const std::int64_t lineRec = saved.MeisaiRecNo[0];
  ASSERT_GT(lineRec, 0);
  const std::string line =
      testsupport::readFileBytes(folder.data + "/DMEISAI.QVX").substr(static_cast<std::size_t>(lineRec - 1) * 256, 170);
  EXPECT_EQ(line.substr(13, 25), hinmei);
  EXPECT_EQ(line.substr(38, 25), kikaku);
}

// A product's texts copied into a line by its number reach the slip with the bytes the product
// ledger stored them with, as a customer's reach the header: the clerk edited none of them.
TEST(KeptBytes, AProductsTextsReachTheLineWithTheirStoredBytes) {
  testsupport::MessageBoxRecorder boxes;
  Folder folder;
  Folder::add(Customer{});
  Folder::add(Product{});
  Folder::setItem(KanriRec_Winfo, 55, 0);  // no print after the save
  const std::string hinmei = field(kOddBytes, 25), iro = field("\xED\x40", 7);
  patch(folder.data + "/GOODS.QVX", codec::offsetOf(&Typ_Syouhin::Hinmei), hinmei);
  patch(folder.data + "/GOODS.QVX", codec::offsetOf(&Typ_Syouhin::Iro), iro);
  auto w = openWindow(folder);
  ASSERT_TRUE(w);
  boxes.answers = {MsgResult::Yes, MsgResult::Ok};
  keySlip("12", {{"1", "2"}});
  ASSERT_TRUE(boxes.sawText("登録しました。\r\n自社伝票№：1"));
  const std::string line = testsupport::readFileBytes(folder.data + "/DMEISAI.QVX");
  ASSERT_GE(line.size(), Typ_DenpyoMeisai::kSize);
  EXPECT_EQ(line.substr(codec::offsetOf(&Typ_DenpyoMeisai::Hinmei), 25), hinmei);
  EXPECT_EQ(line.substr(codec::offsetOf(&Typ_DenpyoMeisai::Iro), 7), iro);
}

}  // namespace
