#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/base/image_limits.h"
#include "html/css/css_keywords.h"
#include "html/css/font_description.h"
#include "html/css/gradient_layer.h"
#include "html/css/value_records.h"
#include "html/css/web_color.h"

namespace orvelle {

// A decoded raster image or a parsed SVG picture; 0 is no image.
using TVellumImageHandle = uintptr_t;

// What a paint draws into, as the canvas implementation understands it
// (an implementation that owns its target ignores it).
struct TVellumDrawTarget;

// Line caps and joins of SetLineStyle.
enum class TVellumLineCap : uint8_t { lcButt, lcRound, lcSquare };
enum class TVellumLineJoin : uint8_t { ljMiter, ljRound, ljBevel };
// The blend modes of BeginBlendMode: the separable and non-separable modes
// of Compositing and Blending Level 1 after bmNormal, in the order of CSS's
// mix-blend-mode keywords.
enum class TVellumBlendMode : uint8_t {
  bmNormal,
  bmMultiply,
  bmScreen,
  bmOverlay,
  bmDarken,
  bmLighten,
  bmColorDodge,
  bmColorBurn,
  bmHardLight,
  bmSoftLight,
  bmDifference,
  bmExclusion,
  bmHue,
  bmSaturation,
  bmColor,
  bmLuminosity
};
// Fill rules of the path operations: this value is even-odd, any other non-zero.
inline constexpr uint8_t kFillRuleEvenOdd = 1;
// DrawLine styles; every other value is solid. Border and text-decoration
// styles share these numbers (LineStyle passes either on as it is).
inline constexpr uint8_t kLineStyleDotted = 2;
inline constexpr uint8_t kLineStyleDashed = 3;
static_assert(kLineStyleDotted == CssKeywordIndex(TVellumCssBorderStyle::Dotted) &&
              kLineStyleDashed == CssKeywordIndex(TVellumCssBorderStyle::Dashed) &&
              kLineStyleDotted == CssKeywordIndex(TVellumCssTextDecorationStyle::Dotted) &&
              kLineStyleDashed == CssKeywordIndex(TVellumCssTextDecorationStyle::Dashed));
constexpr uint8_t LineStyle(TVellumCssBorderStyle style) {
  return static_cast<uint8_t>(style);
}
constexpr uint8_t LineStyle(TVellumCssTextDecorationStyle style) {
  return static_cast<uint8_t>(style);
}

// The drawing surface of the HTML engine. Everything the engine paints goes
// through it: the native container, the SVG renderer, the form controls and
// the view core. Coordinates are CSS pixels; the implementation maps them to
// device pixels through its transform, whose base is the device scale.
// Colours with alpha 0 make most fills and strokes draw nothing. Text is
// UTF-8. Calls come from the user-interface thread only.
//
// The base keeps a text-width cache per font, the stroke state of the path
// strokes (not part of Save/Restore) and the device scale, and gives default
// behaviour to the operations an implementation may leave out.
class TVellumCanvas {
 public:
  TVellumCanvas();
  virtual ~TVellumCanvas();
  TVellumCanvas(const TVellumCanvas&) = delete;
  TVellumCanvas& operator=(const TVellumCanvas&) = delete;

  // Text and fonts.
  virtual float MeasureText(std::string_view text, TVellumFontHandle font) = 0;
  virtual void DeleteFont(TVellumFontHandle font) = 0;

  // The paint bracket and nested state. Every push is balanced by its pop
  // (or by Restore) before EndDraw.
  virtual void BeginDraw(TVellumDrawTarget* target) = 0;
  virtual void EndDraw() = 0;
  virtual void Save() = 0;
  virtual void Restore() = 0;
  virtual void PushOpacity(float opacity);
  virtual void PopOpacity();
  // The red channel of Image, scaled into (X, Y, W, H), masks what is drawn
  // until PopMask.
  virtual void PushMask(TVellumImageHandle image, float x, float y, float w, float h);
  virtual void PopMask();
  // True when PushMask with Image would really mask. Callers that need to
  // know (the SVG renderer's masks) ask first and push nothing otherwise;
  // PushMask itself stays callable with any image and keeps its PopMask
  // paired. The base masks nothing.
  virtual bool CanMask(TVellumImageHandle image);
  // Mode is never bmNormal; false when not supported, and the caller then
  // calls no EndBlendMode.
  virtual bool BeginBlendMode(TVellumBlendMode mode);
  virtual void EndBlendMode();

