#pragma once

// Lays a page out with the layout engine and the fixed-metrics container and
// gives the dumped boxes by path.

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/dom/document.h"
#include "tests/html/support/fixed_metrics_container.h"
#include "tests/html/support/layout_json.h"

namespace orvelle::html_test {

// The path of a laid-out page's body, which the paths of its boxes start with.
inline const std::string kBody = "/html[1]/body[1]";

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

// One container of Display ("flex", "grid") with the style Container around
// items with the given styles, each holding Content: the page of the flex
// and grid tables.
std::string ContainerPage(std::string_view display, const std::string& container,
                          const std::vector<std::string>& items, const std::string& content = "");

// A case of a container table.
struct ContainerCase {
  const char* name;
  const char* container;
  std::vector<std::string> items;
  std::vector<std::string> boxes;  // border boxes of the items, in source order
  const char* content = "";
};

// Lays every case out in a container of Display and expects the border box
// of each item.
void ExpectContainerCases(std::string_view display, std::span<const ContainerCase> cases);

}  // namespace orvelle::html_test
