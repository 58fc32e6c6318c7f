/*
 * Recomputes node order, displayed rows and cached totals from the raw parent, child and sibling
 * links, so that tests can compare the tree's own bookkeeping with an independent count. The two
 * recursive walks feed everything else: DisplayedRows filters their result, and
 * CheckTreeInvariants goes through the post-order list with the root appended. The checker stops
 * at the first mismatch and returns its text, so a later check runs only when the earlier ones
 * held.
 */
#include "widgets/tree/support/arbor_test_support.h"

#include <set>
#include <sstream>

namespace orvelle::test {

using S = TArborNodeState;

namespace {

// Adds the descendants of n but not n itself, which is why a walk started at the root leaves the
// root out.
void Pre(PArborNode n, std::vector<PArborNode>& out) {
  for (PArborNode c = n->FirstChild; c != nullptr; c = c->NextSibling) {
    out.push_back(c);
    Pre(c, out);
  }
}

// Adds a child after its whole subtree. For top-level nodes A (with children A1 and A2) and B the
// order is A1, A2, A, B.
void Post(PArborNode n, std::vector<PArborNode>& out) {
  for (PArborNode c = n->FirstChild; c != nullptr; c = c->NextSibling) {
    Post(c, out);
    out.push_back(c);
  }
}

bool FilteredOut(TBaseArborTree& tree, PArborNode n) {
  return tree.IsFilteredOut(n);
}

// Visible and unfiltered with every ancestor below the root visible and expanded.
bool Displayed(TBaseArborTree& tree, PArborNode n) {
  if (!n->States.contains(S::vsVisible) || FilteredOut(tree, n)) return false;
  // Callers pass a node below the root, and the climb ends at the root without testing it. The
  // node's own vsExpanded does not matter here, and the filter is asked about the node alone, not
  // about its ancestors.
  for (PArborNode p = n->Parent; p != tree.RootNode(); p = p->Parent) {
    if (!p->States.contains(S::vsVisible) || !p->States.contains(S::vsExpanded)) return false;
  }
  return true;
}

}  // namespace

std::vector<PArborNode> PreOrder(TBaseArborTree& tree) {
  std::vector<PArborNode> out;
  Pre(tree.RootNode(), out);
  return out;
}

std::vector<PArborNode> PostOrder(TBaseArborTree& tree) {
  std::vector<PArborNode> out;
  Post(tree.RootNode(), out);
  return out;
}

std::vector<PArborNode> DisplayedRows(TBaseArborTree& tree, bool childrenAbove) {
  std::vector<PArborNode> out;
  for (PArborNode n : childrenAbove ? PostOrder(tree) : PreOrder(tree)) {
    if (Displayed(tree, n)) out.push_back(n);
  }
  return out;
}

uint32_t RowHeight(TBaseArborTree& tree, PArborNode node) {
  (void)tree;
  return node->NodeHeight;
}

void KeepAddedOrder(TBaseArborTree& tree) {
  auto& o = tree.TreeOptions();
  o.SetAutoOptions(o.AutoOptions() - TArborAutoOption::toAutoSort);
}

std::string CheckTreeInvariants(ProbeTree& tree) {
  std::ostringstream err;
  PArborNode root = tree.RootNode();
  uint32_t visible = 0;
  std::set<PArborNode> selected;
  // Post-order so children are checked before their parents use them.
  std::vector<PArborNode> all = PostOrder(tree);
  // The walk leaves the root out, but its counts and heights need checking too. It goes last
  // because it sums up all the others.
  all.push_back(root);
  for (PArborNode n : all) {
    uint32_t count = 0;
    // A node counts itself, so a leaf has a TotalCount of 1 and a parent of three leaves has 4.
    uint32_t totalCount = 1;
    uint64_t childHeights = 0;
    uint32_t index = 0;
    PArborNode prev = nullptr;
    bool anyShown = false;
    for (PArborNode c = n->FirstChild; c != nullptr; c = c->NextSibling) {
      if (c->Parent != n) return "child with a wrong parent";
      if (c->PrevSibling != prev) return "broken previous link";
      if (c->Index != index) {
        err << "index " << c->Index << " at position " << index;
        return err.str();
      }
      ++index;
      ++count;
      totalCount += c->TotalCount;
      // A child that is not visible adds no height, though it still counts in totalCount above.
      if (c->States.contains(S::vsVisible)) childHeights += c->TotalHeight;
      if (tree.IsVisibleAndUnfiltered(c)) anyShown = true;
      prev = c;
    }
    // After the loop prev is the last child reached, or null without children, so this covers the
    // empty case as well.
    if (n->LastChild != prev) return "last child link";
    if (n->ChildCount != count) {
      err << "ChildCount " << n->ChildCount << " but " << count << " children";
      return err.str();
    }
    // Tested in one direction only: a node may carry vsHasChildren while no child is linked below
    // it.
    if (count > 0 && !n->States.contains(S::vsHasChildren)) return "children without vsHasChildren";
    if (n->TotalCount != totalCount) {
      err << "TotalCount " << n->TotalCount << " expected " << totalCount;
      return err.str();
    }
    // The root's own share is the default node height, and a filtered node's is 0. With rows of
    // 18, an expanded node with two visible leaves expects 18 + 36 = 54, and 18 once collapsed.
    uint64_t own =
        n == root ? tree.DefaultNodeHeight() : (tree.IsFilteredOut(n) ? 0 : n->NodeHeight);
    const uint64_t expected = own + (n->States.contains(S::vsExpanded) ? childHeights : 0);
    if (n->TotalHeight != expected) {
      err << "TotalHeight " << n->TotalHeight << " expected " << expected << " (level "
          << tree.GetNodeLevel(n) << ", " << count << " children)";
      return err.str();
    }
    // The flag must be the opposite of anyShown, so equal values are the error. It is compared
    // only when no update is open, and not for the root or for leaves.
    if (n != root && count > 0 && tree.UpdateCount() == 0 &&
        n->States.contains(S::vsAllChildrenHidden) == anyShown) {
      return "vsAllChildrenHidden out of date";
    }
    if (n != root && Displayed(tree, n)) ++visible;
    if (n != root && n->States.contains(S::vsSelected)) selected.insert(n);
  }
  if (visible != tree.VisibleCount()) {
    err << "visible count " << tree.VisibleCount() << " expected " << visible;
    return err.str();
  }
  if (static_cast<size_t>(tree.SelectedCount()) != selected.size()) {
    err << "SelectedCount " << tree.SelectedCount() << " but " << selected.size()
        << " nodes have vsSelected";
    return err.str();
  }
  const std::vector<PArborNode> sorted = tree.GetSortedSelection(false);
  // Compared as sets, so the order of the walk plays no part in this check.
  if (std::set<PArborNode>(sorted.begin(), sorted.end()) != selected) return "selection walk";
  // Looks up unselected nodes too, so an entry left in the selection array after its flag was
  // cleared is found.
  for (PArborNode n : all) {
    if (n != root && tree.InSelectionArray(n) != n->States.contains(S::vsSelected)) {
      return "selection array disagrees with vsSelected";
    }
  }
  return {};
}

}  // namespace orvelle::test
