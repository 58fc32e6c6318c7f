/*
 * Turns the tokens of a selector list into chains of compounds and answers questions about those
 * chains. ParseSelectorList splits at commas and runs one SelectorParser over each part;
 * pseudo-classes that take selectors call ParseSelectorList again on their arguments, so lists
 * nest. The result of a parse is rooted at the rightmost compound, and the later functions walk
 * from there along Left. Parsing leaves Specificity at zero: ComputeSpecificity has to be called
 * on a finished chain before its value is used.
 */
#include "html/css/selector.h"

#include "html/base/text_helpers.h"
#include "html/css/an_plus_b.h"
#include "html/css/css_token_list.h"
#include "html/css/string_id.h"
#include "html/css/value_parsing.h"

namespace orvelle {
namespace {

using Attr = TVellumAttrSelector;

// Pseudo-classes accepted without arguments. "before" and "after" are absent on purpose of the
// grammar: ":before" fails here and is then tried as a pseudo-element.
constexpr std::string_view kPlainPseudoClasses =
    "any-link;link;visited;local-link;target;target-within;scope;hover;active;focus;"
    "focus-visible;focus-within;root;empty;first-child;last-child;only-child;first-of-type;"
    "last-of-type;only-of-type;checked;disabled";

// Attribute names whose values compare without regard to ASCII case when no
// modifier says otherwise (the HTML standard's list).
constexpr std::string_view kCaseInsensitiveAttributes =
    "accept;accept-charset;align;alink;axis;bgcolor;charset;checked;clear;codetype;color;"
    "compact;declare;defer;dir;direction;disabled;enctype;face;frame;hreflang;http-equiv;lang;"
    "language;link;media;method;multiple;nohref;noresize;noshade;nowrap;readonly;rel;rev;rules;"
    "scope;scrolling;selected;shape;target;text;type;valign;valuetype;vlink";

// A cursor over one comma-free part, used for a single Complex call because i_ is never rewound to
// the start. i_ is the next unread token; a method that fails leaves it at a token the caller can
// try in another way or reject.
class SelectorParser {
 public:
  SelectorParser(TVellumCssTokenSpan tokens, CssQuirks quirks) : t_(tokens), quirks_(quirks) {}

  // A complex selector over all the tokens; nullptr when invalid.
  std::unique_ptr<TVellumCssSelector> Complex() {
    SkipWhitespace();
    // The first compound becomes a link without Left, and each later compound wraps the chain so
    // far. "a > b c" grows from {a} to {{a} > b} to {{{a} > b} descendant c}, so the root holds c.
    auto chain = std::make_unique<TVellumCssSelector>();
    chain->Right = Compound();
    if (!chain->Right) return nullptr;
    int compounds = 1;
    while (true) {
      // White space is a descendant combinator only when no explicit one follows: in "a > b" the
      // space is seen first, but '>' wins.
      const bool space = SkipWhitespace();
      int32_t combinator = 0;
      const char c = DelimChar(At(i_));
      if (c == '+' || c == '>' || c == '~') {
        combinator = c;
        ++i_;
        SkipWhitespace();
      } else if (space) {
        combinator = TVellumCssSelector::kDescendant;
      }
      // Trailing white space is harmless, so "a " is complete, while "a >" lacks its right side
      // and is invalid.
      if (i_ >= t_.size()) {
        if (combinator != 0 && combinator != TVellumCssSelector::kDescendant) return nullptr;
        return chain;
      }
      if (combinator == 0) return nullptr;  // a token no compound accepted
      auto next = Compound();
      // compounds already counts the first one, so the 64th is accepted and the 65th makes the
      // selector invalid.
      if (!next || ++compounds > kMaxSelectorCompounds) return nullptr;
      auto link = std::make_unique<TVellumCssSelector>();
      link->Left = std::move(chain);
      link->Combinator = combinator;
      link->Right = std::move(next);
      chain = std::move(link);
    }
  }

 private:
  const TVellumCssToken* At(size_t i) const { return i < t_.size() ? t_[i].get() : nullptr; }

  bool SkipWhitespace() { return SkipWhitespaceTokens(t_, i_); }

  static bool IsNameOrStar(const TVellumCssToken* t) {
    return t != nullptr && (t->Kind == kCssIdent || t->Kind == '*');
  }

  // Quirks mode ignores ASCII case in class names and ids, so both the stored value and the
  // interned id are taken from the folded text.
  std::string Folded(const std::string& text) const {
    return quirks_ == CssQuirks::Yes ? LowerCaseAscii(text) : text;
  }

