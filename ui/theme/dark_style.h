#pragma once

#include <QImage>
#include <QProxyStyle>
#include <QString>
#include <vector>

namespace orvelle {

// ---- Check-box and radio-button glyphs ----

// The glyph size for an indicator rectangle (device pixels): the largest of
// 16, 20, 24, 28 and 32 that fits both ways, else 16.
int DarkGlyphSize(int width, int height);
// Whether the ON glyph shows: the state, or while pressed the state the
// click will give.
bool DarkGlyphOn(bool checked, bool pressed);
// "CHECK_ON_24", "RADIO_OFF_16", ...
QString DarkGlyphName(bool radio, bool on, int size);
// The glyph image (null when missing); disabled glyphs are grey by
// round(0.2125 R + 0.7154 G + 0.0721 B).
QImage DarkGlyph(bool radio, bool on, int size, bool disabled);
// Every pixel grey as above, alpha kept.
QImage GreyedImage(const QImage& image);

// ---- Spin-box arrows ----

// The solid arrow triangle for a button half: A is half its extent across
// the arrow's direction, D half its extent along it (whole halves). H is
// the height (along), B the base (across).
void SpinArrowSize(int a, int d, int& h, int& b);

// ---- Status-bar size grip ----

// The six 4 × 4 squares of the size grip in Area, forming a triangle in its
// bottom-right corner.
std::vector<QRect> SizeGripSquares(const QRect& area);

// The dark look on top of the Fusion style: the palette does most; this
// draws what the dark theme draws by hand (check boxes and radio buttons
// from glyphs, group-box frames, tabs, header sections, menus and the menu
// bar with the line under it, tool buttons, spin-box arrows, the size grip,
// borderless list boxes, the scroll-box border and the slider channel).
class TDarkStyle final : public QProxyStyle {
 public:
  // Takes ownership of Base (Fusion when null).
  explicit TDarkStyle(QStyle* base = nullptr);

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget = nullptr) const override;
  void polish(QPalette& palette) override;

 private:
  void DrawIndicator(bool radio, const QStyleOption* option, QPainter* painter) const;
  void DrawMenuItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
  void DrawTabShape(const QStyleOption* option, QPainter* painter) const;
  void DrawHeaderSection(const QStyleOption* option, QPainter* painter) const;
  void DrawToolPanel(const QStyleOption* option, QPainter* painter) const;
  void DrawSpinButton(const QRect& half, bool up, bool enabled, QPainter* painter) const;
  // The frame of a list box or of a scroll box with a border; false, and
  // nothing drawn, for any other frame.
  bool DrawFrame(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
  void DrawSliderChannel(const QStyleOptionComplex* option, QPainter* painter,
                         const QWidget* widget) const;
};

}  // namespace orvelle
