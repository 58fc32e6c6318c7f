#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "html/css/web_color.h"
#include "html/dom/simple_xml.h"
#include "html/paint/svg/svg_matrix.h"
#include "html/paint/svg/svg_state.h"
#include "html/paint/svg/svg_style_decls.h"

namespace orvelle {

// At most this many entity declarations of a document's internal subset are
// expanded; later ones are ignored. Real pictures declare a handful.
inline constexpr size_t kSvgMaxEntityDeclarations = 64;
// Entity expansion fails the load once the text would grow beyond
// kSvgEntityGrowthFactor × its original length + kSvgEntityGrowthSlack bytes:
// this stops nested and repeated expansions ("billion laughs") early.
inline constexpr size_t kSvgEntityGrowthFactor = 2;
inline constexpr size_t kSvgEntityGrowthSlack = size_t{1} << 20;

// The SVG renderer: owns a parsed picture and every table made from it,
// computes styles, geometry, paint servers and text layout, and walks the
// elements. It reaches pixels only through its primitives (MoveTo ...
// EndMask, the text and image hooks), which a subclass implements on a
// drawing surface; the class itself has no platform dependency.
//
// Nothing here raises to the caller: bad input loads as false or draws
// nothing. A subclass that frees images must call its own FreeImages from
// its destructor: the base destructor runs Clear after the subclass is gone.
class TVellumSvgRendererBase {
 public:
  using TIdMap = std::unordered_map<std::string, const TDOMElement*>;
  using TStyleRules = std::unordered_map<std::string, TVellumSvgStyleDecls>;
  using TFilterMap = std::unordered_map<std::string, TVellumSvgColorMatrix>;

  TVellumSvgRendererBase();
  TVellumSvgRendererBase(const TVellumSvgRendererBase&) = delete;
  TVellumSvgRendererBase& operator=(const TVellumSvgRendererBase&) = delete;
  virtual ~TVellumSvgRendererBase();

  // ---- Loading ----

  // Replaces what was loaded. Width and Height receive the intrinsic size
  // (0 × 0 on failure). Empty data returns false and keeps what was loaded;
  // any other failure leaves the renderer empty.
  bool LoadFromString(std::string_view data, float& width, float& height);
  // Discards the picture and its tables (FreeImages first).
  virtual void Clear();

  // Finds the document type declaration, takes the general entities of its
  // internal subset, removes the declaration and expands the entities in the
  // rest of Text, one declaration after another. False when the text would
  // grow beyond the limit above.
  static bool ExpandEntities(std::string& text);

  // The value of attribute Name (case ignored, first occurrence), else
  // Default. The view lives as long as the element.
  static std::string_view GetAttr(const TDOMElement& element, std::string_view name,
                                  std::string_view default_value = {});
  static std::string_view GetHref(const TDOMElement& element) { return GetAttr(element, "href"); }

  // ---- The primitives ----

  virtual void MoveTo(float x, float y) = 0;
  virtual void LineTo(float x, float y) = 0;
  virtual void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) = 0;
  virtual void ClosePath() = 0;
  virtual void Save() = 0;
  virtual void Restore() = 0;
  // M applies to coordinates before the current transform.
  virtual void Transform(const TVellumSvgMatrix& m) = 0;
  // Fills and strokes the path built since the last paint or clip, then
  // forgets it.
  virtual void PaintPath(const TVellumSvgState& state) = 0;
  virtual void BeginGroupOpacity(float opacity) = 0;
  virtual void EndGroupOpacity() = 0;
  // Intersects the clip with the path built so far (non-zero), then forgets
  // the path.
  virtual void ClipToPath() = 0;
  // True when a mask was begun; EndMask is then due.
  virtual bool BeginMask(const std::string& href, float x, float y, float w, float h) = 0;
  virtual void EndMask() = 0;
  // Y is the baseline.
  virtual void DrawText(const std::string& text, const TVellumSvgState& state, float x, float y);
  virtual void DrawTextSpan(const std::string& text, const TVellumSvgState& state, float x,
                            float y);
  virtual float MeasureText(const std::string& text, const TVellumSvgState& state) = 0;
  virtual void DrawImage(const std::string& href, float x, float y, float w, float h);
  virtual void FreeImages();

