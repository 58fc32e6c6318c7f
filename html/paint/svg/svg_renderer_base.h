#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/css/web_color.h"
#include "html/dom/simple_xml.h"
#include "html/paint/svg/svg_matrix.h"
#include "html/paint/svg/svg_paint_servers.h"
#include "html/paint/svg/svg_path_data.h"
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
// Markers drawn inside marker content nest at most this deep.
inline constexpr int kSvgMaxMarkerDepth = 10;
// A use inside a clip path is followed at most this deep.
inline constexpr int kSvgMaxClipUseDepth = 10;
// use references being drawn nest at most this deep.
inline constexpr int kSvgMaxUseDepth = 10;
// One drawing draws at most this many elements, counting every DrawElement
// call (through use, markers, pattern tiles and switch alike) and every
// symbol instance a use draws. Use limits
// depth, not breadth: a group holding ten uses of itself would otherwise
// make 10^10 draws. Real pictures stay far below: icons use tens of
// elements, a chart a few thousand.
inline constexpr int kSvgMaxDrawnElements = 100000;
// Elements, use, marker and pattern-content levels together nest at most
// this deep in one drawing, so no picture can exhaust the stack.
inline constexpr int kSvgMaxWalkDepth = 256;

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
  using TGradientMap = std::unordered_map<std::string, std::unique_ptr<TVellumSvgGradient>>;
  using TPatternMap = std::unordered_map<std::string, TVellumSvgPatternInfo>;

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

  // ---- Shapes, path data, arcs and markers ----

  // Each draws one shape element in its frame: transform, clip path, group
  // opacity, path, paint, markers. Geometry comes from attributes only.
  void DrawRect(const TDOMElement& element, const TVellumSvgState& state);
  void DrawCircle(const TDOMElement& element, const TVellumSvgState& state);
  void DrawEllipse(const TDOMElement& element, const TVellumSvgState& state);
  void DrawLine(const TDOMElement& element, const TVellumSvgState& state);
  // Closed is true for polygon.
  void DrawPolyline(const TDOMElement& element, const TVellumSvgState& state, bool closed);
  void DrawPath(const TDOMElement& element, const TVellumSvgState& state);
  // A closed ellipse of four cubic curves, clockwise from the top.
  void AddEllipse(float cx, float cy, float rx, float ry);
  // Path data: command letters with their numbers (".5.5" is two numbers,
  // exponents allowed); anything else is skipped. Linear in the text.
  static TVellumSvgPath ParsePathData(std::string_view text);
  // Emits the commands as MoveTo, LineTo, CurveTo and ClosePath: quadratic
  // segments and arcs become cubic curves. After a ClosePath, the next
  // drawing command starts with a MoveTo to the subpath start.
  void EmitPath(const TVellumSvgPath& path);
  // An elliptical arc from (X1, Y1) as cubic curves of at most 90°; a line
  // when a radius is (nearly) 0 or when the arithmetic would not be finite;
  // nothing when the ends meet.
  void ArcTo(float x1, float y1, float rx, float ry, float rotation, bool large_arc, bool sweep,
             float x2, float y2);
  static TVellumSvgMarkerInfo ComputeMarkerInfo(const TVellumSvgPath& path);
  // Start and end markers (mid markers are never drawn).
  void DrawMarkers(const TDOMElement& element, const TVellumSvgState& state, float start_angle,
                   float end_angle, float start_x, float start_y, float end_x, float end_y);
  void DrawMarker(const std::string& id, const TVellumSvgState& state, bool at_start,
                  float stroke_width, float angle, float x, float y);
  // Adds the element's outline with every point mapped through M, for clip
  // paths (a polygon is added unmapped).
  void EmitClipGeometry(const TDOMElement& element, const TVellumSvgMatrix& m);

  // ---- Paint servers, filters, clip paths and masks ----

  void ParseDefinitions(const TDOMElement& defs);
  // The first definition of an id stays.
  void ParseGradient(const TDOMElement& element, TVellumSvgGradientKind kind);
  // The gradient with its href chain merged in (once); null when it is
  // missing or has no stop.
  TVellumSvgGradient* ResolveGradient(const std::string& id);
  // True when the pattern has a positive tile and content or an image. The
  // result is cached, a failure included.
  bool ResolvePattern(const std::string& id, TVellumSvgPatternInfo& info);
  bool IsPatternRef(const std::string& id) const;
  void ParseFilter(const TDOMElement& element);
  // The colour through the matrix, in linear light.
  static TVellumWebColor ApplyColorMatrix(const TVellumWebColor& color,
                                          const TVellumSvgColorMatrix& matrix);
  // Clips to the clip path the element's clip-path attribute names.
  void ApplyClipPath(const TDOMElement& element);
  // Begins the mask the element names; true when EndMask is due.
  bool ApplyMask(const TDOMElement& element);

  // ---- The drawing walk ----

  // Draws the root's children from the root state; nothing when empty.
  void DrawRoot();
  // Each child element with its own state (ApplyStyle from State).
  void DrawChildren(const TDOMElement& element, const TVellumSvgState& state);
  // One element with its computed state.
  void DrawElement(const TDOMElement& element, const TVellumSvgState& state);
  void DrawUse(const TDOMElement& element, const TVellumSvgState& state);
  void DrawSwitch(const TDOMElement& element, const TVellumSvgState& state);
  void DrawNestedSvg(const TDOMElement& element, const TVellumSvgState& state);
  void DrawImageElement(const TDOMElement& element, const TVellumSvgState& state);
  // True when a token of the list (split at spaces and commas, case
  // ignored) is the language or a prefix of it before a "-".
  bool MatchesLanguage(std::string_view list) const;
  // Element draws (DrawElement calls and symbol instances) made in the
  // current (or last) drawing.
  int ElementsDrawn() const { return elements_drawn_; }

  // ---- Text ----

  // A text element: anchored chunks, tspans with their own positions and
  // baseline shifts; no line breaking.
  virtual void DrawTextElement(const TDOMElement& element, const TVellumSvgState& state);
  // Tab, line feed and carriage return become spaces; without Preserve,
  // line breaks are removed, runs of spaces collapse and the ends are trimmed.
  static std::string NormalizeSpace(std::string_view text, bool preserve);
  // The text children of the element and, recursively, of its child
  // elements other than desc, title and metadata, in document order.
  static std::string GetTextContent(const TDOMElement& element);
  // The width of the element's run: its text and its tspans without x.
  float MeasureTextRun(const TDOMElement& element, const TVellumSvgState& state);
  void DrawTextChunk(const TDOMElement& element, const TVellumSvgState& state, float& y, float& x);
  void DrawTextChildren(const TDOMElement& element, const TVellumSvgState& state, float& y,
                        float& x);
  void DrawPositionedChars(const TDOMElement& element, const TVellumSvgState& state, float& y,
                           float& x, float dy, float dx, const TVellumSingleArray& ys,
                           const TVellumSingleArray& xs);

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
  const TGradientMap& Gradients() const { return gradients_; }
  const TPatternMap& Patterns() const { return patterns_; }
  const std::string& Language() const { return language_; }
  int UseDepth() const { return use_depth_; }

 protected:
  void CollectIds(const TDOMElement& element);

  // Group opacity for a state whose opacity is below 1 (NaN counts as
  // below); true when EndGroupOpacity is due.
  bool BeginOpacity(const TVellumSvgState& state);
  void ApplyPatternAttributes(const TDOMElement& element, TVellumSvgPatternInfo& info);
  const TDOMElement* FindImageNode(const TDOMElement& element, int depth, int& budget) const;

  std::unique_ptr<TXMLDocument> document_;
  const TDOMElement* root_ = nullptr;
  TVellumSvgState root_state_;
  float width_ = 0, height_ = 0;
  float view_box_x_ = 0, view_box_y_ = 0, view_box_width_ = 0, view_box_height_ = 0;
  bool overflow_visible_ = true;
  TGradientMap gradients_;
  TFilterMap filters_;
  TPatternMap patterns_;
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
  void EmitClipGeometry(const TDOMElement& element, const TVellumSvgMatrix& m, int use_depth);
  // Path primitives through path_matrix_ when one is set (clip outlines).
  void EmitMoveTo(float x, float y);
  void EmitLineTo(float x, float y);
  void EmitCurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
  void AddRect(float x, float y, float w, float h, float rx, float ry);
  void DrawShapeFrame(const TDOMElement& element, const TVellumSvgState& state,
                      const std::function<void()>& build_and_paint);

  const TVellumSvgMatrix* path_matrix_ = nullptr;
  int elements_drawn_ = 0;  // this drawing's element draws
  int walk_depth_ = 0;
  // Ids of the markers being drawn, innermost last.
  std::vector<std::string> markers_drawing_;
};

}  // namespace orvelle
