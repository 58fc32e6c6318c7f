/*
 * Decides whether an element matches a parsed CSS selector, and with which flags. MatchSelector
 * hands the work to a SelectorMatcher: Match tests the rightmost compound through MatchCompound,
 * then follows the combinator with Ancestors, Adjacent or Siblings, and these call Match again for
 * the part to the left. Pseudo-classes that are tested rather than assumed go through
 * PseudoClassHolds, which can come back in through MatchSelectorList for a nested list. Inside the
 * matcher a failure is 0 or negative and says how far it reaches; MatchSelector and the Find
 * functions turn it into plain 0.
 */
#include "html/css/selector_match.h"

#include "html/base/text_helpers.h"
#include "html/css/string_id.h"

namespace orvelle {
namespace {

using Attr = TVellumAttrSelector;
using Element = TVellumSelectorElement;

bool IsGenerated(const Element& e) {
  const int32_t tag = e.SelectorTagId();
  return tag == vsid__tag_before || tag == vsid__tag_after;
}

// Whether a sibling counts for an nth test of Child.
bool Counts(const Element& sibling, const Element& child, const TVellumSelectorList* of,
            bool of_type) {
  // The tag test takes precedence: with of_type set the list is not looked at. A null list and an
  // empty one both mean that any sibling counts.
  if (of_type) return sibling.SelectorTagId() == child.SelectorTagId();
  if (of != nullptr && !of->empty()) {
    return MatchSelectorList(sibling, *of, CssPseudoClasses::Test) != 0;
  }
  return true;
}

// A missing attribute fails whatever the operator, while a present but empty one still passes
// operator 0, the bare presence test.
bool AttributeHolds(const Element& e, const Attr& c) {
  const std::string* found = e.FindAttribute(StringIdName(c.NameId));
  if (found == nullptr) return false;
  // Only the element's value is folded; c.Value is compared as stored, so a case-insensitive
  // condition has to carry it in lower case already.
  const std::string value = c.CaseInsensitive ? LowerCaseAscii(*found) : *found;
  const std::string& v = c.Value;
  switch (c.Operator) {
    case 0:
      return true;
    case '=':
      return value == v;
    case '~': {
      if (v.empty()) return false;
      std::vector<std::string> words;
      SplitString(value, words, " \n\r\t\f", {}, "\"");
      for (const auto& w : words) {
        if (w == v) return true;
      }
      return false;
    }
    case '|':
      // With v as en this accepts en and en-us but not english, whose third character is no
      // hyphen. The size test comes first so that value[v.size()] stays inside the string.
      return value == v || (value.size() > v.size() && value.compare(0, v.size(), v) == 0 &&
                            value[v.size()] == '-');
    case '^':
      // An empty v would be a prefix, suffix and substring of any value, so these three operators
      // reject it explicitly.
      return !v.empty() && value.compare(0, v.size(), v) == 0;
    case '$':
      // Without the size test the subtraction would wrap round for a value shorter than v.
      return !v.empty() && value.size() >= v.size() &&
             value.compare(value.size() - v.size(), v.size(), v) == 0;
    case '*':
      return !v.empty() && value.find(v) != std::string::npos;
    default:
      return false;
  }
}

// The first and last forms are the nth test with a = 0 and b = 1, that is, position 1 counted from
// the start or from the end.
bool PseudoClassHolds(const Element& e, const Attr& c) {
  switch (c.NameId) {
    case vsid_only_child:
      return MatchOnlyChild(e, false);
    case vsid_only_of_type:
      return MatchOnlyChild(e, true);
    case vsid_first_child:
      return MatchNthChild(e, 0, 1, nullptr, false, NthFrom::Start);
    case vsid_first_of_type:
      return MatchNthChild(e, 0, 1, nullptr, true, NthFrom::Start);
    case vsid_last_child:
      return MatchNthChild(e, 0, 1, nullptr, false, NthFrom::End);
    case vsid_last_of_type:
      return MatchNthChild(e, 0, 1, nullptr, true, NthFrom::End);
    case vsid_nth_child:
    case vsid_nth_of_type:
    case vsid_nth_last_child:
    case vsid_nth_last_of_type: {
      // Positions start at 1, so 0n+0 can select nothing; returning here saves the walk over the
      // siblings.
      if (c.NthA == 0 && c.NthB == 0) return false;
      const bool of_type = c.NameId == vsid_nth_of_type || c.NameId == vsid_nth_last_of_type;
      const bool last = c.NameId == vsid_nth_last_child || c.NameId == vsid_nth_last_of_type;
      return MatchNthChild(e, c.NthA, c.NthB, c.SelectorList.get(), of_type,
                           last ? NthFrom::End : NthFrom::Start);
    }
    case vsid_is:
      // Just yes or no is taken from the nested list; its flags are dropped. A missing list fails
      // here and makes the negated case below hold.
      return c.SelectorList && MatchSelectorList(e, *c.SelectorList, CssPseudoClasses::Test) != 0;
    case vsid_not:
      return !(c.SelectorList &&
               MatchSelectorList(e, *c.SelectorList, CssPseudoClasses::Test) != 0);
    case vsid_lang:
      return e.MatchesLang(c.Value);
    default:
      return e.HasPseudoClass(c.NameId);
  }
}

}  // namespace

bool MatchNthChild(const Element& child, int32_t a, int32_t b, const TVellumSelectorList* of,
                   bool of_type, NthFrom from) {
  // Generated content is never among the counted children, itself included.
  if (child.SelectorParent() == nullptr || IsGenerated(child)) return false;
  // A child that its own filter leaves out has no position, so the test fails before any counting.
  if (!Counts(child, child, of, of_type)) return false;
  const bool last = from == NthFrom::End;
  // The 1-based position. It is 64 bits wide because j - b and d * a can exceed 32 bits.
  int64_t j = 1;
  // Walks towards the end the numbering starts from: following siblings for End, preceding ones
  // for Start.
  for (const Element* s = last ? child.NextSiblingElement() : child.PreviousSiblingElement();
       s != nullptr; s = last ? s->NextSiblingElement() : s->PreviousSiblingElement()) {
    if (!IsGenerated(*s) && Counts(*s, child, of, of_type)) ++j;
  }
  // Handled apart because d % a would divide by zero.
  if (a == 0) return j == b;
  const int64_t d = j - b;
  // The position matches when d is a * n for a whole n of 0 or more. For 2n+1, position 3 gives d
  // = 2, product 4 and remainder 0: a match. For -n+3, position 2 gives d = -1 and product 1, a
  // match, while position 5 gives d = 2 and product -2, none.
  return d * a >= 0 && d % a == 0;
}

// Looks both ways and stops at the first other sibling that counts, so no position is worked out.
bool MatchOnlyChild(const Element& child, bool of_type) {
  if (child.SelectorParent() == nullptr) return false;
  for (const Element* s = child.PreviousSiblingElement(); s; s = s->PreviousSiblingElement()) {
    if (!IsGenerated(*s) && Counts(*s, child, nullptr, of_type)) return false;
  }
  for (const Element* s = child.NextSiblingElement(); s; s = s->NextSiblingElement()) {
    if (!IsGenerated(*s) && Counts(*s, child, nullptr, of_type)) return false;
  }
  return true;
}

int32_t MatchCompound(const Element& element, const TVellumCompoundSelector& compound,
                      CssPseudoClasses pseudo) {
  // The star name stands for any tag. The first test that fails leaves with 0, so flags are
  // returned only when the tag and all conditions hold.
  if (compound.TagId != StarNameId() && compound.TagId != element.SelectorTagId()) return 0;
  int32_t flags = kMatchYes;
  // A bare ::before or ::after must be matched on the generated element itself. With a tag or
  // another condition beside it the element's tag is not held against it, and the flag just
  // reports it: p::before on a p gives 0x01 | 0x10 = 0x11.
  const bool lone = compound.Conditions.size() == 1 && compound.TagId == StarNameId();
  for (const auto& c : compound.Conditions) {
    switch (c.Kind) {
      case TVellumAttrSelectorKind::Class:
        if (!element.HasClassId(c.NameId)) return 0;
        break;
      case TVellumAttrSelectorKind::Id:
        if (element.SelectorIdAtom() != c.NameId) return 0;
        break;
      case TVellumAttrSelectorKind::PseudoElement:
        if (c.NameId == vsid_after) {
          if (lone && element.SelectorTagId() != vsid__tag_after) return 0;
          flags |= kMatchAfter;
        } else if (c.NameId == vsid_before) {
          if (lone && element.SelectorTagId() != vsid__tag_before) return 0;
          flags |= kMatchBefore;
        } else {
          return 0;
        }
        break;
      case TVellumAttrSelectorKind::PseudoClass:
        // Assume takes any pseudo-class as holding, structural ones such as :first-child included,
        // and marks the result so that the caller can tell it from a match without assumptions.
        if (pseudo == CssPseudoClasses::Assume) {
          flags |= kMatchDynamic;
        } else if (!PseudoClassHolds(element, c)) {
          return 0;
        }
        break;
      default:
        if (!AttributeHolds(element, c)) return 0;
    }
  }
  return flags;
}

namespace {

// Matching right to left, each step answering either the match flags (> 0)
// or how far the failure reaches, so that a failed search is never repeated
// from a place where it cannot succeed:
// - kFailsLocally: this element does not match; others may.
// - kFailsAllSiblings: neither this element nor any element sibling before
//   it can match (they share its parent and see fewer siblings).
// - kFailsCompletely: no element whose ancestors are this element's
//   ancestors or fewer can match: a search over every ancestor failed. An
//   ancestor search stops there, since the ancestors further up see no more.
// Without this a chain of descendant combinators tries every matching
// ancestor again for each one below it, which grows with the tree's depth
// times the number of candidates.
constexpr int32_t kFailsLocally = 0;
constexpr int32_t kFailsAllSiblings = -1;
constexpr int32_t kFailsCompletely = -2;

// Carries the pseudo-class mode and the optional cache through the mutual recursion of Match and
// the three searches.
class SelectorMatcher {
 public:
  SelectorMatcher(CssPseudoClasses pseudo, TVellumSelectorMatchCache* cache)
      : pseudo_(pseudo), cache_(cache) {}

