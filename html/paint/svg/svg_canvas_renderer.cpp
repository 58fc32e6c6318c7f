// The SVG renderer on a drawing surface: fitting a picture into a box, the
// path primitives, fills and strokes, text runs, images and masks. Paint
// servers (gradients and patterns) are in svg_canvas_servers.cpp.

#include "html/paint/svg/svg_canvas_renderer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "html/base/text_helpers.h"
#include "html/base/webp_decoder.h"
#include "html/css/font_description.h"
#include "html/dom/url.h"
#include "html/paint/svg/svg_guards.h"
#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

// Offsets and sizes below this count as none.
constexpr double kRootViewEpsilon = 0.01;

bool AllFinite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Rounds to the nearest step and keeps within 0 to 255: 255 at 0.5 gives 128, and an opacity of 2
// gives 255.
uint8_t ScaledAlpha(uint8_t alpha, float opacity) {
  const double a = std::round(static_cast<double>(alpha) * opacity);
  if (!(a > 0)) return 0;  // NaN too
  return a >= 255 ? 255 : static_cast<uint8_t>(a);
}

// Counts the bytes that don't continue a UTF-8 sequence, so "é", two bytes long, counts as one.
size_t CodePointCount(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

bool IsDataUri(std::string_view href) {
  return href.size() >= 5 && EqualsLowerAscii(href.substr(0, 5), "data:");
}

}  // namespace

// The canvas is not owned and may be null, in which case drawing does nothing. It must outlive the
// renderer, whose destructor still gives back the font and images through it.
TVellumSvgCanvasRenderer::TVellumSvgCanvasRenderer(TVellumCanvas* canvas) : canvas_(canvas) {}

TVellumSvgCanvasRenderer::~TVellumSvgCanvasRenderer() {
  ReleaseFont();
  // The base destructor's Clear no longer reaches this class's FreeImages.
  FreeImages();
}

// Fits the view box into the given box, centred, and walks the picture. Save and Restore enclose
// it all, so the canvas gets its state back even when the drawing throws.
void TVellumSvgCanvasRenderer::Draw(float x, float y, float w, float h) {
  if (!canvas_ || !AllFinite({x, y, w, h})) return;
  // Images that failed in an earlier drawing get a new try.
  failed_images_.clear();
  canvas_->Save();
  try {
    canvas_->Transform(1, 0, 0, 1, x, y);
    const float vw = ViewBoxWidth(), vh = ViewBoxHeight();
    if (vw > kRootViewEpsilon && vh > kRootViewEpsilon) {
      // The smaller ratio keeps the proportions: a view box of 100 by 50 in a box of 200 by 200
      // gives scale 2, no offset across and 50 down. A negative box size gives scale 0 instead of
      // a mirrored picture.
      const double s = std::max(0.0, std::min(double{w} / vw, double{h} / vh));
      const double ox = (w - s * vw) * 0.5;
      const double oy = (h - s * vh) * 0.5;
      if (std::fabs(ox) > kRootViewEpsilon || std::fabs(oy) > kRootViewEpsilon) {
        canvas_->Transform(1, 0, 0, 1, SvgFinite(ox), SvgFinite(oy));
      }
      canvas_->Transform(SvgFinite(s), 0, 0, SvgFinite(s), 0, 0);
      if (!OverflowVisible()) {
        TVellumPosition box;
        // The clip is set before the shift by the view box's origin, so it starts at 0, 0 in
        // scaled units.
        box.Init(0, 0, vw, vh);
        canvas_->PushClip(box, TVellumBorderRadii{});
      }
    }
    // Moves the view box's origin to the corner: with X at 10, content at 10 lands on the left
    // edge.
    if (std::fabs(ViewBoxX()) > kRootViewEpsilon || std::fabs(ViewBoxY()) > kRootViewEpsilon) {
      canvas_->Transform(1, 0, 0, 1, SvgFinite(-double{ViewBoxX()}),
                         SvgFinite(-double{ViewBoxY()}));
    }
    DrawRoot();
  } catch (...) {
    // A drawing that fails half-way (out of memory) shows what it drew; the
    // walk's guards have closed its own saves, groups and masks.
  }
  // A walk that broke off while building a path leaves it here and on the canvas, so both copies
  // are dropped.
  if (!path_.empty() || path_bad_) canvas_->ClearPath();
  ResetPath();
  canvas_->Restore();
}

// ---- Paths ----

