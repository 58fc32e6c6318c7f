/*
 * Turns a document's element tree into text by walking it depth first with an explicit stack
 * instead of recursion, so deep nesting costs heap and not call stack. Each visited element gives
 * one line: its label, then its computed style values unless it is a text run. The formatters
 * above the walk hold no state; they only map enum values, lengths and elements to strings.
 */
#include "tests/html/support/styled_tree_dump.h"

#include <utility>
#include <vector>

#include "html/base/text_helpers.h"
#include "html/css/css_keywords.h"
#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "html/dom/html_tag.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle::html_test {
namespace {

template <typename T>
std::string Keyword(T keyword) {
  // The enum's number indexes the semicolon-separated keyword list, so list order and enum order
  // must agree. A value past the end prints as its number.
  std::vector<std::string> words;
  SplitString(CssKeywordList<T>(), words, ";");
  const size_t value = static_cast<uint8_t>(keyword);
  return value < words.size() ? words[value] : std::to_string(value);
}

std::string Length(const TVellumCssLength& l) {
  if (l.IsPredefined()) return "auto";
  if (l.Units() == TVellumCssUnits::cssUnitsPercentage) return FormatNumber(l.Val()) + "%";
  return FormatNumber(l.Val());
}

std::string Name(const TVellumElement& e) {
  // Text is settled first, as a text run gets neither a tag name nor attributes.
  if (e.IsText()) return e.IsSpace() ? "\" \"" : "\"" + e.GetText() + "\"";
  if (e.GetTagId() == vsid__tag_before) return "::before";
  if (e.GetTagId() == vsid__tag_after) return "::after";
  std::string name = e.GetTagName();
  if (name.empty()) name = e.IsComment() ? "#comment" : "#element";
  if (const auto* tag = dynamic_cast<const TVellumHtmlTag*>(&e)) {
    if (tag->HasAttr("id")) name += "#" + tag->GetAttr("id");
    for (const std::string& c : tag->ClassNames()) name += "." + c;
  }
  return name;
}

std::string Styles(const TVellumCssProperties& css) {
  const auto& m = css.Margins;
  const auto& p = css.Paddings;
  const auto& b = css.Borders;
  return " display=" + Keyword(css.Display) + " position=" + Keyword(css.Position) +
         " float=" + Keyword(css.Float) + " font-size=" + FormatNumber(css.FontSize()) +
         " color=#" + css.Color.ToHex() + " margin=" + Length(m.Top) + "," + Length(m.Right) + "," +
         Length(m.Bottom) + "," + Length(m.Left) + " padding=" + Length(p.Top) + "," +
         Length(p.Right) + "," + Length(p.Bottom) + "," + Length(p.Left) +
         " border=" + Length(b.Top.Width) + "," + Length(b.Right.Width) + "," +
         Length(b.Bottom.Width) + "," + Length(b.Left.Width) +
         " white-space=" + Keyword(css.WhiteSpace);
}

}  // namespace

std::string DumpStyledTree(const TVellumDocument& document) {
  std::string out;
  if (document.Root() == nullptr) return out;
  std::vector<std::pair<const TVellumElement*, int>> stack{{document.Root(), 0}};
  while (!stack.empty()) {
    // The pair is copied out, so popping the stack leaves e and depth valid.
    const auto [e, depth] = stack.back();
    stack.pop_back();
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += Name(*e);
    if (!e->IsText()) out += Styles(e->Css());
    out += '\n';
    const auto& children = e->Children();
    // Children are pushed last to first: with A and B, A is on top and its whole subtree prints
    // before B.
    for (size_t i = children.size(); i-- > 0;) stack.emplace_back(children[i], depth + 1);
  }
  return out;
}

}  // namespace orvelle::html_test
