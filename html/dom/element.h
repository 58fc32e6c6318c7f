#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/base/block_pool.h"
#include "html/css/css_properties.h"
#include "html/css/selector.h"
#include "html/css/selector_match.h"
#include "html/css/style_element.h"
#include "html/dom/layout_inputs.h"
#include "html/seams/container.h"
#include "security/runtime/key_codes.h"

namespace orvelle {

class TVellumDocument;
class TVellumElTable;
class TVellumHtmlTag;
class TVellumRenderItem;
enum class TVellumRenderKind : uint8_t;
class TVellumStylesheet;
class TVellumStyle;
struct TVellumBackground;

// Whether a style computation goes on into the children.
enum class Recurse : bool { No, Yes };

// A pseudo-element (::before / ::after) for a document, or nullptr.
enum class PseudoSide : bool { Before, After };
using TVellumPseudoElementFactory = std::unique_ptr<TVellumElement> (*)(TVellumDocument* document,
                                                                        PseudoSide side);
// Installed by the generated-content element kinds at start-up.
void SetPseudoElementFactory(TVellumPseudoElementFactory factory);

// A node of a document: tag elements, text runs, white-space runs, comments,
// ::before/::after and the anonymous boxes of the table fix-up. It holds the
// tree links, the computed values and its render boxes, and answers the
// virtual operations below with nothing, false, -1 or null; the tag element
// and the element kinds give them content. The document owns every element:
// Children does not.
// Where an element's computed values live: in a record of its own, or (text
// and white-space runs, which declare nothing and take what they show from
// their parent) in one record that all runs of a parent share.
enum class CssRecord : bool { Own, ParentRun };

class TVellumElement : public TVellumStyleElement, public TVellumSelectorElement {
 public:
  // From the small-block pools while short, as most child lists are.
  using TChildren = std::vector<TVellumElement*, TVellumPoolAllocator<TVellumElement*>>;

  explicit TVellumElement(TVellumDocument* document, CssRecord record = CssRecord::Own);
  ~TVellumElement() override;
  TVellumElement(const TVellumElement&) = delete;
  TVellumElement& operator=(const TVellumElement&) = delete;

