/*
 * Keeps printed output in memory: draw calls append items to a list of documents instead of
 * reaching a device. They all go through pageToDraw(), which opens a document or the next page
 * only when something is about to be drawn; newPage() just leaves a flag for it. Ending or
 * aborting marks the last document and resets the flags, while its record stays in the list.
 */
#include "platform/print/recording_page.h"

#include <cmath>

#include "platform/core/sjis.h"
#include "platform/print/paper_sizes.h"

namespace plat {

RecordingPage::RecordingPage() : RecordingPage(Setup{}) {}

// The later initialisers read setup_, not the moved-from parameter, so setup_ must be declared
// before those members.
RecordingPage::RecordingPage(Setup setup)
    : setup_(std::move(setup)),
      current_(setup_.defaultPrinter),
      paperWidth_(setup_.paperWidth),
      paperHeight_(setup_.paperHeight) {}

std::size_t RecordingPage::endedDocuments() const {
  std::size_t n = 0;
  for (const auto& d : documents) n += d.ended ? 1 : 0;
  return n;
}

bool RecordingPage::selectPrinter(std::string_view name) {
  printerSelections.emplace_back(name);
  for (const auto& p : setup_.printers) {
    if (p != name) continue;
    if (open_ && p != current_) return false;
    current_ = p;
    // Between documents, choosing even the current printer again undoes an earlier paper request.
    if (!open_) paperWidth_ = setup_.paperWidth, paperHeight_ = setup_.paperHeight;
    return true;
  }
  return false;
}

bool RecordingPage::requestPaperSize(double w, double h) {
  const bool ok = w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
  paperRequests.push_back({w, h, ok});
  if (ok) {
    paperWidth_ = w;
    paperHeight_ = h;
  }
  return ok;
}

bool RecordingPage::requestPaperSize(std::string_view name) {
  auto size = paper::named(name);
  // An unknown name stops here and leaves no entry in paperRequests.
  return size && requestPaperSize(size->width, size->height);
}

bool RecordingPage::setFont(const PrintFont& f) {
  if (f.face.empty() || !(f.points > 0) || !std::isfinite(f.points)) return false;
  font_ = f;
  return true;
}

double RecordingPage::textWidth(std::string_view utf8) const {
  // Each byte is half an em wide: two bytes at 10 points give 2 * 10 / 144 = 0.139 inch.
  return double(sjis::byteLength(utf8)) * font_.points / 144.0;
}

double RecordingPage::textHeight(std::string_view) const { return font_.points / 72.0; }

RecordedPageContent& RecordingPage::pageToDraw() {
  if (!open_) {
    // The document starts with one empty page, which back() below relies on, and keeps the paper
    // size of this moment.
    documents.push_back({current_, paperWidth_, paperHeight_, {{}}, false, false});
    open_ = true;
  } else if (newPagePending_) {
    documents.back().pages.emplace_back();
    newPagePending_ = false;
  }
  pageHasOutput_ = true;
  return documents.back().pages.back();
}

bool RecordingPage::drawText(double x, double y, std::string_view utf8) {
  if (setup_.refuseDrawing) return false;
  auto& p = pageToDraw();
  // The index is taken before the push, so it is the one the new text gets.
  p.order.push_back({RecordedItem::Kind::Text, p.texts.size()});
  p.texts.push_back({x, y, std::string(utf8), font_});
  return true;
}

bool RecordingPage::drawLine(double x1, double y1, double x2, double y2, const PrintPen& pen) {
  if (setup_.refuseDrawing) return false;
  auto& p = pageToDraw();
  p.order.push_back({RecordedItem::Kind::Line, p.lines.size()});
  p.lines.push_back({x1, y1, x2, y2, pen});
  return true;
}

bool RecordingPage::drawBox(double x1, double y1, double x2, double y2, const PrintPen& pen) {
  if (setup_.refuseDrawing) return false;
  auto& p = pageToDraw();
  p.order.push_back({RecordedItem::Kind::Box, p.boxes.size()});
  p.boxes.push_back({x1, y1, x2, y2, false, pen, {}});
  return true;
}

bool RecordingPage::fillBox(double x1, double y1, double x2, double y2, PrintColor color) {
  if (setup_.refuseDrawing) return false;
  auto& p = pageToDraw();
  p.order.push_back({RecordedItem::Kind::Box, p.boxes.size()});
  p.boxes.push_back({x1, y1, x2, y2, true, {}, color});
  return true;
}

bool RecordingPage::newPage() {
  // A repeated call with nothing drawn in between changes nothing, so no blank page is recorded.
  if (open_ && pageHasOutput_) {
    newPagePending_ = true;
    pageHasOutput_ = false;
  }
  return true;
}

bool RecordingPage::endDocument() {
  ++endCalls;
  const bool sent = open_;
  if (open_) documents.back().ended = true;
  open_ = pageHasOutput_ = newPagePending_ = false;
  // A refused document still counts as ended; with none open the result is true.
  return !(sent && setup_.refuseDocuments);
}

bool RecordingPage::abortDocument() {
  if (open_) documents.back().aborted = true;
  open_ = pageHasOutput_ = newPagePending_ = false;
  return true;
}

RecordingPage& installRecordingPage(RecordingPage::Setup setup) {
  auto page = std::make_unique<RecordingPage>(std::move(setup));
  // Taken before the move; the reference lasts until the process-wide printer is replaced or
  // released.
  RecordingPage& ref = *page;
  setPrinter(std::move(page));
  return ref;
}

}  // namespace plat
