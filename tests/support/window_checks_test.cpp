// Every window of the program's catalogue, opened offscreen with the Japanese fonts: no text is
// clipped, and screen readers hear what a clerk reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "tests/support/screen_reader.h"
#include "tests/support/window_catalogue.h"

namespace {

class WindowCheck : public ::testing::TestWithParam<std::size_t> {
 protected:
  const testsupport::WindowCase& windowCase() const { return testsupport::windowCatalogue().at(GetParam()); }
  // The window as a screen reader finds it: it asks through the event loop, after whatever the
  // window posted to itself while it opened.
  testsupport::OpenedWindow openForListener() const {
    testsupport::OpenedWindow opened = windowCase().open();
    QApplication::processEvents();
    return opened;
  }
};

// A control the catalogue lists: by its design name, else (a part of Qt's own dialog, which has
// none) by its class, the window itself included.
QWidget* listedControl(QWidget* window, const std::string& control) {
  const QString name = QString::fromStdString(control);
  QList<QWidget*> all = window->findChildren<QWidget*>();
  all.prepend(window);
  for (QWidget* w : all)
    if (w->objectName() == name) return w;
  for (QWidget* w : all)
    if (w->objectName().isEmpty() && name == QLatin1String(w->metaObject()->className())) return w;
  return nullptr;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}

TEST_P(WindowCheck, EveryTextShowsWhole) {
  const auto& c = windowCase();
  testsupport::OpenedWindow opened = c.open();
  ASSERT_NE(opened.window, nullptr);
  ASSERT_TRUE(opened.window->isVisible());
  QApplication::processEvents();
  const auto clipped = testsupport::clippedTexts(opened.window, c.lists);
  EXPECT_TRUE(clipped.empty()) << c.program << " " << c.window << ":" << joined(clipped);
}

TEST_P(WindowCheck, ScreenReadersHearWhatAClerkReads) {
  const auto& c = windowCase();
  testsupport::OpenedWindow opened = openForListener();
  ASSERT_NE(opened.window, nullptr);
  // No control is announced by its design name.
  static const QRegularExpression designName(QStringLiteral("^[A-Za-z_]+[0-9]*(\\(\\d+\\))?$"));
  for (QWidget* w : opened.window->findChildren<QWidget*>()) {
    if (!testsupport::isControlOf(w, opened.window)) continue;
    const QString name = testsupport::spokenName(w);
    EXPECT_FALSE(name == w->objectName() && designName.match(name).hasMatch())
        << c.window << ": " << w->objectName().toStdString() << " is announced by its design name";
    // Every box and list, button, check box, scroll bar and progress bar is announced by something a
    // clerk can read. (The parts Qt makes inside a control, a list's own scroll bars or a tab strip's
    // arrows, are read with their control.)
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w) ||
        qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
        qobject_cast<QProgressBar*>(w)) {
      EXPECT_FALSE(name.isEmpty()) << c.window << ": " << testsupport::controlName(w) << " has no name";
    }
  }
  for (const auto& s : c.spoken) {
    QWidget* w = listedControl(opened.window, s.control);
    ASSERT_NE(w, nullptr) << c.window << ": " << s.control;
    EXPECT_EQ(testsupport::spokenName(w).toStdString(), s.name) << c.window << ": " << s.control;
    EXPECT_EQ(testsupport::spokenDescription(w).toStdString(), s.description.value_or(w->toolTip().toStdString()))
        << c.window << ": " << s.control;
  }
}

// Every box is announced by the label a clerk reads for it on the window, not by a neighbour's: a
// hint or unit of the box before it, a heading further up, the label of another box.
TEST_P(WindowCheck, EveryBoxIsReadByItsOwnLabel) {
  const auto& c = windowCase();
  testsupport::OpenedWindow opened = openForListener();
  ASSERT_NE(opened.window, nullptr);
  std::vector<std::string> wrong;
  for (const auto& [box, read] : testsupport::labelsAClerkReads(opened.window)) {
    const std::string control = testsupport::controlName(box);
    if (std::any_of(c.spoken.begin(), c.spoken.end(), [&](const auto& s) { return s.control == control; }))
      continue;  // named in the catalogue
    const QString heard = testsupport::spokenName(box);
    if (!read)
      wrong.push_back(control + " (\"" + heard.toStdString() + "\"): no label stands beside or above it");
    else if (heard.simplified() != read->simplified())  // a line break or blank reads as one blank
      wrong.push_back(control + ": heard \"" + heard.toStdString() + "\", a clerk reads \"" + read->toStdString() + "\"");
  }
  EXPECT_TRUE(wrong.empty()) << c.program << " " << c.window << ":" << joined(wrong);
}

// A clerk at the keyboard reaches every button, check box and scroll bar by Tab, as a mouse reaches
// it, unless the window makes it a click-only one (Qt::ClickFocus: no tab stop in the design). A
// group of option buttons is one stop, at its chosen button; the arrows reach the others.
TEST_P(WindowCheck, EveryButtonAndScrollBarIsReachedByTab) {
  const auto& c = windowCase();
  testsupport::OpenedWindow opened = openForListener();
  ASSERT_NE(opened.window, nullptr);
  std::vector<std::string> wrong;
  for (QWidget* w : opened.window->findChildren<QWidget*>()) {
    if (!testsupport::isControlOf(w, opened.window) || !w->isEnabled()) continue;
    if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QAbstractSlider*>(w)) continue;
    if (w->focusPolicy() == Qt::ClickFocus) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->autoExclusive() && !b->isChecked()) continue;
    if (!(w->focusPolicy() & Qt::TabFocus)) wrong.push_back(testsupport::controlName(w) + ": takes no focus by Tab");
  }
  EXPECT_TRUE(wrong.empty()) << c.program << " " << c.window << ":" << joined(wrong);
}