void TVellumSvgCanvasRenderer::AddPoint(float x, float y) {
  if (!bounds_valid_) {
    min_x_ = max_x_ = x;
    min_y_ = max_y_ = y;
    bounds_valid_ = true;
    return;
  }
  min_x_ = std::min(min_x_, x);
  max_x_ = std::max(max_x_, x);
  min_y_ = std::min(min_y_, y);
  max_y_ = std::max(max_y_, y);
}

// Forgets only the recorded path; the canvas's own must already be painted, used as a clip or
// cleared by the caller.
void TVellumSvgCanvasRenderer::ResetPath() {
  path_.clear();
  bounds_valid_ = false;
  path_bad_ = false;
  min_x_ = min_y_ = max_x_ = max_y_ = 0;
}

// Path calls go both into the record and to the canvas, which lets ReplayPath send the path again.
// A point that isn't finite is kept from the canvas and spoils the whole path: PaintPath and
// ClipToPath then drop it.
void TVellumSvgCanvasRenderer::MoveTo(float x, float y) {
  path_.push_back({TPathOp::poMoveTo, {x, y}});
  if (!AllFinite({x, y})) {
    path_bad_ = true;
    return;
  }
  AddPoint(x, y);
  if (canvas_) canvas_->MoveTo(x, y);
}

void TVellumSvgCanvasRenderer::LineTo(float x, float y) {
  path_.push_back({TPathOp::poLineTo, {x, y}});
  if (!AllFinite({x, y})) {
    path_bad_ = true;
    return;
  }
  AddPoint(x, y);
  if (canvas_) canvas_->LineTo(x, y);
}

void TVellumSvgCanvasRenderer::CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  path_.push_back({TPathOp::poCurveTo, {x1, y1, x2, y2, x3, y3}});
  if (!AllFinite({x1, y1, x2, y2, x3, y3})) {
    path_bad_ = true;
    return;
  }
  // Control points count too; a curve stays within their hull, so the bounds can be too large but
  // not too small.
  AddPoint(x1, y1);
  AddPoint(x2, y2);
  AddPoint(x3, y3);
  if (canvas_) canvas_->CurveTo(x1, y1, x2, y2, x3, y3);
}

void TVellumSvgCanvasRenderer::ClosePath() {
  path_.push_back({TPathOp::poClosePath, {}});
  if (canvas_) canvas_->ClosePath();
}

// Sends the recorded path again for a second painting of the same shape. It tests neither the
// canvas nor the numbers, so both must have been checked before.
void TVellumSvgCanvasRenderer::ReplayPath() {
  for (const TPathEntry& e : path_) {
    switch (e.Op) {
      case TPathOp::poMoveTo:
        canvas_->MoveTo(e.P[0], e.P[1]);
        break;
      case TPathOp::poLineTo:
        canvas_->LineTo(e.P[0], e.P[1]);
        break;
      case TPathOp::poCurveTo:
        canvas_->CurveTo(e.P[0], e.P[1], e.P[2], e.P[3], e.P[4], e.P[5]);
        break;
      case TPathOp::poClosePath:
        canvas_->ClosePath();
        break;
    }
  }
}

// ---- State ----

void TVellumSvgCanvasRenderer::Save() {
  if (canvas_) canvas_->Save();
}

void TVellumSvgCanvasRenderer::Restore() {
  if (canvas_) canvas_->Restore();
}

void TVellumSvgCanvasRenderer::Transform(const TVellumSvgMatrix& m) {
  if (canvas_) canvas_->Transform(m.A, m.B, m.C, m.D, m.E, m.F);
}

// NaN counts as fully opaque, because clamp would let it through.
void TVellumSvgCanvasRenderer::BeginGroupOpacity(float opacity) {
  if (!canvas_) return;
  // Opacities are kept as written; the group takes them within 0..1.
  canvas_->PushOpacity(std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f));
}

void TVellumSvgCanvasRenderer::EndGroupOpacity() {
  if (canvas_) canvas_->PopOpacity();
}

void TVellumSvgCanvasRenderer::ClipToPath() {
  if (canvas_) {
    // A spoiled path sets no clip at all.
    if (path_bad_) {
      canvas_->ClearPath();
    } else {
      canvas_->ClipToPath(0);
    }
  }
  ResetPath();
}

// True obliges the caller to call EndMask once; after false it must not. The image stays in the
// cache and isn't freed with the mask.
bool TVellumSvgCanvasRenderer::BeginMask(const std::string& href, float x, float y, float w,
                                         float h) {
  if (!canvas_ || !AllFinite({x, y, w, h})) return false;
  const TVellumImageHandle image = LoadImage(href);
  // Only an image the canvas can really mask with is pushed, so that the
  // EndMask that follows pops this mask and nothing of the caller's.
  if (image == 0 || !canvas_->CanMask(image)) return false;
  canvas_->PushMask(image, x, y, w, h);
  return true;
}

