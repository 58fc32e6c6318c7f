// Which properties the style system accepts and how each one's value is
// parsed and stored.

#include <algorithm>

#include "html/css/css_token_list.h"
#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/css/style.h"
#include "html/css/value_parsing.h"

namespace orvelle {
namespace {

// An empty value and one of several tokens both give null, so a rule for a single value never
// takes the first of several by mistake.
const TVellumCssToken* OnlyToken(TVellumCssTokenSpan tokens) {
  return tokens.size() == 1 ? tokens[0].get() : nullptr;
}

// Goes by the token's number type and not by its value, so a number not typed as an integer is
// refused even if its value is whole.
bool IsIntegerNumber(const TVellumCssToken* t) {
  return t != nullptr && t->Kind == kCssNumber && t->NumberType == TVellumCssNumberType::Integer;
}

}  // namespace

// The common path for single lengths. A value that does not parse stores nothing, so whatever an
// earlier declaration set stays in place.
void TVellumStyle::AddLength(int32_t id, const TVellumCssToken* token, TVellumLengthAccepts flags,
                             std::string_view keywords, bool important) {
  TVellumCssLength length;
  if (ParseCssLength(token, flags, keywords, length, units_)) {
    SetProperty(id, TVellumPropertyValue::MakeLength(length, important));
  }
}

// first_id names the first of four longhands, the top side or the top left corner; the other three
// are reached from it in SetBoxLengths.
void TVellumStyle::AddBoxLengths(int32_t first_id, TVellumCssTokenSpan tokens,
                                 TVellumLengthAccepts flags, std::string_view keywords,
                                 bool important) {
  TVellumCssLength lengths[4];
  // n is the number of values written, and 0 means the list did not parse. It is passed on because
  // the same array serves one to four values, and the count decides which side gets which.
  if (const int n = ParseLengthList(tokens, flags, keywords, lengths, units_)) {
    SetBoxLengths(first_id, lengths, n, important);
  }
}

// Both longhands are stored or neither, so a half-valid pair cannot mix with an older value.
void TVellumStyle::AddLengthPair(int32_t first_id, int32_t second_id, TVellumCssTokenSpan tokens,
                                 TVellumLengthAccepts flags, bool important) {
  TVellumCssLength first, second;
  if (ParseLengthPair(tokens, flags, first, second, units_)) {
    SetProperty(first_id, TVellumPropertyValue::MakeLength(first, important));
    SetProperty(second_id, TVellumPropertyValue::MakeLength(second, important));
  }
}

void TVellumStyle::AddGridLine(int32_t id, TVellumCssTokenSpan tokens, bool important) {
  const TVellumCssToken* token = OnlyToken(tokens);
  // For "span 2" there is no single token, so this runs with null and must give no match for the
  // last branch to be reached.
  if (IdentText(token) == "auto") {
    SetProperty(id, TVellumPropertyValue::MakeLength(TVellumCssLength::Predefined(0), important));
  } else if (IsIntegerNumber(token) && token->Number > 0) {
    // The test for more than zero keeps a written negative number from being stored and then read
    // as a span.
    SetProperty(
        id, TVellumPropertyValue::MakeLength(
                TVellumCssLength::Make(token->Number, TVellumCssUnits::cssUnitsNone), important));
  } else if (tokens.size() == 2 && IdentText(tokens[0].get()) == "span" &&
             IsIntegerNumber(tokens[1].get()) && tokens[1]->Number > 0) {
    // A negative line number is a span.
    SetProperty(id, TVellumPropertyValue::MakeLength(
                        TVellumCssLength::Make(-tokens[1]->Number, TVellumCssUnits::cssUnitsNone),
                        important));
  }
}

// Offers the property to each group in turn. A group returns true when the id is its own, even if
// the value was invalid and nothing was stored, so a bad value ends the search instead of falling
// through to the custom properties. Groups that take one token get null when the value has
// several.
void TVellumStyle::Dispatch(int32_t id, TVellumCssTokenSpan tokens, bool important,
                            std::string_view base_url) {
  // word-wrap is the legacy name of overflow-wrap (CSS Text 3 §5.5).
  if (id == vsid_word_wrap) id = vsid_overflow_wrap;
  const TVellumCssToken* token = OnlyToken(tokens);
  // The kinds most declarations are of come first.
  if (AddKeywordProperty(id, token, important) || AddLengthProperty(id, token, important) ||
      AddColorProperty(id, token, important) || AddBoxSides(id, tokens, important) ||
      AddWithOwnGrammar(id, tokens, base_url, important) ||
      AddTextProperty(id, tokens, base_url, important) || AddNumberProperty(id, token, important) ||
      AddValuePair(id, tokens, important) || IsSetThroughShorthandOnly(id)) {
    // Also the end for a longhand that only shorthands may set: it is recognised, and its value is
    // dropped.
    return;
  }
  // Only ids that no group claimed get here; AddCustomProperty then keeps those whose names start
  // with two dashes.
  AddCustomProperty(id, tokens, important);
}

// A property whose value is one keyword of its list (CSS Values 3 §3.1).
bool TVellumStyle::AddKeywordProperty(int32_t id, const TVellumCssToken* token, bool important) {
  // An id added to these cases also needs a keyword list from KeywordListOf, because the stored
  // index only has meaning within that list.
  switch (id) {
    case vsid_display:
    case vsid_visibility:
    case vsid_position:
    case vsid_float:
    case vsid_clear:
    case vsid_appearance:
    case vsid_box_sizing:
    case vsid_overflow:
    case vsid_text_align:
    case vsid_vertical_align:
    case vsid_text_transform:
    case vsid_white_space:
    case vsid_font_style:
    case vsid_font_variant:
    case vsid_text_decoration_style:
    case vsid_list_style_type:
    case vsid_list_style_position:
    case vsid_border_top_style:
    case vsid_border_right_style:
    case vsid_border_bottom_style:
    case vsid_border_left_style:
    case vsid_border_collapse:
    case vsid_flex_direction:
    case vsid_flex_wrap:
    case vsid_justify_content:
    case vsid_align_content:
    case vsid_caption_side:
    case vsid_overflow_wrap: {
      int32_t index;
      if (ParseKeywordIndex(token, KeywordListOf(id), 0, index)) {
        SetProperty(id, TVellumPropertyValue::MakeKeyword(index, important));
      }
      // True even when the keyword is unknown, which tells Dispatch that the property is dealt
      // with.
      return true;
    }
    default:
      return false;
  }
}

// A property whose value is one length, percentage or number, or one of a
// few keywords stored as a length (CSS Values 3 §4, §5).
bool TVellumStyle::AddLengthProperty(int32_t id, const TVellumCssToken* token, bool important) {
  switch (id) {
    case vsid_z_index:
      // Integers only, with "auto" kept apart as a predefined length, so that it differs from a
      // written 0.
      AddLength(id, token, kLengthIntegers, "auto", important);
      return true;
    case vsid_text_indent:
      // The empty keyword list means that no word is accepted; negative indents are allowed.
      AddLength(id, token, kLengthOrPercentage, {}, important);
      return true;
    case vsid_padding_top:
    case vsid_padding_right:
    case vsid_padding_bottom:
    case vsid_padding_left:
      // Padding differs from the margins below in refusing both negative values and "auto".
      AddLength(id, token, kNonNegativeLengthOrPercentage, {}, important);
      return true;
    case vsid_top:
    case vsid_right:
    case vsid_bottom:
    case vsid_left:
    case vsid_margin_top:
    case vsid_margin_right:
    case vsid_margin_bottom:
    case vsid_margin_left:
      // Offsets and margins may be negative.
      AddLength(id, token, kLengthOrPercentage, "auto", important);
      return true;
    case vsid_width:
    case vsid_height:
    case vsid_min_width:
    case vsid_min_height:
      AddLength(id, token, kNonNegativeLengthOrPercentage, "auto", important);
      return true;
    case vsid_max_width:
    case vsid_max_height:
      // The limit's keyword is "none" where the sizes above have "auto". Each is the first word of
      // its own list, so a predefined length can be understood only together with its property.
      AddLength(id, token, kNonNegativeLengthOrPercentage, "none", important);
      return true;
    case vsid_line_height:
      // A bare number is accepted besides lengths and percentages.
      AddLength(id, token, kNonNegativeLengthPercentageOrNumber, "normal", important);
      return true;
    case vsid_font_size:
      // The same keyword table as in AddFont, so a size keyword has the same index whether it
      // comes from font-size or from font.
      AddLength(id, token, kNonNegativeLengthOrPercentage, kFontSizeKeywords, important);
      return true;
    case vsid_text_decoration_thickness:
      AddLength(id, token, kNonNegativeLengthOrPercentage, "auto;from-font", important);
      return true;
    case vsid_flex_basis:
      AddLength(id, token, kNonNegativeLengthOrPercentage, CssKeywordList<TVellumCssFlexBasis>(),
                important);
      return true;
    case vsid_row_gap:
    case vsid_column_gap:
      // The flags and keyword match those of the gap shorthand in AddValuePair, so the two ways of
      // setting a gap agree.
      AddLength(id, token, kNonNegativeLengthOrPercentage, "normal", important);
      return true;
    case vsid_border_top_width:
    case vsid_border_right_width:
    case vsid_border_bottom_width:
    case vsid_border_left_width: {
      TVellumCssLength length;
      if (ParseBorderWidth(token, length))
        SetProperty(id, TVellumPropertyValue::MakeLength(length, important));
      return true;
    }
    case vsid_font_weight: {
      // The weight is held as a length, as in AddFont, so keywords and numbers share one kind of
      // value.
      TVellumCssLength weight;
      if (ParseFontWeight(token, weight))
        SetProperty(id, TVellumPropertyValue::MakeLength(weight, important));
      return true;
    }
    default:
      return false;
  }
}

// A property whose value is one colour (CSS Color 3 §4).
bool TVellumStyle::AddColorProperty(int32_t id, const TVellumCssToken* token, bool important) {
  switch (id) {
    case vsid_color:
      // currentcolor on color itself means the parent's colour.
      if (IdentText(token) == "currentcolor") {
        // Stored as inheritance because the property cannot refer to its own value; the other
        // colour properties do not take this path.
        SetInherit(id, important);
        return true;
      }
      // Any other value of color is parsed like the colours below.
      [[fallthrough]];
    case vsid_background_color:
    case vsid_border_top_color:
    case vsid_border_right_color:
    case vsid_border_bottom_color:
    case vsid_border_left_color: {
      TVellumWebColor color;
      if (ParseCssColor(token, color))
        SetProperty(id, TVellumPropertyValue::MakeColor(color, important));
      return true;
    }
    case vsid_text_decoration_color:
    case vsid_text_emphasis_color: {
      TVellumWebColor color;
      // The same parser as in AddTextDecoration and AddTextEmphasis, so the longhands accept the
      // colours that their shorthands do.
      if (ParseDecorationColor(token, color))
        SetProperty(id, TVellumPropertyValue::MakeColor(color, important));
      return true;
    }
    default:
      return false;
  }
}

// A shorthand of one to four values for the top, right, bottom and left
// sides (CSS 2.1 §8.3 margin, §8.4 padding, §8.5 border width, style and
// colour; the radii of every corner alike).
bool TVellumStyle::AddBoxSides(int32_t id, TVellumCssTokenSpan tokens, bool important) {
  switch (id) {
    case vsid_margin:
      // The only one of these length shorthands that takes "auto" and negative values.
      AddBoxLengths(vsid_margin_top, tokens, kLengthOrPercentage, "auto", important);
      return true;
    case vsid_padding:
      AddBoxLengths(vsid_padding_top, tokens, kNonNegativeLengthOrPercentage, {}, important);
      return true;
    case vsid_border_radius_x:
      // For radii the four values start at the top left corner, not at the top side.
      AddBoxLengths(vsid_border_top_left_radius_x, tokens, kNonNegativeLengthOrPercentage, {},
                    important);
      return true;
    case vsid_border_radius_y:
      AddBoxLengths(vsid_border_top_left_radius_y, tokens, kNonNegativeLengthOrPercentage, {},
                    important);
      return true;
    case vsid_border_width: {
      TVellumCssLength widths[4];
      // A count of 0 means that the list did not parse, and then none of the four sides changes.
      if (const int n = ParseBorderWidthList(tokens, widths)) {
        SetBoxLengths(vsid_border_top_width, widths, n, important);
      }
      return true;
    }
    case vsid_border_style: {
      int32_t styles[4];
      // Keyword indexes from kBorderStyleKeywords, one for each value written; SetBoxKeywords
      // spreads them over the four sides.
      if (const int n = ParseKeywordList(tokens, kBorderStyleKeywords, styles)) {
        SetBoxKeywords(vsid_border_top_style, styles, n, important);
      }
      return true;
    }
    case vsid_border_color: {
      TVellumWebColor colors[4];
      // One invalid colour is enough to leave all four sides alone if the list fails as a whole
      // and gives 0.
      if (const int n = ParseColorList(tokens, colors)) {
        SetBoxColors(vsid_border_top_color, colors, n, important);
      }
      return true;
    }
    default:
      return false;
  }
}

// A property of two lengths stored as two longhands: a corner's radii, the
// border spacing, and the row and column gaps.
bool TVellumStyle::AddValuePair(int32_t id, TVellumCssTokenSpan tokens, bool important) {
  switch (id) {
    case vsid_border_top_left_radius:
    case vsid_border_top_right_radius:
    case vsid_border_bottom_right_radius:
    case vsid_border_bottom_left_radius: {
      // The longhand names are built from the shorthand's: "border-top-left-radius" leads to the
      // same name with "-x" and with "-y". This way one rule serves all four corners, as long as
      // the longhands keep that naming.
      const std::string& name = StringIdName(id);
      AddLengthPair(InternStringId(name + "-x"), InternStringId(name + "-y"), tokens,
                    kNonNegativeLengthOrPercentage, important);
      return true;
    }
    case vsid_border_spacing:
      // Unlike the radii, the spacing takes no percentages.
      AddLengthPair(vsid__vellum_border_spacing_x, vsid__vellum_border_spacing_y, tokens,
                    kNonNegativeLength, important);
      return true;
    case vsid_gap: {
      TVellumCssLength gaps[4];
      if (const int n =
              ParseLengthList(tokens, kNonNegativeLengthOrPercentage, "normal", gaps, units_)) {
        // The first value is the row gap. The second, if there is one, is the column gap: "10px
        // 20px" gives 10px for rows and 20px for columns.
        SetProperty(vsid_row_gap, TVellumPropertyValue::MakeLength(gaps[0], important));
        // With a single value n is 1 and gaps[0] serves both, so "10px" sets rows and columns
        // alike.
        SetProperty(vsid_column_gap,
                    TVellumPropertyValue::MakeLength(gaps[n > 1 ? 1 : 0], important));
      }
      return true;
    }
    default:
      return false;
  }
}

// A property with a grammar of its own, parsed by its own rule (most of
// them shorthands).
bool TVellumStyle::AddWithOwnGrammar(int32_t id, TVellumCssTokenSpan tokens,
                                     std::string_view base_url, bool important) {
  // Only passes the value on; each rule decides for itself whether to store anything. The base URL
  // goes just to the rules that may meet an image: background, background-image and list-style.
  switch (id) {
    case vsid_background:
      AddBackground(tokens, base_url, important);
      return true;
    case vsid_background_image:
      AddBackgroundImage(tokens, base_url, important);
      return true;
    case vsid_background_position:
      AddBackgroundPosition(tokens, important);
      return true;
    case vsid_background_size:
      AddBackgroundSize(tokens, important);
      return true;
    case vsid_background_repeat:
    case vsid_background_attachment:
    case vsid_background_origin:
    case vsid_background_clip:
      // The id goes along because one rule serves four longhands.
      AddBackgroundKeywords(id, tokens, important);
      return true;
    case vsid_border:
      AddBorder(tokens, important);
      return true;
    case vsid_border_top:
    case vsid_border_right:
    case vsid_border_bottom:
    case vsid_border_left:
      AddBorderSide(id, tokens, important);
      return true;
    case vsid_border_radius:
      AddBorderRadius(tokens, important);
      return true;
    case vsid_list_style:
      AddListStyle(tokens, base_url, important);
      return true;
    case vsid_font:
      AddFont(tokens, important);
      return true;
    case vsid_text_decoration:
      AddTextDecoration(tokens, important);
      return true;
    case vsid_text_decoration_line:
      AddTextDecorationLine(tokens, important);
      return true;
    case vsid_text_emphasis:
      AddTextEmphasis(tokens, important);
      return true;
    case vsid_text_emphasis_position:
      AddTextEmphasisPosition(tokens, important);
      return true;
    case vsid_flex:
      AddFlex(tokens, important);
      return true;
    case vsid_flex_flow:
      AddFlexFlow(tokens, important);
      return true;
    case vsid_align_items:
    case vsid_align_self:
    case vsid_justify_items:
    case vsid_justify_self:
      // The id is needed beyond storing the value, since AddAlignment refuses "auto" for
      // align-items alone.
      AddAlignment(id, tokens, important);
      return true;
    case vsid_grid_template_columns:
    case vsid_grid_template_rows:
      AddGridTemplate(id, tokens, important);
      return true;
    case vsid_grid_column:
    case vsid_grid_row:
      // Splits the value at the slash and declares the start and end longhands, whose cases follow
      // below.
      AddGridLines(id, tokens, important);
      return true;
    case vsid_grid_column_start:
    case vsid_grid_column_end:
    case vsid_grid_row_start:
    case vsid_grid_row_end:
      AddGridLine(id, tokens, important);
      return true;
    default:
      return false;
  }
}

// A property whose value is one number (CSS Values 3 §4.2, §4.1 for
// integers).
bool TVellumStyle::AddNumberProperty(int32_t id, const TVellumCssToken* token, bool important) {
  switch (id) {
    case vsid_flex_grow:
    case vsid_flex_shrink:
      // Negative factors are ignored, and zero is valid; AddFlex applies the same limits to its
      // numbers.
      if (token != nullptr && token->Kind == kCssNumber && token->Number >= 0) {
        SetProperty(id, TVellumPropertyValue::MakeNumber(token->Number, important));
      }
      return true;
    case vsid_opacity:
      if (token != nullptr && token->Kind == kCssNumber) {
        // Values out of range are clamped and not rejected: 1.5 is stored as 1 and -0.2 as 0.
        SetProperty(
            id, TVellumPropertyValue::MakeNumber(std::clamp(token->Number, 0.0f, 1.0f), important));
      }
      return true;
    case vsid_order:
      if (IsIntegerNumber(token)) {
        // The integer uses the keyword kind of value as plain storage. It is not an index in any
        // list, and it may be negative.
        SetProperty(id, TVellumPropertyValue::MakeKeyword(RoundToInt32(token->Number), important));
      }
      return true;
    default:
      return false;
  }
}

// A property kept as text: a URL, names, or its tokens as they stand.
bool TVellumStyle::AddTextProperty(int32_t id, TVellumCssTokenSpan tokens,
                                   std::string_view base_url, bool important) {
  switch (id) {
    case vsid_list_style_image: {
      std::string url;
      // The URL and its base are written together or not at all, so a stored image is never paired
      // with the base of another declaration.
      if (ParseImageUrl(OnlyToken(tokens), url)) {
        SetProperty(vsid_list_style_image,
                    TVellumPropertyValue::MakeString(std::move(url), important));
        SetProperty(vsid_list_style_image_baseurl,
                    TVellumPropertyValue::MakeString(std::string(base_url), important));
      }
      return true;
    }
    case vsid_counter_reset:
    case vsid_counter_increment: {
      std::vector<std::string> list;
      // Every token becomes a string of its own, in order: "a 2 b" is kept as "a", "2" and "b".
      // Whoever reads the list has to pair the names with their numbers.
      for (const auto& t : tokens) list.push_back(t->AsText(CssSpaces::No));
      SetProperty(id, TVellumPropertyValue::MakeStringList(std::move(list), important));
      return true;
    }
    case vsid_font_family: {
      std::string family;
      // Starts at token 0, as the whole value is the family; AddFont calls the same parser from
      // the token after the size or line height.
      if (ParseFontFamily(tokens, 0, family)) {
        SetProperty(id, TVellumPropertyValue::MakeString(std::move(family), important));
      }
      return true;
    }
    case vsid_text_emphasis_style:
    case vsid_content:
    case vsid_cursor:
      // The whole value, from the first token to the last, is kept as text with spaces between the
      // parts. No grammar is checked at this point, so the reader has to parse it.
      SetProperty(id, TVellumPropertyValue::MakeString(TokensToText(tokens, 0, -1, CssSpaces::Yes),
                                                       important));
      return true;
    default:
      return false;
  }
}

// The longhands that only their shorthands set.
bool TVellumStyle::IsSetThroughShorthandOnly(int32_t id) {
  // These ids are filled in by other rules, such as AddLengthPair for the corner radii and the
  // border spacing, and AddListStyle for the image's base URL. Returning true makes Dispatch
  // ignore a direct declaration of them. A new helper longhand of this kind belongs in the list.
  switch (id) {
    case vsid_background_image_baseurl:
    case vsid_background_position_x:
    case vsid_background_position_y:
    case vsid_background_gradient:
    case vsid__vellum_border_spacing_x:
    case vsid__vellum_border_spacing_y:
    case vsid_border_top_left_radius_x:
    case vsid_border_top_right_radius_x:
    case vsid_border_bottom_right_radius_x:
    case vsid_border_bottom_left_radius_x:
    case vsid_border_top_left_radius_y:
    case vsid_border_top_right_radius_y:
    case vsid_border_bottom_right_radius_y:
    case vsid_border_bottom_left_radius_y:
    case vsid_list_style_image_baseurl:
      return true;
    default:
      return false;
  }
}

// A custom property keeps its tokens, also an empty value (CSS Custom
// Properties for Cascading Variables 1 §2).
void TVellumStyle::AddCustomProperty(int32_t id, TVellumCssTokenSpan tokens, bool important) {
  const std::string& name = StringIdName(id);
  // At least three characters are needed, so a bare "--" is no custom property. The empty value is
  // accepted before IsValidValueTokens is asked, which lets a declaration with nothing after the
  // colon be kept.
  if (name.size() >= 3 && name[0] == '-' && name[1] == '-' &&
      (tokens.empty() || IsValidValueTokens(tokens, 0))) {
    // The span only refers to the caller's tokens, so the style stores a copy that it owns and
    // that can outlive them.
    TVellumCssTokenList copy;
    CopyTokens(tokens, copy);
    SetProperty(id, TVellumPropertyValue::MakeTokens(std::move(copy), important, false));
  }
}

}  // namespace orvelle
