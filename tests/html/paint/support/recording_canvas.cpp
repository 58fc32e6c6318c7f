/*
 * Turns canvas calls into entries in Calls, so a test can run painting code and then inspect what
 * it asked for instead of looking at pixels. Drawing methods flatten their arguments into floats,
 * with helpers that put a colour or corner radii first, and hand them to Log, which appends to the
 * list. Fonts and images are plain numbers from NextHandle, and images also carry a size that
 * GetImageSize and CanMask look up. Loader results and font metrics come from public fields, so a
 * test must set those before the code under test makes the call.
 */
#include "html/paint/support/recording_canvas.h"

namespace orvelle::test {
namespace {

// The colour takes indices 0 to 3 and the caller's numbers start at 4, even where the logged
// method takes its colour later in its parameter list.
std::vector<float> WithColor(const TVellumWebColor& c, std::initializer_list<float> rest) {
  std::vector<float> v{float(c.Red), float(c.Green), float(c.Blue), float(c.Alpha)};
  v.insert(v.end(), rest);
  return v;
}

// Fills indices 0 to 7 with an X, Y pair per corner, clockwise from the top left, so the caller's
// numbers start at 8.
std::vector<float> Radii(const TVellumBorderRadii& r, std::initializer_list<float> rest) {
  std::vector<float> v{r.TopLeftX,     r.TopLeftY,     r.TopRightX,   r.TopRightY,
                       r.BottomRightX, r.BottomRightY, r.BottomLeftX, r.BottomLeftY};
  v.insert(v.end(), rest);
  return v;
}

}  // namespace

size_t TRecordingCanvas::Count(std::string_view name) const {
  size_t n = 0;
  // The comparison is true or false and adds 1 or 0; names must match exactly, so "DrawText" does
  // not count "DrawTextBaseline".
  for (const auto& c : Calls) n += c.Name == name;
  return n;
}

// Returns copies, so the result stays usable after ClearCalls or further drawing.
std::vector<TRecordedCall> TRecordingCanvas::Named(std::string_view name) const {
  std::vector<TRecordedCall> out;
  for (const auto& c : Calls) {
    if (c.Name == name) out.push_back(c);
  }
  return out;
}

std::string TRecordingCanvas::Sequence() const {
  std::string s;
  for (const auto& c : Calls) {
    // The space goes before each name but the first, which gives "Save FillRect Restore" with none
    // at the ends, and an empty string for no calls.
    if (!s.empty()) s += ' ';
    s += c.Name;
  }
  return s;
}

// The text is copied into an owned string because the caller's view may not outlive the call.
void TRecordingCanvas::Log(std::string name, std::vector<float> args, std::string_view text) {
  Calls.push_back(TRecordedCall{std::move(name), std::move(args), std::string(text)});
}

uintptr_t TRecordingCanvas::NextHandle(std::set<uintptr_t>& live) {
  // Counting starts at 1 because the loaders answer 0 for failure. With 1 and 3 live, the loop
  // stops at 2.
  uintptr_t h = 1;
  while (live.count(h)) ++h;
  // Marks the number as taken before it is returned, so the next request cannot get the same one.
  live.insert(h);
  return h;
}

// Logs nothing itself, so a test can register images without disturbing the expected sequence. The
// handle set and the size map must gain the entry together; FreeImage removes it from both.
TVellumImageHandle TRecordingCanvas::AddImage(float width, float height) {
  const uintptr_t h = NextHandle(image_handles_);
  images_[h] = {width, height};
  return h;
}

// The font is logged but does not affect the width. Size is in bytes, so with ChWidth 8 a two-byte
// UTF-8 character measures 16. MeasureCount is separate from Calls and survives ClearCalls.
float TRecordingCanvas::MeasureText(std::string_view text, TVellumFontHandle font) {
  ++MeasureCount;
  Log("MeasureText", {float(font)}, text);
  return float(text.size()) * ChWidth;
}

void TRecordingCanvas::DeleteFont(TVellumFontHandle font) {
  Log("DeleteFont", {float(font)});
  // Releases the number for NextHandle; an unknown handle is still logged but erases nothing.
  fonts_.erase(font);
}

void TRecordingCanvas::BeginDraw(TVellumDrawTarget*) {
  Log("BeginDraw");
}
void TRecordingCanvas::EndDraw() {
  Log("EndDraw");
}
// No nesting depth is kept here, so a test that cares about balance has to compare the Save and
// Restore entries.
void TRecordingCanvas::Save() {
  Log("Save");
}
void TRecordingCanvas::Restore() {
  Log("Restore");
}
void TRecordingCanvas::PushOpacity(float opacity) {
  Log("PushOpacity", {opacity});
}
void TRecordingCanvas::PopOpacity() {
  Log("PopOpacity");
}

void TRecordingCanvas::PushMask(TVellumImageHandle image, float x, float y, float w, float h) {
  Log("PushMask", {float(image), x, y, w, h});
}

void TRecordingCanvas::PopMask() {
  Log("PopMask");
}

bool TRecordingCanvas::CanMask(TVellumImageHandle image) {
  Log("CanMask", {float(image)});
  // The image must be registered and must not be listed in Unmaskable, so handle 0 or a freed
  // image is refused as well.
  return images_.count(image) != 0 && !Unmaskable.count(image);
}

bool TRecordingCanvas::BeginBlendMode(TVellumBlendMode mode) {
  Log("BeginBlendMode", {float(static_cast<uint8_t>(mode))});
  // The answer is the base's own; this class only adds the log entry.
  return TVellumCanvas::BeginBlendMode(mode);
}

void TRecordingCanvas::EndBlendMode() {
  Log("EndBlendMode");
}

void TRecordingCanvas::SetLineStyle(TVellumLineCap cap, TVellumLineJoin join) {
  Log("SetLineStyle", {float(static_cast<uint8_t>(cap)), float(static_cast<uint8_t>(join))});
  TVellumCanvas::SetLineStyle(cap, join);
}

void TRecordingCanvas::SetLineDash(std::span<const float> dashes, float offset) {
  std::vector<float> args(dashes.begin(), dashes.end());
  // The offset goes last, after a variable number of dashes: dashes 4, 2 with offset 1 log as 4,
  // 2, 1. An empty pattern logs the offset alone.
  args.push_back(offset);
  Log("SetLineDash", args);
  TVellumCanvas::SetLineDash(dashes, offset);
}

void TRecordingCanvas::ClearLineDash() {
  Log("ClearLineDash");
  TVellumCanvas::ClearLineDash();
}

void TRecordingCanvas::PushClip(const TVellumPosition& box, const TVellumBorderRadii& radii) {
  // The radii come first although the box is the first parameter, so the box is at indices 8 to
  // 11.
  Log("PushClip", Radii(radii, {box.X, box.Y, box.Width, box.Height}));
}

void TRecordingCanvas::FillRect(const TVellumWebColor& color, float x, float y, float w, float h) {
  Log("FillRect", WithColor(color, {x, y, w, h}));
}

void TRecordingCanvas::FillRoundRect(const TVellumBorderRadii& radii, const TVellumWebColor& color,
                                     float x, float y, float w, float h) {
  // Sixteen numbers result: radii at 0 to 7, colour at 8 to 11, box at 12 to 15.
  std::vector<float> args = Radii(radii, {});
  const std::vector<float> rest = WithColor(color, {x, y, w, h});
  args.insert(args.end(), rest.begin(), rest.end());
  Log("FillRoundRect", args);
}

void TRecordingCanvas::FillLinearGradient(const TVellumBorderRadii& radii,
                                          const TVellumLinearGradientLayer& g, float x, float y,
                                          float w, float h) {
  // The box is at 8 to 11 and the start and end points at 12 to 15; nothing else of the layer is
  // logged.
  Log("FillLinearGradient", Radii(radii, {x, y, w, h, g.StartX, g.StartY, g.EndX, g.EndY}));
}

void TRecordingCanvas::FillRadialGradient(const TVellumBorderRadii& radii,
                                          const TVellumRadialGradientLayer& g, float x, float y,
                                          float w, float h) {
  Log("FillRadialGradient", Radii(radii, {x, y, w, h, g.CenterX, g.CenterY, g.RadiusX, g.RadiusY}));
}

void TRecordingCanvas::FillConicGradient(const TVellumBorderRadii& radii,
                                         const TVellumConicGradientLayer& g, float x, float y,
                                         float w, float h) {
  Log("FillConicGradient", Radii(radii, {x, y, w, h, g.CenterX, g.CenterY, g.StartAngle}));
}

void TRecordingCanvas::DrawBorders(const TVellumBorders& b, const TVellumPosition& box, bool root) {
  // The widths run left, top, right, bottom, not in the CSS order that starts at the top. The root
  // flag is last, as 1 or 0.
  Log("DrawBorders", {box.X, box.Y, box.Width, box.Height, b.Left.Width, b.Top.Width, b.Right.Width,
                      b.Bottom.Width, float(root)});
}

TVellumFontHandle TRecordingCanvas::CreateFont(const TVellumFontDescription& description,
                                               TVellumFontMetrics& metrics) {
  const uintptr_t h = NextHandle(fonts_);
  const float s = description.Size;
  metrics = TVellumFontMetrics{};
  metrics.FontSize = s;
  // Height, ascent and character width come from the canvas fields whatever size is asked for;
  // only FontSize and XHeight follow it. Size 20 with the default fields gives XHeight 10, Descent
  // 16 - 12 = 4 and ChWidth 8. Changing ChWidth later alters MeasureText but not metrics already
  // handed out.
  metrics.Height = Height;
  metrics.Ascent = Ascent;
  metrics.Descent = Height - Ascent;
  metrics.XHeight = s / 2;
  metrics.ChWidth = ChWidth;
  metrics.Flag = true;
  // Runs after the fields above are filled in, so keep new assignments before it.
  metrics.CalcShifts();
  Log("CreateFont", {float(h), s}, description.Family);
  return h;
}

void TRecordingCanvas::DrawText(std::string_view text, TVellumFontHandle font,
                                const TVellumWebColor& color, float x, float y, float w, float h) {
  // The font handle is at index 4, after the colour, and the box follows it.
  Log("DrawText", WithColor(color, {float(font), x, y, w, h}), text);
}

void TRecordingCanvas::DrawTextBaseline(std::string_view text, TVellumFontHandle font,
                                        const TVellumFontMetrics& metrics,
                                        const TVellumWebColor& color, float x, float y) {
  Log("DrawTextBaseline", WithColor(color, {float(font), x, y}), text);
  TVellumCanvas::DrawTextBaseline(text, font, metrics, color, x, y);
}

void TRecordingCanvas::StrokeTextBaseline(std::string_view text, TVellumFontHandle font,
                                          const TVellumFontMetrics&, const TVellumWebColor& color,
                                          float stroke_width, float x, float y) {
  // The stroke width sits at index 5, between the font handle and the position.
  Log("StrokeTextBaseline", WithColor(color, {float(font), stroke_width, x, y}), text);
}

float TRecordingCanvas::PtToPx(float pt) {
  // The cast drops the fraction: 12pt gives 16, while 10pt gives 13.33 and so 13.
  return float(int(pt * 96 / 72));
}

TVellumImageHandle TRecordingCanvas::LoadImageFromFile(const std::string& file_name) {
  Log("LoadImageFromFile", {}, file_name);
  const auto it = Files.find(file_name);
  // A name missing from Files gives 0. A listed one is registered whatever its size, and each load
  // gets a new handle.
  return it == Files.end() ? 0 : AddImage(it->second.Width, it->second.Height);
}

TVellumImageHandle TRecordingCanvas::CreateImageFromPixels(int32_t width, int32_t height,
                                                           const uint8_t*, int32_t stride) {
  Log("CreateImageFromPixels", {float(width), float(height), float(stride)});
  // Rows need four bytes per pixel, so a width of 10 needs a stride of at least 40. The request is
  // already logged when it is refused, and the pixels are never read.
  if (width <= 0 || height <= 0 || stride < width * 4) return 0;
  return AddImage(float(width), float(height));
}

void TRecordingCanvas::FreeImage(TVellumImageHandle image) {
  Log("FreeImage", {float(image)});
  images_.erase(image);
  // Without this the number would stay taken and NextHandle could not hand it out again.
  image_handles_.erase(image);
}

void TRecordingCanvas::GetImageSize(TVellumImageHandle image, float& w, float& h) {
  // Unknown or freed images report 0 by 0, and the query leaves no log entry.
  const auto it = images_.find(image);
  w = it == images_.end() ? 0 : it->second.first;
  h = it == images_.end() ? 0 : it->second.second;
}

void TRecordingCanvas::DrawImage(TVellumImageHandle image, float x, float y, float w, float h) {
  Log("DrawImage", {float(image), x, y, w, h});
}

void TRecordingCanvas::DrawImageTiled(TVellumImageHandle image, float tile_x, float tile_y,
                                      float tile_w, float tile_h, float area_x, float area_y,
                                      float area_w, float area_h) {
  Log("DrawImageTiled",
      {float(image), tile_x, tile_y, tile_w, tile_h, area_x, area_y, area_w, area_h});
  TVellumCanvas::DrawImageTiled(image, tile_x, tile_y, tile_w, tile_h, area_x, area_y, area_w,
                                area_h);
}

TVellumImageHandle TRecordingCanvas::LoadImageFromStream(std::span<const uint8_t> data) {
  Log("LoadImageFromStream", {float(data.size())});
  // Only the configured width decides success; the bytes are not decoded, and just their count is
  // logged.
  return StreamImage.Width != 0 ? AddImage(StreamImage.Width, StreamImage.Height) : 0;
}

TVellumImageHandle TRecordingCanvas::LoadWebPFile(const std::string& file_name) {
  Log("LoadWebPFile", {}, file_name);
  return TVellumCanvas::LoadWebPFile(file_name);
}

TVellumImageHandle TRecordingCanvas::LoadSvg(std::string_view data) {
  // Keeps the whole SVG source as the entry's text, so a test can check the markup that was passed
  // on.
  Log("LoadSvg", {float(data.size())}, data);
  return SvgImage.Width != 0 ? AddImage(SvgImage.Width, SvgImage.Height) : 0;
}

void TRecordingCanvas::FillEllipse(const TVellumWebColor& color, float x, float y, float w,
                                   float h) {
  Log("FillEllipse", WithColor(color, {x, y, w, h}));
}

void TRecordingCanvas::DrawEllipse(const TVellumWebColor& color, float x, float y, float w, float h,
                                   float stroke_width) {
  Log("DrawEllipse", WithColor(color, {x, y, w, h, stroke_width}));
}

void TRecordingCanvas::DrawRect(const TVellumWebColor& color, float x, float y, float w, float h,
                                float stroke_width) {
  Log("DrawRect", WithColor(color, {x, y, w, h, stroke_width}));
}

void TRecordingCanvas::DrawLine(const TVellumWebColor& color, uint8_t style, float x1, float y1,
                                float x2, float y2, float width) {
  Log("DrawLine", WithColor(color, {float(style), x1, y1, x2, y2, width}));
}

void TRecordingCanvas::DrawPolyline(std::span<const float> points, const TVellumWebColor& color,
                                    float width) {
  std::vector<float> args = WithColor(color, {width});
  // Points go last because their number varies: colour at 0 to 3, width at 4, then coordinates
  // from 5 on.
  args.insert(args.end(), points.begin(), points.end());
  Log("DrawPolyline", args);
}

void TRecordingCanvas::BeginPath() {
  Log("BeginPath");
}
void TRecordingCanvas::MoveTo(float x, float y) {
  Log("MoveTo", {x, y});
}
void TRecordingCanvas::LineTo(float x, float y) {
  Log("LineTo", {x, y});
}

void TRecordingCanvas::CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  Log("CurveTo", {x1, y1, x2, y2, x3, y3});
}