  // The chain is at most kMaxSelectorCompounds long, which bounds the
  // recursion through Left; ancestor and sibling searches are loops.
  int32_t Match(const Element& element, const TVellumCssSelector& selector) {
    const int32_t flags = MatchCompound(element, *selector.Right, pseudo_);
    if (flags == 0) return kFailsLocally;
    if (!selector.Left) return flags;
    const Element* parent = element.SelectorParent();
    const TVellumCssSelector& left = *selector.Left;
    switch (selector.Combinator) {
      case TVellumCssSelector::kChild: {
        // Without a parent there is no ancestor left to try, so a search coming from below can
        // stop too.
        if (parent == nullptr) return kFailsCompletely;
        // A failure of the parent is passed on unchanged: earlier siblings of this element share
        // that parent, so they fail with it.
        const int32_t r = Match(*parent, left);
        return r > 0 ? flags | r : r;
      }
      case TVellumCssSelector::kDescendant: {
        if (parent == nullptr) return kFailsCompletely;
        const int32_t r = Ancestors(element, left, nullptr);
        // Only the dynamic flag crosses this combinator and the sibling ones; a before or after
        // flag from the left part is dropped. The child step above keeps them.
        return r > 0 ? flags | (r & kMatchDynamic) : r;
      }
      case TVellumCssSelector::kNextSibling: {
        if (parent == nullptr) return kFailsLocally;
        const int32_t r = Adjacent(element, left, nullptr);
        return r > 0 ? flags | (r & kMatchDynamic) : r;
      }
      case TVellumCssSelector::kSubsequentSibling: {
        if (parent == nullptr) return kFailsLocally;
        const int32_t r = Siblings(element, left, nullptr);
        return r > 0 ? flags | (r & kMatchDynamic) : r;
      }
      default:
        return kFailsLocally;
    }
  }

