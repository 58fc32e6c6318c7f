/*
 * Lays out a grid container, from its child boxes to their final positions. LayoutContent drives
 * the work: children become items with normalised lines, the template lists become tracks, and
 * placement gives the items their rows and columns, adding implicit tracks where they reach
 * further. Columns are then sized, items measured, rows sized, and the items laid out in their
 * areas and aligned. The steps share Items, Columns, Rows and the two gaps, and their order
 * matters: measuring raises the BaseSize of auto columns and measured rows, which SpanSize and
 * TrackOffset read later. The last steps run either as whole passes or as one sweep that places
 * items as soon as their rows are known.
 */
#include "html/layout/grid_container.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "html/css/css_properties.h"
#include "html/dom/element.h"
#include "html/layout/flex_container.h"
#include "html/layout/layout_values.h"

namespace orvelle {
namespace {

// A line property as a 0-based index (n > 0), a span below -1, or -1.
int32_t LineOf(const TVellumCssLength& line) {
  if (line.IsPredefined()) return -1;
  const float v = line.Val();
  if (std::isnan(v) || v == 0) return -1;
  const auto n = static_cast<int32_t>(std::clamp(std::fabs(v), 1.0f, float{kMaxGridLine}));
  return v > 0 ? n - 1 : -n;
}

// Returns 0 when the value holds no span, so callers can fall back to another source or to 1.
int32_t SpanOf(int32_t value) {
  return value < -1 ? -value : 0;
}

// Normalises one axis: see PlaceItems.
void Normalise(int32_t& start, int32_t& end) {
  // A start of 2 with an end of -3 (span 3) gives the range 2 to 5; with an end of -1 the span is
  // 1 and the range 2 to 3.
  if (start >= 0 && end < 0) {
    end = start + std::max(SpanOf(end), 1);
  } else if (end >= 0 && start < -1) {
    start = std::max(0, end - SpanOf(start));
  } else if (start < -1 && end < -1) {
    // Two spans and no line: the start's span wins and moves to the end, where step 4 of
    // PlaceItems reads it.
    end = start;
    start = -1;
  }
  // Explicit and implicit tracks end at the cap.
  if (start >= 0 && end > kMaxGridTracks) {
    // Keeps the length of the range and moves it back: four tracks that run past the cap become
    // the last four below it. The start is changed after the end, so the span has to be taken
    // first.
    const int32_t span = end - start;
    end = kMaxGridTracks;
    start = std::max(0, std::min(start, end - span));
  }
}

// An empty or reversed range does not count as definite, so such an item is placed by the cursor
// instead.
bool Definite(int32_t start, int32_t end) {
  return start >= 0 && start < end;
}

// Percentages count as lengths here; only keywords and fr do not.
bool IsLengthTrack(const TVellumCssLength& l) {
  return !l.IsPredefined() && l.Units() != TVellumCssUnits::cssUnitsFr;
}

bool IsFrLength(const TVellumCssLength& l) {
  return !l.IsPredefined() && l.Units() == TVellumCssUnits::cssUnitsFr;
}

// A negative, NaN or infinite factor counts as 0. It then adds nothing to the fr sum, and the
// callers divide by that sum only when it is above 0.
float FrValue(const TVellumCssLength& l) {
  const float v = l.Val();
  return v > 0 && std::isfinite(v) ? std::min(v, kMaxLayoutLength) : 0;
}

bool IsOutOfFlowInGrid(const TVellumRenderItem* item) {
  const TVellumCssPosition p = CssOf(item).Position;
  return item->Element() != nullptr &&
         (p == TVellumCssPosition::Absolute || p == TVellumCssPosition::Fixed);
}

// What has to come off an area's width to get the width handed to the item's layout. With an area
// of 200, margins of 10, borders of 1 and padding of 5 on both sides, a content-box item gets 168
// and a border-box item 180, since its width already includes borders and padding.
float HorizontalExtras(const TVellumGridItem& item) {
  const TVellumRenderItem* r = item.RenderItem;
  float e = r->Margins.Left + r->Margins.Right;
  if (!item.BorderBox) {
    e += r->Borders.Left + r->Borders.Right + r->Padding.Left + r->Padding.Right;
  }
  return e;
}

float VerticalExtras(const TVellumGridItem& item) {
  const TVellumRenderItem* r = item.RenderItem;
  float e = r->Margins.Top + r->Margins.Bottom;
  if (!item.BorderBox) {
    e += r->Borders.Top + r->Borders.Bottom + r->Padding.Top + r->Padding.Bottom;
  }
  return e;
}

// The item's single track of an axis, or null when it spans several.
TVellumGridTrack* SingleTrack(std::vector<TVellumGridTrack>& tracks, int32_t from, int32_t to) {
  // The pointer goes into the vector, so it holds only while no track is added; after PlaceItems
  // the track lists no longer grow.
  if (to - from != 1 || from < 0 || static_cast<size_t>(from) >= tracks.size()) return nullptr;
  return &tracks[static_cast<size_t>(from)];
}

// A row whose size comes from the measures of its items.
bool IsMeasuredRow(const TVellumGridTrack* row) {
  return row != nullptr && (row->IsAuto() || row->IsFr());
}

// What SizeRows makes of row T before any fr row takes a share of a definite
// height: auto and fr rows keep their measured size.
void SizeRowAlone(const TVellumElement* element, TVellumGridTrack& t, bool indefinite,
                  float height) {
  const TVellumCssLength& size = t.Size;  // a minmax row is sized by its maximum
  // The early return keeps the measured height of auto and fr rows. For other rows BaseSize is
  // overwritten, which makes a second call harmless.
  if (size.IsPredefined() || IsFrLength(size)) return;
  if (size.Units() == TVellumCssUnits::cssUnitsPercentage) {
    // A percentage has nothing to refer to when the height is indefinite: 50% is 200 of a definite
    // 400, but 0 here.
    t.BaseSize = indefinite ? 0 : LengthToPx(element, size, height);
  } else {
    t.BaseSize = LengthToPx(element, size, height);
  }
}

// Starts loading the box, the element and the computed values of the item a
// few places ahead, when Wanted says the loop will lay that item out.
template <typename Wanted>
void PrefetchAhead(const std::vector<TVellumGridItem>& items, size_t k, Wanted wanted,
                   size_t ahead = 4) {
  // Callers that have already picked the item to load pass its index and an Ahead of 0.
  if (k + ahead >= items.size()) return;
  const TVellumGridItem& item = items[k + ahead];
  if (!wanted(item)) return;
  __builtin_prefetch(item.RenderItem);
  // The pointers come from the item itself: reading them through RenderItem would wait for the
  // very load this is meant to hide. A prefetch of a null pointer, as for a box without an
  // element, does not fault.
  __builtin_prefetch(item.ElementData);
  __builtin_prefetch(item.StyleData);
}

std::unique_ptr<TVellumRenderBlock> MakeGrid(TVellumElement* element) {
  return std::make_unique<TVellumRenderGrid>(element);
}

}  // namespace

void RegisterGridClass() {
  SetGridClass(&MakeGrid);
}

// Copies neither items nor tracks: LayoutContent builds them anew at each layout.
std::unique_ptr<TVellumRenderItem> TVellumRenderGrid::Clone() const {
  return std::make_unique<TVellumRenderGrid>(Element());
}

TVellumRenderItem* TVellumRenderGrid::Init() {
  return InitContainerItems(*this);
}

// An index past the last track gives the end of that track, without the gap that would follow it.
float TVellumRenderGrid::TrackOffset(const std::vector<TVellumGridTrack>& tracks, int32_t i) {
  if (tracks.empty()) return 0;
  if (i >= 0 && static_cast<size_t>(i) < tracks.size())
    return tracks[static_cast<size_t>(i)].Position;
  return tracks.back().Position + tracks.back().BaseSize;
}

float TVellumRenderGrid::SpanSize(const std::vector<TVellumGridTrack>& tracks, int32_t from,
                                  int32_t to) const {
  // The gap is chosen by the address of the vector, so callers must pass the member itself: a copy
  // of Columns would be summed with the row gap.
  const float gap = &tracks == &Columns ? column_gap_ : row_gap_;
  float sum = 0;
  bool first = true;
  // Gaps count only between the tracks of the span: tracks of 100 and 50 with a gap of 10 make
  // 160. Parts of the range outside the list add nothing.
  for (int32_t i = std::max(from, 0); i < to && static_cast<size_t>(i) < tracks.size(); ++i) {
    if (!first) sum += gap;
    sum += tracks[static_cast<size_t>(i)].BaseSize;
    first = false;
  }
  return sum;
}

void TVellumRenderGrid::CollectItems(const TVellumContainingBlockContext& context,
                                     TVellumFloatRegistry* fmt) {
  Items.clear();
  any_definite_row_ = false;
  own_contexts_ = true;
  // One slot per child and not per item, because SourceIndex, handed to each measure and
  // placement, is the index among the children, skipped ones included.
  measures_.ReserveSlots(ChildCount());
  const TVellumCssProperties& own = Css();
  Items.reserve(ChildCount());
  for (size_t i = 0; i < ChildCount(); ++i) {
    PrefetchChildrenAhead(*this, i);
    TVellumRenderItem* child = Child(i);
    const TVellumCssProperties& css = CssOf(child);
    if (child->Element() != nullptr && css.Display == TVellumCssDisplay::None) continue;
    if (IsOutOfFlowInGrid(child)) {
      // Not an item: laid out at its static position, the content corner.
      child->Layout(context, fmt, 0, 0, false);
      continue;
    }
    TVellumGridItem item(child);
    item.SourceIndex = static_cast<int32_t>(i);
    item.ColumnStart = LineOf(css.GridColumnStart);
    item.ColumnEnd = LineOf(css.GridColumnEnd);
    item.RowStart = LineOf(css.GridRowStart);
    item.RowEnd = LineOf(css.GridRowEnd);
    // Auto defers to the container's own setting; PlaceItem and AlignItem then need to look at the
    // item alone.
    item.JustifySelf =
        css.JustifySelf != TVellumCssAlignment::Auto ? css.JustifySelf : own.JustifyItems;
    item.AlignSelf = css.AlignSelf != TVellumCssAlignment::Auto ? css.AlignSelf : own.AlignItems;
    item.AutoWidth = css.Width.IsPredefined();
    item.AutoHeight = css.Height.IsPredefined();
    item.BorderBox = css.BoxSizing == TVellumCssBoxSizing::BorderBox;
    // A block child of a grid starts a formatting context of its own.
    item.OwnContext = child->Element() == nullptr || css.Display == TVellumCssDisplay::Block ||
                      child->Element()->IsBlockFormattingContext();
    item.ElementData = child->Element();
    item.StyleData = &css;
    // Comes before measuring, because HorizontalExtras and VerticalExtras read the margins,
    // borders and padding. The container's width is passed, as no track exists yet.
    child->CalcOutlines(context.Width.Value);
    // Spans and line numbers as placement takes them (see PlaceItems).
    Normalise(item.ColumnStart, item.ColumnEnd);
    Normalise(item.RowStart, item.RowEnd);
    // Tested after Normalise, since a row start with a span, or with no end, becomes definite only
    // there.
    if (Definite(item.RowStart, item.RowEnd)) any_definite_row_ = true;
    if (!item.OwnContext) own_contexts_ = false;
    Items.push_back(item);
  }
}

void TVellumRenderGrid::BuildTracks() {
  const TVellumCssProperties& css = Css();
  const auto build = [](const std::vector<TVellumCssLength>* list,
                        std::vector<TVellumGridTrack>& tracks) {
    // Starting from an empty list drops the implicit tracks and measured sizes of an earlier
    // layout.
    tracks.clear();
    if (list == nullptr) return;
    for (size_t i = 0; i < list->size() && tracks.size() < size_t{kMaxGridTracks}; ++i) {
      const TVellumCssLength& entry = (*list)[i];
      TVellumGridTrack track;
      // A minmax track takes three entries of the flat list: marker, minimum, maximum. The list
      // marker, 100px, 1fr, 50px therefore gives two tracks, and the cap counts tracks, not
      // entries. Size repeats the maximum, so code that looks only at Size sees the maximum.
      if (entry.IsPredefined() && entry.PredefIndex() == kGridMinmaxMarker &&
          i + 2 < list->size()) {
        track.IsMinMax = true;
        track.MinSize = (*list)[i + 1];
        track.Size = track.MaxSize = (*list)[i + 2];
        i += 2;
      } else {
        track.Size = entry;
      }
      tracks.push_back(track);
    }
  };
  build(css.GridTemplateColumns.get(), Columns);
  build(css.GridTemplateRows.get(), Rows);
}

// Both ends must be resolved and not negative: a negative end would turn into a huge unsigned
// count. As this runs for each placed item, Rows and Columns reach at least as far as every range
// in Items once placement is done.
void TVellumRenderGrid::GrowTracks(const TVellumGridItem& item) {
  while (Columns.size() < static_cast<size_t>(item.ColumnEnd)) {
    Columns.push_back(TVellumGridTrack::Implicit());
  }
  while (Rows.size() < static_cast<size_t>(item.RowEnd))
    Rows.push_back(TVellumGridTrack::Implicit());
}

void TVellumRenderGrid::PlaceItems() {
  // 1.
  Occupancy.Clear();
  // At least one column, so the searches below have a place to try in a grid without a column
  // template.
  int32_t column_count = std::max<int32_t>(1, static_cast<int32_t>(Columns.size()));
  int32_t row_count = static_cast<int32_t>(Rows.size());
  const auto counts = [&]() {
    column_count = std::max(column_count, static_cast<int32_t>(Columns.size()));
    row_count = std::max(row_count, static_cast<int32_t>(Rows.size()));
  };
  // 2. (Done by CollectItems.)
  // Steps 3 and 4 place only items with a definite row: without any, every
  // item is placed by step 5.
  std::vector<bool> placed(any_definite_row_ ? Items.size() : 0, false);
  const auto is_placed = [&placed](size_t i) { return !placed.empty() && placed[i]; };
  // 3. Definite on both axes.
  for (size_t i = 0; any_definite_row_ && i < Items.size(); ++i) {
    // These go first because their place is fixed; the later steps then search around them. Two
    // such items may overlap, as nothing is checked here.
    TVellumGridItem& item = Items[i];
    if (!Definite(item.ColumnStart, item.ColumnEnd) || !Definite(item.RowStart, item.RowEnd)) {
      continue;
    }
    GrowTracks(item);
    Occupancy.Mark(item.RowStart, item.RowEnd, item.ColumnStart, item.ColumnEnd);
    counts();
    placed[i] = true;
  }
  // 4. A definite row and no column start.
  for (size_t i = 0; any_definite_row_ && i < Items.size(); ++i) {
    TVellumGridItem& item = Items[i];
    if (placed[i] || !Definite(item.RowStart, item.RowEnd) || item.ColumnStart >= 0) continue;
    // The upper bound of the clamp and the limit on the column below together keep the range
    // within the track cap.
    const int32_t span = std::clamp(SpanOf(item.ColumnEnd), 1, kMaxGridTracks);
    item.ColumnStart =
        std::min(Occupancy.FindColumn(item.RowStart, span, column_count), kMaxGridTracks - span);
    item.ColumnEnd = item.ColumnStart + span;
    GrowTracks(item);
    Occupancy.Mark(item.RowStart, item.RowEnd, item.ColumnStart, item.ColumnEnd);
    counts();
    placed[i] = true;
  }
  // 5. Everything else, row by row from a cursor.
  int32_t cursor_row = 0, cursor_column = 0;
  // Reduces an axis to a number of tracks: the start's span, else the end's, else the length of a
  // definite range, else 1. A range from 2 to 5 counts as 3.
  const auto span_of = [](int32_t start, int32_t end) {
    int32_t span = SpanOf(start);
    if (span == 0) span = SpanOf(end);
    if (span == 0) span = Definite(start, end) ? end - start : 1;
    return std::clamp(span, 1, kMaxGridTracks);
  };
  const auto row_limit = static_cast<int64_t>(Items.size());
  for (size_t i = 0; i < Items.size(); ++i) {
    if (is_placed(i)) continue;
    TVellumGridItem& item = Items[i];
    const int32_t column_span = span_of(item.ColumnStart, item.ColumnEnd);
    const int32_t row_span = span_of(item.RowStart, item.RowEnd);
    // A span wider than the grid still gets a line to fit in; GrowTracks then adds the columns,
    // and later items see the wider grid.
    const int32_t width = std::max(column_count, column_span);
    int32_t row = cursor_row, column = -1;
    // The first row is searched from the cursor's column, the rows after it from column 0.
    for (int32_t c0 = cursor_column;; c0 = 0, ++row) {
      // A backstop that ends the loop. GrowTracks has made Rows cover each marked range, so rows
      // from row_count on hold no item and a free place turns up before this. The 64-bit sum
      // cannot overflow.
      if (int64_t{row} > row_limit + row_count) {
        column = 0;
        break;
      }
      // With 4 columns and a span of 3 the starts tried are 0 and 1.
      for (int32_t c = c0; c + column_span <= width; ++c) {
        if (!Occupancy.IsTaken(row, row + row_span, c, c + column_span)) {
          column = c;
          break;
        }
      }
      if (column >= 0) break;
    }
    item.RowStart = row;
    item.RowEnd = row + row_span;
    item.ColumnStart = column;
    item.ColumnEnd = column + column_span;
    // The cursor stays on the item just placed, whose cells are marked, so the next search moves
    // past it. It never goes back, so holes left earlier stay empty and auto-placed items come in
    // the order of their rows.
    cursor_row = row;
    cursor_column = column;
    GrowTracks(item);
    Occupancy.Mark(item.RowStart, item.RowEnd, item.ColumnStart, item.ColumnEnd);
    counts();
  }
}

// Runs before and after the measures. The first run gives length and fr columns a width to measure
// in, while auto columns still stand at 0; the second takes the measured auto widths off the room
// that the fr columns share.
void TVellumRenderGrid::SizeColumns(float width) {
  const TVellumElement* element = Element();
  const float gaps = Columns.empty() ? 0 : static_cast<float>(Columns.size() - 1) * column_gap_;
  float fixed = 0, fr_sum = 0;
  // A minmax column starts at its minimum and grows only by a share of the
  // free room when its maximum is fr: a length maximum caps it, and the fr
  // columns share all the room the other columns leave.
  for (TVellumGridTrack& t : Columns) {
    if (t.IsMinMax) {
      if (IsLengthTrack(t.MinSize)) t.BaseSize = LengthToPx(element, t.MinSize, width);
      if (IsFrLength(t.MaxSize)) {
        fr_sum += FrValue(t.MaxSize);
      } else {
        fixed += t.BaseSize;
      }
    } else if (t.Size.IsPredefined()) {
      fixed += t.BaseSize;  // auto: the measured width
    } else if (IsFrLength(t.Size)) {
      t.BaseSize = 0;
      fr_sum += FrValue(t.Size);
    } else {
      t.BaseSize = LengthToPx(element, t.Size, width);
      fixed += t.BaseSize;
    }
  }
  // Never negative: when lengths and gaps already overflow the container, the fr shares are 0.
  const float free = std::max(0.0f, width - fixed - gaps);
  if (fr_sum > 0) {
    for (TVellumGridTrack& t : Columns) {
      if (!t.IsMinMax && IsFrLength(t.Size)) {
        // Columns of 1fr and 2fr with a gap of 10 in a width of 310 leave 300 free and become 100
        // and 200 wide, at 0 and 110. Dividing by the sum means that a lone 0.5fr also takes the
        // whole room.
        t.BaseSize = ClampLength(FrValue(t.Size) * free / fr_sum);
      } else if (t.IsMinMax && IsFrLength(t.MaxSize)) {
        // The minimum set above is a floor under the share.
        t.BaseSize = std::max(t.BaseSize, ClampLength(FrValue(t.MaxSize) * free / fr_sum));
      }
    }
  }
  float pos = 0;
  for (size_t i = 0; i < Columns.size(); ++i) {
    TVellumGridTrack& t = Columns[i];
    if (t.IsMinMax) {
      if (IsLengthTrack(t.MinSize)) {
        t.BaseSize = std::max(t.BaseSize, LengthToPx(element, t.MinSize, width));
      }
      if (IsLengthTrack(t.MaxSize)) {
        t.BaseSize = std::min(t.BaseSize, LengthToPx(element, t.MaxSize, width));
      }
    }
    // Positions are set only after the limits on this track, since the next one starts from the
    // final size.
    t.Position = pos;
    pos = ClampLength(pos + t.BaseSize + column_gap_);
  }
}

void TVellumRenderGrid::MeasureItems(const TVellumContainingBlockContext& context,
                                     TVellumFloatRegistry* fmt, float available_width) {
  for (size_t k = 0; k < Items.size(); ++k) {
    PrefetchAhead(Items, k, [](const TVellumGridItem&) { return true; });
    const TVellumGridItem& item = Items[k];
    // The span is summed anew for each item, because an earlier item may just have widened an auto
    // column.
    MeasureItem(item, context, fmt, available_width,
                SpanSize(Columns, item.ColumnStart, item.ColumnEnd));
  }
}

void TVellumRenderGrid::MeasureItem(const TVellumGridItem& item,
                                    const TVellumContainingBlockContext& context,
                                    TVellumFloatRegistry* fmt, float available_width, float span) {
  TVellumRenderItem* r = item.RenderItem;
  TVellumGridTrack* column = SingleTrack(Columns, item.ColumnStart, item.ColumnEnd);
  TVellumGridTrack* row = SingleTrack(Rows, item.RowStart, item.RowEnd);
  TVellumFlexMeasure m;
  // The first item of an auto column is measured by its content with the whole available width;
  // items after it get the width it left in BaseSize and can only raise it. The result thus
  // depends on the order of the calls, which follows the items.
  if (column != nullptr && column->IsAuto() && column->BaseSize == 0) {
    // 1. A content measure into an empty auto column.
    m = measures_.Measure(r,
                          context.NewWidth(available_width - HorizontalExtras(item),
                                           {TVellumSizeModeFlag::smMeasureContent}),
                          fmt, item.SourceIndex);
  } else {
    // 2.
    m = measures_.Measure(
        r, context.NewWidth(span - HorizontalExtras(item), {TVellumSizeModeFlag::smWidthImposed}),
        fmt, item.SourceIndex);
  }
  if (column != nullptr && column->IsAuto())
    column->BaseSize = std::max(column->BaseSize, m.OuterWidth);
  // Both cases raise a single auto or fr row: an item measured into an
  // empty column must not leave its row 0 high.
  if (IsMeasuredRow(row)) row->BaseSize = std::max(row->BaseSize, m.OuterHeight);
}

void TVellumRenderGrid::SizeRows(bool indefinite, float height) {
  const TVellumElement* element = Element();
  const float gaps = Rows.empty() ? 0 : static_cast<float>(Rows.size() - 1) * row_gap_;
  float fixed = 0, fr_sum = 0;
  for (TVellumGridTrack& t : Rows) {
    SizeRowAlone(element, t, indefinite, height);
    // With an indefinite height there is nothing to share, so an fr row counts at its measured
    // height like an auto row.
    if (IsFrLength(t.Size) && !indefinite) {
      fr_sum += FrValue(t.Size);
    } else {
      fixed += t.BaseSize;
    }
  }
  if (fr_sum > 0 && !indefinite) {
    const float free = std::max(0.0f, height - fixed - gaps);
    for (TVellumGridTrack& t : Rows) {
      if (IsFrLength(t.Size)) {
        // The share never cuts a row below its content. With a height of 300 and rows of 100px,
        // 1fr and 1fr, both shares are 100; if one row measured 150 it stays 150 and the grid
        // grows to 350.
        t.BaseSize = std::max(t.BaseSize, ClampLength(FrValue(t.Size) * free / fr_sum));
      }
    }
  }
  float pos = 0;
  for (TVellumGridTrack& t : Rows) {
    t.Position = pos;
    pos = ClampLength(pos + t.BaseSize + row_gap_);
  }
}

void TVellumRenderGrid::AlignItems() {
  for (const TVellumGridItem& item : Items) AlignItem(item);
}

namespace {

// Where a margin box of Size starts in an area of Area from Start.
float AlignedStart(TVellumCssAlignment align, float start, float area, float size) {
  // An item larger than its area gets a negative offset: 140 in an area of 100 starts 20 before it
  // when centred, and 40 before it when aligned to the end.
  if (align == TVellumCssAlignment::Center) return start + (area - size) * 0.5f;
  if (align == TVellumCssAlignment::End || align == TVellumCssAlignment::SelfEnd ||
      align == TVellumCssAlignment::FlexEnd) {
    return start + area - size;
  }
  return start;
}

}  // namespace

// Needs the item's final size, so it runs after PlaceItem, and it replaces the position.
void TVellumRenderGrid::AlignItem(const TVellumGridItem& item) {
  TVellumRenderItem* r = item.RenderItem;
  const float left =
      AlignedStart(item.JustifySelf, TrackOffset(Columns, item.ColumnStart),
                   SpanSize(Columns, item.ColumnStart, item.ColumnEnd), r->MarginBoxWidth());
  const float top = AlignedStart(item.AlignSelf, TrackOffset(Rows, item.RowStart),
                                 SpanSize(Rows, item.RowStart, item.RowEnd), r->MarginBoxHeight());
  r->Pos.X = left + r->LeftOutline();
  r->Pos.Y = top + r->TopOutline();
}

void TVellumRenderGrid::PlaceItem(const TVellumGridItem& item,
                                  const TVellumContainingBlockContext& context,
                                  TVellumFloatRegistry* fmt) {
  TVellumRenderItem* r = item.RenderItem;
  const float area_w = SpanSize(Columns, item.ColumnStart, item.ColumnEnd);
  const float area_h = SpanSize(Rows, item.RowStart, item.RowEnd);
  const auto stretches = [](TVellumCssAlignment a) {
    return a == TVellumCssAlignment::Auto || a == TVellumCssAlignment::Normal ||
           a == TVellumCssAlignment::Stretch;
  };
  TVellumSizeModeFlags mode;
  // An item aligned otherwise keeps its content height, as its width.
  if (item.AutoHeight && stretches(item.AlignSelf))
    mode.insert(TVellumSizeModeFlag::smHeightImposed);
  if (item.AutoWidth) {
    // An auto width is either imposed from the area or measured from the content within it.
    mode.insert(stretches(item.JustifySelf) ? TVellumSizeModeFlag::smWidthImposed
                                            : TVellumSizeModeFlag::smMeasureContent);
  }
  const TVellumContainingBlockContext item_cb =
      context.NewWidthHeight(area_w - HorizontalExtras(item), area_h - VerticalExtras(item), mode);
  // The sizes are not used: AlignItem reads the box itself.
  TVellumFlexMeasure sizes;
  measures_.Place(r, item_cb, fmt, TrackOffset(Columns, item.ColumnStart),
                  TrackOffset(Rows, item.RowStart), sizes, item.SourceIndex);
}

// Gives the result of the separate passes in one sweep, so an item can be placed soon after it was
// measured. It relies on rows that do not depend on one another's size, which LayoutContent checks
// before choosing it.
void TVellumRenderGrid::MeasureAndPlaceItems(const TVellumContainingBlockContext& context,
                                             TVellumFloatRegistry* fmt, float available_width,
                                             bool indefinite, float height) {
  const size_t n = Items.size();
  // The items in an auto column size it, and with it every fr column: they
  // are measured first, in source order. The others are measured at the
  // widths their columns have before that. One pass over the items finds
  // them, notes those widths, and counts per row how many of its items are
  // still to be measured and how many items end at it.
  std::vector<int32_t> auto_before(Columns.size() + 1, 0);
  // Running counts tell in one comparison whether a range holds an auto column. Columns auto, 1fr,
  // auto give 0, 1, 1, 2: the range 1 to 2 holds none, the range 1 to 3 does.
  for (size_t c = 0; c < Columns.size(); ++c) {
    auto_before[c + 1] = auto_before[c] + (Columns[c].IsAuto() ? 1 : 0);
  }
  const auto clamp_column = [&](int32_t c) {
    return static_cast<size_t>(std::clamp<int32_t>(c, 0, static_cast<int32_t>(Columns.size())));
  };
  std::vector<uint32_t> sizers;
  std::vector<int32_t> waiting(Rows.size(), 0);
  std::vector<size_t> starts(Rows.size() + 2, 0);
  // Auto-placed items come in the order of their rows: then no sort is needed.
  bool by_row_end = true;
  int32_t last_end = 0;
  for (size_t k = 0; k < n; ++k) {
    TVellumGridItem& item = Items[k];
    const size_t from = clamp_column(item.ColumnStart);
    const size_t to = std::max(from, clamp_column(item.ColumnEnd));
    item.SizesColumn = auto_before[to] != auto_before[from];
    // Noted now because SizeColumns below changes the fr widths once the auto columns are known,
    // while MeasureItems would have measured this item at the width of this moment.
    item.MeasureSpan = SpanSize(Columns, item.ColumnStart, item.ColumnEnd);
    if (item.SizesColumn) {
      sizers.push_back(static_cast<uint32_t>(k));
    } else if (IsMeasuredRow(SingleTrack(Rows, item.RowStart, item.RowEnd))) {
      // Items that size a column are not counted, as they are measured before the first row is
      // sized. Neither are items that raise no row.
      ++waiting[static_cast<size_t>(item.RowStart)];
    }
    // RowEnd is at most the number of rows, so the two extra places keep this index in range.
    ++starts[static_cast<size_t>(item.RowEnd) + 1];
    if (item.RowEnd < last_end) by_row_end = false;
    last_end = item.RowEnd;
  }
  for (size_t j = 0; j < sizers.size(); ++j) {
    if (j + 4 < sizers.size())
      PrefetchAhead(
          Items, sizers[j + 4], [](const TVellumGridItem&) { return true; }, 0);
    const TVellumGridItem& item = Items[sizers[j]];
    MeasureItem(item, context, fmt, available_width,
                SpanSize(Columns, item.ColumnStart, item.ColumnEnd));
  }
  // Final from here on: the items still to be measured touch no auto column, so the offsets used
  // for placed items stay valid.
  SizeColumns(available_width);
  // The items in the order of the row they end at (source order within one).
  std::vector<uint32_t> by_end;
  if (!by_row_end) {
    // A counting sort: after the sums, starts[e] is the number of items that end before row e, the
    // first place for those that end at e. Row ends 2, 1, 2 give the order 1, 0, 2.
    for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    by_end.resize(n);
    for (size_t k = 0; k < n; ++k) {
      by_end[starts[static_cast<size_t>(Items[k].RowEnd)]++] = static_cast<uint32_t>(k);
    }
  }
  const auto nth_by_end = [&by_end](size_t p) { return by_end.empty() ? p : size_t{by_end[p]}; };
  const TVellumElement* element = Element();
  // An item is placed once its rows are sized and it is measured itself.
  size_t sized = 0, placed = 0, swept = 0;
  float pos = 0;
  const auto advance = [&]() {
    // Rows are sized strictly from the top, since a position needs the sizes above it. With
    // waiting counts of 1, 0 and 2, the measure of the first row's item sizes two rows, and the
    // third follows after both of its own items.
    while (sized < Rows.size() && waiting[sized] == 0) {
      TVellumGridTrack& t = Rows[sized++];
      SizeRowAlone(element, t, indefinite, height);
      t.Position = pos;
      pos = ClampLength(pos + t.BaseSize + row_gap_);
    }
    while (placed < n) {
      const size_t at = nth_by_end(placed);
      const TVellumGridItem& item = Items[at];
      // The list is ordered by row end, so the first item whose rows are not sized ends the
      // search. An item not yet measured also holds back those after it; a later call takes them
      // up.
      if (static_cast<size_t>(item.RowEnd) > sized || (!item.SizesColumn && at >= swept)) {
        break;
      }
      ++placed;
      PlaceItem(item, context, fmt);
      AlignItem(item);
    }
  };
  const auto measured_later = [](const TVellumGridItem& item) { return !item.SizesColumn; };
  // Sizes leading rows that wait for no measure, and is what sizes the rows of a grid without
  // items.
  advance();
  for (size_t k = 0; k < n; ++k) {
    PrefetchAhead(Items, k, measured_later);
    const TVellumGridItem& item = Items[k];
    // Raised before the item is measured, which is sound because advance runs only after the
    // measure.
    swept = k + 1;
    if (item.SizesColumn) continue;
    MeasureItem(item, context, fmt, available_width, item.MeasureSpan);
    if (IsMeasuredRow(SingleTrack(Rows, item.RowStart, item.RowEnd))) {
      --waiting[static_cast<size_t>(item.RowStart)];
    }
    advance();
  }
  advance();
}

float TVellumRenderGrid::LayoutContent(bool, const TVellumContainingBlockContext& cb,
                                       TVellumFloatRegistry* fmt, float x, float y) {
  const TVellumCssProperties& css = Css();
  const TVellumContainingBlockContext context = cb.NewWidth(cb.RenderWidth.Value, cb.SizeMode);
  // The gaps must be set before the first SizeColumns or SpanSize, which read them.
  column_gap_ = GapOf(css.ColumnGap);
  row_gap_ = GapOf(css.RowGap);
  // 1.
  const float available = context.Width.Value;
  const bool has_min = cb.MinHeight.ValueType != TVellumValueType::cbNone;
  float height;
  if (cb.Height.ValueType == TVellumValueType::cbAuto) {
    height = has_min ? cb.MinHeight.Value : 0;
  } else {
    height = cb.Height.Value;
    if (css.BoxSizing == TVellumCssBoxSizing::BorderBox) {
      // A border-box height of 200 with padding of 10 and borders of 1 on both sides leaves 178
      // for the rows.
      height -= Borders.Top + Borders.Bottom + Padding.Top + Padding.Bottom;
    }
  }
  height = ClampLength(height);
  // A minimum height makes an auto height definite, so fr rows share it and percentage rows refer
  // to it.
  const bool indefinite = cb.Height.ValueType == TVellumValueType::cbAuto && !has_min;
  // 2.-4.
  CollectItems(context, fmt);
  BuildTracks();
  PlaceItems();
  // 5.-7. When every row's size is its own (no fr row shares a definite
  // height) and no item lets floats out, rows are sized and their items
  // placed as soon as their measures are in.
  bool shared_rows = false;
  for (const TVellumGridTrack& t : Rows) shared_rows = shared_rows || IsFrLength(t.Size);
  // With an indefinite height fr rows keep their measured size, so they do not rule out the sweep.
  shared_rows = shared_rows && !indefinite;
  SizeColumns(available);
  if (!shared_rows && own_contexts_) {
    MeasureAndPlaceItems(context, fmt, available, indefinite, height);
  } else {
    MeasureItems(context, fmt, available);
    // The measures have widened the auto columns, so the fr shares and the column positions are
    // worked out again before any item is placed.
    SizeColumns(available);
    SizeRows(indefinite, height);
    // 6. Each item in its area.
    for (const TVellumGridItem& item : Items) PlaceItem(item, context, fmt);
    // 7.
    AlignItems();
  }
  // 8.
  Pos.Height = Rows.empty() ? 0 : Rows.back().Position + Rows.back().BaseSize;
  Pos.X = x + LeftOutline();
  Pos.Y = y + TopOutline();
  // The right edge of the last column, without a gap after it; the height above is taken the same
  // way.
  return Columns.empty() ? 0 : Columns.back().Position + Columns.back().BaseSize;
}

}  // namespace orvelle
