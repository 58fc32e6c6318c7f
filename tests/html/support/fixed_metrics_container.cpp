/*
 * Answers the engine's layout questions by plain arithmetic and writes its drawing requests down
 * as text. Fonts are entries in a map from handle to size, and both text measuring and the text
 * records look sizes up there. Most operations pass through Record, which appends to one list, so
 * a test can compare the order of different operations; the format helpers keep the texts short
 * and stable. Settings and canned answers are public fields, to be filled in before the document
 * asks for them.
 */
#include "tests/html/support/fixed_metrics_container.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "html/css/background.h"
#include "html/dom/element.h"
#include "security/runtime/base64.h"
#include "security/runtime/utf8.h"

namespace orvelle::html_test {

// The buffer holds even the largest float: 39 digits, a sign, the point, two decimals and the
// terminator make 44 characters.
std::string FormatNumber(float value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
  // Stripping stops at the point, so whole numbers keep their own zeros: "100.00" becomes "100."
  // and then "100", while "12.50" becomes "12.5".
  std::string s = buffer;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // Small negative values round to "-0.00", which strips to "-0"; without this step they would not
  // compare equal to "0".
  if (s == "-0") s = "0";
  return s;
}

// Writes X, Y, width, height, in that order; a box at 8,8 of 100 by 20.5 gives "8,8,100,20.5".
std::string FormatBox(const TVellumPosition& box) {
  return FormatNumber(box.X) + "," + FormatNumber(box.Y) + "," + FormatNumber(box.Width) + "," +
         FormatNumber(box.Height);
}

namespace {

std::string Hex(const TVellumWebColor& c) {
  return "#" + c.ToHex();
}

// "border B clip C image I" (the image box only when it is not empty),
// then " radii TL" when the top-left corner is round.
std::string FormatLayer(const TVellumBackgroundLayer& layer) {
  std::string s = "border " + FormatBox(layer.BorderBox) + " clip " + FormatBox(layer.ClipBox);
  // One side other than zero is enough for the image box to be written, so a box of 0 by 10 still
  // shows up.
  if (layer.ImageBox.Width != 0 || layer.ImageBox.Height != 0) {
    s += " image " + FormatBox(layer.ImageBox);
  }
  if (layer.Radii.IsNonZero()) {
    // Writes the x radii of all four corners, clockwise from the top left. The y radii are not
    // written, so a test cannot tell an elliptical corner from a circular one here.
    s += " radii " + FormatNumber(layer.Radii.TopLeftX) + "," +
         FormatNumber(layer.Radii.TopRightX) + "," + FormatNumber(layer.Radii.BottomRightX) + "," +
         FormatNumber(layer.Radii.BottomLeftX);
  }
  return s;
}

}  // namespace

FixedMetricsContainer::FixedMetricsContainer() = default;
FixedMetricsContainer::~FixedMetricsContainer() = default;

// Takes both strings by value and moves them into the list, so the texts built by the callers are
// not copied again.
void FixedMetricsContainer::Record(std::string operation, std::string arguments) {
  calls.push_back({std::move(operation), std::move(arguments)});
}

// Returns copies, so the result stays valid after ClearCalls or further recording.
std::vector<FixedMetricsContainer::Call> FixedMetricsContainer::CallsOf(
    const std::string& operation) const {
  std::vector<Call> found;
  for (const Call& c : calls) {
    if (c.Operation == operation) found.push_back(c);
  }
  return found;
}

TVellumFontHandle FixedMetricsContainer::CreateFont(const TVellumFontDescription& description,
                                                    TVellumDocument*, TVellumFontMetrics& metrics) {
  // The whole font follows from its size: at 20 px the ascent is 16 and the descent 4, which add
  // up to the height of 20.
  const float s = description.Size;
  metrics = TVellumFontMetrics{};
  metrics.FontSize = s;
  metrics.Height = s;
  metrics.Ascent = 0.8f * s;
  metrics.Descent = 0.2f * s;
  metrics.XHeight = 0.8f * s;
  metrics.ChWidth = s;
  metrics.Flag = true;
  // Runs once the sizes above are in place, as it works on the metrics filled in so far.
  metrics.CalcShifts();
  // Incremented before use, so the first handle is 1 and 0 stays free to mean no font. Numbers are
  // not reused after DeleteFont.
  const TVellumFontHandle handle = ++next_font_;
  fonts_[handle] = s;
  ++fonts_created;
  Record("CreateFont", description.GetKey());
  return handle;
}

// Counts and records the call even for an unknown handle, for which the erase does nothing. Text
// measured with a deleted font is 0 wide, since SizeOf no longer finds it.
void FixedMetricsContainer::DeleteFont(TVellumFontHandle font) {
  fonts_.erase(font);
  ++fonts_deleted;
  Record("DeleteFont", std::to_string(font));
}

float FixedMetricsContainer::SizeOf(TVellumFontHandle font) const {
  const auto it = fonts_.find(font);
  return it == fonts_.end() ? 0 : it->second;
}

// Counts code points, not bytes: DecodeUtf8 moves pos past one code point each round. "né" is
// three bytes but two code points, so at 16 px it is 32 wide. Calls are only counted here, not
// recorded.
float FixedMetricsContainer::TextWidth(std::string_view text, TVellumFontHandle font) {
  ++text_width_calls;
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) DecodeUtf8(text, pos);
  return SizeOf(font) * static_cast<float>(count);
}