  // The nearest ancestor of Element matching Selector.
  int32_t Ancestors(const Element& element, const TVellumCssSelector& selector,
                    const Element** found) {
    // The cache holds flags but not the element that matched, so a caller asking for the element
    // gets the plain walk.
    if (cache_ == nullptr || found != nullptr) {
      for (const Element* a = element.SelectorParent(); a != nullptr; a = a->SelectorParent()) {
        const int32_t r = Match(*a, selector);
        if (r > 0) {
          if (found != nullptr) *found = a;
          return r;
        }
        if (r == kFailsCompletely) break;
      }
      return kFailsCompletely;
    }
    // An ancestor that does not match has the same answer as the element
    // below it, so every element walked past shares the result.
    std::vector<const Element*>& walked = cache_->Walked();
    const size_t mark = walked.size();
    int32_t result = kFailsCompletely;
    for (const Element* e = &element;;) {
      // The entry for e answers the search above e; e itself is not tested. It is copied out at
      // once because a later Store may move the slots.
      if (const int32_t* known = cache_->Find(&selector, e, pseudo_)) {
        result = *known;
        break;
      }
      // Take body > div > p and a search for body: from p, both p and div are walked and get
      // body's flags. A search from a span in the same div then tests div, finds div's entry and
      // ends there.
      walked.push_back(e);
      const Element* a = e->SelectorParent();
      if (a == nullptr) break;
      const int32_t r = Match(*a, selector);
      // A local or all-siblings failure says nothing about elements further up, so only a match or
      // a complete failure ends the walk.
      if (r > 0 || r == kFailsCompletely) {
        result = r;
        break;
      }
      e = a;
    }
    for (size_t i = mark; i < walked.size(); ++i)
      cache_->Store(&selector, walked[i], pseudo_, result);
    walked.resize(mark);
    return result;
  }

