// Pages of tests/html/layout/reference/ laid out with the box font and
// compared with the boxes headless Chromium gave for them (golden/, made by
// make_goldens.sh): every element with an id within 1 px, apart from the
// differences listed below, which are this engine's own choices. The pages:
// block, floats, inline, vertical-align, positioned, tables, misc (common
// page patterns), flex, grid, images, generated content, and the detail panel's pages (generated
// from the detail-page fixture by make_detail_page.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "html/dom/document.h"
#include "html/dom/element.h"
#include "tests/html/layout/support/layout_fixture.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;

struct KnownDifference {
  const char* page;
  const char* id;
  const char* why;
};

// Where this engine's layout rules differ from CSS on purpose. Each entry
// must still differ: one that agrees again is reported, so the list stays
// exact.
const KnownDifference kKnownDifferences[] = {
    // The blank after a hex escape in content is kept (the default style
    // sheet's disclosure markers rely on it); CSS swallows it.
    {"generated_content", "esc_s", "the blank after an escape is a run of its own"},
    // Margins met through an empty box only shorten the next top margin:
    // 20, then an empty box of 10 and 25, then 40 gives a gap of 35, not 40.
    {"block", "ep2", "an empty box's margins shorten the next top margin"},
    // Clearance comes before the top margin, and a cleared first child's
    // margin still escapes through its parent's top, moving the parent with
    // its floats.
    {"block", "clrm", "a cleared first child's margin escapes its parent"},
    {"block", "clrm1", "a cleared first child's margin escapes its parent"},
    {"block", "clrm2", "a cleared first child's margin escapes its parent"},
    {"block", "clrm3", "a cleared first child's margin escapes its parent"},
    // A float only stays below earlier floats that cleared its own side; CSS
    // keeps every float below the top of every earlier one.
    {"floats", "fcl3", "a right float may rise above an earlier cleared left float"},
    {"floats", "fcl4", "a right float may rise above an earlier cleared left float"},
    // With a length line-height the line is as tall as the largest
    // line-height of its items; CSS unites the items' half-leading boxes.
    {"inline", "lhpct", "a line is as tall as its largest line-height"},
    {"inline", "lhpx2", "a line is as tall as its largest line-height"},
    // Shrink-to-fit takes the widest line the content was laid out to, not
    // min(max-content, available width).
    {"floats", "stf2", "a wrapped shrink-to-fit float is as wide as its widest line"},
    // The points over stf2's extra width in Chromium.
    {"floats", "@370,290", "a wrapped shrink-to-fit float is as wide as its widest line"},
    {"floats", "@390,290", "a wrapped shrink-to-fit float is as wide as its widest line"},
    {"floats", "@370,310", "a wrapped shrink-to-fit float is as wide as its widest line"},
    {"floats", "@390,310", "a wrapped shrink-to-fit float is as wide as its widest line"},
    {"floats", "@370,330", "a wrapped shrink-to-fit float is as wide as its widest line"},
    {"floats", "@390,330", "a wrapped shrink-to-fit float is as wide as its widest line"},
    // An inline box is hit over its fragments, which hold its side margins.
    {"inline", "@130,130", "an inline box is hit in its margins"},
    // Text runs are never hit, so text overflowing its box hits what lies
    // under it.
    {"inline", "@50,350", "overflowing text is not hit"},
    {"inline", "@70,350", "overflowing text is not hit"},
    {"inline", "@90,350", "overflowing text is not hit"},
    // With line-height normal a line is as tall as its items: no strut of
    // the block's font below an inline-block or image alone on a line.
    {"inline", "ibw", "no strut on a line holding only an inline-block"},
    {"vertical_align", "img_b", "no strut on a line holding only an image"},
    {"misc", "imgmax", "no strut on a line holding only an image"},
    {"misc", "ibstack", "no strut on a line holding only an inline-block"},
    {"misc", "ibs3", "no strut on a line holding only an inline-block"},
    // A line break run measures 0 x 0.
    {"inline", "brr", "a line break has an empty box"},
    // An inline-block sits on its last line's baseline whatever its overflow;
    // CSS uses the bottom margin edge when overflow is not visible.
    {"vertical_align", "ibo", "overflow hidden keeps the last line's baseline"},
    // sub and super shift by 0.25 and 0.35 of the parent's ascent.
    {"vertical_align", "va_super", "super shifts by 0.35 of the ascent"},
    {"vertical_align", "sup1", "super shifts by 0.35 of the ascent"},
    // vertical-align takes keywords only; a length or percentage aligns on
    // the baseline.
    {"vertical_align", "va_len", "vertical-align lengths align on the baseline"},
    {"vertical_align", "va_len_img", "vertical-align percentages align on the baseline"},
    // Inline content passes over absolutely positioned boxes, so one inside
    // an inline box gets no static position from its line.
    // An absolutely positioned box splits its inline parent as a block does,
    // so its static position is below the line instead of in it.
    {"positioned", "a11", "an absolute box splits its inline parent"},
    {"positioned", "@110,50", "an absolute box splits its inline parent"},
    {"positioned", "@10,70", "an absolute box splits its inline parent"},
    // Hit tests search a positioned box's negative z-index children before
    // the box itself, even when the box has z-index auto.
    {"positioned", "@70,510", "a z-index -1 child is hit before its positioned parent"},
    {"positioned", "@70,530", "a z-index -1 child is hit before its positioned parent"},
    // justify spreads the last line too, unless its free space exceeds a
    // quarter of its used width.
    {"inline", "justl1", "justify also spreads a nearly full last line"},
    // Auto table columns share extra width in proportion to max - min width;
    // when that is 0 for all, the last column takes it all.
    {"tables", "t16h1", "extra width by max - min width, rest to the last column"},
    {"tables", "t16h2", "extra width by max - min width, rest to the last column"},
    // In the collapsing border model a row (and its row group) starts at
    // the table's content edge and is as wide as its columns together, its
    // top and bottom the grid's, where its cells are; Chromium's reaches to
    // the middles of the border lines around it.
    {"tables", "t25g", "a collapsed-border row starts at the content edge"},
    {"tables", "t25r1", "a collapsed-border row starts at the content edge"},
    {"tables", "t25r2", "a collapsed-border row starts at the content edge"},
    {"tables", "t26h", "a collapsed-border row starts at the content edge"},
    {"tables", "t26r1", "a collapsed-border row starts at the content edge"},
    {"tables", "t26g", "a collapsed-border row starts at the content edge"},
    {"tables", "t26r2", "a collapsed-border row starts at the content edge"},
    // A cell's width property is its column's whole width, the cell's
    // paddings and borders inside it (the detail panel's label columns are
    // laid out so); CSS sizes the cell's content box and adds them.
    {"tables", "t2pa", "a cell's width holds its paddings and borders"},
    {"detail_history", "h41", "a cell's width holds its paddings and borders"},
    {"detail_history", "h42", "a cell's width holds its paddings and borders"},
    {"detail_history", "h44", "a cell's width holds its paddings and borders"},
    {"detail_history", "h45", "a cell's width holds its paddings and borders"},
    {"detail_history", "h47", "a cell's width holds its paddings and borders"},
    {"detail_history", "h48", "a cell's width holds its paddings and borders"},
    {"detail_history", "h50", "a cell's width holds its paddings and borders"},
    {"detail_history", "h51", "a cell's width holds its paddings and borders"},
    {"detail_history", "h53", "a cell's width holds its paddings and borders"},
    {"detail_history", "h54", "a cell's width holds its paddings and borders"},
    // A minmax(min, length) column stays at its minimum and the fr columns
    // share all the room left; CSS grows it towards its maximum first.
    {"grid", "mm1", "a minmax column with a length maximum stays at its minimum"},
    {"grid", "mm2", "a minmax column with a length maximum stays at its minimum"},
    {"grid", "mm3", "a minmax column with a length maximum stays at its minimum"},
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Known(const std::string& page, const std::string& id) {
  for (const KnownDifference& d : kKnownDifferences) {
    if (page == d.page && id == d.id) return true;
  }
  return false;
}

// The element under each point of golden/NAME.hits ("x y id", the nearest
// element with an id, "-" for none) against GetElementByPoint.
void CompareHits(const std::string& name, TVellumDocument& document, const std::string& golden,
                 std::ostringstream& faults) {
  std::istringstream lines(golden);
  std::string line;
  int points = 0, agreeing = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    float x, y;
    std::string id;
    if (!(fields >> x >> y >> id)) continue;
    ++points;
    const TVellumElement* hit = document.GetElementByPoint(x, y, x, y);
    while (hit != nullptr && hit->GetAttr("id").empty()) hit = hit->Parent();
    const std::string ours = hit != nullptr ? hit->GetAttr("id") : "-";
    const bool agrees = ours == id;
    if (agrees) ++agreeing;
    std::ostringstream key;
    key << "@" << x << "," << y;
    if (Known(name, key.str())) {
      if (agrees) faults << "  " << key.str() << ": listed as a difference but agrees\n";
    } else if (!agrees) {
      faults << "  " << key.str() << ": " << ours << ", Chromium " << id << "\n";
    }
  }
  std::printf("%-20s %4d of %4d points hit the same element\n", name.c_str(), agreeing, points);
}

