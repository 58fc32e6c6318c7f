#include "widgets/tree/tree_header.h"

#include <algorithm>

#include "widgets/tree/base_tree.h"

namespace orvelle {

TArborTreeColumn::TArborTreeColumn(TArborTreeColumns* owner) : owner_(owner) {}
TArborTreeColumn::~TArborTreeColumn() = default;

int TArborTreeColumn::Index() const {
  for (int i = 0; i < owner_->Count(); ++i) {
    if (owner_->Items(i) == this) return i;
  }
  return -1;
}

TArborTreeColumns::TArborTreeColumns(TArborHeader* header) : header_(header) {}
TArborTreeColumns::~TArborTreeColumns() = default;

TArborTreeColumn* TArborTreeColumns::Add() {
  items_.push_back(std::make_unique<TArborTreeColumn>(this));
  if (header_->MainColumn() < 0) header_->SetMainColumn(0);
  return items_.back().get();
}

TColumnIndex TArborTreeColumns::FirstVisibleColumn(bool considerAllowFocus) const {
  for (int i = 0; i < Count(); ++i) {
    const TArborColumnOptions o = Items(i)->Options();
    if (o.contains(TArborColumnOption::coVisible) &&
        (!considerAllowFocus || o.contains(TArborColumnOption::coAllowFocus))) {
      return i;
    }
  }
  return kInvalidColumn;
}

TArborHeader::TArborHeader(TBaseArborTree* owner)
    : owner_(owner), columns_(std::make_unique<TArborTreeColumns>(this)) {}

TArborHeader::~TArborHeader() = default;

TColumnIndex TArborHeader::MainColumn() const {
  return columns_->Count() == 0 ? kNoColumn : mainColumn_;
}

void TArborHeader::SetMainColumn(TColumnIndex value) {
  if (columns_->Count() == 0) {
    mainColumn_ = kNoColumn;
    return;
  }
  mainColumn_ = std::clamp(value, 0, columns_->Count() - 1);
}

void TArborHeader::SetSortColumn(TColumnIndex value) {
  value = std::clamp(value, kNoColumn, columns_->Count() - 1);
  if (value == sortColumn_) return;
  sortColumn_ = value;
  if ((owner_->TreeOptions().AutoOptions().contains(TArborAutoOption::toAutoSort) ||
       options_.contains(TArborHeaderOption::hoHeaderClickAutoSort)) &&
      owner_->UpdateCount() == 0) {
    owner_->SortTree(sortColumn_, sortDirection_, true);
  }
}

void TArborHeader::SetSortDirection(TSortDirection value) {
  if (value == sortDirection_) return;
  sortDirection_ = value;
  if ((owner_->TreeOptions().AutoOptions().contains(TArborAutoOption::toAutoSort) ||
       options_.contains(TArborHeaderOption::hoHeaderClickAutoSort)) &&
      owner_->UpdateCount() == 0) {
    owner_->SortTree(sortColumn_, sortDirection_, true);
  }
}

bool TArborHeader::AllowFocus(TColumnIndex column) const {
  return columns_->IsValidColumn(column) &&
         columns_->Items(column)->Options().contains(TArborColumnOption::coAllowFocus);
}

void TArborHeader::SetDensityHeight(int value) {
  height_ = options_.contains(TArborHeaderOption::hoGroupView) ? 2 * value : value;
}

}  // namespace orvelle