void FixedMetricsContainer::DrawText(TVellumDrawContext, std::string_view text,
                                     TVellumFontHandle font, const TVellumWebColor& color,
                                     const TVellumPosition& box) {
  // Writes the font's size instead of its handle, so the record does not depend on the order in
  // which fonts were made.
  Record("DrawText", std::string(text) + " " + FormatNumber(SizeOf(font)) + " " + Hex(color) + " " +
                         FormatBox(box));
}

float FixedMetricsContainer::PtToPx(float pt) const {
  // There are 96 px and 72 pt to the inch, so 12 pt comes out as 16 px.
  return pt * 96.0f / 72.0f;
}

void FixedMetricsContainer::DrawListMarker(TVellumDrawContext, const TVellumListMarker& marker) {
  Record("DrawListMarker", std::to_string(CssKeywordIndex(marker.MarkerType)) + " " +
                               std::to_string(marker.Index) + " " + FormatBox(marker.Pos));
}

void FixedMetricsContainer::LoadImage(const std::string& url, const std::string& base,
                                      bool redraw) {
  // Base and URL are simply joined, not resolved against each other. Nothing is loaded.
  Record("LoadImage", base + url + (redraw ? " redraw" : ""));
}

namespace {

// Width and height from a PNG's IHDR chunk; false when it is no PNG.
bool PngSize(const uint8_t* data, size_t n, TVellumSize& size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The 24 bytes are the signature (8), the chunk length (4), the chunk type at 12, the width at
  // 16 and the height at 20. The size is left as it was when a check fails.
  if (n < 24 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) {
    return false;
  }
  const auto be32 = [&](size_t at) {
    // PNG stores its numbers high byte first: 00 00 01 2C is 300. Each byte is widened to unsigned
    // before the shift, so a high top byte cannot run into a sign bit.
    return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) |
           (uint32_t{data[at + 2]} << 8) | uint32_t{data[at + 3]};
  };
  size.Width = static_cast<float>(be32(16));
  size.Height = static_cast<float>(be32(20));
  return true;
}

}  // namespace

void FixedMetricsContainer::GetImageSize(const std::string& url, const std::string&,
                                         TVellumSize& size) {
  // Looked up first, so a test can give a size to any URL, including data URLs and files that do
  // not exist.
  if (const auto it = image_sizes.find(url); it != image_sizes.end()) {
    size = it->second;
    return;
  }
  // Zeroed before the attempts below, which leave it alone on failure; bad data, a missing file
  // and an unknown scheme thus all give 0 x 0.
  size = TVellumSize{};
  static const std::string kPngData = "data:image/png;base64,";
  if (url.compare(0, kPngData.size(), kPngData) == 0) {
    const TBytes bytes = TBase64::Decode(std::string_view(url).substr(kPngData.size()));
    PngSize(bytes.data(), bytes.size(), size);
    return;
  }
  // Any colon counts as a scheme, so a relative file name must not contain one.
  if (url.find(':') != std::string::npos) return;  // other schemes: no image
  std::ifstream in(document_dir + url, std::ios::binary);
  uint8_t header[24];
  // The header is enough for the size. A file shorter than 24 bytes fails the read and stays 0 x
  // 0.
  if (in.read(reinterpret_cast<char*>(header), sizeof header)) PngSize(header, sizeof header, size);
}

