#include "html/css/selector_match.h"

#include "html/css/string_id.h"
#include "html/css/text_helpers.h"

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
  if (of_type) return sibling.SelectorTagId() == child.SelectorTagId();
  if (of != nullptr && !of->empty()) {
    return MatchSelectorList(sibling, *of, CssPseudoClasses::Test) != 0;
  }
  return true;
}

bool AttributeHolds(const Element& e, const Attr& c) {
  const std::string* found = e.FindAttribute(StringIdName(c.NameId));
  if (found == nullptr) return false;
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
      return value == v || (value.size() > v.size() && value.compare(0, v.size(), v) == 0 &&
                            value[v.size()] == '-');
    case '^':
      return !v.empty() && value.compare(0, v.size(), v) == 0;
    case '$':
      return !v.empty() && value.size() >= v.size() &&
             value.compare(value.size() - v.size(), v.size(), v) == 0;
    case '*':
      return !v.empty() && value.find(v) != std::string::npos;
    default:
      return false;
  }
}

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
      if (c.NthA == 0 && c.NthB == 0) return false;
      const bool of_type = c.NameId == vsid_nth_of_type || c.NameId == vsid_nth_last_of_type;
      const bool last = c.NameId == vsid_nth_last_child || c.NameId == vsid_nth_last_of_type;
      return MatchNthChild(e, c.NthA, c.NthB, c.SelectorList.get(), of_type,
                           last ? NthFrom::End : NthFrom::Start);
    }
    case vsid_is:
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
  if (!Counts(child, child, of, of_type)) return false;
  const bool last = from == NthFrom::End;
  int64_t j = 1;
  for (const Element* s = last ? child.NextSiblingElement() : child.PreviousSiblingElement();
       s != nullptr; s = last ? s->NextSiblingElement() : s->PreviousSiblingElement()) {
    if (!IsGenerated(*s) && Counts(*s, child, of, of_type)) ++j;
  }
  if (a == 0) return j == b;
  const int64_t d = j - b;
  return d * a >= 0 && d % a == 0;
}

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

const Element* FindAncestorMatch(const Element& element, const TVellumCssSelector& selector,
                                 CssPseudoClasses pseudo, int32_t& result) {
  for (const Element* a = element.SelectorParent(); a != nullptr; a = a->SelectorParent()) {
    result = MatchSelector(*a, selector, pseudo);
    if (result != 0) return a;
  }
  result = 0;
  return nullptr;
}

const Element* FindAdjacentSiblingMatch(const Element& element, const TVellumCssSelector& selector,
                                        CssPseudoClasses pseudo, int32_t& result) {
  const Element* s = element.PreviousSiblingElement();
  result = s != nullptr ? MatchSelector(*s, selector, pseudo) : 0;
  return result != 0 ? s : nullptr;
}

const Element* FindSiblingMatch(const Element& element, const TVellumCssSelector& selector,
                                CssPseudoClasses pseudo, int32_t& result) {
  // The earliest matching sibling decides the dynamic flag.
  const Element* found = nullptr;
  int32_t found_result = 0;
  for (const Element* s = element.PreviousSiblingElement(); s; s = s->PreviousSiblingElement()) {
    if (const int32_t r = MatchSelector(*s, selector, pseudo)) {
      found = s;
      found_result = r;
    }
  }
  result = found_result;
  return found;
}

int32_t MatchCompound(const Element& element, const TVellumCompoundSelector& compound,
                      CssPseudoClasses pseudo) {
  if (compound.TagId != StarNameId() && compound.TagId != element.SelectorTagId()) return 0;
  int32_t flags = kMatchYes;
  const bool lone = compound.Conditions.size() == 1 && compound.TagId == StarNameId();
  for (const auto& c : compound.Conditions) {
    switch (c.Kind) {
      case Attr::kClass:
        if (!element.HasClassId(c.NameId)) return 0;
        break;
      case Attr::kId:
        if (element.SelectorIdAtom() != c.NameId) return 0;
        break;
      case Attr::kPseudoElement:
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
      case Attr::kPseudoClass:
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

int32_t MatchSelector(const Element& element, const TVellumCssSelector& selector,
                      CssPseudoClasses pseudo) {
  int32_t flags = MatchCompound(element, *selector.Right, pseudo);
  if (flags == 0 || !selector.Left) return flags;
  const Element* parent = element.SelectorParent();
  if (parent == nullptr) return 0;
  // The chain is at most kMaxSelectorCompounds long, which bounds this recursion.
  const TVellumCssSelector& left = *selector.Left;
  int32_t r = 0;
  switch (selector.Combinator) {
    case TVellumCssSelector::kChild:
      r = MatchSelector(*parent, left, pseudo);
      return r == 0 ? 0 : flags | r;
    case TVellumCssSelector::kNextSibling:
      FindAdjacentSiblingMatch(element, left, pseudo, r);
      break;
    case TVellumCssSelector::kSubsequentSibling:
      FindSiblingMatch(element, left, pseudo, r);
      break;
    case TVellumCssSelector::kDescendant:
      FindAncestorMatch(element, left, pseudo, r);
      break;
    default:
      return 0;
  }
  return r == 0 ? 0 : flags | (r & kMatchDynamic);
}

int32_t MatchSelectorList(const Element& element, const TVellumSelectorList& list,
                          CssPseudoClasses pseudo) {
  for (const auto& s : list) {
    if (const int32_t r = MatchSelector(element, *s, pseudo)) return r;
  }
  return 0;
}

}  // namespace orvelle
