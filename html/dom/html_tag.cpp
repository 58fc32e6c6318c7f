/*
 * Implements an HTML element: its children, its attributes, the styles that match it, and its
 * mouse and key handling. Setting class or id turns the names into interned ids, with which
 * MatchSheet picks candidate selectors from an indexed sheet. ApplyStylesheet walks down the tree
 * and records the selectors that matched; ComputeStyles then adds the style attribute, resolves
 * variables and computes the values or shares those of a like element. ParseAttributes notes where
 * the hints stand among the recorded selectors, so RefreshStyles can rebuild the style in that
 * order. The document holds the state that elements share during these passes.
 */
#include "html/dom/html_tag.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

#include "html/base/block_pool.h"
#include "html/base/text_helpers.h"
#include "html/css/background.h"
#include "html/css/string_id.h"
#include "html/css/stylesheet.h"
#include "html/dom/cascade_share.h"
#include "html/dom/document.h"
#include "html/dom/element_text.h"
#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

// Up to this many candidate selectors an insertion sort orders them.
constexpr size_t kInsertionSortLimit = 64;

// Only the plain string none counts, compared with case.
bool IsNone(const TVellumPropertyValue& content) {
  return content.Kind == TVellumPropertyKind::pvString && content.StringValue == "none";
}

// Drops const and casts down with no check at run time, so the selector element must really be a
// TVellumElement. Null stays null.
TVellumElement* Mutable(const TVellumSelectorElement* e) {
  return const_cast<TVellumElement*>(static_cast<const TVellumElement*>(e));
}

}  // namespace

// Accepts HTML spaces around an optional sign and digits: " +12 " gives 12. An empty text, a lone
// sign or any other character, as in "1.5", gives false and leaves value untouched, on which
// AddStyle relies for its defaults.
bool ReadWholeNumber(std::string_view text, int32_t& value) {
  const std::string trimmed = TrimChars(text, kHtmlSpaces);
  std::string_view s = trimmed;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  int64_t n = 0;
  constexpr int64_t kCap = int64_t{1} << 40;  // far past 32 bits: saturated
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    // Once n reaches the cap, further digits are checked but no longer added. The last step starts
    // below 2^40, so n stays near 1.1e13 at most and can't overflow 64 bits.
    if (n < kCap) n = n * 10 + (c - '0');
  }
  // The sign goes on before the clamp, so -2147483648 is reached exactly, while 99999999999 ends
  // as 2147483647.
  if (negative) n = -n;
  value = static_cast<int32_t>(std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
  return true;
}

// At or past the end it returns 0 and leaves pos alone.
char32_t Utf8DecodeNext(std::string_view text, size_t& pos) {
  if (pos >= text.size()) return 0;
  return DecodeUtf8(text, pos);
}

// Moves pos back to the first byte of the character it points into, by skipping bytes of the form
// 10xxxxxx. In the two bytes C3 A9, position 1 becomes 0. A pos already on a first byte stays, and
// one past the end becomes the text size.
void Utf8StepBack(std::string_view text, size_t& pos) {
  pos = std::min(pos, text.size());
  while (pos > 0 && pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
    --pos;
  }
}

TVellumHtmlTag::TVellumHtmlTag(TVellumDocument* document) : TVellumElement(document) {}

// Derived classes inherit this operator, so size can differ from the pool's block size and is
// passed along.
void* TVellumHtmlTag::operator new(std::size_t size) {
  return TVellumBlockPool<sizeof(TVellumHtmlTag)>::Allocate(size);
}

// Must mirror operator new: the block goes back to the same pool, with its size.
void TVellumHtmlTag::operator delete(void* block, std::size_t size) noexcept {
  TVellumBlockPool<sizeof(TVellumHtmlTag)>::Free(block, size);
}
TVellumHtmlTag::~TVellumHtmlTag() = default;

// The document takes ownership, so the raw pointer is kept from before the move. The parent must
// belong to a document. Only the parent link is set here; the element isn't added to the parent's
// list of children.
void TVellumHtmlTag::RegisterAnonymous(std::unique_ptr<TVellumHtmlTag> element,
                                       TVellumElement* parent, std::string_view style_text) {
  TVellumHtmlTag* raw = element.get();
  raw->SetAnonymous();
  parent->Document()->RegisterElement(std::move(element));
  TVellumStyle style;
  style.ParseText(style_text, {});
  raw->AddStyle(style);
  raw->SetParent(parent);
  // Comes last because computing reads both the declared style and the parent's computed one.
  raw->ComputeStyles(Recurse::Yes);
}

// --- Children ----------------------------------------------------------------

bool TVellumHtmlTag::AppendChild(TVellumElement* child) {
  if (child == nullptr) return false;
  child->SetParent(this);
  MutableChildren().push_back(child);
  return true;
}