void TVellumSvgCanvasRenderer::EndMask() {
  if (canvas_) canvas_->PopMask();
}

// ---- Fills and strokes ----

TVellumWebColor TVellumSvgCanvasRenderer::PaintColor(const TVellumWebColor& color,
                                                     const TVellumSvgState& state, float opacity) {
  // The filter comes first, so that the opacity scales the alpha the filter produced.
  TVellumWebColor c = state.HasFilter ? ApplyColorMatrix(color, state.FilterMatrix) : color;
  c.Alpha = ScaledAlpha(c.Alpha, opacity);
  c.IsCurrentColor = false;
  return c;
}

// Estimates how many dashes the path would take, which bounds the work of a tiny pattern on a long
// path: length 1000 with dashes 3 and 2 gives 1000 / 5 * 2 = 400, and that is held against
// kSvgMaxDashes.
bool TVellumSvgCanvasRenderer::DashDrawable(const TVellumSingleArray& dashes) const {
  double sum = 0;
  for (float d : dashes) sum += d;
  // A sum of zero would divide by zero below, and NaN fails the same test.
  if (!(sum > 0) || !std::isfinite(sum)) return false;
  // The control polygon is at least as long as the path.
  double length = 0, last_x = 0, last_y = 0, start_x = 0, start_y = 0;
  const auto to = [&](double x, double y) {
    length += std::hypot(x - last_x, y - last_y);
    last_x = x;
    last_y = y;
  };
  for (const TPathEntry& e : path_) {
    switch (e.Op) {
      case TPathOp::poMoveTo:
        last_x = start_x = e.P[0];
        last_y = start_y = e.P[1];
        break;
      case TPathOp::poLineTo:
        to(e.P[0], e.P[1]);
        break;
      case TPathOp::poCurveTo:
        to(e.P[0], e.P[1]);
        to(e.P[2], e.P[3]);
        to(e.P[4], e.P[5]);
        break;
      case TPathOp::poClosePath:
        // Closing draws a line back to the start of the subpath, and the next segment goes on from
        // there.
        to(start_x, start_y);
        break;
    }
  }
  const double count = length / sum * static_cast<double>(dashes.size());
  return std::isfinite(count) && count <= kSvgMaxDashes;
}

// A dash pattern that DashDrawable refuses gives a solid line. No old pattern is cleared here;
// that is left to PaintPath's exit guard.
void TVellumSvgCanvasRenderer::ApplyStrokeStyle(const TVellumSvgState& state) {
  canvas_->SetLineStyle(state.LineCap, state.LineJoin);
  if (!state.DashArray.empty() && DashDrawable(state.DashArray)) {
    canvas_->SetLineDash(state.DashArray, state.DashOffset);
  }
}

// Paints the path built since the last reset, then ends it. A painting uses up the canvas's path,
// so a second painting of the shape needs ReplayPath before it.
void TVellumSvgCanvasRenderer::PaintPath(const TVellumSvgState& state) {
  if (!canvas_) {
    ResetPath();
    return;
  }
  if (path_bad_) {
    canvas_->ClearPath();
    ResetPath();
    return;
  }
  if (state.HasStroke) ApplyStrokeStyle(state);
  bool accepted = false, skip_fill = false;
  if (state.BlendMode != TVellumBlendMode::bmNormal) {
    accepted = canvas_->BeginBlendMode(state.BlendMode);
    // When the canvas refuses the blend mode the fill is left out, but the stroke is still
    // painted.
    skip_fill = !accepted;
  }
  // Whatever happens below, the stroke state and the path end with the shape.
  SvgScopeExit done([&] {
    if (accepted) canvas_->EndBlendMode();
    canvas_->SetLineStyle(TVellumLineCap::lcButt, TVellumLineJoin::ljMiter);
    canvas_->ClearLineDash();
    ResetPath();
  });
  const bool fill_server = !state.FillUrl.empty() && !skip_fill;
  const bool stroke_server = !state.StrokeUrl.empty() && state.HasStroke;
  const TVellumWebColor fill = PaintColor(state.Fill, state, state.FillOpacity);
  const TVellumWebColor stroke = PaintColor(state.Stroke, state, state.StrokeOpacity);
  const uint8_t rule = state.EvenOdd ? kFillRuleEvenOdd : 0;
  const float width = state.StrokeWidth;

  if (fill_server) {
    if (IsPatternRef(state.FillUrl)) {
      PaintPattern(state);
      // Tile content paints shapes of its own, which reset the stroke state.
      if (state.HasStroke) ApplyStrokeStyle(state);
    } else {
      FillWithGradient(state);
    }
    if (state.HasStroke) {
      ReplayPath();
      if (stroke_server) {
        StrokeWithGradient(state);
      } else {
        canvas_->StrokePath(stroke, width);
      }
    }
  } else if (!skip_fill && state.HasFill) {
    // Plain fill under plain stroke goes out in one call; the reversed order needs two with a
    // replay between.
    if (state.HasStroke && !stroke_server) {
      if (state.StrokeFirst) {
        canvas_->StrokePath(stroke, width);
        ReplayPath();
        canvas_->FillPath(fill, rule);
      } else {
        canvas_->FillStrokePath(fill, stroke, rule, width);
      }
    } else {
      canvas_->FillPath(fill, rule);
      if (stroke_server) {
        ReplayPath();
        StrokeWithGradient(state);
      }
    }
  } else if (stroke_server) {
    StrokeWithGradient(state);
  } else if (state.HasStroke) {
    canvas_->StrokePath(stroke, width);
  } else {
    // Nothing was painted, so the canvas still holds the path, and the next shape would add to it.
    canvas_->ClearPath();
  }
}

