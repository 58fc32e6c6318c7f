// Row heights, expansion, visibility and the vertical position of rows.

#include <algorithm>
#include <thread>

#include "widgets/tree/base_tree.h"
#include "widgets/tree/worker_thread.h"

namespace orvelle {

namespace {

// Keeps three things in step as rows change: each row's NodeHeight, the TotalHeight sums up to the
// root, and visibleCount_. Once the sums have moved, the position cache, which holds the absolute
// tops of some rows, is dropped, and ValidatePositionCache asks for a new one. The worker thread
// builds it if there is a window; otherwise the first long lookup does. WalkToRow and NodeTop
// start from a cache entry while tsUseCache is set and add up heights from there. Toggling and
// hiding call StopCacheValidation before they touch a node, because the builder reads the same
// nodes.
constexpr uint32_t kMaxRowHeight = 0xFFFF;

// Takes a signed 64-bit value so that negative or oversized input arrives intact: -5 becomes 0 and
// 70000 becomes 65535. Callers can then cast the result to the 16-bit NodeHeight without loss.
uint32_t ClampRowHeight(int64_t value) {
  return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, kMaxRowHeight));
}

}  // namespace

// ---- Heights -------------------------------------------------------------------

uint32_t TBaseArborTree::NodeHeight(PArborNode node) {
  if (node == nullptr || node == root_) return 0;
  // With variable heights a plain read can run the init and measure handlers and so change the
  // totals. A node being deleted just reports its stored height.
  if (options_->MiscOptions().contains(TArborMiscOption::toVariableNodeHeight) &&
      !node->States.contains(TArborNodeState::vsDeleting)) {
    EnsureInitialized(node);
    MeasureItemHeight(canvas_, node);
  }
  return node->NodeHeight;
}

// Stores the height and passes only the difference on, so the totals move by the same amount: from
// 20 to 70000 the stored value is 65535 and the difference 65515. Measured heights come through
// here too, so toReadOnly blocks them as well.
void TBaseArborTree::SetNodeHeight(PArborNode node, uint32_t value) {
  if (node == nullptr || node == root_) return;
  // Rows are stored in 16 bits; the stored value is what goes up the chain.
  value = ClampRowHeight(value);
  if (node->NodeHeight == value) return;
  if (options_->MiscOptions().contains(TArborMiscOption::toReadOnly)) return;
  const int64_t difference = static_cast<int64_t>(value) - node->NodeHeight;
  node->NodeHeight = static_cast<uint16_t>(value);
  // A filtered-out row keeps the new height but has no share in the totals.
  if (IsFilteredOut(node)) return;
  ChangeTotalHeight(node, difference, true);
  InvalidatePositionCache();
  // NodeHeight may lead here while painting, sizing or cache building is under way; the window is
  // then left alone.
  if (!InState(TArborTreeState::tsValidating) && IsFullyVisible(node) && updateCount_ == 0 &&
      !InState(TArborTreeState::tsPainting) && !InState(TArborTreeState::tsSizing)) {
    ValidatePositionCache();
    InvalidateToBottom(node);
    UpdateScrollBars(true);
  }
}

void TBaseArborTree::MeasureItemHeight(TArborCanvas& canvas, PArborNode node) {
  if (node->States.contains(TArborNodeState::vsHeightMeasured)) return;
  // Heights are measured on the UI thread only; the cache builder just reads.
  if (std::this_thread::get_id() != uiThread_) return;
  // Marked before the handler runs, so a handler that asks for this node's height gets the stored
  // one instead of starting another measurement.
  node->States.insert(TArborNodeState::vsHeightMeasured);
  if (options_->MiscOptions().contains(TArborMiscOption::toVariableNodeHeight)) {
    int height = node->NodeHeight;
    DoMeasureItem(canvas, node, height);
    SetNodeHeight(node, ClampRowHeight(height));
  }
}