// A null reference means append. Otherwise the reference must be a child of this element, or
// nothing is changed and the result is false.
bool TVellumHtmlTag::InsertChildBefore(TVellumElement* child, TVellumElement* reference) {
  if (child == nullptr) return false;
  if (reference == nullptr) return AppendChild(child);
  if (reference->Parent() != this) return false;
  const std::ptrdiff_t index = reference->IndexInParent();
  if (index < 0) return false;
  child->SetParent(this);
  auto& list = MutableChildren();
  list.insert(list.begin() + index, child);
  return true;
}

bool TVellumHtmlTag::RemoveChild(TVellumElement* child) {
  if (child == nullptr || child->Parent() != this) return false;
  // The index is looked up while the parent link still stands, since it is the place within that
  // parent.
  const std::ptrdiff_t index = child->IndexInParent();
  child->SetParent(nullptr);
  // An element that had this parent but was not in its list loses the link all the same, yet the
  // result is false.
  if (index < 0) return false;
  auto& list = MutableChildren();
  list.erase(list.begin() + index);
  return true;
}

void TVellumHtmlTag::ClearChildren() {
  auto& list = MutableChildren();
  if (list.empty()) return;
  TChildren children;
  // The list is emptied before any child is told, so code that runs meanwhile sees an element
  // without children.
  children.swap(list);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    (*it)->SetParent(nullptr);
    // Forget is the last use of the child, as the document may drop it there.
    if (Document() != nullptr) Document()->Forget(*it);
  }
}

// A negative id marks an element without a tag name, such as an anonymous one, and gives an empty
// string.
std::string TVellumHtmlTag::GetTagName() const {
  return tag_id_ < 0 ? std::string() : StringIdName(tag_id_);
}

void TVellumHtmlTag::SetTagName(std::string_view name) {
  tag_id_ = InternStringId(name);
}

// --- Attributes ----------------------------------------------------------------

namespace {

bool HasUpperAscii(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

// The name is stored in lower case, which the lookups count on. The value goes into the map before
// NoteAttribute, because that may read it back through ClassNames.
void TVellumHtmlTag::SetAttr(std::string_view name, std::string_view value) {
  const std::string key = LowerCaseAscii(name);
  attributes_.insert_or_assign(key, std::string(value));
  NoteAttribute(key, value);
}

void TVellumHtmlTag::SetAttributes(TVellumAttributeMap&& attributes) {
  // Names already in lower case go in as they are, the map taken whole.
  const bool lower = std::none_of(attributes.begin(), attributes.end(),
                                  [](const auto& a) { return HasUpperAscii(a.first); });
  // Taking the whole map would lose attributes already set and would keep names with capitals, so
  // both cases go through the base class.
  if (!attributes_.empty() || !lower) {
    TVellumElement::SetAttributes(std::move(attributes));
    return;
  }
  attributes_ = std::move(attributes);
  // Moving the map in bypasses SetAttr, so the ids kept for class and id have to be brought up to
  // date here.
  if (const auto it = attributes_.find("class"); it != attributes_.end()) {
    NoteAttribute(it->first, it->second);
  }
  if (const auto it = attributes_.find("id"); it != attributes_.end()) {
    NoteAttribute(it->first, it->second);
  }
}

namespace {

// Calls Word for each run of characters between HTML spaces of Text.
template <typename F>
void ForEachWord(std::string_view text, F&& word) {
  // Runs of spaces give no empty words: " a  b " calls word with "a" and "b". The words are views
  // into text and last no longer than it does.
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && IsHtmlSpace(text[i])) ++i;
    const size_t start = i;
    while (i < n && !IsHtmlSpace(text[i])) ++i;
    if (i > start) word(text.substr(start, i - start));
  }
}

}  // namespace

void TVellumHtmlTag::NoteAttribute(std::string_view key, std::string_view value) {
  if (key == "class") {
    // Quirks mode is read when the class is set and kept, and ClassNames goes by the kept flag.
    class_quirks_ =
        Document() != nullptr && Document()->QuirksMode() == TVellumQuirksMode::qmQuirks;
    class_ids_.clear();
    if (value.find('"') == std::string_view::npos) {
      // No quotes (nearly every class list): the words read in place.
      // Interning folds ASCII case, so quirks mode needs no lower-cased copy.
      size_t count = 0;
      // The first pass only counts, so that the ids are stored with a single allocation.
      ForEachWord(value, [&count](std::string_view) { ++count; });
      class_ids_.reserve(count);
      ForEachWord(value, [this](std::string_view w) { class_ids_.push_back(InternStringId(w)); });
    } else {
      // With quotes the list is split by ClassNames, which reads the stored attribute and not
      // value; the map must already hold it.
      for (const auto& w : ClassNames()) class_ids_.push_back(InternStringId(w));
    }
    // HasClassId searches by halves and MatchSheet skips equal neighbours; both need the ids
    // sorted.
    std::sort(class_ids_.begin(), class_ids_.end());
  } else if (key == "id") {
    // Interning folds ASCII case: the quirks-mode lower-casing needs no copy.
    id_atom_ = InternStringId(value);
  }
}