  // The element sibling just before Element, when it matches.
  int32_t Adjacent(const Element& element, const TVellumCssSelector& selector,
                   const Element** found) {
    const Element* s = element.PreviousSiblingElement();
    // With no sibling before this element, elements earlier in the row cannot do better by this
    // search.
    if (s == nullptr) return kFailsAllSiblings;
    const int32_t r = Match(*s, selector);
    if (r > 0 && found != nullptr) *found = s;
    return r;
  }

  // The earliest element sibling before Element that matches: it decides
  // the dynamic flag.
  int32_t Siblings(const Element& element, const TVellumCssSelector& selector,
                   const Element** found) {
    const Element* earliest = nullptr;
    int32_t earliest_result = 0;
    for (const Element* s = element.PreviousSiblingElement(); s; s = s->PreviousSiblingElement()) {
      const int32_t r = Match(*s, selector);
      // The walk goes on after a match, since a sibling nearer the start replaces it.
      if (r > 0) {
        earliest = s;
        earliest_result = r;
      } else if (r == kFailsAllSiblings) {
        break;
      } else if (r == kFailsCompletely) {
        // A match found already stands; otherwise the complete failure is passed on, so that an
        // ancestor search above can stop as well.
        if (earliest == nullptr) return kFailsCompletely;
        break;
      }
    }
    if (earliest == nullptr) return kFailsAllSiblings;
    if (found != nullptr) *found = earliest;
    return earliest_result;
  }

