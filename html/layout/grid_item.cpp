/*
 * Keeps the grid's record of occupied cells as a bitmap, one bit per cell, with all rows packed
 * into one block of 64-bit words. Marking a rectangle grows the map as needed, while queries never
 * grow it and read cells beyond its edges as free.
 */
#include "html/layout/grid_item.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace orvelle {

TVellumGridTrack TVellumGridTrack::Implicit() {
  TVellumGridTrack t;
  // A predefined size with IsMinMax left false is what makes IsAuto() true and IsFr() false for
  // this track.
  t.Size = TVellumCssLength::Predefined(0);
  return t;
}

void TVellumGridOccupancy::Clear() {
  words_.clear();
  row_words_ = 0;
  row_count_ = 0;
  column_count_ = 0;
}

void TVellumGridOccupancy::EnsureSize(int32_t rows, int32_t columns) {
  if (columns > column_count_) {
    column_count_ = columns;
    // Rounds up to whole words: 64 columns need one word, 65 need two.
    const size_t words = (static_cast<size_t>(columns) + 63) / 64;
    if (words != row_words_) {
      // Wider rows: move each row to its new stride.
      std::vector<uint64_t> wider(static_cast<size_t>(row_count_) * words, 0);
      for (size_t r = 0; r < static_cast<size_t>(row_count_); ++r) {
        std::copy_n(words_.begin() + static_cast<std::ptrdiff_t>(r * row_words_), row_words_,
                    wider.begin() + static_cast<std::ptrdiff_t>(r * words));
      }
      words_ = std::move(wider);
      row_words_ = words;
    }
  }
  if (rows > row_count_) {
    row_count_ = rows;
    // Uses the stride settled above, so columns must grow before rows; the added words are zero,
    // hence free.
    words_.resize(static_cast<size_t>(rows) * row_words_, 0);
  }
}

bool TVellumGridOccupancy::Taken(int32_t row, int32_t column) const {
  if (row < 0 || column < 0 || row >= row_count_ || column >= column_count_) return false;
  const auto c = static_cast<size_t>(column);
  // Column 70, for example, is bit 6 of word 1.
  return ((Row(row)[c / 64] >> (c % 64)) & 1) != 0;
}

void TVellumGridOccupancy::Mark(int32_t row_from, int32_t row_to, int32_t col_from,
                                int32_t col_to) {
  // Growing comes first because it may reallocate the words, which would invalidate a row pointer
  // taken earlier.
  EnsureSize(row_to, col_to);
  for (int32_t r = std::max(row_from, 0); r < row_to; ++r) {
    uint64_t* row = Row(r);
    for (int32_t c = std::max(col_from, 0); c < col_to; ++c) {
      const auto i = static_cast<size_t>(c);
      row[i / 64] |= uint64_t{1} << (i % 64);
    }
  }
}

bool TVellumGridOccupancy::IsTaken(int32_t row_from, int32_t row_to, int32_t col_from,
                                   int32_t col_to) const {
  const int32_t rt = std::min(row_to, RowCount());
  const int32_t ct = std::min(col_to, column_count_);
  for (int32_t r = std::max(row_from, 0); r < rt; ++r) {
    for (int32_t c = std::max(col_from, 0); c < ct; ++c) {
      if (Taken(r, c)) return true;
    }
  }
  return false;
}

int32_t TVellumGridOccupancy::FindColumn(int32_t row, int32_t span, int32_t column_count) const {
  // With span 2 and 3 columns, only 0 and 1 are tried; a result of 3 means no fit.
  for (int32_t c = 0; c + span <= column_count; ++c) {
    if (!IsTaken(row, row + 1, c, c + span)) return c;
  }
  return column_count;
}

}  // namespace orvelle
