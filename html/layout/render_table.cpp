#include "html/layout/render_table.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "html/base/block_pool.h"
#include "html/css/css_properties.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/html_tag.h"
#include "html/layout/layout_values.h"
#include "html/layout/render_inline_context.h"

namespace orvelle {
namespace {

using Layer = TVellumPaintLayer;

bool IsPercentage(const TVellumCssLength& length) {
  return !length.IsPredefined() && length.Units() == TVellumCssUnits::cssUnitsPercentage;
}

bool IsRowGroupDisplay(TVellumCssDisplay d) {
  return d == TVellumCssDisplay::TableRowGroup || d == TVellumCssDisplay::TableHeaderGroup ||
         d == TVellumCssDisplay::TableFooterGroup;
}

// A span attribute: whole numbers only; anything else, and 0, count as 1.
int32_t SpanOf(const TVellumElement* element, const char* name) {
  int32_t n = 1;
  // Attribute names are stored in lower case: looked up as they stand.
  const std::string* value = element != nullptr ? element->FindAttribute(name) : nullptr;
  if (value == nullptr || !ReadWholeNumber(*value, n)) return 1;
  return n < 1 ? 1 : n;
}

// A col's width attribute: a number, or a percentage with a trailing "%".
bool ReadColWidth(std::string text, TVellumCssLength& length) {
  const auto space = [](char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
  };
  while (!text.empty() && space(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && space(text[start])) ++start;
  text.erase(0, start);
  bool percent = false;
  if (!text.empty() && text.back() == '%') {
    percent = true;
    text.pop_back();
  }
  if (text.empty()) return false;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  length = TVellumCssLength::Make(
      ClampLength(v), percent ? TVellumCssUnits::cssUnitsPercentage : TVellumCssUnits::cssUnitsPx);
  return true;
}

// Above 0 while a table measures a cell: tables inside it then need only
// their width, not the rows below it. Layout runs on one thread.
int g_measuring = 0;

struct Measuring {
  Measuring() { ++g_measuring; }
  ~Measuring() { --g_measuring; }
  Measuring(const Measuring&) = delete;
  Measuring& operator=(const Measuring&) = delete;
};

// Whether a cell may be measured from its line breaks (looked up once).
bool MayMeasureQuickly(TVellumTableCell& cell) {
  if (cell.QuickMeasure < 0) {
    cell.QuickMeasure = dynamic_cast<TVellumRenderInlineContext*>(cell.Item) != nullptr ? 1 : 0;
  }
  return cell.QuickMeasure == 1;
}

// The width a cell's layout at Cb returns, for measuring: cells of text and
// inline boxes alone are measured from their line breaks without a layout.
float MeasureCell(TVellumTableCell& cell, const TVellumContainingBlockContext& cb,
                  TVellumFloatRegistry* fmt) {
  TVellumRenderItem* item = cell.Item;
  float w = 0;
  const bool quick = MayMeasureQuickly(cell) &&
                     static_cast<TVellumRenderInlineContext*>(item)->MeasureWidth(cb, fmt, w);
#ifdef NDEBUG
  if (quick) return w;
#endif
  const Measuring measuring;
  const float laid_out = item->Layout(cb, fmt, 0, 0, false);
  // Debug builds check the quick measurement against the layout.
  assert(!quick || laid_out == w);
  return laid_out;
}

// Widest measurements remembered per cell and pass.
constexpr size_t kMaxWideMeasures = 8;

void RememberWide(TVellumTableCell& cell, float space, float width) {
  if (cell.Wide.size() >= kMaxWideMeasures) cell.Wide.erase(cell.Wide.begin());
  cell.Wide.emplace_back(space, width);
}

// Whether the width W measured in space S is the width in Space: the same
// space, or one at least W wide when the content did not fill S (content
// that did not fill its space keeps its width in any space at least as wide).
bool Answers(float s, float w, float space) {
  return space == s || (w < s && space >= w);
}

// Visit(cell, column, row) for each slot of Grid that holds a cell, row by
// row.
template <typename Visit>
void ForEachCell(TVellumTableGrid& grid, Visit visit) {
  const int32_t nc = grid.ColumnCount();
  const int32_t nr = grid.RowCount();
  for (int32_t r = 0; r < nr; ++r) {
    for (int32_t c = 0; c < nc; ++c) {
      TVellumTableCell* cell = grid.GetCell(c, r);
      if (cell != nullptr && cell->Item != nullptr) visit(*cell, c, r);
    }
  }
}

// §17.6.1 and §17.6.2: what the borders between and around the N tracks
// (columns or rows) take along one axis: a border-spacing on either side of
// every track, or (the collapsing border model) less the halves of the
// collapsed borders that neighbouring tracks, and the outer tracks and the
// table (its borders TableStart and TableEnd), share.
template <typename Track>
float SpacingAlong(const std::vector<Track>& tracks, int32_t n, bool collapse, float spacing,
                   float table_start, float table_end, float Track::*start, float Track::*end) {
  float total = 0;
  if (!collapse) {
    total = static_cast<float>(n + 1) * spacing;
  } else if (n > 0) {
    total -= std::min(table_start, tracks.front().*start);
    total -= std::min(table_end, tracks.back().*end);
    for (int32_t i = 1; i < n; ++i) {
      total -=
          std::min(tracks[static_cast<size_t>(i - 1)].*end, tracks[static_cast<size_t>(i)].*start);
    }
  }
  return total;
}

void SetSkipped(TVellumRenderItem* item) {
  item->Skip = true;
  item->Pos.Clear();
}

}  // namespace

// --- Init -------------------------------------------------------------------

std::unique_ptr<TVellumRenderItem> TVellumRenderTable::Clone() const {
  return std::make_unique<TVellumRenderTable>(Element());
}

void TVellumRenderTable::AddRow(TVellumRenderItem* row, int32_t rows_left) {
  const TVellumCssProperties& rcss = CssOf(row);
  if (!grid_->AddRow(row, rcss.Height)) {
    SetSkipped(row);
    return;
  }
  if (row->Element() != nullptr) row->Element()->AddRenderItem(row);
  for (size_t i = 0; i < row->ChildCount(); ++i) {
    TVellumRenderItem* cell = row->Child(i);
    if (DisplayOf(cell) != TVellumCssDisplay::TableCell) continue;
    TVellumRenderItem* replacement = cell->Init();
    if (replacement != cell) {
      row->ReplaceChild(i, std::unique_ptr<TVellumRenderItem>(replacement));
      cell = replacement;
    }
    const TVellumElement* e = cell->Element();
    const int32_t col_span = SpanOf(e, "colspan");
    // A rowspan ends with its row group.
    const int32_t row_span = std::min(SpanOf(e, "rowspan"), std::max(rows_left, 1));
    const TVellumCssProperties& ccss = CssOf(cell);
    if (!grid_->AddCell(cell, col_span, ccss.Height, ccss.Width, cell->Borders, row_span)) {
      SetSkipped(cell);
    }
  }
}

void TVellumRenderTable::AddRows(TVellumRenderItem* group) {
  int32_t rows = 0;
  for (const auto& c : group->Children())
    rows += DisplayOf(c.get()) == TVellumCssDisplay::TableRow ? 1 : 0;
  if (group->Element() != nullptr) group->Element()->AddRenderItem(group);
  for (const auto& c : group->Children()) {
    if (DisplayOf(c.get()) != TVellumCssDisplay::TableRow) continue;
    AddRow(c.get(), rows--);
  }
}

TVellumRenderItem* TVellumRenderTable::Init() {
  grid_ = std::make_unique<TVellumTableGrid>();
  // Header groups first, then bodies, rows and captions in order, footers last.
  for (const auto& c : Children()) {
    if (DisplayOf(c.get()) == TVellumCssDisplay::TableHeaderGroup) AddRows(c.get());
  }
  for (size_t i = 0; i < ChildCount(); ++i) {
    TVellumRenderItem* c = Child(i);
    const TVellumCssDisplay d = DisplayOf(c);
    if (d == TVellumCssDisplay::TableRowGroup) {
      AddRows(c);
    } else if (d == TVellumCssDisplay::TableRow) {
      AddRow(c, 1);
    } else if (d == TVellumCssDisplay::TableCaption) {
      TVellumRenderItem* caption = c->Init();
      if (caption != c) ReplaceChild(i, std::unique_ptr<TVellumRenderItem>(caption));
      grid_->Captions().push_back(caption);
    }
  }
  for (const auto& c : Children()) {
    if (DisplayOf(c.get()) == TVellumCssDisplay::TableFooterGroup) AddRows(c.get());
  }
  grid_->Finish();
  ReadColumnWidths();
  const TVellumCssProperties& css = Css();
  if (css.BorderCollapse != TVellumCssBorderCollapse::Collapse) {
    spacing_x_ = ClampLength(std::max(LengthToPx(Element(), css.BorderSpacingX, 0), 0.0f));
    spacing_y_ = ClampLength(std::max(LengthToPx(Element(), css.BorderSpacingY, 0), 0.0f));
  } else {
    spacing_x_ = spacing_y_ = 0;
  }
  if (Element() != nullptr) Element()->AddRenderItem(this);
  return this;
}

void TVellumRenderTable::ReadColumnWidths() {
  const TVellumElement* table = Element();
  if (table == nullptr) return;
  auto& columns = grid_->Columns();
  const auto count = static_cast<int64_t>(columns.size());
  int64_t c = 0;
  for (const auto& group : table->Children()) {
    if (group->GetTagName() != "colgroup") continue;
    for (const auto& col : group->Children()) {
      if (col->GetTagName() != "col") continue;
      const int64_t span = std::min<int64_t>(SpanOf(col, "span"), kMaxTableColumns);
      TVellumCssLength width;
      if (ReadColWidth(col->GetAttr("width", ""), width)) {
        for (int64_t i = c; i < c + span && i < count; ++i) {
          TVellumTableColumn& column = columns[static_cast<size_t>(i)];
          if (column.CssWidth.IsPredefined()) column.CssWidth = width;
        }
      }
      c += span;
    }
  }
}

// --- Layout -----------------------------------------------------------------

float TVellumRenderTable::MeasureNarrow(TVellumTableCell& cell,
                                        const TVellumContainingBlockContext& own,
                                        TVellumFloatRegistry* fmt) {
  const TVellumDocument* document = Document();
  const uint64_t generation = document != nullptr ? document->RenderGeneration() : 0;
  if (generation != 0 && cell.NarrowGeneration == generation) return cell.Narrow;
  TVellumRenderItem* item = cell.Item;
  const float outlines = item->LeftOutline() + item->RightOutline();
  cell.Narrow = MeasureCell(cell, own.NewWidth(outlines, {}), fmt);
  cell.NarrowGeneration = generation;
  return cell.Narrow;
}

float TVellumRenderTable::MeasureWide(TVellumTableCell& cell,
                                      const TVellumContainingBlockContext& own,
                                      TVellumFloatRegistry* fmt, float space) {
  const TVellumDocument* document = Document();
  const uint64_t generation = document != nullptr ? document->RenderGeneration() : 0;
  // Content that did not fill its space keeps its width in any space at
  // least as wide, and a space met before gives what it gave: tables nested
  // in tables are then measured a few times per pass, not once per layout
  // of every table around them.
  if (generation == 0 || cell.WideGeneration != generation) {
    cell.Wide.clear();
    cell.WideGeneration = generation;
  }
  for (const auto& [s, w] : cell.Wide) {
    if (generation != 0 && Answers(s, w, space)) return w;
  }
  // A space no wider than the cell's own outlines leaves its content no
  // room at all: the cell is as narrow as it gets. Without this, tables
  // nested d deep were measured in d different negative spaces each (every
  // ancestor's narrowest measurement squeezes them by a different amount).
  TVellumRenderItem* item = cell.Item;
  if (space <= item->LeftOutline() + item->RightOutline()) return MeasureNarrow(cell, own, fmt);
  bool check_fill = false;
  if (generation != 0 && g_measuring > 0 && !MayMeasureQuickly(cell)) {
    // This table is itself measured, for a cell of a table around it, and
    // every table around that one measures it again in a space of its own
    // (tables nested d deep: d^2 measurements). Content that fills any
    // space between its narrowest width and its width without limit (a
    // table wider than its space) is measured in two spaces per pass, and
    // gives the space itself anywhere between. Whether it does is checked
    // at the first space between the two; other content is measured in
    // every space as before.
    if (cell.WidestGeneration != generation) {
      cell.Widest = MeasureCell(cell, own.NewWidth(kMaxLayoutLength, {}), fmt);
      cell.WidestGeneration = generation;
      cell.FillsSpace = -1;
      // A measurement like the others: it answers what it can, here and
      // later in the pass (each table around this one would otherwise ask
      // for one more, in a space a few pixels narrower).
      RememberWide(cell, kMaxLayoutLength, cell.Widest);
      if (Answers(kMaxLayoutLength, cell.Widest, space)) return cell.Widest;
    }
    const float narrow = MeasureNarrow(cell, own, fmt);
    if (cell.FillsSpace == 1) return std::max(narrow, std::min(space, cell.Widest));
    check_fill = cell.FillsSpace < 0 && narrow < space && space < cell.Widest;
  }
  const float w = MeasureCell(cell, own.NewWidth(space, {}), fmt);
  // Within a hundredth of a pixel: column shares are sums of fractions.
  if (check_fill) cell.FillsSpace = std::fabs(w - space) < 0.01f ? 1 : 0;
  RememberWide(cell, space, w);
  return w;
}

float TVellumRenderTable::DoLayout(const TVellumContainingBlockContext& cb,
                                   TVellumFloatRegistry* fmt, float x, float y, bool) {
  if (grid_ == nullptr) return 0;
  TVellumTableGrid& grid = *grid_;
  const TVellumContainingBlockContext own = CalcContainingBlock(cb);
  const bool collapse = Css().BorderCollapse == TVellumCssBorderCollapse::Collapse;
  const float hs = HorizontalSpacing(collapse);
  const float space = ClampLength(own.RenderWidth.Value - hs);
  const bool auto_width = own.Width.ValueType == TVellumValueType::cbAuto;
  MeasureCells(own, fmt, space, auto_width);
  ColumnWidthsFromSingleColumnCells();
  ColumnWidthsFromSpanningCells();
  // §17.5.2.2: the table's width, and the column widths within it.
  float min_w = 0, max_w = 0;
  float tw = grid.CalcTableWidth(auto_width, min_w, max_w, space);
  max_w += hs;
  tw = ClampLength(tw + hs);
  if (g_measuring > 0) {
    // Only the width is asked for: the rows need not be laid out (their
    // cells would be laid out at widths of a measurement, once per table
    // around this one).
    Pos = TVellumPosition{x + LeftOutline(), y + TopOutline(), tw, 0};
    return ReportedWidth(own, tw, max_w);
  }
  grid.CalcHorizontalPositions(Borders, collapse, spacing_x_);
  LayOutCellsInColumns(own, fmt);
  GrowRowsUnderRowSpans();
  FitTableHeight(cb, own, VerticalSpacing(collapse));
  grid.CalcVerticalPositions(Borders, collapse, spacing_y_);
  PlaceCellsOverRows();
  const float grid_bottom = GridBottom(collapse);
  const float top_offset = LayOutTopCaptions(own, fmt, tw);
  const float below = LayOutBottomCaptions(own, fmt, tw, top_offset + grid_bottom);
  PlaceRows(collapse, top_offset);
  PlaceRowGroups();
  NestCoordinates();
  Pos = TVellumPosition{x + LeftOutline(), y + TopOutline(), tw, top_offset + grid_bottom + below};
  return ReportedWidth(own, tw, max_w);
}

float TVellumRenderTable::HorizontalSpacing(bool collapse) const {
  return SpacingAlong(grid_->Columns(), grid_->ColumnCount(), collapse, spacing_x_, Borders.Left,
                      Borders.Right, &TVellumTableColumn::BorderLeft,
                      &TVellumTableColumn::BorderRight);
}

float TVellumRenderTable::VerticalSpacing(bool collapse) const {
  return SpacingAlong(grid_->Rows(), grid_->RowCount(), collapse, spacing_y_, Borders.Top,
                      Borders.Bottom, &TVellumTableRow::BorderTop, &TVellumTableRow::BorderBottom);
}

// §17.5.2.2 step 1: each cell's narrowest width and its width without
// wrapping (Space is what the table's containing block leaves the
// columns). A cell with a fixed width, or alone in a table of given width,
// is laid out at that width instead.
void TVellumRenderTable::MeasureCells(const TVellumContainingBlockContext& own,
                                      TVellumFloatRegistry* fmt, float space, bool auto_width) {
  auto& cols = grid_->Columns();
  const int32_t nc = grid_->ColumnCount();
  ForEachCell(*grid_, [&](TVellumTableCell& cell, int32_t c, int32_t) {
    TVellumRenderItem* item = cell.Item;
    const TVellumCssLength& cw = cols[static_cast<size_t>(c)].CssWidth;
    float w;
    if (nc == 1 && !auto_width) {
      w = item->Layout(own.NewWidth(space, {}), fmt, 0, 0, false);
    } else if (cw.IsPredefined() || IsPercentage(cw)) {
      cell.MinWidth = MeasureNarrow(cell, own, fmt);
      cell.MaxWidth = MeasureWide(cell, own, fmt, space);
      return;
    } else {
      // A fixed width is the column's whole width, the cell's paddings and
      // borders inside it, whatever the cell's box-sizing (as a col
      // element's width is); only content wider than that widens it.
      const float fixed = ResolveLength(cw, own.Width.Value);
      w = std::max(fixed, item->Layout(own.NewWidth(fixed, {}), fmt, 0, 0, false));
    }
    cell.MinWidth = cell.MaxWidth = w;
    item->Pos.Width = w - item->LeftOutline() - item->RightOutline();
  });
}

// §17.5.2.2 step 1: each column's narrowest and widest widths from the cells
// that span only that column.
void TVellumRenderTable::ColumnWidthsFromSingleColumnCells() {
  auto& cols = grid_->Columns();
  for (TVellumTableColumn& col : cols) col.MinWidth = col.MaxWidth = 0;
  ForEachCell(*grid_, [&](TVellumTableCell& cell, int32_t c, int32_t) {
    if (cell.ColSpan > 1) return;
    TVellumTableColumn& col = cols[static_cast<size_t>(c)];
    col.MinWidth = std::max(col.MinWidth, cell.MinWidth);
    col.MaxWidth = std::max(col.MaxWidth, cell.MaxWidth);
  });
}

// §17.5.2.2 step 2: a cell spanning several columns widens them by what it
// needs beyond their widths, column by column.
void TVellumRenderTable::ColumnWidthsFromSpanningCells() {
  TVellumTableGrid& grid = *grid_;
  const auto& cols = grid.Columns();
  const int32_t nc = grid.ColumnCount();
  const int32_t nr = grid.RowCount();
  for (int32_t c = 0; c < nc; ++c) {
    for (int32_t r = 0; r < nr; ++r) {
      TVellumTableCell* cell = grid.GetCell(c, r);
      if (cell == nullptr || cell->Item == nullptr || cell->ColSpan <= 1) continue;
      const int32_t last = c + cell->ColSpan - 1;
      float span_min = 0, span_max = 0;
      for (int32_t i = c; i <= last && i < nc; ++i) {
        span_min += cols[static_cast<size_t>(i)].MinWidth;
        span_max += cols[static_cast<size_t>(i)].MaxWidth;
      }
      if (cell->MinWidth > span_min) grid.DistributeMin(c, last, cell->MinWidth - span_min);
      if (cell->MaxWidth > span_max) grid.DistributeMax(c, last, cell->MaxWidth - span_max);
    }
  }
}

// The width a layout of the table reports: the table width Tw, which a
// table of auto width without percentage columns keeps within the columns'
// widths without wrapping (MaxW), with the table's outlines.
float TVellumRenderTable::ReportedWidth(const TVellumContainingBlockContext& own, float tw,
                                        float max_w) const {
  float w = tw;
  if (own.Width.ValueType != TVellumValueType::cbAbsolute && !grid_->HasPercentColumns)
    w = std::min(tw, max_w);
  return LeftOutline() + RightOutline() + w;
}

// §17.5.3: the cells laid out in their columns; a row is as high as the
// tallest of its single-row cells, or their height property.
void TVellumRenderTable::LayOutCellsInColumns(const TVellumContainingBlockContext& own,
                                              TVellumFloatRegistry* fmt) {
  auto& cols = grid_->Columns();
  auto& rows = grid_->Rows();
  const int32_t nc = grid_->ColumnCount();
  for (TVellumTableRow& row : rows) row.Height = 0;
  ForEachCell(*grid_, [&](TVellumTableCell& cell, int32_t c, int32_t r) {
    TVellumRenderItem* item = cell.Item;
    const int32_t last = std::min(c + cell.ColSpan - 1, nc - 1);
    const float left = cols[static_cast<size_t>(c)].Left;
    const float cw = cols[static_cast<size_t>(last)].Right - left;
    item->Layout(own.NewWidth(cw, {}), fmt, left, 0, true);
    item->Pos.Width = cw - item->LeftOutline() - item->RightOutline();
    const TVellumCssProperties& ccss = CssOf(item);
    float ch = 0;
    if (!ccss.Height.IsPredefined() && !IsPercentage(ccss.Height)) {
      ch = LengthToPx(item->Element(), ccss.Height, 0);
      if (ccss.BoxSizing != TVellumCssBoxSizing::BorderBox)
        ch += item->TopOutline() + item->BottomOutline();
    }
    if (cell.RowSpan > 1) return;
    TVellumTableRow& row = rows[static_cast<size_t>(r)];
    row.Height = std::max(row.Height, std::max(item->MarginBoxHeight(), ch));
  });
}

// §17.5.3: a cell spanning rows taller than they are grows the last of them.
void TVellumRenderTable::GrowRowsUnderRowSpans() {
  auto& rows = grid_->Rows();
  const int32_t nr = grid_->RowCount();
  ForEachCell(*grid_, [&](TVellumTableCell& cell, int32_t, int32_t r) {
    if (cell.RowSpan <= 1) return;
    const int32_t last = std::min(r + cell.RowSpan - 1, nr - 1);
    float sum = 0;
    for (int32_t i = r; i <= last; ++i) sum += rows[static_cast<size_t>(i)].Height;
    const float h = cell.Item->MarginBoxHeight();
    if (sum < h) rows[static_cast<size_t>(last)].Height += h - sum;
  });
}

// §17.5.3: a table's height or min-height larger than its rows need is
// shared out between them (Vs is what the spacing between them takes).
// Own's height already excludes the table's outlines (they are taken off
// for tables in the containing block).
void TVellumRenderTable::FitTableHeight(const TVellumContainingBlockContext& cb,
                                        const TVellumContainingBlockContext& own, float vs) {
  const TVellumCssProperties& css = Css();
  const float a = own.Height.ValueType != TVellumValueType::cbAuto && own.Height.Value > 0
                      ? own.Height.Value
                      : 0;
  float mh = 0;
  if (!css.MinHeight.IsPredefined()) {
    mh = IsPercentage(css.MinHeight) ? ResolveLength(css.MinHeight, cb.Height.Value)
                                     : LengthToPx(Element(), css.MinHeight, 0);
  }
  grid_->DistributeHeight(std::max(a, mh) - vs);
}

// §17.5.3: each cell as high as the rows it spans, its content aligned
// within it per vertical-align.
void TVellumRenderTable::PlaceCellsOverRows() {
  const auto& rows = grid_->Rows();
  const int32_t nr = grid_->RowCount();
  ForEachCell(*grid_, [&](TVellumTableCell& cell, int32_t, int32_t r) {
    TVellumRenderItem* item = cell.Item;
    const int32_t last = std::min(r + cell.RowSpan - 1, nr - 1);
    const TVellumTableRow& first_row = rows[static_cast<size_t>(r)];
    item->Pos.Y = first_row.Top + item->TopOutline();
    item->Pos.Height = rows[static_cast<size_t>(last)].Bottom - first_row.Top - item->TopOutline() -
                       item->BottomOutline();
    item->ApplyVerticalAlign();
    // Moved content would be moved again after a layout that only moves
    // the cell.
    const TVellumCssVerticalAlign va = CssOf(item).VerticalAlign;
    if (va == TVellumCssVerticalAlign::Middle || va == TVellumCssVerticalAlign::Bottom) {
      if (auto* box = dynamic_cast<TVellumRenderBox*>(item)) box->ForgetLayout();
    }
  });
}

// Where the grid ends: below the last row, and the spacing below it or
// (the collapsing border model) less the half of the bottom border it
// shares with the table (§17.6).
float TVellumRenderTable::GridBottom(bool collapse) const {
  const auto& rows = grid_->Rows();
  float grid_bottom = 0;
  for (const TVellumTableRow& row : rows) grid_bottom = std::max(grid_bottom, row.Bottom);
  if (!collapse) {
    grid_bottom += spacing_y_;
  } else if (grid_->RowCount() > 0) {
    grid_bottom -= std::min(rows.back().BorderBottom, Borders.Bottom);
  }
  return grid_bottom;
}

// §17.4 and §17.4.1: the captions of caption-side top, as wide as the table's
// border box, one below the other above the grid, which moves down below
// them; how far it moves.
float TVellumRenderTable::LayOutTopCaptions(const TVellumContainingBlockContext& own,
                                            TVellumFloatRegistry* fmt, float tw) {
  TVellumTableGrid& grid = *grid_;
  const float caption_width = tw + Borders.Left + Borders.Right;
  float top = -Borders.Top;
  for (TVellumRenderItem* caption : grid.Captions()) {
    if (CssOf(caption).CaptionSide != TVellumCssCaptionSide::Top) continue;
    caption->Layout(own.NewWidth(caption_width, {}), fmt, -Borders.Left, top, false);
    top += caption->MarginBoxHeight();
  }
  float top_offset = 0;
  if (top != -Borders.Top) {
    top_offset = top + Borders.Top;
    ForEachCell(grid,
                [&](TVellumTableCell& cell, int32_t, int32_t) { cell.Item->Pos.Y += top_offset; });
  }
  grid.TopCaptionsHeight = top_offset;
  return top_offset;
}

// §17.4.1: the other captions, one below the other from Top (below the
// grid); the height they take.
float TVellumRenderTable::LayOutBottomCaptions(const TVellumContainingBlockContext& own,
                                               TVellumFloatRegistry* fmt, float tw, float top) {
  TVellumTableGrid& grid = *grid_;
  const float caption_width = tw + Borders.Left + Borders.Right;
  float below = 0;
  for (TVellumRenderItem* caption : grid.Captions()) {
    if (CssOf(caption).CaptionSide == TVellumCssCaptionSide::Top) continue;
    caption->Layout(own.NewWidth(caption_width, {}), fmt, -Borders.Left, top + below, false);
    below += caption->MarginBoxHeight();
  }
  grid.BottomCaptionsHeight = below;
  return below;
}

// §17.5.1: the row boxes, across the columns and as high as their rows, in
// the table's content coordinates (TopOffset: the captions above). In the
// collapsing border model a row starts at the table's content edge and is as
// wide as its columns together; it takes its top and bottom from the grid,
// as its cells do: stacked by their heights alone, rows would slide away
// from their cells by every border line that neighbouring rows share.
void TVellumRenderTable::PlaceRows(bool collapse, float top_offset) {
  const auto& cols = grid_->Columns();
  auto& rows = grid_->Rows();
  if (grid_->RowCount() <= 0 || grid_->ColumnCount() <= 0) return;
  if (!collapse) {
    for (TVellumTableRow& row : rows) {
      row.Item->Pos = TVellumPosition{spacing_x_, row.Top + top_offset,
                                      cols.back().Right - cols.front().Left, row.Height};
    }
    return;
  }
  float width = 0;
  for (const TVellumTableColumn& col : cols) width += col.Width;
  for (TVellumTableRow& row : rows) {
    row.Item->Pos = TVellumPosition{0, row.Top + top_offset, width, row.Bottom - row.Top};
  }
}

// §17.5.1: each row group spans its rows.
void TVellumRenderTable::PlaceRowGroups() {
  for (const auto& child : Children()) {
    if (!IsRowGroupDisplay(DisplayOf(child.get()))) continue;
    const TVellumRenderItem* first = nullptr;
    const TVellumRenderItem* last = nullptr;
    for (const auto& r : child->Children()) {
      if (DisplayOf(r.get()) != TVellumCssDisplay::TableRow || r->Skip) continue;
      if (first == nullptr) first = r.get();
      last = r.get();
    }
    if (first == nullptr) continue;
    child->Pos = TVellumPosition{first->Pos.X, first->Pos.Y, first->Pos.Width,
                                 last->Pos.Y + last->Pos.Height - first->Pos.Y};
  }
}

void TVellumRenderTable::NestCoordinates() {
  // Cells first: they are placed against their rows' table positions.
  for (const auto& child : Children()) {
    const bool group = IsRowGroupDisplay(DisplayOf(child.get()));
    const TVellumPoint group_origin =
        group ? TVellumPoint{child->Pos.X, child->Pos.Y} : TVellumPoint{};
    const auto nest_row = [&](TVellumRenderItem* row) {
      if (DisplayOf(row) != TVellumCssDisplay::TableRow || row->Skip) return;
      for (const auto& cell : row->Children()) {
        cell->Pos.X -= row->Pos.X;
        cell->Pos.Y -= row->Pos.Y;
      }
      row->Pos.X -= group_origin.X;
      row->Pos.Y -= group_origin.Y;
    };
    if (group) {
      for (const auto& row : child->Children()) nest_row(row.get());
    } else {
      nest_row(child.get());
    }
  }
}

float TVellumRenderTable::GetTopCaptionsHeight() {
  return grid_ ? grid_->TopCaptionsHeight : 0;
}

float TVellumRenderTable::GetBottomCaptionsHeight() {
  return grid_ ? grid_->BottomCaptionsHeight : 0;
}

// --- Painting and hit tests -------------------------------------------------

TVellumPoint TVellumRenderTable::CellOrigin(const TVellumRenderItem* cell) {
  TVellumPoint o;
  const TVellumRenderItem* row = cell->Parent();
  if (row == nullptr) return o;
  o.X += row->Pos.X;
  o.Y += row->Pos.Y;
  const TVellumRenderItem* group = row->Parent();
  if (group != nullptr && IsRowGroupDisplay(DisplayOf(group))) {
    o.X += group->Pos.X;
    o.Y += group->Pos.Y;
  }
  return o;
}

namespace {

// Extends Top..Bottom over what painting Item draws, its content box's
// origin at OriginY. False when some of it is drawn where no box of the
// subtree says (a fixed box, placed against the viewport).
bool ExtendByDrawn(TVellumRenderItem* item, float origin_y, float& top, float& bottom) {
  const TVellumCssProperties& css = CssOf(item);
  if (css.Position == TVellumCssPosition::Fixed) return false;
  float dx = 0, dy = 0;
  if (css.Position == TVellumCssPosition::Relative && !item->IsPositioned)
    RawRelativeShift(css, dx, dy);
  const TVellumPosition box = item->BorderBox();
  // Glyphs may reach past the line box of their text: half its height either way.
  const float ink = item->Children().empty() ? box.Height / 2 : 0;
  const float y0 = origin_y + box.Y + dy;
  top = std::min(top, y0 - ink);
  bottom = std::max(bottom, y0 + box.Height + ink);
  // A clipping box keeps its children inside it.
  if (css.Overflow != TVellumCssOverflow::Visible && css.Display != TVellumCssDisplay::Inline)
    return true;
  const float child_origin = origin_y + item->Pos.Y + dy;
  // A table knows what its content draws: tables nested d deep are then
  // walked once each, not once per table around them.
  if (css.Display == TVellumCssDisplay::Table || css.Display == TVellumCssDisplay::InlineTable) {
    if (auto* table = dynamic_cast<TVellumRenderTable*>(item)) {
      return table->ExtendByContent(child_origin, top, bottom);
    }
  }
  for (const auto& child : item->Children()) {
    if (IsHiddenBox(child.get())) continue;
    if (!ExtendByDrawn(child.get(), child_origin, top, bottom)) return false;
  }
  return true;
}

}  // namespace

void TVellumRenderTable::MakeExtents() {
  row_extents_.clear();
  TContentExtent& content = content_extent_;
  content = TContentExtent{std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                           false};
  if (grid_ == nullptr) return;
  for (TVellumRenderItem* caption : grid_->Captions()) {
    if (IsHiddenBox(caption)) continue;
    if (!ExtendByDrawn(caption, 0, content.Top, content.Bottom)) content.Fixed = true;
  }
  std::vector<TRowExtent> extents(static_cast<size_t>(grid_->RowCount()));
  const int32_t nc = grid_->ColumnCount();
  for (int32_t r = 0; r < grid_->RowCount(); ++r) {
    TRowExtent& e = extents[static_cast<size_t>(r)];
    e.Top = std::numeric_limits<float>::max();
    e.Bottom = std::numeric_limits<float>::lowest();
    TVellumRenderItem* row = grid_->Rows()[static_cast<size_t>(r)].Item;
    if (row != nullptr && !IsHiddenBox(row)) {
      // The row's background covers its cells' rectangles.
      const TVellumRenderItem* group = row->Parent();
      const float gy = group != nullptr && group != this ? group->Pos.Y : 0;
      const TVellumPosition box = row->BorderBox();
      e.Top = std::min(e.Top, gy + box.Y);
      e.Bottom = std::max(e.Bottom, gy + box.Y + box.Height);
    }
    for (int32_t c = 0; c < nc; ++c) {
      TVellumTableCell* cell = grid_->GetCell(c, r);
      if (cell == nullptr || cell->Item == nullptr || IsHiddenBox(cell->Item)) continue;
      if (!ExtendByDrawn(cell->Item, CellOrigin(cell->Item).Y, e.Top, e.Bottom)) {
        content.Fixed = true;
        return;
      }
    }
    content.Top = std::min(content.Top, e.Top);
    content.Bottom = std::max(content.Bottom, e.Bottom);
  }
  row_extents_ = std::move(extents);
}

bool TVellumRenderTable::UpdateExtents() {
  const TVellumDocument* document = Element() != nullptr ? Element()->Document() : nullptr;
  const uint64_t generation = document != nullptr ? document->RenderGeneration() : 0;
  if (generation == 0) return false;
  if (generation != row_extents_generation_) {
    MakeExtents();
    row_extents_generation_ = generation;
  }
  return true;
}

bool TVellumRenderTable::ExtendByContent(float origin_y, float& top, float& bottom) {
  // Without a layout to keep them for, the extents are made for this call.
  if (!UpdateExtents()) MakeExtents();
  const TContentExtent& content = content_extent_;
  if (content.Fixed) return false;
  if (content.Top <= content.Bottom) {
    top = std::min(top, origin_y + content.Top);
    bottom = std::max(bottom, origin_y + content.Bottom);
  }
  return true;
}

bool TVellumRenderTable::RowOutsideClip(size_t row, float oy, const TVellumPosition& clip) const {
  if (row >= row_extents_.size()) return false;
  const TRowExtent& e = row_extents_[row];
  if (e.Top > e.Bottom) return true;  // draws nothing
  return oy + e.Bottom < clip.Y || oy + e.Top > clip.Y + clip.Height;
}

void TVellumRenderTable::DrawChildren(TVellumDrawContext context, const TVellumPosition* clip,
                                      float x, float y, Layer layer, int32_t z_index) {
  if (grid_ == nullptr) return;
  const float ox = x + Pos.X;
  const float oy = y + Pos.Y;
  // Rows outside the clip are passed over, once their extents are known for
  // this layout.
  const bool skipping = clip != nullptr && UpdateExtents() && !row_extents_.empty();
  for (TVellumRenderItem* caption : grid_->Captions()) {
    if (IsHiddenBox(caption)) continue;
    if (layer == Layer::plBlock) caption->Element()->Draw(context, clip, caption, ox, oy);
    caption->DrawChildren(context, clip, ox, oy, layer, z_index);
  }
  const int32_t nc = grid_->ColumnCount();
  for (int32_t r = 0; r < grid_->RowCount(); ++r) {
    if (skipping && RowOutsideClip(static_cast<size_t>(r), oy, *clip)) continue;
    TVellumRenderItem* row = grid_->Rows()[static_cast<size_t>(r)].Item;
    if (layer == Layer::plBlock && row != nullptr && !IsHiddenBox(row) &&
        row->Element() != nullptr) {
      const TVellumRenderItem* group = row->Parent();
      float rx = ox, ry = oy;
      if (group != nullptr && group != this) {
        rx += group->Pos.X;
        ry += group->Pos.Y;
      }
      row->Element()->DrawBackground(context, clip, row, rx, ry);
    }
    for (int32_t c = 0; c < nc; ++c) {
      TVellumTableCell* cell = grid_->GetCell(c, r);
      if (cell == nullptr || cell->Item == nullptr || IsHiddenBox(cell->Item)) continue;
      const TVellumPoint o = CellOrigin(cell->Item);
      if (layer == Layer::plBlock) {
        cell->Item->Element()->Draw(context, clip, cell->Item, ox + o.X, oy + o.Y);
      }
      cell->Item->DrawChildren(context, clip, ox + o.X, oy + o.Y, layer, z_index);
    }
  }
}

TVellumElement* TVellumRenderTable::GetChildByPoint(Layer, int32_t, const TVellumHitFilter& filter,
                                                    float client_x, float client_y, float x,
                                                    float y) {
  const uint64_t query = HitQuery();
  THitMemo& m = hit_memo_;
  if (query != 0 && m.Query == query && m.X == x && m.Y == y && m.ClientX == client_x &&
      m.ClientY == client_y) {
    return m.Found;
  }
  TVellumElement* found = FindChildByPoint(filter, client_x, client_y, x, y);
  if (query != 0) m = THitMemo{query, x, y, client_x, client_y, found};
  return found;
}

TVellumElement* TVellumRenderTable::FindChildByPoint(const TVellumHitFilter& filter, float client_x,
                                                     float client_y, float x, float y) {
  if (grid_ == nullptr) return nullptr;
  if (Css().Overflow != TVellumCssOverflow::Visible && !Pos.IsPointInside(x, y)) return nullptr;
  const float lx = x - Pos.X;
  const float ly = y - Pos.Y;
  const auto accepts = [&](const TVellumRenderItem* item) { return !filter || filter(item); };
  auto& captions = grid_->Captions();
  for (auto it = captions.rbegin(); it != captions.rend(); ++it) {
    if (IsHiddenBox(*it)) continue;
    if (TVellumElement* e = (*it)->GetElementByPoint(filter, lx, ly, client_x, client_y)) return e;
  }
  const int32_t nc = grid_->ColumnCount();
  for (int32_t r = grid_->RowCount(); r-- > 0;) {
    for (int32_t c = nc; c-- > 0;) {
      TVellumTableCell* cell = grid_->GetCell(c, r);
      if (cell == nullptr || cell->Item == nullptr || IsHiddenBox(cell->Item)) continue;
      const TVellumPoint o = CellOrigin(cell->Item);
      const float px = lx - o.X, py = ly - o.Y;
      if (TVellumElement* e = cell->Item->GetElementByPoint(filter, px, py, client_x, client_y)) {
        return e;
      }
      if (cell->Item->ContainsPoint(px, py) && accepts(cell->Item)) return cell->Item->Element();
    }
    // Between the cells: the row, through its cell rectangles.
    TVellumRenderItem* row = grid_->Rows()[static_cast<size_t>(r)].Item;
    if (row == nullptr || IsHiddenBox(row) || row->Element() == nullptr) continue;
    const TVellumRenderItem* group = row->Parent();
    float px = lx, py = ly;
    if (group != nullptr && group != this) {
      px -= group->Pos.X;
      py -= group->Pos.Y;
    }
    if (row->ContainsPoint(px, py) && accepts(row)) return row->Element();
  }
  return nullptr;
}

// --- Parts and rows ---------------------------------------------------------

std::unique_ptr<TVellumRenderItem> TVellumRenderTablePart::Clone() const {
  return std::make_unique<TVellumRenderTablePart>(Element());
}

void* TVellumRenderTableRow::operator new(std::size_t size) {
  return TVellumBlockPool<sizeof(TVellumRenderTableRow)>::Allocate(size);
}

void TVellumRenderTableRow::operator delete(void* block, std::size_t size) noexcept {
  TVellumBlockPool<sizeof(TVellumRenderTableRow)>::Free(block, size);
}

std::unique_ptr<TVellumRenderItem> TVellumRenderTableRow::Clone() const {
  return std::make_unique<TVellumRenderTableRow>(Element());
}

void TVellumRenderTableRow::GetInlineBoxes(std::vector<TVellumPosition>& boxes) const {
  for (const auto& c : Children()) {
    if (DisplayOf(c.get()) != TVellumCssDisplay::TableCell || c->Skip) continue;
    TVellumPosition b = c->BorderBox();
    // Cells sit in the row's content box; the rectangles are in the row's
    // parent's, stretched over the row's own paddings and borders.
    b.X += Pos.X;
    b.Y += Pos.Y - Padding.Top - Borders.Top;
    b.Height += Padding.Top + Borders.Top + Padding.Bottom + Borders.Bottom;
    boxes.push_back(b);
  }
}

}  // namespace orvelle
