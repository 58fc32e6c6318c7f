/*
 * Supplies the canvas's default behaviour, so an implementation can leave operations out:
 * unsupported drawing does nothing, and unsupported queries and loads answer false or 0. Some
 * operations are built from others instead: tiling repeats DrawImage, baseline text goes to
 * DrawText, and gradient path fills clip to the path and then fill a rectangle. Text widths are
 * cached per font by TextWidth and dropped through ReleaseFont or ClearTextWidthCache. Image
 * fitting stands apart and uses no canvas state.
 */
#include "html/seams/canvas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "html/base/webp_decoder.h"

namespace orvelle {

void FitImageSize(double width, double height, int32_t& out_width, int32_t& out_height) {
  // NaN is tested first because clamp would pass it through. The upper bound turns infinity into a
  // finite side; otherwise its scale would be 0 and infinity times 0 is NaN.
  const auto side = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1e9); };
  double w = side(width), h = side(height);
  const double max_side = static_cast<double>(kMaxImageDimension);
  const double max_pixels = static_cast<double>(kMaxImagePixels);
  // The smallest of the three ratios wins and applies to both sides, which keeps the proportions:
  // a width of twice max_side gives 0.5, so a height of 100 becomes 50 unless the pixel limit asks
  // for less.
  double scale = 1;
  if (w > max_side) scale = std::min(scale, max_side / w);
  if (h > max_side) scale = std::min(scale, max_side / h);
  // The scale multiplies both sides, so the area shrinks by its square: four times max_pixels
  // needs a scale of 0.5, hence the root.
  if (w * h > max_pixels) scale = std::min(scale, std::sqrt(max_pixels / (w * h)));
  w *= scale;
  h *= scale;
  // A very thin picture can scale to less than half a pixel and round to 0, so each side is raised
  // to 1.
  double whole_w = std::max(1.0, std::nearbyint(w)), whole_h = std::max(1.0, std::nearbyint(h));
  if (!ImageSizeAllowed(static_cast<int64_t>(whole_w), static_cast<int64_t>(whole_h))) {
    // Rounded up past a limit: rounding down keeps within every limit.
    whole_w = std::max(1.0, std::floor(w));
    whole_h = std::max(1.0, std::floor(h));
  }
  out_width = static_cast<int32_t>(whole_w);
  out_height = static_cast<int32_t>(whole_h);
}

TVellumCanvas::TVellumCanvas() = default;

// Drops the widths but deletes no fonts: the derived object is already gone here, and DeleteFont
// is pure virtual in this class. Fonts must be released earlier.
TVellumCanvas::~TVellumCanvas() {
  ClearTextWidthCache();
}

void TVellumCanvas::PushOpacity(float) {}
void TVellumCanvas::PopOpacity() {}
void TVellumCanvas::PushMask(TVellumImageHandle, float, float, float, float) {}
void TVellumCanvas::PopMask() {}
bool TVellumCanvas::CanMask(TVellumImageHandle) {
  return false;
}

bool TVellumCanvas::BeginBlendMode(TVellumBlendMode) {
  return false;
}
void TVellumCanvas::EndBlendMode() {}

void TVellumCanvas::SetLineStyle(TVellumLineCap cap, TVellumLineJoin join) {
  line_cap_ = cap;
  line_join_ = join;
}

void TVellumCanvas::SetLineDash(std::span<const float> dashes, float offset) {
  // Copies the dashes, so the caller's array may go away after the call. The span must not view
  // this canvas's own Dash(), which assign overwrites.
  dash_.assign(dashes.begin(), dashes.end());
  dash_offset_ = offset;
}

void TVellumCanvas::ClearLineDash() {
  dash_.clear();
  dash_offset_ = 0;
}

void TVellumCanvas::DrawTextBaseline(std::string_view text, TVellumFontHandle font,
                                     const TVellumFontMetrics& metrics,
                                     const TVellumWebColor& color, float x, float y) {
  // DrawText wants the top of the box, so the baseline moves up by the ascent: y 100 with ascent
  // 12 gives 88. The huge width keeps the box from limiting the text.
  DrawText(text, font, color, x, y - metrics.Ascent, 1000000, metrics.Height);
}

void TVellumCanvas::StrokeTextBaseline(std::string_view, TVellumFontHandle,
                                       const TVellumFontMetrics&, const TVellumWebColor&, float,
                                       float, float) {}

void TVellumCanvas::DrawImageTiled(TVellumImageHandle image, float tile_x, float tile_y,
                                   float tile_w, float tile_h, float area_x, float area_y,
                                   float area_w, float area_h) {
  // The negated comparisons also reject NaN sizes, which a plain tile_w <= 0 would let through.
  if (image == 0 || !(tile_w > 0) || !(tile_h > 0)) return;
  // Tile indices count from the tile's own origin and may be negative. With tile_x 0, tile_w 10,
  // area_x 25 and area_w 20, the columns run from floor(2.5) = 2 to ceil(4.5) - 1 = 4. An area
  // ending exactly at 40 stops at column 3.
  const double first_col = std::floor((double{area_x} - tile_x) / tile_w);
  const double last_col = std::ceil((double{area_x} + area_w - tile_x) / tile_w) - 1;
  const double first_row = std::floor((double{area_y} - tile_y) / tile_h);
  const double last_row = std::ceil((double{area_y} + area_h - tile_y) / tile_h) - 1;
  if (!std::isfinite(first_col) || !std::isfinite(last_col) || !std::isfinite(first_row) ||
      !std::isfinite(last_row) || last_col < first_col || last_row < first_row) {
    return;
  }
  // Every row draws at least one tile, so the count below bounds the loop.
  int64_t drawn = 0;
  // The indices stay doubles because a tiny tile can give values beyond any integer type. Past
  // 2^53 an increment no longer changes them, and then the tile count is what ends the loop.
  for (double row = first_row; row <= last_row; ++row) {
    for (double col = first_col; col <= last_col; ++col) {
      if (drawn++ >= kMaxDrawnTiles) return;
      DrawImage(image, static_cast<float>(tile_x + col * tile_w),
                static_cast<float>(tile_y + row * tile_h), tile_w, tile_h);
    }
  }
}

