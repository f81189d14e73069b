#include "platform/gui/fonts.h"

namespace plat {

QString mapFontFamily(const QString& face) {
  // Compatibility form folds full-width letters and the ideographic space; blanks do not count.
  QString key = face.normalized(QString::NormalizationForm_KC).toUpper();
  key.remove(QLatin1Char(' '));
  struct Row {
    const char* key;
    const char* family;
  };
  static const Row rows[] = {
      {"MSゴシック", "IPAGothic"},   {"MSGOTHIC", "IPAGothic"},   {"MSPゴシック", "IPAPGothic"},
      {"MSPGOTHIC", "IPAPGothic"},  {"MS明朝", "IPAMincho"},      {"MSMINCHO", "IPAMincho"},
      {"MSP明朝", "IPAPMincho"},     {"MSPMINCHO", "IPAPMincho"},
      // Bare names the invoice layout editor offers (half-width forms fold to these).
      {"ゴシック", "IPAGothic"},     {"明朝", "IPAMincho"},
  };
  for (const auto& r : rows)
    if (key == QString::fromUtf8(r.key)) return QString::fromLatin1(r.family);
  return face;
}

QFont makeFont(const QString& face, double pointSize, bool bold, bool italic, bool underline) {
  QFont f(mapFontFamily(face));
  if (pointSize > 0) f.setPointSizeF(pointSize);
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(underline);
  return f;
}

}  // namespace plat