bool isBox(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w);
}

// A listener tells the boxes of a window apart by their names alone: a name that is the box's value
// ("GuiA4", "左詰め") says nothing of what the box is for, and two boxes heard alike cannot be told
// apart ("桁数 (2～8桁)" for the customer and the product number); nor can two buttons heard and
// described alike.
TEST_P(WindowCheck, EveryBoxIsHeardByANameOfItsOwn) {
  const auto& c = windowCase();
  testsupport::OpenedWindow opened = openForListener();
  ASSERT_NE(opened.window, nullptr);
  std::vector<std::string> wrong;
  std::map<QString, std::string> heardAs;  // name -> the first box heard by it
  std::map<std::pair<QString, QString>, std::string> buttonsHeardAs;  // name and description -> first button
  for (QWidget* w : opened.window->findChildren<QWidget*>()) {
    if (!testsupport::isControlOf(w, opened.window)) continue;
    // Buttons that open the same thing for different rows ("一覧..." on every slip line) are told
    // apart by their names, as their description is one.
    if (qobject_cast<QAbstractButton*>(w)) {
      const QString name = testsupport::spokenName(w).simplified();
      const QString description = testsupport::spokenDescription(w).simplified();
      if (auto [it, first] = buttonsHeardAs.emplace(std::pair{name, description}, testsupport::controlName(w));
          !first && !description.isEmpty())
        wrong.push_back(testsupport::controlName(w) + ": heard \"" + name.toStdString() + "\" and described as " +
                        it->second + " is");
    }
    if (!isBox(w)) continue;
    const std::string control = testsupport::controlName(w);
    const QString name = testsupport::spokenName(w).simplified(), value = testsupport::spokenValue(w).simplified();
    if (name.isEmpty())
      wrong.push_back(control + ": no name");
    else if (name == value)
      wrong.push_back(control + ": heard by its value \"" + value.toStdString() + "\"");
    else if (auto [it, first] = heardAs.emplace(name, control); !first)
      wrong.push_back(control + ": heard \"" + name.toStdString() + "\" as " + it->second + " is");
  }
  EXPECT_TRUE(wrong.empty()) << c.program << " " << c.window << ":" << joined(wrong);
}

// A list row of values between TABs shows them in columns under the heads a clerk reads above the
// list (or the drop-down naming its key); a screen reader hears them with those heads, not as bare
// values ("9 68.5 17.5 19"), and hears every value the row shows.
TEST_P(WindowCheck, EveryRowOfColumnsIsHeardWithItsHeads) {
  const auto& c = windowCase();
  testsupport::OpenedWindow opened = openForListener();
  ASSERT_NE(opened.window, nullptr);
  std::vector<std::string> wrong;
  for (QListWidget* list : opened.window->findChildren<QListWidget*>()) {
    if (!testsupport::isControlOf(list, opened.window)) continue;
    for (int row = 0; row < list->count(); ++row) {
      const QString shown = list->item(row)->text();
      if (!shown.contains(u'\t')) continue;
      QStringList values = shown.split(u'\t');
      for (QString& v : values) v = v.trimmed();
      values.removeAll(QString());
      const QString heard = testsupport::spokenRow(list, row).simplified();
      const std::string where = testsupport::controlName(list) + " row " + std::to_string(row) + ": heard \"" +
                                heard.toStdString() + "\"";
      qsizetype at = 0;
      for (const QString& v : values)
        if (at >= 0) at = heard.indexOf(v, at) < 0 ? -1 : heard.indexOf(v, at) + v.size();
      if (heard == values.join(u' '))
        wrong.push_back(where + ", its bare values");
      else if (at < 0)
        wrong.push_back(where + " for \"" + values.join(u' ').toStdString() + "\"");
    }
  }
  EXPECT_TRUE(wrong.empty()) << c.program << " " << c.window << ":" << joined(wrong);
}

// A screen reader lists the program's windows by their role: a main window is a frame, a window
// over it a dialog; a filler is a part of a window, never a window.
TEST_P(WindowCheck, EveryWindowIsAFrameOrADialog) {
  const auto& c = windowCase();
  testsupport::OpenedWindow opened = openForListener();
  ASSERT_NE(opened.window, nullptr);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || (w->windowType() != Qt::Window && w->windowType() != Qt::Dialog)) continue;
    const QString role = testsupport::spokenRole(w);
    EXPECT_TRUE(role == u"frame" || role == u"dialog")
        << c.program << " " << c.window << ": window " << w->objectName().toStdString() << " (\""
        << w->windowTitle().toStdString() << "\") is a " << role.toStdString();
  }
}

std::string caseName(const ::testing::TestParamInfo<std::size_t>& info) {
  const auto& c = testsupport::windowCatalogue().at(info.param);
  std::string name = std::string(c.program) + "_" + c.window;
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowCheck, ::testing::Range<std::size_t>(0, testsupport::windowCatalogue().size()),
                         caseName);

}  // namespace
