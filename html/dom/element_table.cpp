/*
 * Translates the old presentational attributes of tables, rows and cells into CSS declarations. A
 * table also keeps its rules, cellpadding and border attributes as members, because its cells
 * style themselves from them. A cell applies its own attributes first, borrows align from its row
 * when it has none, then climbs its ancestors to the closest table and reads those members through
 * const accessors. The table must therefore have run ReadAttributeState before its cells add their
 * hints.
 */
#include "html/dom/element_table.h"

#include "html/base/text_helpers.h"
#include "html/css/string_id.h"

namespace orvelle {

void TVellumElTable::ReadAttributeState() {
  // Lower-cased once here because the cells compare it with lower-case words. The two Has flags
  // stay apart from their strings so that an attribute present but empty still differs from an
  // absent one.
  rules_ = LowerCaseAscii(GetAttr("rules"));
  has_cell_padding_ = HasAttr("cellpadding");
  cell_padding_ = GetAttr("cellpadding");
  has_border_ = HasAttr("border");
  border_ = GetAttr("border");
}

void TVellumElTable::AddPresentationalHints() {
  const TVellumAttributeMap& a = Attributes();
  const auto has = [&](const char* name) { return a.find(name) != a.end(); };
  // Dereferences the look-up without a check, so it may be called only after has() returned true
  // for the same name.
  const auto value = [&](const char* name) { return a.find(name)->second; };
  if (has("width")) AddNonZeroLengthDeclaration(vsid_width, value("width"));
  if (has("height")) AddLengthDeclaration(vsid_height, value("height"));
  if (has("cellspacing")) AddPxDeclaration(vsid_border_spacing, value("cellspacing"));
  if (has("border")) AddPxDeclarationDefault(vsid_border_width, value("border"), 1);
  if (has("bgcolor")) AddTextDeclaration(vsid_background_color, value("bgcolor"));
  // Auto margins on both sides centre the table itself, not the text in its cells. Other align
  // values add nothing here.
  if (has("align") && SameTextAscii(value("align"), "center")) {
    AddTextDeclaration(vsid_margin_left, "auto");
    AddTextDeclaration(vsid_margin_right, "auto");
  }
  if (has("frame")) {
    const std::string frame = LowerCaseAscii(value("frame"));
    // The frame attribute names the sides that keep their border, so the branches below switch off
    // the opposite ones: "hsides" keeps top and bottom and sets left and right to none. A value
    // without a branch adds nothing.
    const auto none = [&](std::initializer_list<int32_t> ids) {
      for (const int32_t id : ids) AddTextDeclaration(id, "none");
    };
    if (frame == "void") {
      AddTextDeclaration(vsid_border_style, "none");
    } else if (frame == "border" || frame == "box") {
      AddTextDeclaration(vsid_border_style, "solid");
    } else if (frame == "hsides") {
      none({vsid_border_left_style, vsid_border_right_style});
    } else if (frame == "vsides") {
      none({vsid_border_top_style, vsid_border_bottom_style});
    } else if (frame == "above") {
      none({vsid_border_right_style, vsid_border_bottom_style, vsid_border_left_style});
    } else if (frame == "below") {
      none({vsid_border_top_style, vsid_border_right_style, vsid_border_left_style});
    }
  }
  const std::string rules = LowerCaseAscii(GetAttr("rules"));
  // Collapsing merges the borders of neighbouring cells, so a rule between two cells is one line
  // and not two. "groups" collapses too, though the cells add no lines for it.
  if (rules == "all" || rules == "rows" || rules == "cols" || rules == "groups") {
    AddTextDeclaration(vsid_border_collapse, "collapse");
  }
}

void TVellumElTr::AddPresentationalHints() {
  const TVellumAttributeMap& a = Attributes();
  if (auto it = a.find("height"); it != a.end()) AddLengthDeclaration(vsid_height, it->second);
  if (auto it = a.find("align"); it != a.end()) AddAlignDeclaration(it->second);
  if (auto it = a.find("valign"); it != a.end()) {
    AddTextDeclaration(vsid_vertical_align, it->second);
  }
  if (auto it = a.find("bgcolor"); it != a.end()) {
    AddTextDeclaration(vsid_background_color, it->second);
  }
}

void TVellumElTd::AddPresentationalHints() {
  // One walk over the attributes (a cell has few or none) instead of a
  // look-up per hint.
  const std::string *width = nullptr, *height = nullptr, *background = nullptr;
  const std::string *bgcolor = nullptr, *align = nullptr, *valign = nullptr;
  // The pointers refer to values inside the attribute map, so the map must stay unchanged until
  // the last of them has been used.
  for (const auto& [key, value] : Attributes()) {
    const std::string_view name = key;
    if (name == "width") {
      width = &value;
    } else if (name == "height") {
      height = &value;
    } else if (name == "background") {
      background = &value;
    } else if (name == "bgcolor") {
      bgcolor = &value;
    } else if (name == "align") {
      align = &value;
    } else if (name == "valign") {
      valign = &value;
    }
  }
  if (width != nullptr) AddNonZeroLengthDeclaration(vsid_width, *width);
  if (height != nullptr) AddNonZeroLengthDeclaration(vsid_height, *height);
  if (background != nullptr) {
    AddTextDeclaration(vsid_background_image, "url('" + *background + "')");
  }
  if (bgcolor != nullptr) AddTextDeclaration(vsid_background_color, *bgcolor);
  const TVellumHtmlTag* row = Parent() != nullptr ? Parent()->AsHtmlTag() : nullptr;
  const std::string* row_align =
      row != nullptr && row->GetTagId() == vsid_tr ? row->FindAttribute("align") : nullptr;
  // The cell sets text-align in all three branches, so a value inherited from the row would be
  // overridden; that is why the row's align is read by hand. With align="right" on the row, a cell
  // without align gets right; without either, th is centred and td goes left.
  if (align != nullptr) {
    AddAlignDeclaration(*align);
  } else if (row_align != nullptr) {
    AddAlignDeclaration(*row_align);
  } else {
    AddTextDeclaration(vsid_text_align, GetTagId() == vsid_th ? "center" : "left");
  }
  if (valign != nullptr) AddTextDeclaration(vsid_vertical_align, *valign);
  // The nearest enclosing table only.
  const TVellumElTable* table = nullptr;
  for (const TVellumElement* e = Parent(); e != nullptr && table == nullptr; e = e->Parent()) {
    table = e->AsTable();
  }
  if (table == nullptr) return;
  if (table->HasCellPadding()) AddPxDeclaration(vsid_padding, table->CellPadding());
  // Without a border attribute no style is added at all; border="0" gives none and border="1"
  // gives inset.
  if (table->HasBorder())
    AddTextDeclaration(vsid_border_style, table->Border() != "0" ? "inset" : "none");
  const std::string& rules = table->Rules();
  if (rules == "all") {
    AddTextDeclaration(vsid_border, "1px solid");
  } else if (rules == "rows") {
    AddTextDeclaration(vsid_border_top, "1px solid");
    AddTextDeclaration(vsid_border_bottom, "1px solid");
  } else if (rules == "cols") {
    AddTextDeclaration(vsid_border_left, "1px solid");
    AddTextDeclaration(vsid_border_right, "1px solid");
  }
}

}  // namespace orvelle
