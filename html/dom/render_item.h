#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "html/css/container.h"
#include "html/css/value_records.h"

namespace orvelle {

class TVellumElement;
class TVellumFormattingContext;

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

// One box of the render tree, made for one element. The element tree holds
// boxes only through this base: the layout layer derives its box classes
// from it and makes them through the render factory below. Everything the
// element tree calls on a box is virtual with a body here or inline, so the
// element tree links without the layout layer.
class TVellumRenderItem {
 public:
  using TChildren = std::vector<std::unique_ptr<TVellumRenderItem>>;

  explicit TVellumRenderItem(TVellumElement* element) : element_(element) {}
  virtual ~TVellumRenderItem() = default;
  TVellumRenderItem(const TVellumRenderItem&) = delete;
  TVellumRenderItem& operator=(const TVellumRenderItem&) = delete;

  TVellumElement* Element() const { return element_; }
  TVellumRenderItem* Parent() const { return parent_; }
  void SetParent(TVellumRenderItem* parent) { parent_ = parent; }
  const TChildren& Children() const { return children_; }
  size_t ChildCount() const { return children_.size(); }
  TVellumRenderItem* Child(size_t i) const { return children_[i].get(); }

  // Appends Child and makes this box its parent.
  void AddChild(std::unique_ptr<TVellumRenderItem> child);
  // The position of Child among the children, or -1.
  std::ptrdiff_t IndexOfChild(const TVellumRenderItem* child) const;
  // Replaces the children with List, unchanged items moved, never freed.
  void ReplaceChildren(TChildren list) { children_ = std::move(list); }
  // Takes Count children from First out of the list without freeing them.
  TChildren TakeChildren(size_t first, size_t count);
  // Inserts Box at Index (at most at the end) and makes this box its parent.
  void InsertChild(size_t index, std::unique_ptr<TVellumRenderItem> box);

  // The content box, relative to the parent's content origin.
  const TVellumPosition& ContentBox() const { return Pos; }

  // Box geometry, filled by layout.
  TVellumPosition Pos;
  TVellumMargins Margins;
  TVellumMargins Padding;
  TVellumMargins Borders;
  bool Skip = false;  // no part in painting and hit testing

  // Final set-up after the tree is built: registers the box with its element
  // and lets every child set itself up. Returns the box that stands for this
  // one; a child replaced by another box is freed.
  virtual TVellumRenderItem* Init();
  // Lays the box out in the containing block; returns the used width.
  virtual float Layout(const TVellumContainingBlockContext& cb, TVellumFormattingContext* fmt,
                       float x, float y, bool second_pass);
  // Rebuilds the lists of positioned descendants; true when an absolute or
  // fixed box was found.
  virtual bool FetchPositioned();
  // Mode: 0 all, 1 absolute boxes only, 2 fixed boxes only.
  virtual void LayoutPositioned(int32_t mode);
  // Grows Size to the extent of the content, (x, y) being the parent's content origin.
  virtual void CalcDocumentSize(TVellumSize& size, float x, float y);
  virtual void DrawStackingContext(TVellumDrawContext context, const TVellumPosition* clip, float x,
                                   float y, bool with_positioned);
  // From the top of the margin box to the first baseline; the base answers
  // the bottom of the border box.
  virtual float GetFirstBaseline() const;
  // The fragments of an inline box, one per line (relative to the parent's
  // content origin, margins included); none for the base.
  virtual void GetInlineBoxes(std::vector<TVellumPosition>& boxes) const;
  // The heights of a table's captions above and below its grid; 0 for the base.
  virtual float GetTopCaptionsHeight() const;
  virtual float GetBottomCaptionsHeight() const;

 private:
  TVellumElement* element_;
  TVellumRenderItem* parent_ = nullptr;
  TChildren children_;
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