// Rebuilds one member list on each call and returns a reference to it, so the next call overwrites
// what an earlier caller still holds.
const std::vector<std::string>& TVellumHtmlTag::ClassNames() const {
  class_names_.clear();
  const auto it = attributes_.find("class");
  if (it == attributes_.end()) return class_names_;
  const std::string_view value = it->second;
  if (value.find('"') == std::string_view::npos) {
    ForEachWord(value, [this](std::string_view w) {
      class_names_.push_back(class_quirks_ ? LowerCaseAscii(w) : std::string(w));
    });
  } else {
    const std::string words = class_quirks_ ? LowerCaseAscii(value) : std::string(value);
    SplitString(words, class_names_, kHtmlSpaces, {}, "\"");
  }
  return class_names_;
}

TVellumAttributeMap::const_iterator TVellumHtmlTag::FindAttr(std::string_view name) const {
  // Names are stored in lower case; most callers ask in lower case already.
  return HasUpperAscii(name) ? attributes_.find(LowerCaseAscii(name)) : attributes_.find(name);
}

std::string TVellumHtmlTag::GetAttr(std::string_view name, std::string_view default_value) const {
  const auto it = FindAttr(name);
  return it == attributes_.end() ? std::string(default_value) : it->second;
}

bool TVellumHtmlTag::HasAttr(std::string_view name) const {
  return FindAttr(name) != attributes_.end();
}

void TVellumHtmlTag::RemoveAttr(std::string_view name) {
  const auto it = attributes_.find(LowerCaseAscii(name));
  if (it != attributes_.end()) attributes_.erase(it);
}

// Unlike GetAttr it does not fold case, so the name must be given in lower case. The pointer leads
// into the map and ends with the attribute; null means there is none.
const std::string* TVellumHtmlTag::FindAttribute(std::string_view name) const {
  const auto it = attributes_.find(name);
  return it == attributes_.end() ? nullptr : &it->second;
}

bool TVellumHtmlTag::HasClassId(int32_t id) const {
  return std::binary_search(class_ids_.begin(), class_ids_.end(), id);
}

bool TVellumHtmlTag::HasPseudoClass(int32_t id) const {
  return std::find(pseudo_classes_.begin(), pseudo_classes_.end(), id) != pseudo_classes_.end();
}

// Keeps each id at most once. The result tells whether anything changed, which the mouse handlers
// pass on to their callers.
bool TVellumHtmlTag::SetPseudoClass(int32_t id, bool on) {
  const auto it = std::find(pseudo_classes_.begin(), pseudo_classes_.end(), id);
  if (on) {
    if (it != pseudo_classes_.end()) return false;
    pseudo_classes_.push_back(id);
    return true;
  }
  if (it == pseudo_classes_.end()) return false;
  pseudo_classes_.erase(it);
  return true;
}

// --- The cascade -------------------------------------------------------------

void TVellumHtmlTag::ApplyStylesheet(const TVellumStylesheet& sheet) {
  TVellumCascadeShare* share = Document() != nullptr ? Document()->CascadeShareFor(sheet) : nullptr;
  if (share == nullptr) {
    MatchSheet(sheet);
    ApplyStylesheetToChildren(sheet);
    return;
  }
  // The share holds the class of the parent now being walked. It is saved here and put back after
  // the children, so that the next sibling is sorted under the same parent class.
  const int32_t parent_class = share->ParentClass();
  bool fresh = false;
  const int32_t own_class = share->ClassOf(*this, fresh);
  // A negative class means the element can't be grouped, so it matches the sheet for itself.
  if (own_class < 0) {
    MatchSheet(sheet);
  } else if (fresh) {
    // The first element of a class does the full matching and records it. Later ones copy that
    // record, and match for themselves when TakeSharedMatches refuses.
    MatchSheetFirstOfClass(sheet, share->At(own_class));
  } else if (!TakeSharedMatches(share->At(own_class))) {
    MatchSheet(sheet);
  }
  // The children are grouped by this element's class, so it has to be set before the walk goes
  // down.
  share->SetParentClass(own_class);
  ApplyStylesheetToChildren(sheet);
  share->SetParentClass(parent_class);
}

