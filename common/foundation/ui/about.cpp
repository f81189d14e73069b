#include "common/foundation/ui/about.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <array>
#include <cmath>
#include <limits>

#include "common/foundation/fileio.h"
#include "platform/core/msgbox.h"
#include "platform/core/progdir.h"
#include "platform/gui/desktop.h"

QString Gbl_AppTitle;

QIcon SFrm_Icon() {
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView);
  return icon;
}

namespace {

using form::Control;
using form::Kind;

constexpr char kSysInfoMissing[] = "この環境ではシステム情報を使用できません。";

constexpr form::FormSpec kForm{
    .name = "SFrm_About",
    .caption = "ﾊﾞｰｼﾞｮﾝ情報",
    .width = 9120,
    .height = 2760,
    .border = form::Border::FixedDialog,
    .showInTaskbar = false,
    .position = form::StartPosition::CenterOwner,
};

constexpr form::Color kWhite = 0xFFFFFF, kGrey = 0x808080, kBlue = 0xFF0000;

const std::array<Control, 12> kControls{{
    {.name = "Img_Icon", .kind = Kind::Image, .rect = {240, 240, 480, 480}, .flags = form::Stretch},
    {.name = "lblTitle", .kind = Kind::Label, .rect = {1050, 240, 7890, 285}, .font = {.bold = true}},
    {.name = "lblVersion", .kind = Kind::Label, .rect = {1050, 600, 7890, 225}},
    {.name = "lblCopyright", .kind = Kind::Label, .rect = {120, 960, 8880, 435}},
    // An etched separator: a white line of width 2 under a grey one.
    {.name = "Line1", .index = 0, .kind = Kind::Line, .rect = {120, 1800, 8820, 0}, .fore = kWhite},
    {.name = "Line1", .index = 1, .kind = Kind::Line, .rect = {120, 1800, 8820, 0}, .fore = kGrey},
    {.name = "lblDisclaimer", .index = 0, .kind = Kind::Label, .rect = {120, 1980, 0, 0}, .flags = form::AutoSize},
    {.name = "lblDisclaimer", .index = 1, .kind = Kind::Label, .flags = form::AutoSize | form::Hidden},
    {.name = "lblDisclaimer",
     .index = 2,
     .kind = Kind::Label,
     .font = {.face = "ＭＳ Ｐゴシック", .size = 9, .underline = true},
     .flags = form::AutoSize | form::Hidden,
     .fore = kBlue},
    {.name = "lblDisclaimer", .index = 3, .kind = Kind::Label, .flags = form::AutoSize | form::Hidden},
    {.name = "cmdOK", .kind = Kind::CommandButton, .rect = {7590, 1935, 1380, 345}, .text = "OK", .tabIndex = 0,
     .flags = form::Default | form::Cancel},
    {.name = "cmdSysInfo", .kind = Kind::CommandButton, .rect = {7590, 2355, 1380, 345}, .text = "ｼｽﾃﾑ情報(&S)...",
     .tabIndex = 1},
}};

// The program's own version numbers, from the application's version text ("3.0.1").
std::array<int, 3> ownVersion() {
  std::array<int, 3> v{};
  const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
  for (int i = 0; i < 3 && i < parts.size(); ++i) v[i] = parts[i].trimmed().toInt();
  return v;
}

// A Version.INI value is taken when it is a number that fits 32 bits, rounded to a whole number
// (halves to even); anything else keeps the program's own part, so a damaged file never stops the box.
int versionPart(const std::string& iniPath, const char* key, int own) {
  std::string value;
  if (!Fnc_ReadIni(iniPath, "Version", key, value)) return own;
  bool ok = false;
  const double d = QString::fromStdString(value).trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return own;
  const double r = std::nearbyint(d);
  if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max()) return own;
  return static_cast<int>(r);
}

}  // namespace

SFrm_About::SFrm_About(QWidget* owner) : Form(kForm, owner) {
  build(kControls);
  ctl<form::LineWidget>(u"Line1", 0)->setPenWidth(2);
  ctl<QLabel>(u"lblDisclaimer", 2)->setCursor(Qt::PointingHandCursor);

  on("cmdOK").click = [this](int) { unload(); };
  on("cmdSysInfo").click = [this](int) { StartSysInfo(); };
  on("lblDisclaimer").click = [](int index) {
    // Only the address is a link; a desktop without a mail program is not worth a message.
    if (index == 2) plat::openWithDesktop(QStringLiteral("mailto:") + QLatin1String(kContactMailAddress));
  };
}

void SFrm_About::Form_Load() {
  const QString title = QCoreApplication::applicationName();

  auto* icon = ctl<QLabel>(u"Img_Icon");
  icon->setPixmap(SFrm_Icon().pixmap(icon->size()));

  setWindowTitle((Gbl_AppTitle.trimmed().isEmpty() ? title : Gbl_AppTitle) + QStringLiteral(" のバージョン情報"));
  setText(u"lblTitle", QStringLiteral("Wexhollow [") + title + QStringLiteral("]"));
  setText(u"lblCopyright", QString::fromUtf8(kLegalNotice));

  const std::string ini = Fnc_JoinPath(plat::programDir(), "Version.INI");
  const std::array<int, 3> own = ownVersion();
  setText(u"lblVersion", QStringLiteral("バージョン %1.%2.%3")
                             .arg(versionPart(ini, "Major", own[0]))
                             .arg(versionPart(ini, "Minor", own[1]))
                             .arg(versionPart(ini, "Revision", own[2])));

  // The thank-you text, and below it "メールで <address> までご連絡ください。" as three labels in a
  // row, so that only the address is the link.
  setText(u"lblDisclaimer", 0, QStringLiteral("ご利用ありがとうございます。\nご不明な点、ご要望がございましたら"));
  setText(u"lblDisclaimer", 1, QStringLiteral("メールで "));
  setText(u"lblDisclaimer", 2, QString::fromUtf8(kContactMailAddress));
  setText(u"lblDisclaimer", 3, QStringLiteral(" までご連絡ください。"));
  QWidget* previous = find(u"lblDisclaimer", 0);
  QPoint at = previous->geometry().bottomLeft() + QPoint(0, 1);
  for (int i = 1; i <= 3; ++i) {
    QWidget* label = find(u"lblDisclaimer", i);
    label->move(at);
    label->setVisible(true);
    at = QPoint(label->x() + label->width(), label->y());
  }
}

void SFrm_About::StartSysInfo() {
  // The platform has no system information program to start.
  plat::msgBox(plat::MessageBoxCall{kSysInfoMissing, plat::MsgIcon::None, plat::MsgButtons::Ok, 0,
                                    Gbl_AppTitle.toStdString()});
}
