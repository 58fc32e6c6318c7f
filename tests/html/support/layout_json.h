#pragma once

// The layout dump of a rendered document as one JSON object: every element
// in document order with its border box in document coordinates, and
// optionally the element hit at each point of a grid. Used by the
// layout_dump tool and the layout tests.

#include <cstddef>
#include <string>
#include <vector>

#include "html/css/value_records.h"

namespace orvelle {
class TVellumDocument;
class TVellumElement;
}  // namespace orvelle

namespace orvelle::html_test {

struct LayoutDumpEntry {
  std::string Path;  // "/html[1]/body[1]/div[2]"
  std::string Tag;
  std::string Id;  // empty with HasId false
  bool HasId = false;
  bool HasBox = false;
  TVellumPosition Box;
  const TVellumElement* Element = nullptr;
};

// Paths hold every step unless capped: a capped path keeps its last
// MaxPathSteps steps behind "/...(N)", N the steps left out, so a dump of a
// page nested thousands of levels deep grows with the page, not with the
// square of its depth.
inline constexpr size_t kFullPaths = 0;

// The dumped elements in document order.
std::vector<LayoutDumpEntry> CollectLayoutBoxes(const TVellumDocument& document,
                                                size_t max_path_steps = kFullPaths);
// The path of Element (the nearest dumped ancestor for anonymous elements,
// text runs and generated content); empty for null.
std::string ElementPath(const TVellumDocument& document, const TVellumElement* element);
// The whole JSON text; Hits 0 leaves "hits" empty.
std::string LayoutDumpJson(TVellumDocument& document, float width, float height, float hits_step,
                           size_t max_path_steps = kFullPaths);
// A number with at most 4 decimals and no trailing zeros.
std::string FormatLayoutNumber(float value);

}  // namespace orvelle::html_test