void TVellumHtmlTag::ApplyStylesheetToChildren(const TVellumStylesheet& sheet) {
  // By index: a rule may add a ::before or ::after child while we walk.
  for (size_t i = 0; i < Children().size(); ++i) {
    TVellumElement* child = Children()[i];
    if (child->Css().Display != TVellumCssDisplay::InlineText) child->ApplyStylesheet(sheet);
  }
}

// Adds the matching rules in cascade order. The result is true when the matches may hold for this
// element alone, so that its class must not share them.
bool TVellumHtmlTag::MatchSheet(const TVellumStylesheet& sheet) {
  bool element_local = false;
  if (sheet.Indexed()) {
    std::vector<const TVellumCssSelector*> local;
    // The document lends one list for all elements to save an allocation each time; without a
    // document a local one serves.
    std::vector<const TVellumCssSelector*>& candidates =
        Document() != nullptr ? Document()->SelectorScratch() : local;
    candidates.clear();
    const auto add = [&](const TVellumStylesheet::TSelectorRefs* refs) {
      if (refs != nullptr) candidates.insert(candidates.end(), refs->begin(), refs->end());
    };
    add(sheet.SelectorsByTag(tag_id_));
    for (size_t i = 0; i < class_ids_.size(); ++i) {
      // A class written twice must not apply its rules twice.
      if (i > 0 && class_ids_[i] == class_ids_[i - 1]) continue;
      add(sheet.SelectorsByClass(class_ids_[i]));
    }
    if (id_atom_ >= 0) add(sheet.SelectorsById(id_atom_));
    add(sheet.UniversalSelectors());
    // Specificity, then source order: a stable sort keeps equal ones as found.
    const auto before = [](const TVellumCssSelector* a, const TVellumCssSelector* b) {
      const int32_t c = CompareSpecificity(a->Specificity, b->Specificity);
      return c != 0 ? c < 0 : a->Order < b->Order;
    };
    if (candidates.size() <= kInsertionSortLimit) {
      // Stable like stable_sort, without its buffer: the lists come sorted.
      for (size_t i = 1; i < candidates.size(); ++i) {
        const TVellumCssSelector* s = candidates[i];
        size_t j = i;
        // Shifts only past selectors that s must precede. Equal ones are not passed, which keeps
        // the sort stable.
        for (; j > 0 && before(s, candidates[j - 1]); --j) candidates[j] = candidates[j - 1];
        candidates[j] = s;
      }
    } else {
      std::stable_sort(candidates.begin(), candidates.end(), before);
    }
    // ApplyMatched reaches no other element's cascade, so the scratch list
    // stays ours until the loop ends.
    for (const TVellumCssSelector* s : candidates) {
      // Counted before matching and even if the selector then fails, since it could still match
      // another element of the same class.
      element_local = element_local || s->ElementLocal;
      ApplyMatched(*s);
    }
    candidates.clear();
  } else {
    // Without an index the sheet is scanned whole, in its own order, and the result is never
    // shared.
    element_local = true;
    for (const auto& s : sheet.Selectors()) {
      const TVellumCompoundSelector& right = *s->Right;
      // Cheap tests on the tag and on a leading class condition skip most work. They only rule
      // selectors out; ApplyMatched still decides on the rest.
      if (right.TagId != StarNameId() && right.TagId != tag_id_) continue;
      if (!right.Conditions.empty() &&
          right.Conditions.front().Kind == TVellumAttrSelectorKind::Class &&
          !HasClassId(right.Conditions.front().NameId)) {
        continue;
      }
      ApplyMatched(*s);
    }
  }
  return element_local;
}

namespace {

bool HasCounterProperty(const TVellumStyle& style) {
  return style.GetProperty(vsid_counter_reset).Kind != TVellumPropertyKind::pvNone ||
         style.GetProperty(vsid_counter_increment).Kind != TVellumPropertyKind::pvNone;
}

}  // namespace

// Notes which used selectors this sheet added, as a half-open range: with 4 before and 7 after,
// entries 4, 5 and 6 belong to it. Before keeps the declared values from ahead of the sheet for
// later comparison.
void TVellumHtmlTag::MatchSheetFirstOfClass(const TVellumStylesheet& sheet,
                                            TVellumCascadeClass& record) {
  record.First = this;
  record.UsedBegin = UsedCount();
  record.WholeStyle = record.Before.CopySharedValues(style_);
  const bool element_local = MatchSheet(sheet);
  record.UsedEnd = UsedCount();
  record.Shareable = !element_local;
  // Copying the whole style skips AddStyle, and with it the counters that AddStyle opens. So it is
  // allowed only if there are no counter properties and no values owned by this style alone.
  record.WholeStyle = record.WholeStyle && style_.OwnedCount() == 0 && !HasCounterProperty(style_);
}

