// Columns and the column set of the header.

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>

#include "widgets/tree/base_tree.h"
#include "widgets/tree/tree_header.h"

namespace orvelle {

// ---- TArborTreeColumn --------------------------------------------------------------------

TArborTreeColumn::TArborTreeColumn(TArborTreeColumns* owner) : owner_(owner) {
  // The owner must already have its tree and default width, because both are read here. The pixel
  // values go through ScaleToFont, so they follow the tree's font size.
  TBaseArborTree* tree = owner->Tree();
  margin_ = tree->ScaleToFont(4);
  spacing_ = tree->ScaleToFont(3);
  width_ = owner->DefaultWidth();
  // Starting equal to width_ makes RestorePreviousWidth harmless on a column that was never
  // resized.
  previousWidth_ = width_;
  // Both parent options are on: take the tree's reading order and colour.
  biDiMode_ = tree->BiDiMode();
  color_ = tree->Color();
}

TBaseArborTree* TArborTreeColumn::Tree() const {
  return owner_->Tree();
}

// A linear search by address, so the result holds only until a column is added before this one or
// removed. A column that is not in the owner's list gives -1.
int TArborTreeColumn::Index() const {
  for (int i = 0; i < owner_->Count(); ++i) {
    if (owner_->Items(i) == this) return i;
  }
  return -1;
}

// Inside a BeginUpdate/EndUpdate pair nothing happens here; the outermost EndUpdate then runs one
// Update(nullptr) for the whole set instead of one per setter.
void TArborTreeColumn::Changed() {
  if (owner_->UpdateCount() == 0) owner_->Update(this);
}

void TArborTreeColumn::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Changed();
  // Changed leads to a repaint of the header's column only, so the cells below need their own
  // repaint.
  Tree()->Invalidate();
}

void TArborTreeColumn::SetBiDiMode(TBiDiMode value) {
  if (biDiMode_ == value) return;
  biDiMode_ = value;
  // A mode of its own ends the link to the tree; otherwise the next SyncParentBiDiMode would
  // overwrite the value. Setting the mode the column already has returns above and leaves the link
  // in place.
  options_.erase(TArborColumnOption::coParentBidiMode);
  Changed();
  Tree()->Invalidate();
}

void TArborTreeColumn::SetCaptionAlignment(TAlignment value) {
  // An equal value is skipped only if the option is already set. Without it the call must go on,
  // so that the option gets switched on even when the stored alignment matches.
  if (options_.contains(TArborColumnOption::coUseCaptionAlignment) && captionAlignment_ == value) {
    return;
  }
  captionAlignment_ = value;
  options_.insert(TArborColumnOption::coUseCaptionAlignment);
  owner_->Header()->InvalidateColumn(Index());
}

void TArborTreeColumn::SetCheckType(TCheckType value) {
  if (checkType_ == value) return;
  checkType_ = value;
  Changed();
}

void TArborTreeColumn::SetCheckState(TCheckState value) {
  if (checkState_ == value) return;
  checkState_ = value;
  Changed();
}

void TArborTreeColumn::SetCheckBox(bool value) {
  if (checkBox_ == value) return;
  checkBox_ = value;
  Changed();
}

void TArborTreeColumn::SetColor(TColor value) {
  if (color_ == value) return;
  color_ = value;
  // As with the reading order, an explicit colour drops the parent option, so SyncParentColor
  // leaves it alone from now on.
  options_.erase(TArborColumnOption::coParentColor);
  Changed();
  Tree()->Invalidate();
}

void TArborTreeColumn::SetImageIndex(int value) {
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  Changed();
}

void TArborTreeColumn::SetLayout(TArborHeaderColumnLayout value) {
  if (layout_ == value) return;
  layout_ = value;
  Changed();
}

void TArborTreeColumn::SetMargin(int value) {
  // A negative margin means the default, unscaled.
  if (value < 0) value = 4;
  if (margin_ == value) return;
  margin_ = value;
  Changed();
}

void TArborTreeColumn::SetSpacing(int value) {
  if (spacing_ == value) return;
  spacing_ = value;
  Changed();
}

void TArborTreeColumn::SetStyle(TArborTreeColumnStyle value) {
  if (style_ == value) return;
  style_ = value;
  Changed();
}

void TArborTreeColumn::SetMaxWidth(int value) {
  // The maximum gives way to the minimum: with minWidth_ 10, a request for 5 stores 10. Passing
  // the current width through SetWidth then pulls it into the new range, and does nothing if it
  // already fits.
  maxWidth_ = std::max(value, minWidth_);
  SetWidth(width_);
}

void TArborTreeColumn::SetMinWidth(int value) {
  if (value <= 0) value = 0;
  // Here the minimum gives way: with maxWidth_ 200, a request for 300 stores 200. Together with
  // SetMaxWidth this keeps minWidth_ <= maxWidth_, which the clamping in SetWidth relies on.
  minWidth_ = std::min(value, maxWidth_);
  SetWidth(width_);
}

