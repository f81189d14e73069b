#pragma once
// "レイアウトイメージ": one invoice page as the registered layout prints on the invoice printer,
// drawn at the printer's measure on a page-sized picture (paper in light green, the printable area
// in the window colour, ruled lines, every printed item with sample contents in blue), as invoice
// or, after 切替, as its copy. It reads SPRINT and SPRINT2 itself and so shows what is registered;
// it writes nothing. It leaves the program's printer selected, in the invoice paper, with the grid
// of the print engine set from the layout (margins including the unprintable border).
//
//   SFrm_PrintImage::open(owner);   // modal; returns when closed
#include <QImage>
#include <QString>
#include <array>
#include <vector>

#include "invoice/layout_loader.h"
#include "platform/gui/form.h"

class SFrm_PrintImage : public form::Form {
 public:
  explicit SFrm_PrintImage(QWidget* owner = nullptr);
  static void open(QWidget* owner);

  // What was drawn on the page picture, in page twips, in drawing order (for tests).
  struct Drawn {
    enum class Kind { Text, Line, Box, Fill } kind = Kind::Text;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    QString text;
    int penPixels = 0;
    std::uint32_t color = 0;  // 0x00BBGGRR
    QString face;
    double points = 0;
    bool bold = false, underline = false;
  };
  const std::vector<Drawn>& drawn() const { return drawn_; }
  const QImage& pagePicture() const { return page_; }
  bool showingInvoice() const { return invoice_; }
  double penRatio() const { return penRatio_; }

  bool Fnc_SetFKeyDisp();
  bool Fnc_PatintKeisen();
  bool Fnc_PicLineApointColor(float x1, float y1, float x2, float y2, std::int16_t width, std::int16_t lineKind,
                              std::int16_t boxOrLine, std::int32_t color);
  bool Fnc_PicPrintData();
  bool Fnc_PicString(float x, float y, const QString& text, float fontSize);
  bool Fnc_SetPicFont(const Typ_SeikyuLayout& item);

 protected:
  void Form_Load() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Resize() override;

 private:
  bool loadPage();
  void clearPage();
  void showPicture();
  void switchCopy();
  void scrolled();
  QPointF onPage(float x, float y, bool textRow) const;

  invoice::BaseSettings base_;
  QImage page_;
  double paperW_ = 0, paperH_ = 0;        // twips
  double borderLeft_ = 0, borderTop_ = 0;  // unprintable border, twips
  double printableW_ = 0, printableH_ = 0;
  float rowHeight_ = 0, columnWidth_ = 0;
  double topOffset_ = 0, leftOffset_ = 0;
  double penRatio_ = 1;
  bool invoice_ = true;
  // The picture's font.
  QString face_;
  double points_ = 10;
  bool bold_ = false, underline_ = false;
  std::vector<Drawn> drawn_;
};
