#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QStaticText>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/paint/svg/svg_canvas_renderer.h"
#include "html/seams/canvas.h"

namespace orvelle {

// The record behind a font handle of the Qt canvas.
// Looks texts up by string_view, without making a string per look-up.
struct TVellumQtTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A text shaped once and drawn many times, and where its baseline lies below
// the top of the shaped line.
struct TVellumQtPreparedText {
  QStaticText Text;
  double Ascent = 0;
};

struct TVellumQtFont {
  QFont Font;       // pixel size = the description's size
  QFont SmallFont;  // 0.8 times the size, for the lower-case letters of small caps
  QRawFont Raw;     // the same face at the exact size
  std::optional<QFontMetricsF> QtMetrics;
  double QtAscent = 0;  // Qt's ascent of Font: where its text's baseline lies below the top
  bool SmallCaps = false;
  int32_t Decoration = 0;  // kept, not used by the canvas
  TVellumFontMetrics Metrics;
  // Text shaped once and drawn many times, per text; dropped with the font.
  std::unordered_map<std::string, TVellumQtPreparedText, TVellumQtTextHash, std::equal_to<>>
      Prepared;
  // Measured widths per text (as many as Prepared at most).
  std::unordered_map<std::string, float, TVellumQtTextHash, std::equal_to<>> Widths;
  // The canvas's pool entry of the font; empty for a font outside the pool.
  std::string PoolKey;
};

// A face's metrics in its design units (0 when the face gives none).
struct TVellumDesignMetrics {
  double UnitsPerEm = 0;
  double Ascent = 0;
  double Descent = 0;
  double LineGap = 0;
  double XHeight = 0;
};

// Answers whether a family can be used.
using TVellumFamilyCheck = std::function<bool(const std::string& family)>;
// Picks the family of a CSS font-family list, asking the check which are installed.
using TVellumFamilyResolver =
    std::function<std::string(std::string_view family_list, const TVellumFamilyCheck& installed)>;
// The canvas's resolver unless another is set: ResolveFontFamily.
std::string DefaultFamilyResolver(std::string_view family_list,
                                  const TVellumFamilyCheck& installed);

// The families every canvas's text falls back to, in this order, for the
// characters its own family lacks (CJK text in a page set in a Latin font).
// Empty leaves the choice to the system's font configuration. Fonts made
// before a change keep the list they were made with.
void SetTextFallbackFamilies(std::vector<std::string> families);
const std::vector<std::string>& TextFallbackFamilies();

// The canvas remembers at most this many family look-ups (name, weight and
// style); then it starts over.
inline constexpr size_t kMaxFamilyLookups = 1024;
// A font keeps at most this many prepared texts; then its cache starts over.
inline constexpr size_t kMaxPreparedTextsPerFont = 20000;
// Fonts no document uses any more stay in the canvas's pool, with their
// measured and shaped texts, for the next document that asks for them; past
// this many the unused ones are freed.
inline constexpr size_t kMaxIdleFonts = 64;
// Fonts larger than this many pixels are not made.
inline constexpr float kMaxFontPixelSize = 10000;

// The record behind an image handle of the Qt canvas.
struct TVellumQtImage {
  QImage Image;              // premultiplied ARGB32; null for SVG pictures
  bool FromDecoder = false;  // decoded from a file or stream (only these can mask)
  int32_t Width = 0;
  int32_t Height = 0;
  // SVG pictures: their renderer, drawing on the canvas that loaded them.
  std::unique_ptr<TVellumSvgCanvasRenderer> Svg;
  // SVG pictures keep their renderer's output at the last device tile size,
  // so a tiled picture is drawn once, not once per tile.
  QImage SvgTile;
  // Decoded images keep the alpha image they mask with once made.
  QImage MaskAlpha;
};

// SVG pictures drawn inside SVG pictures nest at most this deep: a picture
// that shows itself as an image ends there.
inline constexpr int kMaxSvgImageNesting = 4;

// The square of device pixels the canvas never draws beyond: Qt's raster
// engine works in fixed point, so coordinates are clamped to this range.
inline constexpr double kMaxDeviceCoordinate = 1000000.0;
// Curves are drawn as lines that stay this close to them, in device pixels
// (Qt's own flattening is about ten times coarser and pulls small round
// shapes visibly inward), with at most this many lines a curve.
inline constexpr double kCurveTolerance = 0.05;
inline constexpr int kMaxCurveSteps = 256;
// Save nests at most this deep; a deeper Save is counted and its Restore
// does nothing.
inline constexpr int kMaxSaveDepth = 64;
// At most this many offscreen layers are live; deeper opacity groups fold
// their opacity into the painter's instead.
inline constexpr int kMaxLayerImages = 16;

// The drawing surface on QPainter: it owns a premultiplied ARGB32 image of
// Width x Height device pixels (B, G, R, A bytes on little-endian machines)
// that each paint draws into. The view blits it; tests and tools read it.
class TVellumQtCanvas : public TVellumCanvas {
 public:
  TVellumQtCanvas();
  ~TVellumQtCanvas() override;

