/*
 * Keeps the tree of boxes and gives each box operation its neutral answer. A parent owns its
 * children, and they point back to it without owning it. AddChild, InsertChild and ReplaceChild go
 * through SetParent, which also moves the layout epoch so that facts worked out from the old tree
 * are made again; TakeChildren moves the epoch itself. CreateRenderBox asks the installed factory
 * first, so SetRenderFactory must run before the boxes it is meant to make.
 */
#include "html/dom/render_item.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "html/dom/element.h"

namespace orvelle {
namespace {

TVellumRenderFactory& Factory() {
  // Built on first use, so no other file's static initialisation has to come first. It starts
  // empty, which means plain boxes.
  static TVellumRenderFactory factory;
  return factory;
}

}  // namespace

TVellumRenderItem::TVellumRenderItem(TVellumElement* element) : element_(element) {}

void TVellumRenderItem::SetParent(TVellumRenderItem* parent) {
  TVellumLayoutInputs::Changed();
  parent_ = parent;
  // The depth is read from the parent at this moment: under a parent at depth 4 the box gets 5.
  // Boxes below this one are not visited.
  depth_ = parent == nullptr ? 0 : parent->depth_ + 1;
}

void TVellumRenderItem::AddChild(std::unique_ptr<TVellumRenderItem> child) {
  // This must come before the move, which leaves child null.
  child->SetParent(this);
  children_.push_back(std::move(child));
}

std::ptrdiff_t TVellumRenderItem::IndexOfChild(const TVellumRenderItem* child) const {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

TVellumRenderItem::TChildren TVellumRenderItem::TakeChildren(size_t first, size_t count) {
  // Clamping first keeps the subtraction on the next line from wrapping below zero. With 5
  // children, a request for 10 from index 3 takes 2, and any request from index 9 takes none.
  first = std::min(first, children_.size());
  count = std::min(count, children_.size() - first);
  const auto begin = children_.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = begin + static_cast<std::ptrdiff_t>(count);
  TChildren taken(std::make_move_iterator(begin), std::make_move_iterator(end));
  // The moves left null pointers in these slots, and erase closes the gap. The boxes taken still
  // name this one as their parent until SetParent is called on them.
  children_.erase(begin, end);
  TVellumLayoutInputs::Changed();
  return taken;
}

void TVellumRenderItem::InsertChild(size_t index, std::unique_ptr<TVellumRenderItem> box) {
  box->SetParent(this);
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(box));
}

std::unique_ptr<TVellumRenderItem> TVellumRenderItem::ReplaceChild(
    size_t index, std::unique_ptr<TVellumRenderItem> box) {
  box->SetParent(this);
  // After the swap box holds the old child, which passes to the caller with its parent pointer
  // unchanged. The index is not checked.
  std::swap(children_[index], box);
  return box;
}

// Works outwards from Pos, which is the content box: with Pos.X = 20, a left padding of 5 and a
// left border of 1, the border box starts at 14.
TVellumPosition TVellumRenderItem::BorderBox() const {
  return TVellumPosition{Pos.X - Padding.Left - Borders.Left, Pos.Y - Padding.Top - Borders.Top,
                         Pos.Width + Padding.Width() + Borders.Width(),
                         Pos.Height + Padding.Height() + Borders.Height()};
}

TVellumPosition TVellumRenderItem::MarginBox() const {
  return TVellumPosition{Pos.X - LeftOutline(), Pos.Y - TopOutline(), MarginBoxWidth(),
                         MarginBoxHeight()};
}

TVellumRenderItem* TVellumRenderItem::Init() {
  // The box registers before its children do. A box made without an element has nothing to
  // register with.
  if (element_ != nullptr) element_->AddRenderItem(this);
  for (auto& child : children_) {
    TVellumRenderItem* replacement = child->Init();
    if (replacement != child.get()) {
      // The replacement is owned by nobody yet; the old child goes at once.
      child.reset(replacement);
      // The slot now owns the replacement, but its parent and depth still have to be set for its
      // new place.
      replacement->SetParent(this);
    }
  }
  return this;
}

// The neutral answers of a box that the layout layer did not make.
float TVellumRenderItem::DoLayout(const TVellumContainingBlockContext&, TVellumFloatRegistry*,
                                  float, float, bool) {
  return 0;
}
void TVellumRenderItem::DrawChildren(TVellumDrawContext, const TVellumPosition*, float, float,
                                     TVellumPaintLayer, int32_t) {}
TVellumElement* TVellumRenderItem::GetChildByPoint(TVellumPaintLayer, int32_t,
                                                   const TVellumHitFilter&, float, float, float,
                                                   float) {
  return nullptr;
}
TVellumElement* TVellumRenderItem::GetTextElementAt(float, float) {
  return nullptr;
}
TVellumElement* TVellumRenderItem::FindNearestText(float, float) {
  return nullptr;
}
float TVellumRenderItem::ScrollOffsetX() const {
  return 0;
}
void TVellumRenderItem::ApplyVerticalAlign() {}
// The bottom of the border box.
float TVellumRenderItem::GetFirstBaseline() {
  // Measured from the top of the margin box, so the top margin counts and the bottom one does not:
  // margins of 10, borders of 1, padding of 5 and a height of 50 give 72.
  return Margins.Top + Borders.Top + Padding.Top + Pos.Height + Padding.Bottom + Borders.Bottom;
}
float TVellumRenderItem::GetLastBaseline() {
  // The qualified name turns off virtual dispatch, so a derived class that overrides only
  // GetFirstBaseline still gets the bottom of the border box here.
  return TVellumRenderItem::GetFirstBaseline();
}
std::unique_ptr<TVellumRenderItem> TVellumRenderItem::Clone() const {
  // This makes a plain box, so a derived class has to override Clone to get one of its own kind.
  return std::make_unique<TVellumRenderItem>(element_);
}
void TVellumRenderItem::GetInlineBoxes(std::vector<TVellumPosition>& boxes) const {
  // Clearing keeps rectangles from an earlier call from passing for this box's own.
  boxes.clear();
}
void TVellumRenderItem::AddInlineBox(const TVellumPosition&) {}
void TVellumRenderItem::ClearInlineBoxes() {}
float TVellumRenderItem::GetTopCaptionsHeight() {
  return 0;
}
float TVellumRenderItem::GetBottomCaptionsHeight() {
  return 0;
}
void TVellumRenderItem::YShift(float dy) {
  // Children are placed relative to this box's content origin, so they move along without being
  // touched.
  Pos.Y += dy;
}
float TVellumRenderItem::Layout(const TVellumContainingBlockContext&, TVellumFloatRegistry*, float,
                                float, bool) {
  return 0;
}
void TVellumRenderItem::CalcOutlines(float) {}
float TVellumRenderItem::CalcAutoMargins(float) {
  return 0;
}
void TVellumRenderItem::ApplyRelativeShift(const TVellumContainingBlockContext&) {}
bool TVellumRenderItem::CollapseTopMargin() const {
  return false;
}
bool TVellumRenderItem::CollapseBottomMargin() const {
  return false;
}
bool TVellumRenderItem::SplitInline(std::unique_ptr<TVellumRenderItem>&, TVellumRenderItem*&,
                                    std::unique_ptr<TVellumRenderItem>&) {
  // The three outputs are left as they were, so callers must test the result before using them.
  return false;
}
bool TVellumRenderItem::FetchPositioned() {
  return false;
}
void TVellumRenderItem::LayoutPositioned(TVellumPositionedMode) {}
void TVellumRenderItem::CalcRedrawBox(TVellumPosition&, float, float) {}
void TVellumRenderItem::CalcDocumentSize(TVellumSize&, float, float) {}
void TVellumRenderItem::DrawStackingContext(TVellumDrawContext, const TVellumPosition*, float,
                                            float, bool) {}
TVellumElement* TVellumRenderItem::GetElementByPoint(const TVellumHitFilter&, float, float, float,
                                                     float) {
  return nullptr;
}
bool TVellumRenderItem::ContainsPoint(float, float) {
  return false;
}

void SetRenderFactory(TVellumRenderFactory factory) {
  // Only boxes made after this call come from the new factory; existing ones stay as they are.
  Factory() = std::move(factory);
}

std::unique_ptr<TVellumRenderItem> CreateRenderBox(TVellumRenderKind kind,
                                                   TVellumElement* element) {
  if (Factory()) {
    // A factory may return null for a kind it does not make. The plain box then steps in, so
    // callers always get a box.
    if (auto box = Factory()(kind, element)) return box;
  }
  return std::make_unique<TVellumRenderItem>(element);
}

}  // namespace orvelle
