// A seeded random mix of structure operations with a brute-force check of
// every invariant after each step.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_test_support.h"

namespace orvelle {
namespace {

using test::CheckTreeInvariants;
using test::PreOrder;
using test::ProbeTree;
using I = TArborNodeInitState;
using M = TArborNodeAttachMode;

// Runs a long random sequence of tree operations and checks the whole structure after each one.
// RandomTree answers the tree's callbacks for node creation, child counts and comparison, while
// RandomStep picks a node and applies one operation to it. The callbacks and the steps draw from
// the same generator, so a call that initialises nodes also shifts the later choices. Each run is
// fixed by its seed, which the trace prints on failure.
class RandomTree : public ProbeTree {
 public:
  explicit RandomTree(uint32_t seed) : rng(seed) {
    SetNodeDataSize(sizeof(int));
    // Labels count up in the order of initialisation, and a node initialised again gets a new one.
    // The divisors overlap on purpose of coverage: label 35 is filtered and has children, label 12
    // gets no extra state.
    OnInitNode = [this](TBaseArborTree*, PArborNode, PArborNode node, TArborNodeInitStates& s) {
      const int label = nextLabel++;
      *GetNodeData<int>(node) = label;
      if (label % 5 == 0) s.insert(I::ivsHasChildren);
      if (label % 7 == 0) s.insert(I::ivsFiltered);
      if (label % 23 == 0) s.insert(I::ivsSelected);
      if (label % 31 == 0) s.insert(I::ivsExpanded);
    };
    // Gives 0 to 3 children, so a node announced as having children may turn out to have none.
    OnInitChildren = [this](TBaseArborTree*, PArborNode, uint32_t& count) { count = rng() % 4; };
    OnCompareNodes = [this](TBaseArborTree*, PArborNode a, PArborNode b, TColumnIndex, int& r) {
      // Taking labels modulo 13 creates ties, for example between 1 and 14, so sorting also meets
      // equal nodes.
      r = (*GetNodeData<int>(a) % 13) - (*GetNodeData<int>(b) % 13);
    };
  }

  // Collects the nodes anew on each call, since earlier steps may have freed them. Returns null
  // for an empty tree, which callers must expect.
  PArborNode RandomNode() {
    std::vector<PArborNode> all = PreOrder(*this);
    if (all.empty()) return nullptr;
    return all[rng() % all.size()];
  }

  std::mt19937 rng;
  int nextLabel = 1;
};

std::string RandomStep(RandomTree& t, int op) {
  auto& o = t.TreeOptions();
  // Drawn for every operation, even those that ignore it. It is null for an empty tree; some cases
  // pass that on and others skip the call.
  PArborNode n = t.RandomNode();
  switch (op) {
    case 0:
      t.SetChildCount(n, t.rng() % 6);
      return "child count";
    case 1:
      t.AddChild(n);
      return "add child";
    case 2:
      t.DeleteNode(n);
      return "delete";
    case 3: {
      PArborNode target = t.RandomNode();
      if (n == nullptr || target == nullptr) return "move (nothing)";
      // A node cannot move into its own subtree, so such targets are skipped. Target and node
      // being the same is still passed to MoveTo.
      if (target != n && t.HasAncestor(target, n)) return "move (skipped)";
      const M modes[] = {M::amInsertBefore, M::amInsertAfter, M::amAddChildFirst,
                         M::amAddChildLast};
      t.MoveTo(n, target, modes[t.rng() % 4], t.rng() % 5 == 0);
      return "move";
    }
    case 4:
      if (n != nullptr) t.ToggleNode(n);
      return "toggle";
    case 5:
      if (n != nullptr) t.SetVisible(n, !n->States.contains(TArborNodeState::vsVisible));
      return "visibility";
    case 6:
      if (n != nullptr) t.ReinitNode(n, t.rng() % 2 == 0);
      return "re-initialise";
    case 7:
      t.SetNodeHeight(n, 1 + t.rng() % 40);
      return "height";
    case 8:
      // The column is -1 or 0, from a draw of 0 or 1 minus one.
      t.SortTree(static_cast<TColumnIndex>(t.rng() % 2) - 1,
                 t.rng() % 2 ? TSortDirection::sdAscending : TSortDirection::sdDescending,
                 t.rng() % 2 == 0);
      return "sort tree";
    case 9:
      t.Sort(n, 0, TSortDirection::sdAscending, t.rng() % 2 == 0);
      return "sort node";
    case 10:
      t.SetSelected(n, t.rng() % 3 != 0);
      return "select";
    case 11:
      t.DeleteSelectedNodes();
      return "delete selection";
    case 12:
      if (t.rng() % 2) {
        t.FullExpand(t.rng() % 3 == 0 ? nullptr : n);
      } else {
        t.FullCollapse(t.rng() % 3 == 0 ? nullptr : n);
      }
      return "full expand or collapse";
    case 13:
      o.SetPaintOptions(o.PaintOptions().contains(TArborPaintOption::toShowFilteredNodes)
                            ? o.PaintOptions() - TArborPaintOption::toShowFilteredNodes
                            : o.PaintOptions() + TArborPaintOption::toShowFilteredNodes);
      return "show filtered nodes";
    case 14:
      // Clears in only one of 20 draws; otherwise the tree would seldom grow large.
      if (t.rng() % 20 == 0) t.Clear();
      return "clear";
    case 15:
      if (n != nullptr) t.ResetNode(n);
      return "reset";
    default:
      // Reached for operation 16. Asking for the first child can create children that were only
      // announced so far.
      if (n != nullptr) t.GetFirstChild(n);
      return "create children";
  }
}

TEST(ArborInvariant, RandomOperationMix) {
  for (uint32_t seed : {11u, 12u, 13u, 14u}) {
    SCOPED_TRACE(seed);
    RandomTree t(seed);
    auto& o = t.TreeOptions();
    o.SetSelectionOptions(o.SelectionOptions() + TArborSelectionOption::toMultiSelect);
    t.SetRootNodeCount(8);
    int depth = 0;
    for (int i = 0; i < 1500; ++i) {
      // Values 0 to 37 map to an operation by modulo 17, so 20 becomes 3. 38 and 39 open and close
      // update blocks, but act as 4 and 5 when three blocks are open or none is.
      const int r = static_cast<int>(t.rng() % 40);
      std::string what;
      if (r == 38 && depth < 3) {
        t.BeginUpdate();
        ++depth;
        what = "begin update";
      } else if (r == 39 && depth > 0) {
        t.EndUpdate();
        --depth;
        what = "end update";
      } else {
        what = RandomStep(t, r % 17);
      }
      // Bounds the size, because each step walks the whole tree.
      if (t.TotalCount() > 3000) t.Clear();
      // Also runs inside open update blocks, so the structure must hold there too. An empty string
      // means that no rule was broken.
      const std::string failure = CheckTreeInvariants(t);
      ASSERT_EQ(failure, "") << "after step " << i << ": " << what;
    }
    while (depth-- > 0) t.EndUpdate();
    // Checks once more after the remaining blocks are closed, when postponed work has been done.
    ASSERT_EQ(CheckTreeInvariants(t), "");
  }
}

}  // namespace
}  // namespace orvelle
