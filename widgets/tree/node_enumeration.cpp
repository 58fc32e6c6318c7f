/*
 * Steps through a tree's nodes lazily, one node per call, without collecting them first. The
 * enumerator hands its current node to the enumeration, which picks the matching pair of tree walk
 * functions by mode: one finds the first node, the other the successor. A null node stands for
 * both "not started" and "finished". Because each step starts from the current node, a loop body
 * must not delete that node before advancing.
 */
#include "widgets/tree/node_enumeration.h"

#include "widgets/tree/base_tree.h"

namespace orvelle {

bool TNodeEnumerator::MoveNext() {
  // Without this latch a call after the end would pass null to GetNext and start the walk over.
  if (CanMoveNext) {
    Current = Enumeration->GetNext(Current);
    CanMoveNext = Current != nullptr;
  }
  return CanMoveNext;
}

// Some modes use only part of the record: Leaves, Level and the child modes ignore
// ConsiderChildrenAbove, for instance.
PArborNode TNodeEnumeration::GetNext(PArborNode node) const {
  TBaseArborTree& t = *Tree;
  const TChildrenAbove cca = ConsiderChildrenAbove;
  switch (Mode) {
    case TNodeEnumerationMode::All:
      return node == nullptr ? t.GetFirst(cca) : t.GetNext(node, cca);
    case TNodeEnumerationMode::Checked:
      return node == nullptr ? t.GetFirstChecked(CheckState, cca)
                             : t.GetNextChecked(node, CheckState, cca);
    case TNodeEnumerationMode::Children:
      return node == nullptr ? t.GetFirstChild(Node) : t.GetNextSibling(node);
    case TNodeEnumerationMode::Initialized:
      return node == nullptr ? t.GetFirstInitialized(cca) : t.GetNextInitialized(node, cca);
    case TNodeEnumerationMode::Leaves:
      return node == nullptr ? t.GetFirstLeaf() : t.GetNextLeaf(node);
    case TNodeEnumerationMode::Level:
      return node == nullptr ? t.GetFirstLevel(NodeLevel) : t.GetNextLevel(node, NodeLevel);
    case TNodeEnumerationMode::NoInit:
      return node == nullptr ? t.GetFirstNoInit(cca) : t.GetNextNoInit(node, cca);
    case TNodeEnumerationMode::Selected:
    case TNodeEnumerationMode::Selected2:
      return node == nullptr ? t.GetFirstSelected(cca) : t.GetNextSelected(node, cca);
    // GetNextVisible is not given the filter setting, so nodes failing PassesFilter are skipped
    // here. If the walk yields A, B, C and B fails, the step from A returns C.
    case TNodeEnumerationMode::Visible: {
      PArborNode run = node == nullptr ? t.GetFirstVisible(Node, cca, IncludeFiltered)
                                       : t.GetNextVisible(node, cca);
      while (run != nullptr && !t.PassesFilter(run, IncludeFiltered)) {
        run = t.GetNextVisible(run, cca);
      }
      return run;
    }
    case TNodeEnumerationMode::VisibleChildren:
      return node == nullptr ? t.GetFirstVisibleChild(Node, IncludeFiltered)
                             : t.GetNextVisibleSibling(node, IncludeFiltered);
    case TNodeEnumerationMode::VisibleChildrenNoInit:
      return node == nullptr ? t.GetFirstVisibleChildNoInit(Node, IncludeFiltered)
                             : t.GetNextVisibleSiblingNoInit(node, IncludeFiltered);
    // Same skipping as in Visible, but through the NoInit walk functions; keep the two loops in
    // step.
    case TNodeEnumerationMode::VisibleNoInit: {
      PArborNode run = node == nullptr ? t.GetFirstVisibleNoInit(Node, cca, IncludeFiltered)
                                       : t.GetNextVisibleNoInit(node, cca);
      while (run != nullptr && !t.PassesFilter(run, IncludeFiltered)) {
        run = t.GetNextVisibleNoInit(run, cca);
      }
      return run;
    }
  }
  return nullptr;
}

}  // namespace orvelle
