#pragma once

// Node enumerations: a small record describing a walk over a tree's nodes,
// usable as a C++ range:
//   for (PArborNode node : tree.SelectedNodes()) ...

#include <cstdint>
#include <iterator>

#include "widgets/tree/tree_types.h"

namespace orvelle {

enum class TNodeEnumerationMode : uint8_t {
  All = 0,
  Checked = 1,
  Children = 2,
  Initialized = 3,
  Leaves = 4,
  Level = 5,
  NoInit = 6,
  Selected = 7,
  Selected2 = 8,
  Visible = 9,
  VisibleChildren = 10,
  VisibleChildrenNoInit = 11,
  VisibleNoInit = 12,
};

struct TNodeEnumeration;

// The enumerator: Current is nil before the first step; once MoveNext has
// answered false it keeps answering false without walking again.
struct TNodeEnumerator {
  PArborNode Current = nullptr;
  bool CanMoveNext = true;
  const TNodeEnumeration* Enumeration = nullptr;

  bool MoveNext();
};

struct TNodeEnumeration {
  // Any value outside the enumeration yields no node.
  TNodeEnumerationMode Mode = TNodeEnumerationMode::All;
  TBaseArborTree* Tree = nullptr;
  TChildrenAbove ConsiderChildrenAbove = TChildrenAbove::caIgnore;
  PArborNode Node = nullptr;
  uint32_t NodeLevel = 0;
  TCheckState CheckState = TCheckState::csUncheckedNormal;
  TFilteredNodes IncludeFiltered = TFilteredNodes::fnSkip;

  // The enumeration must outlive the loop.
  TNodeEnumerator GetEnumerator() const { return TNodeEnumerator{nullptr, true, this}; }
  // The node after Node in this walk (the first for nil); nil at the end.
  PArborNode GetNext(PArborNode node) const;

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = PArborNode;
    using difference_type = std::ptrdiff_t;
    using pointer = const PArborNode*;
    using reference = PArborNode;

    iterator() = default;
    explicit iterator(const TNodeEnumeration* e) : enumerator_{nullptr, true, e} {
      enumerator_.MoveNext();
    }
    PArborNode operator*() const { return enumerator_.Current; }
    iterator& operator++() {
      enumerator_.MoveNext();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& a, const iterator& b) {
      return a.enumerator_.Current == b.enumerator_.Current;
    }

   private:
    TNodeEnumerator enumerator_{nullptr, false, nullptr};
  };

  iterator begin() const { return iterator(this); }
  iterator end() const { return iterator(); }
};

}  // namespace orvelle