void TRecordingCanvas::ClosePath() {
  Log("ClosePath");
}

void TRecordingCanvas::FillPath(const TVellumWebColor& color, uint8_t fill_rule) {
  Log("FillPath", WithColor(color, {float(fill_rule)}));
}

void TRecordingCanvas::StrokePath(const TVellumWebColor& color, float width) {
  Log("StrokePath", WithColor(color, {width}));
}

void TRecordingCanvas::FillStrokePath(const TVellumWebColor& fill_color,
                                      const TVellumWebColor& stroke_color, uint8_t fill_rule,
                                      float width) {
  // WithColor takes one colour, so two lists are joined: fill at 0 to 3, stroke at 4 to 7, fill
  // rule at 8, width at 9.
  std::vector<float> args = WithColor(fill_color, {});
  const std::vector<float> rest = WithColor(stroke_color, {float(fill_rule), width});
  args.insert(args.end(), rest.begin(), rest.end());
  Log("FillStrokePath", args);
}

void TRecordingCanvas::ClearPath() {
  Log("ClearPath");
  TVellumCanvas::ClearPath();
}

void TRecordingCanvas::ClipToPath(uint8_t fill_rule) {
  Log("ClipToPath", {float(fill_rule)});
}

void TRecordingCanvas::FillPathLinearGradient(const TVellumLinearGradientLayer& gradient,
                                              uint8_t fill_rule) {
  Log("FillPathLinearGradient", {float(fill_rule)});
  // The layer is not part of the log entry, so this copy is the way to inspect it.
  // StrokePathLinearGradient writes the same field, so check it before the next linear gradient
  // call; ClearCalls leaves it alone.
  LastLinear = gradient;
  TVellumCanvas::FillPathLinearGradient(gradient, fill_rule);
}

