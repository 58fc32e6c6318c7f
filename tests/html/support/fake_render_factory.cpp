/*
 * Replaces the engine's render factory with one that makes boxes which remember their kind, and
 * prints the resulting tree as text. The factory is set for the whole program, so a
 * ScopedFakeRenderFactory must be alive while the tree is built; dumping needs only the boxes.
 */
#include "tests/html/support/fake_render_factory.h"

#include <utility>
#include <vector>

#include "html/dom/element.h"

namespace orvelle::html_test {

const char* RenderKindName(TVellumRenderKind kind) {
  switch (kind) {
    case TVellumRenderKind::rkBlock:
      return "block";
    case TVellumRenderKind::rkInline:
      return "inline";
    case TVellumRenderKind::rkTable:
      return "table";
    case TVellumRenderKind::rkTableRow:
      return "table-row";
    case TVellumRenderKind::rkTablePart:
      return "table-part";
    case TVellumRenderKind::rkFlex:
      return "flex";
    case TVellumRenderKind::rkGrid:
      return "grid";
    case TVellumRenderKind::rkImage:
      return "image";
    case TVellumRenderKind::rkFormControl:
      return "form-control";
  }
  return "?";
}

ScopedFakeRenderFactory::ScopedFakeRenderFactory() {
  // The lambda holds this object's address to count boxes, so the object must not move and must
  // take the factory down before it dies.
  SetRenderFactory([this](TVellumRenderKind kind, TVellumElement* element) {
    ++created;
    return std::make_unique<FakeRenderBox>(kind, element);
  });
}

ScopedFakeRenderFactory::~ScopedFakeRenderFactory() {
  SetRenderFactory(nullptr);
}

std::string DumpRenderTree(const TVellumRenderItem* root) {
  std::string out;
  if (root == nullptr) return out;
  std::vector<std::pair<const TVellumRenderItem*, int>> stack{{root, 0}};
  while (!stack.empty()) {
    const auto [item, depth] = stack.back();
    stack.pop_back();
    out.append(static_cast<size_t>(depth) * 2, ' ');
    const auto* fake = dynamic_cast<const FakeRenderBox*>(item);
    // A box not made by the fake factory prints as "box".
    out += fake != nullptr ? RenderKindName(fake->Kind()) : "box";
    out += ' ';
    out += item->Element() != nullptr ? item->Element()->GetDebugName() : std::string("-");
    out += '\n';
    // Pushed last to first, so the stack hands the first child back first and the dump reads in
    // tree order.
    for (size_t i = item->ChildCount(); i-- > 0;) stack.emplace_back(item->Child(i), depth + 1);
  }
  return out;
}

}  // namespace orvelle::html_test
