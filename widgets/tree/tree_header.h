#pragma once

// The header of a tree: its columns, sort column and direction, main column
// and options.

#include <cstdint>
#include <memory>
#include <vector>

#include "widgets/tree/tree_types.h"

namespace orvelle {

class TBaseArborTree;
class TArborHeader;

enum class TArborHeaderOption : uint8_t {
  hoAutoResize,
  hoColumnResize,
  hoDblClickResize,
  hoDrag,
  hoGroupView,
  hoHotTrack,
  hoOwnerDraw,
  hoShowHint,
  hoShowImages,
  hoShowSortGlyphs,
  hoVisible,
  hoAutoSpring,
  hoFullRepaintOnResize,
  hoHeightResize,
  hoHeightDblClickResize,
  hoHeaderClickAutoSort,
};
using TArborHeaderOptions = TArborSet<TArborHeaderOption, uint16_t>;
inline constexpr TArborHeaderOptions kDefaultHeaderOptions{554};

enum class TArborColumnOption : uint8_t {
  coAllowClick,
  coDraggable,
  coEnabled,
  coParentBidiMode,
  coParentColor,
  coResizable,
  coShowDropMark,
  coVisible,
  coAutoSpring,
  coFixed,
  coArborResize,
  coAllowFocus,
  coWrapCaption,
  coUseCaptionAlignment,
  coEditable,
};
using TArborColumnOptions = TArborSet<TArborColumnOption, uint16_t>;
inline constexpr TArborColumnOptions kDefaultColumnOptions{0x48FF};

class TArborTreeColumns;

// One column of the header.
class TArborTreeColumn {
 public:
  explicit TArborTreeColumn(TArborTreeColumns* owner);
  virtual ~TArborTreeColumn();

  TArborTreeColumns* Owner() const { return owner_; }
  int Index() const;
  TArborColumnOptions Options() const { return options_; }
  void SetOptions(TArborColumnOptions value) { options_ = value; }
  int Width() const { return width_; }
  void SetWidth(int value) { width_ = value; }
  TAlignment Alignment() const { return alignment_; }
  TBiDiMode BiDiMode() const { return biDiMode_; }

 private:
  TArborTreeColumns* owner_;
  TArborColumnOptions options_ = kDefaultColumnOptions;
  int width_ = 50;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  TBiDiMode biDiMode_ = TBiDiMode::bdLeftToRight;
};

// The header's columns; owns them.
class TArborTreeColumns {
 public:
  explicit TArborTreeColumns(TArborHeader* header);
  virtual ~TArborTreeColumns();

  TArborHeader* Header() const { return header_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TArborTreeColumn* Items(int index) const { return items_[static_cast<size_t>(index)].get(); }
  TArborTreeColumn* Add();
  bool IsValidColumn(TColumnIndex column) const { return column >= 0 && column < Count(); }
  // The first column in display order that is visible (and may take the
  // focus when asked); -2 when there is none.
  TColumnIndex FirstVisibleColumn(bool considerAllowFocus = false) const;

 private:
  friend class TArborTreeColumn;
  TArborHeader* header_;
  std::vector<std::unique_ptr<TArborTreeColumn>> items_;
};

class TArborHeader {
 public:
  explicit TArborHeader(TBaseArborTree* owner);
  virtual ~TArborHeader();
  TArborHeader(const TArborHeader&) = delete;
  TArborHeader& operator=(const TArborHeader&) = delete;

  TBaseArborTree* Treeview() const { return owner_; }
  TArborTreeColumns& Columns() { return *columns_; }
  const TArborTreeColumns& Columns() const { return *columns_; }

  TArborHeaderOptions Options() const { return options_; }
  void SetOptions(TArborHeaderOptions value) { options_ = value; }
  int Height() const { return height_; }

  TColumnIndex MainColumn() const;
  void SetMainColumn(TColumnIndex value);
  TColumnIndex SortColumn() const { return sortColumn_; }
  void SetSortColumn(TColumnIndex value);
  TSortDirection SortDirection() const { return sortDirection_; }
  void SetSortDirection(TSortDirection value);

  bool AllowFocus(TColumnIndex column) const;
  // The row height preset of the tree's density (doubled with hoGroupView).
  void SetDensityHeight(int value);
  // Columns are in use: the header has at least one column.
  bool UseColumns() const { return columns_->Count() > 0; }

 private:
  TBaseArborTree* owner_;
  std::unique_ptr<TArborTreeColumns> columns_;
  TArborHeaderOptions options_ = kDefaultHeaderOptions;
  int height_ = 25;
  TColumnIndex mainColumn_ = kNoColumn;
  TColumnIndex sortColumn_ = kNoColumn;
  TSortDirection sortDirection_ = TSortDirection::sdAscending;
};

}  // namespace orvelle