  // --- Virtual operations -------------------------------------------------
  virtual void FindMatching(const TVellumCssSelector& selector,
                            std::vector<TVellumElement*>& result);
  virtual bool AppendChild(TVellumElement* child);
  // A null Reference appends.
  virtual bool InsertChildBefore(TVellumElement* child, TVellumElement* reference);
  virtual bool RemoveChild(TVellumElement* child);
  virtual void ClearChildren();
  virtual int32_t GetId() const;
  virtual int32_t GetTagId() const;
  virtual std::string GetTagName() const;
  virtual void SetTagName(std::string_view name);
  // The same, with the string id of Name already known.
  virtual void SetTagNameId(std::string_view name, int32_t /*id*/) { SetTagName(name); }
  virtual void AppendData(std::string_view data);
  virtual void SetAttr(std::string_view name, std::string_view value);
  // Every attribute of a new element at once, as SetAttr one by one would.
  virtual void SetAttributes(TVellumAttributeMap&& attributes);
  virtual std::string GetAttr(std::string_view name, std::string_view default_value = {}) const;
  virtual void ApplyStylesheet(const TVellumStylesheet& sheet);
  virtual void RefreshStyles();
  virtual void ComputeStyles(Recurse recurse);
  virtual int32_t MatchSelectorList(const TVellumSelectorList& list, CssPseudoClasses pseudo) const;
  virtual int32_t MatchSelector(const TVellumCssSelector& selector, CssPseudoClasses pseudo) const;
  virtual int32_t MatchCompound(const TVellumCompoundSelector& compound,
                                CssPseudoClasses pseudo) const;
  virtual TVellumElement* FindAncestor(const TVellumCssSelector& selector, CssPseudoClasses pseudo,
                                       bool& dynamic) const;
  virtual bool IsAncestor(const TVellumElement* element) const;
  virtual TVellumElement* FindAdjacentSibling(const TVellumElement* child,
                                              const TVellumCssSelector& selector, bool& dynamic,
                                              CssPseudoClasses pseudo) const;
  virtual TVellumElement* FindSibling(const TVellumElement* child,
                                      const TVellumCssSelector& selector, bool& dynamic,
                                      CssPseudoClasses pseudo) const;
  // True when the set changed.
  virtual bool SetPseudoClass(int32_t id, bool on);
  virtual bool IsWhiteSpace() const;  // a white-space run that collapses
  virtual bool IsSpace() const;       // any white-space run
  virtual bool IsComment() const;
  virtual bool IsBody() const;
  virtual bool IsBreak() const;
  virtual bool IsText() const;
  // A text run cut from the word before it where a line may break inside
  // the word (TVellumTextPiece::tpWordContinuation).
  virtual bool ContinuesWord() const { return false; }
  // The element as a tag element or a table element, or null: what a
  // dynamic_cast would give, for the hot paths of styling.
  virtual const TVellumHtmlTag* AsHtmlTag() const { return nullptr; }
  virtual const TVellumElTable* AsTable() const { return nullptr; }
  bool IsReplaced() const override;
  virtual bool OnMouseOver();
  virtual bool OnMouseLeave();
  virtual bool OnLButtonDown();
  virtual bool OnLButtonUp(bool is_click);
  virtual bool OnDoubleClick();
  virtual bool OnClick();
  virtual void OnFocus();
  virtual void OnBlur();
  virtual bool OnKeyDown(TVirtualKey key, TShiftState shift);
  virtual bool OnTextInput(std::string_view text);
  virtual bool IsFocusable() const;
  virtual bool OnMouseMove(float x, float y);
  virtual bool OnMouseWheel(int32_t delta);
  // The caret of a text control in document coordinates; false for others.
  virtual bool GetCaretPos(float& x, float& y, float& height) const;
  virtual void CollectText(std::string& text) const;
  virtual std::string GetDisplayText() const;
  virtual std::string GetText() const;
  virtual void SetInnerText(std::string_view text);
  // The presentational attributes of this element and its subtree, and the
  // state the element kinds read from attributes (style texts, imports, base
  // and title, open states). Runs at build and rebuild only.
  virtual void ParseAttributes();
  virtual void GetContentSize(TVellumSize& size, float available_width);
  virtual void AddStyle(const TVellumStyle& style);
  virtual void Draw(TVellumDrawContext context, const TVellumPosition* clip,
                    TVellumRenderItem* item, float x, float y);
  virtual void DrawBackground(TVellumDrawContext context, const TVellumPosition* clip,
                              TVellumRenderItem* item, float x, float y);
  // Asked of the parent.
  virtual bool IsNthChild(const TVellumElement* child, int32_t a, const TVellumSelectorList* of,
                          bool of_type, int32_t b) const;
  virtual bool IsNthLastChild(const TVellumElement* child, int32_t a, const TVellumSelectorList* of,
                              bool of_type, int32_t b) const;
  virtual bool IsOnlyChild(const TVellumElement* child, bool of_type) const;
  virtual const TVellumBackground* GetBackground(bool own_only) const;
  // The box for this element and its subtree under Parent, or nullptr.
  virtual std::unique_ptr<TVellumRenderItem> CreateRenderItem(TVellumRenderItem* parent);
  virtual void ResetStyle();
  virtual std::string GetDebugName() const;

  // The declarations this element adds for its own presentational
  // attributes; no recursion, no side effect. RefreshStyles calls it alone.
  virtual void AddPresentationalHints();

