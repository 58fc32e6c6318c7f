#pragma once

// A render factory for tests of the element tree: its boxes remember the
// kind they were asked for, and a dump shows the box tree.

#include <memory>
#include <string>

#include "html/dom/render_item.h"

namespace orvelle::html_test {

class FakeRenderBox : public TVellumRenderItem {
 public:
  FakeRenderBox(TVellumRenderKind kind, TVellumElement* element)
      : TVellumRenderItem(element), kind_(kind) {}
  TVellumRenderKind Kind() const { return kind_; }

 private:
  TVellumRenderKind kind_;
};

const char* RenderKindName(TVellumRenderKind kind);

// Installs the fake factory for its lifetime (and the plain one after).
class ScopedFakeRenderFactory {
 public:
  ScopedFakeRenderFactory();
  ~ScopedFakeRenderFactory();
  ScopedFakeRenderFactory(const ScopedFakeRenderFactory&) = delete;
  ScopedFakeRenderFactory& operator=(const ScopedFakeRenderFactory&) = delete;
  int created = 0;
};

// One line per box, indented two spaces per level: "kind element", where the
// element is its debug name.
std::string DumpRenderTree(const TVellumRenderItem* root);

}  // namespace orvelle::html_test
