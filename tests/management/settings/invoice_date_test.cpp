// 請求書日付設定: the option shown for the stored date kind and the rebuild warning on opening.
#include <QRadioButton>
#include <QWidget>

#include "management/settings/invoice_date_window.h"
#include "tests/management/settings/settings_fixture.h"
#include "tests/platform/gui/gui_wait.h"

using namespace settings_test;

TEST_F(SettingsTest, InvoiceDateShowsTheStoredKindAndWarnsOncePerOpening) {
  const struct {
    std::int32_t stored;
    int option;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Typ_Kanri calc = kanri(KanriRec_SeikyuCalc);
    calc.Value1[2] = c.stored;
    folder.putKanri(KanriRec_SeikyuCalc, calc);
    auto w = show<SFrm_Sub14>();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w->ctl<QRadioButton>(u"Option1", i)->isChecked(), i == c.option) << i;
    EXPECT_EQ(takeMessages().size(), 1u);
    EXPECT_EQ(boxes.last()->icon, plat::MsgIcon::Exclamation);

    // Coming back to the window after another one does not warn again.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(processUntil([&] { return other.isActiveWindow(); }));
    w->activateWindow();
    ASSERT_TRUE(processUntil([&] { return w->isActiveWindow(); }));
    EXPECT_TRUE(takeMessages().empty());
    press(Qt::Key_Escape);
    EXPECT_EQ(kanri(KanriRec_SeikyuCalc), calc);
  }
}