void FixedMetricsContainer::DrawImage(TVellumDrawContext, const TVellumBackgroundLayer& layer,
                                      const std::string& url, const std::string& base) {
  Record("DrawImage", base + url + " " + FormatLayer(layer));
}

void FixedMetricsContainer::DrawSolidFill(TVellumDrawContext, const TVellumBackgroundLayer& layer,
                                          const TVellumWebColor& color) {
  Record("DrawSolidFill", Hex(color) + " " + FormatLayer(layer));
}

void FixedMetricsContainer::DrawLinearGradient(TVellumDrawContext,
                                               const TVellumBackgroundLayer& layer,
                                               const TVellumLinearGradientLayer&) {
  // Only the layer's geometry is recorded, as for the radial and conic gradients below; gradients
  // that differ in nothing else give the same text.
  Record("DrawLinearGradient", FormatLayer(layer));
}

void FixedMetricsContainer::DrawRadialGradient(TVellumDrawContext,
                                               const TVellumBackgroundLayer& layer,
                                               const TVellumRadialGradientLayer&) {
  Record("DrawRadialGradient", FormatLayer(layer));
}

void FixedMetricsContainer::DrawConicGradient(TVellumDrawContext,
                                              const TVellumBackgroundLayer& layer,
                                              const TVellumConicGradientLayer&) {
  Record("DrawConicGradient", FormatLayer(layer));
}

void FixedMetricsContainer::DrawBorders(TVellumDrawContext, const TVellumBorders& borders,
                                        const TVellumPosition& box, bool root) {
  // The widths left, top, right, bottom, and the top-left and top-right x radii.
  Record("DrawBorders",
         FormatBox(box) + (root ? " root" : "") + " widths " + FormatNumber(borders.Left.Width) +
             "," + FormatNumber(borders.Top.Width) + "," + FormatNumber(borders.Right.Width) + "," +
             FormatNumber(borders.Bottom.Width) + " radii " + FormatNumber(borders.Radii.TopLeftX) +
             "," + FormatNumber(borders.Radii.TopRightX));
}

void FixedMetricsContainer::SetCaption(const std::string& text) {
  // The field keeps the latest caption, and ClearCalls does not reset it.
  caption = text;
  Record("SetCaption", text);
}

void FixedMetricsContainer::SetBaseUrl(const std::string& url) {
  base_url = url;
  Record("SetBaseUrl", url);
}

void FixedMetricsContainer::Link(TVellumDocument*, TVellumElement* element) {
  // Keeps a bare pointer without owning it, so it may be used only while the element lives.
  links.push_back(element);
  Record("Link");
}

void FixedMetricsContainer::OnAnchorClick(const std::string& url, TVellumElement*) {
  anchor_clicks.push_back(url);
  Record("OnAnchorClick", url);
}

bool FixedMetricsContainer::OnElementClick(TVellumElement* element) {
  element_clicks.push_back(element);
  // Recorded before the callback runs, so the callback already finds this click in calls. Without
  // a callback the answer is false.
  Record("OnElementClick", element != nullptr ? element->GetTagName() : std::string());
  return on_element_click ? on_element_click(element) : false;
}

void FixedMetricsContainer::OnMouseEvent(TVellumElement* element, TVellumMouseEvent event) {
  // Every event other than meEnter is written as " leave".
  Record("OnMouseEvent", (element != nullptr ? element->GetTagName() : std::string()) +
                             (event == TVellumMouseEvent::meEnter ? " enter" : " leave"));
}