void TRecordingCanvas::FillPathRadialGradient(const TVellumRadialGradientLayer& gradient,
                                              uint8_t fill_rule) {
  Log("FillPathRadialGradient", {float(fill_rule)});
  LastRadial = gradient;
  TVellumCanvas::FillPathRadialGradient(gradient, fill_rule);
}

void TRecordingCanvas::StrokePathLinearGradient(const TVellumLinearGradientLayer& gradient,
                                                float width) {
  Log("StrokePathLinearGradient", {width});
  LastLinear = gradient;
  TVellumCanvas::StrokePathLinearGradient(gradient, width);
}

void TRecordingCanvas::StrokePathRadialGradient(const TVellumRadialGradientLayer& gradient,
                                                float width) {
  Log("StrokePathRadialGradient", {width});
  // Shared with FillPathRadialGradient, so it holds whichever radial call came last.
  LastRadial = gradient;
  TVellumCanvas::StrokePathRadialGradient(gradient, width);
}

void TRecordingCanvas::Transform(float a, float b, float c, float d, float e, float f) {
  // The matrix is logged but not applied, so coordinates in later entries are exactly those the
  // caller passed.
  Log("Transform", {a, b, c, d, e, f});
}

void TRecordingCanvas::SetSize(int32_t width, int32_t height, float scale) {
  Log("SetSize", {float(width), float(height), scale});
}

void TRecordingCanvas::SetScale(float scale) {
  Log("SetScale", {scale});
  TVellumCanvas::SetScale(scale);
}

}  // namespace orvelle::test