TVellumImageHandle TVellumCanvas::LoadImageFromStream(std::span<const uint8_t>) {
  return 0;
}

TVellumImageHandle TVellumCanvas::LoadWebPFile(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) return 0;
  const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  if (data.empty()) return 0;
  int32_t width = 0, height = 0;
  uint8_t* pixels = nullptr;
  if (!DecodeWebP(data.data(), data.size(), width, height, pixels)) return 0;
  // Rows are packed at four bytes a pixel. CreateImageFromPixels copies them, so the decoder's
  // buffer is freed right after, even when no image was made.
  const TVellumImageHandle image = CreateImageFromPixels(width, height, pixels, width * 4);
  FreeWebP(pixels);
  return image;
}

TVellumImageHandle TVellumCanvas::LoadSvg(std::string_view) {
  return 0;
}

void TVellumCanvas::BeginPath() {}
void TVellumCanvas::MoveTo(float, float) {}
void TVellumCanvas::LineTo(float, float) {}
void TVellumCanvas::CurveTo(float, float, float, float, float, float) {}
void TVellumCanvas::ClosePath() {}
void TVellumCanvas::FillPath(const TVellumWebColor&, uint8_t) {}
void TVellumCanvas::StrokePath(const TVellumWebColor&, float) {}
void TVellumCanvas::FillStrokePath(const TVellumWebColor&, const TVellumWebColor&, uint8_t, float) {
}

void TVellumCanvas::ClearPath() {
  BeginPath();
}

void TVellumCanvas::ClipToPath(uint8_t) {}

namespace {

// Fills the clip of the current path with a gradient layer: over the unit
// square's neighbourhood in the gradient's own space when it has a transform
// (object-bounding-box units), else over everything. FillRect(x, y, w, h)
// draws the gradient into that rectangle.
template <class Layer, class FillRect>
void FillPathWithGradient(TVellumCanvas& canvas, const Layer& gradient, uint8_t fill_rule,
                          FillRect fill_rect) {
  canvas.Save();
  // Clipping comes before the transform, so the path keeps the coordinates it was built in and the
  // transform affects just the gradient. Restore then undoes both.
  canvas.ClipToPath(fill_rule);
  if (gradient.HasTransform) {
    const TVellumGradientTransform& m = gradient.Transform;
    canvas.Transform(m.A, m.B, m.C, m.D, m.E, m.F);
    // Covers -1 to 2 on both axes, the unit square with a margin of one unit on each side.
    fill_rect(-1, -1, 3, 3);
  } else {
    fill_rect(-1000000, -1000000, 2000000, 2000000);
  }
  canvas.Restore();
}

}  // namespace

void TVellumCanvas::FillPathLinearGradient(const TVellumLinearGradientLayer& gradient,
                                           uint8_t fill_rule) {
  FillPathWithGradient(*this, gradient, fill_rule, [&](float x, float y, float w, float h) {
    // Default radii are passed because the clip already gives the shape.
    FillLinearGradient(TVellumBorderRadii(), gradient, x, y, w, h);
  });
}

void TVellumCanvas::FillPathRadialGradient(const TVellumRadialGradientLayer& gradient,
                                           uint8_t fill_rule) {
  FillPathWithGradient(*this, gradient, fill_rule, [&](float x, float y, float w, float h) {
    FillRadialGradient(TVellumBorderRadii(), gradient, x, y, w, h);
  });
}

// The base paints no gradient strokes, but a stroke still has to end the path, so that its
// segments do not run into the next one.
void TVellumCanvas::StrokePathLinearGradient(const TVellumLinearGradientLayer&, float) {
  ClearPath();
}

void TVellumCanvas::StrokePathRadialGradient(const TVellumRadialGradientLayer&, float) {
  ClearPath();
}

void TVellumCanvas::Transform(float, float, float, float, float, float) {}
void TVellumCanvas::SetSize(int32_t, int32_t, float) {}

// Stores the scale and leaves the cached widths alone; if a new scale changes what MeasureText
// returns, ClearTextWidthCache must be called too.
void TVellumCanvas::SetScale(float scale) {
  scale_ = scale;
}

float TVellumCanvas::TextWidth(std::string_view text, TVellumFontHandle font) {
  TWidthMap& widths = text_width_cache_[font];
  // The transparent hash finds the text without building a string; one is allocated just on a
  // miss.
  if (const auto it = widths.find(text); it != widths.end()) return it->second;
  const float w = MeasureText(text, font);
  // MeasureText may not touch the cache, but look the font up again so that
  // a reference never outlives a rehash of the outer map.
  text_width_cache_[font].emplace(std::string(text), w);
  return w;
}

void TVellumCanvas::ReleaseFont(TVellumFontHandle font) {
  // The widths go with the font because a later font may receive the same handle value and would
  // otherwise be given the old font's widths.
  text_width_cache_.erase(font);
  DeleteFont(font);
}

void TVellumCanvas::ClearTextWidthCache() {
  text_width_cache_.clear();
}

}  // namespace orvelle