  // Reads as many tokens as fit one compound and leaves the first that does not fit to Complex.
  // Each attempt fills a fresh Attr, so what a failed attempt wrote is thrown away.
  std::unique_ptr<TVellumCompoundSelector> Compound() {
    auto compound = std::make_unique<TVellumCompoundSelector>();
    compound->NamespaceId = EmptyNameId();
    compound->TagId = StarNameId();
    bool has_type = false;
    // Type selector with an optional namespace prefix: "|x", "ns|x", "*|x".
    size_t name_at = i_;
    int32_t ns = EmptyNameId();
    if (DelimChar(At(i_)) == '|') {
      name_at = i_ + 1;
    } else if (IsNameOrStar(At(i_)) && DelimChar(At(i_ + 1)) == '|') {
      ns = InternStringId(At(i_)->Kind == '*' ? "*" : At(i_)->Text);
      name_at = i_ + 2;
    }
    // i_ moves only once a name is found. A prefix with nothing after it, as in "ns|", leaves i_
    // at its start, where no condition can begin, so the compound comes back null.
    if (IsNameOrStar(At(name_at))) {
      const TVellumCssToken* name = At(name_at);
      compound->NamespaceId = ns;
      compound->TagId = name->Kind == '*' ? StarNameId() : InternStringId(name->Text);
      has_type = true;  // "*" too: the universal selector is a compound
      i_ = name_at + 1;
    }
    // Simple conditions, then pseudo-elements each followed by pseudo-classes.
    while (i_ < t_.size()) {
      Attr a;
      if (!Condition(a)) break;
      compound->Conditions.push_back(std::move(a));
    }
    while (i_ < t_.size()) {
      Attr a;
      if (!PseudoElement(a)) break;
      compound->Conditions.push_back(std::move(a));
      while (i_ < t_.size()) {
        Attr p;
        const size_t mark = i_;
        // In "::before::after" the second pair of colons is no pseudo-class; i_ stays at its first
        // colon and the outer loop reads the next pseudo-element.
        if (DelimChar(At(i_)) != ':' || !PseudoClass(p)) {
          i_ = mark;
          break;
        }
        compound->Conditions.push_back(std::move(p));
      }
    }
    if (!has_type && compound->Conditions.empty()) return nullptr;
    return compound;
  }

  // One of: #id, .class, [attr], :pseudo-class.
  bool Condition(Attr& a) {
    const TVellumCssToken* t = At(i_);
    if (t->Kind == kCssHash) {
      if (t->HashType != TVellumCssHashType::Id) return false;  // "#1x" ends the compound
      a.Kind = TVellumAttrSelectorKind::Id;
      a.Value = Folded(t->Text);
      a.NameId = InternStringId(a.Value);
      a.NamespaceId = EmptyNameId();
      ++i_;
      return true;
    }
    if (t->Kind == '.') {
      const TVellumCssToken* name = At(i_ + 1);
      if (name == nullptr || name->Kind != kCssIdent) return false;
      a.Kind = TVellumAttrSelectorKind::Class;
      a.Value = Folded(name->Text);
      a.NameId = InternStringId(a.Value);
      a.NamespaceId = EmptyNameId();
      i_ += 2;
      return true;
    }
    if (t->Kind == kCssBracketBlock) {
      // A bracket block is one token that carries its contents as children, so one step passes all
      // of it.
      if (!Attribute(t->Children, a)) return false;
      ++i_;
      return true;
    }
    if (t->Kind == ':') {
      const size_t mark = i_;
      if (PseudoClass(a)) return true;
      i_ = mark;
    }
    return false;
  }