bool TVellumHtmlTag::TakeSharedMatches(const TVellumCascadeClass& record) {
  if (!record.Shareable || record.First == nullptr) return false;
  const auto* used = record.First->UsedSelectors();
  // The first element matched nothing in this sheet, so there is nothing to add and the work is
  // done.
  if (record.UsedBegin == record.UsedEnd) return true;
  // The range must still lie inside the first element's list before it is read.
  if (used == nullptr || used->size() < record.UsedEnd) return false;
  // The result can be copied outright only if this element started from the same values as the
  // first one. Otherwise the matched styles are added one by one on top of its own.
  const bool whole = record.WholeStyle && style_.SameSharedValues(record.Before);
  if (whole) {
    style_.CopySharedValues(record.First->style_);
    AddUsedSelectors(used->data() + record.UsedBegin, record.UsedEnd - record.UsedBegin);
    return true;
  }
  for (uint32_t i = record.UsedBegin; i < record.UsedEnd; ++i) {
    const TVellumUsedSelector u = (*used)[i];
    AddUsedSelector(u);
    // The same styles in the same order, as matching would have added them.
    if (u.Applied != 0 && u.Selector->Style != nullptr) AddStyle(*u.Selector->Style);
  }
  return true;
}

void TVellumHtmlTag::ApplyMatched(const TVellumCssSelector& selector) {
  // Dynamic states such as hover are taken as true here. A rule that fits but isn't active now is
  // thus still recorded, with Applied left at 0, and RefreshStyles can switch it on later.
  const int32_t flags = MatchSelector(selector, CssPseudoClasses::Assume);
  if (flags == 0) return;
  TVellumUsedSelector used = TVellumUsedSelector::Create(&selector, false);
  // A rule whose media query isn't in use is recorded too, but adds no style.
  if (selector.Media == nullptr || selector.Media->IsUsed()) {
    if ((flags & (kMatchBefore | kMatchAfter)) != 0) {
      const bool none =
          selector.Style != nullptr && IsNone(selector.Style->GetProperty(vsid_content));
      const TVellumCompoundSelector& right = *selector.Right;
      // With a star tag and a single condition, a rule may style a pseudo-element that exists but
      // doesn't create one, which spares most elements an extra child. A rule for p::before names
      // a tag and may create it.
      const bool may_create = !none && (right.Conditions.size() > 1 || right.TagId != StarNameId());
      TVellumElement* pseudo =
          (flags & kMatchAfter) != 0 ? GetAfterPseudo(may_create) : GetBeforePseudo(may_create);
      if (pseudo != nullptr) {
        if (none) {
          // A content of none takes away a pseudo-element that an earlier rule made.
          RemoveChild(pseudo);
        } else if (selector.Style != nullptr) {
          pseudo->AddStyle(*selector.Style);
        }
        used.Applied = 1;
      }
    } else if ((flags & kMatchDynamic) == 0 ||
               MatchSelector(selector, CssPseudoClasses::Test) != 0) {
      if (selector.Style != nullptr) AddStyle(*selector.Style);
      used.Applied = 1;
    }
  }
  AddUsedSelector(used);
}

// Repeats the tests of ApplyMatched for a selector already recorded, this time with the dynamic
// states as they are now. It creates no pseudo-element and adds no record. The result is the
// selector's new Applied state, true even if it has no style.
bool TVellumHtmlTag::ReapplyUsed(const TVellumCssSelector& selector) {
  if (selector.Media != nullptr && !selector.Media->IsUsed()) return false;
  const int32_t flags = MatchSelector(selector, CssPseudoClasses::Assume);
  if (flags == 0) return false;
  if ((flags & kMatchDynamic) != 0 && MatchSelector(selector, CssPseudoClasses::Test) == 0) {
    return false;
  }
  if (selector.Style == nullptr) return true;
  if ((flags & kMatchAfter) != 0) {
    if (TVellumElement* pseudo = GetAfterPseudo(false)) pseudo->AddStyle(*selector.Style);
  } else if ((flags & kMatchBefore) != 0) {
    if (TVellumElement* pseudo = GetBeforePseudo(false)) pseudo->AddStyle(*selector.Style);
  } else {
    AddStyle(*selector.Style);
  }
  return true;
}