  // ---- Values (forgiving: what does not parse is 0, empty or false) ----

  // The whole text as a decimal number (sign, digits, point, exponent);
  // 0 when it does not convert entirely. Saturates at the float range.
  static float ParseNumber(std::string_view text);
  static float ParseLength(std::string_view text);
  static float ParseLengthRef(std::string_view text, float ref);
  static bool TryParseNumber(std::string_view text, float& value);
  static TVellumSingleArray ParseNumberList(std::string_view text);
  static TVellumSingleArray ParseDashArray(std::string_view text);
  static void ParseViewBox(std::string_view text, float& x, float& y, float& w, float& h);
  static bool ParseColor(std::string_view text, TVellumWebColor& color);
  static std::string ExtractUrlId(std::string_view text);
  static TVellumSvgMatrix ParseTransform(std::string_view text);
  // Calls Transform with the element's transform attribute unless it is the
  // identity.
  void ApplyTransformAttribute(const TDOMElement& element);

  // ---- Style sheets and the cascade ----

  // Adds the rules of a style element's text to the style rules.
  void ParseStyleSheet(std::string_view text);
  // The last value of Name (case ignored) in "name: value; ..." text.
  static std::string GetStyleValue(std::string_view style_text, std::string_view name);
  // The declarations that apply to the element: its type rule, then for each
  // class its class rule and type.class rule, then its style attribute.
  TVellumSvgStyleDecls GetElementStyle(const TDOMElement& element) const;
  // The element's state: Parent's, with the element's own style applied.
  TVellumSvgState ApplyStyle(const TDOMElement& element, const TVellumSvgState& parent) const;
  static void ParseFontShorthand(std::string_view text, TVellumSvgState& state);
  static std::string ParseFontFamily(std::string_view text);

  // ---- The loaded picture ----

  const TXMLDocument* Document() const { return document_.get(); }
  const TDOMElement* Root() const { return root_; }
  const TVellumSvgState& RootState() const { return root_state_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  float ViewBoxX() const { return view_box_x_; }
  float ViewBoxY() const { return view_box_y_; }
  float ViewBoxWidth() const { return view_box_width_; }
  float ViewBoxHeight() const { return view_box_height_; }
  bool OverflowVisible() const { return overflow_visible_; }
  const TIdMap& Ids() const { return ids_; }
  const TStyleRules& StyleRules() const { return style_rules_; }
  const TFilterMap& Filters() const { return filters_; }
  const std::string& Language() const { return language_; }
  int UseDepth() const { return use_depth_; }

 protected:
  void CollectIds(const TDOMElement& element);
  // The text content of a style element (its text children, and those of
  // its descendants other than desc, title and metadata).
  static std::string GetTextContent(const TDOMElement& element);

  std::unique_ptr<TXMLDocument> document_;
  const TDOMElement* root_ = nullptr;
  TVellumSvgState root_state_;
  float width_ = 0, height_ = 0;
  float view_box_x_ = 0, view_box_y_ = 0, view_box_width_ = 0, view_box_height_ = 0;
  bool overflow_visible_ = true;
  TFilterMap filters_;
  TIdMap ids_;
  TStyleRules style_rules_;
  int use_depth_ = 0;
  std::string language_ = "en";
  // What context-fill and context-stroke stand for while a marker draws.
  TVellumWebColor context_fill_ = TVellumWebColor::Black();
  TVellumWebColor context_stroke_ = TVellumWebColor::Black();
  bool has_context_fill_ = false;
  bool has_context_stroke_ = false;

 private:
  bool Load(std::string_view data, float& width, float& height);
};

}  // namespace orvelle