void TArborTreeColumn::SetText(const std::string& value) {
  if (text_ == value) return;
  text_ = value;
  captionText_.clear();
  Changed();
}

void TArborTreeColumn::SetFixed(bool value) {
  TArborColumnOptions o = options_;
  o.set(TArborColumnOption::coFixed, value);
  // Goes through SetOptions rather than writing options_, because the fixed area limits and the
  // repaint hang on the difference computed there.
  if (o != options_) SetOptions(o);
}

void TArborTreeColumn::SetVisible(bool value) {
  TArborColumnOptions o = options_;
  o.set(TArborColumnOption::coVisible, value);
  if (o != options_) SetOptions(o);
}

void TArborTreeColumn::SetOptions(TArborColumnOptions value) {
  if (value == options_) return;
  // The set differences tell what was switched on and what off. Going from {coVisible, coFixed} to
  // {coVisible, coParentColor} gives added {coParentColor}, removed {coFixed}, and changed holds
  // both.
  const TArborColumnOptions added = value - options_;
  const TArborColumnOptions removed = options_ - value;
  const TArborColumnOptions changed = added + removed;
  // Must be stored before the two Sync calls, since each returns at once unless its parent option
  // is already in options_.
  options_ = value;
  if (added.contains(TArborColumnOption::coParentBidiMode)) SyncParentBiDiMode();
  if (added.contains(TArborColumnOption::coParentColor)) SyncParentColor();
  if (added.contains(TArborColumnOption::coAutoSpring)) SpringRemainder = 0;
  // Only a visible column counts towards the fixed area, so a hidden one that changes coFixed
  // leaves the limits as they are.
  if (changed.contains(TArborColumnOption::coFixed) &&
      options_.contains(TArborColumnOption::coVisible)) {
    owner_->Header()->ApplyFixedAreaConstraints();
  }
  Changed();
  TBaseArborTree* tree = Tree();
  if (!tree->IsLoading() &&
      (changed.contains(TArborColumnOption::coVisible) ||
       added.contains(TArborColumnOption::coParentColor)) &&
      tree->UpdateCount() == 0 && tree->HandleAllocated()) {
    tree->Invalidate();
    if (changed.contains(TArborColumnOption::coVisible)) tree->UpdateHorizontalScrollBar(false);
  }
}

void TArborTreeColumn::SetWidth(int value) {
  TArborHeader* header = owner_->Header();
  TBaseArborTree* tree = Tree();
  // While the header is scaling, the value is taken as it comes, without the limits of the column
  // or of the fixed area.
  if (!header->States().contains(THeaderState::hsScaling)) {
    if (options_.contains(TArborColumnOption::coVisible) &&
        options_.contains(TArborColumnOption::coFixed)) {
      const int w = tree->ClientWidth();
      TArborFixedAreaConstraints& c = header->FixedAreaConstraints();
      int sumMax = 0;
      int sumMin = 0;
      int fixed = 0;
      // The sums include this column itself. That is why the limits below use "- fixed + width_":
      // it takes off the widths of the other fixed columns and leaves the room for this one.
      for (int i = 0; i < owner_->Count(); ++i) {
        const TArborTreeColumn* col = owner_->Items(i);
        if (col->options_.contains(TArborColumnOption::coVisible) &&
            col->options_.contains(TArborColumnOption::coFixed)) {
          sumMax += col->maxWidth_;
          sumMin += col->minWidth_;
          fixed += col->width_;
        }
      }
      // The percentages of the client width override the summed column limits where the two
      // conflict: the sum of maxima is raised to the required minimum share, and below the sum of
      // minima is lowered to the permitted maximum share.
      if (c.MinWidthPercent() > 0 && w * c.MinWidthPercent() / 100 >= sumMax) {
        sumMax = w * c.MinWidthPercent() / 100;
      }
      if (c.MaxWidthPercent() > 0 && sumMin >= w * c.MaxWidthPercent() / 100) {
        sumMin = w * c.MaxWidthPercent() / 100;
      }
      const int effectiveMax = std::min(maxWidth_, sumMax - fixed + width_);
      const int effectiveMin = std::max(minWidth_, sumMin - fixed + width_);
      value = std::min(effectiveMax, std::max(value, effectiveMin));
      if (c.MinWidthPercent() > 0) {
        value = std::max(value, w * c.MinWidthPercent() / 100 - fixed + width_);
      }
      // With a client width of 1000, a maximum of 20 percent and fixed columns of 100 and 60,
      // resizing the first to 300 gives 200 - 160 + 100 = 140. Both then fill exactly 200. This
      // cap comes last, so it wins over the minimum percentage.
      if (c.MaxWidthPercent() > 0) {
        value = std::min(value, w * c.MaxWidthPercent() / 100 - fixed + width_);
      }
    } else {
      value = std::min(maxWidth_, std::max(value, minWidth_));
    }
  }
  if (value == width_) return;
  previousWidth_ = width_;
  if (!header->States().contains(THeaderState::hsResizing)) ExtraPixelGiven = false;
  // The auto-size column does not take the requested width while hoAutoResize is on;
  // FitAutoSizeColumn below gives it the space the others leave. Any other column stores its
  // value, and the positions to its right move along.
  if (!header->Options().contains(TArborHeaderOption::hoAutoResize) ||
      Index() != header->AutoSizeIndex()) {
    width_ = value;
    owner_->UpdatePositions();
  }
  if (!tree->IsLoading() && owner_->UpdateCount() == 0) {
    // Another column has grown or shrunk, so the auto-size column has to make up the difference to
    // keep the header filling the client area.
    if (header->Options().contains(TArborHeaderOption::hoAutoResize)) {
      owner_->FitAutoSizeColumn(kInvalidColumn, false);
    }
    tree->ColumnResized(Index());
  }
}

