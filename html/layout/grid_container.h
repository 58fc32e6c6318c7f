#pragma once

#include <memory>
#include <vector>

#include "html/layout/flex_item.h"
#include "html/layout/grid_item.h"
#include "html/layout/render_block.h"

namespace orvelle {

// The box of display grid and inline-grid: a simplified CSS grid with
// explicit tracks (lengths, percentages, fr, auto, minmax), line-based
// placement with spans, row-major auto-placement, implicit auto tracks,
// gaps, and justify/align of each item inside its area.
class TVellumRenderGrid : public TVellumRenderBlock {
 public:
  using TVellumRenderBlock::TVellumRenderBlock;

  // From the last layout.
  std::vector<TVellumGridItem> Items;
  std::vector<TVellumGridTrack> Columns, Rows;
  TVellumGridOccupancy Occupancy;

  std::unique_ptr<TVellumRenderItem> Clone() const override;
  // The items as a flex container makes them.
  TVellumRenderItem* Init() override;
  // Returns the end of the last column.
  float LayoutContent(bool second_pass, const TVellumContainingBlockContext& cb,
                      TVellumFloatRegistry* fmt, float x, float y) override;

  // The steps of LayoutContent.
  void CollectItems(const TVellumContainingBlockContext& context, TVellumFloatRegistry* fmt);
  void BuildTracks();
  void PlaceItems();
  void SizeColumns(float width);
  void MeasureItems(const TVellumContainingBlockContext& context, TVellumFloatRegistry* fmt,
                    float available_width);
  void SizeRows(bool indefinite, float height);
  void AlignItems();

  // Where track I starts (past the end: the end of the last track).
  static float TrackOffset(const std::vector<TVellumGridTrack>& tracks, int32_t i);
  // Tracks From..To-1 with the gaps between them.
  float SpanSize(const std::vector<TVellumGridTrack>& tracks, int32_t from, int32_t to) const;

 private:
  void GrowTracks(const TVellumGridItem& item);
  // MeasureItems for one item, its area Span wide.
  void MeasureItem(const TVellumGridItem& item, const TVellumContainingBlockContext& context,
                   TVellumFloatRegistry* fmt, float available_width, float span);
  // The item laid out for good in its area (its rows sized) and aligned there.
  void PlaceItem(const TVellumGridItem& item, const TVellumContainingBlockContext& context,
                 TVellumFloatRegistry* fmt);
  void AlignItem(const TVellumGridItem& item);
  // MeasureItems, SizeColumns, SizeRows and the item layout in one sweep
  // when no row waits for all the others: each row is sized as soon as its
  // items are measured and its items are placed right after, while they
  // are still in the cache.
  void MeasureAndPlaceItems(const TVellumContainingBlockContext& context, TVellumFloatRegistry* fmt,
                            float available_width, bool indefinite, float height);

  float column_gap_ = 0, row_gap_ = 0;
  // Found by CollectItems: an item has a definite row; every item lays out
  // in a formatting context of its own.
  bool any_definite_row_ = false;
  bool own_contexts_ = true;
  TVellumFlexMeasureCache measures_;
};

// Registers the grid box with the block's class reference (start-up).
void RegisterGridClass();

}  // namespace orvelle
