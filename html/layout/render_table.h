#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "html/layout/render_box.h"
#include "html/layout/table_grid.h"

namespace orvelle {

// The box of a table or inline-table. Init collects the rows and cells of
// its row groups into a grid; DoLayout measures the cells, fixes the column
// widths and positions, lays the cells out in their columns, sizes the rows
// and places cells, rows, row groups and captions. It paints and hit-tests
// its content through the grid.
//
// Geometry of the parts: captions and row groups are placed in the table's
// content box, rows in their row group's and cells in their row's, as for
// every other box, so walks that add up the ancestors' positions find them
// (text look-ups need no table version for that reason).
class TVellumRenderTable : public TVellumRenderBox {
 public:
  using TVellumRenderBox::TVellumRenderBox;

  float DoLayout(const TVellumContainingBlockContext& cb, TVellumFloatRegistry* fmt, float x,
                 float y, bool second_pass) override;
  TVellumRenderItem* Init() override;
  std::unique_ptr<TVellumRenderItem> Clone() const override;
  void DrawChildren(TVellumDrawContext context, const TVellumPosition* clip, float x, float y,
                    TVellumPaintLayer layer, int32_t z_index) override;
  TVellumElement* GetChildByPoint(TVellumPaintLayer layer, int32_t z_index,
                                  const TVellumHitFilter& filter, float client_x, float client_y,
                                  float x, float y) override;
  float GetTopCaptionsHeight() override;
  float GetBottomCaptionsHeight() override;

  TVellumTableGrid* Grid() const { return grid_.get(); }
  // Extends Top..Bottom over what DrawChildren draws (captions, row
  // backgrounds, cells and what they hold), the table's content box at
  // OriginY. False when a fixed box inside is drawn where no box says.
  // Made once per layout, with the row extents: the tables around this one
  // read it instead of walking its subtree again.
  bool ExtendByContent(float origin_y, float& top, float& bottom);
  float SpacingX() const { return spacing_x_; }
  float SpacingY() const { return spacing_y_; }

 private:
  // The origin of Cell's content-box coordinates in the table's content box.
  static TVellumPoint CellOrigin(const TVellumRenderItem* cell);
  void AddRows(TVellumRenderItem* group);
  void AddRow(TVellumRenderItem* row, int32_t rows_left);
  void ReadColumnWidths();
  // The cell's narrowest and widest widths, measured once per render pass.
  float MeasureNarrow(TVellumTableCell& cell, const TVellumContainingBlockContext& own,
                      TVellumFloatRegistry* fmt);
  float MeasureWide(TVellumTableCell& cell, const TVellumContainingBlockContext& own,
                    TVellumFloatRegistry* fmt, float space);
  // Turns the table-content coordinates of rows and cells into coordinates
  // of their parents' content boxes.
  void NestCoordinates();

  // The steps of DoLayout. The width and the height that the spacing or
  // the collapsed borders between and around the columns and rows take.
  float HorizontalSpacing(bool collapse) const;
  float VerticalSpacing(bool collapse) const;
  void MeasureCells(const TVellumContainingBlockContext& own, TVellumFloatRegistry* fmt,
                    float space, bool auto_width);
  void ColumnWidthsFromSingleColumnCells();
  void ColumnWidthsFromSpanningCells();
  float ReportedWidth(const TVellumContainingBlockContext& own, float tw, float max_w) const;
  void LayOutCellsInColumns(const TVellumContainingBlockContext& own, TVellumFloatRegistry* fmt);
  void GrowRowsUnderRowSpans();
  void FitTableHeight(const TVellumContainingBlockContext& cb,
                      const TVellumContainingBlockContext& own, float vs);
  void PlaceCellsOverRows();
  float GridBottom(bool collapse) const;
  float LayOutTopCaptions(const TVellumContainingBlockContext& own, TVellumFloatRegistry* fmt,
                          float tw);
  float LayOutBottomCaptions(const TVellumContainingBlockContext& own, TVellumFloatRegistry* fmt,
                             float tw, float top);
  void PlaceRows(bool collapse, float top_offset);
  void PlaceRowGroups();

  // The vertical extent of everything each row draws (its background, its
  // cells and what they hold), in the table's content coordinates, so that
  // rows outside the clip are passed over. Made at the first paint after a
  // layout (or the first table around this one that needs its extent);
  // empty when the table has a fixed box inside.
  struct TRowExtent {
    float Top = 0;
    float Bottom = 0;
  };
  // Makes the row extents and the content extent for this layout, unless
  // made already; false without a layout to make them for.
  bool UpdateExtents();
  void MakeExtents();
  bool RowOutsideClip(size_t row, float oy, const TVellumPosition& clip) const;

  std::unique_ptr<TVellumTableGrid> grid_;
  float spacing_x_ = 0, spacing_y_ = 0;
  std::vector<TRowExtent> row_extents_;
  uint64_t row_extents_generation_ = 0;
  // What the whole content draws (Top > Bottom: nothing), in the table's
  // content coordinates; Fixed when that is not known (a fixed box inside).
  struct TContentExtent {
    float Top = 0, Bottom = 0;
    bool Fixed = false;
  } content_extent_;
  TVellumElement* FindChildByPoint(const TVellumHitFilter& filter, float client_x, float client_y,
                                   float x, float y);

  // The answer to the last point asked within the current hit query: the
  // search ignores the layer, and the parent asks once per layer, which
  // nested tables would multiply level by level.
  struct THitMemo {
    uint64_t Query = 0;
    float X = 0, Y = 0, ClientX = 0, ClientY = 0;
    TVellumElement* Found = nullptr;
  } hit_memo_;
};

// A row group (header, body, footer) or a column (group): a plain box whose
// geometry the table sets.
class TVellumRenderTablePart : public TVellumRenderBox {
 public:
  using TVellumRenderBox::TVellumRenderBox;
  std::unique_ptr<TVellumRenderItem> Clone() const override;
};

// A table row. Its hit area is the union of its cells, stretched over the
// row's own paddings and borders.
class TVellumRenderTableRow : public TVellumRenderBox {
 public:
  using TVellumRenderBox::TVellumRenderBox;
  // One per row of every table: cut side by side from a block pool.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;
  std::unique_ptr<TVellumRenderItem> Clone() const override;
  void GetInlineBoxes(std::vector<TVellumPosition>& boxes) const override;
};

}  // namespace orvelle
