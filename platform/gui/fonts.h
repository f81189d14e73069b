#pragma once
// Fonts by the names the windows and print layouts store: the Windows Japanese faces become the
// IPA fonts of the same design (ゴシック = Gothic, 明朝 = Mincho, Ｐ = proportional).
#include <QFont>
#include <QString>

namespace plat {

// "ＭＳ ゴシック" / "MS Gothic" -> "IPAGothic", "ＭＳ Ｐゴシック" -> "IPAPGothic", "ＭＳ 明朝" ->
// "IPAMincho", "ＭＳ Ｐ明朝" -> "IPAPMincho"; full-width letters and either kind of space are
// accepted. Any other name is returned unchanged.
QString mapFontFamily(const QString& face);

// A font by stored name and point size (fractions such as 9.75 kept).
QFont makeFont(const QString& face, double pointSize, bool bold = false, bool italic = false,
               bool underline = false);

}  // namespace plat