void TVellumHtmlTag::RefreshStyles() {
  // While this scope lives, AddStyle leaves the counters alone.
  TVellumDocument::StyleRefreshScope scope(Document());
  // The children go first because each clears its own style. Rules of this element that style its
  // ::before or ::after child are added further down and would be wiped by a later clear.
  for (size_t i = 0; i < Children().size(); ++i) {
    TVellumElement* child = Children()[i];
    if (child->Css().Display != TVellumCssDisplay::InlineText) child->RefreshStyles();
  }
  // The order of a full pass: default rules, this element's hints, then the
  // author and user rules; the style attribute follows in ComputeStyles.
  style_.Clear();
  if (const auto* used = UsedSelectors()) {
    auto& list = const_cast<TUsedSelectors&>(*used);
    for (size_t i = 0; i < list.size(); ++i) {
      // With hints_position_ 3, entries 0 to 2 are applied, then the hints, then entry 3, as in
      // the first pass.
      if (i == hints_position_) AddPresentationalHints();
      list[i].Applied = ReapplyUsed(*list[i].Selector) ? 1 : 0;
    }
    // No recorded selector stands after the hints, so the loop never came to their place and they
    // are added now.
    if (hints_position_ >= list.size()) AddPresentationalHints();
  } else {
    AddPresentationalHints();
  }
}

// Has to run after the default sheet and before the author sheets: the number of selectors used so
// far becomes the place of the hints, from which RefreshStyles repeats the order.
void TVellumHtmlTag::ParseAttributes() {
  ReadAttributeState();
  hints_position_ = UsedSelectors() != nullptr ? UsedSelectors()->size() : 0;
  AddPresentationalHints();
  for (size_t i = 0; i < Children().size(); ++i) Children()[i]->ParseAttributes();
}

namespace {

// True when computing Background asked the container for an image.
bool LoadsImages(const TVellumBackground& background) {
  for (const auto& image : background.Images) {
    if (image->Kind == TVellumImageKind::ikUrl && !image->Url.empty()) return true;
  }
  return false;
}

}  // namespace

bool TVellumHtmlTag::CopySharedStyle() {
  TVellumDocument* document = Document();
  if (document == nullptr || !document->StyleSharing() || Parent() == nullptr) return false;
  // Only declared styles of shared values compare (SameSharedValues).
  if (style_.OwnedCount() != 0) return false;
  // The address of the parent's computed properties is part of the key, so only elements that
  // inherit from the same set are compared.
  const TVellumCssProperties* parent_css = &Parent()->Css();
  for (const TVellumHtmlTag* other :
       document->StyleShareCandidates(parent_css, style_.SharedValuesHash())) {
    // The hash only narrows the search; equal hashes may hide different values, so the values
    // themselves are compared.
    if (other == nullptr || other == this || !style_.SameSharedValues(other->style_)) continue;
    // Another class of element, or a replaced one, may compute its values differently from the
    // same declarations.
    if (typeid(*other) != typeid(*this) || other->IsReplaced() != IsReplaced()) continue;
    const TVellumCssProperties& from = other->Css();
    // Computing loads images through the container: those elements compute
    // (a layer of no image, as background: <color> gives, loads nothing).
    if (!from.ListStyleImage.empty()) continue;
    if (from.Background != nullptr && LoadsImages(*from.Background)) continue;
    ShareCss(*other);
    return true;
  }
  return false;
}

void TVellumHtmlTag::ComputeStyles(Recurse recurse) {
  const auto it = attributes_.find("style");
  // Added after the sheet rules, so the attribute's declarations are combined last. The document's
  // parsed form is used if there is one; otherwise the text is parsed here.
  if (it != attributes_.end() && !it->second.empty()) {
    const TVellumStyle* parsed =
        Document() != nullptr ? Document()->StyleAttributeStyle(it->second) : nullptr;
    if (parsed != nullptr) {
      style_.Combine(*parsed);
    } else {
      style_.ParseText(it->second, {});
    }
  }
  // Must come before CopySharedStyle, which compares declared values and so needs the variables
  // already replaced.
  style_.ResolveVars(*this);
  if (!CopySharedStyle()) {
    CssWritable().Compute(*this, Document());
    if (Document() != nullptr && Document()->StyleSharing() && Parent() != nullptr) {
      if (style_.OwnedCount() == 0) {
        Document()->AddStyleShareCandidate(&Parent()->Css(), style_.SharedValuesHash(), this);
      }
    }
  }
  if (recurse == Recurse::Yes) {
    // The parent is finished first, because children inherit from its computed values and use
    // their address as a key for sharing.
    for (size_t i = 0; i < Children().size(); ++i) Children()[i]->ComputeStyles(Recurse::Yes);
  }
  // Noted after the children, whose own candidates may have taken this
  // element's place in the table: the next sibling finds it here.
  if (Document() != nullptr && Document()->StyleSharing() && Parent() != nullptr &&
      style_.OwnedCount() == 0) {
    Document()->NoteStyleFinished(&Parent()->Css(), style_.SharedValuesHash(), this);
  }
}

