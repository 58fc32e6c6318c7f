/*
 * Writes computed and declared style values as short strings, so that tests can compare them as
 * text. ComputedFingerprint joins a fixed choice of computed properties in a fixed order, with
 * keywords as their index. DeclaredText gives a single declared property of one element in a form
 * close to CSS.
 */
#include "styled_dump.h"

#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle::html_test {
namespace {

// A predefined keyword becomes "k" and its index, other lengths the number, "u" and the unit's
// index. So 12px reads "12u9", and keyword 0 reads "k0" and cannot be confused with a zero length.
std::string Length(const TVellumCssLength& l) {
  if (l.IsPredefined()) return "k" + std::to_string(l.PredefIndex());
  return FormatNumber(l.Val()) + "u" + std::to_string(static_cast<int>(l.Units()));
}

}  // namespace

// Equal strings speak only for what is listed here. Of the paddings just left and top are written,
// and of the borders just the left one, so a difference on another side does not show.
std::string ComputedFingerprint(const TVellumCssProperties& css) {
  std::string s = "display=" + std::to_string(CssKeywordIndex(css.Display));
  s += " color=" + css.Color.ToHex();
  s += " font=" + FormatNumber(css.FontSize()) + "/" + Length(css.FontWeight);
  s += " margin=" + Length(css.Margins.Left) + "," + Length(css.Margins.Right) + "," +
       Length(css.Margins.Top) + "," + Length(css.Margins.Bottom);
  s += " padding=" + Length(css.Paddings.Left) + "," + Length(css.Paddings.Top);
  s += " border=" + Length(css.Borders.Left.Width) + "/" +
       std::to_string(CssKeywordIndex(css.Borders.Left.Style));
  s += " width=" + Length(css.Width) + " height=" + Length(css.Height);
  s += " align=" + std::to_string(CssKeywordIndex(css.TextAlign)) +
       " valign=" + std::to_string(CssKeywordIndex(css.VerticalAlign));
  s += " list=" + std::to_string(CssKeywordIndex(css.ListStyleType));
  s += " white-space=" + std::to_string(CssKeywordIndex(css.WhiteSpace));
  // "-" means there is no background record at all, which differs from a record with a transparent
  // colour.
  s += " background=" + (css.Background ? css.Background->Color.ToHex() : std::string("-"));
  return s;
}

}  // namespace orvelle::html_test

#include <vector>

#include "html/base/text_helpers.h"
#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/css/style.h"

namespace orvelle::html_test {

std::string DeclaredText(const TVellumStyleElement& element, int32_t property) {
  // Indexed by the number of the length unit, so the order must follow that enum; px is entry 9.
  static const char* const kUnits[] = {"",   "%",  "in", "cm",   "mm",   "em",  "ex", "pt", "pc",
                                       "px", "vw", "vh", "vmin", "vmax", "rem", "ch", "fr", "calc"};
  const TVellumStyle* style = element.DeclaredStyle();
  if (style == nullptr) return "";
  const TVellumPropertyValue& v = style->GetProperty(property);
  switch (v.Kind) {
    case TVellumPropertyKind::pvInherit:
      return "inherit";
    case TVellumPropertyKind::pvKeyword: {
      std::vector<std::string> words;
      SplitString(KeywordListOf(property), words, ";");
      // An index outside the property's keyword list is written as a number instead of reading
      // past the end of words.
      return v.KeywordValue >= 0 && static_cast<size_t>(v.KeywordValue) < words.size()
                 ? words[static_cast<size_t>(v.KeywordValue)]
                 : std::to_string(v.KeywordValue);
    }
    case TVellumPropertyKind::pvLength:
      if (v.LengthValue.IsPredefined()) {
        std::vector<std::string> words;
        // Font size keywords come from a list of their own, not from the property table.
        SplitString(property == vsid_font_size ? kFontSizeKeywords : KeywordListOf(property), words,
                    ";");
        // Used for a property without a keyword list: index 0 then reads "auto", and index 3 falls
        // through to "k3".
        if (words.empty()) words = {"auto", "none", "normal"};
        const auto k = static_cast<size_t>(v.LengthValue.PredefIndex());
        return k < words.size() ? words[k] : "k" + std::to_string(k);
      }
      return FormatNumber(v.LengthValue.Val()) + kUnits[static_cast<int>(v.LengthValue.Units())];
    case TVellumPropertyKind::pvColor:
      return "#" + v.ColorValue.ToHex();
    case TVellumPropertyKind::pvString:
      return v.StringValue;
    case TVellumPropertyKind::pvNone:
      return "";
    default:
      // Kinds without a text form still give distinct strings, so a comparison fails with the kind
      // visible.
      return "kind" + std::to_string(static_cast<int>(v.Kind));
  }
}

}  // namespace orvelle::html_test