// ---- Text ----

void TVellumSvgCanvasRenderer::ReleaseFont() {
  if (font_ != 0 && canvas_) canvas_->ReleaseFont(font_);
  font_ = 0;
  font_key_family_.clear();
  font_key_size_ = 0;
  font_key_weight_ = 0;
  font_key_italic_ = false;
}

// Keeps one font and replaces it when family, weight, slant or a size difference above 0.01 asks
// for another. A failed creation leaves the handle at 0, so the next call tries again.
bool TVellumSvgCanvasRenderer::EnsureFont(const TVellumSvgState& state) {
  if (!canvas_) return false;
  if (font_ != 0 && state.FontFamily == font_key_family_ &&
      std::fabs(state.FontSize - font_key_size_) <= 0.01f && state.FontWeight == font_key_weight_ &&
      state.Italic == font_key_italic_) {
    return true;
  }
  ReleaseFont();
  TVellumFontDescription description;
  description.Init();
  description.Family = state.FontFamily;
  description.Size = state.FontSize;
  description.Weight = state.FontWeight;
  description.Style = state.Italic ? TVellumCssFontStyle::Italic : TVellumCssFontStyle::Normal;
  font_ = canvas_->CreateFont(description, font_metrics_);
  font_key_family_ = state.FontFamily;
  font_key_size_ = state.FontSize;
  font_key_weight_ = state.FontWeight;
  font_key_italic_ = state.Italic;
  return font_ != 0;
}

float TVellumSvgCanvasRenderer::MeasureText(const std::string& text, const TVellumSvgState& state) {
  if (!EnsureFont(state)) return 0;
  double width = canvas_->TextWidth(text, font_);
  // Spacing counts only between characters: three characters at spacing 2 add 4.
  if (state.LetterSpacing != 0) {
    const size_t n = CodePointCount(text);
    if (n > 1) width += static_cast<double>(n - 1) * state.LetterSpacing;
  }
  return SvgFinite(width);
}

