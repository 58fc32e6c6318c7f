#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "html/css/css_length.h"
#include "html/css/css_token.h"
#include "html/css/web_color.h"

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

enum class CssPercentages : bool { No, Yes };

// An angle in degrees: deg, grad, rad, turn; a percentage (when allowed) of a
// full turn; the number 0.
bool ParseCssAngle(const TVellumCssToken* token, CssPercentages percentages, float& degrees);

// A hash, a colour name, currentcolor, or rgb()/rgba()/hsl()/hsla().
bool ParseCssColor(const TVellumCssToken* token, TVellumWebColor& color);
// The functional forms; Name is the lower-cased function name.
bool ParseColorFunction(std::string_view name, TVellumCssTokenSpan arguments,
                        TVellumWebColor& color);

}  // namespace orvelle
