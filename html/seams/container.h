#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "html/base/block_pool.h"
#include "html/css/css_keywords.h"
#include "html/css/font_description.h"
#include "html/css/style_host.h"
#include "html/css/value_records.h"
#include "html/css/web_color.h"

namespace orvelle {

class TVellumCanvas;
class TVellumDocument;
class TVellumElement;
// Painting records, defined beside the backgrounds and gradients.
struct TVellumBackgroundLayer;
class TVellumLinearGradientLayer;
class TVellumRadialGradientLayer;
class TVellumConicGradientLayer;

// Attributes under their lower-case names.
using TVellumAttributeMap =
    std::map<std::string, std::string, std::less<>,
             TVellumPoolAllocator<std::pair<const std::string, std::string>>>;

// What the host draws for a list item whose marker is not a counter text.
struct TVellumListMarker {
  std::string Image;
  std::string BaseUrl;
  TVellumCssListStyleType MarkerType = TVellumCssListStyleType::None;
  TVellumWebColor Color;
  TVellumPosition Pos;
  int32_t Index = 0;
  TVellumFontHandle Font = 0;
};

enum class TVellumMouseEvent : uint8_t { meEnter, meLeave };
// A word, a white-space character, or a piece of a word after a line-break
// opportunity inside it (after a hyphen, between kana): a line may begin
// with a continuation, but selection and capitalisation treat it as one
// word with the piece before it.
enum class TVellumTextPiece : uint8_t { tpWord, tpSpace, tpWordContinuation };

// The host of a document: fonts and text measuring, drawing, images, the
// viewport and media features, cursors, clicks, imported style sheets, the
// caption and base URL, text splitting and custom elements; what the
// computed style asks of it is its part as the style host. The painting
// layer implements it on its canvas; tests use a fixed-metrics container.
class TVellumContainer : public TVellumStyleHost {
 public:
  using TPieceHandler = std::function<void(std::string_view piece, TVellumTextPiece kind)>;

  virtual TVellumFontHandle CreateFont(const TVellumFontDescription& description,
                                       TVellumDocument* document, TVellumFontMetrics& metrics) = 0;
  virtual void DeleteFont(TVellumFontHandle font) = 0;
  virtual float TextWidth(std::string_view text, TVellumFontHandle font) = 0;
  virtual void DrawText(TVellumDrawContext context, std::string_view text, TVellumFontHandle font,
                        const TVellumWebColor& color, const TVellumPosition& box) = 0;
  virtual void DrawListMarker(TVellumDrawContext context, const TVellumListMarker& marker) = 0;
  // 0 x 0 for an image the host does not have.
  virtual void GetImageSize(const std::string& url, const std::string& base_url,
                            TVellumSize& size) = 0;
  virtual void DrawImage(TVellumDrawContext context, const TVellumBackgroundLayer& layer,
                         const std::string& url, const std::string& base_url) = 0;
  virtual void DrawSolidFill(TVellumDrawContext context, const TVellumBackgroundLayer& layer,
                             const TVellumWebColor& color) = 0;
  virtual void DrawLinearGradient(TVellumDrawContext context, const TVellumBackgroundLayer& layer,
                                  const TVellumLinearGradientLayer& gradient) = 0;
  virtual void DrawRadialGradient(TVellumDrawContext context, const TVellumBackgroundLayer& layer,
                                  const TVellumRadialGradientLayer& gradient) = 0;
  virtual void DrawConicGradient(TVellumDrawContext context, const TVellumBackgroundLayer& layer,
                                 const TVellumConicGradientLayer& gradient) = 0;
  virtual void DrawBorders(TVellumDrawContext context, const TVellumBorders& borders,
                           const TVellumPosition& box, bool root) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetBaseUrl(const std::string& base_url) = 0;
  // A link element that is not an imported style sheet.
  virtual void Link(TVellumDocument* document, TVellumElement* element) = 0;
  virtual void OnAnchorClick(const std::string& url, TVellumElement* element) = 0;
  // True stops the click from bubbling further.
  virtual bool OnElementClick(TVellumElement* element);
  virtual void OnMouseEvent(TVellumElement* element, TVellumMouseEvent event) = 0;
  virtual void SetCursor(const std::string& cursor) = 0;
  // Transform: 1 capitalize, 2 uppercase, 3 lowercase.
  virtual void TransformText(std::string& text, TVellumCssTextTransform transform) = 0;
  // The text of the style sheet at Url; BaseUrl comes back as the base its own
  // references resolve against.
  virtual void ImportCss(std::string& text, const std::string& url, std::string& base_url) = 0;
  // Cuts Text into words and single white-space characters for line breaking,
  // and words further where a line may break inside them (Unicode line
  // breaking): beside every ideograph, kana and Hangul syllable, and after
  // hyphens, keeping the punctuation and marks that no line may part from
  // their neighbours.
  virtual void SplitText(std::string_view text, const TPieceHandler& on_piece);
  virtual void PushOpacity(float opacity);
  virtual void PopOpacity();
  virtual void SetClip(const TVellumPosition& box, const TVellumBorderRadii& radii) = 0;
  virtual void DelClip() = 0;
  // The view in CSS px.
  virtual void GetViewport(TVellumPosition& viewport) const = 0;
  virtual void GetLanguage(std::string& language, std::string& culture) const = 0;
  // A custom element for Tag, already registered with Document (which owns
  // it), or nullptr to let the document decide.
  virtual TVellumElement* CreateElement(const std::string& tag,
                                        const TVellumAttributeMap* attributes,
                                        TVellumDocument* document) = 0;
  virtual void FillRect(TVellumDrawContext context, const TVellumPosition& box,
                        const TVellumWebColor& color);
  // Style: a border-style number.
  virtual void DrawLine(TVellumDrawContext context, const TVellumWebColor& color, float x1,
                        float y1, float x2, float y2, float width, uint8_t style);
  // The drawing surface behind the host, for element kinds that draw on it
  // themselves (form controls); null when there is none.
  virtual TVellumCanvas* GetNativeCanvas();
  // Whether the caret of a focused text field shows at this moment of its blink.
  virtual bool CaretVisible() const;
};

// Texts up to this many bytes are measured prefix by prefix; longer ones by a
// binary search over the prefix widths, which never decrease.
inline constexpr size_t kTextIndexLinearLimit = 64;

// The byte offset of the character boundary of Text nearest to X in Font; the
// earlier one on a tie, 0 for an empty text.
size_t TextIndexAtX(TVellumContainer& container, std::string_view text, TVellumFontHandle font,
                    float x);

}  // namespace orvelle