void TArborTreeColumn::SetPosition(TColumnPosition value) {
  TBaseArborTree* tree = Tree();
  // During loading the other columns may not exist yet, so the position is only noted, without a
  // range check. RebuildPositions turns the noted positions into the map.
  if (tree->IsLoading()) {
    position_ = value;
    return;
  }
  const TColumnPosition count = static_cast<TColumnPosition>(owner_->Count());
  if (value >= count) value = count - 1;
  if (value == position_) return;
  // Columns added within a batch have no map entry yet. MovePosition indexes the map directly, so
  // the map must first have one entry per column.
  owner_->SyncPositionMap();
  owner_->MovePosition(Index(), value);
  Changed();
  if (owner_->UpdateCount() == 0 && tree->HandleAllocated()) {
    owner_->Header()->InvalidateColumn(Index());
    tree->Invalidate();
  }
  // Fixed columns stay together at the front: adopt the neighbour's state.
  TColumnIndex neighbour;
  // A fixed column not at the front looks to its left, any other to its right. A fixed column
  // dropped behind a scrolling one becomes scrolling; a scrolling one dropped before a fixed one
  // becomes fixed. No neighbour gives a negative index and changes nothing.
  if (Fixed() && position_ > 0) {
    neighbour = owner_->ColumnAtPosition(position_ - 1);
  } else {
    neighbour = owner_->ColumnAtPosition(position_ + 1);
  }
  if (neighbour >= 0) SetFixed(owner_->Items(neighbour)->Fixed());
}

// Falls back to the column's index, not its position: the untitled column with index 3 is "Column
// 3" wherever it is shown, and gets a new name when a lower index is deleted.
std::string TArborTreeColumn::GetDisplayName() const {
  if (!text_.empty()) return text_;
  char buf[32];
  std::snprintf(buf, sizeof(buf), "Column %d", Index());
  return buf;
}

TRect TArborTreeColumn::CellRect() const {
  TRect r = Tree()->HeaderRect();
  r.Left += absoluteLeft_;
  r.Right = r.Left + width_;
  return r;
}

// These bounds are those set by UpdatePositions, before horizontal scrolling; use Left for the
// scrolled edge.
void TArborTreeColumn::GetBounds(int& left, int& right) const {
  left = absoluteLeft_;
  right = absoluteLeft_ + width_;
}

// Visible fixed columns stay put while the rest scrolls beneath them. With absoluteLeft_ 200 and
// an offset of 50, a fixed column gives 200 and a scrolling one 150.
int TArborTreeColumn::Left() const {
  if (options_.contains(TArborColumnOption::coVisible) &&
      options_.contains(TArborColumnOption::coFixed)) {
    return absoluteLeft_;
  }
  return absoluteLeft_ - Tree()->EffectiveOffsetX();
}

// SetWidth saves the width it replaces, so a second call undoes the first: after 100 to 150, the
// first call returns to 100 and stores 150, the next goes back to 150.
void TArborTreeColumn::RestorePreviousWidth() {
  owner_->ResizeColumnTo(Index(), previousWidth_);
}

void TArborTreeColumn::SyncParentBiDiMode() {
  if (!options_.contains(TArborColumnOption::coParentBidiMode)) return;
  const TBiDiMode mode = Tree()->BiDiMode();
  if (mode == biDiMode_) return;
  biDiMode_ = mode;
  Changed();
}

void TArborTreeColumn::SyncParentColor() {
  if (!options_.contains(TArborColumnOption::coParentColor)) return;
  const TColor color = Tree()->Color();
  if (color == color_) return;
  color_ = color;
  Changed();
}

bool TArborTreeColumn::Equals(const TArborTreeColumn& o) const {
  return biDiMode_ == o.biDiMode_ && imageIndex_ == o.imageIndex_ && layout_ == o.layout_ &&
         margin_ == o.margin_ && maxWidth_ == o.maxWidth_ && minWidth_ == o.minWidth_ &&
         position_ == o.position_ && spacing_ == o.spacing_ && style_ == o.style_ &&
         text_ == o.text_ && groupText_ == o.groupText_ && hint_ == o.hint_ && width_ == o.width_ &&
         alignment_ == o.alignment_ && CaptionAlignment() == o.CaptionAlignment() &&
         color_ == o.color_ && tag_ == o.tag_ && options_ == o.options_;
}

