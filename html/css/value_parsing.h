#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "html/css/css_keywords.h"
#include "html/css/css_length.h"
#include "html/css/css_token.h"
#include "html/css/unit_context.h"
#include "html/css/web_color.h"
#include "security/runtime/enum_set.h"

namespace orvelle {

// The value grammars that turn component values into typed values. Each
// reports success as a bool and writes its result only on success unless
// said otherwise; none throws.

// The token at Index, nullptr outside the list.
const TVellumCssToken* TokenOrNil(TVellumCssTokenSpan tokens, std::ptrdiff_t index);
// The ident's lower-cased name (custom property names as written); empty for
// other tokens and nullptr.
std::string IdentText(const TVellumCssToken* token);
// The character of a delimiter token (codes 1-127); 0 otherwise.
char DelimChar(const TVellumCssToken* token);

// Base plus the position of the token's IdentText in the ";"-separated
// Keywords.
bool ParseKeywordIndex(const TVellumCssToken* token, std::string_view keywords, int32_t base,
                       int32_t& index);
// The keyword of the enumeration T (css_keywords.h) that the token names.
template <typename T>
bool ParseKeyword(const TVellumCssToken* token, T& keyword) {
  int32_t index = 0;
  if (!ParseKeywordIndex(token, CssKeywordList<T>(), 0, index)) return false;
  keyword = static_cast<T>(index);
  return true;
}

enum class CssPercentages : bool { No, Yes };

// An angle in degrees: deg, grad, rad, turn; a percentage (when allowed) of a
// full turn; the number 0.
bool ParseCssAngle(const TVellumCssToken* token, CssPercentages percentages, float& degrees);

// A hash, a colour name, currentcolor, or rgb()/rgba()/hsl()/hsla().
bool ParseCssColor(const TVellumCssToken* token, TVellumWebColor& color);
// The functional forms; Name is the lower-cased function name.
bool ParseColorFunction(std::string_view name, TVellumCssTokenSpan arguments,
                        TVellumWebColor& color);

// Accept flags of ParseCssLength, a set over these bits.
enum class TVellumLengthAccept : uint8_t {
  laDimensions,   // dimension tokens (and calc())
  laPercentages,  // percentage tokens (and calc())
  laNumbers,      // plain numbers, unit cssUnitsNone
  laIntegers,     // integer numbers only, unit cssUnitsNone
  laNonNegative,  // no negative values
};
using TVellumLengthAccepts = TEnumSet<TVellumLengthAccept, uint8_t>;
inline constexpr TVellumLengthAccepts kLengthDimensions{TVellumLengthAccept::laDimensions};
inline constexpr TVellumLengthAccepts kLengthPercentages{TVellumLengthAccept::laPercentages};
inline constexpr TVellumLengthAccepts kLengthNumbers{TVellumLengthAccept::laNumbers};
inline constexpr TVellumLengthAccepts kLengthIntegers{TVellumLengthAccept::laIntegers};
inline constexpr TVellumLengthAccepts kLengthNonNegative{TVellumLengthAccept::laNonNegative};
// The value grammars the properties use.
inline constexpr TVellumLengthAccepts kLengthOrPercentage = kLengthDimensions + kLengthPercentages;
inline constexpr TVellumLengthAccepts kLengthPercentageOrNumber =
    kLengthOrPercentage + kLengthNumbers;
inline constexpr TVellumLengthAccepts kNonNegativeLength = kLengthDimensions + kLengthNonNegative;
inline constexpr TVellumLengthAccepts kNonNegativeLengthOrPercentage =
    kLengthOrPercentage + kLengthNonNegative;
inline constexpr TVellumLengthAccepts kNonNegativeLengthPercentageOrNumber =
    kLengthPercentageOrNumber + kLengthNonNegative;

// A length by the accept flags, or a keyword of Keywords (";"-separated,
// empty for none) as a predefined length. calc() evaluates relative units
// only when Units is given.
bool ParseCssLength(const TVellumCssToken* token, TVellumLengthAccepts flags,
                    std::string_view keywords, TVellumCssLength& length,
                    const TVellumUnitContext* units = nullptr);
// The arguments of calc(): a px part and a percentage part.
bool ParseCalc(TVellumCssTokenSpan arguments, TVellumCssLength& length,
               const TVellumUnitContext* units = nullptr);

// A colour, or "auto"/"currentcolor" as the current colour.
bool ParseDecorationColor(const TVellumCssToken* token, TVellumWebColor& color);

// url(x), url("x") or src("x"), trimmed of blanks.
bool ParseUrlValue(const TVellumCssToken* token, std::string& url);
// "none" (an empty text) or a URL.
bool ParseImageUrl(const TVellumCssToken* token, std::string& url);

enum class CssConvertKeywords : bool { No, Yes };

// One or two position values from Index; Index advances past them. With
// Convert the keywords become percentages.
bool ParsePosition(TVellumCssTokenSpan tokens, size_t& index, TVellumCssLength& x,
                   CssConvertKeywords convert, TVellumCssLength& y);
bool ParseBackgroundSize(TVellumCssTokenSpan tokens, size_t& index, TVellumCssSize& size);
bool ParsePositionAndSize(TVellumCssTokenSpan tokens, size_t& index, TVellumCssLength& x,
                          TVellumCssLength& y, TVellumCssSize& size);

// A border width (thin, medium and thick as 1, 3 and 5 px).
bool ParseBorderWidth(const TVellumCssToken* token, TVellumCssLength& width);
// Width, style and colour in any order, each at most once; defaults 3px,
// none and the current colour.
bool ParseBorderSide(TVellumCssTokenSpan tokens, TVellumCssLength& width, int32_t& style,
                     TVellumWebColor& color);

bool ParseLengthPair(TVellumCssTokenSpan tokens, TVellumLengthAccepts flags, TVellumCssLength& x,
                     TVellumCssLength& y, const TVellumUnitContext* units = nullptr);

// One to four values into Out; the count, 0 for failure.
int ParseLengthList(TVellumCssTokenSpan tokens, TVellumLengthAccepts flags,
                    std::string_view keywords, TVellumCssLength (&out)[4],
                    const TVellumUnitContext* units = nullptr);
int ParseKeywordList(TVellumCssTokenSpan tokens, std::string_view keywords, int32_t (&out)[4]);
int ParseColorList(TVellumCssTokenSpan tokens, TVellumWebColor (&out)[4]);
int ParseBorderWidthList(TVellumCssTokenSpan tokens, TVellumCssLength (&out)[4]);

bool ParseFontWeight(const TVellumCssToken* token, TVellumCssLength& weight);
// Up to three leading style, variant and weight tokens; true when one was read.
bool ParseFontStyleVariantWeight(TVellumCssTokenSpan tokens, size_t& index,
                                 TVellumCssFontStyle& style, TVellumCssFontVariant& variant,
                                 TVellumCssLength& weight);
bool IsFamilyIdent(const TVellumCssToken* token);
// The family list from Start joined by "," ("Segoe UI,Arial,sans-serif").
bool ParseFontFamily(TVellumCssTokenSpan tokens, size_t start, std::string& family);

// A value rounded to an integer, halves to even, clamped to the 32-bit range.
int32_t RoundToInt32(double value);

}  // namespace orvelle