  // --- Tree and state -----------------------------------------------------
  const TVellumCssProperties& Css() const { return *css_; }
  // A record shared with other elements (style sharing, the runs of one
  // parent record) is copied first (copy on write): writing to a run's
  // record writes for that run alone.
  TVellumCssProperties& CssWritable() {
    if (css_is_initial_ || css_.use_count() > 1) UnshareCss();
    css_is_initial_ = false;
    css_is_run_ = false;
    TVellumLayoutInputs::Changed();
    return *css_;
  }
  // Takes Other's computed values by sharing its record (style sharing:
  // the same declared values under the same parent values).
  void ShareCss(const TVellumElement& other) {
    css_ = other.css_;
    css_is_run_ = other.css_is_run_;
    TVellumLayoutInputs::Changed();
  }
  // A run takes the record of the runs under its current parent's record
  // (TVellumDocument::RunCssFor; without a document one of its own, filled
  // from the parent's).
  void AdoptRunCss();
  // The computed values are a run's record as MakeRunCss and FillRunCss
  // leave it, never written since: every box length (margins, paddings,
  // border widths) keeps its initial value.
  bool HasRunCss() const { return css_is_run_; }
  TVellumElement* Parent() const { return parent_; }
  void SetParent(TVellumElement* parent) {
    parent_ = parent;
    TVellumLayoutInputs::Changed();
  }
  TVellumDocument* Document() const { return document_; }
  const TChildren& Children() const { return children_; }
  void ReserveChildren(size_t count) { children_.reserve(count); }
  // The position among the parent's children, -1 without a parent.
  std::ptrdiff_t IndexInParent() const;

  bool InNormalFlow() const;
  bool IsInlineLevel() const;
  bool IsInlineBlock() const;
  bool IsBlockLevel() const;
  bool IsPositioned() const;
  bool IsFloated() const;
  bool IsRoot() const { return parent_ == nullptr; }
  bool IsBlockFormattingContext() const;
  bool IsIgnorable() const;
  // ::before or ::after.
  bool IsPseudoElement() const;

  void AddRenderItem(TVellumRenderItem* item);
  TVellumRenderItem* RenderItem() const { return first_render_item_; }
  std::span<TVellumRenderItem* const> RenderItems() const {
    if (!more_render_items_.empty()) return more_render_items_;
    return first_render_item_ != nullptr
               ? std::span<TVellumRenderItem* const>(&first_render_item_, 1)
               : std::span<TVellumRenderItem* const>();
  }
  void ClearRenderItems() {
    first_render_item_ = nullptr;
    more_render_items_.clear();
  }

  // Null while no selector was recorded.
  using TUsedSelectors =
      std::vector<TVellumUsedSelector, TVellumPoolAllocator<TVellumUsedSelector>>;
  const TUsedSelectors* UsedSelectors() const {
    return used_selectors_.capacity() != 0 ? &used_selectors_ : nullptr;
  }
  void AddUsedSelector(const TVellumUsedSelector& used);
  void AddUsedSelectors(const TVellumUsedSelector* first, size_t count);
  void DropUsedSelectors() { TUsedSelectors().swap(used_selectors_); }
  void DropCounters() { counters_.reset(); }

  TVellumElement* CreateBeforePseudo();
  TVellumElement* CreateAfterPseudo();

  // --- Counters -----------------------------------------------------------
  std::string CounterText(int32_t name) const;
  // Arguments: the counter name and the separator, as written.
  std::string CountersText(const std::vector<std::string>& arguments) const;
  void IncrementCounter(int32_t name, int64_t delta);
  void ResetCounter(int32_t name, int64_t value);
  // The counter Name opened on this element, or nullptr.
  const int32_t* OwnCounter(int32_t name) const;

  // --- Dynamic pseudo-classes ---------------------------------------------
  bool HasChangedSelectors() const;
  // Re-applies the used selectors of the subtree whose match changed with
  // hover, active or focus state; true when a computed style changed.
  static bool UpdateDynamicStyles(TVellumElement* element);

  // --- The style and selector seams ---------------------------------------
  const TVellumStyleElement* StyleParent() const override { return parent_; }
  TVellumStyle* DeclaredStyle() const override { return nullptr; }
  const TVellumCssProperties* ComputedProperties() const override { return css_.get(); }
  TVellumContainer* GetContainer() const override;
  int32_t SelectorTagId() const override { return GetTagId(); }
  int32_t SelectorIdAtom() const override { return GetId(); }
  bool HasClassId(int32_t) const override { return false; }
  const std::string* FindAttribute(std::string_view) const override { return nullptr; }
  const TVellumSelectorElement* SelectorParent() const override { return parent_; }
  const TVellumSelectorElement* PreviousSiblingElement() const override;
  const TVellumSelectorElement* NextSiblingElement() const override;
  bool HasPseudoClass(int32_t) const override { return false; }
  bool MatchesLang(std::string_view lang) const override;

