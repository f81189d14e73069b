#include "platform/gui/msgbox_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "platform/core/msgbox.h"

namespace plat {
namespace {

QMessageBox::Icon iconOf(MsgIcon i) {
  switch (i) {
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

struct ButtonDef {
  const char* caption;
  QMessageBox::ButtonRole role;
  MsgResult result;
};

std::vector<ButtonDef> buttonsOf(MsgButtons b) {
  // As the clerks' Japanese desktops show them: Yes and No carry Y and N, which answer the question
  // without Alt (QMessageBox takes a button's access key as a plain key).
  const ButtonDef yes{"はい(&Y)", QMessageBox::YesRole, MsgResult::Yes};
  const ButtonDef no{"いいえ(&N)", QMessageBox::NoRole, MsgResult::No};
  const ButtonDef ok{"OK", QMessageBox::AcceptRole, MsgResult::Ok};
  const ButtonDef cancel{"キャンセル", QMessageBox::RejectRole, MsgResult::Cancel};
  const ButtonDef abort{"中止", QMessageBox::RejectRole, MsgResult::Abort};
  const ButtonDef retry{"再試行", QMessageBox::AcceptRole, MsgResult::Retry};
  const ButtonDef ignore{"無視", QMessageBox::AcceptRole, MsgResult::Ignore};
  switch (b) {
    case MsgButtons::Ok: return {ok};
    case MsgButtons::OkCancel: return {ok, cancel};
    case MsgButtons::YesNo: return {yes, no};
    case MsgButtons::YesNoCancel: return {yes, no, cancel};
    case MsgButtons::AbortRetryIgnore: return {abort, retry, ignore};
    case MsgButtons::RetryCancel: return {retry, cancel};
  }
  return {ok};
}

}  // namespace

MsgResult presentQtMessageBox(const MessageBoxCall& c) {
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = QApplication::activeWindow();
  QMessageBox box(parent);
  QString title = QString::fromStdString(c.title);
  box.setWindowTitle(title.isEmpty() ? QGuiApplication::applicationDisplayName() : title);
  box.setIcon(iconOf(c.icon));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  auto defs = buttonsOf(c.buttons);
  std::vector<QPushButton*> buttons;
  for (const auto& d : defs) buttons.push_back(box.addButton(QString::fromUtf8(d.caption), d.role));
  std::size_t def = c.defaultButton >= 0 && static_cast<std::size_t>(c.defaultButton) < buttons.size()
                        ? static_cast<std::size_t>(c.defaultButton)
                        : 0;
  box.setDefaultButton(buttons[def]);
  // Esc answers Cancel where there is one, OK in a box with OK alone; a Yes/No question has no
  // escape answer of its own and Qt gives it No, the answer that changes nothing.
  if (defs.back().result == MsgResult::Cancel || defs.size() == 1) box.setEscapeButton(buttons.back());
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return defs[i].result;
  // Closed without a button: the answer that changes nothing.
  return defs.back().result;
}

void installQtMessageBoxes() { setMessageBoxPresenter(presentQtMessageBox); }

}  // namespace plat
