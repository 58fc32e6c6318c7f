/*
 * Creates a document from HTML, renders it and copies the dumped boxes into a map by path, which
 * the lookups read. The map is a snapshot that only LaidOutPage::Render refills: a Render called
 * directly on the document leaves the old boxes in place. The other helpers turn boxes into text,
 * look for non-finite geometry and run tables of container cases.
 */
#include "tests/html/layout/support/layout_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "html/layout/layout_engine.h"

namespace orvelle::html_test {

TVellumPosition LaidOutPage::Box(const std::string& path) const {
  const auto it = Boxes.find(path);
  if (it == Boxes.end() || !it->second.HasBox) {
    ADD_FAILURE() << "no box for " << path;
    return {};
  }
  return it->second.Box;
}

bool LaidOutPage::HasBox(const std::string& path) const {
  const auto it = Boxes.find(path);
  return it != Boxes.end() && it->second.HasBox;
}

// Unlike Box, this also answers for an entry that has no box.
TVellumElement* LaidOutPage::Element(const std::string& path) const {
  const auto it = Boxes.find(path);
  return it == Boxes.end() ? nullptr : const_cast<TVellumElement*>(it->second.Element);
}

void LaidOutPage::Render(float width) {
  Document->Render(width);
  // Without this, paths that the new layout no longer dumps would keep their old boxes.
  Boxes.clear();
  for (LayoutDumpEntry& e : CollectLayoutBoxes(*Document)) Boxes[e.Path] = e;
}

LaidOutPage LayOut(std::string_view html, float width, float height, Dump dump) {
  StartLayoutEngine();
  LaidOutPage page;
  page.Container = std::make_unique<FixedMetricsContainer>();
  page.Container->viewport_width = width;
  page.Container->viewport_height = height;
  // The document gets a bare pointer, so the page owns the container too; declared before
  // Document, it is destroyed after it. When creation fails, the page is returned with a null
  // Document, which callers must check.
  page.Document = TVellumDocument::CreateFromHtml(html, page.Container.get());
  if (page.Document) {
    if (dump == Dump::Yes) {
      page.Render(width);
    } else {
      page.Document->Render(width);
    }
  }
  return page;
}

std::string BoxText(const TVellumPosition& box) {
  return FormatLayoutNumber(box.X) + "," + FormatLayoutNumber(box.Y) + "," +
         FormatLayoutNumber(box.Width) + "," + FormatLayoutNumber(box.Height);
}

bool AllFinite(const TVellumRenderItem* root) {
  // An explicit stack instead of recursion, so thousands of nested elements cannot exhaust the
  // call stack. Null entries are skipped, so a null root gives true.
  std::vector<const TVellumRenderItem*> todo{root};
  while (!todo.empty()) {
    const TVellumRenderItem* b = todo.back();
    todo.pop_back();
    if (b == nullptr) continue;
    for (float v : {b->Pos.X, b->Pos.Y, b->Pos.Width, b->Pos.Height, b->Margins.Left,
                    b->Margins.Right, b->Margins.Top, b->Margins.Bottom, b->Padding.Left,
                    b->Padding.Top, b->Borders.Left, b->Borders.Top}) {
      if (!std::isfinite(v)) return false;
    }
    std::vector<TVellumPosition> fragments;
    b->GetInlineBoxes(fragments);
    for (const TVellumPosition& f : fragments) {
      if (!std::isfinite(f.X) || !std::isfinite(f.Y) || !std::isfinite(f.Width) ||
          !std::isfinite(f.Height)) {
        return false;
      }
    }
    for (const auto& c : b->Children()) todo.push_back(c.get());
  }
  return true;
}

std::string ContainerPage(std::string_view display, const std::string& container,
                          const std::vector<std::string>& items, const std::string& content) {
  std::string html = R"(<body style="margin:0"><div style="display:)" + std::string(display) + ";" +
                     container + R"(">)";
  for (const std::string& item : items) {
    html += R"(<div style=")" + item + R"(">)" + content + "</div>";
  }
  return html + "</div>";
}

void ExpectContainerCases(std::string_view display, std::span<const ContainerCase> cases) {
  const std::string container = "/html[1]/body[1]/div[1]";
  for (const ContainerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = LayOut(ContainerPage(display, c.container, c.items, c.content));
    // Only items with an expected box are checked. Path indexes count from 1, so boxes[0] belongs
    // to div[1].
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(BoxText(page.Box(container + "/div[" + std::to_string(i + 1) + "]")), c.boxes[i]);
    }
  }
}

}  // namespace orvelle::html_test
