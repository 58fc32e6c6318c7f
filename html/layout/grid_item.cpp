#include "html/layout/grid_item.h"

#include <algorithm>

namespace orvelle {

TVellumGridTrack TVellumGridTrack::Implicit() {
  TVellumGridTrack t;
  t.Size = TVellumCssLength::Predefined(0);
  return t;
}

void TVellumGridOccupancy::Clear() {
  rows_.clear();
  column_count_ = 0;
}

void TVellumGridOccupancy::EnsureSize(int32_t rows, int32_t columns) {
  if (columns > column_count_) {
    column_count_ = columns;
    const size_t words = (static_cast<size_t>(columns) + 63) / 64;
    for (auto& row : rows_) row.resize(words, 0);
  }
  const size_t words = (static_cast<size_t>(column_count_) + 63) / 64;
  if (rows > RowCount()) rows_.resize(static_cast<size_t>(rows), std::vector<uint64_t>(words, 0));
}

bool TVellumGridOccupancy::Taken(int32_t row, int32_t column) const {
  if (row < 0 || column < 0 || row >= RowCount() || column >= column_count_) return false;
  const auto c = static_cast<size_t>(column);
  return ((rows_[static_cast<size_t>(row)][c / 64] >> (c % 64)) & 1) != 0;
}

void TVellumGridOccupancy::Mark(int32_t row_from, int32_t row_to, int32_t col_from,
                                int32_t col_to) {
  EnsureSize(row_to, col_to);
  for (int32_t r = std::max(row_from, 0); r < row_to; ++r) {
    auto& row = rows_[static_cast<size_t>(r)];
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
  for (int32_t c = 0; c + span <= column_count; ++c) {
    if (!IsTaken(row, row + 1, c, c + span)) return c;
  }
  return column_count;
}

}  // namespace orvelle
