/*
 * Holds the state of a tree control's header (height, fonts, options, sort and main column) and
 * passes its effects to the owning tree as repaints, area updates, column resizes and sorts. Most
 * setters store a value and then call InvalidateColumn, which does nothing until the header is
 * visible and the owner has a window handle. Heights set before that handle exists are stored
 * unclamped and marked hsNeedScaling; ApplyFixedAreaConstraints later clamps them and clears the
 * mark. While it runs it sets hsScaling, which changes how SetHeight and ResizeColumns behave. The
 * Do... methods at the end forward to optional callbacks of the owner.
 */
#include "widgets/tree/tree_header.h"

#include <QMenu>
#include <algorithm>
#include <cmath>
#include <vector>

#include "widgets/tree/base_tree.h"
#include "widgets/tree/image_list.h"

namespace orvelle {

TArborHeader::TArborHeader(TBaseArborTree* owner)
    : owner_(owner), constraints_(std::make_unique<TArborFixedAreaConstraints>(this)) {
  // AdjustLayoutScale compares against these same scaled values, 25 and 10, to recognise heights
  // still at their defaults, so the numbers in both places must agree.
  height_ = owner->ScaleToFont(25);
  defaultHeight_ = height_;
  minHeight_ = owner->ScaleToFont(10);
  font_ = owner->font();
  // The percentage limits need a client size, which exists only with a window handle. Until then a
  // change just leaves hsNeedScaling set.
  constraints_->OnChange = [this] {
    if (owner_->HandleAllocated()) {
      ApplyFixedAreaConstraints();
    } else {
      states_.insert(THeaderState::hsNeedScaling);
    }
  };
}

TArborHeader::~TArborHeader() = default;

// Creates a new column collection bound to this header; the caller owns it.
std::unique_ptr<TArborTreeColumns> TArborHeader::ColumnsClass() {
  return std::make_unique<TArborTreeColumns>(this);
}

// The order matters. Columns are copied before the main and sort column, because those indexes are
// clamped to the column count. SetFont switches parentFont_ off, so SetParentFont has to follow
// it; if the source uses the parent font, the font copied here gives way to that of this header's
// own owner.
void TArborHeader::Assign(const TArborHeader& s) {
  if (&s == this) return;
  SetAutoSizeIndex(s.autoSizeIndex_);
  SetBackground(s.background_);
  SetColumns(*s.columns_);
  SetFont(s.font_);
  constraints_->Assign(*s.constraints_);
  // The copied height is clamped by this header's own minHeight_ and maxHeight_, which are not
  // copied, and by the constraints assigned just before.
  SetHeight(s.height_);
  SetImages(s.images_);
  SetMainColumn(s.mainColumn_);
  SetOptions(s.options_);
  SetParentFont(s.parentFont_);
  popupMenu_ = s.popupMenu_;
  SetSortColumn(s.sortColumn_);
  SetSortDirection(s.sortDirection_);
  SetStyle(s.style_);
  SetImagesWidth(s.imagesWidth_);
  ApplyFixedAreaConstraints();
}

void TArborHeader::SetAutoSizeIndex(TColumnIndex value) {
  if (autoSizeIndex_ == value) return;
  autoSizeIndex_ = value;
  if (options_.contains(TArborHeaderOption::hoAutoResize)) {
    columns_->FitAutoSizeColumn(kInvalidColumn, false);
  }
}

void TArborHeader::SetBackground(TColor value) {
  if (background_ == value) return;
  background_ = value;
  InvalidateColumn(kNoColumn);
}

// The current height follows the default only while the two are equal, so the comparison must come
// before defaultHeight_ is overwritten. With both at 25, a new default of 30 also asks for height
// 30; a height of 40 would stay.
void TArborHeader::SetDefaultHeight(int value) {
  value = std::min(std::max(value, minHeight_), maxHeight_);
  if (value == defaultHeight_) return;
  if (height_ == defaultHeight_) SetHeight(value);
  defaultHeight_ = value;
}

// There is no early return for an equal font, because the call must still end the inheritance from
// the owner.
void TArborHeader::SetFont(const QFont& value) {
  font_ = value;
  parentFont_ = false;
  InvalidateColumn(kNoColumn);
}

void TArborHeader::SetFontColor(TColor value) {
  if (fontColor_ == value) return;
  fontColor_ = value;
  InvalidateColumn(kNoColumn);
}

// Called when the owner's font changes; a header with its own font ignores it.
void TArborHeader::ParentFontChanged() {
  if (!parentFont_) return;
  font_ = owner_->font();
  InvalidateColumn(kNoColumn);
}

// Clamps the height to the pixel limits and the percentage limits, where a percentage of 0 means
// no such limit. Without a window handle there is no client height to take a percentage of, so the
// raw value is kept for ApplyFixedAreaConstraints.
void TArborHeader::SetHeight(int value) {
  if (!owner_->HandleAllocated()) {
    height_ = value;
    states_.insert(THeaderState::hsNeedScaling);
    return;
  }
  const TArborFixedAreaConstraints& c = *constraints_;
  // Percentages refer to the client area plus the current header. Client height 280 and header 20
  // give 300, so a maximum of 10 percent is 30 pixels.
  const int total = owner_->ClientHeight() + height_;
  const int maxByPercent = total * c.MaxHeightPercent() / 100;
  const int minByPercent = total * c.MinHeightPercent() / 100;
  // A percentage maximum below minHeight_ lowers the minimum: with minHeight_ 40 and a maximum of
  // 30 the effective minimum is 30. The next statement raises maxHeight_ in the same way for a
  // percentage minimum.
  const int effectiveMin =
      c.MaxHeightPercent() > 0 ? std::min(minHeight_, maxByPercent) : minHeight_;
  const int effectiveMax =
      c.MinHeightPercent() > 0 ? std::max(maxHeight_, minByPercent) : maxHeight_;
  value = std::min(effectiveMax, std::max(value, effectiveMin));
  if (c.MinHeightPercent() > 0) value = std::max(value, minByPercent);
  // Applied last, so the percentage maximum wins if the two percentages contradict each other.
  if (c.MaxHeightPercent() > 0) value = std::min(value, maxByPercent);
  if (value == height_) return;
  height_ = value;
  // During hsScaling the recalculation is left out because ApplyFixedAreaConstraints does it
  // itself right after this call.
  if (!owner_->IsLoading() && !states_.contains(THeaderState::hsScaling)) RecalculateHeaderArea();
  owner_->Invalidate();
}

void TArborHeader::SetImages(ArborImageList* value) {
  if (images_ == value) return;
  // The connection below uses owner_ as its context object, so the owner, not the header, is the
  // receiver to disconnect here.
  if (images_ != nullptr) QObject::disconnect(images_, nullptr, owner_, nullptr);
  images_ = value;
  if (value != nullptr) {
    QObject::connect(value, &ArborImageList::changed, owner_, [this] {
      if (!owner_->IsDestroying()) InvalidateColumn(kNoColumn);
    });
  }
  if (!owner_->IsLoading()) InvalidateColumn(kNoColumn);
}

void TArborHeader::SetImagesWidth(int value) {
  if (imagesWidth_ == value) return;
  imagesWidth_ = value;
  InvalidateColumn(kNoColumn);
}

// Reports kNoColumn while there are no columns, even if mainColumn_ holds an index stored during
// loading.
TColumnIndex TArborHeader::MainColumn() const {
  return columns_->Count() == 0 ? kNoColumn : mainColumn_;
}

// During loading the index is stored unchecked. Afterwards it is forced into the valid range: with
// three columns 7 becomes 2 and -1 becomes 0.
void TArborHeader::SetMainColumn(TColumnIndex value) {
  if (owner_->IsLoading()) {
    mainColumn_ = value;
    return;
  }
  value = columns_->Count() == 0 ? kNoColumn : std::clamp(value, 0, columns_->Count() - 1);
  if (value == mainColumn_) return;
  mainColumn_ = value;
  // Without toExtendedFocus the focused column is tied to the main column and has to move with it,
  // whether or not a window exists.
  const bool extendedFocus =
      owner_->TreeOptions().SelectionOptions().contains(TArborSelectionOption::toExtendedFocus);
  if (owner_->HandleAllocated()) {
    owner_->NotifyMainColumnChanged();
    if (!extendedFocus) owner_->SetFocusedColumnDirectly(mainColumn_);
    owner_->Invalidate();
  } else if (!extendedFocus) {
    owner_->SetFocusedColumnDirectly(mainColumn_);
  }
}

// Keeps minHeight_ <= maxHeight_ by bending the new value to the other limit, then sends the
// current height through SetHeight again so that it obeys the new range.
void TArborHeader::SetMaxHeight(int value) {
  maxHeight_ = std::max(value, minHeight_);
  SetHeight(height_);
}

// The new minimum cannot pass the current maximum: with a maximum of 50, asking for 80 gives 50.
// To raise both limits, set the maximum first.
void TArborHeader::SetMinHeight(int value) {
  minHeight_ = std::min(std::max(value, 0), maxHeight_);
  SetHeight(height_);
}

void TArborHeader::SetOptions(TArborHeaderOptions value) {
  // Both differences must be taken before options_ is overwritten; their union is the set of
  // options that were toggled.
  const TArborHeaderOptions added = value - options_;
  const TArborHeaderOptions removed = options_ - value;
  options_ = value;
  if (!owner_->IsLoading()) {
    // Group view takes twice the height, the same rule as in SetDensityHeight. The change is
    // written directly, without the limits of SetHeight, and is skipped while loading so that a
    // loaded height is not doubled.
    if (added.contains(TArborHeaderOption::hoGroupView)) height_ *= 2;
    if (removed.contains(TArborHeaderOption::hoGroupView)) height_ /= 2;
  }
  if ((added + removed).contains(TArborHeaderOption::hoAutoResize) && columns_->Count() > 0) {
    columns_->FitAutoSizeColumn(kInvalidColumn, false);
    if (owner_->HandleAllocated()) {
      owner_->UpdateHorizontalScrollBar(false);
      if (added.contains(TArborHeaderOption::hoAutoResize)) owner_->Invalidate();
    }
  }
  if (!owner_->IsLoading() && owner_->HandleAllocated()) {
    if ((added + removed).contains(TArborHeaderOption::hoVisible)) RecalculateHeaderArea();
    InvalidateColumn(kNoColumn);
    owner_->Invalidate();
  }
}

// Switching this on takes the owner's font at once; switching it off leaves the current font in
// place as the header's own.
void TArborHeader::SetParentFont(bool value) {
  if (parentFont_ == value) return;
  parentFont_ = value;
  if (value) font_ = owner_->font();
}

void TArborHeader::SetSortColumn(TColumnIndex value) {
  if (owner_->IsLoading()) {
    sortColumn_ = value;
    return;
  }
  DoSetSortColumn(value);
}

// Accepts any index: too large a value becomes the last column and a negative one kNoColumn. The
// sort request is made even when the column stays the same, so setting it again can sort the tree
// again.
void TArborHeader::DoSetSortColumn(TColumnIndex value) {
  value = std::clamp(value, kNoColumn, columns_->Count() - 1);
  if (value < 0) value = kNoColumn;
  if (value != sortColumn_) {
    // The old and the new sort column are both repainted, since both change their look.
    if (sortColumn_ >= 0) InvalidateColumn(sortColumn_);
    sortColumn_ = value;
    if (sortColumn_ >= 0) InvalidateColumn(sortColumn_);
  }
  SortAfterChange();
}

void TArborHeader::SetSortDirection(TSortDirection value) {
  if (value == sortDirection_) return;
  sortDirection_ = value;
  InvalidateColumn(kNoColumn);
  SortAfterChange();
}

// Sorts only if one of the two auto-sort options is on and no update block is open; a change made
// inside an update block does not sort from here.
void TArborHeader::SortAfterChange() {
  if ((owner_->TreeOptions().AutoOptions().contains(TArborAutoOption::toAutoSort) ||
       options_.contains(TArborHeaderOption::hoHeaderClickAutoSort)) &&
      owner_->UpdateCount() == 0) {
    owner_->SortTree(sortColumn_, sortDirection_, true);
  }
}

void TArborHeader::SetStyle(TArborHeaderStyle value) {
  if (style_ == value) return;
  style_ = value;
  if (!owner_->IsLoading()) InvalidateColumn(kNoColumn);
}

bool TArborHeader::AllowFocus(TColumnIndex column) const {
  // The validity check must stay first, as it guards the access to the column.
  return columns_->IsValidColumn(column) &&
         columns_->Items(column)->Options().contains(TArborColumnOption::coAllowFocus);
}

// A group text on a hidden column does not count.
bool TArborHeader::HasGroupRow() const {
  for (int i = 0; i < columns_->Count(); ++i) {
    const TArborTreeColumn* c = columns_->Items(i);
    if (c->Visible() && !c->GroupText().empty()) return true;
  }
  return false;
}

// Repaints one column, or the whole header for kNoColumn and other invalid indexes. With
// expandToBorder the area runs on to the edge towards which the following columns lie, because
// they shift when this one changes its width.
void TArborHeader::InvalidateColumn(TColumnIndex column, bool expandToBorder) {
  if (!options_.contains(TArborHeaderOption::hoVisible) || !owner_->HandleAllocated()) return;
  const TRect header = owner_->HeaderRect();
  TRect r = header;
  if (column >= 0 && columns_->IsValidColumn(column)) {
    const TArborTreeColumn* c = columns_->Items(column);
    r = c->CellRect();
    // Fixed columns do not scroll, so only the others are moved by the scroll offset. A cell at
    // 200 to 260 with offset 50 is repainted at 150 to 210, or from 150 to the header's right edge
    // when expanded.
    if (!c->Fixed()) r.Offset(-owner_->EffectiveOffsetX(), 0);
    if (owner_->UseRightToLeftAlignment()) r.Offset(owner_->GetRightToLeftOffset(true), 0);
    if (expandToBorder) {
      if (options_.contains(TArborHeaderOption::hoFullRepaintOnResize)) {
        r.Left = header.Left;
        r.Right = header.Right;
      } else if (owner_->UseRightToLeftAlignment()) {
        r.Left = header.Left;
      } else {
        r.Right = header.Right;
      }
    }
  }
  owner_->InvalidateRect(r);
}

// For a grouped column the repaint starts at the first visible column with the same group text,
// searched by index and not by position. Without a group, or if no member is visible, the column
// itself is used.
void TArborHeader::InvalidateColumnWithGroup(TColumnIndex column) {
  if (columns_->IsValidColumn(column) && !columns_->Items(column)->GroupText().empty()) {
    const std::string& group = columns_->Items(column)->GroupText();
    for (int i = 0; i < columns_->Count(); ++i) {
      const TArborTreeColumn* c = columns_->Items(i);
      if (c->Visible() && c->GroupText() == group) {
        InvalidateColumn(i, true);
        return;
      }
    }
  }
  InvalidateColumn(column, true);
}

void TArborHeader::RecalculateHeaderArea() {
  if (owner_->HandleAllocated()) owner_->UpdateHeaderRect();
}

bool TArborHeader::PointInHeader(TPoint p) const {
  return owner_->HeaderRect().Contains(p);
}

// The grip is a band of four rows around the lower edge: for Bottom = 30 it covers rows 28 to 31,
// two of them below the header.
bool TArborHeader::PointOnHeightSplitter(TPoint p) const {
  if (!options_.contains(TArborHeaderOption::hoVisible)) return false;
  TRect r = owner_->HeaderRect();
  r.Top = r.Bottom - 2;
  r.Bottom += 2;
  return r.Contains(p);
}

// A QFont has its size in points or in pixels and reports -1 for the other, so only the unit in
// use is scaled. Pixel sizes are kept at 1 or more because Qt rejects zero.
QFont ScaledFont(const QFont& font, int m, int d) {
  QFont f = font;
  if (d == 0) return f;
  if (f.pointSizeF() > 0) {
    f.setPointSizeF(f.pointSizeF() * m / d);
  } else if (f.pixelSize() > 0) {
    f.setPixelSize(std::max(1, f.pixelSize() * m / d));
  }
  return f;
}

// Scales by m / d, multiplying first so that integer division loses less: 3 / 2 turns height 25
// into 37 and width 50 into 75. An inherited font is left alone because it comes from the owner.
void TArborHeader::ScaleBy(int m, int d) {
  if (d == 0) return;
  if (!parentFont_) {
    font_ = ScaledFont(font_, m, d);
    InvalidateColumn(kNoColumn);
  }
  SetHeight(height_ * m / d);
  for (int i = 0; i < columns_->Count(); ++i) {
    columns_->Items(i)->SetWidth(columns_->Items(i)->Width() * m / d);
  }
}

// Only fonts sized in pixels need this, since point sizes already adapt to the resolution. A 16
// pixel font designed at 96 becomes 24 at 144.
void TArborHeader::FixDesignFontPPI(int designTimePPI) {
  const int ppi = owner_->PixelsPerInch();
  if (parentFont_ || designTimePPI <= 0 || designTimePPI == ppi || font_.pixelSize() <= 0) return;
  SetFont(ScaledFont(font_, ppi, designTimePPI));
}

// Multiplies heights by first and widths, spacings and margins by second. A value equal to its
// font-scaled default is taken as already right and skipped, which avoids scaling it twice.
void TArborHeader::AdjustLayoutScale(double first, double second) {
  const int scaled25 = owner_->ScaleToFont(25);
  if (defaultHeight_ != scaled25)
    defaultHeight_ = static_cast<int>(std::lround(defaultHeight_ * first));
  if (height_ != scaled25) height_ = static_cast<int>(std::lround(height_ * first));
  if (minHeight_ != owner_->ScaleToFont(10)) {
    minHeight_ = static_cast<int>(std::lround(minHeight_ * first));
  }
  if (columns_->DefaultWidth() != owner_->ScaleToFont(50)) {
    columns_->SetDefaultWidth(static_cast<int>(std::lround(columns_->DefaultWidth() * second)));
  }
  for (int i = 0; i < columns_->Count(); ++i) {
    TArborTreeColumn* c = columns_->Items(i);
    // The default width was updated above, so this compares with the new default; a column that
    // already has that width is not scaled again.
    if (c->Width() != columns_->DefaultWidth()) {
      c->SetWidth(static_cast<int>(std::lround(c->Width() * second)));
    }
    if (c->Spacing() != owner_->ScaleToFont(3)) {
      c->SetSpacing(static_cast<int>(std::lround(c->Spacing() * second)));
    }
    if (c->Margin() != owner_->ScaleToFont(4)) {
      c->SetMargin(static_cast<int>(std::lround(c->Margin() * second)));
    }
  }
}

// The range counts display positions, despite the parameter type, and each position is translated
// to a column index. A negative end means the last column.
void TArborHeader::AutoFitColumns(TSmartAutoFitType fitType, TColumnIndex rangeStartCol,
                                  TColumnIndex rangeEndCol) {
  const int start = std::max(rangeStartCol, 0);
  const int end =
      rangeEndCol < 0 ? columns_->Count() - 1 : std::min(columns_->Count() - 1, rangeEndCol);
  if (start > end) return;
  owner_->StartOperation(TArborOperationKind::okAutoFitColumns);
  // StartOperation must be matched by EndOperation even if a callback throws, hence the catch that
  // ends the operation and rethrows.
  try {
    if (owner_->OnBeforeAutoFitColumns) owner_->OnBeforeAutoFitColumns(this, fitType);
    for (int position = start; position <= end; ++position) {
      const TColumnIndex index = columns_->ColumnAtPosition(static_cast<TColumnPosition>(position));
      if (index < 0) continue;
      TArborTreeColumn* c = columns_->Items(index);
      if (!c->Options().contains(TArborColumnOption::coResizable) || !c->Visible()) continue;
      // After a cancel the loop still walks the remaining positions and asks the callback, but
      // changes no more widths.
      if (!DoBeforeAutoFitColumn(index, fitType) || owner_->OperationCanceled()) continue;
      const bool smart = fitType == TSmartAutoFitType::smaAllColumns ||
                         (fitType == TSmartAutoFitType::smaUseColumnOption &&
                          c->Options().contains(TArborColumnOption::coArborResize));
      c->SetWidth(owner_->GetMaxColumnWidth(index, smart));
      DoAfterAutoFitColumn(index);
    }
    if (owner_->OnAfterAutoFitColumns) owner_->OnAfterAutoFitColumns(this);
  } catch (...) {
    owner_->EndOperation(TArborOperationKind::okAutoFitColumns);
    throw;
  }
  owner_->EndOperation(TArborOperationKind::okAutoFitColumns);
}

// Spreads changeBy pixels over the columns of an index range that have all the given options, and
// returns the change really achieved, which can be smaller. Widths are planned in newWidth first
// and applied to the columns in one go at the end.
int TArborHeader::ResizeColumns(int changeBy, TColumnIndex rangeStartCol, TColumnIndex rangeEndCol,
                                TArborColumnOptions options) {
  if (changeBy == 0) return 0;
  rangeStartCol = std::max(rangeStartCol, 0);
  rangeEndCol = std::min(rangeEndCol, columns_->Count() - 1);
  if (rangeStartCol > rangeEndCol) return 0;
  const bool grow = changeBy > 0;
  const int sign = grow ? 1 : -1;
  int remaining = std::abs(changeBy);
  const int n = rangeEndCol - rangeStartCol + 1;
  std::vector<int> newWidth(static_cast<size_t>(n));
  std::vector<int> limit(static_cast<size_t>(n));
  std::vector<bool> eligible(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const TArborTreeColumn* c = columns_->Items(rangeStartCol + i);
    newWidth[static_cast<size_t>(i)] = c->Width();
    limit[static_cast<size_t>(i)] = grow ? c->MaxWidth() : c->MinWidth();
    eligible[static_cast<size_t>(i)] = c->Options().containsAll(options);
  }
  // A column takes part in a round only while it has room towards its limit, MaxWidth when growing
  // and MinWidth when shrinking.
  auto canChange = [&](int i) {
    const size_t k = static_cast<size_t>(i);
    return eligible[k] && (grow ? newWidth[k] < limit[k] : newWidth[k] > limit[k]);
  };
  // Each round shares out what is left; pixels that a column at its limit could not take go to the
  // others in the next round. The guard bounds the number of rounds.
  for (int guard = 0; remaining >= 1 && guard < 100000; ++guard) {
    long budget = 0;
    int count = 0;
    for (int i = 0; i < n; ++i) {
      if (!canChange(i)) continue;
      const size_t k = static_cast<size_t>(i);
      budget += grow ? columns_->Items(rangeStartCol + i)->MaxWidth() - newWidth[k]
                     : newWidth[k] - limit[k];
      ++count;
    }
    if (budget < std::abs(changeBy) && states_.contains(THeaderState::hsScaling) && !grow) {
      // Lower the limit of the widest column by a tenth and try again.
      int taken = -1;
      int previous = 0;
      for (int i = 0; i < n; ++i) {
        if (!eligible[static_cast<size_t>(i)]) continue;
        const int width = columns_->Items(rangeStartCol + i)->Width();
        if (width > previous) {
          taken = i;
          previous = newWidth[static_cast<size_t>(i)];
        }
      }
      // Limits above 10 lose at least one pixel per try, for example 100, 90, 81, so the retries
      // come to an end.
      if (taken >= 0 && limit[static_cast<size_t>(taken)] > 10) {
        int& l = limit[static_cast<size_t>(taken)];
        l -= l / 10;
        continue;
      }
    }
    if (count == 0) break;
    // Never plan more than the columns can take; the excess is dropped and shows up as a smaller
    // return value.
    remaining = static_cast<int>(std::min<long>(budget, remaining));
    // Growing three columns by 10 gives each 3 and leaves 1 for the loop below.
    const int each = remaining / count;
    const int rest = remaining % count;
    if (each > 0) {
      for (int i = 0; i < n; ++i) {
        if (!canChange(i)) continue;
        const size_t k = static_cast<size_t>(i);
        const int room = grow ? limit[k] - newWidth[k] : newWidth[k] - limit[k];
        const int step = std::min(each, room);
        newWidth[k] += sign * step;
        remaining -= step;
      }
    }
    // The remainder goes one pixel at a time to columns that had no extra
    // pixel last time, walking from the start column.
    int give = std::min(rest, remaining);
    // Growing walks from the first column and sets ExtraPixelGiven; shrinking walks from the last
    // and clears it. A shrink therefore takes its odd pixels first from columns that received one.
    int i = grow ? 0 : n - 1;
    int passes = 0;
    while (give > 0 && passes < 3) {
      if (i < 0 || i >= n) {
        // Past the end of the range the flags are flipped, so columns skipped in this walk qualify
        // in the next. Three passes at most keep the loop finite when no column has room.
        for (int j = 0; j < n; ++j) {
          if (eligible[static_cast<size_t>(j)]) {
            TArborTreeColumn* c = columns_->Items(rangeStartCol + j);
            c->ExtraPixelGiven = !c->ExtraPixelGiven;
          }
        }
        i = grow ? 0 : n - 1;
        ++passes;
        continue;
      }
      TArborTreeColumn* c = columns_->Items(rangeStartCol + i);
      if (canChange(i) && c->ExtraPixelGiven != grow) {
        newWidth[static_cast<size_t>(i)] += sign;
        c->ExtraPixelGiven = grow;
        --remaining;
        --give;
      }
      i += sign;
    }
  }
  states_.insert(THeaderState::hsResizing);
  int applied = 0;
  for (int i = 0; i < n; ++i) {
    if (!eligible[static_cast<size_t>(i)]) continue;
    TArborTreeColumn* c = columns_->Items(rangeStartCol + i);
    const int old = c->Width();
    c->SetWidth(newWidth[static_cast<size_t>(i)]);
    // Measured from the column after SetWidth rather than from the plan, so the result is the
    // change that took effect.
    applied += c->Width() - old;
  }
  states_.erase(THeaderState::hsResizing);
  return applied;
}

void TArborHeader::RestoreColumns() {
  for (int p = columns_->Count() - 1; p >= 0; --p) {
    const TColumnIndex index = columns_->ColumnAtPosition(static_cast<TColumnPosition>(p));
    if (index < 0) continue;
    TArborTreeColumn* c = columns_->Items(index);
    if (c->Visible() && c->Options().contains(TArborColumnOption::coResizable)) {
      c->RestorePreviousWidth();
    }
  }
}

// Passes a change of the header width on to the visible coAutoSpring columns in equal shares. The
// first call only records the width, as there is nothing to compare with.
void TArborHeader::DistributeSpring() {
  const int width = owner_->HeaderRect().Width();
  if (options_.contains(TArborHeaderOption::hoAutoSpring) && lastHeaderWidth_ != 0) {
    const float diff = static_cast<float>(width - lastHeaderWidth_);
    if (diff != 0) {
      const int sign = diff > 0 ? 1 : -1;
      int springs = 0;
      for (int i = 0; i < columns_->Count(); ++i) {
        const TArborTreeColumn* c = columns_->Items(i);
        if (c->Options().contains(TArborColumnOption::coAutoSpring) && c->Visible()) ++springs;
      }
      if (springs > 0) {
        const float share = std::fabs(diff) / static_cast<float>(springs);
        float left = std::fabs(diff);
        for (int i = 0; i < columns_->Count() && left >= 0; ++i) {
          TArborTreeColumn* c = columns_->Items(i);
          if (!c->Options().contains(TArborColumnOption::coAutoSpring) || !c->Visible()) continue;
          // Fractions are carried over between calls. Two columns sharing 5 pixels get 2.5 each:
          // both grow by 2 and keep 0.5, and after another 5 pixels they grow by 3.
          const float part = share + c->SpringRemainder;
          if (part >= 1) {
            const int whole = static_cast<int>(part);
            c->SetWidth(c->Width() + sign * whole);
            c->SpringRemainder = part - static_cast<float>(whole);
          } else {
            c->SpringRemainder = part;
          }
          left -= share;
        }
      }
    }
  }
  // Recorded even with hoAutoSpring off, so switching it on later does not hand out old changes.
  lastHeaderWidth_ = width;
}

// Brings the height and the total width of the fixed columns within the percentage limits. An
// early return leaves hsNeedScaling set, so the work stays marked as pending.
void TArborHeader::ApplyFixedAreaConstraints() {
  if (owner_->IsLoading() || owner_->IsDestroying() || states_.contains(THeaderState::hsLoading) ||
      !owner_->HandleAllocated()) {
    return;
  }
  // With this flag SetHeight skips its own area update, and ResizeColumns may shrink columns below
  // their minimum width if the limits demand it.
  states_.insert(THeaderState::hsScaling);
  SetHeight(height_);
  RecalculateHeaderArea();
  const TArborFixedAreaConstraints& c = *constraints_;
  if (c.MinWidthPercent() != 0 || c.MaxWidthPercent() != 0) {
    for (int i = 0; i < columns_->Count(); ++i) {
      TArborTreeColumn* col = columns_->Items(i);
      // Columns below their minimum are raised before the total is measured. This writes width_
      // directly, so UpdatePositions has to follow below.
      if (col->Visible() && col->Fixed() && col->width_ < col->MinWidth()) {
        col->width_ = col->MinWidth();
      }
    }
    const int fixed = columns_->VisibleFixedWidth();
    const int clientWidth = owner_->ClientWidth();
    const int minFixed = clientWidth * c.MinWidthPercent() / 100;
    const int maxFixed = clientWidth * c.MaxWidthPercent() / 100;
    const TArborColumnOptions fixedVisible{TArborColumnOption::coVisible,
                                           TArborColumnOption::coFixed};
    // The maximum is checked first and wins over a contradicting minimum. With a client width of
    // 400, a maximum of 50 percent and 260 pixels of fixed columns, ResizeColumns is asked for
    // -60.
    if (c.MaxWidthPercent() > 0 && maxFixed < fixed) {
      ResizeColumns(maxFixed - fixed, 0, columns_->Count() - 1, fixedVisible);
    } else if (c.MinWidthPercent() > 0 && fixed < minFixed) {
      ResizeColumns(minFixed - fixed, 0, columns_->Count() - 1, fixedVisible);
    }
    columns_->UpdatePositions();
  }
  states_.erase(THeaderState::hsScaling);
  states_.erase(THeaderState::hsNeedScaling);
}

// Takes the height of one row and stores it directly, without limits, area update or repaint.
void TArborHeader::SetDensityHeight(int value) {
  height_ = options_.contains(TArborHeaderOption::hoGroupView) ? 2 * value : value;
}

// ---- Raisers ----------------------------------------------------------------------

void TArborHeader::DoAfterAutoFitColumn(TColumnIndex column) {
  if (owner_->OnAfterAutoFitColumn) owner_->OnAfterAutoFitColumn(this, column);
}

void TArborHeader::DoAfterColumnWidthTracking(TColumnIndex column) {
  if (owner_->OnAfterColumnWidthTracking) owner_->OnAfterColumnWidthTracking(this, column);
}

void TArborHeader::DoAfterHeightTracking() {
  if (owner_->OnAfterHeaderHeightTracking) owner_->OnAfterHeaderHeightTracking(this);
}

// Without a callback the answer is yes; the other raisers that return a bool start from the same
// default.
bool TArborHeader::DoBeforeAutoFitColumn(TColumnIndex column, TSmartAutoFitType fitType) {
  bool allowed = true;
  if (owner_->OnBeforeAutoFitColumn) owner_->OnBeforeAutoFitColumn(this, column, fitType, allowed);
  return allowed;
}

void TArborHeader::DoBeforeColumnWidthTracking(TColumnIndex column, TShiftState shift) {
  if (owner_->OnBeforeColumnWidthTracking) owner_->OnBeforeColumnWidthTracking(this, column, shift);
}

void TArborHeader::DoBeforeHeightTracking(TShiftState shift) {
  if (owner_->OnBeforeHeaderHeightTracking) owner_->OnBeforeHeaderHeightTracking(this, shift);
}

// Sets no default of its own: without a callback the caller's value of allowed stands, so the
// caller must initialise it.
void TArborHeader::DoCanSplitterResize(TPoint p, bool& allowed) {
  if (owner_->OnCanSplitterResizeHeader) owner_->OnCanSplitterResizeHeader(this, p, allowed);
}

bool TArborHeader::DoColumnWidthDblClickResize(TColumnIndex column, TPoint p, TShiftState shift) {
  bool allowed = true;
  if (owner_->OnColumnWidthDblClickResize) {
    owner_->OnColumnWidthDblClickResize(this, column, shift, p, allowed);
  }
  return allowed;
}

bool TArborHeader::DoColumnWidthTracking(TColumnIndex column, TShiftState shift, TPoint& trackPoint,
                                         TPoint p) {
  bool allowed = true;
  if (owner_->OnColumnWidthTracking) {
    owner_->OnColumnWidthTracking(this, column, shift, trackPoint, p, allowed);
  }
  return allowed;
}

// Returns null when no callback supplies a menu. The callback's askParent answer is not used here,
// and popupMenu_ is not consulted.
QMenu* TArborHeader::DoGetPopupMenu(TColumnIndex column, TPoint p) {
  QMenu* menu = nullptr;
  if (owner_->OnGetPopupMenu) {
    bool askParent = true;
    owner_->OnGetPopupMenu(owner_, nullptr, column, p, askParent, menu);
  }
  return menu;
}

bool TArborHeader::DoHeightTracking(TPoint& p, TShiftState shift) {
  bool allowed = true;
  if (owner_->OnHeaderHeightTracking) owner_->OnHeaderHeightTracking(this, p, shift, allowed);
  return allowed;
}

bool TArborHeader::DoHeightDblClickResize(TPoint& p, TShiftState shift) {
  bool allowed = true;
  if (owner_->OnHeaderHeightDblClickResize) {
    owner_->OnHeaderHeightDblClickResize(this, p, shift, allowed);
  }
  return allowed;
}

}  // namespace orvelle
