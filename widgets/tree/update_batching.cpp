// Update brackets, tree states and the merged change notifications.

#include "widgets/tree/base_tree.h"

namespace orvelle {

// Opens a bracket that one EndUpdate closes; brackets nest, and the outermost one turns repainting
// off. The count rises even during destruction, so that the pairs still match. The notice goes out
// before the count changes: a usBegin handler still finds it at 0.
void TBaseArborTree::BeginUpdate() {
  if (!destroying_) {
    if (updateCount_ > 0) {
      DoUpdating(TArborUpdateState::usUpdate);
    } else {
      DoUpdating(TArborUpdateState::usBegin);
      if (isVisible() && HandleAllocated()) viewport()->setUpdatesEnabled(false);
    }
  }
  ++updateCount_;
  DoStateChange(TArborTreeState::tsUpdating);
}

void TBaseArborTree::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (destroying_) return;
  if (updateCount_ == 0 && InState(TArborTreeState::tsUpdating)) {
    // Runs after a failure as well as after success; otherwise an exception in the steps below
    // would leave the viewport with its updates switched off.
    auto finish = [this] {
      if (AutoSortWanted()) SortTree(header_->SortColumn(), header_->SortDirection(), true);
      if (isVisible() && HandleAllocated()) viewport()->setUpdatesEnabled(true);
      if (HandleAllocated()) Invalidate();
      UpdateDesigner();
    };
    try {
      if (InState(TArborTreeState::tsUpdateHiddenChildrenNeeded)) {
        UpdateAllChildrenHiddenForAll();
        LeaveState(TArborTreeState::tsUpdateHiddenChildrenNeeded);
      }
      // Left before the pending changes are reported, so their handlers run with the tree no
      // longer marked as updating and the count already at 0.
      LeaveState(TArborTreeState::tsUpdating);
      PackArray();
      InvalidatePositionCache();
      ValidatePositionCache();
      if (HandleAllocated()) UpdateScrollBars(false);
      if (InState(TArborTreeState::tsStructureChangePending)) {
        DoStructureChange(lastStructureChangeNode_, lastStructureChangeReason_);
      }
      if (InState(TArborTreeState::tsChangePending)) DoChange(lastChangedNode_);
    } catch (...) {
      finish();
      throw;
    }
    finish();
  }
  // Two nested brackets report usBegin, usUpdate, usUpdate, usEnd.
  if (updateCount_ > 0) {
    DoUpdating(TArborUpdateState::usUpdate);
  } else {
    DoUpdating(TArborUpdateState::usEnd);
    EnsureNodeSelected();
  }
}

// Does the postponed hidden-children pass for an operation outside a bracket. Inside one the flag
// stays set and EndUpdate does a single pass for all the changes.
void TBaseArborTree::FinishInternalUpdate() {
  if (updateCount_ == 0 && !InState(TArborTreeState::tsUpdating) &&
      InState(TArborTreeState::tsUpdateHiddenChildrenNeeded)) {
    UpdateAllChildrenHiddenForAll();
    LeaveState(TArborTreeState::tsUpdateHiddenChildrenNeeded);
  }
}

TArborTreeStates TBaseArborTree::TreeStates() const {
  std::lock_guard g(stateLock_);
  return states_;
}

void TBaseArborTree::DoStateChange(TArborTreeStates enter, TArborTreeStates leave) {
  // The handler runs before the change and outside the lock, so that it may
  // wait for anything that itself reads the states.
  if (OnStateChange) {
    TArborTreeStates current;
    {
      std::lock_guard g(stateLock_);
      current = states_;
    }
    // The handler is called just when something would change: entering a state that is already
    // set, or leaving one that is not, stays silent.
    if (!(enter - current).empty() || !(leave * current).empty()) OnStateChange(this, enter, leave);
  }
  std::lock_guard g(stateLock_);
  // Starts from states_ as it is now, not from the copy above, because the handler may have
  // changed states itself. A state in both sets ends up left.
  states_ = (states_ + enter) - leave;
}

// The bits must keep the values of the constants in worker_thread.cpp. Enter 4 with leave 10, for
// example, enters tsValidating and leaves tsUseCache and tsValidationNeeded.
void TBaseArborTree::HandleChangeStateRequest(uint32_t enterBits, uint32_t leaveBits) {
  auto toStates = [](uint32_t bits) {
    TArborTreeStates s;
    if (bits & 1) s.insert(TArborTreeState::tsStopValidation);
    if (bits & 2) s.insert(TArborTreeState::tsUseCache);
    if (bits & 4) s.insert(TArborTreeState::tsValidating);
    if (bits & 8) s.insert(TArborTreeState::tsValidationNeeded);
    return s;
  };
  DoStateChange(toStates(enterBits), toStates(leaveBits));
}

void TBaseArborTree::AdviseChangeEvent(bool structureChange, PArborNode node,
                                       TChangeReason reason) {
  if (structureChange) {
    if (InState(TArborTreeState::tsStructureChangePending)) {
      // Stopping the timer lets StructureChange start the whole delay over, so a burst of changes
      // is reported once, after the last of them.
      if (HandleAllocated()) StopTimer(kStructureChangeTimer);
    } else {
      DoStateChange(TArborTreeState::tsStructureChangePending);
    }
    lastStructureChangeNode_ = node;
    // The first real reason is kept, and a second one turns it into crAccumulated, even when both
    // are the same; crIgnore changes nothing. Of the nodes, the last one is remembered.
    if (lastStructureChangeReason_ == TChangeReason::crIgnore) {
      lastStructureChangeReason_ = reason;
    } else if (reason != TChangeReason::crIgnore) {
      lastStructureChangeReason_ = TChangeReason::crAccumulated;
    }
  } else {
    if (InState(TArborTreeState::tsChangePending)) {
      StopTimer(kChangeTimer);
    } else {
      DoStateChange(TArborTreeState::tsChangePending);
    }
    lastChangedNode_ = node;
  }
}

void TBaseArborTree::StructureChange(PArborNode node, TChangeReason reason) {
  AdviseChangeEvent(true, node, reason);
  // Inside a bracket the change is just recorded here, and EndUpdate reports it.
  if (updateCount_ > 0) return;
  // Without a window no timer runs; the change is reported at once rather
  // than never.
  if (changeDelay_ == 0 || InState(TArborTreeState::tsSynchMode) ||
      !StartTimer(kStructureChangeTimer, changeDelay_)) {
    DoStructureChange(lastStructureChangeNode_, lastStructureChangeReason_);
  }
}

void TBaseArborTree::Change(PArborNode node) {
  AdviseChangeEvent(false, node, TChangeReason::crIgnore);
  if (updateCount_ > 0) return;
  if (changeDelay_ == 0 || InState(TArborTreeState::tsSynchMode) ||
      !StartTimer(kChangeTimer, changeDelay_)) {
    DoChange(node);
  }
}

}  // namespace orvelle