  // Stroke state of StrokePath, FillStrokePath and the gradient strokes.
  virtual void SetLineStyle(TVellumLineCap cap, TVellumLineJoin join);
  virtual void SetLineDash(std::span<const float> dashes, float offset);
  virtual void ClearLineDash();

  // Clips to the snapped box until the enclosing Restore; the radii are not
  // used (rounded clips go through a path and ClipToPath).
  virtual void PushClip(const TVellumPosition& box, const TVellumBorderRadii& radii) = 0;

  // Fills.
  virtual void FillRect(const TVellumWebColor& color, float x, float y, float w, float h) = 0;
  virtual void FillRoundRect(const TVellumBorderRadii& radii, const TVellumWebColor& color, float x,
                             float y, float w, float h) = 0;
  virtual void FillLinearGradient(const TVellumBorderRadii& radii,
                                  const TVellumLinearGradientLayer& gradient, float x, float y,
                                  float w, float h) = 0;
  virtual void FillRadialGradient(const TVellumBorderRadii& radii,
                                  const TVellumRadialGradientLayer& gradient, float x, float y,
                                  float w, float h) = 0;
  virtual void FillConicGradient(const TVellumBorderRadii& radii,
                                 const TVellumConicGradientLayer& gradient, float x, float y,
                                 float w, float h) = 0;
  virtual void DrawBorders(const TVellumBorders& borders, const TVellumPosition& box,
                           bool root) = 0;

  // Fonts and text. CreateFont fills Metrics for the caller.
  virtual TVellumFontHandle CreateFont(const TVellumFontDescription& description,
                                       TVellumFontMetrics& metrics) = 0;
  // The layout box (X, Y, W, H): the text starts at its top-left.
  virtual void DrawText(std::string_view text, TVellumFontHandle font, const TVellumWebColor& color,
                        float x, float y, float w, float h) = 0;
  // Y is the baseline.
  virtual void DrawTextBaseline(std::string_view text, TVellumFontHandle font,
                                const TVellumFontMetrics& metrics, const TVellumWebColor& color,
                                float x, float y);
  virtual void StrokeTextBaseline(std::string_view text, TVellumFontHandle font,
                                  const TVellumFontMetrics& metrics, const TVellumWebColor& color,
                                  float stroke_width, float x, float y);
  virtual float PtToPx(float pt) = 0;

  // Images.
  virtual TVellumImageHandle LoadImageFromFile(const std::string& file_name) = 0;
  // Copies Height rows of premultiplied B, G, R, A bytes, Stride bytes apart.
  virtual TVellumImageHandle CreateImageFromPixels(int32_t width, int32_t height,
                                                   const uint8_t* pixels, int32_t stride) = 0;
  virtual void FreeImage(TVellumImageHandle image) = 0;
  // 0 x 0 for no image.
  virtual void GetImageSize(TVellumImageHandle image, float& w, float& h) = 0;
  // Scales the image into the box.
  virtual void DrawImage(TVellumImageHandle image, float x, float y, float w, float h) = 0;
  // Repeats the tile (TileX, TileY, TileW, TileH) over the area; the caller clips.
  virtual void DrawImageTiled(TVellumImageHandle image, float tile_x, float tile_y, float tile_w,
                              float tile_h, float area_x, float area_y, float area_w, float area_h);
  // An encoded image in memory.
  virtual TVellumImageHandle LoadImageFromStream(std::span<const uint8_t> data);
  virtual TVellumImageHandle LoadWebPFile(const std::string& file_name);
  // SVG text.
  virtual TVellumImageHandle LoadSvg(std::string_view data);

