/*
 * Builds a table's slot matrix row by row, then works out column widths, row heights and the edges
 * of both. Rows and cells are added first, in table order. Finish squares the matrix and creates
 * the columns, so until it has run the width methods have no column to work on. CalcTableWidth
 * turns the columns' MinWidth and MaxWidth into Width, and DistributeHeight settles Height. The
 * two position methods read those results and therefore come last. A slot covered by a span stays
 * in the matrix with a null Item.
 */
#include "html/layout/table_grid.h"

#include <algorithm>
#include <cmath>

#include "html/layout/layout_values.h"

namespace orvelle {
namespace {

bool IsPercentLength(const TVellumCssLength& length) {
  return !length.IsPredefined() && length.Units() == TVellumCssUnits::cssUnitsPercentage;
}

// The smaller of two collapsed border widths, where 0 means none yet.
float Collapse(float current, float value) {
  return current == 0 ? value : std::min(current, value);
}

}  // namespace

bool TVellumTableGrid::AddRow(TVellumRenderItem* row_item, const TVellumCssLength& css_height) {
  const int64_t columns = std::max<int64_t>(widest_row_, 1);
  // Rows times the widest row bounds the matrix that Finish will pad out, so the limit is tested
  // on that product and not on the cells really added.
  if (static_cast<int64_t>(cells_.size() + 1) * columns > kMaxTableSlots) return false;
  // The row is likely as wide as the widest so far: one allocation, not one
  // per doubling.
  cells_.emplace_back().reserve(static_cast<size_t>(widest_row_));
  TVellumTableRow row;
  row.Item = row_item;
  row.CssHeight = css_height;
  rows_.push_back(row);
  return true;
}

bool TVellumTableGrid::AddCell(TVellumRenderItem* cell_item, int32_t col_span,
                               const TVellumCssLength& css_height,
                               const TVellumCssLength& css_width, const TVellumMargins& borders,
                               int32_t row_span) {
  // A cell always joins the last row added, so without a row there is nowhere to put it.
  if (cells_.empty()) return false;
  col_span = std::clamp(col_span, 1, kMaxColSpan);
  row_span = std::clamp(row_span, 1, kMaxRowSpan);
  const auto r = static_cast<int32_t>(cells_.size() - 1);
  TCellRow& row = cells_.back();
  // The slots that rowspans of earlier rows cover are skipped, every column
  // of a span, as in the HTML table model.
  while (row.size() < covered_until_.size() && covered_until_[row.size()] > r) row.emplace_back();
  // The index in the row vector is the column number, which is why covered slots are filled with
  // empty cells and not just skipped.
  const auto c = static_cast<int64_t>(row.size());
  if (c >= kMaxTableColumns) return false;
  // A span that would cross the column limit is cut to the columns left, so the cell itself is
  // still kept.
  col_span = static_cast<int32_t>(std::min<int64_t>(col_span, kMaxTableColumns - c));
  // A row may not grow past the slot limit either.
  const int64_t rows = static_cast<int64_t>(cells_.size());
  // Only a row that becomes the widest needs this test: up to the present width, AddRow has
  // already checked the product for this number of rows.
  if (c + col_span > widest_row_ && rows * (c + col_span) > kMaxTableSlots) return false;
  TVellumTableCell cell;
  cell.Item = cell_item;
  cell.ColSpan = col_span;
  cell.RowSpan = row_span;
  cell.Borders = borders;
  cell.CssWidth = css_width;
  cell.CssHeight = css_height;
  row.push_back(cell);
  for (int32_t i = 1; i < col_span; ++i) row.emplace_back();
  const size_t end = row.size();
  if (row_span > 1) {
    if (covered_until_.size() < end) covered_until_.resize(end, 0);
    for (size_t i = static_cast<size_t>(c); i < end; ++i) {
      // Holds the first row in which the column is free again: a cell in row 0 with a row span of
      // 3 stores 3, so rows 1 and 2 skip the column and row 3 uses it. The maximum keeps the
      // longer span where two overlap.
      covered_until_[i] = std::max(covered_until_[i], r + row_span);
    }
  }
  widest_row_ = std::max<int64_t>(widest_row_, static_cast<int64_t>(end));
  return true;
}

// Must follow the last AddCell: it fixes the counts, pads short rows with empty slots so that each
// row can be indexed by any column, and starts the columns afresh.
void TVellumTableGrid::Finish() {
  row_count_ = static_cast<int32_t>(cells_.size());
  column_count_ = 0;
  for (const auto& row : cells_) {
    column_count_ = std::max(column_count_, static_cast<int32_t>(row.size()));
  }
  for (auto& row : cells_) row.resize(static_cast<size_t>(column_count_));
  columns_.assign(static_cast<size_t>(column_count_), TVellumTableColumn{});
  for (int32_t c = 0; c < column_count_; ++c) {
    TVellumTableColumn& column = columns_[static_cast<size_t>(c)];
    for (int32_t r = 0; r < row_count_; ++r) {
      const TVellumTableCell& cell = cells_[static_cast<size_t>(r)][static_cast<size_t>(c)];
      if (cell.Item == nullptr) continue;
      column.BorderLeft = Collapse(column.BorderLeft, cell.Borders.Left);
      column.BorderRight = Collapse(column.BorderRight, cell.Borders.Right);
      TVellumTableRow& row = rows_[static_cast<size_t>(r)];
      row.BorderTop = Collapse(row.BorderTop, cell.Borders.Top);
      row.BorderBottom = Collapse(row.BorderBottom, cell.Borders.Bottom);
      // The first row with a width for this column wins, and later cells don't replace it. A
      // spanning cell is left out because its width belongs to several columns together.
      if (cell.ColSpan <= 1 && !cell.CssWidth.IsPredefined() && column.CssWidth.IsPredefined()) {
        column.CssWidth = cell.CssWidth;
      }
    }
  }
}

// Does no range check, so callers must test the column index first.
float& TVellumTableGrid::ValueRef(int32_t column, TVellumColumnValue kind) {
  TVellumTableColumn& c = columns_[static_cast<size_t>(column)];
  switch (kind) {
    case TVellumColumnValue::cvMinWidth:
      return c.MinWidth;
    case TVellumColumnValue::cvMaxWidth:
      return c.MaxWidth;
    case TVellumColumnValue::cvWidth:
    default:
      return c.Width;
  }
}

float TVellumTableGrid::ColumnValue(int32_t column, TVellumColumnValue kind) const {
  if (column < 0 || column >= static_cast<int32_t>(columns_.size())) return 0;
  return const_cast<TVellumTableGrid*>(this)->ValueRef(column, kind);
}

void TVellumTableGrid::SetColumnValue(int32_t column, TVellumColumnValue kind, float value) {
  if (column < 0 || column >= static_cast<int32_t>(columns_.size())) return;
  ValueRef(column, kind) = value;
}

// Adds to the present values in proportion to MaxWidth, or evenly when the MaxWidth sum is 0: a
// width of 90 over maxima of 100 and 200 adds 30 and 60. An invalid column range changes nothing.
void TVellumTableGrid::DistributeWidth(int32_t first, int32_t last, TVellumColumnValue kind,
                                       float width) {
  const auto n = static_cast<int32_t>(columns_.size());
  if (first < 0 || last < 0 || first >= n || last >= n || last < first) return;
  float total = 0;
  for (int32_t i = first; i <= last; ++i) total += columns_[static_cast<size_t>(i)].MaxWidth;
  float share = width / static_cast<float>(last - first + 1);
  float given = 0;
  for (int32_t i = first; i <= last; ++i) {
    // With cvMaxWidth the loop alters the values it weighs by. The shares still hold, as the total
    // was summed beforehand and each column is read before its own addition.
    if (total != 0) share = width * columns_[static_cast<size_t>(i)].MaxWidth / total;
    given += share;
    ValueRef(i, kind) += share;
  }
  // Float rounding can leave the shares slightly short of the width; the first column takes the
  // rest.
  if (width > given) ValueRef(first, kind) += width - given;
}

void TVellumTableGrid::DistributeMin(int32_t first, int32_t last, float width) {
  DistributeWidth(first, last, TVellumColumnValue::cvMinWidth, width);
}

void TVellumTableGrid::DistributeMax(int32_t first, int32_t last, float width) {
  DistributeWidth(first, last, TVellumColumnValue::cvMaxWidth, width);
}

// Hands out width in up to three passes: columns without a length of their own, then percentage
// columns, then the whole range. A pass starts with what the one before left over, and an empty
// list passes the width on untouched.
void TVellumTableGrid::DistributeExtra(int32_t first, int32_t last, float width) {
  const auto n = static_cast<int32_t>(columns_.size());
  if (first < 0 || last < 0 || first >= n || last >= n || last < first) return;
  std::vector<int32_t> list;
  for (int pass = 0; pass < 3; ++pass) {
    list.clear();
    for (int32_t i = first; i <= last; ++i) {
      const TVellumCssLength& w = columns_[static_cast<size_t>(i)].CssWidth;
      if (pass == 2 || (pass == 0 && w.IsPredefined()) || (pass == 1 && IsPercentLength(w))) {
        list.push_back(i);
      }
    }
    float given = 0;
    if (!list.empty()) {
      float total = 0;
      for (int32_t i : list) {
        const TVellumTableColumn& c = columns_[static_cast<size_t>(i)];
        total += c.MaxWidth - c.MinWidth;
      }
      if (total != 0) {
        for (int32_t i : list) {
          TVellumTableColumn& c = columns_[static_cast<size_t>(i)];
          // The weight is the room between MinWidth and MaxWidth: 60 over rooms of 10 and 20 adds
          // 20 and 40.
          const float add = width * (c.MaxWidth - c.MinWidth) / total;
          if (c.MinWidth > c.Width + add) {
            const float sign = add > 0 ? 1.0f : (add < 0 ? -1.0f : 0.0f);
            given += sign * (c.Width - c.MinWidth);
            c.Width = c.MinWidth;
          } else {
            c.Width += add;
            given += add;
          }
        }
        if (pass > 0 && width > given) {
          columns_[static_cast<size_t>(list.front())].Width += width - given;
          given = width;
        }
      } else {
        // No column in the list has room to weigh by, so the last one takes the full width.
        columns_[static_cast<size_t>(list.back())].Width += width;
        given = width;
      }
    }
    if (given == width) return;
    width -= given;
  }
}

// Returns the width the columns take and leaves it in their Width fields; min_width and max_width
// receive the plain sums. Each column starts at its minimum or its own CSS length, and the block
// width then decides whether to widen or to share anew.
float TVellumTableGrid::CalcTableWidth(bool is_auto_width, float& min_width, float& max_width,
                                       float block_width) {
  min_width = max_width = 0;
  HasPercentColumns = false;
  float current = 0, auto_min = 0, auto_max = 0;
  for (TVellumTableColumn& c : columns_) {
    min_width += c.MinWidth;
    max_width += c.MaxWidth;
    if (c.CssWidth.IsPredefined()) {
      c.Width = c.MinWidth;
      auto_min += c.MinWidth;
      auto_max += c.MaxWidth;
    } else {
      if (IsPercentLength(c.CssWidth)) HasPercentColumns = true;
      c.Width = std::max(ResolveLength(c.CssWidth, block_width), c.MinWidth);
    }
    current += c.Width;
  }
  const auto sum = [&] {
    float s = 0;
    for (const TVellumTableColumn& c : columns_) s += c.Width;
    return s;
  };
  if (block_width == current) return current;
  if (block_width > current) {
    // The right side is the table's width with every auto column at its MaxWidth instead of its
    // MinWidth.
    if (block_width >= current - auto_min + auto_max) {
      for (TVellumTableColumn& c : columns_) {
        if (c.CssWidth.IsPredefined()) c.Width = c.MaxWidth;
      }
      current = sum();
      // An auto-width table without percentages stops here and does not fill the block. With auto
      // columns of 50 to 100 and 50 to 150 in a block of 400 it returns 250; a table of set width
      // goes on to share out the other 150.
      if (current == block_width || (is_auto_width && !HasPercentColumns)) return current;
    }
    if (!columns_.empty()) {
      DistributeExtra(0, static_cast<int32_t>(columns_.size()) - 1, block_width - current);
    }
    return sum();
  }
  // Narrower than the columns want: the percentage columns share what the
  // others leave, unless a minimum needs more.
  float fixed = 0, percent = 0;
  for (const TVellumTableColumn& c : columns_) {
    if (IsPercentLength(c.CssWidth)) {
      percent += c.CssWidth.Val();
    } else {
      fixed += c.Width;
    }
  }
  if (percent > 0) {
    // Scales the percentages to add up to 100: 20% and 30% become 40% and 60% of the space.
    const float scale = 100 / percent;
    float space = block_width - fixed;
    for (const TVellumTableColumn& c : columns_) {
      if (IsPercentLength(c.CssWidth) && scale * c.CssWidth.Val() > 0) {
        // Raises the space until the column's share covers its minimum: a MinWidth of 80 at a
        // scaled 40% needs 200. The result may therefore be wider than the block.
        space = std::max(space, c.MinWidth * 100 / (scale * c.CssWidth.Val()));
      }
    }
    current = fixed;
    for (TVellumTableColumn& c : columns_) {
      if (!IsPercentLength(c.CssWidth)) continue;
      c.Width = ClampLength(scale * c.CssWidth.Val() / 100 * space);
      current += c.Width;
    }
  }
  return current;
}

// Each edge is its exact place rounded to a whole pixel: were a column placed
// from the rounded end of the one before, the roundings would add up, and
// the last columns would end a pixel or more past the table (or short of it).
void TVellumTableGrid::CalcHorizontalPositions(const TVellumMargins& table_borders,
                                               bool border_collapse, float spacing_x) {
  if (!border_collapse) {
    float x = spacing_x;
    for (TVellumTableColumn& c : columns_) {
      c.Left = RoundHalfEven(x);
      // x stays unrounded: with spacing 2 and two widths of 10.4, the edges are 2 to 12 and 14 to
      // 25.
      x += c.Width;
      c.Right = RoundHalfEven(x);
      x += spacing_x;
    }
    return;
  }
  if (columns_.empty()) return;
  // Collapsed borders overlap by the thinner of the two, so the first column starts left of the
  // content box, inside the table's own border.
  float x = -std::min(table_borders.Left, columns_.front().BorderLeft);
  for (size_t i = 0; i < columns_.size(); ++i) {
    TVellumTableColumn& c = columns_[i];
    if (i > 0) x -= std::min(c.BorderLeft, columns_[i - 1].BorderRight);
    c.Left = RoundHalfEven(x);
    x += c.Width;
    c.Right = RoundHalfEven(x);
  }
}

void TVellumTableGrid::CalcVerticalPositions(const TVellumMargins& table_borders,
                                             bool border_collapse, float spacing_y) {
  if (!border_collapse) {
    float y = spacing_y;
    for (TVellumTableRow& r : rows_) {
      r.Top = RoundHalfEven(y);
      r.Bottom = RoundHalfEven(r.Height + y);
      // The next row starts from the rounded Bottom, so rows of 10.4 and 10.4 without spacing end
      // at 10 and 20.
      y = spacing_y + r.Bottom;
    }
    return;
  }
  if (rows_.empty()) return;
  float y = -std::min(table_borders.Top, rows_.front().BorderTop);
  for (size_t i = 0; i < rows_.size(); ++i) {
    TVellumTableRow& r = rows_[i];
    if (i > 0) y -= std::min(r.BorderTop, rows_[i - 1].BorderBottom);
    r.Top = RoundHalfEven(y);
    r.Bottom = RoundHalfEven(r.Height + y);
    y = r.Bottom;
  }
}

void TVellumTableGrid::DistributeHeight(float height) {
  if (rows_.empty()) return;
  float sum = 0;
  for (TVellumTableRow& r : rows_) {
    const TVellumCssLength& h = r.CssHeight;
    if (!h.IsPredefined() && !IsPercentLength(h) && h.Val() > r.Height)
      r.Height = ClampLength(h.Val());
    // The floor for the steps below: percentages and the taking back of excess never bring a row
    // under it.
    r.MinHeight = r.Height;
    sum += r.Height;
  }
  if (height <= sum) return;
  float free = height - sum;
  int32_t auto_rows = 0;
  for (TVellumTableRow& r : rows_) {
    if (r.CssHeight.IsPredefined()) {
      ++auto_rows;
    } else if (IsPercentLength(r.CssHeight)) {
      r.Height = std::max(ResolveLength(r.CssHeight, height), r.MinHeight);
      free -= r.Height - r.MinHeight;
    }
    // Leaving early may cut the count of auto rows short, but that count is used only when free is
    // still positive, and then the loop has seen every row.
    if (free <= 0) break;
  }
  if (free < 0) {
    float excess = -free;
    // The percentages asked for too much, so the last rows give back first. With height 100 and
    // two rows of minimum 20 at 50% and 80%, they grow to 50 and 80, and the second returns 30.
    for (auto it = rows_.rbegin(); it != rows_.rend() && excess > 0; ++it) {
      const float take = std::min(excess, it->Height - it->MinHeight);
      it->Height -= take;
      excess -= take;
    }
  } else if (free > 0 && auto_rows == 0) {
    // With no auto row to absorb the rest, all rows grow equally, those with a set height too.
    const float add = free / static_cast<float>(rows_.size());
    for (TVellumTableRow& r : rows_) r.Height += add;
  } else if (free > 0) {
    const float add = free / static_cast<float>(auto_rows);
    for (TVellumTableRow& r : rows_) {
      if (r.CssHeight.IsPredefined()) r.Height += add;
    }
  }
}

}  // namespace orvelle
