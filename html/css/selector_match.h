#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/css/selector.h"

namespace orvelle {

// Match flags; 0 means no match.
inline constexpr int32_t kMatchYes = 0x01;
inline constexpr int32_t kMatchDynamic = 0x02;  // a pseudo-class was assumed, or matched on one
inline constexpr int32_t kMatchBefore = 0x10;   // the compound carries ::before
inline constexpr int32_t kMatchAfter = 0x20;    // the compound carries ::after

enum class CssPseudoClasses : bool { Assume, Test };

// What selector matching needs of an element. The document layer's elements
// implement it; tests use a small fake tree.
class TVellumSelectorElement {
 public:
  virtual ~TVellumSelectorElement() = default;

  // The tag identifier (-tag-before / -tag-after for generated content).
  virtual int32_t SelectorTagId() const = 0;
  // The identifier of the id attribute; -1 when there is none.
  virtual int32_t SelectorIdAtom() const = 0;
  virtual bool HasClassId(int32_t id) const = 0;
  // The attribute named Name (lower-case), or nullptr.
  virtual const std::string* FindAttribute(std::string_view name) const = 0;
  virtual const TVellumSelectorElement* SelectorParent() const = 0;
  // The element siblings before and after it; text runs are skipped.
  virtual const TVellumSelectorElement* PreviousSiblingElement() const = 0;
  virtual const TVellumSelectorElement* NextSiblingElement() const = 0;
  // The element's current pseudo-class set (hover, active, focus, ...).
  virtual bool HasPseudoClass(int32_t id) const = 0;
  virtual bool MatchesLang(std::string_view lang) const = 0;
};

// The combinator steps, each answering the element that matched Selector
// (with its flags in Result), or nullptr.
// The nearest ancestor of Element matching Selector.
const TVellumSelectorElement* FindAncestorMatch(const TVellumSelectorElement& element,
                                                const TVellumCssSelector& selector,
                                                CssPseudoClasses pseudo, int32_t& result);
// The element sibling just before Element, when it matches.
const TVellumSelectorElement* FindAdjacentSiblingMatch(const TVellumSelectorElement& element,
                                                       const TVellumCssSelector& selector,
                                                       CssPseudoClasses pseudo, int32_t& result);
// The first element sibling before Element (in document order) that matches.
const TVellumSelectorElement* FindSiblingMatch(const TVellumSelectorElement& element,
                                               const TVellumCssSelector& selector,
                                               CssPseudoClasses pseudo, int32_t& result);

enum class NthFrom : bool { Start, End };
// The an+b position test of Child among its element siblings: generated
// content is not counted; with Of (non-empty) only siblings matching it
// count, with OfType only those of Child's tag. False without a parent and
// when Child itself does not count.
bool MatchNthChild(const TVellumSelectorElement& child, int32_t a, int32_t b,
                   const TVellumSelectorList* of, bool of_type, NthFrom from);
// True when no other counted sibling exists.
bool MatchOnlyChild(const TVellumSelectorElement& child, bool of_type);

// Remembers the results of ancestor searches (descendant combinators) for one
// pass of matching over a tree that does not change meanwhile: not its
// elements, attributes nor pseudo-class state. Matching every element of a
// tree with one cache takes time per element that does not grow with the
// tree's depth. Clear it (or drop it) when the tree changes.
class TVellumSelectorMatchCache {
 public:
  void Clear() {
    slots_.clear();
    used_ = 0;
    walked_.clear();
  }
  size_t Size() const { return used_; }

  // The stored answer of the ancestor search for Selector above Element: the
  // match flags, or a failure (0 or less).
  const int32_t* Find(const TVellumCssSelector* selector, const TVellumSelectorElement* element,
                      CssPseudoClasses pseudo) const;
  void Store(const TVellumCssSelector* selector, const TVellumSelectorElement* element,
             CssPseudoClasses pseudo, int32_t result);
  // Working space of the searches.
  std::vector<const TVellumSelectorElement*>& Walked() { return walked_; }

 private:
  // Open addressing with linear probing; a null Selector marks a free slot.
  struct Slot {
    const TVellumCssSelector* Selector = nullptr;
    const TVellumSelectorElement* Element = nullptr;
    int32_t Pseudo = 0;
    int32_t Result = 0;
  };
  size_t SlotOf(const TVellumCssSelector* selector, const TVellumSelectorElement* element,
                int32_t pseudo) const;

  std::vector<Slot> slots_;
  size_t used_ = 0;
  std::vector<const TVellumSelectorElement*> walked_;  // scratch of the searches
};

// The subject compound first, then the combinator towards Left. A
// combinator other than the four known ones never matches. Failed searches
// are not repeated where they cannot succeed, so a chain of descendant
// combinators costs time linear in the depth; with a cache, ancestor
// searches are shared between the elements of one pass.
int32_t MatchSelector(const TVellumSelectorElement& element, const TVellumCssSelector& selector,
                      CssPseudoClasses pseudo, TVellumSelectorMatchCache* cache = nullptr);
int32_t MatchCompound(const TVellumSelectorElement& element,
                      const TVellumCompoundSelector& compound, CssPseudoClasses pseudo);
// The first non-zero result over the list; 0 when none matches.
int32_t MatchSelectorList(const TVellumSelectorElement& element, const TVellumSelectorList& list,
                          CssPseudoClasses pseudo);

}  // namespace orvelle
