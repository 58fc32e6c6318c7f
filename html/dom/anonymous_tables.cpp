// The anonymous-box fix-up: table, row-group, row and cell boxes are put
// around table parts that lack them, in the spirit of the CSS 2 rules for
// anonymous table objects. It works on render items only: the anonymous
// elements that carry the new boxes' styles know their parent but are not its
// children, and the next rebuild frees them.

#include <string>
#include <utility>

#include "html/dom/document.h"
#include "html/dom/html_tag.h"

namespace orvelle {
namespace {

TVellumCssDisplay DisplayOf(const TVellumRenderItem* item) {
  return item->Element()->Css().Display;
}

// A child fits D when it has that display; a row group also takes header and
// footer groups.
bool Fits(TVellumCssDisplay display, TVellumCssDisplay d) {
  return display == d || (d == TVellumCssDisplay::TableRowGroup &&
                          (display == TVellumCssDisplay::TableFooterGroup ||
                           display == TVellumCssDisplay::TableHeaderGroup));
}

// Children of a table that stay its own children when rows are grouped:
// captions, and column groups and columns, which make no rows of their own
// and so take no border spacing (CSS 2.1 17.2.1, "proper table child").
bool StaysInTable(TVellumCssDisplay display) {
  return display == TVellumCssDisplay::TableCaption ||
         display == TVellumCssDisplay::TableColumnGroup ||
         display == TVellumCssDisplay::TableColumn;
}

bool IsIgnorableBox(const TVellumRenderItem* item) {
  return item->Element()->IsIgnorable();
}

}  // namespace

std::unique_ptr<TVellumRenderItem> TVellumDocument::MakeAnonymousBox(TVellumElement* parent,
                                                                     std::string_view name) {
  TVellumHtmlTag* element = TVellumHtmlTag::CreateAnonymous(parent, "display:" + std::string(name));
  TVellumRenderKind kind;
  switch (element->Css().Display) {
    case TVellumCssDisplay::TableCell:
      element->SetTagName("table_cell");
      kind = TVellumRenderKind::rkBlock;
      break;
    case TVellumCssDisplay::Table:
    case TVellumCssDisplay::InlineTable:
      kind = TVellumRenderKind::rkTable;
      break;
    case TVellumCssDisplay::TableRow:
      kind = TVellumRenderKind::rkTableRow;
      break;
    default:
      kind = TVellumRenderKind::rkTablePart;
      break;
  }
  return CreateRenderBox(kind, element);
}

void TVellumDocument::FixTables() {
  // By index: the boxes made here are appended and fixed up in turn.
  for (size_t i = 0; i < table_boxes_.size(); ++i) {
    TVellumRenderItem* box = table_boxes_[i];
    switch (DisplayOf(box)) {
      case TVellumCssDisplay::Table:
      case TVellumCssDisplay::InlineTable:
        WrapChildren(box, TVellumCssDisplay::TableRowGroup, "table-row-group");
        break;
      case TVellumCssDisplay::TableCell:
        WrapInParent(box, TVellumCssDisplay::TableRow, "table-row");
        break;
      case TVellumCssDisplay::TableFooterGroup:
      case TVellumCssDisplay::TableHeaderGroup:
      case TVellumCssDisplay::TableRowGroup:
        if (box->Parent() != nullptr &&
            DisplayOf(box->Parent()) != TVellumCssDisplay::InlineTable) {
          WrapInParent(box, TVellumCssDisplay::Table, "table");
        }
        WrapChildren(box, TVellumCssDisplay::TableRow, "table-row");
        break;
      case TVellumCssDisplay::TableRow:
        WrapInParent(box, TVellumCssDisplay::TableRowGroup, "table-row-group");
        WrapChildren(box, TVellumCssDisplay::TableCell, "table-cell");
        break;
      default:
        break;
    }
  }
}

void TVellumDocument::WrapChildren(TVellumRenderItem* item, TVellumCssDisplay d,
                                   std::string_view name) {
  // Nearly always every child fits already (or is white space, which starts
  // no run): nothing to rebuild then.
  bool any_run = false;
  for (const auto& child : item->Children()) {
    const TVellumCssDisplay display = DisplayOf(child.get());
    if (!Fits(display, d) && !(d == TVellumCssDisplay::TableRowGroup && StaysInTable(display)) &&
        !IsIgnorableBox(child.get())) {
      any_run = true;
      break;
    }
  }
  if (!any_run) return;
  // One pass: the children move into a new list, each run of unfitting
  // children as one block into a new box standing where the run began.
  TVellumRenderItem::TChildren old = item->TakeChildren(0, item->ChildCount());
  TVellumRenderItem::TChildren rebuilt;
  rebuilt.reserve(old.size());
  TVellumRenderItem::TChildren run;
  size_t run_slot = 0;  // the place kept for the run's box in Rebuilt
  const auto wrap_run = [&] {
    if (run.empty()) return;
    std::unique_ptr<TVellumRenderItem> box = MakeAnonymousBox(item->Element(), name);
    for (auto& child : run) box->AddChild(std::move(child));
    run.clear();
    box->SetParent(item);
    table_boxes_.push_back(box.get());
    rebuilt[run_slot] = std::move(box);
  };
  for (auto& child : old) {
    const TVellumCssDisplay display = DisplayOf(child.get());
    if (Fits(display, d)) {
      wrap_run();
      rebuilt.push_back(std::move(child));
    } else if (d == TVellumCssDisplay::TableRowGroup && StaysInTable(display)) {
      // A caption or a column (group) neither joins nor ends a run of rows.
      rebuilt.push_back(std::move(child));
    } else if (run.empty() && IsIgnorableBox(child.get())) {
      rebuilt.push_back(std::move(child));  // white space does not start a run
    } else {
      if (run.empty()) {
        run_slot = rebuilt.size();
        rebuilt.emplace_back();
      }
      run.push_back(std::move(child));
    }
  }
  wrap_run();
  for (auto& child : rebuilt) child->SetParent(item);
  item->ReplaceChildren(std::move(rebuilt));
}

void TVellumDocument::WrapInParent(TVellumRenderItem* item, TVellumCssDisplay d,
                                   std::string_view name) {
  TVellumRenderItem* parent = item->Parent();
  if (parent == nullptr || Fits(DisplayOf(parent), d)) return;
  const std::ptrdiff_t at = parent->IndexOfChild(item);
  if (at < 0) return;
  const TVellumCssDisplay own = DisplayOf(item);
  const auto joins = [&](size_t i) {
    const TVellumRenderItem* sibling = parent->Child(i);
    return IsIgnorableBox(sibling) || DisplayOf(sibling) == own;
  };
  size_t first = static_cast<size_t>(at), last = static_cast<size_t>(at);
  while (first > 0 && joins(first - 1)) --first;
  while (last + 1 < parent->ChildCount() && joins(last + 1)) ++last;

  std::unique_ptr<TVellumRenderItem> box = MakeAnonymousBox(parent->Element(), name);
  for (auto& child : parent->TakeChildren(first, last - first + 1)) box->AddChild(std::move(child));
  TVellumRenderItem* raw = box.get();
  parent->InsertChild(first, std::move(box));
  table_boxes_.push_back(raw);
}

}  // namespace orvelle
