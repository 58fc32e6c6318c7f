#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "html/base/block_pool.h"
#include "html/css/value_records.h"
#include "html/dom/layout_inputs.h"
#include "html/seams/container.h"

namespace orvelle {

class TVellumElement;
class TVellumFloatRegistry;
class TVellumRenderItem;

// The kinds of box an element can ask for; the layout layer maps each to its
// box class.
enum class TVellumRenderKind : uint8_t {
  rkBlock,
  rkInline,
  rkTable,
  rkTableRow,
  rkTablePart,
  rkFlex,
  rkGrid,
  rkImage,
  rkFormControl,
};

// The painting layers of a stacking context, in painting order.
enum class TVellumPaintLayer : uint8_t {
  plBlock = 1,
  plFloat = 2,
  plInline = 3,
  plPositioned = 4,
};

// The positioned boxes LayoutPositioned lays out.
enum class TVellumPositionedMode : uint8_t { pmAll, pmAbsoluteOnly, pmFixedOnly };

// Decides whether a box may be the answer of a hit test; empty accepts all.
using TVellumHitFilter = std::function<bool(const TVellumRenderItem*)>;

// The deepest render tree: an element further down gets no box, so every
// recursive walk of the tree stays within the stack.
inline constexpr int32_t kMaxRenderDepth = 512;

// One box of the render tree, made for one element. The element tree holds
// boxes only through this base: the layout layer derives its box classes
// from it and makes them through the render factory below. Every operation
// here is virtual with a neutral body (nothing, 0, false, null), so the
// element tree links without the layout layer and a plain box takes no part
// in layout, painting or hit testing.
class TVellumRenderItem {
 public:
  // From the small-block pools while short: a page has thousands of boxes
  // with a few children each.
  using TChildren = std::vector<std::unique_ptr<TVellumRenderItem>,
                                TVellumPoolAllocator<std::unique_ptr<TVellumRenderItem>>>;

  explicit TVellumRenderItem(TVellumElement* element);
  virtual ~TVellumRenderItem() = default;
  TVellumRenderItem(const TVellumRenderItem&) = delete;
  TVellumRenderItem& operator=(const TVellumRenderItem&) = delete;

  TVellumElement* Element() const { return element_; }
  TVellumRenderItem* Parent() const { return parent_; }
  void SetParent(TVellumRenderItem* parent);
  const TChildren& Children() const { return children_; }
  size_t ChildCount() const { return children_.size(); }
  void ReserveChildren(size_t count) { children_.reserve(count); }
  TVellumRenderItem* Child(size_t i) const { return children_[i].get(); }
  // Boxes above this one (0 for a box without parent).
  int32_t Depth() const { return depth_; }

  // Appends Child and makes this box its parent.
  void AddChild(std::unique_ptr<TVellumRenderItem> child);
  // The position of Child among the children, or -1.
  std::ptrdiff_t IndexOfChild(const TVellumRenderItem* child) const;
  // Replaces the children with List, unchanged items moved, never freed.
  void ReplaceChildren(TChildren list) {
    children_ = std::move(list);
    TVellumLayoutInputs::Changed();
  }
  // Takes Count children from First out of the list without freeing them.
  TChildren TakeChildren(size_t first, size_t count);
  // Inserts Box at Index (at most at the end) and makes this box its parent.
  void InsertChild(size_t index, std::unique_ptr<TVellumRenderItem> box);
  // Puts Box in the place of the child at Index (which must exist) and hands
  // the old child back; the list does not move.
  std::unique_ptr<TVellumRenderItem> ReplaceChild(size_t index,
                                                  std::unique_ptr<TVellumRenderItem> box);

  // The content box, relative to the parent's content origin.
  const TVellumPosition& ContentBox() const { return Pos; }
  // Sums of margin, border and padding on one side.
  float LeftOutline() const { return Margins.Left + Borders.Left + Padding.Left; }
  float RightOutline() const { return Margins.Right + Borders.Right + Padding.Right; }
  float TopOutline() const { return Margins.Top + Borders.Top + Padding.Top; }
  float BottomOutline() const { return Margins.Bottom + Borders.Bottom + Padding.Bottom; }
  float MarginBoxWidth() const { return LeftOutline() + Pos.Width + RightOutline(); }
  float MarginBoxHeight() const { return TopOutline() + Pos.Height + BottomOutline(); }
  // The border box, relative to the parent's content origin.
  TVellumPosition BorderBox() const;
  TVellumPosition MarginBox() const;

  // Box geometry, filled by layout.
  TVellumPosition Pos;
  TVellumMargins Margins;
  TVellumMargins Padding;
  TVellumMargins Borders;
  bool Skip = false;          // no part in painting and hit testing
  bool IsPositioned = false;  // position is not static (set by FetchPositioned)
  bool IsLayoutBox = false;   // made by the layout layer (a TVellumRenderBox)
  // (Positioned and ZChildren below: the fields every layout pass reads come
  // first, in the box's first two cache lines.)

