#include "widgets/tree/node_enumeration.h"

#include "widgets/tree/base_tree.h"

namespace orvelle {

bool TNodeEnumerator::MoveNext() {
  if (CanMoveNext) {
    Current = Enumeration->GetNext(Current);
    CanMoveNext = Current != nullptr;
  }
  return CanMoveNext;
}

PArborNode TNodeEnumeration::GetNext(PArborNode node) const {
  using M = TNodeEnumerationMode;
  TBaseArborTree& t = *Tree;
  const TChildrenAbove cca = ConsiderChildrenAbove;
  switch (static_cast<M>(Mode)) {
    case M::All:
      return node == nullptr ? t.GetFirst(cca) : t.GetNext(node, cca);
    case M::Checked:
      return node == nullptr ? t.GetFirstChecked(CheckState, cca)
                             : t.GetNextChecked(node, CheckState, cca);
    case M::Children:
      return node == nullptr ? t.GetFirstChild(Node) : t.GetNextSibling(node);
    case M::Initialized:
      return node == nullptr ? t.GetFirstInitialized(cca) : t.GetNextInitialized(node, cca);
    case M::Leaves:
      return node == nullptr ? t.GetFirstLeaf() : t.GetNextLeaf(node);
    case M::Level:
      return node == nullptr ? t.GetFirstLevel(NodeLevel) : t.GetNextLevel(node, NodeLevel);
    case M::NoInit:
      return node == nullptr ? t.GetFirstNoInit(cca) : t.GetNextNoInit(node, cca);
    case M::Selected:
    case M::Selected2:
      return node == nullptr ? t.GetFirstSelected(cca) : t.GetNextSelected(node, cca);
    case M::Visible: {
      PArborNode run = node == nullptr ? t.GetFirstVisible(Node, cca, IncludeFiltered)
                                       : t.GetNextVisible(node, cca);
      while (run != nullptr && !t.PassesFilter(run, IncludeFiltered)) {
        run = t.GetNextVisible(run, cca);
      }
      return run;
    }
    case M::VisibleChildren:
      return node == nullptr ? t.GetFirstVisibleChild(Node, IncludeFiltered)
                             : t.GetNextVisibleSibling(node, IncludeFiltered);
    case M::VisibleChildrenNoInit:
      return node == nullptr ? t.GetFirstVisibleChildNoInit(Node, IncludeFiltered)
                             : t.GetNextVisibleSiblingNoInit(node, IncludeFiltered);
    case M::VisibleNoInit: {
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
