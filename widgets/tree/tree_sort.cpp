// Sorting sibling lists through the comparison event.

#include <vector>

#include "widgets/tree/base_tree.h"

namespace orvelle {

namespace {

// How far ahead of the merge heads the nodes are fetched into the cache:
// once the lists are longer than the cache holds, each comparison would
// otherwise wait for the node (and its data) of the head that moved.
constexpr size_t kPrefetchDistance = 4;

// The node's record and its user data, which the comparison reads.
inline void PrefetchNode(PArborNode node, size_t dataOffset) {
  __builtin_prefetch(node);
  __builtin_prefetch(reinterpret_cast<const char*>(node) + dataOffset);
}

// A top-down merge sort with the split and the merge rule of the sibling
// sort: the first n div 2 nodes and the rest, each sorted, then merged by
// comparing the heads. Equal nodes keep their order.
template <class TakeSecond>
void MergeSort(PArborNode* a, PArborNode* buffer, size_t n, size_t dataOffset,
               TakeSecond& takeSecond) {
  if (n < 2) return;
  const size_t half = n / 2;
  MergeSort(a, buffer, half, dataOffset, takeSecond);
  MergeSort(a + half, buffer, n - half, dataOffset, takeSecond);
  // Halves already in order merge into what they are: a list that is
  // sorted already (the table's refresh of an unchanged order) costs one
  // comparison per node instead of a full merge.
  if (!takeSecond(a[half - 1], a[half])) return;
  size_t i = 0;
  size_t j = half;
  size_t k = 0;
  while (i < half && j < n) {
    if (i + kPrefetchDistance < half) PrefetchNode(a[i + kPrefetchDistance], dataOffset);
    if (j + kPrefetchDistance < n) PrefetchNode(a[j + kPrefetchDistance], dataOffset);
    if (takeSecond(a[i], a[j])) {
      buffer[k++] = a[j++];
    } else {
      buffer[k++] = a[i++];
    }
  }
  while (i < half) buffer[k++] = a[i++];
  // The tail of the second half is already in place.
  for (size_t m = 0; m < k; ++m) a[m] = buffer[m];
}

}  // namespace

bool TBaseArborTree::AutoSortWanted() const {
  return options_->AutoOptions().contains(TArborAutoOption::toAutoSort) &&
         header_->SortColumn() >= kNoColumn;
}

void TBaseArborTree::StartOperation(TArborOperationKind kind) {
  ++operationCount_;
  DoStartOperation(kind);
  if (operationCount_ == 1) operationCanceled_ = false;
}

void TBaseArborTree::EndOperation(TArborOperationKind kind) {
  --operationCount_;
  DoEndOperation(kind);
}

void TBaseArborTree::SortChildren(PArborNode node, TColumnIndex column, TSortDirection direction) {
  std::vector<PArborNode> nodes;
  nodes.reserve(node->ChildCount);
  for (PArborNode run = node->FirstChild; run != nullptr; run = run->NextSibling) {
    nodes.push_back(run);
  }
  std::vector<PArborNode> buffer(nodes.size());
  const bool ascending = direction == TSortDirection::sdAscending;
  auto takeSecond = [&](PArborNode first, PArborNode second) {
    const int result = OperationCanceled() ? 0 : DoCompare(first, second, column);
    return ascending ? result > 0 : result < 0;
  };
  MergeSort(nodes.data(), buffer.data(), nodes.size(), userDataOffset_, takeSecond);
  PArborNode previous = nullptr;
  uint32_t index = 0;
  sortedLeavesOnly_ = true;
  for (PArborNode run : nodes) {
    // Read while the node is at hand: a subtree sort then need not walk a
    // million leaves one cache miss after the other.
    if (!run->States.contains(TArborNodeState::vsInitialized) ||
        run->States.contains(TArborNodeState::vsHasChildren) || run->FirstChild != nullptr) {
      sortedLeavesOnly_ = false;
    }
    run->PrevSibling = previous;
    run->Index = index++;
    if (previous != nullptr) previous->NextSibling = run;
    previous = run;
  }
  node->FirstChild = nodes.front();
  node->LastChild = nodes.back();
  node->LastChild->NextSibling = nullptr;
}

void TBaseArborTree::Sort(PArborNode node, TColumnIndex column, TSortDirection direction,
                          bool doInit) {
  StopCacheValidation();
  if (node == nullptr) node = root_;
  if (!node->States.contains(TArborNodeState::vsHasChildren)) return;
  if (doInit) EnsureChildrenInitialized(node, false);
  if (node->ChildCount > 1) {
    StartOperation(TArborOperationKind::okSortNode);
    try {
      SortChildren(node, column, direction);
      InvalidatePositionCache();
    } catch (...) {
      EndOperation(TArborOperationKind::okSortNode);
      throw;
    }
    EndOperation(TArborOperationKind::okSortNode);
  }
  if (updateCount_ == 0) {
    ValidatePositionCache();
    Invalidate();
  }
}

void TBaseArborTree::SortSubtree(PArborNode node, TColumnIndex column, TSortDirection direction,
                                 bool doInit) {
  sortedLeavesOnly_ = false;
  Sort(node, column, direction, doInit);
  // Initialized children without children of their own have nothing to
  // sort or initialize below them (their own Sort would only repeat the
  // stop of the cache validation done above).
  if (sortedLeavesOnly_) return;
  const bool autoSort = options_->AutoOptions().contains(TArborAutoOption::toAutoSort);
  for (PArborNode child = node->FirstChild; child != nullptr && !OperationCanceled();
       child = child->NextSibling) {
    if (doInit && !child->States.contains(TArborNodeState::vsInitialized)) InitNode(child);
    if (child->States.contains(TArborNodeState::vsInitialized) &&
        (!autoSort || child->States.contains(TArborNodeState::vsExpanded))) {
      SortSubtree(child, column, direction, doInit);
    }
  }
}

void TBaseArborTree::SortTree(TColumnIndex column, TSortDirection direction, bool doInit) {
  if (root_->TotalCount <= 2) return;
  ++updateCount_;
  try {
    if (column >= kNoColumn) {
      StartOperation(TArborOperationKind::okSortTree);
      try {
        SortSubtree(root_, column, direction, doInit);
      } catch (...) {
        EndOperation(TArborOperationKind::okSortTree);
        throw;
      }
      EndOperation(TArborOperationKind::okSortTree);
    }
    InvalidatePositionCache();
  } catch (...) {
    --updateCount_;
    throw;
  }
  --updateCount_;
  FinishInternalUpdate();
  if (updateCount_ == 0) {
    ValidatePositionCache();
    Invalidate();
  }
}

}  // namespace orvelle
