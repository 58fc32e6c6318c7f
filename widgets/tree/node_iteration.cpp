// Walking the nodes: depth-first, children-above, display order and by kind,
// each in an initialising and a non-initialising form.

#include "widgets/tree/base_tree.h"

namespace orvelle {

namespace {

// Moves from node to node in one of two orders: parent first, or children first when
// toChildrenAbove is set and the caller passes caConsider. For A(B, C), D these are A B C D and B
// C A D. The plain walks follow the structure; the visible ones enter open nodes only and leave
// out hidden rows, using shared step functions. The NoInit forms read just the nodes that exist
// and run no handler, while the others may initialise nodes and create children. The walks by kind
// test nodes found by the plain walks, and the enumerations only record a choice of walk.
bool Shown(PArborNode n) {
  return n->States.contains(TArborNodeState::vsVisible);
}

}  // namespace

// caIgnore forces the parent-first order whatever the option says, as FullExpand needs it.
bool TBaseArborTree::WalksChildrenAbove(TChildrenAbove childrenAbove) const {
  return childrenAbove == TChildrenAbove::caConsider &&
         options_->PaintOptions().contains(TArborPaintOption::toChildrenAbove);
}

bool TBaseArborTree::PassesFilter(PArborNode node, TFilteredNodes filtered) const {
  return filtered == TFilteredNodes::fnInclude || !IsFilteredOut(node);
}

// ---- First, next, previous, last ----------------------------------------------

PArborNode TBaseArborTree::GetFirst(TChildrenAbove childrenAbove) {
  PArborNode result = root_->FirstChild;
  if (result == nullptr) return nullptr;
  EnsureInitialized(result);
  // A parent comes after its children in this order, so the first node is the deepest first child.
  if (WalksChildrenAbove(childrenAbove)) {
    while (true) {
      // Children may not exist yet, so they are created before an empty FirstChild is taken to
      // mean a leaf.
      EnsureChildrenCreated(result);
      if (result->FirstChild == nullptr) break;
      result = result->FirstChild;
      EnsureInitialized(result);
    }
  }
  return result;
}

// A node whose children are not created yet counts as a leaf, so with children above the result
// may differ from that of GetFirst.
PArborNode TBaseArborTree::GetFirstNoInit(TChildrenAbove childrenAbove) const {
  PArborNode result = root_->FirstChild;
  if (result != nullptr && WalksChildrenAbove(childrenAbove)) {
    while (result->FirstChild != nullptr) result = result->FirstChild;
  }
  return result;
}

// For A(B, C), D in parent-first order, A is followed by B and C by D. With children above, B is
// followed by C and C by A, as the parent's turn comes when no sibling is left.
PArborNode TBaseArborTree::GetNext(PArborNode node, TChildrenAbove childrenAbove) {
  if (node == nullptr || node == root_) return nullptr;
  PArborNode result = nullptr;
  if (WalksChildrenAbove(childrenAbove)) {
    if (node->NextSibling != nullptr) {
      result = node->NextSibling;
      EnsureInitialized(result);
      while (true) {
        EnsureChildrenCreated(result);
        if (result->FirstChild == nullptr) break;
        result = result->FirstChild;
        EnsureInitialized(result);
      }
      return result;
    }
    result = node->Parent == root_ ? nullptr : node->Parent;
  } else {
    // InitNode may set vsHasChildren, which EnsureChildrenCreated tests, so the order of these two
    // calls matters.
    EnsureInitialized(node);
    EnsureChildrenCreated(node);
    if (node->FirstChild != nullptr) {
      result = node->FirstChild;
    } else {
      // Climbs until a level has a next sibling. Reaching the root means that node was the last
      // one, and the result stays null.
      for (PArborNode run = node; run != root_; run = run->Parent) {
        if (run->NextSibling != nullptr) {
          result = run->NextSibling;
          break;
        }
      }
    }
  }
  EnsureInitialized(result);
  return result;
}

// Same orders as GetNext. As it creates nothing, loops such as SetEveryNodeHeight can cross the
// tree without filling it.
PArborNode TBaseArborTree::GetNextNoInit(PArborNode node, TChildrenAbove childrenAbove) const {
  if (node == nullptr || node == root_) return nullptr;
  if (WalksChildrenAbove(childrenAbove)) {
    if (node->NextSibling != nullptr) {
      PArborNode result = node->NextSibling;
      while (result->FirstChild != nullptr) result = result->FirstChild;
      return result;
    }
    return node->Parent == root_ ? nullptr : node->Parent;
  }
  if (node->FirstChild != nullptr) return node->FirstChild;
  for (PArborNode run = node; run != root_; run = run->Parent) {
    if (run->NextSibling != nullptr) return run->NextSibling;
  }
  return nullptr;
}

// Reverses GetNext. With children above, the node before a parent is its last child; for a leaf it
// is the previous sibling of the node or of the nearest ancestor that has one.
PArborNode TBaseArborTree::GetPrevious(PArborNode node, TChildrenAbove childrenAbove) {
  if (node == nullptr || node == root_) return nullptr;
  PArborNode result = nullptr;
  if (WalksChildrenAbove(childrenAbove)) {
    EnsureInitialized(node);
    EnsureChildrenCreated(node);
    if (node->LastChild != nullptr) {
      result = node->LastChild;
    } else {
      for (PArborNode run = node; run != root_; run = run->Parent) {
        if (run->PrevSibling != nullptr) {
          result = run->PrevSibling;
          break;
        }
      }
    }
  } else if (node->PrevSibling != nullptr) {
    // In parent-first order the node just before is the last descendant of the previous sibling.
    // GetLast gives null when that sibling has no children, and the sibling itself is then the
    // answer.
    result = GetLast(node->PrevSibling, TChildrenAbove::caIgnore);
    if (result == nullptr) result = node->PrevSibling;
  } else {
    result = node->Parent == root_ ? nullptr : node->Parent;
  }
  EnsureInitialized(result);
  return result;
}

// Children that are not created yet are passed by, so the result can be a parent where GetPrevious
// would give a descendant.
PArborNode TBaseArborTree::GetPreviousNoInit(PArborNode node, TChildrenAbove childrenAbove) const {
  if (node == nullptr || node == root_) return nullptr;
  if (WalksChildrenAbove(childrenAbove)) {
    if (node->LastChild != nullptr) return node->LastChild;
    for (PArborNode run = node; run != root_; run = run->Parent) {
      if (run->PrevSibling != nullptr) return run->PrevSibling;
    }
    return nullptr;
  }
  if (node->PrevSibling != nullptr) {
    PArborNode result = GetLastNoInit(node->PrevSibling, TChildrenAbove::caIgnore);
    return result != nullptr ? result : node->PrevSibling;
  }
  return node->Parent == root_ ? nullptr : node->Parent;
}

// Last node inside the subtree, or null without children; a null node stands for the whole tree.
// With children above it is the last child itself, as that child's descendants come earlier. In
// parent-first order it is the end of the chain of last children.
PArborNode TBaseArborTree::GetLast(PArborNode node, TChildrenAbove childrenAbove) {
  if (node == nullptr) node = root_;
  EnsureInitialized(node);
  EnsureChildrenCreated(node);
  if (WalksChildrenAbove(childrenAbove)) {
    EnsureInitialized(node->LastChild);
    return node->LastChild;
  }
  PArborNode result = nullptr;
  // run->LastChild is read after EnsureChildrenCreated, so children made in this pass continue the
  // chain.
  for (PArborNode run = node->LastChild; run != nullptr; run = run->LastChild) {
    EnsureInitialized(run);
    EnsureChildrenCreated(run);
    result = run;
  }
  return result;
}

// Branches that are not created yet end the chain early; apart from that the choice of node is the
// same as in GetLast.
PArborNode TBaseArborTree::GetLastNoInit(PArborNode node, TChildrenAbove childrenAbove) const {
  if (node == nullptr) node = root_;
  if (WalksChildrenAbove(childrenAbove)) {
    return node->LastChild;
  }
  PArborNode result = nullptr;
  for (PArborNode run = node->LastChild; run != nullptr; run = run->LastChild) result = run;
  return result;
}

// ---- Children and siblings --------------------------------------------------------

PArborNode TBaseArborTree::GetFirstChild(PArborNode node) {
  // Null stands for the root and so gives the first top-level node. Hidden children are returned
  // as well.
  if (node == nullptr) node = root_;
  EnsureInitialized(node);
  EnsureChildrenCreated(node);
  EnsureInitialized(node->FirstChild);
  return node->FirstChild;
}

// Can be null although vsHasChildren is set, as long as the children have not been created.
PArborNode TBaseArborTree::GetFirstChildNoInit(PArborNode node) const {
  if (node == nullptr) node = root_;
  return node->FirstChild;
}

PArborNode TBaseArborTree::GetLastChild(PArborNode node) {
  if (node == nullptr) node = root_;
  EnsureInitialized(node);
  EnsureChildrenCreated(node);
  EnsureInitialized(node->LastChild);
  return node->LastChild;
}

PArborNode TBaseArborTree::GetLastChildNoInit(PArborNode node) const {
  if (node == nullptr) node = root_;
  if (node != root_ && !node->States.contains(TArborNodeState::vsHasChildren)) return nullptr;
  return node->LastChild;
}

PArborNode TBaseArborTree::GetNextSibling(PArborNode node) {
  if (node == nullptr || node == root_) return nullptr;
  // Initialises the sibling, not node itself. A missing sibling is fine, since EnsureInitialized
  // ignores null.
  EnsureInitialized(node->NextSibling);
  return node->NextSibling;
}

PArborNode TBaseArborTree::GetNextSiblingNoInit(PArborNode node) const {
  if (node == nullptr || node == root_) return nullptr;
  return node->NextSibling;
}

PArborNode TBaseArborTree::GetPreviousSibling(PArborNode node) {
  if (node == nullptr || node == root_) return nullptr;
  EnsureInitialized(node->PrevSibling);
  return node->PrevSibling;
}

PArborNode TBaseArborTree::GetPreviousSiblingNoInit(PArborNode node) const {
  if (node == nullptr || node == root_) return nullptr;
  return node->PrevSibling;
}

// ---- Visible walks ------------------------------------------------------------------

PArborNode TBaseArborTree::GetVisibleParent(PArborNode node, TFilteredNodes filtered) const {
  // Returns the root, not null, when no ancestor is displayed, so callers compare with root_. The
  // root itself is not tested.
  if (node == nullptr || node == root_) return root_;
  PArborNode run = node->Parent;
  while (run != root_ && !(IsFullyVisible(run) && PassesFilter(run, filtered))) {
    run = run->Parent;
  }
  return run;
}

// Judges a child by its own mark and the filter; whether node is open or displayed is not checked.
PArborNode TBaseArborTree::GetFirstVisibleChild(PArborNode node, TFilteredNodes filtered) {
  PArborNode result = GetFirstChild(node);
  if (result != nullptr && !(Shown(result) && PassesFilter(result, filtered))) {
    result = GetNextVisibleSibling(result, filtered);
  }
  return result;
}

PArborNode TBaseArborTree::GetFirstVisibleChildNoInit(PArborNode node,
                                                      TFilteredNodes filtered) const {
  PArborNode result = GetFirstChildNoInit(node);
  if (result != nullptr && !(Shown(result) && PassesFilter(result, filtered))) {
    result = GetNextVisibleSiblingNoInit(result, filtered);
  }
  return result;
}

PArborNode TBaseArborTree::GetNextVisibleSibling(PArborNode node, TFilteredNodes filtered) {
  if (node == nullptr || node == root_) return nullptr;
  PArborNode run = node->NextSibling;
  while (run != nullptr) {
    // Initialised before the test, since InitNode can set vsFiltered and its handler can change
    // the marks.
    EnsureInitialized(run);
    if (Shown(run) && PassesFilter(run, filtered)) break;
    run = run->NextSibling;
  }
  return run;
}

// A sibling that is not initialised is judged by the marks it has now.
PArborNode TBaseArborTree::GetNextVisibleSiblingNoInit(PArborNode node,
                                                       TFilteredNodes filtered) const {
  if (node == nullptr || node == root_) return nullptr;
  PArborNode run = node->NextSibling;
  while (run != nullptr && !(Shown(run) && PassesFilter(run, filtered))) {
    run = run->NextSibling;
  }
  return run;
}

// Stays among the siblings: null means there is no suitable one in front, even if the parent has
// rows before it.
PArborNode TBaseArborTree::GetPreviousVisibleSibling(PArborNode node, TFilteredNodes filtered) {
  if (node == nullptr || node == root_) return nullptr;
  PArborNode run = node->PrevSibling;
  while (run != nullptr) {
    EnsureInitialized(run);
    if (Shown(run) && PassesFilter(run, filtered)) break;
    run = run->PrevSibling;
  }
  return run;
}

PArborNode TBaseArborTree::GetPreviousVisibleSiblingNoInit(PArborNode node,
                                                           TFilteredNodes filtered) const {
  if (node == nullptr || node == root_) return nullptr;
  PArborNode run = node->PrevSibling;
  while (run != nullptr && !(Shown(run) && PassesFilter(run, filtered))) {
    run = run->PrevSibling;
  }
  return run;
}

namespace {

// One step of the display-order walks, shared by the initialising and the
// non-initialising forms. Init is either a no-op or the tree's initialiser.
template <class InitFn, class CreateFn>
PArborNode NextVisibleStep(PArborNode root, PArborNode current, bool above, InitFn init,
                           CreateFn create) {
  // Tests vsVisible but not the filter. A filtered node can still have displayed children, so the
  // step has to return it and leaves the skipping to the callers.
  auto nextShownSibling = [&](PArborNode n) {
    PArborNode run = n->NextSibling;
    while (run != nullptr) {
      init(run);
      if (Shown(run)) return run;
      run = run->NextSibling;
    }
    return static_cast<PArborNode>(nullptr);
  };
  // The test for vsExpanded comes first, so no children are created for a closed node.
  auto firstShownChild = [&](PArborNode n) -> PArborNode {
    if (!n->States.contains(TArborNodeState::vsExpanded)) return nullptr;
    create(n);
    PArborNode c = n->FirstChild;
    if (c == nullptr) return nullptr;
    init(c);
    return Shown(c) ? c : nextShownSibling(c);
  };
  if (above) {
    // The root stands behind every row in this order, so nothing follows it.
    if (current == root) return nullptr;
    PArborNode s = nextShownSibling(current);
    if (s != nullptr) {
      // Goes down to the deepest first displayed child, which comes before its parents. In A,
      // B(C(D), E) with B and C open, the step from A leads to D.
      for (PArborNode c = firstShownChild(s); c != nullptr; c = firstShownChild(s)) s = c;
      return s;
    }
    return current->Parent == root ? nullptr : current->Parent;
  }
  if (PArborNode c = firstShownChild(current); c != nullptr) return c;
  // At the end of a branch the next row is the next displayed sibling of the node or of its
  // nearest ancestor that has one.
  for (PArborNode run = current; run != root; run = run->Parent) {
    if (PArborNode s = nextShownSibling(run); s != nullptr) return s;
  }
  return nullptr;
}

// The last displayed node inside Node's subtree (filtered nodes included).
template <class InitFn, class CreateFn>
PArborNode LastShownBelow(PArborNode node, InitFn init, CreateFn create) {
  // Follows the last displayed child of each open node. In B(C, D(E)) with B and D open the result
  // is E; with D closed it is D. Null means that no child is displayed, and the caller then uses
  // the node itself.
  PArborNode result = nullptr;
  PArborNode run = node;
  while (run->States.contains(TArborNodeState::vsExpanded)) {
    create(run);
    PArborNode c = run->LastChild;
    while (c != nullptr) {
      init(c);
      if (Shown(c)) break;
      c = c->PrevSibling;
    }
    if (c == nullptr) break;
    result = c;
    run = c;
  }
  return result;
}

// The reverse of NextVisibleStep, with filtered nodes returned in the same way. current must lie
// under root, because the climb through Parent ends there.
template <class InitFn, class CreateFn>
PArborNode PreviousVisibleStep(PArborNode root, PArborNode current, bool above, InitFn init,
                               CreateFn create) {
  auto prevShownSibling = [&](PArborNode n) {
    PArborNode run = n->PrevSibling;
    while (run != nullptr) {
      init(run);
      if (Shown(run)) return run;
      run = run->PrevSibling;
    }
    return static_cast<PArborNode>(nullptr);
  };
  if (above) {
    // With children above, the row before an open parent is its last displayed child; that child's
    // own descendants come earlier still.
    if (current->States.contains(TArborNodeState::vsExpanded)) {
      create(current);
      if (PArborNode c = current->LastChild; c != nullptr) {
        init(c);
        if (Shown(c)) return c;
        if (PArborNode p = prevShownSibling(c); p != nullptr) return p;
      }
    }
    for (PArborNode run = current; run != root; run = run->Parent) {
      if (PArborNode s = prevShownSibling(run); s != nullptr) return s;
    }
    return nullptr;
  }
  // In parent-first order the displayed branch of the previous sibling lies in between, so its
  // last row is taken. Without such a sibling the parent is the row before.
  if (PArborNode s = prevShownSibling(current); s != nullptr) {
    PArborNode last = LastShownBelow(s, init, create);
    return last != nullptr ? last : s;
  }
  return current->Parent == root ? nullptr : current->Parent;
}

}  // namespace

PArborNode TBaseArborTree::GetNextVisible(PArborNode node, TChildrenAbove childrenAbove) {
  if (node == nullptr || node == root_) return nullptr;
  const bool above = WalksChildrenAbove(childrenAbove);
  auto init = [this](PArborNode n) { EnsureInitialized(n); };
  auto create = [this](PArborNode n) { EnsureChildrenCreated(n); };
  // A node that is not displayed has no place in the order, so the walk starts from its nearest
  // displayed ancestor. From inside a closed parent it goes on with the row after that parent.
  PArborNode run = IsFullyVisible(node) ? node : GetVisibleParent(node, TFilteredNodes::fnInclude);
  // Steps over filtered nodes one at a time, which still reaches the displayed children below
  // them.
  do {
    run = NextVisibleStep(root_, run, above, init, create);
  } while (run != nullptr && IsFilteredOut(run));
  return run;
}

PArborNode TBaseArborTree::GetNextVisibleNoInit(PArborNode node,
                                                TChildrenAbove childrenAbove) const {
  if (node == nullptr || node == root_) return nullptr;
  const bool above = WalksChildrenAbove(childrenAbove);
  // With a no-op for both callbacks no handler runs. BuildPositionCache depends on this, as it may
  // run on the worker thread.
  auto none = [](PArborNode) {};
  PArborNode run = IsFullyVisible(node) ? node : GetVisibleParent(node, TFilteredNodes::fnInclude);
  do {
    run = NextVisibleStep(root_, run, above, none, none);
  } while (run != nullptr && IsFilteredOut(run));
  return run;
}

PArborNode TBaseArborTree::GetPreviousVisible(PArborNode node, TChildrenAbove childrenAbove) {
  if (node == nullptr || node == root_) return nullptr;
  const bool above = WalksChildrenAbove(childrenAbove);
  auto init = [this](PArborNode n) { EnsureInitialized(n); };
  auto create = [this](PArborNode n) { EnsureChildrenCreated(n); };
  PArborNode run;
  // A node that is not displayed is replaced by the last displayed row below its nearest displayed
  // ancestor. That row may already be the answer, so it is tested before any step is made.
  if (!IsFullyVisible(node)) {
    PArborNode parent = GetVisibleParent(node, TFilteredNodes::fnInclude);
    run = GetLastVisible(parent, childrenAbove, TFilteredNodes::fnInclude);
    // Nothing is displayed below parent, for instance because it is closed, so parent itself is
    // next; the root is no row and gives null.
    if (run == nullptr) run = parent == root_ ? nullptr : parent;
    if (run == nullptr || IsVisibleAndUnfiltered(run)) return run;
  } else {
    run = node;
  }
  do {
    run = PreviousVisibleStep(root_, run, above, init, create);
  } while (run != nullptr && !IsVisibleAndUnfiltered(run));
  return run;
}

// NodeTop adds up heights backwards with this walk; the search itself initialises nothing, also
// for a node that is not displayed.
PArborNode TBaseArborTree::GetPreviousVisibleNoInit(PArborNode node,
                                                    TChildrenAbove childrenAbove) const {
  if (node == nullptr || node == root_) return nullptr;
  const bool above = WalksChildrenAbove(childrenAbove);
  auto none = [](PArborNode) {};
  PArborNode run;
  if (!IsFullyVisible(node)) {
    PArborNode parent = GetVisibleParent(node, TFilteredNodes::fnInclude);
    run = GetLastVisibleNoInit(parent, childrenAbove, TFilteredNodes::fnInclude);
    if (run == nullptr) run = parent == root_ ? nullptr : parent;
    if (run == nullptr || IsVisibleAndUnfiltered(run)) return run;
  } else {
    run = node;
  }
  do {
    run = PreviousVisibleStep(root_, run, above, none, none);
  } while (run != nullptr && !IsVisibleAndUnfiltered(run));
  return run;
}

PArborNode TBaseArborTree::GetFirstVisible(PArborNode node, TChildrenAbove childrenAbove,
                                           TFilteredNodes filtered) {
  if (node == nullptr) node = root_;
  const bool above = WalksChildrenAbove(childrenAbove);
  PArborNode result = GetFirstChild(node);
  if (result == nullptr) return nullptr;
  if (above) {
    // The display order shows children first: descend to the deepest first row.
    while (IsFullyVisible(result) && result->States.contains(TArborNodeState::vsExpanded)) {
      PArborNode c = GetFirstVisibleChild(result, TFilteredNodes::fnInclude);
      if (c == nullptr) break;
      result = c;
    }
  }
  // The first child may be hidden or filtered out. The search then steps on in display order,
  // starting from a node that has a place in it.
  if (!IsFullyVisible(result) || !PassesFilter(result, filtered)) {
    PArborNode run =
        IsFullyVisible(result) ? result : GetVisibleParent(result, TFilteredNodes::fnInclude);
    auto init = [this](PArborNode n) { EnsureInitialized(n); };
    auto create = [this](PArborNode n) { EnsureChildrenCreated(n); };
    do {
      run = NextVisibleStep(root_, run, above, init, create);
    } while (run != nullptr && !PassesFilter(run, filtered));
    result = run;
  }
  return result;
}

// Gives the cache builder and the row lookups their starting row. An open node whose children are
// not created yet counts as a row without children.
PArborNode TBaseArborTree::GetFirstVisibleNoInit(PArborNode node, TChildrenAbove childrenAbove,
                                                 TFilteredNodes filtered) const {
  if (node == nullptr) node = root_;
  const bool above = WalksChildrenAbove(childrenAbove);
  PArborNode result = node->FirstChild;
  if (result == nullptr) return nullptr;
  if (above) {
    while (IsFullyVisible(result) && result->States.contains(TArborNodeState::vsExpanded)) {
      PArborNode c = GetFirstVisibleChildNoInit(result, TFilteredNodes::fnInclude);
      if (c == nullptr) break;
      result = c;
    }
  }
  if (!IsFullyVisible(result) || !PassesFilter(result, filtered)) {
    PArborNode run =
        IsFullyVisible(result) ? result : GetVisibleParent(result, TFilteredNodes::fnInclude);
    auto none = [](PArborNode) {};
    do {
      run = NextVisibleStep(root_, run, above, none, none);
    } while (run != nullptr && !PassesFilter(run, filtered));
    result = run;
  }
  return result;
}

// Searches without initialising and then initialises the result and its ancestors below node, so
// finding the last row does not create the whole tree.
PArborNode TBaseArborTree::GetLastVisible(PArborNode node, TChildrenAbove childrenAbove,
                                          TFilteredNodes filtered) {
  PArborNode result = GetLastVisibleNoInit(node, childrenAbove, filtered);
  if (result != nullptr) {
    PArborNode stop = node == nullptr ? root_ : node;
    for (PArborNode run = result; run != nullptr && run != stop && run != root_;
         run = run->Parent) {
      EnsureInitialized(run);
    }
  }
  return result;
}

// Starts at the last node of the structure and goes back to the first one that is displayed and
// passes the filter. Nodes in closed branches are visited on the way, so a large closed branch at
// the end costs time.
PArborNode TBaseArborTree::GetLastVisibleNoInit(PArborNode node, TChildrenAbove childrenAbove,
                                                TFilteredNodes filtered) const {
  PArborNode run = GetLastNoInit(node, childrenAbove);
  while (run != nullptr && run != node) {
    if (IsFullyVisible(run) && PassesFilter(run, filtered)) return run;
    run = GetPreviousNoInit(run, childrenAbove);
  }
  return nullptr;
}

// ---- Walks by kind ------------------------------------------------------------------------

PArborNode TBaseArborTree::GetFirstSelected(TChildrenAbove childrenAbove) {
  // Spares a walk through the whole tree when nothing is selected.
  if (selectionCount_ <= 0) return nullptr;
  return GetNextSelected(nullptr, childrenAbove);
}

// Null starts at the first node. Closed branches are searched too, and of the nodes visited only
// the match is initialised.
PArborNode TBaseArborTree::GetNextSelected(PArborNode node, TChildrenAbove childrenAbove) {
  if (selectionCount_ <= 0) return nullptr;
  PArborNode run =
      node == nullptr ? GetFirstNoInit(childrenAbove) : GetNextNoInit(node, childrenAbove);
  while (run != nullptr && !run->States.contains(TArborNodeState::vsSelected)) {
    run = GetNextNoInit(run, childrenAbove);
  }
  EnsureInitialized(run);
  return run;
}

// Compares the CheckState each node has now, initialised or not. Without a match the whole tree is
// walked and the result is null.
PArborNode TBaseArborTree::GetFirstChecked(TCheckState state, TChildrenAbove childrenAbove) {
  (void)childrenAbove;
  PArborNode run = GetFirstNoInit(TChildrenAbove::caIgnore);
  while (run != nullptr && run->CheckState != state)
    run = GetNextNoInit(run, TChildrenAbove::caIgnore);
  EnsureInitialized(run);
  return run;
}

// A null or root node starts the search from the beginning, where the plain walks return null.
PArborNode TBaseArborTree::GetNextChecked(PArborNode node, TCheckState state,
                                          TChildrenAbove childrenAbove) {
  if (node == nullptr || node == root_) return GetFirstChecked(state, childrenAbove);
  PArborNode run = GetNextNoInit(node, childrenAbove);
  while (run != nullptr && run->CheckState != state) {
    run = GetNextNoInit(run, childrenAbove);
  }
  EnsureInitialized(run);
  return run;
}

// Needs the NoInit walk: the other form would initialise each node just before the test, and so
// each would match.
PArborNode TBaseArborTree::GetFirstInitialized(TChildrenAbove childrenAbove) const {
  PArborNode run = GetFirstNoInit(childrenAbove);
  while (run != nullptr && !run->States.contains(TArborNodeState::vsInitialized)) {
    run = GetNextNoInit(run, childrenAbove);
  }
  return run;
}

// Null gives null here and does not start from the beginning, unlike in GetNextSelected.
PArborNode TBaseArborTree::GetNextInitialized(PArborNode node, TChildrenAbove childrenAbove) const {
  PArborNode run = GetNextNoInit(node, childrenAbove);
  while (run != nullptr && !run->States.contains(TArborNodeState::vsInitialized)) {
    run = GetNextNoInit(run, childrenAbove);
  }
  return run;
}

// A leaf is a node without vsHasChildren. InitNode may set that mark, so the initialising walk is
// needed, which also creates the children of the nodes it passes.
PArborNode TBaseArborTree::GetFirstLeaf() {
  PArborNode run = GetFirst(TChildrenAbove::caIgnore);
  while (run != nullptr && run->States.contains(TArborNodeState::vsHasChildren))
    run = GetNext(run, TChildrenAbove::caIgnore);
  return run;
}

// Starts behind node, which is not tested itself; null means that no leaf follows.
PArborNode TBaseArborTree::GetNextLeaf(PArborNode node) {
  PArborNode run = GetNext(node, TChildrenAbove::caIgnore);
  while (run != nullptr && run->States.contains(TArborNodeState::vsHasChildren))
    run = GetNext(run, TChildrenAbove::caIgnore);
  return run;
}

// Tests the level of one node after another, so the time grows with the number of nodes in front
// of the match. Only the match is initialised.
PArborNode TBaseArborTree::GetFirstLevel(uint32_t level) {
  PArborNode run = GetFirstNoInit(TChildrenAbove::caConsider);
  while (run != nullptr && GetNodeLevel(run) != level)
    run = GetNextNoInit(run, TChildrenAbove::caConsider);
  EnsureInitialized(run);
  return run;
}

// Walks with GetNext, so children are created on the way and nodes that did not exist before the
// call can be found.
PArborNode TBaseArborTree::GetNextLevel(PArborNode node, uint32_t level) {
  PArborNode run = GetNext(node, TChildrenAbove::caIgnore);
  while (run != nullptr && GetNodeLevel(run) != level) run = GetNext(run, TChildrenAbove::caIgnore);
  return run;
}

// ---- Enumerations --------------------------------------------------------------------------

TNodeEnumeration TBaseArborTree::Nodes(TChildrenAbove childrenAbove) {
  // Records which walk to run; no node is visited here. The enumeration holds a plain pointer to
  // the tree, so the tree must outlive it.
  TNodeEnumeration e;
  e.Mode = TNodeEnumerationMode::All;
  e.Tree = this;
  e.ConsiderChildrenAbove = childrenAbove;
  return e;
}

// Differs from Nodes in the mode alone; start node and filter choice keep their defaults.
TNodeEnumeration TBaseArborTree::SelectedNodes(TChildrenAbove childrenAbove) {
  TNodeEnumeration e;
  e.Mode = TNodeEnumerationMode::Selected;
  e.Tree = this;
  e.ConsiderChildrenAbove = childrenAbove;
  return e;
}

// Also passes on a start node and a filter choice, the same parameters that GetFirstVisible takes.
TNodeEnumeration TBaseArborTree::VisibleNodes(PArborNode node, TChildrenAbove childrenAbove,
                                              TFilteredNodes filtered) {
  TNodeEnumeration e;
  e.Mode = TNodeEnumerationMode::Visible;
  e.Tree = this;
  e.Node = node;
  e.ConsiderChildrenAbove = childrenAbove;
  e.IncludeFiltered = filtered;
  return e;
}

}  // namespace orvelle