void TBaseArborTree::SetDefaultNodeHeight(uint32_t value) {
  if (value == 0) value = static_cast<uint32_t>(ScaleToFont(25));
  value = ClampRowHeight(value);
  if (value == defaultNodeHeight_) return;
  const int64_t difference = static_cast<int64_t>(value) - defaultNodeHeight_;
  // The root's own NodeHeight is part of its TotalHeight, so both move together: from 20 to 26 the
  // total grows by 6. Existing rows keep their heights.
  root_->TotalHeight = static_cast<uint32_t>(static_cast<int64_t>(root_->TotalHeight) + difference);
  root_->NodeHeight = static_cast<uint16_t>(value);
  defaultNodeHeight_ = value;
  InvalidatePositionCache();
  if (updateCount_ == 0 && HandleAllocated() && !loading_) {
    ValidatePositionCache();
    UpdateScrollBars(true);
    ScrollIntoView(
        focusedNode_,
        options_->SelectionOptions().contains(TArborSelectionOption::toCenterScrollIntoView),
        false);
    Invalidate();
  }
}

void TBaseArborTree::SetDensity(TArborDensity value) {
  if (value == density_) return;
  density_ = value;
  int design = 24;
  if (value == TArborDensity::vdCompact) design = 18;
  if (value == TArborDensity::vdExpanded) design = 30;
  const uint32_t preset = ClampRowHeight(ScaleToFont(design));
  BeginUpdate();
  try {
    // Set first, because SetEveryNodeHeight copies this field into the root at its end.
    defaultNodeHeight_ = preset;
    SetEveryNodeHeight([preset](uint32_t) { return preset; });
    header_->SetDensityHeight(static_cast<int>(preset));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Writes each height directly instead of calling SetNodeHeight, so toReadOnly is not consulted and
// the cache is dropped once at the end, not per row. The walk initialises no node.
void TBaseArborTree::SetEveryNodeHeight(const std::function<uint32_t(uint32_t)>& newHeight) {
  for (PArborNode run = GetFirstNoInit(TChildrenAbove::caIgnore); run != nullptr;
       run = GetNextNoInit(run, TChildrenAbove::caIgnore)) {
    const uint32_t height = ClampRowHeight(newHeight(run->NodeHeight));
    if (run->NodeHeight == height) continue;
    const int64_t difference = static_cast<int64_t>(height) - run->NodeHeight;
    run->NodeHeight = static_cast<uint16_t>(height);
    if (!IsFilteredOut(run)) ChangeTotalHeight(run, difference, true);
  }
  // The walk does not reach the root, so its share is exchanged here. This needs the old
  // NodeHeight, which is overwritten only afterwards: with a default of 18 and an old value of 20
  // the total drops by 2.
  root_->TotalHeight =
      static_cast<uint32_t>(static_cast<int64_t>(root_->TotalHeight) +
                            static_cast<int64_t>(defaultNodeHeight_) - root_->NodeHeight);
  root_->NodeHeight = static_cast<uint16_t>(defaultNodeHeight_);
  InvalidatePositionCache();
}

// ---- Expansion -----------------------------------------------------------------

bool TBaseArborTree::GetExpanded(PArborNode node) const {
  return node != nullptr && node->States.contains(TArborNodeState::vsExpanded);
}

// Flips vsExpanded if DoCollapsing or DoExpanding agrees, and moves TotalHeight and visibleCount_
// by what the children contribute. After a refusal changed stays false and the refresh at the end
// is skipped.
void TBaseArborTree::ToggleNode(PArborNode node) {
  if (node == nullptr || node == root_) return;
  // A handler that toggles the node it was called for returns here, as vsToggling stays set until
  // the whole toggle is over.
  if (node->States.contains(TArborNodeState::vsToggling) ||
      node->States.contains(TArborNodeState::vsDeleting)) {
    return;
  }
  // The background builder walks by expansion: it leaves before any change.
  StopCacheValidation();
  const bool hadToggling = InState(TArborTreeState::tsToggling);
  if (!hadToggling) DoStateChange(TArborTreeState::tsToggling);
  node->States.insert(TArborNodeState::vsToggling);
  bool changed = false;
  bool expanded = false;
  // Shared by the normal end and the catch block, so a throwing handler does not leave the node
  // marked. A nested toggle leaves tsToggling to the outer call.
  auto cleanup = [&] {
    node->States.erase(TArborNodeState::vsToggling);
    if (!hadToggling) LeaveState(TArborTreeState::tsToggling);
  };
  try {
    if (node->States.contains(TArborNodeState::vsExpanded)) {
      if (DoCollapsing(node)) {
        changed = true;
        // Counted while vsExpanded is still set, just as the other branch counts after setting it,
        // so both directions see the same rows. If the node itself is not displayed, its children
        // were not counted either.
        const uint32_t shown = IsFullyVisible(node) ? CountVisibleDescendants(node) : 0;
        // The height the children give up, as a negative number: a row of 20 in a total of 80
        // gives -60.
        const int64_t heightDelta =
            static_cast<int64_t>(node->NodeHeight) - static_cast<int64_t>(node->TotalHeight);
        if (options_->AnimationOptions().contains(TArborAnimationOption::toAnimatedToggle) &&
            updateCount_ == 0 && !InState(TArborTreeState::tsCollapsing)) {
          AnimateToggle(node, static_cast<int>(heightDelta));
        }
        // Sets an absolute value, unlike the calls with true: once closed, the node's total is
        // just its own row, or 0 if it is filtered out.
        ChangeTotalHeight(node, IsFilteredOut(node) ? 0 : node->NodeHeight, false);
        ChangeVisibleCount(-static_cast<int64_t>(shown));
        node->States.erase(TArborNodeState::vsExpanded);
        DoCollapsed(node);
        // The children go after DoCollapsed, so that handler still finds them. vsHasChildren is
        // put back because, with a child count of 0, it makes the next expansion create them
        // again.
        if (options_->AutoOptions().contains(TArborAutoOption::toAutoFreeOnCollapse) &&
            node->ChildCount > 0) {
          DeleteChildren(node, false);
          node->States.insert(TArborNodeState::vsHasChildren);
        }
      }
    } else if (DoExpanding(node)) {
      changed = true;
      expanded = true;
      // If the init handler asks for ivsExpanded, the ToggleNode call inside InitNode returns at
      // once because of vsToggling, and the node is opened just once, here.
      EnsureInitialized(node);
      EnsureChildrenCreated(node);
      int64_t heightDelta = 0;
      if (node->ChildCount > 0) {
        // Adds up what opening will reveal: visible children of 20 and 50 and a hidden one of 20
        // give 70. Each child is measured before its total is read, since measuring may change it.
        for (PArborNode child = node->FirstChild; child != nullptr; child = child->NextSibling) {
          if (!child->States.contains(TArborNodeState::vsVisible)) continue;
          MeasureItemHeight(canvas_, child);
          heightDelta += child->TotalHeight;
        }
        if (updateCount_ == 0 && !InState(TArborTreeState::tsExpanding) &&
            !InState(TArborTreeState::tsPainting) &&
            options_->AnimationOptions().contains(TArborAnimationOption::toAnimatedToggle)) {
          AnimateToggle(node, static_cast<int>(heightDelta));
        }
        if (AutoSortWanted()) Sort(node, header_->SortColumn(), header_->SortDirection(), false);
      }
      node->States.insert(TArborNodeState::vsExpanded);
      ChangeTotalHeight(node, heightDelta, true);
      if (IsFullyVisible(node)) ChangeVisibleCount(CountVisibleDescendants(node));
      DoExpanded(node);
    }
    if (changed) {
      InvalidatePositionCache();
      if (updateCount_ > 0) {
        UpdateVerticalRange();
      } else {
        ValidatePositionCache();
        if (node->ChildCount > 0) {
          UpdateScrollBars(true);
          // FullExpand sets tsExpanding, so it does not scroll once per node. With children above,
          // the new rows appear over the node and no scroll is made.
          if (expanded && !InState(TArborTreeState::tsExpanding) &&
              !InState(TArborTreeState::tsPainting) &&
              options_->AutoOptions().contains(TArborAutoOption::toAutoScrollOnExpand) &&
              !options_->PaintOptions().contains(TArborPaintOption::toChildrenAbove)) {
            ScrollIntoView(
                GetLastVisibleNoInit(node, TChildrenAbove::caConsider, TFilteredNodes::fnSkip),
                false, false);
          }
          Invalidate();
        } else {
          // Without children only the node's own row can look different.
          InvalidateNode(node);
        }
      }
    }
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
}

// Opens each closed node in the subtree, or in the whole tree for null or root. The walk creates
// children as it goes, so it ends only if DoInitChildren stops reporting new ones at some depth.
void TBaseArborTree::FullExpand(PArborNode node) {
  if (root_->TotalCount <= 1) return;
  const bool hadExpanding = InState(TArborTreeState::tsExpanding);
  if (!hadExpanding) DoStateChange(TArborTreeState::tsExpanding);
  BeginUpdate();
  try {
    PArborNode start;
    PArborNode stop = nullptr;
    if (node == nullptr || node == root_) {
      start = GetFirst(TChildrenAbove::caIgnore);
    } else {
      start = node;
      // Finds the first node behind the subtree by climbing to the nearest level with a next
      // sibling. In A(B(C), D), E the stop for B is D and for D it is E; for E it stays null and
      // the walk runs to the end.
      for (PArborNode run = node; run != root_; run = run->Parent) {
        if (run->NextSibling != nullptr) {
          stop = run->NextSibling;
          break;
        }
      }
    }
    EnsureInitialized(start);
    for (PArborNode run = start; run != nullptr && run != stop;
         run = GetNext(run, TChildrenAbove::caIgnore)) {
      if (!run->States.contains(TArborNodeState::vsExpanded)) ToggleNode(run);
    }
  } catch (...) {
    EndUpdate();
    if (!hadExpanding) LeaveState(TArborTreeState::tsExpanding);
    throw;
  }
  EndUpdate();
  if (!hadExpanding) LeaveState(TArborTreeState::tsExpanding);
}

// Closes nodes from the end backwards. In parent-first order this reaches descendants before their
// parent, so when toAutoFreeOnCollapse deletes children, the walk has already passed them. The
// loop ends before node, which is closed last.
void TBaseArborTree::FullCollapse(PArborNode node) {
  if (root_->TotalCount <= 1) return;
  if (node == root_) node = nullptr;
  const bool hadCollapsing = InState(TArborTreeState::tsCollapsing);
  if (!hadCollapsing) DoStateChange(TArborTreeState::tsCollapsing);
  BeginUpdate();
  try {
    PArborNode run = GetLastVisibleNoInit(node, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
    while (run != nullptr && run != node) {
      if (run->States.contains(TArborNodeState::vsExpanded) &&
          run->States.contains(TArborNodeState::vsHasChildren)) {
        ToggleNode(run);
      }
      run = GetPreviousNoInit(run, TChildrenAbove::caConsider);
    }
    if (node != nullptr && node->States.contains(TArborNodeState::vsExpanded) &&
        node->States.contains(TArborNodeState::vsHasChildren)) {
      ToggleNode(node);
    }
  } catch (...) {
    EndUpdate();
    if (!hadCollapsing) LeaveState(TArborTreeState::tsCollapsing);
    throw;
  }
  EndUpdate();
  if (!hadCollapsing) LeaveState(TArborTreeState::tsCollapsing);
}

// Scrolls the pixels next to the row before ToggleNode changes vsExpanded. delta is positive for
// opening and negative for closing; a row outside the area below the header is not animated.
void TBaseArborTree::AnimateToggle(PArborNode node, int delta) {
  if (!HandleAllocated() || !isVisible() || delta == 0 || animationDuration_ == 0) return;
  const TRect row = GetDisplayRect(node, kNoColumn, false);
  const int clientTop = HeaderRect().Height();
  const int clientBottom = viewport()->height();
  if (row.IsEmpty() || row.Top >= clientBottom || row.Bottom <= clientTop) return;
  const bool above = options_->PaintOptions().contains(TArborPaintOption::toChildrenAbove);
  // The part that moves. A row ending at 120 in a client height of 400 gives a band 280 high; with
  // children above it is the part between header and row.
  QRect band =
      above ? QRect(0, clientTop, viewport()->width(), std::max(0, row.Top - clientTop))
            : QRect(0, row.Bottom, viewport()->width(), std::max(0, clientBottom - row.Bottom));
  if (band.isEmpty()) return;
  // Opening moves the band down and closing moves it up; with children above both are reversed.
  // Animate gets the size alone, so the direction is kept here.
  const int sign = (delta > 0) != above ? 1 : -1;
  Animate(static_cast<uint32_t>(std::abs(delta)), animationDuration_,
          [this, band, sign](uint32_t step, uint32_t stepSize) {
            (void)step;
            if (stepSize == 0) return false;
            viewport()->scroll(0, sign * static_cast<int>(stepSize), band);
            viewport()->repaint(band);
            return true;
          });
}

// ---- Visibility ------------------------------------------------------------------

bool TBaseArborTree::GetVisible(PArborNode node) {
  // Reports the node's own mark; a closed or hidden ancestor does not matter. Initialising first
  // lets the init handler change that mark before it is read.
  if (node == nullptr) node = root_;
  EnsureInitialized(node);
  return node->States.contains(TArborNodeState::vsVisible);
}

// Moves the node's share into or out of TotalHeight and visibleCount_. The mark is set before
// counting when showing and erased after counting when hiding, so IsVisibleAndUnfiltered sees a
// visible node both times.
void TBaseArborTree::SetVisible(PArborNode node, bool value) {
  if (node == nullptr || node == root_) return;
  if (node->States.contains(TArborNodeState::vsVisible) == value) return;
  StopCacheValidation();
  const uint32_t oldCount = visibleCount_;
  PArborNode parent = node->Parent;
  if (value) {
    node->States.insert(TArborNodeState::vsVisible);
    // A closed parent's total holds just its own row, so a child adds to it only while it is open.
    if (parent->States.contains(TArborNodeState::vsExpanded)) {
      ChangeTotalHeight(parent, node->TotalHeight, true);
    }
    if (HasVisiblePath(node)) {
      // With three displayed descendants the node adds 4, or 3 when it is filtered out itself.
      ChangeVisibleCount(CountVisibleDescendants(node) + (IsVisibleAndUnfiltered(node) ? 1 : 0));
    }
    if (!IsFilteredOut(node)) parent->States.erase(TArborNodeState::vsAllChildrenHidden);
  } else {
    if (parent->States.contains(TArborNodeState::vsExpanded)) {
      ChangeTotalHeight(parent, -static_cast<int64_t>(node->TotalHeight), true);
    }
    if (HasVisiblePath(node)) {
      ChangeVisibleCount(-static_cast<int64_t>(CountVisibleDescendants(node) +
                                               (IsVisibleAndUnfiltered(node) ? 1 : 0)));
    }
    node->States.erase(TArborNodeState::vsVisible);
    if (updateCount_ == 0) {
      if (parent != root_) UpdateAllChildrenHidden(parent);
    } else {
      // Only noted during an update, so hiding many siblings does not check the parent each time.
      DoStateChange(TArborTreeState::tsUpdateHiddenChildrenNeeded);
    }
  }
  InvalidatePositionCache();
  if (visibleCount_ != oldCount && updateCount_ == 0) {
    ValidatePositionCache();
    UpdateScrollBars(true);
    Invalidate();
  }
}

// Hidden and filtered-out siblings are ignored, so a node followed only by such rows counts as the
// last one. node must not be null.
bool TBaseArborTree::HasVisibleNextSibling(PArborNode node) const {
  for (PArborNode run = node->NextSibling; run != nullptr; run = run->NextSibling) {
    if (IsVisibleAndUnfiltered(run)) return true;
  }
  return false;
}

bool TBaseArborTree::HasVisiblePreviousSibling(PArborNode node) const {
  for (PArborNode run = node->PrevSibling; run != nullptr; run = run->PrevSibling) {
    if (IsVisibleAndUnfiltered(run)) return true;
  }
  return false;
}

// The first displayed child decides. A hidden or filtered-out node gets false even if it is first
// in the list.
bool TBaseArborTree::IsFirstVisibleChild(PArborNode parent, PArborNode node) const {
  for (PArborNode run = parent->FirstChild; run != nullptr; run = run->NextSibling) {
    if (IsVisibleAndUnfiltered(run)) return run == node;
  }
  return false;
}

bool TBaseArborTree::IsLastVisibleChild(PArborNode parent, PArborNode node) const {
  for (PArborNode run = parent->LastChild; run != nullptr; run = run->PrevSibling) {
    if (IsVisibleAndUnfiltered(run)) return run == node;
  }
  return false;
}

// ---- Position cache ----------------------------------------------------------------

void TBaseArborTree::InvalidatePositionCache() {
  // Enters tsValidationNeeded and leaves tsUseCache in one call. The entries stay in
  // positionCache_, but without tsUseCache the lookups ignore them and walk the rows.
  DoStateChange(TArborTreeStates{TArborTreeState::tsValidationNeeded},
                TArborTreeStates{TArborTreeState::tsUseCache});
  RowNumberingChanged();
}

// Requests a build, if one is needed, rather than building here. With kCacheThreshold displayed
// rows or fewer no cache is made, as a full walk is short then. startIndex_ at 0 makes the build
// start afresh.
void TBaseArborTree::ValidatePositionCache() {
  StopCacheValidation();
  startIndex_ = 0;
  if (InState(TArborTreeState::tsValidationNeeded) && visibleCount_ > kCacheThreshold) {
    RequestPositionCacheBuild();
  }
}

void TBaseArborTree::RequestPositionCacheBuild() {
  // StopCacheValidation left the stop flag set, and a builder would quit at its first check if it
  // were not cleared.
  LeaveState(TArborTreeState::tsStopValidation);
  if (HandleAllocated() && TWorkerThread::Exists()) {
    // The worker builds it; its state changes come back as events.
    workerBuildRequested_ = true;
    TWorkerThread::AddTree(this, validationRun_);
    return;
  }
  // Without a window no state change could come back: the first lookup that
  // needs the cache builds it here.
  positionCacheBuildPending_ = true;
}

// Waits for the worker and applies its result directly, for a lookup that needs the cache before
// the posted events are served.
void TBaseArborTree::FinishWorkerBuildNow() {
  if (!workerBuildRequested_) return;
  const bool built = TWorkerThread::WaitForTree(this, validationRun_);
  workerBuildRequested_ = false;
  // What the worker posted for this run is applied here; the events are stale.
  ++validationRun_;
  DoStateChange(built ? TArborTreeStates{TArborTreeState::tsUseCache} : TArborTreeStates{},
                TArborTreeStates{TArborTreeState::tsStopValidation, TArborTreeState::tsValidating,
                                 TArborTreeState::tsValidationNeeded});
  // The state change above also left tsValidationNeeded; without a finished cache it is entered
  // again.
  if (!built) InvalidatePositionCache();
}

// A build that was stopped, or taken over by FinishWorkerBuildNow, fails the first test, so its
// late events change nothing. A non-final event changes states only; the final one also closes the
// request.
void TBaseArborTree::HandleWorkerStateEvent(uint32_t enterBits, uint32_t leaveBits, uint64_t run,
                                            bool final, bool built) {
  // A change of a stopped run is dropped.
  if (run != validationRun_ || !workerBuildRequested_) return;
  // The final change waits until the worker has left the tree, which it does
  // right after posting it: the tree then takes the cache and the nodes back
  // through the worker's own lock, so ThreadSanitizer sees the hand-over that
  // Qt's event queue makes out of its sight.
  if (final) TWorkerThread::WaitForTree(this, run);
  HandleChangeStateRequest(enterBits, leaveBits);
  if (!final) return;
  workerBuildRequested_ = false;
  if (built && options_->MiscOptions().contains(TArborMiscOption::toVariableNodeHeight)) {
    UpdateScrollBars(true);
  }
}

// Called by WalkToRow and NodeTop once a walk gets long. A build at the worker is waited for, a
// pending one is done here, and with neither nothing happens.
void TBaseArborTree::BuildPendingPositionCache() {
  if (workerBuildRequested_) {
    FinishWorkerBuildNow();
    return;
  }
  if (!positionCacheBuildPending_) return;
  // Cleared before building, so a lookup made during the build does not start a second one.
  positionCacheBuildPending_ = false;
  // The same steps a background builder takes, run here on the UI thread.
  DoStateChange(TArborTreeStates{TArborTreeState::tsValidating},
                TArborTreeStates{TArborTreeState::tsUseCache, TArborTreeState::tsValidationNeeded});
  bool built = false;
  try {
    if (!IsValidationStopRequested()) built = BuildPositionCache();
  } catch (...) {
    DoStateChange(
        {}, TArborTreeStates{TArborTreeState::tsStopValidation, TArborTreeState::tsValidating});
    throw;
  }
  DoStateChange(built ? TArborTreeStates{TArborTreeState::tsUseCache} : TArborTreeStates{},
                TArborTreeStates{TArborTreeState::tsStopValidation, TArborTreeState::tsValidating});
}

// Must run before a change to the structure or the marks. The new run number makes
// HandleWorkerStateEvent ignore events of the old build that are still queued.
void TBaseArborTree::StopCacheValidation() {
  // The stop flag is set under the state lock; the worker checks it at every
  // node and leaves the tree, which is waited for here without serving any
  // other event (a structure change must not be re-entered).
  DoStateChange(TArborTreeStates{TArborTreeState::tsStopValidation},
                TArborTreeStates{TArborTreeState::tsUseCache});
  positionCacheBuildPending_ = false;
  bool running = false;
  if (workerBuildRequested_) {
    TWorkerThread::RemoveTree(this);
    workerBuildRequested_ = false;
    running = true;
  }
  ++validationRun_;
  if (running || InState(TArborTreeState::tsValidating)) {
    LeaveState(TArborTreeState::tsValidating);
    // The build was cut short, so the next ValidatePositionCache has to see that one is still
    // needed.
    InvalidatePositionCache();
  }
}

bool TBaseArborTree::IsValidationStopRequested() {
  std::lock_guard g(stateLock_);
  return states_.contains(TArborTreeState::tsStopValidation);
}

// Walks the displayed rows, adds up their stored heights and records one row in every
// kCacheThreshold with its top. Returns false if it was stopped or met fewer than two rows;
// BuildPendingPositionCache then keeps tsUseCache off.
bool TBaseArborTree::BuildPositionCache() {
  if (IsValidationStopRequested()) return false;
  if (startIndex_ == 0) positionCache_.clear();
  // Rounds up: with a threshold of 100, 250 rows need (250 + 99) / 100 = 3 entries, for rows 0,
  // 100 and 200.
  const size_t entryCount =
      visibleCount_ <= 1 ? 0 : (visibleCount_ + kCacheThreshold - 1) / kCacheThreshold;
  positionCache_.resize(entryCount);
  startIndex_ = std::min(startIndex_, entryCount);
  PArborNode node = nullptr;
  uint32_t top = 0;
  size_t index = 0;
  // A partial rebuild resumes at the entry before startIndex_ and takes over its row and top.
  if (startIndex_ > 0 && positionCache_[startIndex_ - 1].Node != nullptr) {
    index = startIndex_ - 1;
    node = positionCache_[index].Node;
    top = positionCache_[index].AbsoluteTop;
  } else {
    node = GetFirstVisibleNoInit(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
  }
  PArborNode last = nullptr;
  uint32_t lastTop = 0;
  uint32_t count = 0;
  bool stopped = false;
  while (node != nullptr) {
    if (IsValidationStopRequested()) {
      stopped = true;
      break;
    }
    // Stored before this row's height is added, so top is the row's own upper edge.
    if (count % kCacheThreshold == 0 && index < positionCache_.size()) {
      positionCache_[index++] = TArborCacheEntry{node, top};
    }
    last = node;
    lastTop = top;
    // The builder reads the stored row height and never initialises.
    top += node->NodeHeight;
    node = GetNextVisibleNoInit(node, TChildrenAbove::caConsider);
    ++count;
  }
  // If the walk met fewer rows than visibleCount_ promised, some entries are still unset. The last
  // row takes the next one and the rest are cut off, so a search does not meet an unset entry.
  if (!stopped && index < positionCache_.size() && last != nullptr) {
    positionCache_.resize(index + 1);
    positionCache_[index] = TArborCacheEntry{last, lastTop};
  }
  const bool result = count > 1 && !stopped;
  // The worker never touches the window; its result event updates the bars.
  if (result && std::this_thread::get_id() == uiThread_ &&
      options_->MiscOptions().contains(TArborMiscOption::toVariableNodeHeight)) {
    UpdateScrollBars(true);
  }
  return result;
}

// Binary search for the last entry that does not come after node. low ends as the number of such
// entries: with entries at rows 0, 100 and 200 and node at row 150, low is 2 and the entry for row
// 100 is returned. The caller walks on from there, or from the first row on null.
PArborNode TBaseArborTree::FindPositionCacheEntry(PArborNode node, uint32_t& top) const {
  int low = 0;
  int high = static_cast<int>(positionCache_.size()) - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (CompareTreeOrder(positionCache_[static_cast<size_t>(mid)].Node, node,
                         TChildrenAbove::caIgnore) > 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  if (low == 0) {
    top = 0;
    return nullptr;
  }
  const TArborCacheEntry& e = positionCache_[static_cast<size_t>(low - 1)];
  top = e.AbsoluteTop;
  return e.Node;
}

// Same search by pixel position. With tops 0, 2000 and 4000, position 2500 ends with low at 2 and
// gives the entry at 2000. Position 2000 gives it too, since an equal top counts as reached.
PArborNode TBaseArborTree::FindPositionCacheEntryAt(uint32_t position, uint32_t& top) const {
  int low = 0;
  int high = static_cast<int>(positionCache_.size()) - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (position < positionCache_[static_cast<size_t>(mid)].AbsoluteTop) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  if (low == 0) {
    top = 0;
    return nullptr;
  }
  const TArborCacheEntry& e = positionCache_[static_cast<size_t>(low - 1)];
  top = e.AbsoluteTop;
  return e.Node;
}

PArborNode TBaseArborTree::WalkToRow(uint32_t position, uint32_t& top) {
  PArborNode node = nullptr;
  top = 0;
  if (InState(TArborTreeState::tsUseCache)) node = FindPositionCacheEntryAt(position, top);
  if (node == nullptr) {
    node = GetFirstVisibleNoInit(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
    top = 0;
  }
  uint32_t steps = 0;
  while (node != nullptr) {
    const uint32_t height = NodeHeight(node);
    // The lower edge belongs to the next row: a row of 20 at top 0 covers 0 to 19. A row of height
    // 0 covers nothing and is passed over.
    if (position < top + height) return node;
    top += height;
    node = GetNextVisibleNoInit(node, TChildrenAbove::caConsider);
    if (++steps > kCacheThreshold && (positionCacheBuildPending_ || workerBuildRequested_)) {
      // A long walk: build the requested cache once and start over from it.
      BuildPendingPositionCache();
      // If no cache came out of it, the walk goes on from the present row, with top still valid.
      if (InState(TArborTreeState::tsUseCache)) return WalkToRow(position, top);
    }
  }
  return nullptr;
}

// With relative set, y is a window coordinate: offsetY_ is subtracted for the search and added
// again to nodeTop. With offsetY_ at -300, y 40 looks up 340, and a row whose top is 330 reports
// nodeTop 30. x plays no part.
PArborNode TBaseArborTree::GetNodeAt(int x, int y, bool relative, int& nodeTop) {
  (void)x;
  if (y < 0) y = 0;
  int64_t absolute = y;
  if (relative) absolute -= offsetY_;
  if (absolute < 0) absolute = 0;
  uint32_t top = 0;
  PArborNode node = WalkToRow(static_cast<uint32_t>(std::min<int64_t>(absolute, UINT32_MAX)), top);
  if (node == nullptr) {
    nodeTop = 0;
    return nullptr;
  }
  nodeTop = static_cast<int>(top) + (relative ? offsetY_ : 0);
  return node;
}

PArborNode TBaseArborTree::GetNodeAt(int x, int y) {
  int top = 0;
  return GetNodeAt(x, y, true, top);
}

PArborNode TBaseArborTree::GetTopNode() {
  return GetNodeAt(0, 0);
}

// The result is null when the rows end above the lower edge of the window, so it does not stand
// for the last row of the tree.
PArborNode TBaseArborTree::GetBottomNode() {
  return GetNodeAt(0, ClientHeight() - 1);
}

// Absolute top of node, without scrolling: rows of 20 and 30 in front of it give 50. With the
// cache the heights are added forwards from an entry, otherwise backwards from the node.
uint32_t TBaseArborTree::NodeTop(PArborNode node) {
  if (node == nullptr || node == root_) return 0;
  if (InState(TArborTreeState::tsUseCache)) {
    uint32_t top = 0;
    PArborNode run = FindPositionCacheEntry(node, top);
    if (run == nullptr)
      run = GetFirstVisibleNoInit(nullptr, TChildrenAbove::caConsider, TFilteredNodes::fnSkip);
    while (run != nullptr && run != node) {
      top += NodeHeight(run);
      run = GetNextVisibleNoInit(run, TChildrenAbove::caConsider);
    }
    return top;
  }
  uint32_t top = 0;
  uint32_t steps = 0;
  for (PArborNode run = GetPreviousVisibleNoInit(node, TChildrenAbove::caConsider); run != nullptr;
       run = GetPreviousVisibleNoInit(run, TChildrenAbove::caConsider)) {
    top += NodeHeight(run);
    if (++steps > kCacheThreshold && (positionCacheBuildPending_ || workerBuildRequested_)) {
      BuildPendingPositionCache();
      if (InState(TArborTreeState::tsUseCache)) return NodeTop(node);
    }
  }
  return top;
}

}  // namespace orvelle
