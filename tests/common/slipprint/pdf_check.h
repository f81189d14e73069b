#pragma once
// Reads what a printed PDF shows (pdftotext -bbox, pdfinfo) and holds it against what the recording
// page received for the same slip: every recorded character must be in the PDF at its position and
// the PDF must show nothing else. The PDF printer's PostScript stage keeps the identity of ASCII
// glyphs only, so the text is read for those, and the ink of the drawn page is checked for all.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QRegularExpression>
#include <QString>

#include "platform/core/sjis.h"
#include "platform/print/recording_page.h"
#include "tests/support/private_cups.h"

namespace slipfix {

struct PdfWord {
  std::string text;
  double xMin, yMin, xMax, yMax;  // points from the sheet's top-left corner
};

// The words of the first page.
inline std::vector<PdfWord> pdfWords(const std::string& pdf) {
  const auto r = testsupport::runTool("pdftotext", {"-f", "1", "-l", "1", "-bbox", pdf, "-"});
  std::vector<PdfWord> words;
  static const QRegularExpression re(
      QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
  for (auto it = re.globalMatch(QString::fromStdString(r.output)); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    words.push_back({m.captured(5).toStdString(), m.captured(1).toDouble(), m.captured(2).toDouble(),
                     m.captured(3).toDouble(), m.captured(4).toDouble()});
  }
  return words;
}

// The sheet as shown (a stored rotation of 90 or 270 degrees swaps the sides), in points.
struct PdfSheet {
  int pages = 0;
  double width = 0, height = 0;
};
inline PdfSheet pdfSheet(const std::string& pdf) {
  const auto r = testsupport::runTool("pdfinfo", {pdf});
  PdfSheet s;
  const QString info = QString::fromStdString(r.output);
  auto find = [&](const char* pattern) { return QRegularExpression(QString::fromLatin1(pattern)).match(info); };
  if (const auto m = find(R"(Pages:\s+(\d+))"); m.hasMatch()) s.pages = m.captured(1).toInt();
  if (const auto m = find(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"); m.hasMatch()) {
    s.width = m.captured(1).toDouble();
    s.height = m.captured(2).toDouble();
  }
  if (const auto m = find(R"(Page rot:\s+(\d+))"); m.hasMatch() && m.captured(1).toInt() % 180 == 90)
    std::swap(s.width, s.height);
  return s;
}

inline constexpr double kPointsPerMm = 72 / 25.4;

// Splits UTF-8 into characters.
inline std::vector<std::string> characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

// Whether a text is printable ASCII: what keeps its identity through the PDF printer, whose
// PostScript stage turns the glyphs of Japanese characters into nameless ones.
inline bool ascii(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// Holds the PDF's words against the characters the recording page received (one text a
// character, at its cell's top-left). A word must start on a recorded character's cell and go on
// with the next recorded characters of that row, its right end where its last character's glyph
// ends (half an em a Shift-JIS byte), its top on the cell's top (the page puts the baseline one
// ascent below it). Only words of printable ASCII with metrics are read; the ink check
// (inkMismatches) covers the rest. Returns what does not match; empty when all does.
inline std::vector<std::string> mismatches(const std::vector<PdfWord>& words, const plat::RecordedPageContent& page,
                                           double fontPoints, double toleranceMm = 0.5) {
  const double tol = toleranceMm * kPointsPerMm;
  struct Cell {
    double x;  // points
    std::string ch;
    bool seen = false;
  };
  std::map<long long, std::vector<Cell>> rows;  // by y in thousandths of a point
  for (const auto& t : page.texts)
    for (const std::string& ch : characters(t.text)) rows[std::llround(t.y * 72000)].push_back({t.x * 72, ch});
  for (auto& [y, cells] : rows)
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.x < b.x; });

  std::vector<std::string> problems;
  auto where = [](double x, double y) {
    return "(" + std::to_string(x / kPointsPerMm) + " mm, " + std::to_string(y / kPointsPerMm) + " mm)";
  };
  for (const PdfWord& w : words) {
    // A word without height comes from a font without metrics (the nameless glyphs): the ink check
    // covers it.
    if (!ascii(w.text) || w.yMax - w.yMin < 1) continue;
    const std::vector<std::string> chars = characters(w.text);
    bool matched = false;
    for (auto& [yKey, cells] : rows) {
      if (std::abs(double(yKey) / 1000 - w.yMin) > tol) continue;
      for (std::size_t i = 0; i < cells.size() && !matched; ++i) {
        if (cells[i].seen || cells[i].ch != chars[0] || std::abs(cells[i].x - w.xMin) > tol) continue;
        if (i + chars.size() > cells.size()) break;
        bool same = true;
        for (std::size_t k = 0; k < chars.size() && same; ++k) same = !cells[i + k].seen && cells[i + k].ch == chars[k];
        if (!same) break;
        const Cell& last = cells[i + chars.size() - 1];
        const double end = last.x + fontPoints * double(plat::sjis::byteLength(last.ch)) / 2;
        if (std::abs(end - w.xMax) > tol) {
          problems.push_back("\"" + w.text + "\" ends at " + where(w.xMax, w.yMin) + ", its last cell's glyph at " +
                             where(end, w.yMin));
        }
        for (std::size_t k = 0; k < chars.size(); ++k) cells[i + k].seen = true;
        matched = true;
      }
      if (matched) break;
    }
    if (!matched) problems.push_back("\"" + w.text + "\" at " + where(w.xMin, w.yMin) + " is not a printed field");
  }
  return problems;
}

// The first page drawn in grey levels.
struct Raster {
  int width = 0, height = 0;
  double dpi = 0;
  std::vector<unsigned char> grey;
  bool inked(int x, int y) const { return grey[std::size_t(y) * std::size_t(width) + std::size_t(x)] < 128; }
};
inline Raster rasterOf(const std::string& pdf, double dpi) {
  Raster r;
  const std::string root = pdf + "-raster";
  const auto ran = testsupport::runTool(
      "pdftoppm", {"-gray", "-r", std::to_string(int(dpi)), "-f", "1", "-l", "1", "-singlefile", pdf, root});
  if (ran.code != 0) return r;
  std::ifstream in(root + ".pgm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.width >> r.height >> maxval;
  in.get();
  if (magic != "P5" || maxval != 255 || r.width <= 0 || r.height <= 0) return Raster{};
  r.dpi = dpi;
  r.grey.resize(std::size_t(r.width) * std::size_t(r.height));
  in.read(reinterpret_cast<char*>(r.grey.data()), std::streamsize(r.grey.size()));
  std::remove((root + ".pgm").c_str());
  return r;
}

// Holds the ink of the printed page against the recording: each recorded character must leave
// ink inside its glyph's box (its cell's width, one row high), and no ink may lie farther than the
// tolerance outside every recorded character's box and every recorded line. So every character is
// on the paper at its place, whatever became of its identity, and nothing else is: no part of a
// number the page left out.
inline std::vector<std::string> inkMismatches(const Raster& r, const plat::RecordedPageContent& page, double fontPoints,
                                              double rowInches, double toleranceMm = 0.5) {
  std::vector<std::string> problems;
  if (r.grey.empty()) return {"the PDF could not be drawn"};
  const double px = r.dpi, tol = toleranceMm / 25.4 * px;
  std::vector<char> allowed(r.grey.size(), 0);
  auto allow = [&](double x0, double y0, double x1, double y1) {
    const int a = std::max(0, int(std::floor(std::min(x0, x1) - tol))), b = std::min(r.width - 1, int(std::ceil(std::max(x0, x1) + tol)));
    const int c = std::max(0, int(std::floor(std::min(y0, y1) - tol))), d = std::min(r.height - 1, int(std::ceil(std::max(y0, y1) + tol)));
    for (int y = c; y <= d; ++y)
      for (int x = a; x <= b; ++x) allowed[std::size_t(y) * std::size_t(r.width) + std::size_t(x)] = 1;
  };
  for (const auto& t : page.texts) {
    double x = t.x;
    for (const std::string& ch : characters(t.text)) {
      const double advance = fontPoints / 72 * double(plat::sjis::byteLength(ch)) / 2;
      const int x0 = int(x * px), x1 = int((x + advance) * px), y0 = int(t.y * px), y1 = int((t.y + rowInches) * px);
      bool ink = false;
      for (int y = std::max(0, y0); y < std::min(r.height, y1) && !ink; ++y)
        for (int xx = std::max(0, x0); xx < std::min(r.width, x1) && !ink; ++xx) ink = r.inked(xx, y);
      if (!ink)
        problems.push_back("no ink for \"" + ch + "\" at (" + std::to_string(x * 25.4) + " mm, " +
                           std::to_string(t.y * 25.4) + " mm)");
      allow(x * px, t.y * px, (x + advance) * px, (t.y + rowInches) * px);
      x += advance;
    }
  }
  for (const auto& l : page.lines) allow(l.x1 * px, l.y1 * px, l.x2 * px, l.y2 * px);
  int stray = 0, firstX = 0, firstY = 0;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if (r.inked(x, y) && !allowed[std::size_t(y) * std::size_t(r.width) + std::size_t(x)] && stray++ == 0)
        firstX = x, firstY = y;
  if (stray > 0)
    problems.push_back(std::to_string(stray) + " inked dots off every printed field, the first at (" +
                       std::to_string(firstX / px * 25.4) + " mm, " + std::to_string(firstY / px * 25.4) + " mm)");
  return problems;
}

}  // namespace slipfix
