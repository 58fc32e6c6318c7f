#pragma once

// The canvas the tree hands to its events: a small facade over QPainter with
// a font, a brush and a pen whose colours are TColor values. Outside painting
// it still measures text in its font.

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/tree/tree_color.h"
#include "widgets/tree/tree_text.h"

namespace orvelle {

enum class TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TEnumSet<TFontStyle, uint8_t>;

// The canvas font: a QFont plus a TColor; every change is reported.
class TArborFont {
 public:
  const QFont& Font() const { return font_; }
  void Assign(const QFont& font, TColor color);

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontStyles Style() const;
  void SetStyle(TFontStyles style);
  void SetFont(const QFont& font);

  // Called after every change (the tree's canvas font hook).
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  QFont font_;
  TColor color_ = clWindowText;
};

enum class TBrushStyle : uint8_t { bsSolid, bsClear };
enum class TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psClear, psInsideFrame };
enum class TPenMode : uint8_t { pmCopy, pmXor, pmNot };

struct TArborBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

struct TArborPen {
  TColor Color = clBlack;
  TPenStyle Style = TPenStyle::psSolid;
  int Width = 1;
  TPenMode Mode = TPenMode::pmCopy;
};

class TArborCanvas : public IArborTextMeasurer {
 public:
  TArborCanvas();
  ~TArborCanvas() override;
  TArborCanvas(const TArborCanvas&) = delete;
  TArborCanvas& operator=(const TArborCanvas&) = delete;

  // Binds the canvas to a painter (nullptr: measuring only).
  void SetPainter(QPainter* painter);
  QPainter* Painter() const { return painter_; }
  bool HasPainter() const { return painter_ != nullptr; }

  TArborFont& Font() { return font_; }
  TArborBrush& Brush() { return brush_; }
  TArborPen& Pen() { return pen_; }

  // Logical-to-device factor of the painter's device (1 without a painter).
  double ScaleFactor() const;

  // Drawing; each does nothing without a painter. Virtual, so that tests can
  // record what is drawn.
  virtual void FillRect(const TRect& r);
  virtual void FrameRect(const TRect& r);
  // A polygon filled with the brush, outlined with the pen unless its style
  // is psClear.
  virtual void Polygon(const std::vector<TPoint>& points);
  // An image at its device size (one image pixel per device pixel).
  virtual void DrawUnscaled(int x, int y, const QImage& image);
  // An image stretched into R.
  virtual void StretchDraw(const TRect& r, const QImage& image);

  // A rectangle with rounded corners (radii in both axes), outlined by the
  // pen and filled by the brush.
  virtual void RoundRect(const TRect& r, int radiusX, int radiusY);
  // A one-pixel line from (X1, Y1) to (X2, Y2), the end point excluded, in
  // the pen's colour; psDot draws every other pixel in the brush-origin
  // phase.
  virtual void Line(int x1, int y1, int x2, int y2);
  // Text into R with DT_ flags, in the font's colour; DT_END_ELLIPSIS elides.
  virtual void DrawText(std::string_view text, const TRect& r, uint32_t drawFormat);
  // The dotted focus frame, drawn by exclusive-or.
  virtual void DrawFocusRect(const TRect& r);
  // Clips to R (empty: no clip).
  void SetClipRect(const TRect& r);
  void ClearClip();
  // The phase of dotted patterns.
  TPoint BrushOrigin;
  // Text is drawn over a filled background when set (else transparently).
  bool OpaqueText = false;

  // IArborTextMeasurer, in the canvas font.
  TSize TextExtent(std::string_view text) override;
  TRect CalcTextRect(std::string_view text, const TRect& r, uint32_t drawFormat) override;
  int TextWidth(std::string_view text) { return TextExtent(text).cx; }
  int TextHeight(std::string_view text) { return TextExtent(text).cy; }

 private:
  QPainter* painter_ = nullptr;
  TArborFont font_;
  TArborBrush brush_;
  TArborPen pen_;
};

// A UTF-8 text as a QString.
QString ToQString(std::string_view text);
// Qt alignment and wrapping flags for DT_ draw flags.
int DrawFormatToQtFlags(uint32_t drawFormat);

}  // namespace orvelle
