#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "html/css/css_keywords.h"
#include "html/css/css_length.h"

namespace orvelle {

class TVellumRenderItem;

// Line numbers and spans are held within 1..kMaxGridLine, and explicit plus
// implicit tracks within kMaxGridTracks per axis (auto-placed rows may go
// on), so a hostile template or placement stays small.
inline constexpr int32_t kMaxGridLine = 1000;
inline constexpr int32_t kMaxGridTracks = 1000;
// The keyword index that marks a minmax(min, max) pair in a template list.
inline constexpr int32_t kGridMinmaxMarker = 32766;

// One child of a grid container and its area: 0-based line indexes, the end
// exclusive; -1 is auto and a value below -1 a span of its magnitude until
// placement resolves it.
struct TVellumGridItem {
  explicit TVellumGridItem(TVellumRenderItem* render_item) : RenderItem(render_item) {}

  TVellumRenderItem* RenderItem = nullptr;  // not owned
  int32_t RowStart = -1, RowEnd = -1, ColumnStart = -1, ColumnEnd = -1;
  int32_t SourceIndex = 0;
  // The item's style as the track sizing and placement read it, taken once
  // per layout: justify-self and align-self with the container's defaults.
  TVellumCssAlignment JustifySelf = TVellumCssAlignment::Auto;
  TVellumCssAlignment AlignSelf = TVellumCssAlignment::Auto;
  bool AutoWidth = false, AutoHeight = false, BorderBox = false;
  // Lays out in a formatting context of its own (floats do not leave it).
  bool OwnContext = true;
  // Scratch of one layout: the item spans an auto column (its measure
  // sizes that column), and the width of its area when it was measured.
  bool SizesColumn = false;
  float MeasureSpan = 0;
  // What a layout of the item reads first, so that a loop over the items
  // can load it ahead without going through the box.
  const void* ElementData = nullptr;
  const void* StyleData = nullptr;
};

// One column or row.
struct TVellumGridTrack {
  TVellumCssLength Size;  // for minmax: the maximum
  TVellumCssLength MinSize, MaxSize;
  bool IsMinMax = false;
  float BaseSize = 0;
  float Position = 0;  // from the start of the content box

  // An implicit track: auto.
  static TVellumGridTrack Implicit();
  bool IsAuto() const { return !IsMinMax && Size.IsPredefined(); }
  bool IsFr() const {
    return !IsMinMax && !Size.IsPredefined() && Size.Units() == TVellumCssUnits::cssUnitsFr;
  }
};

// Which cells are taken, one bit per cell.
class TVellumGridOccupancy {
 public:
  void Clear();
  // Grows to at least Rows x Columns; new cells are free.
  void EnsureSize(int32_t rows, int32_t columns);
  void Mark(int32_t row_from, int32_t row_to, int32_t col_from, int32_t col_to);
  // True when any existing cell of the rectangle is taken; cells outside
  // the current size count as free.
  bool IsTaken(int32_t row_from, int32_t row_to, int32_t col_from, int32_t col_to) const;
  // The smallest column c in 0..ColumnCount-Span whose cells c..c+Span-1 of
  // Row are free; ColumnCount when none is.
  int32_t FindColumn(int32_t row, int32_t span, int32_t column_count) const;
  int32_t RowCount() const { return row_count_; }
  int32_t ColumnCount() const { return column_count_; }

 private:
  bool Taken(int32_t row, int32_t column) const;
  uint64_t* Row(int32_t row) { return words_.data() + static_cast<size_t>(row) * row_words_; }
  const uint64_t* Row(int32_t row) const {
    return words_.data() + static_cast<size_t>(row) * row_words_;
  }

  // All rows in one block, RowWords words each.
  std::vector<uint64_t> words_;
  size_t row_words_ = 0;
  int32_t row_count_ = 0;
  int32_t column_count_ = 0;
};

}  // namespace orvelle
