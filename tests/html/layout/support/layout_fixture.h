#pragma once

// Lays a page out with the layout engine and the fixed-metrics container and
// gives the dumped boxes by path.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "html/dom/document.h"
#include "tests/html/support/fixed_metrics_container.h"
#include "tests/html/support/layout_json.h"

namespace orvelle::html_test {

struct LaidOutPage {
  std::unique_ptr<FixedMetricsContainer> Container;
  std::unique_ptr<TVellumDocument> Document;
  std::map<std::string, LayoutDumpEntry> Boxes;

  // The border box of Path; fails the test (and gives zeros) when missing.
  TVellumPosition Box(const std::string& path) const;
  bool HasBox(const std::string& path) const;
  // The element at Path, or null.
  TVellumElement* Element(const std::string& path) const;
  // Lays out again at Width.
  void Render(float width);
};

// Dump::No leaves Boxes empty (for huge pages).
enum class Dump : bool { No, Yes };
LaidOutPage LayOut(std::string_view html, float width = 800, float height = 600,
                   Dump dump = Dump::Yes);

// "x,y,w,h" with up to 4 decimals, for EXPECT_EQ on boxes.
std::string BoxText(const TVellumPosition& box);

// True when every number of the subtree's geometry is finite.
bool AllFinite(const TVellumRenderItem* root);

}  // namespace orvelle::html_test
