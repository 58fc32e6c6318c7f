/*
 * Connects the layout classes to the hooks through which boxes get created. Starting installs the
 * block and inline context makers, the grid class, the pseudo-elements and the box factory;
 * stopping takes them out again. From then on, the factory picks a box class from the render kind.
 */
#include "html/layout/layout_engine.h"

#include <memory>

#include "html/dom/element_before_after.h"
#include "html/dom/render_item.h"
#include "html/layout/flex_container.h"
#include "html/layout/grid_container.h"
#include "html/layout/image_box.h"
#include "html/layout/render_block.h"
#include "html/layout/render_block_context.h"
#include "html/layout/render_inline.h"
#include "html/layout/render_inline_context.h"
#include "html/layout/render_input.h"
#include "html/layout/render_table.h"

namespace orvelle {
namespace {

// A plain function, so that its address can be handed to SetBlockContextClass; the result is
// returned as the base block type.
std::unique_ptr<TVellumRenderBlock> MakeBlockContext(TVellumElement* element) {
  return std::make_unique<TVellumRenderBlockContext>(element);
}

std::unique_ptr<TVellumRenderBlock> MakeInlineContext(TVellumElement* element) {
  return std::make_unique<TVellumRenderInlineContext>(element);
}

// Every kind gets a box of this layer; any other display is a block.
std::unique_ptr<TVellumRenderItem> MakeBox(TVellumRenderKind kind, TVellumElement* element) {
  switch (kind) {
    case TVellumRenderKind::rkInline:
      return std::make_unique<TVellumRenderInline>(element);
    case TVellumRenderKind::rkFlex:
      return std::make_unique<TVellumRenderFlex>(element);
    case TVellumRenderKind::rkImage:
      return std::make_unique<TVellumRenderImage>(element);
    case TVellumRenderKind::rkGrid:
      // Grid and block boxes come from helper functions instead of being constructed here, unlike
      // the other kinds.
      return NewGrid(element);
    case TVellumRenderKind::rkFormControl:
      return std::make_unique<TVellumRenderInput>(element);
    case TVellumRenderKind::rkTable:
      return std::make_unique<TVellumRenderTable>(element);
    case TVellumRenderKind::rkTableRow:
      return std::make_unique<TVellumRenderTableRow>(element);
    case TVellumRenderKind::rkTablePart:
      return std::make_unique<TVellumRenderTablePart>(element);
    default:
      return NewBlockBox(element);
  }
}

}  // namespace

void StartLayoutEngine() {
  SetBlockContextClass(&MakeBlockContext);
  SetInlineContextClass(&MakeInlineContext);
  RegisterGridClass();
  RegisterPseudoElements();
  // Goes in last, so the context and grid classes are already registered when MakeBox can first be
  // called through it.
  SetRenderFactory(&MakeBox);
}

void StopLayoutEngine() {
  // The reverse of start-up begins with the factory: emptying it first means MakeBox is no longer
  // reachable through it while the classes are being cleared.
  SetRenderFactory({});
  SetBlockContextClass(nullptr);
  SetInlineContextClass(nullptr);
  SetGridClass(nullptr);
  UnregisterPseudoElements();
}

}  // namespace orvelle
