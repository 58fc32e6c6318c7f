/*
 * Turns a laid-out document into a list of elements with their paths and boxes, and that list into
 * JSON. CollectLayoutBoxes walks the element tree in document order and asks BoxOf for the union
 * of each element's render boxes in document coordinates. LayoutDumpJson prints the entries and
 * can add a grid of hit tests, naming each hit by the path already collected. Layout must be done
 * beforehand, since positions are read as they stand.
 */
#include "tests/html/support/layout_json.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "html/css/css_properties.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/render_item.h"

namespace orvelle::html_test {
namespace {

bool Dumped(const TVellumElement* e) {
  return e != nullptr && !e->IsText() && !e->IsComment() && !e->IsPseudoElement() &&
         !e->IsAnonymous() && !e->GetTagName().empty();
}

// The dumped children of E: those of anonymous children count as E's own.
void DumpChildren(const TVellumElement* e, std::vector<const TVellumElement*>& out) {
  for (const TVellumElement* c : e->Children()) {
    if (c->IsAnonymous()) {
      // Only anonymous children are looked through; a child that fails Dumped for another reason
      // is dropped along with its subtree.
      DumpChildren(c, out);
    } else if (Dumped(c)) {
      out.push_back(c);
    }
  }
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The content origin of Box's parent in document coordinates: the sum of
// the ancestors' content positions, up to a fixed box (whose position is in
// viewport coordinates).
TVellumPoint ParentOrigin(const TVellumRenderItem* box) {
  TVellumPoint o;
  if (box->Element() != nullptr && box->Element()->Css().Position == TVellumCssPosition::Fixed)
    return o;
  for (const TVellumRenderItem* p = box->Parent(); p != nullptr; p = p->Parent()) {
    o.X += p->Pos.X;
    o.Y += p->Pos.Y;
    // Tested after adding, so the fixed ancestor's own position counts and nothing above it does.
    if (p->Element() != nullptr && p->Element()->Css().Position == TVellumCssPosition::Fixed) break;
  }
  return o;
}

// The flag tells whether acc holds a box yet. Without it the first box would be joined with an
// empty one at 0,0 and stretched to the origin. Boxes 10,10,20,20 and 50,10,10,30 unite to
// 10,10,50,30.
void Unite(bool& has, TVellumPosition& acc, const TVellumPosition& r) {
  if (!has) {
    acc = r;
    has = true;
    return;
  }
  const float left = std::min(acc.X, r.X), top = std::min(acc.Y, r.Y);
  const float right = std::max(acc.Right(), r.Right()), bottom = std::max(acc.Bottom(), r.Bottom());
  acc = TVellumPosition{left, top, right - left, bottom - top};
}

// Returns false and leaves out untouched when the element has no render item, or only inline ones
// without fragments.
bool BoxOf(const TVellumElement* e, TVellumPosition& out) {
  bool has = false;
  for (const TVellumRenderItem* box : e->RenderItems()) {
    const TVellumPoint o = ParentOrigin(box);
    if (e->Css().Display == TVellumCssDisplay::Inline) {
      std::vector<TVellumPosition> fragments;
      box->GetInlineBoxes(fragments);
      if (fragments.empty()) continue;
      // Fragments hold the margins: the left one only the first fragment (on
      // the line where the box starts), the right one only the last.
      fragments.front().X += box->Margins.Left;
      // Narrowed by the amount X moved, so the right edge stays put. A single fragment is both
      // first and last and loses both margins: X 100, width 60 with margins 5 and 10 gives X 105,
      // width 45.
      fragments.front().Width -= box->Margins.Left;
      fragments.back().Width -= box->Margins.Right;
      bool any = false;
      TVellumPosition u;
      for (TVellumPosition f : fragments) {
        // Unlike the side margins, the top and bottom ones come off every fragment.
        f.Y += box->Margins.Top;
        f.Height -= box->Margins.Top + box->Margins.Bottom;
        Unite(any, u, f);
      }
      u.X += o.X;
      u.Y += o.Y;
      Unite(has, out, u);
      continue;
    }
    TVellumPosition b = box->BorderBox();
    b.X += o.X;
    b.Y += o.Y;
    Unite(has, out, b);
  }
  return has;
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string FormatLayoutNumber(float value) {
  // JSON has no notation for infinity or NaN, so these are written as 0.
  if (!std::isfinite(value)) value = 0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", static_cast<double>(value));
  std::string s = buffer;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

std::vector<LayoutDumpEntry> CollectLayoutBoxes(const TVellumDocument& document,
                                                size_t max_path_steps) {
  std::vector<LayoutDumpEntry> entries;
  const TVellumElement* root = document.Root();
  if (root == nullptr) return entries;
  // Tail holds the last Steps steps of the path; Elided counts those before.
  struct Todo {
    const TVellumElement* Element;
    std::string Tail;
    size_t Steps = 0;
    size_t Elided = 0;
  };
  const auto step_into = [max_path_steps](const Todo& parent, const TVellumElement* child,
                                          const std::string& step) {
    Todo t{child, parent.Tail + step, parent.Steps + 1, parent.Elided};
    // A parent is already within the limit, so dropping one step is enough. With a limit of 2,
    // /html[1]/body[1]/div[1] keeps "/body[1]/div[1]" and is printed as "/...(1)/body[1]/div[1]".
    // With a limit of 0 no second slash is found and the whole tail is erased.
    if (max_path_steps != kFullPaths && t.Steps > max_path_steps) {
      t.Tail.erase(0, t.Tail.find('/', 1));
      --t.Steps;
      ++t.Elided;
    }
    return t;
  };
  std::vector<Todo> todo;
  todo.push_back(step_into(Todo{}, root, "/" + Lower(root->GetTagName()) + "[1]"));
  while (!todo.empty()) {
    Todo t = std::move(todo.back());
    todo.pop_back();
    LayoutDumpEntry entry;
    entry.Path = t.Elided == 0 ? t.Tail : "/...(" + std::to_string(t.Elided) + ")" + t.Tail;
    entry.Tag = Lower(t.Element->GetTagName());
    entry.Element = t.Element;
    const std::string id = t.Element->GetAttr("id");
    // An empty id attribute counts as no id.
    entry.HasId = !id.empty();
    entry.Id = id;
    entry.HasBox = BoxOf(t.Element, entry.Box);
    entries.push_back(entry);
    std::vector<const TVellumElement*> children;
    DumpChildren(t.Element, children);
    std::map<std::string, int> seen;
    std::vector<Todo> next;
    for (const TVellumElement* c : children) {
      const std::string tag = Lower(c->GetTagName());
      // Numbered per tag among the dumped siblings, from 1: div, p, div become div[1], p[1],
      // div[2].
      next.push_back(step_into(t, c, "/" + tag + "[" + std::to_string(++seen[tag]) + "]"));
    }
    // Pushed in reverse so the first child is popped next, which keeps the entries in document
    // order.
    for (auto it = next.rbegin(); it != next.rend(); ++it) todo.push_back(std::move(*it));
  }
  return entries;
}

// Climbs from a text or anonymous node to the nearest dumped ancestor. Each call collects the
// whole document again, so it is costly in a loop. The result is empty when the element is not in
// this document.
std::string ElementPath(const TVellumDocument& document, const TVellumElement* element) {
  while (element != nullptr && !Dumped(element)) element = element->Parent();
  if (element == nullptr) return {};
  for (const LayoutDumpEntry& e : CollectLayoutBoxes(document)) {
    if (e.Element == element) return e.Path;
  }
  return {};
}

std::string LayoutDumpJson(TVellumDocument& document, float width, float height, float hits_step,
                           size_t max_path_steps) {
  const std::vector<LayoutDumpEntry> entries = CollectLayoutBoxes(document, max_path_steps);
  std::string out = "{\"width\": " + FormatLayoutNumber(width) +
                    ", \"height\": " + FormatLayoutNumber(height) + ",\n \"elements\": [";
  for (size_t i = 0; i < entries.size(); ++i) {
    const LayoutDumpEntry& e = entries[i];
    out += i == 0 ? "" : ",\n  ";
    out += "{\"path\": " + Quote(e.Path) + ", \"tag\": " + Quote(e.Tag) +
           ", \"id\": " + (e.HasId ? Quote(e.Id) : "null") + ", \"box\": ";
    if (e.HasBox) {
      out += "[" + FormatLayoutNumber(e.Box.X) + ", " + FormatLayoutNumber(e.Box.Y) + ", " +
             FormatLayoutNumber(e.Box.Width) + ", " + FormatLayoutNumber(e.Box.Height) + "]";
    } else {
      out += "null";
    }
    out += "}";
  }
  out += "],\n \"hits\": [";
  // A step of 0 turns hit testing off; the loops below would not advance with it.
  if (hits_step > 0 && document.RootRenderItem() != nullptr) {
    std::unordered_map<const TVellumElement*, std::string> paths;
    for (const LayoutDumpEntry& e : entries) paths[e.Element] = e.Path;
    bool first = true;
    // Samples the middle of each grid cell: a width of 100 with a step of 40 gives x 20 and 60, as
    // 100 itself is outside.
    for (float y = hits_step / 2; y < height; y += hits_step) {
      for (float x = hits_step / 2; x < width; x += hits_step) {
        const TVellumElement* hit = document.GetElementByPoint(x, y, x, y);
        while (hit != nullptr && !Dumped(hit)) hit = hit->Parent();
        const auto it = hit != nullptr ? paths.find(hit) : paths.end();
        out += first ? "" : ", ";
        first = false;
        // A point that hits nothing is still written, with null, so the number of hits depends
        // only on the size and the step.
        out += "[" + FormatLayoutNumber(x) + ", " + FormatLayoutNumber(y) + ", " +
               (it != paths.end() ? Quote(it->second) : "null") + "]";
      }
    }
  }
  out += "]}\n";
  return out;
}

}  // namespace orvelle::html_test
