// The two-column rows of the settings lists ("name", TAB, key or code): the second column starts at
// the list's tab stop in every row, however long the name, so that the keys and codes line up.
#include <QImage>
#include <QListWidget>
#include <QTabBar>

#include "management/settings/settings_windows.h"
#include "tests/management/settings/settings_fixture.h"

using namespace settings_test;

namespace {

// The row as the list paints it with `text`.
QImage paintRow(QListWidget* list, int row, const QString& text) {
  QListWidgetItem* item = list->item(row);
  const QString kept = item->text();
  item->setText(text);
  list->scrollToItem(item);
  const QRect rect = list->visualItemRect(item);
  QImage image(rect.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  list->viewport()->render(&image, QPoint(), QRegion(rect));
  item->setText(kept);
  return image;
}

// The first pixel column where the row painted with `text` differs from it painted with `base`.
int firstDifference(QListWidget* list, int row, const QString& text, const QString& base) {
  const QImage a = paintRow(list, row, text);
  const QImage b = paintRow(list, row, base);
  for (int x = 0; x < a.width(); ++x)
    for (int y = 0; y < a.height(); ++y)
      if (a.pixel(x, y) != b.pixel(x, y)) return x;
  return -1;
}

// For every row: where its second column starts, next to where it would start after an empty name.
void expectSecondColumnAtTheStop(QListWidget* list) {
  ASSERT_GT(list->count(), 0);
  for (int row = 0; row < list->count(); ++row) {
    const QString text = list->item(row)->text();
    const QString name = text.section(QLatin1Char('\t'), 0, 0);
    const QString second = text.section(QLatin1Char('\t'), 1);
    SCOPED_TRACE(text.toStdString());
    const int atStop = firstDifference(list, row, QLatin1Char('\t') + second, QString());
    ASSERT_GT(atStop, 0);
    EXPECT_EQ(firstDifference(list, row, text, name), atStop);
  }
}

}  // namespace

TEST_F(SettingsTest, TheKeysAndCodesOfTheSettingsListsLineUpAfterTheLongestName) {
  {
    auto keys = show<SFrm_Sub07>();
    expectSecondColumnAtTheStop(keys->ctl<QListWidget>(u"List1"));  // [登録] & [初期化], [閉じる] & [戻る]
    keys->unload();
  }
  auto codes = show<SFrm_Sub05>();
  for (int tab = 0; tab < 3; ++tab) {
    SCOPED_TRACE(tab);
    codes->ctl<QTabBar>(u"TabStrip1")->setCurrentIndex(tab);
    expectSecondColumnAtTheStop(codes->ctl<QListWidget>(u"List1", tab));  // 訂正後売価金額合計 in 伝票入力
  }
  codes->unload();
}