void FixedMetricsContainer::SetCursor(const std::string& cursor) {
  Record("SetCursor", cursor);
}

// Changes ASCII letters only; bytes of other characters pass through, so the text keeps its length
// and stays valid UTF-8. Each call begins at a word start.
void FixedMetricsContainer::TransformText(std::string& text, TVellumCssTextTransform transform) {
  bool word_start = true;
  for (char& c : text) {
    const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    using T = TVellumCssTextTransform;
    if (transform == T::Uppercase || (transform == T::Capitalize && word_start)) {
      if (lower) c = static_cast<char>(c - 'a' + 'A');
    } else if (transform == T::Lowercase) {
      if (upper) c = static_cast<char>(c - 'A' + 'a');
    }
    // Only white space starts a new word: Capitalize turns "well-known fact" into "Well-known
    // Fact" and leaves "3rd" alone, because the digit has already ended the word start.
    word_start = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  }
}

void FixedMetricsContainer::ImportCss(std::string& text, const std::string& url,
                                      std::string& base) {
  imports.push_back(url);
  Record("ImportCss", url);
  const auto it = style_sheets.find(url);
  // An unknown URL empties the text but leaves the caller's base as it was. The request has been
  // recorded either way.
  if (it == style_sheets.end()) {
    text.clear();
    return;
  }
  text = it->second.first;
  base = it->second.second;
}

void FixedMetricsContainer::PushOpacity(float opacity) {
  Record("PushOpacity", FormatNumber(opacity));
}

void FixedMetricsContainer::PopOpacity() {
  Record("PopOpacity");
}

void FixedMetricsContainer::SetClip(const TVellumPosition& box, const TVellumBorderRadii& radii) {
  // " radii TL,TR,BR,BL" (the x radii) only when a corner is round.
  std::string corners;
  if (radii.IsNonZero()) {
    corners = " radii " + FormatNumber(radii.TopLeftX) + "," + FormatNumber(radii.TopRightX) + "," +
              FormatNumber(radii.BottomRightX) + "," + FormatNumber(radii.BottomLeftX);
  }
  Record("SetClip", FormatBox(box) + corners);
}

void FixedMetricsContainer::DelClip() {
  Record("DelClip");
}

void FixedMetricsContainer::GetViewport(TVellumPosition& viewport) const {
  viewport.Init(0, 0, viewport_width, viewport_height);
}

void FixedMetricsContainer::GetMediaFeatures(TVellumMediaFeatures& f) const {
  f.Init();
  f.MediaType = media_type;
  // The device size equals the viewport, so width and device-width queries give the same answer.
  f.Width = f.DeviceWidth = viewport_width;
  f.Height = f.DeviceHeight = viewport_height;
  f.Color = color_bits;
  f.Resolution = resolution;
}

void FixedMetricsContainer::GetLanguage(std::string& language, std::string& culture) const {
  language.clear();
  culture.clear();
}

TVellumElement* FixedMetricsContainer::CreateElement(const std::string& tag,
                                                     const TVellumAttributeMap* attributes,
                                                     TVellumDocument* document) {
  // Without a factory this returns null, meaning the container supplies no element of its own.
  return element_factory ? element_factory(tag, attributes, document) : nullptr;
}

void FixedMetricsContainer::FillRect(TVellumDrawContext, const TVellumPosition& box,
                                     const TVellumWebColor& color) {
  Record("FillRect", FormatBox(box) + " " + Hex(color));
}

void FixedMetricsContainer::DrawLine(TVellumDrawContext, const TVellumWebColor& color, float x1,
                                     float y1, float x2, float y2, float width, uint8_t style) {
  // The style is written as a number: to_string widens the uint8_t to int, where appending it
  // directly would add a raw character.
  Record("DrawLine", Hex(color) + " " + FormatNumber(x1) + "," + FormatNumber(y1) + "," +
                         FormatNumber(x2) + "," + FormatNumber(y2) + " " + FormatNumber(width) +
                         " " + std::to_string(style));
}

}  // namespace orvelle::html_test
