/*
 * Translates presentational HTML attributes into CSS declarations and lets elements such as link,
 * title, base and style act on the document or its container. The first group works in
 * AddPresentationalHints, the second mostly while attributes are read. Script and style take in
 * their text through AppendChild, and the style text goes to the document in ParseAttributes, so
 * its text runs must be appended before that.
 */
#include "html/dom/element_misc.h"

#include <algorithm>
#include <limits>

#include "html/base/text_helpers.h"
#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "html/dom/render_item.h"

namespace orvelle {

void TVellumElDiv::AddPresentationalHints() {
  if (HasAttr("align")) AddAlignDeclaration(GetAttr("align"));
}

void TVellumElPara::AddPresentationalHints() {
  if (HasAttr("align")) AddAlignDeclaration(GetAttr("align"));
}

void TVellumElFont::AddPresentationalHints() {
  if (HasAttr("color")) AddTextDeclaration(vsid_color, GetAttr("color"));
  if (HasAttr("face")) AddTextDeclaration(vsid_font_family, GetAttr("face"));
  if (!HasAttr("size")) return;
  const std::string size = TrimChars(GetAttr("size"), kHtmlSpaces);
  int32_t n = 0;
  const bool number = ReadWholeNumber(size, n);
  // Relative sizes count from 3; 64 bits, so "+2147483647" is large, not negative.
  int64_t value = 3;
  // "+2" gives 3 + 2 = 5, x-large, and "-1" gives 2, small. Text that is not a number keeps 3,
  // medium.
  if (!size.empty() && (size.front() == '+' || size.front() == '-')) {
    value = 3 + (number ? int64_t{n} : 0);
  } else if (number) {
    value = n;
  }
  // Both ends are open: 0 and below give x-small, 6 and above xx-large.
  const char* keyword = value <= 1   ? "x-small"
                        : value == 2 ? "small"
                        : value == 3 ? "medium"
                        : value == 4 ? "large"
                        : value == 5 ? "x-large"
                                     : "xx-large";
  AddTextDeclaration(vsid_font_size, keyword);
}

void TVellumElLink::ReadAttributeState() {
  TVellumDocument* document = Document();
  TVellumContainer* container = GetContainer();
  if (document == nullptr || container == nullptr) return;
  // The whole trimmed rel value must match; a list such as "alternate stylesheet" goes to Link
  // below.
  if (SameTextAscii(TrimChars(GetAttr("rel"), kHtmlSpaces), "stylesheet") && HasAttr("href")) {
    std::string text;
    std::string base_url;
    container->ImportCss(text, GetAttr("href"), base_url);
    // An import that brings no text falls through to Link, so the container still hears of the
    // element.
    if (!text.empty()) {
      document->AddCssText(text, base_url, GetAttr("media"));
      return;
    }
  }
  container->Link(document, this);
}

void TVellumElTitle::ReadAttributeState() {
  // The caption is the text present at this moment, so the children must be in place before the
  // attributes are read.
  if (TVellumContainer* container = GetContainer()) container->SetCaption(GetText());
}

void TVellumElOl::AddPresentationalHints() {
  if (HasAttr("type")) {
    // The list types compare exactly: "a" and "A" differ.
    const std::string type = GetAttr("type");
    const char* style = type == "1"   ? "decimal"
                        : type == "a" ? "lower-alpha"
                        : type == "A" ? "upper-alpha"
                        : type == "i" ? "lower-roman"
                        : type == "I" ? "upper-roman"
                                      : nullptr;
    // An unknown type adds no declaration, which leaves the list style to the other rules.
    if (style != nullptr) AddTextDeclaration(vsid_list_style_type, style);
  }
  if (HasAttr("align")) AddAlignDeclaration(GetAttr("align"));
}

void TVellumElUl::AddPresentationalHints() {
  if (HasAttr("type")) {
    const std::string type = GetAttr("type");
    for (const char* style : {"disc", "circle", "square"}) {
      // Unlike the ordered list's types, these names match in any letter case.
      if (SameTextAscii(type, style)) AddTextDeclaration(vsid_list_style_type, style);
    }
  }
  if (HasAttr("align")) AddAlignDeclaration(GetAttr("align"));
}

void TVellumElHr::AddPresentationalHints() {
  const bool noshade = HasAttr("noshade");
  const bool color = HasAttr("color");
  if (noshade || color) AddTextDeclaration(vsid_border_style, "solid");
  if (color) {
    AddTextDeclaration(vsid_border_color, GetAttr("color"));
    AddTextDeclaration(vsid_background_color, GetAttr("color"));
  }
  int32_t n = 0;
  if (HasAttr("size") && ReadWholeNumber(GetAttr("size"), n) && n > 0) {
    // Two pixels come off for the border lines above and below: size 5 gives a height of 3, while
    // 1 and 2 give 0.
    AddPxDeclaration(vsid_height, std::to_string(n >= 3 ? n - 2 : 0));
    // At size 1 the two lines alone would be too thick, so the bottom one is removed.
    if (n == 1 && (noshade || color)) AddPxDeclaration(vsid_border_bottom_width, "0");
  }
  if (HasAttr("width")) AddLengthDeclaration(vsid_width, GetAttr("width"));
}

void TVellumElBase::ReadAttributeState() {
  TVellumContainer* container = GetContainer();
  if (container != nullptr && HasAttr("href")) container->SetBaseUrl(GetAttr("href"));
}

bool TVellumElScript::AppendChild(TVellumElement* child) {
  // Only the child's text is taken; the child itself is not added to the child list.
  if (child != nullptr) child->CollectText(content_);
  return true;
}

int32_t TVellumElScript::GetTagId() const {
  return vsid_script;
}

// Text runs are kept in texts_ and not among the children. Null and other elements are refused
// with false.
bool TVellumElStyle::AppendChild(TVellumElement* child) {
  if (child == nullptr || !child->IsText()) return false;
  texts_.push_back(child);
  return true;
}

int32_t TVellumElStyle::GetTagId() const {
  return vsid_style;
}

void TVellumElStyle::ComputeStyles(Recurse) {
  // The base is not called, so a rule such as `style { display: block }` is not applied here.
  CssWritable().Display = TVellumCssDisplay::None;
}

void TVellumElStyle::ParseAttributes() {
  std::string text;
  // The runs are joined before parsing because a single rule can be spread over several of them.
  for (const TVellumElement* run : texts_) run->CollectText(text);
  if (!text.empty() && Document() != nullptr) Document()->AddCssText(text, {}, {});
}

}  // namespace orvelle