  const QImage& Image() const { return image_; }
  // Makes every pixel of the image transparent; between paints.
  void ClearImage();
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool IsDrawing() const { return root_ != nullptr; }

  // Test accessors: offscreen layer images live now, the most at once since
  // the canvas was made, and the entries left open at the last EndDraw.
  int LiveLayerImages() const { return live_layers_; }
  int PeakLayerImages() const { return peak_layers_; }
  int LastPaintImbalance() const { return last_imbalance_; }

  // The rectangle (left, top, right, bottom) with each edge rounded to the
  // device pixel grid, halves to even.
  QRectF SnapRect(float x, float y, float w, float h) const;
  // The outline of a box with rounded corners. Radii that are not finite or
  // negative count as 0; radii too large for the box shrink to fit it.
  static QPainterPath BuildRoundRectGeometry(const TVellumBorderRadii& radii, float x, float y,
                                             float w, float h);
  // The stops Qt can take: sorted (equal offsets keep their order), inside
  // 0..1, with the colours at 0 and 1 taken from the points beyond them.
  // Empty when the layer has fewer than two points.
  static QGradientStops GradientStops(const TVellumGradientBase& gradient);
  // The radius of the wedges that fill a conic gradient over the box.
  static float ConicWedgeRadius(const TVellumConicGradientLayer& gradient, float x, float y,
                                float w, float h);
  // The pen of the path strokes: caps, joins and dashes of the stroke state.
  QPen MakeStrokeStyle(float width) const;

  // Whether the family is installed and, when it is, the design metrics of
  // its face for the weight and style.
  static bool FindFontFamily(const std::string& name, int32_t weight, bool italic,
                             TVellumDesignMetrics& metrics);
  // How CreateFont turns a family list into one family. The default is the
  // engine's ResolveFontFamily; an empty resolver hands the list to the font
  // system as written.
  void SetFamilyResolver(TVellumFamilyResolver resolver);
  // Test accessors: fonts in the pool, and those of them no document uses.
  size_t PooledFonts() const { return font_pool_.size(); }
  size_t IdleFonts() const { return idle_fonts_; }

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

 private:
  enum class EntryKind : uint8_t { kSave, kClip, kOpacity, kMask };

  // One entry of the state stack. Clips are a QPainter save/restore pair;
  // layers own the image and painter they draw into until they pop.
  struct Entry {
    EntryKind Kind = EntryKind::kSave;
    QTransform SavedTransform;  // kSave
    // kOpacity and kMask:
    bool Offscreen =
        false;  // false: folded into the painter's opacity, or a mask that pushed nothing
    qreal PreviousOpacity = 1;
    float Opacity = 1;
    std::unique_ptr<QImage> Layer;  // held by pointer: its painter keeps its address
    QPoint Origin;  // the layer's top-left in the device pixels of the painter below
    std::unique_ptr<QPainter> Painter;
    QPainter* Below = nullptr;
    bool Empty = false;  // the clip left nothing to draw
    // kMask: the mask's alpha image and where it lies, in layer pixels.
    QImage Mask;
    QTransform MaskTransform;
    QRectF MaskRect;
  };

