#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "html/seams/canvas.h"

namespace orvelle::test {

// One call on the recording canvas: its name, its numbers in argument order
// (a colour as its four bytes, a box as X, Y, W, H) and its text, if any.
struct TRecordedCall {
  std::string Name;
  std::vector<float> Args;
  std::string Text;
};

// A canvas that draws nothing and logs every call. Operations with a base
// behaviour log themselves and then run the base, so the calls the base
// makes appear after them. Fonts measure ChWidth per byte; handles of
// released fonts and freed images are reused, lowest first.
class TRecordingCanvas : public TVellumCanvas {
 public:
  std::vector<TRecordedCall> Calls;
  int MeasureCount = 0;
  float ChWidth = 8;
  float Ascent = 12;
  float Height = 16;
  // The layers of the last path gradient fill or stroke of each kind.
  TVellumLinearGradientLayer LastLinear;
  TVellumRadialGradientLayer LastRadial;
  // Registered images CanMask refuses (as pictures made from pixels or SVG).
  std::set<uintptr_t> Unmaskable;
  // What the loaders answer: a file named here loads as an image of that
  // size; a stream or SVG text loads as an image of StreamImage (SvgImage)
  // when its width is not 0; everything else gives 0.
  std::map<std::string, TVellumSize> Files;
  TVellumSize StreamImage;
  TVellumSize SvgImage;

  void ClearCalls() { Calls.clear(); }
  size_t Count(std::string_view name) const;
  // The calls of this name, in order.
  std::vector<TRecordedCall> Named(std::string_view name) const;
  // The names in order, joined with spaces.
  std::string Sequence() const;

  // Registers an image handle of the given size (as if decoded).
  TVellumImageHandle AddImage(float width, float height);

  float MeasureText(std::string_view text, TVellumFontHandle font) override;
  void DeleteFont(TVellumFontHandle font) override;
  void BeginDraw(TVellumDrawTarget* target) override;
  void EndDraw() override;
  void Save() override;
  void Restore() override;
  void PushOpacity(float opacity) override;
  void PopOpacity() override;
  void PushMask(TVellumImageHandle image, float x, float y, float w, float h) override;
  void PopMask() override;
  bool CanMask(TVellumImageHandle image) override;
  bool BeginBlendMode(TVellumBlendMode mode) override;
  void EndBlendMode() override;
  void SetLineStyle(TVellumLineCap cap, TVellumLineJoin join) override;
  void SetLineDash(std::span<const float> dashes, float offset) override;
  void ClearLineDash() override;
  void PushClip(const TVellumPosition& box, const TVellumBorderRadii& radii) override;
  void FillRect(const TVellumWebColor& color, float x, float y, float w, float h) override;
  void FillRoundRect(const TVellumBorderRadii& radii, const TVellumWebColor& color, float x,
                     float y, float w, float h) override;
  void FillLinearGradient(const TVellumBorderRadii& radii,
                          const TVellumLinearGradientLayer& gradient, float x, float y, float w,
                          float h) override;
  void FillRadialGradient(const TVellumBorderRadii& radii,
                          const TVellumRadialGradientLayer& gradient, float x, float y, float w,
                          float h) override;
  void FillConicGradient(const TVellumBorderRadii& radii, const TVellumConicGradientLayer& gradient,
                         float x, float y, float w, float h) override;
  void DrawBorders(const TVellumBorders& borders, const TVellumPosition& box, bool root) override;
  TVellumFontHandle CreateFont(const TVellumFontDescription& description,
                               TVellumFontMetrics& metrics) override;
  void DrawText(std::string_view text, TVellumFontHandle font, const TVellumWebColor& color,
                float x, float y, float w, float h) override;
  void DrawTextBaseline(std::string_view text, TVellumFontHandle font,
                        const TVellumFontMetrics& metrics, const TVellumWebColor& color, float x,
                        float y) override;
  void StrokeTextBaseline(std::string_view text, TVellumFontHandle font,
                          const TVellumFontMetrics& metrics, const TVellumWebColor& color,
                          float stroke_width, float x, float y) override;
  float PtToPx(float pt) override;
  TVellumImageHandle LoadImageFromFile(const std::string& file_name) override;
  TVellumImageHandle CreateImageFromPixels(int32_t width, int32_t height, const uint8_t* pixels,
                                           int32_t stride) override;
  void FreeImage(TVellumImageHandle image) override;
  void GetImageSize(TVellumImageHandle image, float& w, float& h) override;
  void DrawImage(TVellumImageHandle image, float x, float y, float w, float h) override;
  void DrawImageTiled(TVellumImageHandle image, float tile_x, float tile_y, float tile_w,
                      float tile_h, float area_x, float area_y, float area_w,
                      float area_h) override;
  TVellumImageHandle LoadImageFromStream(std::span<const uint8_t> data) override;
  TVellumImageHandle LoadWebPFile(const std::string& file_name) override;
  TVellumImageHandle LoadSvg(std::string_view data) override;
  void FillEllipse(const TVellumWebColor& color, float x, float y, float w, float h) override;
  void DrawEllipse(const TVellumWebColor& color, float x, float y, float w, float h,
                   float stroke_width) override;
  void DrawRect(const TVellumWebColor& color, float x, float y, float w, float h,
                float stroke_width) override;
  void DrawLine(const TVellumWebColor& color, uint8_t style, float x1, float y1, float x2, float y2,
                float width) override;
  void DrawPolyline(std::span<const float> points, const TVellumWebColor& color,
                    float width) override;
  void BeginPath() override;
  void MoveTo(float x, float y) override;
  void LineTo(float x, float y) override;
  void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) override;
  void ClosePath() override;
  void FillPath(const TVellumWebColor& color, uint8_t fill_rule) override;
  void StrokePath(const TVellumWebColor& color, float width) override;
  void FillStrokePath(const TVellumWebColor& fill_color, const TVellumWebColor& stroke_color,
                      uint8_t fill_rule, float width) override;
  void ClearPath() override;
  void ClipToPath(uint8_t fill_rule) override;
  void FillPathLinearGradient(const TVellumLinearGradientLayer& gradient,
                              uint8_t fill_rule) override;
  void FillPathRadialGradient(const TVellumRadialGradientLayer& gradient,
                              uint8_t fill_rule) override;
  void StrokePathLinearGradient(const TVellumLinearGradientLayer& gradient, float width) override;
  void StrokePathRadialGradient(const TVellumRadialGradientLayer& gradient, float width) override;
  void Transform(float a, float b, float c, float d, float e, float f) override;
  void SetSize(int32_t width, int32_t height, float scale) override;
  void SetScale(float scale) override;

 private:
  void Log(std::string name, std::vector<float> args = {}, std::string_view text = {});
  uintptr_t NextHandle(std::set<uintptr_t>& live);

  std::set<uintptr_t> fonts_;
  std::set<uintptr_t> image_handles_;
  std::map<uintptr_t, std::pair<float, float>> images_;
};

}  // namespace orvelle::test