  // ":" then a known pseudo-class name or function; i_ is at the ":".
  bool PseudoClass(Attr& a) {
    const TVellumCssToken* t = At(i_ + 1);
    if (t == nullptr) return false;
    a.Kind = TVellumAttrSelectorKind::PseudoClass;
    a.NamespaceId = EmptyNameId();
    if (t->Kind == kCssIdent) {
      const std::string name = t->IdentName();
      if (!InValueList(name, kPlainPseudoClasses, ';')) return false;
      a.NameId = InternStringId(name);
      i_ += 2;
      return true;
    }
    if (t->Kind != kCssFunctionComponent) return false;
    const std::string name = LowerCaseAscii(t->Text);
    const TVellumCssTokenSpan args = t->Children;
    a.NameId = InternStringId(name);
    if (name == "nth-child" || name == "nth-last-child") {
      // Splits "2n+1 of .a" at the word "of": the tokens before it give the An+B part, those after
      // it the selector list. Without "of" the index ends at args.size(), so all arguments go to
      // ParseAnPlusB and SelectorList stays null.
      size_t of = 0;
      while (of < args.size() && IdentText(args[of].get()) != "of") ++of;
      if (of < args.size()) {
        a.SelectorList = std::make_unique<TVellumSelectorList>(ParseSelectorList(
            args.subspan(of + 1),
            {TVellumSelectorListFlag::slForgiving, TVellumSelectorListFlag::slNoPseudoElements},
            quirks_));
      }
      if (!ParseAnPlusB(TokensToText(args.first(of)), a.NthA, a.NthB)) return false;
    } else if (name == "nth-of-type" || name == "nth-last-of-type") {
      if (!ParseAnPlusB(TokensToText(args), a.NthA, a.NthB)) return false;
    } else if (name == "is") {
      // Parsed forgivingly: bad parts are skipped, and even a list left empty keeps the
      // pseudo-class valid.
      a.SelectorList = std::make_unique<TVellumSelectorList>(ParseSelectorList(
          args, {TVellumSelectorListFlag::slForgiving, TVellumSelectorListFlag::slNoPseudoElements},
          quirks_));
    } else if (name == "not") {
      // Not forgiving, unlike is(): one bad part empties the list, and an empty list makes the
      // whole selector invalid.
      a.SelectorList = std::make_unique<TVellumSelectorList>(
          ParseSelectorList(args, {TVellumSelectorListFlag::slNoPseudoElements}, quirks_));
      if (a.SelectorList->empty()) return false;
    } else if (name == "lang") {
      a.Value = TokensToText(args);
    } else {
      return false;
    }
    // Passes the colon and the function token, whose arguments are its children.
    i_ += 2;
    return true;
  }

  // ":before", ":after", "::before", "::after".
  bool PseudoElement(Attr& a) {
    // The second colon is optional, which covers both spellings; i_ moves only after the name is
    // accepted.
    if (DelimChar(At(i_)) != ':') return false;
    size_t at = i_ + 1;
    if (DelimChar(At(at)) == ':') ++at;
    const std::string name = IdentText(At(at));
    if (name != "before" && name != "after") return false;
    a.Kind = TVellumAttrSelectorKind::PseudoElement;
    a.NamespaceId = EmptyNameId();
    a.NameId = InternStringId(name);
    i_ = at + 1;
    return true;
  }

  // The contents of a "[" block.
  bool Attribute(TVellumCssTokenSpan b, Attr& a) const {
    size_t i = 0;
    SkipWhitespaceTokens(b, i);
    const auto at = [&](size_t k) { return k < b.size() ? b[k].get() : nullptr; };
    int32_t ns = EmptyNameId();
    const TVellumCssToken* name = nullptr;
    // A '|' counts as a namespace separator only when an identifier follows it. In "[lang|=en]"
    // the token after '|' is '=', so lang is read as the attribute name and "|=" is left for the
    // operator below.
    if (DelimChar(at(i)) == '|' && at(i + 1) && at(i + 1)->Kind == kCssIdent) {
      name = at(i + 1);
      i += 2;
    } else if (IsNameOrStar(at(i)) && DelimChar(at(i + 1)) == '|' && at(i + 2) &&
               at(i + 2)->Kind == kCssIdent) {
      ns = InternStringId(at(i)->Kind == '*' ? "*" : at(i)->Text);
      name = at(i + 2);
      i += 3;
    } else if (at(i) && at(i)->Kind == kCssIdent) {
      name = at(i);  // a prefix without a name after it is given up
      ++i;
    }
    if (name == nullptr) return false;
    const std::string attribute = LowerCaseAscii(name->Text);
    a.Kind = TVellumAttrSelectorKind::Attribute;
    a.NamespaceId = ns;
    a.NameId = InternStringId(attribute);
    SkipWhitespaceTokens(b, i);
    // A bare name tests presence: operator 0, distinct from the default -1 of conditions that are
    // not attributes.
    if (i >= b.size()) {
      a.Operator = 0;
      return true;
    }
    const char c = DelimChar(at(i));
    if (c == '=') {
      a.Operator = '=';
      ++i;
    } else if ((c == '~' || c == '|' || c == '^' || c == '$' || c == '*') &&
               DelimChar(at(i + 1)) == '=') {
      a.Operator = c;
      i += 2;
    } else {
      return false;
    }
    SkipWhitespaceTokens(b, i);
    const TVellumCssToken* value = at(i);
    // Values must be a string or an identifier, so an unquoted number as in "[x=1]" is rejected.
    if (value == nullptr || (value->Kind != kCssString && value->Kind != kCssIdent)) return false;
    ++i;
    SkipWhitespaceTokens(b, i);
    // The attribute's own default comes first, then an "i" or "s" modifier overrides it; so
    // [type=a s] compares exactly although type is in the list.
    bool insensitive = InValueList(attribute, kCaseInsensitiveAttributes, ';');
    if (const TVellumCssToken* modifier = at(i)) {
      const std::string m = IdentText(modifier);
      if (m == "i") {
        insensitive = true;
      } else if (m == "s") {
        insensitive = false;
      } else {
        return false;
      }
      ++i;
      SkipWhitespaceTokens(b, i);
      if (i < b.size()) return false;
    }
    a.CaseInsensitive = insensitive ? 1 : 0;
    // A value compared without case is stored already folded, so only the element's side is left
    // to fold.
    a.Value = insensitive ? LowerCaseAscii(value->Text) : value->Text;
    return true;
  }