  // The painter the next operation draws with; null outside a paint.
  QPainter* Painter() const { return current_; }
  bool Ready(const TVellumWebColor& color) const { return current_ && color.Alpha != 0; }
  // Clamps a canvas coordinate so that it stays inside the device range.
  double Clamp(double v) const;
  QRectF ClampRect(const QRectF& r) const;
  void PopEntry();
  // Pops entries down to and including the newest one of Kind; nothing when
  // a save mark or nothing of that kind comes first.
  void PopThrough(EntryKind kind);
  void PushLayer(EntryKind kind, float opacity);
  void CompositeLayer(Entry& entry);
  std::unique_ptr<QImage> TakeLayerImage(const QSize& size);
  void FillWithBrush(const QBrush& brush, const TVellumBorderRadii& radii, float x, float y,
                     float w, float h);
  void DrawBorderSide(const TVellumBorder& side, float x1, float y1, float x2, float y2);
  void StrokeLine(const QPen& pen, double x1, double y1, double x2, double y2);
  // Consumes the path built so far.
  QPainterPath TakePath(uint8_t fill_rule);
  // The path with its curves as lines close to them on the device.
  QPainterPath Flatten(const QPainterPath& path) const;
  // Fill and stroke with finely flattened curves.
  void FillFine(const QPainterPath& path, const QBrush& brush);
  void StrokeFine(const QPainterPath& path, const QPen& pen);
  // Draws an SVG picture into (X, Y, W, H) through its renderer.
  void DrawSvgImage(TVellumQtImage& image, float x, float y, float w, float h);
  // The SVG picture rendered into an image of Size device pixels, W x H
  // canvas units; kept on the image for the next tiling at that size.
  const QImage& SvgTileImage(TVellumQtImage& image, QSize size, float w, float h);

  TVellumFamilyResolver family_resolver_ = DefaultFamilyResolver;
  // FindFontFamily's answers: fonts are made per document, families rarely
  // change while the program runs.
  struct TFamilyLookup {
    bool Installed = false;
    TVellumDesignMetrics Metrics;
  };
  std::unordered_map<std::string, TFamilyLookup> family_lookups_;
  // Fonts by description (and resolver): documents are made again and again
  // on one canvas, and each asks for the same few fonts. A font is freed only
  // when too many are idle, so handles given out stay valid until deleted.
  struct TPooledFont {
    std::unique_ptr<TVellumQtFont> Font;
    int32_t Users = 0;
  };
  std::unordered_map<std::string, TPooledFont> font_pool_;
  size_t idle_fonts_ = 0;
  uint64_t resolver_generation_ = 0;
  void DropIdleFonts();
  bool LookUpFamily(const std::string& name, int32_t weight, bool italic,
                    TVellumDesignMetrics& metrics);
  QImage image_;
  int32_t width_ = 800;
  int32_t height_ = 600;
  std::unique_ptr<QPainter> root_;
  QPainter* current_ = nullptr;
  std::vector<Entry> stack_;
  // Layer images given back by their pops, reused by the next pushes of the
  // same size (a paint's opacity groups are usually the same few sizes).
  std::vector<std::unique_ptr<QImage>> layer_pool_;
  int save_depth_ = 0;
  int skipped_saves_ = 0;
  int live_layers_ = 0;
  int peak_layers_ = 0;
  int last_imbalance_ = 0;
  int svg_nesting_ = 0;  // SVG pictures being drawn inside one another

  // The path being built and whether a figure of it is open.
  QPainterPath path_;
  bool has_path_ = false;
  bool figure_open_ = false;
  bool path_bad_ = false;  // a point was not finite: the path draws nothing
};

}  // namespace orvelle
