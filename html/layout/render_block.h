#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "html/layout/render_box.h"

namespace orvelle {

// The box of block-level elements, inline-blocks, list items, captions,
// cells and flow-roots. Init turns it into a block formatting context item
// (block-level children, runs of inline ones wrapped in anonymous blocks) or
// an inline formatting context item; DoLayout resolves its width and height
// around the content layout of that subclass.
class TVellumRenderBlock : public TVellumRenderBox {
 public:
  using TVellumRenderBox::TVellumRenderBox;

  float DoLayout(const TVellumContainingBlockContext& cb, TVellumFloatRegistry* fmt, float x,
                 float y, bool second_pass) override;
  TVellumRenderItem* Init() override;
  std::unique_ptr<TVellumRenderItem> Clone() const override;

  // Lays the children out in the content box for the block's own containing
  // block; returns the content width.
  virtual float LayoutContent(bool second_pass, const TVellumContainingBlockContext& cb,
                              TVellumFloatRegistry* fmt, float x, float y);
  // Called right after a float of Side (1 left, 2 right) was placed while
  // this block is laid out.
  virtual void ReflowAfterFloat(TVellumElementFloat side, const TVellumContainingBlockContext& cb,
                                TVellumFloatRegistry* fmt);

  // Places a floated child at Y; the width the floats of this containing
  // block take at that height.
  float PlaceFloat(TVellumRenderItem* child, const TVellumContainingBlockContext& cb,
                   TVellumFloatRegistry* fmt, float y);

 private:
  friend std::unique_ptr<TVellumRenderBlock> NewInlineContext(TVellumElement* element);
  // Made as the inline formatting context item: Init keeps this box when
  // its children turn out to be inline content only.
  bool inline_context_ = false;
};

// The block's box classes made through the layout layer's class references:
// a plain block while a reference is empty.
using TVellumBlockClass = std::unique_ptr<TVellumRenderBlock> (*)(TVellumElement* element);
void SetBlockContextClass(TVellumBlockClass make);
void SetInlineContextClass(TVellumBlockClass make);
void SetGridClass(TVellumBlockClass make);
std::unique_ptr<TVellumRenderBlock> NewBlockContext(TVellumElement* element);
std::unique_ptr<TVellumRenderBlock> NewInlineContext(TVellumElement* element);
std::unique_ptr<TVellumRenderBlock> NewGrid(TVellumElement* element);
// The box of an element of a block kind: the inline formatting context item
// at once when its children are certain to be inline content only (Init
// then keeps it), else a block that Init replaces.
std::unique_ptr<TVellumRenderBlock> NewBlockBox(TVellumElement* element);

// A box, its element and its computed values lie apart in memory, and each
// is found through the one before. PrefetchChildrenAhead, called for each
// child in turn in a loop over Parent's children, asks for those of the
// children a few places on, one step further each time (box eight on,
// element four on, computed values two on), so long runs of siblings do not
// wait for each child's memory.
void PrefetchChildrenAhead(const TVellumRenderItem& parent, size_t index);

// List numbering remembers the last list it counted; a new tree starts afresh.
void ResetListNumbering();

}  // namespace orvelle
