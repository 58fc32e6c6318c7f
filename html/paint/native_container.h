#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "html/seams/canvas.h"
#include "html/seams/container.h"
#include "security/runtime/types.h"

namespace orvelle {

// A stream registered under a "#name" URL, waiting to be loaded as an image.
struct TVellumPendingImage {
  TBytes Stream;
};

// An imported style sheet: its text and the base URL its own references use.
struct TVellumCssCacheEntry {
  std::string Text;
  std::string BaseUrl;
};

// Pages are outside data: larger inputs are refused before any decoding.
// A data URI's text, a fetched or registered image stream:
inline constexpr size_t kMaxDataUriBytes = 64 * 1024 * 1024;
inline constexpr size_t kMaxImageStreamBytes = 64 * 1024 * 1024;
// An imported style sheet (file or fetch); a larger one counts as empty.
inline constexpr size_t kMaxStyleSheetBytes = 16 * 1024 * 1024;

// The Bezier factor of a quarter circle.
inline constexpr float kQuarterCircleKappa = 0.5522848f;

// True for a text longer than 7 characters that starts with "http://" or
// "https://" (case-sensitive).
bool IsHttpUrl(std::string_view url);
// Replaces "%XY" (two hexadecimal digits) by that byte; any other "%" stays.
std::string PercentDecode(std::string_view text);

// The document's host on a drawing surface: fonts, text, images, style
// sheets, backgrounds and borders go to the canvas; clicks, the caption and
// fetches go to the owner (the view core) through the events. Images and
// imported style sheets are cached for the life of the container.
class TVellumNativeContainer : public TVellumContainer {
 public:
  using TAnchorClickEvent =
      std::function<void(TVellumNativeContainer& sender, const std::string& url)>;
  // True stops the click from bubbling.
  using TElementClickEvent =
      std::function<bool(TVellumNativeContainer& sender, TVellumElement* element)>;
  // Fills Stream with the resource at Url and sets Success; called synchronously.
  using TFetchUrlEvent = std::function<void(TVellumNativeContainer& sender, const std::string& url,
                                            TBytes& stream, bool& success)>;
  using TNotifyEvent = std::function<void(TVellumNativeContainer& sender)>;

  // The canvas is not owned and must outlive the container.
  explicit TVellumNativeContainer(TVellumCanvas& canvas);
  ~TVellumNativeContainer() override;
  TVellumNativeContainer(const TVellumNativeContainer&) = delete;
  TVellumNativeContainer& operator=(const TVellumNativeContainer&) = delete;

  // Events of the owner. The first two carry the interface's operations of
  // the same name (OnAnchorClick, OnElementClick) to the owner.
  TAnchorClickEvent OnAnchorClickEvent;
  TElementClickEvent OnElementClickEvent;
  TFetchUrlEvent OnFetchUrl;
  TNotifyEvent OnCaptionChanged;

  TVellumCanvas& Canvas() const { return canvas_; }
  const std::string& BaseUrl() const { return base_url_; }
  float DefaultFontSize() const { return default_font_size_; }
  void SetDefaultFontSize(float size) { default_font_size_ = size; }
  const std::string& DefaultFontName() const { return default_font_name_; }
  void SetDefaultFontName(std::string name) { default_font_name_ = std::move(name); }
  float ViewportWidth() const { return viewport_width_; }
  void SetViewportWidth(float width) { viewport_width_ = width; }
  float ViewportHeight() const { return viewport_height_; }
  void SetViewportHeight(float height) { viewport_height_ = height; }
  const std::string& Caption() const { return caption_; }
  const std::string& Cursor() const { return cursor_; }
  void SetCaretVisible(bool visible) { caret_visible_ = visible; }
  TVellumMediaType MediaType() const { return media_type_; }
  void SetMediaType(TVellumMediaType type) { media_type_ = type; }

  // Empties the style-sheet cache (before new HTML is loaded).
  void ClearCssCache() { css_cache_.clear(); }
  // Registers Stream as the image of Url ("#name"); the first load consumes it.
  void AddPendingImage(const std::string& url, TBytes stream);
  size_t CachedImageCount() const { return image_cache_.size(); }
  size_t CachedStyleSheetCount() const { return css_cache_.size(); }

  // Loading. Url resolved against BaseUrl, or this container's base when
  // that is empty: web bases by the URL rules, file bases in their folder.
  std::string ResolveUrl(const std::string& url, const std::string& base_url) const;
  // The image of Url, from the cache or loaded; 0 when there is none.
  TVellumImageHandle LoadImageData(const std::string& url, const std::string& base_url);
  // An encoded image: SVG to the canvas's SVG loader, else the canvas's
  // decoder, else WebP through the optional library.
  TVellumImageHandle LoadImageFromStream(std::span<const uint8_t> data);

  // TVellumContainer.
  TVellumFontHandle CreateFont(const TVellumFontDescription& description, TVellumDocument* document,
                               TVellumFontMetrics& metrics) override;
  void DeleteFont(TVellumFontHandle font) override;
  float TextWidth(std::string_view text, TVellumFontHandle font) override;
  void DrawText(TVellumDrawContext context, std::string_view text, TVellumFontHandle font,
                const TVellumWebColor& color, const TVellumPosition& box) override;
  float PtToPx(float pt) const override;
  float GetDefaultFontSize() const override { return default_font_size_; }
  std::string GetDefaultFontName() const override { return default_font_name_; }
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
  void SetBaseUrl(const std::string& base_url) override { base_url_ = base_url; }
  void Link(TVellumDocument* document, TVellumElement* element) override;
  void OnAnchorClick(const std::string& url, TVellumElement* element) override;
  bool OnElementClick(TVellumElement* element) override;
  void OnMouseEvent(TVellumElement* element, TVellumMouseEvent event) override;
  void SetCursor(const std::string& cursor) override { cursor_ = cursor; }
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
  TVellumCanvas* GetNativeCanvas() override { return &canvas_; }
  bool CaretVisible() const override { return caret_visible_; }

 private:
  TVellumImageHandle LoadPendingImage(const std::string& name);
  TVellumImageHandle LoadImageFromResource(std::string_view name);
  // Asks the owner for Url; false when there is no handler, the fetch failed
  // or gave nothing.
  bool Fetch(const std::string& url, TBytes& bytes);

  TVellumCanvas& canvas_;
  std::unordered_map<std::string, TVellumImageHandle> image_cache_;
  std::unordered_map<std::string, TVellumPendingImage> pending_images_;
  std::unordered_map<std::string, TVellumCssCacheEntry> css_cache_;
  std::string base_url_;
  float default_font_size_ = 16;
  std::string default_font_name_ = "serif";
  float viewport_width_ = 1024;
  float viewport_height_ = 768;
  std::string caption_;
  std::string cursor_;
  bool caret_visible_ = false;
  TVellumMediaType media_type_ = TVellumMediaType::Screen;
};

}  // namespace orvelle
