#pragma once
// A page that prints nowhere and keeps every call, for tests of whatever prints. Its printers,
// paper and unprintable border are set up by the test; text is measured by a fixed rule: each
// Shift-JIS byte is half an em wide (a kanji a full em), and a line is one em high.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/print/page.h"

namespace plat {

struct RecordedText {
  double x = 0, y = 0;  // top-left of the text cell, inches
  std::string text;
  PrintFont font;
};

struct RecordedLine {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  PrintPen pen;
};

struct RecordedBox {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool filled = false;
  PrintPen pen;        // outline boxes
  PrintColor fill;     // filled boxes
};

// One item per drawing call in call order, with the index into its own list.
struct RecordedItem {
  enum class Kind { Text, Line, Box } kind;
  std::size_t index;
};

struct RecordedPageContent {
  std::vector<RecordedText> texts;
  std::vector<RecordedLine> lines;
  std::vector<RecordedBox> boxes;
  std::vector<RecordedItem> order;
};

struct RecordedDocument {
  std::string printer;  // device name when the document began
  double paperWidth = 0, paperHeight = 0;
  std::vector<RecordedPageContent> pages;
  bool ended = false;
  bool aborted = false;
};

class RecordingPage final : public Page {
 public:
  struct Setup {
    std::vector<std::string> printers{"Recording Printer"};
    std::string defaultPrinter = "Recording Printer";  // also the current printer at the start
    // The default paper of every printer, which selecting a printer brings back.
    double paperWidth = 8.5, paperHeight = 11.0;
    // The unprintable border on each side; the printable area is the paper less these.
    double left = 0, top = 0, right = 0, bottom = 0;
    double dotsPerInch = 600;
    // endDocument() reports that the device did not take the document (a queue refusing the job).
    bool refuseDocuments = false;
    // No document can be begun (no spool file, a device that will not open): every drawing
    // returns false and nothing is recorded.
    bool refuseDrawing = false;
  };

  RecordingPage();
  explicit RecordingPage(Setup setup);

  // Every document begun, the last one possibly still open.
  std::vector<RecordedDocument> documents;
  // Every paper request in order, whether accepted or not (named ones converted to inches).
  struct PaperRequest {
    double width, height;
    bool accepted;
  };
  std::vector<PaperRequest> paperRequests;
  // Every selectPrinter() call's name, in order.
  std::vector<std::string> printerSelections;
  int endCalls = 0;

  // Documents that were ended (not aborted), the usual thing a test counts.
  std::size_t endedDocuments() const;

  std::vector<std::string> printerNames() const override { return setup_.printers; }
  std::string defaultPrinterName() const override { return setup_.defaultPrinter; }
  std::string printerName() const override { return current_; }
  bool selectPrinter(std::string_view name) override;
  bool requestPaperSize(double widthInches, double heightInches) override;
  bool requestPaperSize(std::string_view name) override;
  double paperWidth() const override { return paperWidth_; }
  double paperHeight() const override { return paperHeight_; }
  double pageWidth() const override { return paperWidth_ - setup_.left - setup_.right; }
  double pageHeight() const override { return paperHeight_ - setup_.top - setup_.bottom; }
  double dotsPerInch() const override { return setup_.dotsPerInch; }
  bool setFont(const PrintFont& font) override;
  const PrintFont& font() const override { return font_; }
  double textWidth(std::string_view utf8) const override;
  double textHeight(std::string_view utf8) const override;
  bool drawText(double x, double y, std::string_view utf8) override;
  bool drawLine(double x1, double y1, double x2, double y2, const PrintPen& pen) override;
  bool drawBox(double x1, double y1, double x2, double y2, const PrintPen& pen) override;
  bool fillBox(double x1, double y1, double x2, double y2, PrintColor color) override;
  bool newPage() override;
  bool endDocument() override;
  bool abortDocument() override;
  bool documentOpen() const override { return open_; }

 private:
  RecordedPageContent& pageToDraw();

  Setup setup_;
  std::string current_;
  double paperWidth_ = 0, paperHeight_ = 0;
  PrintFont font_;
  bool open_ = false;
  bool pageHasOutput_ = false;
  bool newPagePending_ = false;
};

// Installs a fresh recording page as the process-wide printer and hands it back for reading.
RecordingPage& installRecordingPage(RecordingPage::Setup setup = {});

}  // namespace plat