void TArborTreeColumn::Assign(const TArborTreeColumn& s) {
  if (&s == this) return;
  // The options are emptied while the values are copied, so that SetWidth applies only the
  // column's own minimum and maximum and not the fixed area's. The remembered set comes back
  // before SetOptions, which then sees the true difference between old and new and also drops the
  // options the setters added meanwhile.
  const TArborColumnOptions remembered = options_;
  options_ = TArborColumnOptions{};
  SetBiDiMode(s.biDiMode_);
  SetImageIndex(s.imageIndex_);
  SetLayout(s.layout_);
  SetMargin(s.margin_);
  SetMaxWidth(s.maxWidth_);
  SetMinWidth(s.minWidth_);
  SetPosition(s.position_);
  SetSpacing(s.spacing_);
  SetStyle(s.style_);
  SetText(s.text_);
  groupText_ = s.groupText_;
  hint_ = s.hint_;
  SetWidth(s.width_);
  SetAlignment(s.alignment_);
  SetCaptionAlignment(s.CaptionAlignment());
  SetColor(s.color_);
  tag_ = s.tag_;
  options_ = remembered;
  SetOptions(s.options_);
  Changed();
}

// ---- TArborTreeColumns -----------------------------------------------------------------

TArborTreeColumns::TArborTreeColumns(TArborHeader* header) : header_(header) {
  // The constructor of each column reads this value for its first width, so it has to be set
  // before any column is added.
  defaultWidth_ = header->Treeview()->ScaleToFont(50);
}

TArborTreeColumns::~TArborTreeColumns() {
  clearing_ = true;
  items_.clear();
}

TBaseArborTree* TArborTreeColumns::Tree() const {
  return header_->Treeview();
}

TArborTreeColumn* TArborTreeColumns::Add() {
  // The tree builds the column, which lets a tree supply its own column type. The list owns the
  // object; the returned raw pointer is valid until Delete, Clear or the destructor removes it.
  items_.push_back(Tree()->GetColumnClass(this));
  TArborTreeColumn* column = items_.back().get();
  column->position_ = static_cast<TColumnPosition>(items_.size() - 1);
  if (updateCount_ == 0) Update(nullptr);
  return column;
}

void TArborTreeColumns::Delete(int index) {
  if (!IsValidColumn(index)) return;
  TBaseArborTree* tree = Tree();
  if (!clearing_) {
    AdjustPositionMap(index);
    // Keeps a stored index on the same column. When column 2 goes, a stored 2 becomes kNoColumn, 3
    // becomes 2 and 1 stays.
    auto fix = [index](TColumnIndex& i) {
      if (i == index) {
        i = kNoColumn;
      } else if (i > index) {
        --i;
      }
    };
    fix(HoverIndex);
    fix(DownIndex);
    fix(TrackIndex);
    fix(ClickIndex);
    fix(header_->autoSizeIndex_);
    if (header_->mainColumn_ == index) {
      // The column is still in the list at this point, so Count() > 1 means at least one remains.
      // The main column then falls back to index 0 instead of to none.
      header_->mainColumn_ = Count() > 1 ? 0 : kNoColumn;
    } else if (header_->mainColumn_ > index) {
      --header_->mainColumn_;
    }
    fix(header_->sortColumn_);
  }
  // Notification: the deleted column loses the tree's focus directly.
  if (!tree->IsLoading()) {
    if (tree->FocusedColumn() == index) tree->SetFocusedColumnDirectly(kNoColumn);
  }
  // Erasing frees the column, so everything that compares with the old index has to run before it.
  items_.erase(items_.begin() + index);
  if (!clearing_ && updateCount_ == 0) Update(nullptr);
}

void TArborTreeColumns::Clear() {
  clearing_ = true;
  HoverIndex = DownIndex = TrackIndex = ClickIndex = kNoColumn;
  CheckBoxHit = false;
  TBaseArborTree* tree = Tree();
  // While the header is loading, these three indexes are kept, so that clearing the columns does
  // not wipe values already read for the header.
  if (!header_->states_.contains(THeaderState::hsLoading)) {
    header_->autoSizeIndex_ = kNoColumn;
    header_->mainColumn_ = kNoColumn;
    header_->sortColumn_ = kNoColumn;
  }
  if (!tree->IsLoading()) tree->SetFocusedColumnDirectly(kNoColumn);
  items_.clear();
  positionMap_.clear();
  clearing_ = false;
  if (updateCount_ == 0) Update(nullptr);
}

void TArborTreeColumns::BeginUpdate() {
  ++updateCount_;
}

void TArborTreeColumns::EndUpdate() {
  // The counter never drops below zero: an EndUpdate without its BeginUpdate is ignored. Only the
  // outermost one triggers the update.
  if (updateCount_ > 0 && --updateCount_ == 0) Update(nullptr);
}