  // Simple shapes.
  virtual void FillEllipse(const TVellumWebColor& color, float x, float y, float w, float h) = 0;
  virtual void DrawEllipse(const TVellumWebColor& color, float x, float y, float w, float h,
                           float stroke_width) = 0;
  virtual void DrawRect(const TVellumWebColor& color, float x, float y, float w, float h,
                        float stroke_width) = 0;
  virtual void DrawLine(const TVellumWebColor& color, uint8_t style, float x1, float y1, float x2,
                        float y2, float width) = 0;
  // Points: x0, y0, x1, y1, ...; a trailing odd value is ignored.
  virtual void DrawPolyline(std::span<const float> points, const TVellumWebColor& color,
                            float width) = 0;

  // Paths: built by BeginPath (or the first MoveTo), MoveTo, LineTo, CurveTo
  // and ClosePath, and ended by exactly one of the operations after them.
  virtual void BeginPath();
  virtual void MoveTo(float x, float y);
  virtual void LineTo(float x, float y);
  // A cubic Bezier: two control points and the end point.
  virtual void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
  virtual void ClosePath();
  virtual void FillPath(const TVellumWebColor& color, uint8_t fill_rule);
  virtual void StrokePath(const TVellumWebColor& color, float width);
  virtual void FillStrokePath(const TVellumWebColor& fill_color,
                              const TVellumWebColor& stroke_color, uint8_t fill_rule, float width);
  virtual void ClearPath();
  // Clips to the path until the enclosing Restore.
  virtual void ClipToPath(uint8_t fill_rule);
  virtual void FillPathLinearGradient(const TVellumLinearGradientLayer& gradient,
                                      uint8_t fill_rule);
  virtual void FillPathRadialGradient(const TVellumRadialGradientLayer& gradient,
                                      uint8_t fill_rule);
  virtual void StrokePathLinearGradient(const TVellumLinearGradientLayer& gradient, float width);
  virtual void StrokePathRadialGradient(const TVellumRadialGradientLayer& gradient, float width);

  // Applies (A, B, C, D, E, F) before the current transform.
  virtual void Transform(float a, float b, float c, float d, float e, float f);
  // Device pixels; called before BeginDraw.
  virtual void SetSize(int32_t width, int32_t height, float scale);
  virtual void SetScale(float scale);

  // The cached width of Text in Font: measured once per (font, text). The
  // form controls and the container call this, never MeasureText.
  float TextWidth(std::string_view text, TVellumFontHandle font);
  // Drops the font's cached widths, then DeleteFont.
  void ReleaseFont(TVellumFontHandle font);
  void ClearTextWidthCache();

  float Scale() const { return scale_; }
  TVellumLineCap LineCap() const { return line_cap_; }
  TVellumLineJoin LineJoin() const { return line_join_; }
  const std::vector<float>& Dash() const { return dash_; }
  float DashOffset() const { return dash_offset_; }

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using TWidthMap = std::unordered_map<std::string, float, TextHash, std::equal_to<>>;

  std::unordered_map<TVellumFontHandle, TWidthMap> text_width_cache_;
  float scale_ = 1.0f;
  TVellumLineCap line_cap_ = TVellumLineCap::lcButt;
  TVellumLineJoin line_join_ = TVellumLineJoin::ljMiter;
  std::vector<float> dash_;
  float dash_offset_ = 0;
};

// The size in whole pixels (ties to even) of a picture that can be drawn at
// any size, such as an SVG image, Width x Height at its own: scaled down
// uniformly to the limits of image_limits.h when it exceeds them, and at least 1 a side,
// so ImageSizeAllowed holds for it as for a decoded image. A size that is
// not a number counts as 0.
void FitImageSize(double width, double height, int32_t& out_width, int32_t& out_height);

// The base DrawImageTiled draws at most this many tiles; the rest of the area
// stays undrawn (a tiny tile over a page would otherwise mean billions of draws).
inline constexpr int64_t kMaxDrawnTiles = 10000;

}  // namespace orvelle