 private:
  CssPseudoClasses pseudo_;
  TVellumSelectorMatchCache* cache_;
};

}  // namespace

// Gives the slot holding the key, or the free slot where it belongs. The table must be non-empty,
// a power of two in size for the mask to work, and have a free slot, or the probe would not end.
size_t TVellumSelectorMatchCache::SlotOf(const TVellumCssSelector* selector,
                                         const TVellumSelectorElement* element,
                                         int32_t pseudo) const {
  // Keys are addresses, so entries must not outlive their selectors or elements: a new object at
  // an old address would get the old answer.
  const auto x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(selector));
  const auto y = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(element));
  uint64_t h = (x * 0x9E3779B97F4A7C15ull) ^ (y + static_cast<uint64_t>(pseudo));
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.Selector == nullptr ||
        (slot.Selector == selector && slot.Element == element && slot.Pseudo == pseudo)) {
      return i;
    }
  }
}

// The returned pointer lasts until the next Store or Clear. A null means the answer is not known,
// while a stored failure comes back as a pointer to 0 or less.
const int32_t* TVellumSelectorMatchCache::Find(const TVellumCssSelector* selector,
                                               const TVellumSelectorElement* element,
                                               CssPseudoClasses pseudo) const {
  if (slots_.empty()) return nullptr;
  const Slot& slot = slots_[SlotOf(selector, element, static_cast<int32_t>(pseudo))];
  return slot.Selector == nullptr ? nullptr : &slot.Result;
}

void TVellumSelectorMatchCache::Store(const TVellumCssSelector* selector,
                                      const TVellumSelectorElement* element,
                                      CssPseudoClasses pseudo, int32_t result) {
  // At most half full, so probes stay short and a free slot always exists.
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.Selector != nullptr) {
        slots_[SlotOf(slot.Selector, slot.Element, slot.Pseudo)] = slot;
      }
    }
  }
  const int32_t p = static_cast<int32_t>(pseudo);
  Slot& slot = slots_[SlotOf(selector, element, p)];
  // Overwriting the answer of a known key must not raise the count.
  if (slot.Selector == nullptr) ++used_;
  slot = Slot{selector, element, p, result};
}

namespace {

// One search of the matcher without a cache: the element it stopped at, and
// the match flags, never negative.
template <class Search>
const Element* FindMatch(const Element& element, const TVellumCssSelector& selector,
                         CssPseudoClasses pseudo, int32_t& result, Search search) {
  const Element* found = nullptr;
  // No cache is passed, as the caller wants the element and a cached answer would not name it.
  SelectorMatcher matcher(pseudo, nullptr);
  const int32_t r = (matcher.*search)(element, selector, &found);
  result = r > 0 ? r : 0;
  return found;
}

}  // namespace

const Element* FindAncestorMatch(const Element& element, const TVellumCssSelector& selector,
                                 CssPseudoClasses pseudo, int32_t& result) {
  return FindMatch(element, selector, pseudo, result, &SelectorMatcher::Ancestors);
}

const Element* FindAdjacentSiblingMatch(const Element& element, const TVellumCssSelector& selector,
                                        CssPseudoClasses pseudo, int32_t& result) {
  return FindMatch(element, selector, pseudo, result, &SelectorMatcher::Adjacent);
}

const Element* FindSiblingMatch(const Element& element, const TVellumCssSelector& selector,
                                CssPseudoClasses pseudo, int32_t& result) {
  return FindMatch(element, selector, pseudo, result, &SelectorMatcher::Siblings);
}

int32_t MatchSelector(const Element& element, const TVellumCssSelector& selector,
                      CssPseudoClasses pseudo, TVellumSelectorMatchCache* cache) {
  const int32_t r = SelectorMatcher(pseudo, cache).Match(element, selector);
  return r > 0 ? r : 0;
}

int32_t MatchSelectorList(const Element& element, const TVellumSelectorList& list,
                          CssPseudoClasses pseudo) {
  for (const auto& s : list) {
    // List order decides: the flags are those of the first selector that matches, not a union over
    // the list.
    if (const int32_t r = MatchSelector(element, *s, pseudo)) return r;
  }
  return 0;
}

}  // namespace orvelle