void TArborTreeColumns::Assign(const TArborTreeColumns& source) {
  if (&source == this) return;
  BeginUpdate();
  Clear();
  for (int i = 0; i < source.Count(); ++i) Add()->Assign(*source.Items(i));
  // Copied last, because adding and assigning the columns one by one may have changed the order.
  // The map also settles the position_ fields when UpdatePositions walks it.
  positionMap_ = source.positionMap_;
  // UpdatePositions returns early while this flag is set, so it is cleared before the layout runs.
  NeedPositionsFix = false;
  EndUpdate();
  UpdatePositions(true);
}

bool TArborTreeColumns::Equals(const TArborTreeColumns& other) const {
  if (other.Count() != Count() || other.positionMap_ != positionMap_) return false;
  for (int i = 0; i < Count(); ++i) {
    if (!Items(i)->Equals(*other.Items(i))) return false;
  }
  return true;
}

TColumnIndex TArborTreeColumns::FirstVisibleColumn(bool considerAllowFocus) const {
  // positionMap_ holds a column index for each position from left to right, so the walk follows
  // the order on screen and not the order of creation.
  for (TColumnIndex c : positionMap_) {
    const TArborColumnOptions o = Items(c)->Options();
    if (o.contains(TArborColumnOption::coVisible) &&
        (!considerAllowFocus || o.contains(TArborColumnOption::coAllowFocus)))
      return c;
  }
  return kInvalidColumn;
}

TColumnIndex TArborTreeColumns::LastVisibleColumn(bool considerAllowFocus) const {
  for (auto it = positionMap_.rbegin(); it != positionMap_.rend(); ++it) {
    const TArborColumnOptions o = Items(*it)->Options();
    if (o.contains(TArborColumnOption::coVisible) &&
        (!considerAllowFocus || o.contains(TArborColumnOption::coAllowFocus)))
      return *it;
  }
  return kInvalidColumn;
}

TColumnIndex TArborTreeColumns::NextColumn(TColumnIndex column) const {
  if (column < 0 || !IsValidColumn(column)) return kInvalidColumn;
  // Steps by position, not by index: with the map {2, 0, 1}, the column after 2 is 0. The last
  // column has no successor and gives kInvalidColumn.
  const TColumnPosition p = Items(column)->Position() + 1;
  return p < positionMap_.size() ? positionMap_[p] : kInvalidColumn;
}

TColumnIndex TArborTreeColumns::PreviousColumn(TColumnIndex column) const {
  if (column < 0 || !IsValidColumn(column)) return kInvalidColumn;
  const TColumnPosition p = Items(column)->Position();
  return p > 0 && p - 1 < positionMap_.size() ? positionMap_[p - 1] : kInvalidColumn;
}

TColumnIndex TArborTreeColumns::NextVisibleColumn(TColumnIndex column,
                                                  bool considerAllowFocus) const {
  // The step comes before the test, so the starting column is never the answer, and it may itself
  // be hidden. Running off the end yields kInvalidColumn, which ends the loop.
  do {
    column = NextColumn(column);
  } while (column != kInvalidColumn &&
           !(Items(column)->Visible() &&
             (!considerAllowFocus ||
              Items(column)->Options().contains(TArborColumnOption::coAllowFocus))));
  return column;
}

TColumnIndex TArborTreeColumns::PreviousVisibleColumn(TColumnIndex column,
                                                      bool considerAllowFocus) const {
  do {
    column = PreviousColumn(column);
  } while (column != kInvalidColumn &&
           !(Items(column)->Visible() &&
             (!considerAllowFocus ||
              Items(column)->Options().contains(TArborColumnOption::coAllowFocus))));
  return column;
}

int TArborTreeColumns::VisibleFixedWidth() const {
  int sum = 0;
  for (const auto& c : items_) {
    if (c->Visible() && c->Fixed()) sum += c->Width();
  }
  return sum;
}

int TArborTreeColumns::TotalVisibleWidth() const {
  const TColumnIndex last = LastVisibleColumn();
  if (last < 0) return 0;
  // The right edge of the last visible column is the total, since hidden ones add nothing to
  // absoluteLeft_. It is correct only once UpdatePositions has run after a change.
  return Items(last)->AbsoluteLeft() + Items(last)->Width();
}

int TArborTreeColumns::AverageScrollWidth() const {
  int sum = 0;
  int count = 0;
  for (const auto& c : items_) {
    if (c->Visible() && !c->Fixed()) {
      sum += c->Width();
      ++count;
    }
  }
  // Without a visible scrolling column there is nothing to divide by, so the tree's indent serves
  // as the step.
  if (count == 0) return static_cast<int>(Tree()->Indent());
  // Adding half the count rounds to the nearest pixel: widths 100 and 51 give (151 + 1) / 2 = 76.
  return (sum + count / 2) / count;
}

