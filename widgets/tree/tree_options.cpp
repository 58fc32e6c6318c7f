/*
 * Stores the option sets of a tree and makes the tree react when one of them changes. Most setters
 * drop an equal value, keep the old set, store the new one and then hand both to the owning tree.
 * The tree's half works on the differences between the two: it repaints, adjusts node counts and
 * heights, or resets selection and focus. Storing comes first, so code that reads the options
 * during the reaction already sees the new value.
 */
#include "widgets/tree/tree_options.h"

#include "widgets/tree/base_tree.h"

namespace orvelle {

// The owner may be null; the setters then only store their values.
TCustomArborTreeOptions::TCustomArborTreeOptions(TBaseArborTree* owner) : owner_(owner) {}

void TCustomArborTreeOptions::SetAnimationOptions(TArborAnimationOptions value) {
  animationOptions_ = value;
}

void TCustomArborTreeOptions::SetAutoOptions(TArborAutoOptions value) {
  if (value == autoOptions_) return;
  const TArborAutoOptions old = autoOptions_;
  autoOptions_ = value;
  if (owner_ != nullptr) owner_->ApplyAutoOptionChanges(old, value);
}

void TCustomArborTreeOptions::SetMiscOptions(TArborMiscOptions value) {
  if (value == miscOptions_) return;
  const TArborMiscOptions old = miscOptions_;
  miscOptions_ = value;
  if (owner_ != nullptr) owner_->ApplyMiscOptionChanges(old, value);
}

void TCustomArborTreeOptions::SetPaintOptions(TArborPaintOptions value) {
  if (value == paintOptions_) return;
  // A fixed indent needs the root level shown.
  if (value.contains(TArborPaintOption::toFixedIndent) &&
      !paintOptions_.contains(TArborPaintOption::toFixedIndent)) {
    // Added before the old and new sets are handed over, so the tree sees toShowRoot as part of
    // the same change.
    value.insert(TArborPaintOption::toShowRoot);
  }
  const TArborPaintOptions old = paintOptions_;
  paintOptions_ = value;
  if (owner_ != nullptr) owner_->ApplyPaintOptionChanges(old, value);
}

void TCustomArborTreeOptions::SetSelectionOptions(TArborSelectionOptions value) {
  if (value == selectionOptions_) return;
  const TArborSelectionOptions old = selectionOptions_;
  selectionOptions_ = value;
  if (owner_ != nullptr) owner_->ApplySelectionOptionChanges(old, value);
}

// Copies through the setters, so the destination's own tree reacts to each group that differs. The
// destination keeps its owner.
void TCustomArborTreeOptions::AssignTo(TCustomArborTreeOptions& dest) const {
  if (&dest == this) return;
  dest.SetPaintOptions(paintOptions_);
  dest.SetAnimationOptions(animationOptions_);
  dest.SetAutoOptions(autoOptions_);
  dest.SetSelectionOptions(selectionOptions_);
  dest.SetMiscOptions(miscOptions_);
}

void TCustomStringTreeOptions::SetStringOptions(TArborStringOptions value) {
  if (value == stringOptions_) return;
  const bool staticChanged = value.contains(TArborStringOption::toShowStaticText) !=
                             stringOptions_.contains(TArborStringOption::toShowStaticText);
  stringOptions_ = value;
  TBaseArborTree* tree = Owner();
  // Without a tree, while loading or before the window exists, the value is stored and nothing is
  // repainted.
  if (staticChanged && tree != nullptr && !tree->IsLoading() && tree->HandleAllocated()) {
    tree->Invalidate();
  }
}

void TCustomStringTreeOptions::AssignTo(TCustomArborTreeOptions& dest) const {
  // String options are copied only if the destination has them too; the base call below copies the
  // other groups in either case.
  if (auto* s = dynamic_cast<TCustomStringTreeOptions*>(&dest); s != nullptr && s != this) {
    s->SetStringOptions(stringOptions_);
  }
  TCustomArborTreeOptions::AssignTo(dest);
}

// ---- The tree's side of the option setters ------------------------------------

void TBaseArborTree::ApplyAutoOptionChanges(TArborAutoOptions oldOptions,
                                            TArborAutoOptions newOptions) {
  if (oldOptions.contains(TArborAutoOption::toAutoSpanColumns) !=
          newOptions.contains(TArborAutoOption::toAutoSpanColumns) &&
      !loading_ && HandleAllocated()) {
    Invalidate();
  }
}

void TBaseArborTree::ApplyMiscOptionChanges(TArborMiscOptions oldOptions,
                                            TArborMiscOptions newOptions) {
  if (loading_ || !HandleAllocated()) return;
  // The flags that differ in either direction: going from {A, B} to {B, C} gives {A, C}.
  const TArborMiscOptions changed = (oldOptions - newOptions) + (newOptions - oldOptions);
  if (changed.contains(TArborMiscOption::toCheckSupport)) Invalidate();
  // With WA_StaticContents Qt repaints only newly exposed areas on a resize, hence the negated
  // flag.
  if (changed.contains(TArborMiscOption::toFullRepaintOnResize)) {
    // The window's resize behaviour follows the flag.
    viewport()->setAttribute(Qt::WA_StaticContents,
                             !newOptions.contains(TArborMiscOption::toFullRepaintOnResize));
  }
}

void TBaseArborTree::ApplyPaintOptionChanges(TArborPaintOptions oldOptions,
                                             TArborPaintOptions newOptions) {
  const TArborPaintOptions changed = (oldOptions - newOptions) + (newOptions - oldOptions);
  const TArborPaintOptions added = newOptions - oldOptions;
  // Runs even without a window, since the counts and heights must match the option before anything
  // is painted; only the update bracket depends on the window.
  if (!loading_ && changed.contains(TArborPaintOption::toShowFilteredNodes)) {
    const bool withWindow = HandleAllocated();
    if (withWindow) BeginUpdate();
    StopCacheValidation();
    const bool shown = added.contains(TArborPaintOption::toShowFilteredNodes);
    for (PArborNode run = GetFirstNoInit(TChildrenAbove::caIgnore); run != nullptr;
         run = GetNextNoInit(run, TChildrenAbove::caIgnore)) {
      if (!run->States.contains(TArborNodeState::vsFiltered)) continue;
      // The node now counts (or no longer counts) as shown.
      if (run->States.contains(TArborNodeState::vsVisible) && HasVisiblePath(run)) {
        ChangeVisibleCount(shown ? 1 : -1);
      }
      const int64_t height = run->NodeHeight;
      // A filtered node 18 high adds 18 when filtered nodes become shown and takes 18 away when
      // they become hidden.
      ChangeTotalHeight(run, shown ? height : -height, true);
    }
    UpdateAllChildrenHiddenForAll();
    if (withWindow) EndUpdate();
  }
  if (!HandleAllocated() || loading_) return;
  if (changed.contains(TArborPaintOption::toThemeAware)) {
    if (added.contains(TArborPaintOption::toThemeAware)) {
      DoStateChange(TArborTreeState::tsUseThemes);
    } else {
      LeaveState(TArborTreeState::tsUseThemes);
    }
  }
  if (changed.contains(TArborPaintOption::toChildrenAbove)) {
    InvalidatePositionCache();
    // Inside an update bracket the cache is only invalidated here, not rebuilt.
    if (updateCount_ == 0) ValidatePositionCache();
  }
  Invalidate();
}

void TBaseArborTree::ApplySelectionOptionChanges(TArborSelectionOptions oldOptions,
                                                 TArborSelectionOptions newOptions) {
  const TArborSelectionOptions added = newOptions - oldOptions;
  const TArborSelectionOptions removed = oldOptions - newOptions;
  // Switching multiple selection either way clears the selection. The two constraints clear it
  // only when added, because lifting one cannot make an existing selection break it.
  if (added.contains(TArborSelectionOption::toMultiSelect) ||
      removed.contains(TArborSelectionOption::toMultiSelect) ||
      added.contains(TArborSelectionOption::toLevelSelectConstraint) ||
      added.contains(TArborSelectionOption::toSiblingSelectConstraint)) {
    ClearSelection();
  }
  if (removed.contains(TArborSelectionOption::toExtendedFocus) && focusedColumn_ > 0 &&
      HandleAllocated()) {
    focusedColumn_ = header_->MainColumn();
    Invalidate();
  }
  // Also covers the cases skipped above, such as a tree without a window: while toExtendedFocus is
  // off, each selection option change puts the focus back on the main column.
  if (!newOptions.contains(TArborSelectionOption::toExtendedFocus)) {
    focusedColumn_ = header_->MainColumn();
  }
}

}  // namespace orvelle