  // A view, so the tokens must outlive the parser. The finished chain does not depend on them: it
  // holds copied text and interned ids.
  TVellumCssTokenSpan t_;
  CssQuirks quirks_;
  size_t i_ = 0;
};

}  // namespace

TVellumCssSelector::TVellumCssSelector() = default;

// Each step takes Left out of a link before that link is deleted, so the link's own destructor
// finds nothing more to unlink.
TVellumCssSelector::~TVellumCssSelector() {
  // Unlink the chain iteratively, so a long chain never recurses.
  std::unique_ptr<TVellumCssSelector> left = std::move(Left);
  while (left) left = std::move(left->Left);
}

// An earlier component outweighs any count in a later one: one id against twelve classes gives 1,
// from B alone.
int32_t CompareSpecificity(const TVellumSpecificity& x, const TVellumSpecificity& y) {
  if (x.A != y.A) return x.A - y.A;
  if (x.B != y.B) return x.B - y.B;
  if (x.C != y.C) return x.C - y.C;
  return x.D - y.D;
}

TVellumSelectorList ParseSelectorList(TVellumCssTokenSpan tokens, TVellumSelectorListFlags flags,
                                      CssQuirks quirks) {
  TVellumSelectorList list;
  for (const TVellumCssTokenSpan part : SplitTokensByComma(tokens)) {
    auto selector = SelectorParser(part, quirks).Complex();
    // The check sees only this chain's own conditions; nested lists were parsed with the same flag
    // and have been filtered already. A selector reset here is then treated like any other bad
    // part.
    if (selector && flags.contains(TVellumSelectorListFlag::slNoPseudoElements) &&
        SelectorHasKind(*selector, TVellumAttrSelectorKind::PseudoElement, {})) {
      selector.reset();
    }
    // For ".a, #1, .b" the forgiving flag leaves .a and .b; without it the result is empty, which
    // is how callers learn of the failure.
    if (!selector) {
      if (flags.contains(TVellumSelectorListFlag::slForgiving)) continue;
      list.clear();
      return list;
    }
    list.push_back(std::move(selector));
  }
  return list;
}

// Works in two walks: the first sums the whole chain, the second hands out the sums and subtracts
// each compound as it is passed. For "ul li.a #x" the root gets (0,1,1,2), the li.a link (0,0,1,2)
// and the ul link (0,0,0,1). Every link needs a Right, which the parser guarantees.
void ComputeSpecificity(TVellumCssSelector& selector) {
  // Over the chain from the leftmost compound; nested lists add nothing.
  TVellumSpecificity total;
  for (const TVellumCssSelector* s = &selector; s != nullptr; s = s->Left.get()) {
    if (s->Right->TagId != StarNameId()) ++total.D;
    for (const auto& c : s->Right->Conditions) {
      if (c.Kind == TVellumAttrSelectorKind::Id) {
        ++total.B;
      } else {
        // Pseudo-classes such as is() and not() land here too and count one each, whatever their
        // lists contain.
        ++total.C;
      }
    }
  }
  // Each link holds its own total: the link and everything to its left.
  for (TVellumCssSelector* s = &selector; s != nullptr; s = s->Left.get()) {
    s->Specificity = total;
    // The leftmost link has no successor that would need a reduced total.
    if (s->Left) {
      if (s->Right->TagId != StarNameId()) --total.D;
      for (const auto& c : s->Right->Conditions) {
        if (c.Kind == TVellumAttrSelectorKind::Id) {
          --total.B;
        } else {
          --total.C;
        }
      }
    }
  }
}

// Does not enter the lists of is(), not() or "of S"; only the chain's own conditions count.
bool SelectorHasKind(const TVellumCssSelector& selector, TVellumAttrSelectorKind kind,
                     std::string_view name) {
  for (const TVellumCssSelector* s = &selector; s != nullptr; s = s->Left.get()) {
    for (const auto& c : s->Right->Conditions) {
      if (c.Kind == kind && (name.empty() || SameTextAscii(StringIdName(c.NameId), name))) {
        return true;
      }
    }
  }
  return false;
}

namespace {

// Declared ahead because the two functions call each other: a selector holds lists, and a list
// holds selectors.
bool ReadsSiblingsAt(const TVellumCssSelector& selector, int depth);

bool ListReadsSiblings(const TVellumSelectorList& list, int depth) {
  for (const auto& s : list) {
    if (ReadsSiblingsAt(*s, depth)) return true;
  }
  return false;
}

bool ReadsSiblingsAt(const TVellumCssSelector& selector, int depth) {
  // Nested lists are bounded by the parser's nesting; past this depth the
  // answer is the careful one.
  if (depth > kMaxSelectorCompounds) return true;
  for (const TVellumCssSelector* s = &selector; s != nullptr; s = s->Left.get()) {
    // The leftmost link's Combinator joins nothing, so it is read only where Left exists.
    if (s->Left && (s->Combinator == TVellumCssSelector::kNextSibling ||
                    s->Combinator == TVellumCssSelector::kSubsequentSibling)) {
      return true;
    }
    for (const auto& c : s->Right->Conditions) {
      if (c.Kind == TVellumAttrSelectorKind::PseudoClass) {
        // Compares interned ids with the vsid_ constants, so it relies on the string table giving
        // these names those fixed ids. A position pseudo-class added to the parser needs a case
        // here, or its selectors are reported as not reading siblings.
        switch (c.NameId) {
          case vsid_first_child:
          case vsid_last_child:
          case vsid_only_child:
          case vsid_first_of_type:
          case vsid_last_of_type:
          case vsid_only_of_type:
          case vsid_nth_child:
          case vsid_nth_last_child:
          case vsid_nth_of_type:
          case vsid_nth_last_of_type:
            return true;
          default:
            break;
        }
      }
      if (c.SelectorList && ListReadsSiblings(*c.SelectorList, depth + 1)) return true;
    }
  }
  return false;
}

// Visits compounds from right to left and appends without removing duplicates: "#a #a" adds the id
// twice.
void CollectTestsAt(const TVellumCssSelector& selector, std::vector<int32_t>& ids,
                    std::vector<int32_t>& attribute_names, int depth) {
  // Deeper than this the selector reads siblings by the answer above, and
  // its tests are not needed.
  if (depth > kMaxSelectorCompounds) return;
  for (const TVellumCssSelector* s = &selector; s != nullptr; s = s->Left.get()) {
    for (const auto& c : s->Right->Conditions) {
      if (c.Kind == TVellumAttrSelectorKind::Id) ids.push_back(c.NameId);
      if (c.Kind == TVellumAttrSelectorKind::Attribute) attribute_names.push_back(c.NameId);
      // A test inside not() or is() affects the match as much as an outer one, so ":not(#x)" adds
      // x as well.
      if (c.SelectorList) {
        for (const auto& inner : *c.SelectorList) {
          CollectTestsAt(*inner, ids, attribute_names, depth + 1);
        }
      }
    }
  }
}

}  // namespace

bool SelectorReadsSiblings(const TVellumCssSelector& selector) {
  return ReadsSiblingsAt(selector, 0);
}

// Complete only together with SelectorReadsSiblings: where lists nest too deep this stops
// collecting, and that function answers true for the same selector.
void CollectSelectorTests(const TVellumCssSelector& selector, std::vector<int32_t>& ids,
                          std::vector<int32_t>& attribute_names) {
  CollectTestsAt(selector, ids, attribute_names, 0);
}

}  // namespace orvelle
