#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "html/paint/svg/svg_renderer_base.h"
#include "html/seams/canvas.h"

namespace orvelle {

// A pattern paints nothing when its tiles over the shape would number more
// than this (counted in double before anything becomes an integer).
inline constexpr double kSvgMaxPatternTiles = 100000;
// Pattern tiles drawn inside pattern tiles nest at most this deep; deeper
// content is left out.
inline constexpr int kSvgMaxPatternDepth = 3;
// A dash pattern that would cut the path into more dashes than this is drawn
// solid (the path's control polygon bounds its length from above).
inline constexpr double kSvgMaxDashes = 100000;

// The SVG renderer on a drawing surface: fits a loaded picture into a box
// and turns the walk's primitives into canvas paths, fills, strokes,
// gradients, pattern tiles, text runs, images and masks.
//
// Every path is built on the canvas as it is emitted and recorded here as
// well, with the bounds of its points (control points included), so that a
// second paint of the same geometry can replay it and servers can size
// themselves to it. Draw is called inside a paint of the canvas (between
// BeginDraw and EndDraw); the canvas is not owned and must outlive the
// renderer. Nothing raises to the caller.
class TVellumSvgCanvasRenderer : public TVellumSvgRendererBase {
 public:
  enum class TPathOp : uint8_t { poMoveTo, poLineTo, poCurveTo, poClosePath };
  struct TPathEntry {
    TPathOp Op = TPathOp::poMoveTo;
    float P[6] = {};  // the point, or the two control points and the end point
  };

  explicit TVellumSvgCanvasRenderer(TVellumCanvas* canvas);
  ~TVellumSvgCanvasRenderer() override;

  // Draws the loaded picture into (X, Y, W, H): scaled uniformly to fit and
  // centred, clipped to its view box only when the root's overflow is
  // hidden. The canvas leaves in the state it came in.
  void Draw(float x, float y, float w, float h);

  TVellumCanvas* Canvas() const { return canvas_; }
  const std::vector<TPathEntry>& Path() const { return path_; }
  bool BoundsValid() const { return bounds_valid_; }
  float MinX() const { return min_x_; }
  float MinY() const { return min_y_; }
  float MaxX() const { return max_x_; }
  float MaxY() const { return max_y_; }
  // Images loaded for this picture, by reference.
  size_t ImageCount() const { return images_.size(); }
  TVellumFontHandle Font() const { return font_; }
  const TVellumFontMetrics& FontMetrics() const { return font_metrics_; }

  // The primitives.
  void MoveTo(float x, float y) override;
  void LineTo(float x, float y) override;
  void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) override;
  void ClosePath() override;
  void Save() override;
  void Restore() override;
  void Transform(const TVellumSvgMatrix& m) override;
  void PaintPath(const TVellumSvgState& state) override;
  void BeginGroupOpacity(float opacity) override;
  void EndGroupOpacity() override;
  void ClipToPath() override;
  bool BeginMask(const std::string& href, float x, float y, float w, float h) override;
  void EndMask() override;
  void DrawText(const std::string& text, const TVellumSvgState& state, float x, float y) override;
  float MeasureText(const std::string& text, const TVellumSvgState& state) override;
  void DrawImage(const std::string& href, float x, float y, float w, float h) override;
  void FreeImages() override;
  void Clear() override;

  // The image behind an href (a data URI or a file name), loaded once and
  // kept until FreeImages; 0 when it cannot be loaded.
  TVellumImageHandle LoadImage(const std::string& href);
  // Makes Font fit the state's family, size, weight and style; false when
  // the canvas gives no font.
  bool EnsureFont(const TVellumSvgState& state);

  // The colour with the filter of the state applied and its alpha scaled by
  // Opacity, rounded and kept within 0..255.
  static TVellumWebColor PaintColor(const TVellumWebColor& color, const TVellumSvgState& state,
                                    float opacity);

 private:
  void AddPoint(float x, float y);
  void ResetPath();
  void ReplayPath();
  // The stroke state of the canvas for the state: caps, joins, and the dash
  // pattern when it can be drawn.
  void ApplyStrokeStyle(const TVellumSvgState& state);
  bool DashDrawable(const TVellumSingleArray& dashes) const;
  // The servers consume the canvas path; when they cannot paint they clear it.
  void FillWithGradient(const TVellumSvgState& state);
  void StrokeWithGradient(const TVellumSvgState& state);
  void PaintPattern(const TVellumSvgState& state);
  void DrawPatternContent(const TVellumSvgPatternInfo& info, double tile_x, double tile_y,
                          double tile_w, double tile_h, double box_w, double box_h,
                          int64_t first_col, int64_t last_col, int64_t first_row, int64_t last_row);
  void DrawPatternImage(const TVellumSvgPatternInfo& info, TVellumImageHandle image, double tile_x,
                        double tile_y, double tile_w, double tile_h, double area_x, double area_y,
                        double area_w, double area_h, int64_t first_col, int64_t last_col,
                        int64_t first_row, int64_t last_row);
  void ReleaseFont();

  TVellumCanvas* canvas_;
  TVellumFontHandle font_ = 0;
  TVellumFontMetrics font_metrics_;
  std::string font_key_family_;
  float font_key_size_ = 0;
  int font_key_weight_ = 0;
  bool font_key_italic_ = false;
  float min_x_ = 0, min_y_ = 0, max_x_ = 0, max_y_ = 0;
  bool bounds_valid_ = false;
  // A point of the path was not finite: it was not handed to the canvas and
  // the path paints nothing.
  bool path_bad_ = false;
  std::unordered_map<std::string, TVellumImageHandle> images_;
  // References that failed to load during the current Draw: tried once per
  // drawing, not once per use.
  std::unordered_set<std::string> failed_images_;
  int pattern_depth_ = 0;
  std::vector<TPathEntry> path_;
};

}  // namespace orvelle
