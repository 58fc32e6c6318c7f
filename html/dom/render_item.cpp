#include "html/dom/render_item.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "html/dom/element.h"

namespace orvelle {
namespace {

TVellumRenderFactory& Factory() {
  static TVellumRenderFactory factory;
  return factory;
}

}  // namespace

void TVellumRenderItem::AddChild(std::unique_ptr<TVellumRenderItem> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
}

std::ptrdiff_t TVellumRenderItem::IndexOfChild(const TVellumRenderItem* child) const {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

TVellumRenderItem::TChildren TVellumRenderItem::TakeChildren(size_t first, size_t count) {
  first = std::min(first, children_.size());
  count = std::min(count, children_.size() - first);
  const auto begin = children_.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = begin + static_cast<std::ptrdiff_t>(count);
  TChildren taken(std::make_move_iterator(begin), std::make_move_iterator(end));
  children_.erase(begin, end);
  return taken;
}

void TVellumRenderItem::InsertChild(size_t index, std::unique_ptr<TVellumRenderItem> box) {
  box->parent_ = this;
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(box));
}

TVellumRenderItem* TVellumRenderItem::Init() {
  if (element_ != nullptr) element_->AddRenderItem(this);
  for (auto& child : children_) {
    TVellumRenderItem* replacement = child->Init();
    if (replacement != child.get()) {
      // The replacement is owned by nobody yet; the old child goes.
      child.reset(replacement);
      replacement->parent_ = this;
    }
  }
  return this;
}

float TVellumRenderItem::Layout(const TVellumContainingBlockContext&, TVellumFormattingContext*,
                                float, float, bool) {
  return 0;
}

bool TVellumRenderItem::FetchPositioned() {
  return false;
}
void TVellumRenderItem::LayoutPositioned(int32_t) {}
void TVellumRenderItem::CalcDocumentSize(TVellumSize&, float, float) {}
void TVellumRenderItem::DrawStackingContext(TVellumDrawContext, const TVellumPosition*, float,
                                            float, bool) {}

void SetRenderFactory(TVellumRenderFactory factory) {
  Factory() = std::move(factory);
}

std::unique_ptr<TVellumRenderItem> CreateRenderBox(TVellumRenderKind kind,
                                                   TVellumElement* element) {
  if (Factory()) {
    if (auto box = Factory()(kind, element)) return box;
  }
  return std::make_unique<TVellumRenderItem>(element);
}

float TVellumRenderItem::GetFirstBaseline() const {
  return Margins.Top + Borders.Top + Padding.Top + Pos.Height + Padding.Bottom + Borders.Bottom;
}

void TVellumRenderItem::GetInlineBoxes(std::vector<TVellumPosition>& boxes) const {
  boxes.clear();
}

float TVellumRenderItem::GetTopCaptionsHeight() const {
  return 0;
}

float TVellumRenderItem::GetBottomCaptionsHeight() const {
  return 0;
}

}  // namespace orvelle