  // --- The box's virtual operations --------------------------------------
  // Lays the content out; returns the used (margin-box) width.
  virtual float DoLayout(const TVellumContainingBlockContext& cb, TVellumFloatRegistry* fmt,
                         float x, float y, bool second_pass);
  // Paints the children of one layer at the parent's content origin (x, y).
  virtual void DrawChildren(TVellumDrawContext context, const TVellumPosition* clip, float x,
                            float y, TVellumPaintLayer layer, int32_t z_index);
  // The element hit among the children of one layer, (x, y) relative to the
  // parent's content origin, (client_x, client_y) in viewport coordinates.
  virtual TVellumElement* GetChildByPoint(TVellumPaintLayer layer, int32_t z_index,
                                          const TVellumHitFilter& filter, float client_x,
                                          float client_y, float x, float y);
  virtual TVellumElement* GetTextElementAt(float x, float y);
  virtual TVellumElement* FindNearestText(float x, float y);
  // The horizontal scroll offset of the box's content (0 when it does not scroll).
  virtual float ScrollOffsetX() const;
  // Final set-up after the tree is built: registers the box with its element
  // and lets every child set itself up. Returns the box that stands for this
  // one; a child replaced by another box is freed at once.
  virtual TVellumRenderItem* Init();
  // Moves the content vertically once the box's height is fixed.
  virtual void ApplyVerticalAlign();
  // Distance from the top of the margin box to the first / last baseline.
  virtual float GetFirstBaseline();
  virtual float GetLastBaseline();
  // A new box of the same class for the same element: no children, no geometry.
  virtual std::unique_ptr<TVellumRenderItem> Clone() const;
  // The fragment rectangles of an inline box.
  virtual void GetInlineBoxes(std::vector<TVellumPosition>& boxes) const;
  virtual void AddInlineBox(const TVellumPosition& box);
  virtual void ClearInlineBoxes();
  virtual float GetTopCaptionsHeight();
  virtual float GetBottomCaptionsHeight();
  // Moves the box down by Dy.
  virtual void YShift(float dy);

  // --- Operations the layers call on any box ------------------------------
  // Places the box at (x, y) of the parent's content box and lays it out.
  virtual float Layout(const TVellumContainingBlockContext& cb, TVellumFloatRegistry* fmt, float x,
                       float y, bool second_pass);
  // Margins, paddings and side borders against the parent's width.
  virtual void CalcOutlines(float parent_width);
  // The left margin added by auto horizontal margins.
  virtual float CalcAutoMargins(float available_width);
  virtual void ApplyRelativeShift(const TVellumContainingBlockContext& cb);
  virtual bool CollapseTopMargin() const;
  virtual bool CollapseBottomMargin() const;
  // Splits an inline box around its first block-level descendant; false
  // (and nothing taken) when it has none.
  virtual bool SplitInline(std::unique_ptr<TVellumRenderItem>& before, TVellumRenderItem*& block,
                           std::unique_ptr<TVellumRenderItem>& after);
  // Rebuilds the lists of positioned descendants; true when an absolute or
  // fixed box was found.
  virtual bool FetchPositioned();
  virtual void LayoutPositioned(TVellumPositionedMode mode);
  // Grows Rect to enclose the border box at (x, y) and, with visible
  // overflow, the descendants'.
  virtual void CalcRedrawBox(TVellumPosition& rect, float x, float y);
  // Grows Size to the extent of the content, (x, y) being the parent's content origin.
  virtual void CalcDocumentSize(TVellumSize& size, float x, float y);
  virtual void DrawStackingContext(TVellumDrawContext context, const TVellumPosition* clip, float x,
                                   float y, bool with_positioned);
  virtual TVellumElement* GetElementByPoint(const TVellumHitFilter& filter, float x, float y,
                                            float client_x, float client_y);
  // (x, y) relative to the parent's content origin.
  virtual bool ContainsPoint(float x, float y);

 private:
  int32_t depth_ = 0;
  TVellumElement* element_;
  TVellumRenderItem* parent_ = nullptr;
  TChildren children_;

 public:
  // Positioned descendants whose stacking context this box is; not owned.
  std::vector<TVellumRenderItem*> Positioned;
  // The children that the walks of one z-index of the positioned layer enter,
  // as (z-index, child index) sorted: positioned children by their own
  // z-index, other children by each z-index of the positioned boxes inside
  // them (up to the next positioned box). Filled by FetchPositioned.
  std::vector<std::pair<int32_t, uint32_t>> ZChildren;
};

// Makes a box of Kind for Element. The layout layer installs its own at
// start-up; without one, every kind gets a plain TVellumRenderItem.
using TVellumRenderFactory = std::function<std::unique_ptr<TVellumRenderItem>(
    TVellumRenderKind kind, TVellumElement* element)>;

// Installs Factory (an empty function restores the plain one). Called from
// start-up code and test fixtures, never from a static initialiser.
void SetRenderFactory(TVellumRenderFactory factory);
std::unique_ptr<TVellumRenderItem> CreateRenderBox(TVellumRenderKind kind, TVellumElement* element);

}  // namespace orvelle
