/*
 * Supplies what the nodes of the element tree have in common: default answers that specialised
 * elements override, style records, render boxes, sibling lookup for selectors, counters and the
 * restyling after a pseudo-class changes. Style records are shared through pointers until an
 * element needs its own. CreateRenderItem reads Display from them while it recurses into the
 * children, so styles have to be computed before boxes are made. UpdateDynamicStyles walks the
 * same tree, compares recorded selectors with what they match now and recomputes where the two
 * differ. Before and after pseudo-elements come from a factory that must be installed first.
 */
#include "html/dom/element.h"

#include <algorithm>
#include <limits>

#include "html/base/text_helpers.h"
#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "html/dom/render_item.h"

namespace orvelle {
namespace {

// Room made for an element's used selectors when it records its first.
constexpr size_t kUsedSelectorsReserved = 8;

TVellumPseudoElementFactory g_pseudo_factory = nullptr;

// Clamps instead of wrapping: 2147483648 becomes 2147483647. The arithmetic before it has to be
// done in 64 bits for this to help.
int32_t Saturate32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Removes every quote at both ends, of either kind and even unmatched, so a string of nothing but
// quotes comes back empty.
std::string StripQuotes(std::string_view s) {
  while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
  return std::string(s);
}

bool IsInlineTextElement(const TVellumElement* e) {
  return e->Css().Display == TVellumCssDisplay::InlineText;
}

}  // namespace

void SetPseudoElementFactory(TVellumPseudoElementFactory factory) {
  g_pseudo_factory = factory;
}

// InlineBlock and InlineTable map to the same kind as Block and Table, so the kind alone does not
// say how a box sits in its line. When the result is false, kind is left unwritten and the element
// gets no box.
bool RenderKindForDisplay(TVellumCssDisplay display, TVellumRenderKind& kind) {
  switch (display) {
    case TVellumCssDisplay::Block:
    case TVellumCssDisplay::InlineBlock:
    case TVellumCssDisplay::ListItem:
    case TVellumCssDisplay::TableCaption:
    case TVellumCssDisplay::TableCell:
    case TVellumCssDisplay::FlowRoot:
      kind = TVellumRenderKind::rkBlock;
      return true;
    case TVellumCssDisplay::Inline:
    case TVellumCssDisplay::InlineText:
      kind = TVellumRenderKind::rkInline;
      return true;
    case TVellumCssDisplay::Table:
    case TVellumCssDisplay::InlineTable:
      kind = TVellumRenderKind::rkTable;
      return true;
    case TVellumCssDisplay::TableRow:
      kind = TVellumRenderKind::rkTableRow;
      return true;
    case TVellumCssDisplay::TableColumn:
    case TVellumCssDisplay::TableColumnGroup:
    case TVellumCssDisplay::TableFooterGroup:
    case TVellumCssDisplay::TableHeaderGroup:
    case TVellumCssDisplay::TableRowGroup:
      kind = TVellumRenderKind::rkTablePart;
      return true;
    case TVellumCssDisplay::Flex:
    case TVellumCssDisplay::InlineFlex:
      kind = TVellumRenderKind::rkFlex;
      return true;
    case TVellumCssDisplay::Grid:
    case TVellumCssDisplay::InlineGrid:
      kind = TVellumRenderKind::rkGrid;
      return true;
    default:
      return false;
  }
}

std::shared_ptr<TVellumCssProperties> MakeRunCss() {
  auto css = std::make_shared<TVellumCssProperties>();
  css->Display = TVellumCssDisplay::InlineText;
  return css;
}

// With a document the new element borrows one of its initial records, which must be copied before
// it is written; without one it owns a fresh record. css_is_initial_ marks a borrowed run record,
// so that AdoptRunCss knows to replace it even for a run without a parent.
TVellumElement::TVellumElement(TVellumDocument* document, CssRecord record) : document_(document) {
  if (record == CssRecord::ParentRun) {
    css_is_run_ = true;
    if (document != nullptr) {
      css_ = document->InitialRunCss();
      css_is_initial_ = true;
    } else {
      css_ = MakeRunCss();
    }
  } else if (document != nullptr) {
    // Copied on the first write (CssWritable); elements that take a
    // sibling's values never make one.
    css_ = document->InitialCss();
  } else {
    css_ = std::make_shared<TVellumCssProperties>();
  }
}

void TVellumElement::UnshareCss() {
  // Only this element's pointer moves to the copy; others holding the old record keep seeing the
  // old values.
  css_ = std::make_shared<TVellumCssProperties>(*css_);
}

// Properties not named here keep what run already holds, which after MakeRunCss is the default. A
// property added to the record that matters to text has to be copied here to reach runs.
void FillRunCss(TVellumCssProperties& run, const TVellumCssProperties& from) {
  run.Display = TVellumCssDisplay::InlineText;
  run.LineHeight = from.LineHeight;
  run.ComputedLineHeight = from.ComputedLineHeight;
  run.Font = from.Font;
  run.FontMetrics = from.FontMetrics;
  run.WhiteSpace = from.WhiteSpace;
  run.OverflowWrap = from.OverflowWrap;
  run.TextTransform = from.TextTransform;
  run.SetFontSize(from.FontSize());
  // Only a relative position is handed on, together with its offsets, so that the text is shifted
  // along; under an absolute parent the run keeps its own Position.
  if (from.Position == TVellumCssPosition::Relative) {
    run.Position = TVellumCssPosition::Relative;
    run.Offsets = from.Offsets;
  }
}

void TVellumElement::AdoptRunCss() {
  // Takes the values from the parent's record as it is now, so the parent's styles must be final.
  // A run without a parent only swaps a borrowed initial record for its own; otherwise it keeps
  // what it has.
  if (parent_ != nullptr && document_ != nullptr) {
    css_ = document_->RunCssFor(parent_->css_);
    css_is_run_ = true;
  } else if (parent_ != nullptr) {
    css_ = MakeRunCss();
    FillRunCss(*css_, *parent_->css_);
    css_is_run_ = true;
  } else if (css_is_initial_) {
    css_ = MakeRunCss();
    css_is_run_ = true;
  }
  css_is_initial_ = false;
  TVellumLayoutInputs::Changed();
}

TVellumElement::~TVellumElement() = default;

// --- Base answers of the virtual operations ------------------------------

void TVellumElement::FindMatching(const TVellumCssSelector&, std::vector<TVellumElement*>&) {}
bool TVellumElement::AppendChild(TVellumElement*) {
  return false;
}
bool TVellumElement::InsertChildBefore(TVellumElement*, TVellumElement*) {
  return false;
}
bool TVellumElement::RemoveChild(TVellumElement*) {
  return false;
}
void TVellumElement::ClearChildren() {}
int32_t TVellumElement::GetId() const {
  return -1;
}
int32_t TVellumElement::GetTagId() const {
  return -1;
}
std::string TVellumElement::GetTagName() const {
  return {};
}
void TVellumElement::SetTagName(std::string_view) {}
void TVellumElement::AppendData(std::string_view) {}
void TVellumElement::SetAttr(std::string_view, std::string_view) {}
void TVellumElement::SetAttributes(TVellumAttributeMap&& attributes) {
  // Every pair goes through the virtual SetAttr, so a subclass that overrides only that one still
  // sees them all. The map is read, not moved from.
  for (const auto& [name, value] : attributes) SetAttr(name, value);
}
std::string TVellumElement::GetAttr(std::string_view, std::string_view default_value) const {
  return std::string(default_value);
}
void TVellumElement::ApplyStylesheet(const TVellumStylesheet&) {}
void TVellumElement::RefreshStyles() {}
void TVellumElement::ComputeStyles(Recurse) {}
int32_t TVellumElement::MatchSelectorList(const TVellumSelectorList&, CssPseudoClasses) const {
  return 0;
}
int32_t TVellumElement::MatchSelector(const TVellumCssSelector&, CssPseudoClasses) const {
  return 0;
}
int32_t TVellumElement::MatchCompound(const TVellumCompoundSelector&, CssPseudoClasses) const {
  return 0;
}
TVellumElement* TVellumElement::FindAncestor(const TVellumCssSelector&, CssPseudoClasses,
                                             bool&) const {
  return nullptr;
}

bool TVellumElement::IsAncestor(const TVellumElement* element) const {
  // Starts at the parent, so an element is not its own ancestor; a null argument gives false.
  for (const TVellumElement* e = parent_; e != nullptr; e = e->parent_) {
    if (e == element) return true;
  }
  return false;
}

TVellumElement* TVellumElement::FindAdjacentSibling(const TVellumElement*,
                                                    const TVellumCssSelector&, bool&,
                                                    CssPseudoClasses) const {
  return nullptr;
}
TVellumElement* TVellumElement::FindSibling(const TVellumElement*, const TVellumCssSelector&, bool&,
                                            CssPseudoClasses) const {
  return nullptr;
}
bool TVellumElement::SetPseudoClass(int32_t, bool) {
  return false;
}
bool TVellumElement::IsWhiteSpace() const {
  return false;
}
bool TVellumElement::IsSpace() const {
  return false;
}
bool TVellumElement::IsComment() const {
  return false;
}
bool TVellumElement::IsBody() const {
  return false;
}
bool TVellumElement::IsBreak() const {
  return false;
}
bool TVellumElement::IsText() const {
  return false;
}
bool TVellumElement::IsReplaced() const {
  return false;
}
bool TVellumElement::OnMouseOver() {
  return false;
}
bool TVellumElement::OnMouseLeave() {
  return false;
}
bool TVellumElement::OnLButtonDown() {
  return false;
}
bool TVellumElement::OnLButtonUp(bool) {
  return false;
}
bool TVellumElement::OnDoubleClick() {
  return false;
}
bool TVellumElement::OnClick() {
  return false;
}
void TVellumElement::OnFocus() {}
void TVellumElement::OnBlur() {}
bool TVellumElement::OnKeyDown(TVirtualKey, TShiftState) {
  return false;
}
bool TVellumElement::OnTextInput(std::string_view) {
  return false;
}
bool TVellumElement::IsFocusable() const {
  return false;
}
bool TVellumElement::OnMouseMove(float, float) {
  return false;
}
bool TVellumElement::OnMouseWheel(int32_t) {
  return false;
}
bool TVellumElement::GetCaretPos(float&, float&, float&) const {
  return false;
}
void TVellumElement::CollectText(std::string&) const {}
std::string TVellumElement::GetDisplayText() const {
  return {};
}

std::string TVellumElement::GetText() const {
  std::string text;
  CollectText(text);
  return text;
}

void TVellumElement::SetInnerText(std::string_view) {}
void TVellumElement::ParseAttributes() {}
void TVellumElement::AddPresentationalHints() {}
void TVellumElement::GetContentSize(TVellumSize&, float) {}
void TVellumElement::AddStyle(const TVellumStyle&) {}
void TVellumElement::Draw(TVellumDrawContext, const TVellumPosition*, TVellumRenderItem*, float,
                          float) {}
void TVellumElement::DrawBackground(TVellumDrawContext, const TVellumPosition*, TVellumRenderItem*,
                                    float, float) {}
bool TVellumElement::IsNthChild(const TVellumElement*, int32_t, const TVellumSelectorList*, bool,
                                int32_t) const {
  return false;
}
bool TVellumElement::IsNthLastChild(const TVellumElement*, int32_t, const TVellumSelectorList*,
                                    bool, int32_t) const {
  return false;
}
bool TVellumElement::IsOnlyChild(const TVellumElement*, bool) const {
  return false;
}
const TVellumBackground* TVellumElement::GetBackground(bool) const {
  return nullptr;
}
void TVellumElement::ResetStyle() {}
std::string TVellumElement::GetDebugName() const {
  return "element";
}

std::unique_ptr<TVellumRenderItem> TVellumElement::CreateRenderItem(TVellumRenderItem* parent) {
  TVellumRenderKind kind;
  // No box here also means none for the whole subtree, since the children are reached only below.
  if (!RenderKindForDisplay(css_->Display, kind)) return nullptr;
  // Past the depth limit the content is not shown: every walk of the render
  // tree recurses, and this keeps them all within the stack.
  if (parent != nullptr && parent->Depth() + 1 >= kMaxRenderDepth) return nullptr;
  std::unique_ptr<TVellumRenderItem> item = CreateRenderBox(kind, this);
  const TVellumCssDisplay display = css_->Display;
  // The range test depends on the table displays standing together in the enum, from Table to
  // TableRowGroup; InlineTable is tested on its own. Reordering the enum would change which boxes
  // are registered. The document gets a plain pointer, while ownership goes to the caller.
  if (document_ != nullptr &&
      (display == TVellumCssDisplay::InlineTable ||
       (display >= TVellumCssDisplay::Table && display <= TVellumCssDisplay::TableRowGroup))) {
    document_->AddTableBox(item.get());
  }
  item->SetParent(parent);
  item->ReserveChildren(children_.size());
  for (TVellumElement* child : children_) {
    if (auto box = child->CreateRenderItem(item.get())) item->AddChild(std::move(box));
  }
  return item;
}

// --- Tree ----------------------------------------------------------------

std::ptrdiff_t TVellumElement::IndexInParent() const {
  if (parent_ == nullptr) return -1;
  const TChildren& siblings = parent_->children_;
  // The hint stays right until a sibling is inserted or removed before us.
  if (index_hint_ < siblings.size() && siblings[index_hint_] == this) {
    return static_cast<std::ptrdiff_t>(index_hint_);
  }
  // A stale hint renumbers all the siblings, not just this one, so a run of lookups after an
  // insertion costs one pass instead of one each. The last check catches an element that is not in
  // the list.
  for (size_t i = 0; i < siblings.size(); ++i) {
    siblings[i]->index_hint_ = i;
  }
  return index_hint_ < siblings.size() && siblings[index_hint_] == this
             ? static_cast<std::ptrdiff_t>(index_hint_)
             : -1;
}

const TVellumElement* TVellumElement::ElementBefore(std::ptrdiff_t index) const {
  // Text runs are passed over because sibling selectors see only elements: among p, text, b, the
  // one before index 2 is p.
  for (std::ptrdiff_t i = index - 1; i >= 0; --i) {
    const TVellumElement* e = children_[static_cast<size_t>(i)];
    if (!IsInlineTextElement(e)) return e;
  }
  return nullptr;
}

const TVellumElement* TVellumElement::ElementAfter(std::ptrdiff_t index) const {
  // An index of -1 converts to the largest size_t, and adding 1 brings it to 0, so the search then
  // starts with the first child.
  for (size_t i = static_cast<size_t>(index) + 1; i < children_.size(); ++i) {
    if (!IsInlineTextElement(children_[i])) return children_[i];
  }
  return nullptr;
}

const TVellumSelectorElement* TVellumElement::PreviousSiblingElement() const {
  const std::ptrdiff_t index = IndexInParent();
  return index < 0 ? nullptr : parent_->ElementBefore(index);
}

const TVellumSelectorElement* TVellumElement::NextSiblingElement() const {
  const std::ptrdiff_t index = IndexInParent();
  return index < 0 ? nullptr : parent_->ElementAfter(index);
}

TVellumContainer* TVellumElement::GetContainer() const {
  return document_ != nullptr ? document_->Container() : nullptr;
}

bool TVellumElement::MatchesLang(std::string_view lang) const {
  return document_ != nullptr && document_->MatchesLang(lang);
}

// --- Predicates ------------------------------------------------------------

bool TVellumElement::IsBlockFormattingContext() const {
  const TVellumCssDisplay display = css_->Display;
  // A block directly inside a flex or grid container is an item of it and starts a formatting
  // context of its own; elsewhere the same block needs one of the reasons at the end.
  if (display == TVellumCssDisplay::Block && parent_ != nullptr) {
    const TVellumCssDisplay p = parent_->css_->Display;
    if (p == TVellumCssDisplay::Flex || p == TVellumCssDisplay::InlineFlex ||
        p == TVellumCssDisplay::Grid || p == TVellumCssDisplay::InlineGrid) {
      return true;
    }
  }
  switch (display) {
    case TVellumCssDisplay::InlineBlock:
    case TVellumCssDisplay::TableCaption:
    case TVellumCssDisplay::TableCell:
    case TVellumCssDisplay::Flex:
    case TVellumCssDisplay::InlineFlex:
    case TVellumCssDisplay::Grid:
    case TVellumCssDisplay::InlineGrid:
    case TVellumCssDisplay::FlowRoot:
      return true;
    default:
      break;
  }
  return IsRoot() || IsFloated() || css_->Position == TVellumCssPosition::Absolute ||
         css_->Position == TVellumCssPosition::Fixed ||
         css_->Overflow != TVellumCssOverflow::Visible;
}

bool TVellumElement::IsIgnorable() const {
  return IsSpace() || IsComment() || css_->Display == TVellumCssDisplay::None;
}

bool TVellumElement::IsPseudoElement() const {
  const int32_t tag = GetTagId();
  return tag == vsid__tag_before || tag == vsid__tag_after;
}

void TVellumElement::AddRenderItem(TVellumRenderItem* item) {
  // The vector stays empty while there is one item; the second call copies the first item into it.
  // After a, b and c it holds all three, but after a alone only first_render_item_ is set.
  if (first_render_item_ == nullptr) {
    first_render_item_ = item;
    return;
  }
  if (more_render_items_.empty()) more_render_items_.push_back(first_render_item_);
  more_render_items_.push_back(item);
}

void TVellumElement::AddUsedSelector(const TVellumUsedSelector& used) {
  if (used_selectors_.capacity() == 0) used_selectors_.reserve(kUsedSelectorsReserved);
  used_selectors_.push_back(used);
}

// The range must not lie inside used_selectors_ itself, as vector insert forbids that. A first
// batch of 3 reserves 8, one of 20 reserves 20.
void TVellumElement::AddUsedSelectors(const TVellumUsedSelector* first, size_t count) {
  if (used_selectors_.capacity() == 0) {
    used_selectors_.reserve(std::max(kUsedSelectorsReserved, count));
  }
  used_selectors_.insert(used_selectors_.end(), first, first + count);
}

TVellumElement* TVellumElement::CreateBeforePseudo() {
  if (g_pseudo_factory == nullptr || document_ == nullptr) return nullptr;
  std::unique_ptr<TVellumElement> made = g_pseudo_factory(document_, PseudoSide::Before);
  if (!made) return nullptr;
  TVellumElement* pseudo = document_->RegisterElement(std::move(made));
  if (children_.empty()) {
    AppendChild(pseudo);
  } else {
    InsertChildBefore(pseudo, children_.front());
  }
  return pseudo;
}

TVellumElement* TVellumElement::CreateAfterPseudo() {
  if (g_pseudo_factory == nullptr || document_ == nullptr) return nullptr;
  std::unique_ptr<TVellumElement> made = g_pseudo_factory(document_, PseudoSide::After);
  if (!made) return nullptr;
  TVellumElement* pseudo = document_->RegisterElement(std::move(made));
  // Goes last in the list as it is now, so the ordinary children must already be in place.
  AppendChild(pseudo);
  return pseudo;
}

// --- Counters --------------------------------------------------------------

const int32_t* TVellumElement::OwnCounter(int32_t name) const {
  if (!counters_) return nullptr;
  const auto it = counters_->find(name);
  return it == counters_->end() ? nullptr : &it->second;
}

std::string TVellumElement::CounterText(int32_t name) const {
  for (const TVellumElement* e = this; e != nullptr; e = e->parent_) {
    if (const int32_t* value = e->OwnCounter(name)) return std::to_string(*value);
  }
  return "0";
}

std::string TVellumElement::CountersText(const std::vector<std::string>& arguments) const {
  if (arguments.size() < 2) return {};
  const int32_t name = InternStringId(StripQuotes(arguments[0]));
  const std::string separator = StripQuotes(arguments[1]);
  std::vector<int32_t> values;  // innermost first
  // Each level adds at most one value: its own or, failing that, the one from the nearest earlier
  // sibling. For nested items numbered 1, 2 and 3 from the outside in, values is 3, 2, 1, and the
  // loop at the end turns it round into 1.2.3 with a dot as separator.
  for (const TVellumElement* e = this; e != nullptr; e = e->parent_) {
    if (const int32_t* own = e->OwnCounter(name)) {
      values.push_back(*own);
      continue;
    }
    const TVellumElement* parent = e->parent_;
    if (parent == nullptr) continue;
    const std::ptrdiff_t index = e->IndexInParent();
    for (std::ptrdiff_t i = index - 1; i >= 0; --i) {
      const TVellumElement* sibling = parent->children_[static_cast<size_t>(i)];
      // IncrementCounter puts a pseudo-element's new counter on the parent, and one reset on the
      // pseudo-element itself is not visible to its siblings.
      if (sibling->IsPseudoElement()) continue;
      if (const int32_t* v = sibling->OwnCounter(name)) {
        values.push_back(*v);
        break;
      }
    }
  }
  if (values.empty()) return "0";
  std::string text;
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    if (!text.empty()) text += separator;
    text += std::to_string(*it);
  }
  return text;
}

