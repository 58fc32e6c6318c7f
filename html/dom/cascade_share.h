#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "html/css/style.h"

namespace orvelle {

class TVellumHtmlTag;
class TVellumStylesheet;

// One class of look-alike elements in a walk (see TVellumCascadeShare).
struct TVellumCascadeClass {
  // The element that matched for the class, and the used selectors its
  // matching added (positions in its list).
  const TVellumHtmlTag* First = nullptr;
  uint32_t UsedBegin = 0;
  uint32_t UsedEnd = 0;
  // Set when no candidate was element-local: later members take the matches.
  bool Shareable = false;
  // Set when First's declared style held only shared values before and
  // after matching, and no counter property: a later member whose declared
  // style equals Before takes First's whole declared style.
  bool WholeStyle = false;
  TVellumStyle Before;
};

// Cascade results shared between look-alike elements during one walk of a
// sheet over the tree (a full style pass).
//
// Two elements are look-alikes for a sheet when they have the same tag,
// class list and pseudo-class state, the same values of every attribute a
// condition of the sheet tests, the same id when the sheet tests that id,
// and parents that are look-alikes themselves (the root's parent: none).
// Every selector that neither reads siblings nor styles a pseudo-element
// (TVellumCssSelector::ElementLocal) reads only these, along the element and
// its ancestors, so it answers the same for both. Look-alikes also get the
// same candidate selectors from the sheet's index; when none of them is
// element-local, the later element takes the first one's matches (and its
// declared values) instead of matching again.
//
// Each look-alike class is an integer: the class of the parent is part of
// an element's key, so the walk carries the parent's class down.
class TVellumCascadeShare {
 public:
  // No class: the walk shares nothing below (too many classes).
  static constexpr int32_t kNoClass = -2;
  // The parent class of the root: it has none.
  static constexpr int32_t kRootParent = -1;
  // Classes per walk; past it elements match on their own.
  static constexpr size_t kMaxClasses = 1 << 16;

  // Starts a walk of Sheet (which must be indexed); End finishes it.
  void Begin(const TVellumStylesheet& sheet);
  void End();
  bool Walks(const TVellumStylesheet& sheet) const { return sheet_ == &sheet; }

  int32_t ParentClass() const { return parent_class_; }
  void SetParentClass(int32_t id) { parent_class_ = id; }

  // The class of Element, a child of an element of class ParentClass();
  // Fresh is set when Element is its first member. kNoClass when the parent
  // has none or the table is full.
  int32_t ClassOf(const TVellumHtmlTag& element, bool& fresh);
  TVellumCascadeClass& At(int32_t id) { return classes_[static_cast<size_t>(id)]; }

 private:
  // Open addressing over the classes, at most half full; a slot holds its
  // class's key hash and place in keys_, so probing reads no class.
  struct TSlot {
    uint64_t Hash = 0;
    uint32_t KeyBegin = 0;
    uint32_t KeyLength = 0;
    int32_t ClassPlusOne = 0;  // 0: free
  };
  void AppendText(const std::string& text);
  bool SameKey(const TSlot& slot) const;

  const TVellumStylesheet* sheet_ = nullptr;
  int32_t parent_class_ = kRootParent;
  // The key being looked up, and the keys of all classes one after another.
  std::vector<int32_t> key_;
  std::vector<int32_t> keys_;
  std::vector<TSlot> slots_;
  // A deque: a class stays in place while later ones are added.
  std::deque<TVellumCascadeClass> classes_;
};

}  // namespace orvelle
