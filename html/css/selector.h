#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/css/css_token.h"
#include "security/runtime/enum_set.h"

namespace orvelle {

class TVellumStyle;
class TVellumMediaQueryListList;
class TVellumCssSelector;

// A selector list; the selectors are owned.
using TVellumSelectorList = std::vector<std::unique_ptr<TVellumCssSelector>>;

// A complex selector may hold at most this many compounds; a longer one is
// invalid, which bounds every walk along Left.
inline constexpr int kMaxSelectorCompounds = 64;

// Four components, most significant first. A is always 0; B counts ids; C
// classes, attributes, pseudo-classes and pseudo-elements; D type selectors.
struct TVellumSpecificity {
  int32_t A = 0;
  int32_t B = 0;
  int32_t C = 0;
  int32_t D = 0;
  bool operator==(const TVellumSpecificity&) const = default;
};

// The signed difference of the first differing component; 0 when equal.
int32_t CompareSpecificity(const TVellumSpecificity& x, const TVellumSpecificity& y);

// What one condition of a compound tests.
enum class TVellumAttrSelectorKind : uint8_t { Class, Id, Attribute, PseudoClass, PseudoElement };

// One condition of a compound.
struct TVellumAttrSelector {
  TVellumAttrSelectorKind Kind = TVellumAttrSelectorKind::Class;
  int32_t NamespaceId = 0;  // attributes: the namespace prefix; else the empty name
  int32_t NameId = 0;
  std::string Value;      // class or id as written, attribute value, lang() argument
  int32_t Operator = -1;  // attributes: 0 presence, or = ~ | ^ $ * as character codes
  uint8_t CaseInsensitive = 0;
  std::unique_ptr<TVellumSelectorList> SelectorList;  // is(), not(), "of S"
  int32_t NthA = 0;
  int32_t NthB = 0;
};

struct TVellumCompoundSelector {
  int32_t NamespaceId = 0;  // ignored by matching
  int32_t TagId = 0;        // StarNameId() for "*" or no type name
  std::vector<TVellumAttrSelector> Conditions;
};

// One link of a complex selector, read right to left: Right is the compound
// at this position, Left everything before the combinator.
class TVellumCssSelector {
 public:
  static constexpr int32_t kDescendant = ' ';
  static constexpr int32_t kChild = '>';
  static constexpr int32_t kNextSibling = '+';
  static constexpr int32_t kSubsequentSibling = '~';

  TVellumSpecificity Specificity;
  int32_t Order = 0;
  std::unique_ptr<TVellumCssSelector> Left;
  std::unique_ptr<TVellumCompoundSelector> Right;
  int32_t Combinator = kDescendant;
  TVellumStyle* Style = nullptr;               // the rule's declarations; not owned
  TVellumMediaQueryListList* Media = nullptr;  // the rule's media conditions; not owned
  // Set by the sheet's index: what the selector answers for one element says
  // nothing of a look-alike elsewhere, since it reads siblings or positions
  // among them (anywhere in the chain) or styles a pseudo-element.
  bool ElementLocal = false;

  TVellumCssSelector();
  ~TVellumCssSelector();
};

// A match an element records.
struct TVellumUsedSelector {
  const TVellumCssSelector* Selector = nullptr;
  uint8_t Applied = 0;

  static TVellumUsedSelector Create(const TVellumCssSelector* selector, bool applied) {
    return TVellumUsedSelector{selector, static_cast<uint8_t>(applied ? 1 : 0)};
  }
};

// Flags of ParseSelectorList, a set over these bits.
enum class TVellumSelectorListFlag : uint8_t {
  slForgiving,         // a bad part is skipped, not fatal
  slNoPseudoElements,  // a part with a pseudo-element is dropped
};
using TVellumSelectorListFlags = TEnumSet<TVellumSelectorListFlag, uint8_t>;

enum class CssQuirks : bool { No, Yes };

// The selectors of a rule prelude (component values, white space kept).
// Without the forgiving flag one bad part empties the list.
TVellumSelectorList ParseSelectorList(TVellumCssTokenSpan tokens, TVellumSelectorListFlags flags,
                                      CssQuirks quirks);

// Fills the Specificity of a freshly parsed chain.
void ComputeSpecificity(TVellumCssSelector& selector);

// True when a condition of the chain has Kind and, when Name is not empty,
// that name (ASCII case ignored).
bool SelectorHasKind(const TVellumCssSelector& selector, TVellumAttrSelectorKind kind,
                     std::string_view name);

// True when matching the chain reads an element's siblings: a sibling
// combinator or a position pseudo-class (:first-child, :nth-of-type(), ...)
// anywhere in it, nested selector lists included.
bool SelectorReadsSiblings(const TVellumCssSelector& selector);

// Appends the ids (interned) and the attribute names (interned) that some
// condition of the chain tests, nested selector lists included.
void CollectSelectorTests(const TVellumCssSelector& selector, std::vector<int32_t>& ids,
                          std::vector<int32_t>& attribute_names);

}  // namespace orvelle