void TVellumElement::IncrementCounter(int32_t name, int64_t delta) {
  // Counts up the nearest existing counter, so nested elements share the one reset above them.
  for (TVellumElement* e = this; e != nullptr; e = e->parent_) {
    if (e->counters_) {
      const auto it = e->counters_->find(name);
      if (it != e->counters_->end()) {
        it->second = Saturate32(static_cast<int64_t>(it->second) + delta);
        return;
      }
    }
  }
  // Nobody up the chain has the counter yet, so it starts here with delta, as if from 0. For a
  // pseudo-element it goes on the parent; otherwise the elements that follow would not find it,
  // since lookups pass over pseudo-elements.
  TVellumElement* owner = this;
  if (IsPseudoElement() && parent_ != nullptr) owner = parent_;
  if (!owner->counters_)
    owner->counters_ = std::make_unique<std::unordered_map<int32_t, int32_t>>();
  (*owner->counters_)[name] = Saturate32(delta);
}

void TVellumElement::ResetCounter(int32_t name, int64_t value) {
  // Always made on this element, even if an ancestor has one of that name: the new one hides the
  // outer from lookups starting here or below, and CountersText lists both.
  if (!counters_) counters_ = std::make_unique<std::unordered_map<int32_t, int32_t>>();
  (*counters_)[name] = Saturate32(value);
}