// Every page of the folder against its golden boxes: any difference not
// listed above fails. It prints the share of all boxes, listed differences
// included, that agree within 1 px.
TEST(ReferencePages, AgreeWithChromiumWithinOnePixel) {
  const fs::path dir = fs::path(ORVELLE_SOURCE_DIR) / "tests/html/layout/reference";
  std::vector<fs::path> goldens;
  for (const auto& entry : fs::directory_iterator(dir / "golden")) {
    if (entry.path().extension() == ".txt") goldens.push_back(entry.path());
  }
  std::sort(goldens.begin(), goldens.end());
  int total = 0, agreeing = 0, listed = 0;
  for (const fs::path& golden_path : goldens) {
    const std::string name = golden_path.stem().string();
    SCOPED_TRACE(name);
    const std::string html = ReadFile(dir / (name + ".html"));
    ASSERT_FALSE(html.empty());
    const auto page = html_test::LayOut(html, 800, 600);
    std::map<std::string, TVellumPosition> ours;
    for (const auto& [path, e] : page.Boxes) {
      if (e.HasId && e.HasBox) ours[e.Id] = e.Box;
    }
    std::istringstream golden(ReadFile(golden_path));
    std::string line;
    std::ostringstream faults;
    int boxes = 0, page_agreeing = 0;
    while (std::getline(golden, line)) {
      if (line.empty() || line[0] == '#') continue;  // "# Chromium <version>"
      std::istringstream fields(line);
      std::string id;
      float x, y, w, h;
      if (!(fields >> id >> x >> y >> w >> h)) continue;
      ++boxes;
      const auto it = ours.find(id);
      const bool agrees = it != ours.end() && std::fabs(it->second.X - x) <= 1 &&
                          std::fabs(it->second.Y - y) <= 1 &&
                          std::fabs(it->second.Width - w) <= 1 &&
                          std::fabs(it->second.Height - h) <= 1;
      if (agrees) ++page_agreeing;
      if (Known(name, id)) {
        ++listed;
        if (agrees) faults << "  " << id << ": listed as a difference but agrees\n";
        continue;
      }
      if (it == ours.end()) {
        faults << "  " << id << ": no box\n";
      } else if (!agrees) {
        faults << "  " << id << ": " << html_test::BoxText(it->second) << ", Chromium " << x << ","
               << y << "," << w << "," << h << "\n";
      }
    }
    EXPECT_GT(boxes, 0);
    const fs::path hits_path = dir / "golden" / (name + ".hits");
    if (fs::exists(hits_path)) CompareHits(name, *page.Document, ReadFile(hits_path), faults);
    EXPECT_EQ(faults.str(), "");
    std::printf("%-20s %4d of %4d boxes within 1 px\n", name.c_str(), page_agreeing, boxes);
    total += boxes;
    agreeing += page_agreeing;
  }
  ASSERT_GT(total, 0);
  const double share = 100.0 * agreeing / total;
  std::printf(
      "all pages: %d of %d boxes within 1 px of Chromium (%.2f %%), %d listed differences\n",
      agreeing, total, share, listed);
}

}  // namespace
}  // namespace orvelle
