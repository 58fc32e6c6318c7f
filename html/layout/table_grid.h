#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "html/base/block_pool.h"
#include "html/css/css_length.h"
#include "html/css/value_records.h"

namespace orvelle {

class TVellumRenderItem;

// The limits of one table grid, as browsers hold them: spans beyond them are
// cut, cells beyond the columns and rows beyond the slots are not placed.
inline constexpr int32_t kMaxColSpan = 1000;
inline constexpr int32_t kMaxRowSpan = 65534;
inline constexpr int32_t kMaxTableColumns = 1000;
inline constexpr int64_t kMaxTableSlots = int64_t{1} << 22;

// One grid position. Item is null for a placeholder (a slot covered by a
// span, or padding a short row).
struct TVellumTableCell {
  TVellumRenderItem* Item = nullptr;  // not owned
  int32_t ColSpan = 1;
  int32_t RowSpan = 1;
  float MinWidth = 0;  // narrowest width of the content
  float MaxWidth = 0;  // width of the content without wrapping
  TVellumMargins Borders;
  TVellumCssLength CssWidth = TVellumCssLength::Predefined(0);
  TVellumCssLength CssHeight = TVellumCssLength::Predefined(0);
  // The measurements of the current render pass (the document's render
  // generation they were taken in; 0 none): the narrowest width, the width
  // in a space without limit, and the widest ones with the spaces they were
  // taken in.
  uint64_t NarrowGeneration = 0, WideGeneration = 0, WidestGeneration = 0;
  float Narrow = 0;
  float Widest = 0;
  // Whether the content fills any space between Narrow and Widest, as a
  // table that is wider than its space does (checked once per pass):
  // -1 not checked yet, 0 no, 1 yes.
  int8_t FillsSpace = -1;
  // (space, width); from the small-block pools, one short list per cell.
  std::vector<std::pair<float, float>, TVellumPoolAllocator<std::pair<float, float>>> Wide;
  // Whether Item is measured from its line breaks (looked up once).
  int8_t QuickMeasure = -1;  // -1 not looked up yet, 0 no, 1 yes
};

struct TVellumTableColumn {
  float MinWidth = 0, MaxWidth = 0, Width = 0;
  float BorderLeft = 0, BorderRight = 0;  // collapsed-border values
  float Left = 0, Right = 0;
  TVellumCssLength CssWidth = TVellumCssLength::Predefined(0);
};

struct TVellumTableRow {
  float Height = 0, BorderTop = 0, BorderBottom = 0, Top = 0, Bottom = 0, MinHeight = 0;
  TVellumRenderItem* Item = nullptr;  // not owned
  TVellumCssLength CssHeight = TVellumCssLength::Predefined(0);
};

// Which value of the columns an operation works on.
enum class TVellumColumnValue : uint8_t { cvMinWidth, cvMaxWidth, cvWidth };

// The cell grid of one table: rows of cells with their spans, the column and
// row records that carry widths, heights, collapsed borders and positions,
// and the captions. It refers to render items and owns only its records.
class TVellumTableGrid {
 public:
  // Appends an empty row; false (and nothing added) once the grid holds
  // kMaxTableSlots slots.
  bool AddRow(TVellumRenderItem* row_item, const TVellumCssLength& css_height);
  // Adds a cell to the last row at its first free slot; false when the
  // cell would start beyond kMaxTableColumns or there is no row.
  bool AddCell(TVellumRenderItem* cell_item, int32_t col_span, const TVellumCssLength& css_height,
               const TVellumCssLength& css_width, const TVellumMargins& borders, int32_t row_span);
  // Counts, padding of short rows, the columns with their collapsed borders
  // and widths from single-column cells.
  void Finish();

  TVellumTableCell* GetCell(int32_t column, int32_t row) {
    if (column < 0 || column >= column_count_ || row < 0 || row >= row_count_) return nullptr;
    return &cells_[static_cast<size_t>(row)][static_cast<size_t>(column)];
  }
  int32_t RowCount() const { return row_count_; }
  int32_t ColumnCount() const { return column_count_; }
  std::vector<TVellumTableColumn>& Columns() { return columns_; }
  std::vector<TVellumTableRow>& Rows() { return rows_; }
  std::vector<TVellumRenderItem*>& Captions() { return captions_; }

  float ColumnValue(int32_t column, TVellumColumnValue kind) const;
  void SetColumnValue(int32_t column, TVellumColumnValue kind, float value);

  void DistributeMin(int32_t first, int32_t last, float width);
  void DistributeMax(int32_t first, int32_t last, float width);
  // Gives extra width to the auto columns, then the percentage ones, then all.
  void DistributeExtra(int32_t first, int32_t last, float width);
  float CalcTableWidth(bool is_auto_width, float& min_width, float& max_width, float block_width);
  void CalcHorizontalPositions(const TVellumMargins& table_borders, bool border_collapse,
                               float spacing_x);
  void CalcVerticalPositions(const TVellumMargins& table_borders, bool border_collapse,
                             float spacing_y);
  // Fits the row heights to Height.
  void DistributeHeight(float height);

  float TopCaptionsHeight = 0;
  float BottomCaptionsHeight = 0;
  bool HasPercentColumns = false;

 private:
  void DistributeWidth(int32_t first, int32_t last, TVellumColumnValue kind, float width);
  float& ValueRef(int32_t column, TVellumColumnValue kind);

  int32_t row_count_ = 0;
  int32_t column_count_ = 0;
  // A row's cells come from the small-block pools: a table has a list per row.
  using TCellRow = std::vector<TVellumTableCell, TVellumPoolAllocator<TVellumTableCell>>;
  std::vector<TCellRow> cells_;
  std::vector<TVellumTableColumn> columns_;
  std::vector<TVellumTableRow> rows_;
  std::vector<TVellumRenderItem*> captions_;
  // Per column, the first row below the rowspans that cover it so far.
  std::vector<int32_t> covered_until_;
  int64_t widest_row_ = 0;
};

}  // namespace orvelle