// --- Dynamic pseudo-classes --------------------------------------------------

bool TVellumElement::HasChangedSelectors() const {
  // Compares what each recorded selector matches now with its Applied mark. If "a:hover" has
  // Applied 0 and now gives kMatchYes, the styles are out of date. A result that is neither 0 nor
  // kMatchYes does not count as a change.
  for (const TVellumUsedSelector& used : used_selectors_) {
    const TVellumCssSelector* selector = used.Selector;
    if (selector->Media != nullptr && !selector->Media->IsUsed()) continue;
    const int32_t r = MatchSelector(*selector, CssPseudoClasses::Test);
    if ((r == 0 && used.Applied != 0) || (r == kMatchYes && used.Applied == 0)) return true;
  }
  return false;
}

bool TVellumElement::UpdateDynamicStyles(TVellumElement* element) {
  if (element->css_->Display == TVellumCssDisplay::InlineText) return false;
  bool changed = false;
  // Even after a recursive recompute the walk goes on into the children, since a rule like
  // "div:hover p" is recorded on the p and only its own check finds the change.
  if (element->HasChangedSelectors()) {
    element->RefreshStyles();
    element->ComputeStyles(Recurse::Yes);
    changed = true;
  }
  // A child list that changes under a refresh (a pseudo-element removed) is
  // walked by index.
  for (size_t i = 0; i < element->children_.size(); ++i) {
    if (UpdateDynamicStyles(element->children_[i])) changed = true;
  }
  return changed;
}

}  // namespace orvelle