void TArborTreeColumns::ColumnBounds(TColumnIndex column, int& left, int& right) const {
  TBaseArborTree* tree = Tree();
  // A negative column stands for the whole client width, as in a tree without columns.
  if (column < 0) {
    left = 0;
    right = tree->ClientWidth();
    return;
  }
  left = Items(column)->Left();
  right = left + Items(column)->Width();
  if (tree->UseRightToLeftAlignment()) {
    const int offset = tree->GetRightToLeftOffset(true);
    left += offset;
    right += offset;
  }
}

TColumnIndex TArborTreeColumns::ColumnFromPoint(TPoint p, bool relative) const {
  TBaseArborTree* tree = Tree();
  // With a group row, the upper half of the header belongs to the groups, so no column is hit
  // there.
  if (header_->HasGroupRow() && p.Y >= 0 && p.Y < header_->Height() / 2) return kInvalidColumn;
  if (p.X < 0 || p.Y < 0 || p.Y > tree->height()) return kInvalidColumn;
  int sum = 0;
  // Scrolling applies only to points beyond the fixed columns. With a fixed column of 100, two of
  // 80 and an offset of 50, a point at 120 starts from -50; the edges are 50, 130 and 210, so the
  // second column is hit.
  if (relative && p.X >= VisibleFixedWidth()) sum = -tree->EffectiveOffsetX();
  if (tree->UseRightToLeftAlignment()) sum += tree->GetRightToLeftOffset(true);
  for (TColumnIndex c : positionMap_) {
    if (!Items(c)->Visible()) continue;
    sum += Items(c)->Width();
    if (p.X < sum) return c;
  }
  return kInvalidColumn;
}

TColumnIndex TArborTreeColumns::ColumnAtPosition(TColumnPosition position) const {
  return position < positionMap_.size() ? positionMap_[position] : kNoColumn;
}

TColumnIndex TArborTreeColumns::ColumnAndBoundsFromPoint(TPoint p, int& columnLeft,
                                                         int& columnRight, bool relative) const {
  TBaseArborTree* tree = Tree();
  int sum = 0;
  if (relative && p.X >= VisibleFixedWidth()) sum = -tree->EffectiveOffsetX();
  if (tree->UseRightToLeftAlignment()) sum += tree->GetRightToLeftOffset(true);
  for (TColumnIndex c : positionMap_) {
    if (!Items(c)->Visible()) continue;
    const int left = sum;
    sum += Items(c)->Width();
    // Also checks the left edge, unlike ColumnFromPoint. On a miss the two bounds are left
    // untouched, so read them only if a column was returned.
    if (p.X >= left && p.X < sum) {
      columnLeft = left;
      columnRight = sum;
      return c;
    }
  }
  return kInvalidColumn;
}

bool TArborTreeColumns::UpdateHoverColumn(TPoint p) {
  if (header_->HasGroupRow() && p.Y >= 0 && p.Y < header_->Height() / 2) {
    const bool changed = HoverIndex != kNoColumn;
    if (HoverIndex >= 0) header_->InvalidateColumn(HoverIndex);
    HoverIndex = kNoColumn;
    return changed;
  }
  // ColumnFromPoint refuses a negative Y. Adding the height brings points above the client area
  // into range: with a height of 24, a Y of -10 becomes 14.
  p.Y += header_->Height();
  TColumnIndex column = ColumnFromPoint(p, true);
  // Folds every "no column" result into kNoColumn, so that moving about outside the columns does
  // not count as a change of hover.
  if (column < 0) column = kNoColumn;
  if (column == HoverIndex) return false;
  if (HoverIndex >= 0) header_->InvalidateColumn(HoverIndex);
  if (column >= 0) header_->InvalidateColumn(column);
  HoverIndex = column;
  return true;
}

TColumnIndex TArborTreeColumns::UpdateDownColumn(TPoint p) {
  if (header_->HasGroupRow() && p.Y >= 0 && p.Y < header_->Height() / 2) return kNoColumn;
  const TPoint original = p;
  p.Y += header_->Height();
  const TColumnIndex column = ColumnFromPoint(p, true);
  if (column >= 0 && column != DownIndex) {
    const TArborColumnOptions o = Items(column)->Options();
    // A column that is disabled or takes no clicks is still returned, but DownIndex stays as it
    // was and nothing is drawn pressed.
    if (o.contains(TArborColumnOption::coAllowClick) && o.contains(TArborColumnOption::coEnabled)) {
      if (DownIndex >= 0) header_->InvalidateColumn(DownIndex);
      DownIndex = column;
      const TArborTreeColumn* c = Items(column);
      CheckBoxHit = c->HasGlyphRect && c->GlyphRect.Contains(original) && c->CheckBox();
      header_->InvalidateColumn(DownIndex);
    }
  }
  return column;
}

bool TArborTreeColumns::SplitterResizeAllowed(TPoint p, TColumnIndex column) {
  bool allowed = column >= 0 && IsValidColumn(column) &&
                 Items(column)->Options().contains(TArborColumnOption::coResizable) &&
                 Items(column)->Visible();
  // The event has the last word, in both directions: it starts from the built-in answer and may
  // turn it round, even for an index that is no column.
  DoCanSplitterResize(p, column, allowed);
  return allowed;
}