void TVellumHtmlTag::AddStyle(const TVellumStyle& style) {
  style_.Combine(style);
  // Counters are opened and counted once per full pass, never by a refresh.
  if (Document() != nullptr && Document()->InStyleRefresh()) return;
  // Reads a list of names, each with an optional number after it. For a reset, "a 3 b" sets a to 3
  // and b to 0; for an increment, a name without a number counts 1.
  const auto apply = [&](const TVellumPropertyValue& v, bool reset) {
    const auto& items = v.StringList;
    for (size_t i = 0; i < items.size(); ++i) {
      const int32_t name = InternStringId(items[i]);
      int32_t amount = reset ? 0 : 1;
      // A failed read leaves amount at its default and the item is taken as the next name; a
      // number that was read is skipped.
      if (i + 1 < items.size() && ReadWholeNumber(items[i + 1], amount)) ++i;
      if (reset) {
        ResetCounter(name, amount);
      } else {
        IncrementCounter(name, amount);
      }
    }
  };
  const TVellumPropertyValue& reset = style.GetProperty(vsid_counter_reset);
  if (reset.Kind == TVellumPropertyKind::pvStringList) {
    apply(reset, true);
    return;
  }
  const TVellumPropertyValue& increment = style.GetProperty(vsid_counter_increment);
  if (increment.Kind == TVellumPropertyKind::pvStringList) apply(increment, false);
}

// --- Matching -----------------------------------------------------------------

int32_t TVellumHtmlTag::MatchSelectorList(const TVellumSelectorList& list,
                                          CssPseudoClasses pseudo) const {
  return orvelle::MatchSelectorList(*this, list, pseudo);
}

int32_t TVellumHtmlTag::MatchSelector(const TVellumCssSelector& selector,
                                      CssPseudoClasses pseudo) const {
  // The qualified name is needed: the member hides the free function of the same name.
  return orvelle::MatchSelector(*this, selector, pseudo);
}

int32_t TVellumHtmlTag::MatchCompound(const TVellumCompoundSelector& compound,
                                      CssPseudoClasses pseudo) const {
  return orvelle::MatchCompound(*this, compound, pseudo);
}

TVellumElement* TVellumHtmlTag::FindAncestor(const TVellumCssSelector& selector,
                                             CssPseudoClasses pseudo, bool& dynamic) const {
  int32_t r = 0;
  const TVellumSelectorElement* found = FindAncestorMatch(*this, selector, pseudo, r);
  // The flags from the search say whether the match hangs on a dynamic state such as hover. With
  // no match, found is null.
  dynamic = (r & kMatchDynamic) != 0;
  return Mutable(found);
}

TVellumElement* TVellumHtmlTag::FindAdjacentSibling(const TVellumElement* child,
                                                    const TVellumCssSelector& selector,
                                                    bool& dynamic, CssPseudoClasses pseudo) const {
  // Siblings are looked for only around a real child of this element; anything else gives null.
  if (child == nullptr || child->Parent() != this) return nullptr;
  int32_t r = 0;
  const TVellumSelectorElement* found = FindAdjacentSiblingMatch(*child, selector, pseudo, r);
  dynamic = (r & kMatchDynamic) != 0;
  return Mutable(found);
}

TVellumElement* TVellumHtmlTag::FindSibling(const TVellumElement* child,
                                            const TVellumCssSelector& selector, bool& dynamic,
                                            CssPseudoClasses pseudo) const {
  if (child == nullptr || child->Parent() != this) return nullptr;
  int32_t r = 0;
  const TVellumSelectorElement* found = FindSiblingMatch(*child, selector, pseudo, r);
  dynamic = (r & kMatchDynamic) != 0;
  return Mutable(found);
}

// Tests the position against a*n+b, so a 2 and b 1 fit the first, third and fifth child. Note that
// b comes last here but second for MatchNthChild.
bool TVellumHtmlTag::IsNthChild(const TVellumElement* child, int32_t a,
                                const TVellumSelectorList* of, bool of_type, int32_t b) const {
  return child != nullptr && child->Parent() == this &&
         MatchNthChild(*child, a, b, of, of_type, NthFrom::Start);
}

bool TVellumHtmlTag::IsNthLastChild(const TVellumElement* child, int32_t a,
                                    const TVellumSelectorList* of, bool of_type, int32_t b) const {
  return child != nullptr && child->Parent() == this &&
         MatchNthChild(*child, a, b, of, of_type, NthFrom::End);
}

bool TVellumHtmlTag::IsOnlyChild(const TVellumElement* child, bool of_type) const {
  return child != nullptr && child->Parent() == this && MatchOnlyChild(*child, of_type);
}

