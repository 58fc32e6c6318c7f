#pragma once

// The one test container of the HTML engine: a font of size s is a 1-em box
// font (height s, ascent 0.8 s, descent 0.2 s, x-height 0.8 s, ch s; every
// code point s wide), so layout comes out exact on every platform. It records
// what the document asks of it. No Qt.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "html/seams/container.h"

namespace orvelle::html_test {

class FixedMetricsContainer : public TVellumContainer {
 public:
  // One recorded call: the operation's name and its arguments as text.
  struct Call {
    std::string Operation;
    std::string Arguments;
  };

  FixedMetricsContainer();
  ~FixedMetricsContainer() override;

  // Settings.
  float viewport_width = 800;
  float viewport_height = 600;
  TVellumMediaType media_type = TVellumMediaType::Screen;
  int32_t color_bits = 24;
  float resolution = 96;
  float default_font_size = 16;
  std::string default_font_name = "Ahem";
  // Images named by a relative URL are read from here (with a trailing "/"):
  // GetImageSize takes PNG sizes from their IHDR, of files and of
  // data:image/png;base64 URLs; anything else is 0 x 0.
  std::string document_dir;
  // Answers of ImportCss by URL: the text and the base URL handed back.
  std::map<std::string, std::pair<std::string, std::string>> style_sheets;
  // Asked first by CreateElement; it registers what it makes with the document.
  std::function<TVellumElement*(const std::string&, const TVellumAttributeMap*, TVellumDocument*)>
      element_factory;
  // Answers of GetImageSize by URL (the base URL is not looked at), asked
  // before the PNG files above.
  std::map<std::string, TVellumSize> image_sizes;
  // Called by OnElementClick; its answer is returned.
  std::function<bool(TVellumElement*)> on_element_click;

  // What was asked.
  std::vector<Call> calls;
  int fonts_created = 0;
  int fonts_deleted = 0;
  int text_width_calls = 0;
  std::string caption;
  std::string base_url;
  std::vector<std::string> anchor_clicks;
  std::vector<std::string> imports;
  std::vector<TVellumElement*> links;
  std::vector<TVellumElement*> element_clicks;

  // The calls named Operation, in order.
  std::vector<Call> CallsOf(const std::string& operation) const;
  void ClearCalls() { calls.clear(); }

  TVellumFontHandle CreateFont(const TVellumFontDescription& description, TVellumDocument* document,
                               TVellumFontMetrics& metrics) override;
  void DeleteFont(TVellumFontHandle font) override;
  float TextWidth(std::string_view text, TVellumFontHandle font) override;
  void DrawText(TVellumDrawContext context, std::string_view text, TVellumFontHandle font,
                const TVellumWebColor& color, const TVellumPosition& box) override;
  float PtToPx(float pt) const override;
  float GetDefaultFontSize() const override { return default_font_size; }
  std::string GetDefaultFontName() const override { return default_font_name; }
  void DrawListMarker(TVellumDrawContext context, const TVellumListMarker& marker) override;
  void LoadImage(const std::string& url, const std::string& base_url, bool redraw) override;
  void GetImageSize(const std::string& url, const std::string& base_url,
                    TVellumSize& size) override;
  void DrawImage(TVellumDrawContext context, const TVellumBackgroundLayer& layer,
                 const std::string& url, const std::string& base_url) override;
  void DrawSolidFill(TVellumDrawContext context, const TVellumBackgroundLayer& layer,
                     const TVellumWebColor& color) override;
  void DrawLinearGradient(TVellumDrawContext context, const TVellumBackgroundLayer& layer,
                          const TVellumLinearGradientLayer& gradient) override;
  void DrawRadialGradient(TVellumDrawContext context, const TVellumBackgroundLayer& layer,
                          const TVellumRadialGradientLayer& gradient) override;
  void DrawConicGradient(TVellumDrawContext context, const TVellumBackgroundLayer& layer,
                         const TVellumConicGradientLayer& gradient) override;
  void DrawBorders(TVellumDrawContext context, const TVellumBorders& borders,
                   const TVellumPosition& box, bool root) override;
  void SetCaption(const std::string& caption) override;
  void SetBaseUrl(const std::string& base_url) override;
  void Link(TVellumDocument* document, TVellumElement* element) override;
  void OnAnchorClick(const std::string& url, TVellumElement* element) override;
  bool OnElementClick(TVellumElement* element) override;
  void OnMouseEvent(TVellumElement* element, TVellumMouseEvent event) override;
  void SetCursor(const std::string& cursor) override;
  void TransformText(std::string& text, TVellumCssTextTransform transform) override;
  void ImportCss(std::string& text, const std::string& url, std::string& base_url) override;
  void PushOpacity(float opacity) override;
  void PopOpacity() override;
  void SetClip(const TVellumPosition& box, const TVellumBorderRadii& radii) override;
  void DelClip() override;
  void GetViewport(TVellumPosition& viewport) const override;
  void GetMediaFeatures(TVellumMediaFeatures& features) const override;
  void GetLanguage(std::string& language, std::string& culture) const override;
  TVellumElement* CreateElement(const std::string& tag, const TVellumAttributeMap* attributes,
                                TVellumDocument* document) override;
  void FillRect(TVellumDrawContext context, const TVellumPosition& box,
                const TVellumWebColor& color) override;
  void DrawLine(TVellumDrawContext context, const TVellumWebColor& color, float x1, float y1,
                float x2, float y2, float width, uint8_t style) override;

  // The font size behind a handle this container made (0 for none).
  float SizeOf(TVellumFontHandle font) const;

 private:
  void Record(std::string operation, std::string arguments = {});

  std::map<TVellumFontHandle, float> fonts_;
  TVellumFontHandle next_font_ = 0;
};

// A number as the records write it: up to two decimals, no trailing zeros.
std::string FormatNumber(float value);
std::string FormatBox(const TVellumPosition& box);

}  // namespace orvelle::html_test