void TArborTreeColumns::DoCanSplitterResize(TPoint p, TColumnIndex column, bool& allowed) {
  TBaseArborTree* tree = Tree();
  if (tree->OnCanSplitterResizeColumn) tree->OnCanSplitterResizeColumn(header_, p, column, allowed);
}

void TArborTreeColumns::HandleClick(TPoint p, TMouseButton button, bool force, bool dblClick) {
  TBaseArborTree* tree = Tree();
  const TColumnIndex index = ColumnFromPoint(p, true);
  TArborHeaderHitInfo hit;
  hit.X = p.X;
  hit.Y = p.Y;
  hit.Button = button;
  hit.Shift = tree->CurrentShiftState();
  if (dblClick) hit.Shift.insert(TShiftStateFlag::ssDouble);
  bool checkBoxHit = false;
  if (index >= 0 && Items(index)->Options().contains(TArborColumnOption::coAllowClick) &&
      (force || index == DownIndex)) {
    ClickIndex = index;
    hit.Column = index;
    hit.HitPosition = TArborHeaderHitPositions{TArborHeaderHitPosition::hhiOnColumn};
    TArborTreeColumn* c = Items(index);
    if (c->HasGlyphRect && c->GlyphRect.Contains(p)) {
      hit.HitPosition.insert(TArborHeaderHitPosition::hhiOnIcon);
      if (c->CheckBox()) {
        hit.HitPosition.insert(TArborHeaderHitPosition::hhiOnCheckbox);
        // Remembered so that ticking the box does not also sort the column below. Any button sets
        // it, but only the left one advances the check state.
        checkBoxHit = true;
        if (button == TMouseButton::mbLeft) tree->AdvanceColumnCheckState(c);
      }
    }
  } else {
    ClickIndex = kNoColumn;
    hit.Column = kNoColumn;
    hit.HitPosition = TArborHeaderHitPositions{TArborHeaderHitPosition::hhiNoWhere};
  }
  if (header_->Options().contains(TArborHeaderOption::hoHeaderClickAutoSort) &&
      button == TMouseButton::mbLeft && !dblClick && !checkBoxHit && hit.Column >= 0) {
    // Clicking the current sort column turns the direction round; another column starts with its
    // own default direction. This runs before the click event, so handlers already see the new
    // order.
    if (header_->SortColumn() == hit.Column) {
      header_->SetSortDirection(header_->SortDirection() == TSortDirection::sdDescending
                                    ? TSortDirection::sdAscending
                                    : TSortDirection::sdDescending);
    } else {
      header_->SetSortColumn(hit.Column);
      header_->SetSortDirection(Items(hit.Column)->DefaultSortDirection());
    }
  }
  if (dblClick) {
    tree->HeaderDblClick(hit);
  } else {
    tree->HeaderClick(hit);
  }
  if (hit.Column >= 0) header_->InvalidateColumn(hit.Column);
  if (ClickIndex >= 0 && ClickIndex != index) header_->InvalidateColumn(ClickIndex);
}

void TArborTreeColumns::FitAutoSizeColumn(TColumnIndex, bool force) {
  if (Count() == 0) return;
  TBaseArborTree* tree = Tree();
  TColumnIndex index = header_->AutoSizeIndex();
  // Without a valid auto-size column the last one by index takes the remaining space.
  if (index < 0 || index >= Count()) index = Count() - 1;
  int available = tree->HandleAllocated() ? tree->ClientWidth() : tree->width();
  for (int i = 0; i < Count(); ++i) {
    if (i != index && Items(i)->Visible()) available -= Items(i)->Width();
  }
  TArborTreeColumn* c = Items(index);
  // With 500 pixels available and other visible columns of 120 and 200, the column gets 180. If
  // its minimum is 200 it gets 200, and the header is then wider than the client area.
  const int newWidth = std::max(c->MinWidth(), std::min(available, c->MaxWidth()));
  if (force || newWidth != c->width_) {
    // Writes the field directly, because SetWidth does not store a width for the auto-size column
    // and would call back into this method.
    c->width_ = newWidth;
    UpdatePositions();
    tree->ColumnResizedWhileUpdating(index);
  }
}

void TArborTreeColumns::ResizeColumnTo(TColumnIndex column, int newWidth) {
  if (!IsValidColumn(column)) return;
  TArborTreeColumn* c = Items(column);
  newWidth = std::max(newWidth, c->MinWidth());
  newWidth = std::min(newWidth, c->MaxWidth());
  // SetWidth may narrow the value further, as it also applies the limits of the fixed area.
  c->SetWidth(newWidth);
}

