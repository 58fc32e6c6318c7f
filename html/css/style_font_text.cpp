// The list-style and font shorthands, text decoration and emphasis, flex,
// gap, grid lines and templates, and the alignment properties.

#include "html/base/text_helpers.h"
#include "html/css/css_token_list.h"
#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/css/style.h"
#include "html/css/value_parsing.h"

namespace orvelle {
namespace {

// A minmax() track: the marker entry, then the minimum and the maximum.
constexpr int32_t kMinmaxMarker = 32766;

// These four values are added to a keyword's index in kAlignmentKeywords, so one stored integer
// carries both. For a reader to split the sum again, the indexes have to stay below 256, the
// smallest flag.
constexpr int32_t kFirstBaseline = 256;
constexpr int32_t kLastBaseline = 512;
constexpr int32_t kUnsafeAlignment = 1024;
constexpr int32_t kSafeAlignment = 2048;

// Zero passes, and a null token counts as no match rather than an error.
bool IsNonNegativeNumber(const TVellumCssToken* t) {
  return t != nullptr && t->Kind == kCssNumber && t->Number >= 0;
}

bool ParseFlexBasis(const TVellumCssToken* t, TVellumCssLength& basis,
                    const TVellumUnitContext* units) {
  // Takes the same flags and keyword list as the flex-basis longhand in AddLengthProperty, so a
  // basis means the same whether it is written alone or inside flex.
  return ParseCssLength(t, kNonNegativeLengthOrPercentage, CssKeywordList<TVellumCssFlexBasis>(),
                        basis, units);
}

// Tokens that are not identifiers and words outside the list are skipped, not rejected, so the
// result is 0 both for "none" and for a list with no known word.
template <typename Tokens>
int32_t DecorationLineMask(const Tokens& tokens) {
  int32_t mask = 0;
  for (const TVellumCssToken* t : tokens) {
    if (t->Kind != kCssIdent) continue;
    const int position = ValueIndex(IdentText(t), "none;underline;overline;line-through", -1, ';');
    // Position 0 is "none" and -1 is an unknown word; neither sets a bit. The others shift down by
    // one: "underline line-through" has positions 1 and 3 and gives 1 | 4 = 5. Repeating a word
    // changes nothing.
    if (position > 0) mask |= 1 << (position - 1);
  }
  return mask;
}

}  // namespace

// Works on locals until the whole value has been accepted, so a bad token leaves the style as it
// was.
void TVellumStyle::AddListStyle(TVellumCssTokenSpan tokens, std::string_view base_url,
                                bool important) {
  TVellumCssListStyleType type = TVellumCssListStyleType::Disc;
  TVellumCssListStylePosition position = TVellumCssListStylePosition::Outside;
  std::string image;
  bool has_type = false, has_position = false, has_image = false;
  // Only counted in the loop, because what a "none" refers to depends on tokens that may come
  // after it.
  int nones = 0;
  for (const auto& token : tokens) {
    const TVellumCssToken* t = token.get();
    // Has to be tested before the type, whose enumeration has a None of its own that could
    // otherwise claim the word and leave the count short.
    if (IdentText(t) == "none") {
      ++nones;
    } else if (!has_type && ParseKeyword(t, type)) {
      has_type = true;
    } else if (!has_position && ParseKeyword(t, position)) {
      has_position = true;
    } else if (!has_image && ParseImageUrl(t, image)) {
      has_image = true;
    } else {
      // Also reached by a second type, position or image, since the has_ flags close each branch
      // after its first match.
      return;
    }
  }
  // "none" sets whichever of the type and the image is not given otherwise.
  if (nones == 1) {
    // Both parts are given, so the "none" has nothing left to apply to and the declaration is
    // dropped.
    if (has_type && has_image) return;
    // With a type present the "none" belongs to the image, whose empty string already says so:
    // "none square" keeps square. With only an image, or nothing else, the type becomes None.
    if (!has_type) type = TVellumCssListStyleType::None;
  } else if (nones == 2) {
    // Two take up both the type and the image, so neither may be given as well.
    if (has_type || has_image) return;
    type = TVellumCssListStyleType::None;
  } else if (nones > 2) {
    return;
  }
  // All four longhands are written even if the value names one: "square" also puts the position
  // back to outside and clears the image.
  SetProperty(vsid_list_style_type,
              TVellumPropertyValue::MakeKeyword(CssKeywordIndex(type), important));
  SetProperty(vsid_list_style_position,
              TVellumPropertyValue::MakeKeyword(CssKeywordIndex(position), important));
  SetProperty(vsid_list_style_image, TVellumPropertyValue::MakeString(std::move(image), important));
  SetProperty(vsid_list_style_image_baseurl,
              TVellumPropertyValue::MakeString(std::string(base_url), important));
}

// Reads the value strictly from left to right with i as the cursor: style, variant and weight,
// then size, an optional slash and line height, then the family. Nothing is stored before the last
// part has parsed. In "italic 12px/1.5 serif" the size is token 1, the slash token 2, the line
// height token 3, and the family starts at token 4.
void TVellumStyle::AddFont(TVellumCssTokenSpan tokens, bool important) {
  TVellumCssFontStyle style = TVellumCssFontStyle::Normal;
  TVellumCssFontVariant variant = TVellumCssFontVariant::Normal;
  TVellumCssLength weight =
      TVellumCssLength::Predefined(CssKeywordIndex(TVellumCssFontWeight::Normal));
  TVellumCssLength size = TVellumCssLength::Predefined(CssKeywordIndex(TVellumCssFontSize::Medium));
  // Index 0 of the one-word list "normal" used for the line height below.
  TVellumCssLength line_height = TVellumCssLength::Predefined(0);
  std::string family;
  const TVellumCssToken* only = tokens.size() == 1 ? tokens[0].get() : nullptr;
  if (only != nullptr && (only->Kind == kCssString || only->Kind == kCssIdent) &&
      InValueList(only->Text, "caption;icon;menu;message-box;small-caption;status-bar", ';')) {
    // The system font's keyword itself is stored as the family name.
    family = only->Text;  // a system font: the rest keep their defaults
  } else {
    size_t i = 0;
    // Advances i past the leading optional parts, so that it names the token where the size must
    // stand.
    ParseFontStyleVariantWeight(tokens, i, style, variant, weight);
    if (!ParseCssLength(TokenOrNil(tokens, static_cast<std::ptrdiff_t>(i)),
                        kNonNegativeLengthOrPercentage, kFontSizeKeywords, size, units_)) {
      return;
    }
    ++i;
    // TokenOrNil is used because i may already be past the end here, where indexing the span
    // directly would be out of bounds.
    if (DelimChar(TokenOrNil(tokens, static_cast<std::ptrdiff_t>(i))) == '/') {
      ++i;
      if (!ParseCssLength(TokenOrNil(tokens, static_cast<std::ptrdiff_t>(i)),
                          kLengthPercentageOrNumber, "normal", line_height, units_)) {
        return;
      }
      ++i;
    }
    if (!ParseFontFamily(tokens, i, family)) return;
  }
  // Parts left out are written with their defaults, so "12px serif" also undoes an earlier italic
  // or bold.
  SetProperty(vsid_font_style,
              TVellumPropertyValue::MakeKeyword(CssKeywordIndex(style), important));
  SetProperty(vsid_font_variant,
              TVellumPropertyValue::MakeKeyword(CssKeywordIndex(variant), important));
  SetProperty(vsid_font_weight, TVellumPropertyValue::MakeLength(weight, important));
  SetProperty(vsid_font_size, TVellumPropertyValue::MakeLength(size, important));
  SetProperty(vsid_line_height, TVellumPropertyValue::MakeLength(line_height, important));
  SetProperty(vsid_font_family, TVellumPropertyValue::MakeString(std::move(family), important));
}

void TVellumStyle::AddTextDecoration(TVellumCssTokenSpan tokens, bool important) {
  // Each part is stored as soon as it is recognised; the rest is the line.
  std::vector<const TVellumCssToken*> line;
  for (const auto& token : tokens) {
    const TVellumCssToken* t = token.get();
    TVellumWebColor color;
    TVellumCssLength thickness;
    TVellumCssTextDecorationStyle style{};
    // The order of the tests decides which part a token goes to: colour, thickness, style, and
    // whatever remains is left for the line.
    if (ParseDecorationColor(t, color)) {
      SetProperty(vsid_text_decoration_color, TVellumPropertyValue::MakeColor(color, important));
    } else if (ParseCssLength(t, kNonNegativeLengthOrPercentage, "auto;from-font", thickness,
                              units_)) {
      SetProperty(vsid_text_decoration_thickness,
                  TVellumPropertyValue::MakeLength(thickness, important));
    } else if (t->Kind == kCssIdent && ParseKeyword(t, style)) {
      SetProperty(vsid_text_decoration_style,
                  TVellumPropertyValue::MakeKeyword(CssKeywordIndex(style), important));
    } else {
      // Unknown words land here too and are passed over by DecorationLineMask, so "underline foo"
      // still gives mask 1.
      line.push_back(t);
    }
  }
  // Without this test a value such as "red" would store mask 0, which is what "none" gives.
  if (!line.empty()) {
    SetProperty(vsid_text_decoration_line,
                TVellumPropertyValue::MakeKeyword(DecorationLineMask(line), important));
  }
}

// Builds the same bit mask as the shorthand, so readers of the line property need not know which
// form set it.
void TVellumStyle::AddTextDecorationLine(TVellumCssTokenSpan tokens, bool important) {
  std::vector<const TVellumCssToken*> line;
  for (const auto& t : tokens) line.push_back(t.get());
  SetProperty(vsid_text_decoration_line,
              TVellumPropertyValue::MakeKeyword(DecorationLineMask(line), important));
}

void TVellumStyle::AddTextEmphasis(TVellumCssTokenSpan tokens, bool important) {
  // From the last token to the first, so that the first colour is stored last.
  std::string style;
  // The test comes before the decrement, so the body sees size - 1 down to 0 and an empty list
  // never enters it; an unsigned i could not be tested with >= 0.
  for (size_t i = tokens.size(); i-- > 0;) {
    const TVellumCssToken* t = tokens[i].get();
    TVellumWebColor color;
    if (ParseDecorationColor(t, color)) {
      SetProperty(vsid_text_emphasis_color, TVellumPropertyValue::MakeColor(color, important));
    } else {
      // Each word goes in front of those gathered so far, which restores the written order: for
      // "filled dot" the text is first "dot", then "filled dot".
      style = t->Text + (style.empty() ? "" : " ") + style;
    }
  }
  style = TrimChars(style, " \n\r\t\f");
  if (!style.empty())
    SetProperty(vsid_text_emphasis_style,
                TVellumPropertyValue::MakeString(std::move(style), important));
}

void TVellumStyle::AddTextEmphasisPosition(TVellumCssTokenSpan tokens, bool important) {
  // over is the top bit: position p sets bit (p - 1) mod 32.
  uint32_t mask = 0;
  for (const auto& t : tokens) {
    TVellumCssTextEmphasisPosition position{};
    if (t->Kind != kCssIdent || !ParseKeyword(t.get(), position)) continue;
    // Index 0 gives (0 + 31) % 32 = 31 and index 1 gives 32 % 32 = 0. Adding 31 instead of
    // subtracting 1 keeps the shift count from going negative, and the unsigned 1u allows a shift
    // into bit 31.
    mask |= 1u << ((CssKeywordIndex(position) + 31) % 32);
  }
  // With bit 31 set the stored integer is negative, so it has to be read bit by bit and not
  // compared as a quantity.
  SetProperty(vsid_text_emphasis_position,
              TVellumPropertyValue::MakeKeyword(static_cast<int32_t>(mask), important));
}

// Fills in grow, shrink and basis according to the number of tokens and stores all three only when
// the whole value fits one of the accepted forms.
void TVellumStyle::AddFlex(TVellumCssTokenSpan tokens, bool important) {
  float grow = 1, shrink = 1;
  // An omitted basis is 0px, not auto: "2" comes out as 2 1 0px.
  TVellumCssLength basis = TVellumCssLength::Make(0, TVellumCssUnits::cssUnitsPx);
  const auto at = [&](size_t i) { return tokens[i].get(); };
  switch (tokens.size()) {
    case 1: {
      const TVellumCssToken* t = at(0);
      const std::string keyword = IdentText(t);
      // Comes to 0 1 auto, as shrink keeps its starting value of 1.
      if (keyword == "initial") {
        grow = 0;
        basis = TVellumCssLength::Predefined(0);
      } else if (keyword == "auto") {
        basis = TVellumCssLength::Predefined(0);
      } else if (keyword == "none") {
        // Comes to 0 0 auto, an item that neither grows nor shrinks.
        grow = shrink = 0;
        basis = TVellumCssLength::Predefined(0);
      } else if (IsNonNegativeNumber(t)) {
        // Tested before the basis so that a bare "0" is a grow factor, giving 0 1 0px, and not a
        // zero length.
        grow = t->Number;
      } else if (!ParseFlexBasis(t, basis, units_)) {
        return;
      }
      break;
    }
    case 2:
      if (IsNonNegativeNumber(at(0))) {
        grow = at(0)->Number;
        // A second number is the shrink factor, anything else must be a basis: "2 3" gives 2 3
        // 0px, while "2 30%" gives 2 1 30%.
        if (IsNonNegativeNumber(at(1))) {
          shrink = at(1)->Number;
        } else if (!ParseFlexBasis(at(1), basis, units_)) {
          return;
        }
      } else if (ParseFlexBasis(at(0), basis, units_) && IsNonNegativeNumber(at(1))) {
        // The basis came first, so the number after it is grow: "30% 2" gives 2 1 30%.
        grow = at(1)->Number;
      } else {
        return;
      }
      break;
    case 3:
      if (IsNonNegativeNumber(at(0))) {
        // Grow and shrink have to stand next to each other, with the basis before or after the
        // pair; "1 30% 2" is dropped here.
        if (!IsNonNegativeNumber(at(1)) || !ParseFlexBasis(at(2), basis, units_)) return;
        grow = at(0)->Number;
        shrink = at(1)->Number;
      } else if (ParseFlexBasis(at(0), basis, units_) && IsNonNegativeNumber(at(1)) &&
                 IsNonNegativeNumber(at(2))) {
        grow = at(1)->Number;
        shrink = at(2)->Number;
      } else {
        return;
      }
      break;
    default:
      return;
  }
  SetProperty(vsid_flex_grow, TVellumPropertyValue::MakeNumber(grow, important));
  SetProperty(vsid_flex_shrink, TVellumPropertyValue::MakeNumber(shrink, important));
  SetProperty(vsid_flex_basis, TVellumPropertyValue::MakeLength(basis, important));
}

// Accepts the two keywords in either order, each at most once; a second direction matches no open
// branch and drops the declaration.
void TVellumStyle::AddFlexFlow(TVellumCssTokenSpan tokens, bool important) {
  TVellumCssFlexDirection direction = TVellumCssFlexDirection::Row;
  TVellumCssFlexWrap wrap = TVellumCssFlexWrap::Nowrap;
  bool has_direction = false, has_wrap = false;
  for (const auto& t : tokens) {
    if (!has_direction && ParseKeyword(t.get(), direction)) {
      has_direction = true;
    } else if (!has_wrap && ParseKeyword(t.get(), wrap)) {
      has_wrap = true;
    } else {
      return;
    }
  }
  // Both are written, so "column" alone also sets the wrap back to nowrap.
  SetProperty(vsid_flex_direction,
              TVellumPropertyValue::MakeKeyword(CssKeywordIndex(direction), important));
  SetProperty(vsid_flex_wrap, TVellumPropertyValue::MakeKeyword(CssKeywordIndex(wrap), important));
}

void TVellumStyle::AddGridLines(int32_t id, TVellumCssTokenSpan tokens, bool important) {
  const bool column = id == vsid_grid_column;
  const int32_t start_id = column ? vsid_grid_column_start : vsid_grid_row_start;
  const int32_t end_id = column ? vsid_grid_column_end : vsid_grid_row_end;
  size_t slash = 0;
  while (slash < tokens.size() && DelimChar(tokens[slash].get()) != '/') ++slash;
  if (slash < tokens.size()) {
    // Each side on its own: one may be stored while the other fails.
    if (slash > 0) AddProperty(start_id, tokens.first(slash), important, {});
    if (slash + 1 < tokens.size()) AddProperty(end_id, tokens.subspan(slash + 1), important, {});
    return;
  }
  AddProperty(start_id, tokens, important, {});
  // Predefined(0) is what AddGridLine stores for "auto".
  SetProperty(end_id, TVellumPropertyValue::MakeLength(TVellumCssLength::Predefined(0), important));
}

void TVellumStyle::AddGridTemplate(int32_t id, TVellumCssTokenSpan tokens, bool important) {
  if (tokens.size() == 1 && IdentText(tokens[0].get()) == "none") {
    // "none" is stored as a single length and real tracks as a length list, so readers have to
    // handle both kinds of value.
    SetProperty(id, TVellumPropertyValue::MakeLength(TVellumCssLength::Predefined(0), important));
    return;
  }
  // "auto" comes first here and in the one-word list for plain tracks, so Predefined(0) means auto
  // in either place.
  constexpr std::string_view kTrackKeywords = "auto;min-content;max-content";
  // A flat list in which a plain track takes one entry and a minmax() three. "100px minmax(50px,
  // auto)" becomes 100px, the marker, 50px, auto: four entries for two tracks, so the size is not
  // the track count.
  std::vector<TVellumCssLength> tracks;
  for (const auto& token : tokens) {
    const TVellumCssToken* t = token.get();
    if (t->Kind == kCssFunctionComponent && EqualsLowerAscii(t->Text, "minmax") &&
        !t->Children.empty()) {
      const TVellumCssTokenSpan args = t->Children;
      size_t comma = 0;
      while (comma < args.size() && args[comma]->Kind != ',') ++comma;
      // Rejects a missing minimum, a missing maximum and a missing comma; for the last, comma
      // equals args.size().
      if (comma == 0 || comma + 1 >= args.size()) return;
      TVellumCssLength min, max;
      if (!ParseCssLength(args[0].get(), kNonNegativeLengthOrPercentage, kTrackKeywords, min,
                          units_) ||
          !ParseCssLength(args[comma + 1].get(), kNonNegativeLengthOrPercentage, kTrackKeywords,
                          max, units_)) {
        return;
      }
      // The marker lies far above the indexes of the track keywords, so it cannot be mistaken for
      // one of them.
      tracks.push_back(TVellumCssLength::Predefined(kMinmaxMarker));
      tracks.push_back(min);
      tracks.push_back(max);
    } else {
      TVellumCssLength track;
      if (!ParseCssLength(t, kNonNegativeLengthOrPercentage, "auto", track, units_)) return;
      tracks.push_back(track);
    }
  }
  if (!tracks.empty())
    SetProperty(id, TVellumPropertyValue::MakeLengthList(std::move(tracks), important));
}

// Stores one integer: an index in kAlignmentKeywords, with a flag added for the two-word forms.
// Unrecognised pairs store nothing.
void TVellumStyle::AddAlignment(int32_t id, TVellumCssTokenSpan tokens, bool important) {
  if (tokens.empty() || tokens.size() > 2) return;
  for (const auto& t : tokens) {
    if (t->Kind != kCssIdent) return;
  }
  std::string first = IdentText(tokens[0].get());
  // Only align-items refuses "auto" here; the other properties that share this rule go on to the
  // keyword list.
  if (id == vsid_align_items && first == "auto") return;
  if (tokens.size() == 1) {
    const int index = ValueIndex(first, kAlignmentKeywords, -1, ';');
    if (index >= 0) SetProperty(id, TVellumPropertyValue::MakeKeyword(index, important));
    return;
  }
  std::string second = IdentText(tokens[1].get());
  // Turns "baseline first" into "first baseline", so that the test below needs to know only one
  // order.
  if (first == "baseline") {
    first = second;
    second = "baseline";
  }
  if (second == "baseline" && (first == "first" || first == "last")) {
    // "first baseline" is stored as 3 + 256 = 259 and "last baseline" as 3 + 512 = 515.
    SetProperty(id, TVellumPropertyValue::MakeKeyword(
                        3 + (first == "first" ? kFirstBaseline : kLastBaseline), important));
  } else if (InValueList(second, "center;start;end;self-start;self-end;flex-start;flex-end", ';') &&
             (first == "safe" || first == "unsafe")) {
    // The index is that of the position word, and safe or unsafe only adds its flag, so "safe
    // center" is the index of center plus 2048. The modifier must come first: "center safe" stores
    // nothing.
    const int index = ValueIndex(second, kAlignmentKeywords, -1, ';');
    SetProperty(id, TVellumPropertyValue::MakeKeyword(
                        index + (first == "safe" ? kSafeAlignment : kUnsafeAlignment), important));
  }
}

}  // namespace orvelle