  // The document's own bookkeeping: the element's place in its owning list.
  size_t RegistryIndex() const { return registry_index_; }
  void SetRegistryIndex(size_t index) { registry_index_ = index; }
  // Made by the anonymous-box fix-up (or CreateAnonymous); rebuilds free it.
  bool IsAnonymous() const { return anonymous_; }
  void SetAnonymous() { anonymous_ = true; }

 protected:
  TChildren& MutableChildren() { return children_; }
  // The element before / after Child among the children, skipping text runs.
  const TVellumElement* ElementBefore(std::ptrdiff_t index) const;
  const TVellumElement* ElementAfter(std::ptrdiff_t index) const;

 private:
  TVellumElement* parent_ = nullptr;
  TVellumDocument* document_;
  TChildren children_;
  // Never null. A run starts with the document's initial run record
  // (css_is_initial_) and never writes to it.
  std::shared_ptr<TVellumCssProperties> css_;
  // Nearly every element has one box: it needs no list. With more, the
  // list holds all of them, the first included.
  TVellumRenderItem* first_render_item_ = nullptr;
  std::vector<TVellumRenderItem*> more_render_items_;
  // Held in the element: one allocation (the entries) per styled element.
  TUsedSelectors used_selectors_;
  std::unique_ptr<std::unordered_map<int32_t, int32_t>> counters_;
  size_t registry_index_ = static_cast<size_t>(-1);
  mutable size_t index_hint_ = 0;
  bool anonymous_ = false;
  bool css_is_initial_ = false;
  bool css_is_run_ = false;
  void UnshareCss();
};

// The predicates layout asks of every box in every pass: inline, so a test
// of one byte costs no call.
inline bool TVellumElement::InNormalFlow() const {
  return css_->Position != TVellumCssPosition::Absolute &&
         css_->Position != TVellumCssPosition::Fixed && css_->Display != TVellumCssDisplay::None;
}

inline bool TVellumElement::IsInlineLevel() const {
  switch (css_->Display) {
    case TVellumCssDisplay::Inline:
    case TVellumCssDisplay::InlineBlock:
    case TVellumCssDisplay::InlineTable:
    case TVellumCssDisplay::InlineText:
    case TVellumCssDisplay::InlineFlex:
    case TVellumCssDisplay::InlineGrid:
      return true;
    default:
      return false;
  }
}

inline bool TVellumElement::IsInlineBlock() const {
  switch (css_->Display) {
    case TVellumCssDisplay::InlineBlock:
    case TVellumCssDisplay::InlineTable:
    case TVellumCssDisplay::InlineFlex:
    case TVellumCssDisplay::InlineGrid:
      return true;
    default:
      return false;
  }
}

inline bool TVellumElement::IsBlockLevel() const {
  switch (css_->Display) {
    case TVellumCssDisplay::Block:
    case TVellumCssDisplay::ListItem:
    case TVellumCssDisplay::Table:
    case TVellumCssDisplay::Flex:
    case TVellumCssDisplay::Grid:
    case TVellumCssDisplay::FlowRoot:
      return true;
    default:
      return false;
  }
}

inline bool TVellumElement::IsPositioned() const {
  return css_->Position != TVellumCssPosition::Static;
}

inline bool TVellumElement::IsFloated() const {
  return css_->Float != TVellumElementFloat::efNone;
}

// A record of initial values with display inline text: what a run shows
// before its style is computed.
std::shared_ptr<TVellumCssProperties> MakeRunCss();
// Gives a run's record Run what a run takes from its parent's values From:
// font, line height, white space, text transform and relative position.
void FillRunCss(TVellumCssProperties& run, const TVellumCssProperties& from);

// The render kind for a display value; false for none and for the displays
// that make no box.
bool RenderKindForDisplay(TVellumCssDisplay display, TVellumRenderKind& kind);

}  // namespace orvelle