void TArborTreeColumns::RebuildPositions() {
  positionMap_.assign(items_.size(), kNoColumn);
  for (int i = 0; i < Count(); ++i) {
    // Reads the positions noted during loading. If two columns ask for the same one, the higher
    // index takes it.
    const TColumnPosition p = Items(i)->position_;
    if (p < positionMap_.size()) positionMap_[p] = i;
  }
  // Positions that were duplicated or out of range fall back to the index.
  for (size_t p = 0; p < positionMap_.size(); ++p) {
    if (positionMap_[p] == kNoColumn) positionMap_[p] = static_cast<TColumnIndex>(p);
  }
  // Cleared first, because the flag would make even the forced UpdatePositions return without a
  // layout.
  NeedPositionsFix = false;
  UpdatePositions(true);
}

void TArborTreeColumns::ResetPositions(bool rightToLeft) {
  const int count = Count();
  positionMap_.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // For three columns, rightToLeft gives the map {2, 1, 0}, so that column 0 ends up at the far
    // right.
    positionMap_[static_cast<size_t>(rightToLeft ? count - 1 - i : i)] = i;
  }
  UpdatePositions(true);
}

void TArborTreeColumns::SyncPositionMap() {
  const size_t count = items_.size();
  if (positionMap_.size() == count) return;
  const size_t old = positionMap_.size();
  positionMap_.resize(count);
  if (count > old) {
    // New columns go to the end in index order: a map of two entries growing to four gets 2 and 3
    // at positions 2 and 3.
    for (size_t p = old; p < count; ++p) positionMap_[p] = static_cast<TColumnIndex>(p);
  } else {
    bool outOfRange = true;
    while (outOfRange) {
      outOfRange = false;
      for (TColumnIndex& c : positionMap_) {
        if (c >= static_cast<TColumnIndex>(count)) {
          --c;
          outOfRange = true;
        }
      }
    }
  }
}

// Shifts the columns in between by one and puts the moved one in the gap: in {0, 1, 2, 3}, moving
// column 0 to position 2 gives {1, 2, 0, 3}. newPosition must lie within the map, which
// SetPosition ensures by capping it.
void TArborTreeColumns::MovePosition(TColumnIndex column, TColumnPosition newPosition) {
  const TColumnPosition old = Items(column)->position_;
  if (old < newPosition) {
    for (TColumnPosition p = old; p < newPosition; ++p) positionMap_[p] = positionMap_[p + 1];
  } else {
    for (TColumnPosition p = old; p > newPosition; --p) positionMap_[p] = positionMap_[p - 1];
  }
  positionMap_[newPosition] = column;
  UpdatePositions();
}

// Takes the column out of the order and closes the gap in the numbering: deleting column 0 from
// {2, 0, 1} leaves {2, 1}, then {1, 0}. As the map shrinks here, SyncPositionMap finds the sizes
// equal afterwards.
void TArborTreeColumns::AdjustPositionMap(TColumnIndex index) {
  auto it = std::find(positionMap_.begin(), positionMap_.end(), index);
  if (it != positionMap_.end()) positionMap_.erase(it);
  for (TColumnIndex& c : positionMap_) {
    if (c > index) --c;
  }
}

void TArborTreeColumns::UpdatePositions(bool force) {
  // force overrides a running batch but not a pending position fix; until RebuildPositions has
  // run, the map is not to be trusted for a layout.
  if (NeedPositionsFix || (!force && updateCount_ > 0)) return;
  SyncPositionMap();
  int sum = 0;
  for (size_t p = 0; p < positionMap_.size(); ++p) {
    TArborTreeColumn* c = Items(positionMap_[p]);
    c->position_ = static_cast<TColumnPosition>(p);
    c->absoluteLeft_ = sum;
    // A hidden column keeps its place in the order but takes no room: widths 100, 40 (hidden) and
    // 60 get the left edges 0, 100 and 100.
    if (c->Visible()) sum += c->Width();
  }
  Tree()->UpdateHorizontalScrollBar(false);
}

void TArborTreeColumns::Update(TArborTreeColumn* item) {
  TBaseArborTree* tree = Tree();
  if (tree->IsDestroying()) return;
  SyncPositionMap();
  if (tree->IsLoading()) {
    // The map cannot be trusted yet while positions are still being read, so the layout waits for
    // RebuildPositions.
    NeedPositionsFix = true;
  } else {
    UpdatePositions();
  }
  if (Count() > 0 && header_->mainColumn_ < 0) header_->mainColumn_ = 0;
  // The indexes above are kept valid even during loading; fitting and repainting wait until it is
  // over.
  if (tree->IsLoading() || header_->states_.contains(THeaderState::hsLoading)) return;
  if (header_->Options().contains(TArborHeaderOption::hoAutoResize)) {
    FitAutoSizeColumn(kInvalidColumn, false);
  }
  // A change to one column repaints its header only; a change to the set, given as nullptr,
  // repaints header and tree and adjusts the scroll bar.
  if (item != nullptr) {
    header_->InvalidateColumn(item->Index());
  } else if (tree->HandleAllocated()) {
    tree->UpdateHorizontalScrollBar(false);
    header_->InvalidateColumn(kNoColumn);
    tree->Invalidate();
  }
}

}  // namespace orvelle