// Collects in document order, this element before its children, with dynamic states tested as they
// are now.
void TVellumHtmlTag::FindMatching(const TVellumCssSelector& selector,
                                  std::vector<TVellumElement*>& result) {
  if (MatchSelector(selector, CssPseudoClasses::Test) != 0) result.push_back(this);
  for (size_t i = 0; i < Children().size(); ++i) Children()[i]->FindMatching(selector, result);
}

// --- Mouse state -------------------------------------------------------------

bool TVellumHtmlTag::OnMouseOver() {
  bool changed = false;
  // Hover covers the ancestors as well, so the walk goes up to the root. The result is true if any
  // of them changed, so a repeated call gives false.
  for (TVellumElement* e = this; e != nullptr; e = e->Parent()) {
    if (e->SetPseudoClass(vsid_hover, true)) changed = true;
  }
  return changed;
}

bool TVellumHtmlTag::OnMouseLeave() {
  bool changed = false;
  for (TVellumElement* e = this; e != nullptr; e = e->Parent()) {
    if (e->SetPseudoClass(vsid_hover, false)) changed = true;
    // Leaving also ends the pressed state, which would otherwise stay if the button is let go
    // elsewhere.
    if (e->SetPseudoClass(vsid_active, false)) changed = true;
  }
  return changed;
}

bool TVellumHtmlTag::OnLButtonDown() {
  bool changed = false;
  for (TVellumElement* e = this; e != nullptr; e = e->Parent()) {
    if (e->SetPseudoClass(vsid_active, true)) changed = true;
  }
  return changed;
}

bool TVellumHtmlTag::OnLButtonUp(bool is_click) {
  bool changed = false;
  for (TVellumElement* e = this; e != nullptr; e = e->Parent()) {
    if (e->SetPseudoClass(vsid_active, false)) changed = true;
  }
  // The click runs after the active state is cleared, and its result does not enter changed.
  if (is_click) OnClick();
  return changed;
}

// The click climbs the tree until the container handles it or the root is reached, and both give
// true. An element cut off from the root ends with false.
bool TVellumHtmlTag::OnClick() {
  if (IsRoot()) return true;
  TVellumContainer* container = GetContainer();
  if (container != nullptr && container->OnElementClick(this)) return true;
  return Parent() != nullptr && Parent()->OnClick();
}

// HTML standard 6.6.3, "The tabindex attribute": a value of zero or more
// makes the element focusable and reachable by sequential navigation. Tab
// visits such elements in document order, whatever their value.
bool TVellumHtmlTag::IsFocusable() const {
  const std::string* text = FindAttribute("tabindex");
  // A missing or unreadable tabindex gives false, as does a negative one such as "-1"; "0" is
  // enough.
  int32_t index = -1;
  return text != nullptr && ReadWholeNumber(*text, index) && index >= 0;
}

bool TVellumHtmlTag::OnKeyDown(TVirtualKey key, TShiftState) {
  if ((key != TVirtualKey::vkReturn && key != TVirtualKey::vkSpace) || !IsFocusable()) {
    return false;
  }
  // The key counts as handled for a focusable element, whatever the click itself returns.
  OnClick();
  return true;
}

// --- Text and size -----------------------------------------------------------

void TVellumHtmlTag::CollectText(std::string& text) const {
  for (const TVellumElement* child : Children()) child->CollectText(text);
}

void TVellumHtmlTag::SetInnerText(std::string_view text) {
  ClearChildren();
  // The old children are gone by now even if the text is empty. A new text node needs a document
  // to own it, so without one the element stays empty.
  if (text.empty() || Document() == nullptr) return;
  AppendChild(Document()->Register(std::make_unique<TVellumElText>(text, Document())));
}

void TVellumHtmlTag::GetContentSize(TVellumSize& size, float available_width) {
  // Only a block takes the width on offer; other display types report 0, and the height is 0 for
  // both.
  size.Width = Css().Display == TVellumCssDisplay::Block ? available_width : 0;
  size.Height = 0;
}

std::string TVellumHtmlTag::GetDebugName() const {
  if (tag_id_ < 0) return "anon [html_tag]";
  return GetTagName() + " [html_tag]";
}

// The pseudo-element is known by its tag id and by being the first child; no other place is
// searched. Without create, null means there is none.
TVellumElement* TVellumHtmlTag::GetBeforePseudo(bool create) {
  if (!Children().empty() && Children().front()->GetTagId() == vsid__tag_before) {
    return Children().front();
  }
  return create ? CreateBeforePseudo() : nullptr;
}

// Looks only at the last child, so a child appended after the pseudo-element would hide it from
// this lookup.
TVellumElement* TVellumHtmlTag::GetAfterPseudo(bool create) {
  if (!Children().empty() && Children().back()->GetTagId() == vsid__tag_after) {
    return Children().back();
  }
  return create ? CreateAfterPseudo() : nullptr;
}

}  // namespace orvelle
