/*
 * Stores the tree's colours, scroll-bar options and fixed-area limits, and passes changes on.
 * Colour changes repaint the owner, scroll-bar changes recreate its window, and limit changes call
 * OnChange. While the tree is loading or has no window handle, the colour and scroll-bar setters
 * just store the value.
 */
#include "widgets/tree/tree_colors.h"

#include <algorithm>

#include "widgets/tree/base_tree.h"

namespace orvelle {

TArborColors::TArborColors(TBaseArborTree* owner) : owner_(owner) {
  // Positional, in the order of Index; the last two, OddRowColor and EvenRowColor, start as
  // clNone. A missing entry would silently become 0, which is black.
  colors_ = {clGrayText,      clHighlight, clHighlight, clHighlight,  clGrayText,
             clGrayText,      clBtnFace,   clBtnFace,   clWindowText, clHighlight,
             clBtnFace,       clHighlight, clHighlight, clHighlight,  clGrayText,
             clHighlightText, clBtnFace,   clNone,      clNone};
}

void TArborColors::Set(Index index, TColor value) {
  TColor& slot = colors_[static_cast<size_t>(index)];
  if (slot == value) return;
  slot = value;
  if (owner_ == nullptr || owner_->IsLoading() || !owner_->HandleAllocated()) return;
  if (index == BorderColor) {
    owner_->update();
  } else {
    owner_->Invalidate();
  }
}

void TArborColors::Assign(const TArborColors& source) {
  colors_ = source.colors_;
  // Inside an update block the repaint is left out.
  if (owner_ != nullptr && owner_->UpdateCount() == 0) owner_->Invalidate();
}

// This and the next two getters read the tree's live values and need a non-null owner.
TColor TArborColors::BackgroundColor() const {
  return owner_->Color();
}
TColor TArborColors::HeaderFontColor() const {
  return owner_->Header().FontColor();
}
TColor TArborColors::NodeFontColor() const {
  return owner_->FontColor();
}

void TScrollBarOptions::SetAlwaysVisible(bool value) {
  if (alwaysVisible_ == value) return;
  alwaysVisible_ = value;
  if (owner_ != nullptr && !owner_->IsLoading() && owner_->HandleAllocated()) {
    owner_->RecreateWindow();
  }
}

void TScrollBarOptions::SetScrollBars(TScrollStyle value) {
  if (scrollBars_ == value) return;
  scrollBars_ = value;
  if (owner_ != nullptr && !owner_->IsLoading() && owner_->HandleAllocated()) {
    owner_->RecreateWindow();
  }
}

void TScrollBarOptions::Assign(const TScrollBarOptions& source) {
  // Goes through the setters for the two options that need a new window, so equal values cost
  // nothing. The increments were clamped when the source stored them.
  SetAlwaysVisible(source.alwaysVisible_);
  horizontalIncrement_ = source.horizontalIncrement_;
  SetScrollBars(source.scrollBars_);
  scrollBarStyle_ = source.scrollBarStyle_;
  verticalIncrement_ = source.verticalIncrement_;
}

void TArborFixedAreaConstraints::SetMaxHeightPercent(uint8_t value) {
  value = std::min<uint8_t>(value, 100);
  if (value == maxHeightPercent_) return;
  maxHeightPercent_ = value;
  // Keeps minimum at or below maximum by moving the other limit: with a minimum of 40, a new
  // maximum of 30 lowers the minimum to 30. A maximum of 0 means no limit and leaves the minimum
  // alone.
  if (value > 0 && minHeightPercent_ > value) minHeightPercent_ = value;
  Change();
}

void TArborFixedAreaConstraints::SetMaxWidthPercent(uint8_t value) {
  value = std::min<uint8_t>(value, 100);
  if (value == maxWidthPercent_) return;
  maxWidthPercent_ = value;
  if (value > 0 && minWidthPercent_ > value) minWidthPercent_ = value;
  Change();
}

void TArborFixedAreaConstraints::SetMinHeightPercent(uint8_t value) {
  value = std::min<uint8_t>(value, 100);
  if (value == minHeightPercent_) return;
  minHeightPercent_ = value;
  // The mirror case: a minimum of 60 raises a maximum of 50 to 60, but a maximum of 0 stays off.
  if (maxHeightPercent_ > 0 && maxHeightPercent_ < value) maxHeightPercent_ = value;
  Change();
}

void TArborFixedAreaConstraints::SetMinWidthPercent(uint8_t value) {
  value = std::min<uint8_t>(value, 100);
  if (value == minWidthPercent_) return;
  minWidthPercent_ = value;
  if (maxWidthPercent_ > 0 && maxWidthPercent_ < value) maxWidthPercent_ = value;
  Change();
}

void TArborFixedAreaConstraints::Assign(const TArborFixedAreaConstraints& source) {
  maxHeightPercent_ = source.maxHeightPercent_;
  maxWidthPercent_ = source.maxWidthPercent_;
  minHeightPercent_ = source.minHeightPercent_;
  minWidthPercent_ = source.minWidthPercent_;
  // Reports once after all four are copied, even if none differs; the source's pairs already
  // agree.
  Change();
}

}  // namespace orvelle