void TVellumSvgCanvasRenderer::DrawText(const std::string& text, const TVellumSvgState& state,
                                        float x, float y) {
  if (text.empty() || !EnsureFont(state)) return;
  const bool do_fill = state.HasFill;
  const bool do_stroke = state.HasStroke && state.StrokeWidth > 0;
  if (!do_fill && !do_stroke) return;
  TVellumWebColor fill_base = state.Fill;
  if (!state.FillUrl.empty()) {
    // Text has no paint servers: a gradient lends its first stop's colour.
    const TVellumSvgGradient* g = ResolveGradient(state.FillUrl);
    if (g && !g->Stops.empty() && g->Stops.front().Color.Alpha != 0) {
      fill_base = g->Stops.front().Color;
    }
  }
  const TVellumWebColor fill = PaintColor(fill_base, state, state.FillOpacity);
  const TVellumWebColor stroke = PaintColor(state.Stroke, state, state.StrokeOpacity);
  // Paints one run with fill and stroke in the state's order; whichever comes second lies on top.
  const auto run = [&](std::string_view s, float rx) {
    if (do_fill && do_stroke) {
      if (state.StrokeFirst) {
        canvas_->StrokeTextBaseline(s, font_, font_metrics_, stroke, state.StrokeWidth, rx, y);
        canvas_->DrawTextBaseline(s, font_, font_metrics_, fill, rx, y);
      } else {
        canvas_->DrawTextBaseline(s, font_, font_metrics_, fill, rx, y);
        canvas_->StrokeTextBaseline(s, font_, font_metrics_, stroke, state.StrokeWidth, rx, y);
      }
    } else if (do_fill) {
      canvas_->DrawTextBaseline(s, font_, font_metrics_, fill, rx, y);
    } else {
      canvas_->StrokeTextBaseline(s, font_, font_metrics_, stroke, state.StrokeWidth, rx, y);
    }
  };
  double width = 0;
  if (state.LetterSpacing == 0) {
    run(text, x);
    width = canvas_->TextWidth(text, font_);
  } else {
    double advance = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t start = pos;
      // Called only to move pos past one character; the decoded value isn't needed.
      DecodeUtf8(text, pos);
      const std::string_view ch(text.data() + start, pos - start);
      run(ch, SvgFinite(x + advance));
      advance += static_cast<double>(canvas_->TextWidth(ch, font_)) + state.LetterSpacing;
    }
    // The last character's spacing is taken off again: three characters 10 wide at spacing 2 start
    // at 0, 12 and 24 and end at 34, so the decoration lines stop with the text.
    width = advance > 0 ? advance - state.LetterSpacing : 0;
  }
  if (state.Decoration.empty()) return;
  const TVellumWebColor color = do_fill ? fill : stroke;
  const float thickness = SvgFinite(0.05 * state.FontSize);
  const float x2 = SvgFinite(x + width);
  const auto line = [&](double ly) {
    const float yy = SvgFinite(ly);
    canvas_->DrawLine(color, 0, x, yy, x2, yy, thickness);
  };
  using enum TVellumSvgDecoration;
  // Y grows downwards: at font size 20 the underline lies 3 below the baseline and is 1 thick.
  if (state.Decoration.contains(sdUnderline)) line(y + 0.15 * state.FontSize);
  if (state.Decoration.contains(sdOverline)) line(double{y} - font_metrics_.Ascent);
  if (state.Decoration.contains(sdLineThrough)) {
    line(double{y} - font_metrics_.XHeight * 0.5);
  }
}

// ---- Images ----

TVellumImageHandle TVellumSvgCanvasRenderer::LoadImage(const std::string& href) {
  // The cache keeps the handles it returns: callers draw with them, and FreeImages gives them
  // back.
  if (!canvas_ || href.empty()) return 0;
  // The whole reference is the key: two data URIs that share their length
  // and tail are still two images.
  if (const auto it = images_.find(href); it != images_.end()) return it->second;
  // A reference that failed isn't decoded again within one drawing, however often the picture uses
  // it.
  if (failed_images_.count(href)) return 0;
  TVellumImageHandle image = 0;
  if (IsDataUri(href)) {
    if (const std::optional<TBytes> bytes = DecodeDataUri(href); bytes && !bytes->empty()) {
      image = canvas_->LoadImageFromStream(*bytes);
      if (image == 0 && IsWebPAvailable()) {
        // The canvas's stream decoder may not know WebP: decode it to pixels.
        int32_t w = 0, h = 0;
        uint8_t* pixels = nullptr;
        if (DecodeWebP(bytes->data(), bytes->size(), w, h, pixels)) {
          // Rows are w * 4 bytes long. The buffer is freed right after, so the image must not go
          // on reading from it.
          image = canvas_->CreateImageFromPixels(w, h, pixels, w * 4);
        }
        FreeWebP(pixels);
      }
    }
  } else {
    image = canvas_->LoadImageFromFile(href);
  }
  if (image == 0) {
    failed_images_.insert(href);
    return 0;
  }
  images_.emplace(href, image);
  return image;
}

void TVellumSvgCanvasRenderer::DrawImage(const std::string& href, float x, float y, float w,
                                         float h) {
  if (!AllFinite({x, y, w, h})) return;
  if (const TVellumImageHandle image = LoadImage(href)) canvas_->DrawImage(image, x, y, w, h);
}

// Ends all handles that LoadImage gave out; a later use of the same reference loads it anew.
void TVellumSvgCanvasRenderer::FreeImages() {
  if (canvas_) {
    for (const auto& [href, image] : images_) canvas_->FreeImage(image);
  }
  images_.clear();
  failed_images_.clear();
}

// Also drops the recorded path, so that points and bounds of the old picture don't reach the next
// one.
void TVellumSvgCanvasRenderer::Clear() {
  TVellumSvgRendererBase::Clear();
  ResetPath();
}

}  // namespace orvelle
