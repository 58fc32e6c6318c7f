/*
 * Turns the component-value tokens of a CSS declaration into typed values: colors, angles,
 * lengths, positions, sizes, border parts and font parts. Single-token parsers take a token that
 * may be null and return false when it doesn't fit; the list parsers are built from them and
 * either demand that the whole span fits or move an index past what they took. A failed parse is
 * an ordinary result, which lets callers try one reading of a token after another. Lengths meet in
 * ParseCssLength, which hands calc() to a small recursive parser that reduces it to a px part and
 * a percentage part.
 */
#include "html/css/value_parsing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "html/base/text_helpers.h"
#include "html/css/css_token_list.h"
#include "html/css/property_table.h"

namespace orvelle {

// The index is signed and checked at both ends, so callers can probe the token after the current
// one without testing the size first; outside the span they get null, which the parsers here
// refuse.
const TVellumCssToken* TokenOrNil(TVellumCssTokenSpan tokens, std::ptrdiff_t index) {
  if (index < 0 || static_cast<size_t>(index) >= tokens.size()) return nullptr;
  return tokens[static_cast<size_t>(index)].get();
}

// Null gives an empty string, so a comparison with a keyword simply fails.
std::string IdentText(const TVellumCssToken* token) {
  return token != nullptr ? token->IdentName() : std::string();
}

// Kinds 1 to 127 are the character codes of single-character tokens such as '/' or '+'. Bracket
// blocks have negative kinds and give 0, which matches no operator.
char DelimChar(const TVellumCssToken* token) {
  if (token == nullptr || token->Kind < 1 || token->Kind > 127) return 0;
  return static_cast<char>(token->Kind);
}

// Base shifts the position found in the ";" separated list: "medium" in "thin;medium;thick" with
// base 1 gives 2. Index is left alone on failure, so a default stored there survives.
bool ParseKeywordIndex(const TVellumCssToken* token, std::string_view keywords, int32_t base,
                       int32_t& index) {
  if (token == nullptr) return false;
  const int position = ValueIndex(IdentText(token), keywords, -1, ';');
  if (position < 0) return false;
  index = base + position;
  return true;
}

// Percentages count as parts of a full turn, 25% being 90 degrees, but only when the caller allows
// them. Degrees is written only on success.
bool ParseCssAngle(const TVellumCssToken* token, CssPercentages percentages, float& degrees) {
  if (token == nullptr) return false;
  if (token->Kind == kCssPercentage && percentages == CssPercentages::Yes) {
    degrees = token->Number / 100.0f * 360.0f;
    return true;
  }
  if (token->Kind == kCssDimension) {
    const std::string unit = LowerCaseAscii(token->Text);
    const double v = token->Number;
    double d;
    if (unit == "deg") {
      d = v;
    } else if (unit == "grad") {
      // 400 grad make a turn, so 100grad is 90 degrees.
      d = v * 0.9;
    } else if (unit == "rad") {
      d = v * 180.0 / std::numbers::pi;
    } else if (unit == "turn") {
      d = v * 360.0;
    } else {
      return false;
    }
    degrees = static_cast<float>(d);
    return true;
  }
  // Zero is the one number accepted without a unit; a bare 90 fails.
  if (token->Kind == kCssNumber && token->Number == 0) {
    degrees = 0;
    return true;
  }
  return false;
}

namespace {

// The clamp must come before the cast, since converting an out-of-range double to uint8_t is
// undefined. 300 becomes 255, and 127.5 becomes 128.
uint8_t RoundChannel(double v) {
  // Clamped, then to the nearest integer with halves to even.
  return static_cast<uint8_t>(std::nearbyint(std::clamp(v, 0.0, 255.0)));
}

}  // namespace

// Separators are skipped wherever they stand, so "1, 2, 3, 0.5" and "1 2 3 / 50%" fill the same
// four slots. Name must already be in lower case, as it is compared directly, and color is written
// only when the whole list fits.
bool ParseColorFunction(std::string_view name, TVellumCssTokenSpan arguments,
                        TVellumWebColor& color) {
  const bool hsl = name == "hsl" || name == "hsla";
  // Three channels, then alpha on the same 0 to 255 scale; alpha starts at 255, so a color with
  // three components is opaque.
  double c[4] = {0, 0, 0, 255};
  int count = 0;
  for (const auto& arg : arguments) {
    const TVellumCssToken* t = arg.get();
    if (t->Kind == kCssWhitespace || t->Kind == ',' || t->Kind == '/') continue;
    // A fifth component fails here, before it could be written past the end of the array.
    if (count == 4) return false;
    const double v = t->Number;
    if (t->Kind == kCssNumber || t->Kind == kCssPercentage) {
      const bool percent = t->Kind == kCssPercentage;
      if (count == 3) {
        // Alpha 0.5 and 50% both become 127.5, which is rounded to 128 at the end.
        c[3] = std::clamp(percent ? v / 100.0 * 255.0 : v * 255.0, 0.0, 255.0);
      } else if (hsl) {
        // The percent sign makes no difference here: 50 and 50% are both stored as 50. Range
        // limits are applied to the converted RGB channels instead.
        c[count] = v;
      } else {
        c[count] = std::clamp(percent ? v / 100.0 * 255.0 : v, 0.0, 255.0);
      }
    } else if (hsl && count == 0 && t->Kind == kCssDimension) {
      // A hue with a unit is an angle: 0.5turn is 180 degrees.
      float degrees = 0;
      if (!ParseCssAngle(t, CssPercentages::No, degrees)) return false;
      c[0] = degrees;
    } else {
      return false;
    }
    ++count;
  }
  if (count < 3) return false;
  if (hsl) {
    double r, g, b;
    HslToRgb(c[0], c[1], c[2], r, g, b);
    // HslToRgb yields fractions of 1, hence the factor 255; c[3] is on the 0 to 255 scale already.
    color = TVellumWebColor::Create(RoundChannel(r * 255.0), RoundChannel(g * 255.0),
                                    RoundChannel(b * 255.0), RoundChannel(c[3]));
  } else {
    color = TVellumWebColor::Create(RoundChannel(c[0]), RoundChannel(c[1]), RoundChannel(c[2]),
                                    RoundChannel(c[3]));
  }
  return true;
}

// Hex notation, names and color functions arrive as three different token kinds. "currentcolor" is
// handled apart from the name lookup, because it gives a marker and not fixed channels.
bool ParseCssColor(const TVellumCssToken* token, TVellumWebColor& color) {
  if (token == nullptr) return false;
  switch (token->Kind) {
    case kCssHash:
      return ParseHexColor("#" + token->Text, color);
    case kCssIdent: {
      const std::string name = IdentText(token);
      if (name == "currentcolor") {
        color = TVellumWebColor::CurrentColor();
        return true;
      }
      return ParseColorName(name, color);
    }
    case kCssFunctionComponent: {
      const std::string name = LowerCaseAscii(token->Text);
      if ((name == "rgb" || name == "rgba" || name == "hsl" || name == "hsla") &&
          !token->Children.empty()) {
        return ParseColorFunction(name, token->Children, color);
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace orvelle

namespace orvelle {
namespace {

// ParseCssLength casts the position in this list plus one to TVellumCssUnits, so the order must
// follow that enum: "px" is at position 8 and becomes value 9. An entry added or moved here needs
// the same change there.
constexpr std::string_view kUnitTable = "%;in;cm;mm;em;ex;pt;pc;px;vw;vh;vmin;vmax;rem;ch;fr";
constexpr std::string_view kPositionKeywords = "left;right;top;bottom;center";
// Positions in kPositionKeywords; the percentage table in ParsePosition is indexed by them too, so
// the three must change together.
constexpr int32_t kPosLeft = 0, kPosRight = 1, kPosTop = 2, kPosBottom = 3, kPosCenter = 4;

// The test for a keyword comes first, because a number or dimension has no keyword index to
// compare.
bool IsKeywordLength(const TVellumCssLength& l, int32_t a, int32_t b) {
  return l.IsPredefined() && (l.PredefIndex() == a || l.PredefIndex() == b);
}

// A (px, percentage) pair of calc().
struct CalcValue {
  // A bare number is kept here as well, so the factor of a product and the divisor of a quotient
  // are read from this field.
  double px = 0;
  double percent = 0;
};

// Recursive descent with one method per precedence level: Sum calls Product, Product calls Factor,
// and Factor reads an operand or goes back to Sum for brackets. For "100% - 2 * 10px", Sum takes
// {0, 100}, Product reduces the right side to {20, 0}, and the result is -20 px and 100 percent.
class CalcParser {
 public:
  explicit CalcParser(const TVellumUnitContext* units) : units_(units) {}

  // A sum from Index over Tokens.
  bool Sum(TVellumCssTokenSpan tokens, size_t& index, CalcValue& out) {
    SkipWhitespaceTokens(tokens, index);
    if (!Product(tokens, index, out)) return false;
    while (true) {
      const size_t mark = index;
      SkipWhitespaceTokens(tokens, index);
      if (index >= tokens.size()) return true;
      const char op = DelimChar(tokens[index].get());
      if (op != '+' && op != '-') {
        index = mark;
        return true;
      }
      ++index;
      SkipWhitespaceTokens(tokens, index);
      CalcValue right;
      if (!Product(tokens, index, right)) return false;
      // Terms are folded in from left to right, so 10px - 4px - 3px is 3px.
      const double sign = op == '+' ? 1 : -1;
      out.px += sign * right.px;
      out.percent += sign * right.percent;
    }
  }

 private:
  bool Product(TVellumCssTokenSpan tokens, size_t& index, CalcValue& out) {
    if (!Factor(tokens, index, out)) return false;
    while (true) {
      SkipWhitespaceTokens(tokens, index);
      if (index >= tokens.size()) return true;
      const char op = DelimChar(tokens[index].get());
      // Any other token, such as "+", is left unread with the index on it, so that Sum can take it
      // as its own operator.
      if (op != '*' && op != '/') return true;
      ++index;
      CalcValue right;
      if (!Factor(tokens, index, right)) return false;
      if (op == '*') {
        if (out.percent == 0 && right.percent == 0) {
          out.px *= right.px;
        } else if (out.percent != 0) {
          // The right side scales both parts: (50% + 10px) * 2 gives 20 px and 100 percent.
          out.px *= right.px;
          out.percent *= right.px;
        } else {
          // The percentage is on the right, so the left side is the factor. It is saved first
          // because out.px is overwritten before the second use: 2 * (10px + 5%) gives 20 px and
          // 10 percent.
          const double factor = out.px;
          out.px = right.px * factor;
          out.percent = right.percent * factor;
        }
      } else {
        // Dividing by zero or by anything with a percentage makes the whole calc() fail.
        if (right.px == 0 || right.percent != 0) return false;
        out.px /= right.px;
        out.percent /= right.px;
      }
    }
  }

  bool Factor(TVellumCssTokenSpan tokens, size_t& index, CalcValue& out) {
    SkipWhitespaceTokens(tokens, index);
    if (index >= tokens.size()) return false;
    const TVellumCssToken* t = tokens[index].get();
    bool ok;
    // A nested calc() and plain brackets mean the same. Either is one token of the outer list, so
    // its children are read with an index of their own and the outer index moves by one.
    if ((t->Kind == kCssFunctionComponent && EqualsLowerAscii(t->Text, "calc")) ||
        t->Kind == kCssParenBlock) {
      // Nesting follows the component values, which the parser caps.
      size_t inner = 0;
      ok = Sum(t->Children, inner, out);
    } else {
      ok = Operand(t, out);
    }
    if (ok) ++index;
    return ok;
  }

  bool Operand(const TVellumCssToken* t, CalcValue& out) {
    if (t->Kind == kCssPercentage) {
      out = {0, t->Number};
      return true;
    }
    if (t->Kind == kCssNumber) {
      out = {t->Number, 0};
      return true;
    }
    if (t->Kind != kCssDimension) return false;
    const std::string unit = LowerCaseAscii(t->Text);
    const double v = t->Number;
    double px;
    // Absolute units are converted at 96 px to the inch, so 12pt and 1pc are both 16px.
    if (unit == "px") {
      px = v;
    } else if (unit == "pt") {
      px = v * 96.0 / 72.0;
    } else if (unit == "in") {
      px = v * 96.0;
    } else if (unit == "cm") {
      px = v * 96.0 / 2.54;
    } else if (unit == "mm") {
      px = v * 96.0 / 25.4;
    } else if (unit == "pc") {
      px = v * 96.0 / 6.0;
    } else {
      // Font- and viewport-relative units need the sizes of the element.
      if (units_ == nullptr) return false;
      // Viewport units are hundredths: with a viewport of 800 by 600, 50vw is 400px and 10vmin is
      // 60px.
      const double vw = units_->ViewportWidth, vh = units_->ViewportHeight;
      if (unit == "em") {
        px = v * units_->EmBase;
      } else if (unit == "rem") {
        px = v * units_->RemBase;
      } else if (unit == "ex") {
        px = v * units_->ExBase;
      } else if (unit == "ch") {
        px = v * units_->ChBase;
      } else if (unit == "vw") {
        px = v * vw / 100.0;
      } else if (unit == "vh") {
        px = v * vh / 100.0;
      } else if (unit == "vmin") {
        px = v * std::min(vw, vh) / 100.0;
      } else if (unit == "vmax") {
        px = v * std::max(vw, vh) / 100.0;
      } else {
        return false;
      }
    }
    out = {px, 0};
    return true;
  }

  // Not owned, and must outlive the parser. Null means the sizes are not known, and then operands
  // in relative units fail.
  const TVellumUnitContext* units_;
};

}  // namespace

int32_t RoundToInt32(double value) {
  if (std::isnan(value)) return 0;
  const double clamped = std::clamp(value, -2147483648.0, 2147483647.0);
  return static_cast<int32_t>(std::nearbyint(clamped));
}

// Without Units a calc() with em, vw and the like fails, while one made only of absolute units,
// numbers and percentages still succeeds: 50% + 1in gives 96 px and 50 percent. Length is
// untouched on failure.
bool ParseCalc(TVellumCssTokenSpan arguments, TVellumCssLength& length,
               const TVellumUnitContext* units) {
  if (arguments.empty()) return false;
  CalcValue value;
  size_t index = 0;
  if (!CalcParser(units).Sum(arguments, index, value)) return false;
  // Tokens after the first complete sum are ignored. A result that does not
  // fit a float (overflow, inf - inf) fails like a division by zero.
  const auto px = static_cast<float>(value.px);
  const auto percent = static_cast<float>(value.percent);
  if (!std::isfinite(px) || !std::isfinite(percent)) return false;
  length = TVellumCssLength::FromCalc(px, percent);
  return true;
}

// Flags choose which token kinds are accepted, and Keywords adds identifiers, returned as
// Predefined with their position in the list. Units matters only to calc(); a plain 2em keeps its
// unit here. Length is written only on success.
bool ParseCssLength(const TVellumCssToken* token, TVellumLengthAccepts flags,
                    std::string_view keywords, TVellumCssLength& length,
                    const TVellumUnitContext* units) {
  if (token == nullptr) return false;
  const bool non_negative = flags.contains(TVellumLengthAccept::laNonNegative);
  if (!keywords.empty() && token->Kind == kCssIdent) {
    const int index = ValueIndex(IdentText(token), keywords, -1, ';');
    // With a keyword list an identifier is decided here alone; without one it falls to the default
    // case and fails.
    if (index < 0) return false;
    length = TVellumCssLength::Predefined(index);
    return true;
  }
  switch (token->Kind) {
    case kCssNumber:
      if (non_negative && token->Number < 0) return false;
      // This test comes before the one for zero, so a zero that is not of integer type is refused
      // where integers are required.
      if (flags.contains(TVellumLengthAccept::laIntegers) &&
          token->NumberType != TVellumCssNumberType::Integer)
        return false;
      // A zero without a unit is a valid length whatever the other flags say, and is stored as
      // 0px.
      if (token->Number == 0) {
        length = TVellumCssLength::Make(0, TVellumCssUnits::cssUnitsPx);
        return true;
      }
      if (flags.containsAny(kLengthNumbers + kLengthIntegers)) {
        length = TVellumCssLength::Make(token->Number, TVellumCssUnits::cssUnitsNone);
        return true;
      }
      return false;
    case kCssPercentage:
      if (!flags.contains(TVellumLengthAccept::laPercentages) ||
          (non_negative && token->Number < 0))
        return false;
      length = TVellumCssLength::Make(token->Number, TVellumCssUnits::cssUnitsPercentage);
      return true;
    case kCssDimension: {
      if (!flags.contains(TVellumLengthAccept::laDimensions) || (non_negative && token->Number < 0))
        return false;
      const int unit = ValueIndex(LowerCaseAscii(token->Text), kUnitTable, -1, ';');
      if (unit < 0) return false;
      length = TVellumCssLength::Make(token->Number, static_cast<TVellumCssUnits>(unit + 1));
      return true;
    }
    case kCssFunctionComponent:
      if (flags.containsAny(kLengthOrPercentage) && EqualsLowerAscii(token->Text, "calc")) {
        return ParseCalc(token->Children, length, units);
      }
      return false;
    default:
      return false;
  }
}

// Adds "auto" to the ordinary colors, with the same result as "currentcolor".
bool ParseDecorationColor(const TVellumCssToken* token, TVellumWebColor& color) {
  if (ParseCssColor(token, color)) return true;
  if (token != nullptr && token->Kind == kCssIdent &&
      InValueList(IdentText(token), "auto;currentcolor", ';')) {
    color = TVellumWebColor::CurrentColor();
    return true;
  }
  return false;
}

// An unquoted address comes as a single url token, a quoted one as a function with a string child,
// so both shapes are handled. Blanks around the address are trimmed in either case.
bool ParseUrlValue(const TVellumCssToken* token, std::string& url) {
  if (token == nullptr) return false;
  constexpr std::string_view kBlanks = " \n\r\t\f";
  if (token->Kind == kCssUrl) {
    url = TrimChars(token->Text, kBlanks);
    return true;
  }
  if (token->Kind == kCssFunctionComponent) {
    // The children of a url("x") may carry white space around the string.
    const TVellumCssToken* only = nullptr;
    for (const auto& c : token->Children) {
      if (c->Kind == kCssWhitespace) continue;
      // A second child besides white space makes the value fail, as exactly one string is
      // expected.
      if (only != nullptr) return false;
      only = c.get();
    }
    const std::string name = LowerCaseAscii(token->Text);
    if ((name == "url" || name == "src") && only != nullptr && only->Kind == kCssString) {
      url = TrimChars(only->Text, kBlanks);
      return true;
    }
  }
  return false;
}

// "none" succeeds with an empty url, so the return value, not the text, tells a caller whether the
// token was valid.
bool ParseImageUrl(const TVellumCssToken* token, std::string& url) {
  if (IdentText(token) == "none") {
    url.clear();
    return true;
  }
  return ParseUrlValue(token, url);
}

// Reads one or two values and puts the horizontal one in x, whichever order the keywords came in.
// White space tokens are not skipped, so the span must be free of them. The index and both results
// change only on success.
bool ParsePosition(TVellumCssTokenSpan tokens, size_t& index, TVellumCssLength& x,
                   CssConvertKeywords convert, TVellumCssLength& y) {
  TVellumCssLength first, second;
  if (!ParseCssLength(TokenOrNil(tokens, static_cast<std::ptrdiff_t>(index)), kLengthOrPercentage,
                      kPositionKeywords, first)) {
    return false;
  }
  size_t next = index;
  if (!ParseCssLength(TokenOrNil(tokens, static_cast<std::ptrdiff_t>(index) + 1),
                      kLengthOrPercentage, kPositionKeywords, second)) {
    // A second token that is no position is not an error; it stays unread for the caller. The
    // missing value is center, and "top" alone is swapped to become x center, y top.
    second = TVellumCssLength::Predefined(kPosCenter);
    if (IsKeywordLength(first, kPosTop, kPosBottom)) std::swap(first, second);
    next = index + 1;
  } else {
    // Swaps only when keywords show that the order is vertical first: "top left", "top center" and
    // "center left" are turned round. In "top 20px" the length fixes the order, so nothing is
    // swapped.
    if ((IsKeywordLength(first, kPosTop, kPosBottom) && second.IsPredefined()) ||
        (first.IsPredefined() && IsKeywordLength(second, kPosLeft, kPosRight))) {
      std::swap(first, second);
    }
    // What is still on the wrong axis has no valid reading: "top 20px", "20px left", and pairs on
    // one axis such as "left right".
    if (IsKeywordLength(first, kPosTop, kPosBottom) ||
        IsKeywordLength(second, kPosLeft, kPosRight)) {
      return false;
    }
    next = index + 2;
  }
  if (convert == CssConvertKeywords::Yes) {
    // Indexed by keyword position: left and top are 0%, right and bottom 100%, center 50%.
    static constexpr float kPercent[] = {0, 100, 0, 100, 50};
    for (TVellumCssLength* l : {&first, &second}) {
      if (l->IsPredefined()) {
        *l =
            TVellumCssLength::Make(kPercent[l->PredefIndex()], TVellumCssUnits::cssUnitsPercentage);
      }
    }
  }
  x = first;
  y = second;
  index = next;
  return true;
}

bool ParseBackgroundSize(TVellumCssTokenSpan tokens, size_t& index, TVellumCssSize& size) {
  TVellumCssLength first, second;
  if (!ParseCssLength(TokenOrNil(tokens, static_cast<std::ptrdiff_t>(index)),
                      kNonNegativeLengthOrPercentage, CssKeywordList<TVellumCssBackgroundSize>(),
                      first)) {
    return false;
  }
  if (IsKeywordLength(first, CssKeywordIndex(TVellumCssBackgroundSize::Cover),
                      CssKeywordIndex(TVellumCssBackgroundSize::Contain))) {
    // These keywords stand alone, so both halves get the same one and just one token is used.
    size = TVellumCssSize::Make(first, first);
    index += 1;
    return true;
  }
  if (ParseCssLength(TokenOrNil(tokens, static_cast<std::ptrdiff_t>(index) + 1),
                     kNonNegativeLengthOrPercentage, "auto", second)) {
    index += 2;
  } else {
    // Index 0 is also what "auto" yields from the one-word list above, so a missing second value
    // equals a written "auto".
    second = TVellumCssLength::Predefined(0);
    index += 1;
  }
  size = TVellumCssSize::Make(first, second);
  return true;
}

bool ParsePositionAndSize(TVellumCssTokenSpan tokens, size_t& index, TVellumCssLength& x,
                          TVellumCssLength& y, TVellumCssSize& size) {
  // Works on a copy of the index and on local results, so a failure after the position leaves the
  // caller's values as they were.
  size_t i = index;
  TVellumCssLength px, py;
  if (!ParsePosition(tokens, i, px, CssConvertKeywords::Yes, py)) return false;
  TVellumCssSize s =
      TVellumCssSize::Make(TVellumCssLength::Predefined(0), TVellumCssLength::Predefined(0));
  if (DelimChar(TokenOrNil(tokens, static_cast<std::ptrdiff_t>(i))) == '/') {
    ++i;
    // Once the slash is there a size must follow; without a slash both halves stay at keyword 0.
    if (!ParseBackgroundSize(tokens, i, s)) return false;
  }
  x = px;
  y = py;
  size = s;
  index = i;
  return true;
}

// Keywords are turned into 1, 3 and 5 px, so the result is never Predefined.
bool ParseBorderWidth(const TVellumCssToken* token, TVellumCssLength& width) {
  TVellumCssLength w;
  if (!ParseCssLength(token, kNonNegativeLength, "thin;medium;thick", w)) return false;
  if (w.IsPredefined()) {
    static constexpr float kWidths[] = {1, 3, 5};
    w = TVellumCssLength::Make(kWidths[w.PredefIndex()], TVellumCssUnits::cssUnitsPx);
  }
  width = w;
  return true;
}

// Takes width, style and color in any order, each at most once: "red 2px solid" works, "2px 3px"
// fails because the second width fits nothing that is left. Omitted parts keep the defaults set
// below, and an empty span succeeds with all three.
bool ParseBorderSide(TVellumCssTokenSpan tokens, TVellumCssLength& width, int32_t& style,
                     TVellumWebColor& color) {
  TVellumCssLength w = TVellumCssLength::Make(3, TVellumCssUnits::cssUnitsPx);
  int32_t s = 0;
  TVellumWebColor c = TVellumWebColor::CurrentColor();
  bool has_width = false, has_style = false, has_color = false;
  for (const auto& t : tokens) {
    if (!has_width && ParseBorderWidth(t.get(), w)) {
      has_width = true;
    } else if (!has_style && ParseKeywordIndex(t.get(), kBorderStyleKeywords, 0, s)) {
      has_style = true;
    } else if (!has_color && ParseCssColor(t.get(), c)) {
      has_color = true;
    } else {
      return false;
    }
  }
  width = w;
  style = s;
  color = c;
  return true;
}

bool ParseLengthPair(TVellumCssTokenSpan tokens, TVellumLengthAccepts flags, TVellumCssLength& x,
                     TVellumCssLength& y, const TVellumUnitContext* units) {
  if (tokens.empty() || tokens.size() > 2) return false;
  TVellumCssLength a, b;
  if (!ParseCssLength(tokens[0].get(), flags, {}, a, units)) return false;
  // A single value serves for both axes.
  b = a;
  if (tokens.size() == 2 && !ParseCssLength(tokens[1].get(), flags, {}, b, units)) return false;
  x = a;
  y = b;
  return true;
}

// Returns the number of values, 1 to 4, or 0 on failure. A failure may come after some entries
// were written, so the count must be checked before Out is used; entries beyond the count are not
// set, and spreading them over four sides is left to the caller.
int ParseLengthList(TVellumCssTokenSpan tokens, TVellumLengthAccepts flags,
                    std::string_view keywords, TVellumCssLength (&out)[4],
                    const TVellumUnitContext* units) {
  if (tokens.empty() || tokens.size() > 4) return 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!ParseCssLength(tokens[i].get(), flags, keywords, out[i], units)) return 0;
  }
  return static_cast<int>(tokens.size());
}

// Follows the contract of ParseLengthList, with positions counted from 0 as entries.
int ParseKeywordList(TVellumCssTokenSpan tokens, std::string_view keywords, int32_t (&out)[4]) {
  if (tokens.empty() || tokens.size() > 4) return 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!ParseKeywordIndex(tokens[i].get(), keywords, 0, out[i])) return 0;
  }
  return static_cast<int>(tokens.size());
}

int ParseColorList(TVellumCssTokenSpan tokens, TVellumWebColor (&out)[4]) {
  if (tokens.empty() || tokens.size() > 4) return 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!ParseCssColor(tokens[i].get(), out[i])) return 0;
  }
  return static_cast<int>(tokens.size());
}

int ParseBorderWidthList(TVellumCssTokenSpan tokens, TVellumCssLength (&out)[4]) {
  if (tokens.empty() || tokens.size() > 4) return 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!ParseBorderWidth(tokens[i].get(), out[i])) return 0;
  }
  return static_cast<int>(tokens.size());
}

// Keywords stay Predefined, while numbers from 1 to 1000 are stored without a unit, so 350 is
// accepted and 0 or 1001 is not.
bool ParseFontWeight(const TVellumCssToken* token, TVellumCssLength& weight) {
  if (token == nullptr) return false;
  if (token->Kind == kCssIdent) {
    TVellumCssFontWeight keyword{};
    if (!ParseKeyword(token, keyword)) return false;
    weight = TVellumCssLength::Predefined(CssKeywordIndex(keyword));
    return true;
  }
  if (token->Kind == kCssNumber && token->Number >= 1 && token->Number <= 1000) {
    weight = TVellumCssLength::Make(token->Number, TVellumCssUnits::cssUnitsNone);
    return true;
  }
  return false;
}

// The results are reset to normal before anything is read, so they are set even when this returns
// false. The return value only tells whether a token was taken, and the index then stands on the
// first one that was not.
bool ParseFontStyleVariantWeight(TVellumCssTokenSpan tokens, size_t& index,
                                 TVellumCssFontStyle& style, TVellumCssFontVariant& variant,
                                 TVellumCssLength& weight) {
  style = TVellumCssFontStyle::Normal;
  variant = TVellumCssFontVariant::Normal;
  weight = TVellumCssLength::Predefined(CssKeywordIndex(TVellumCssFontWeight::Normal));
  bool has_style = false, has_variant = false, has_weight = false, consumed = false;
  // At most three tokens are read, and "normal" counts as one of them.
  for (int n = 0; n < 3 && index < tokens.size(); ++n) {
    const TVellumCssToken* t = tokens[index].get();
    // Tested first because "normal" is a value of all three properties. Taken as the style, it
    // would use up that slot, and the italic in "normal italic" would be refused.
    if (IdentText(t) == "normal") {
      // sets nothing
    } else if (!has_style && ParseKeyword(t, style)) {
      has_style = true;
    } else if (!has_variant && ParseKeyword(t, variant)) {
      has_variant = true;
    } else if (!has_weight && ParseFontWeight(t, weight)) {
      has_weight = true;
    } else {
      break;
    }
    ++index;
    consumed = true;
  }
  return consumed;
}

// These words are reserved in any letter case and can't be part of an unquoted family name.
bool IsFamilyIdent(const TVellumCssToken* token) {
  return token != nullptr && token->Kind == kCssIdent &&
         !InValueList(LowerCaseAscii(token->Text), "default;initial;inherit;unset", ';');
}

// Builds one comma-separated string without quotes: the tokens of My Font , "Other" become My
// Font,Other. One bad part fails the whole list, and family is then unchanged.
bool ParseFontFamily(TVellumCssTokenSpan tokens, size_t start, std::string& family) {
  // A start beyond the end would make subspan undefined; a start at the end leaves no name and
  // fails further down.
  if (start > tokens.size()) return false;
  std::string joined;
  bool first_part = true;
  for (const TVellumCssTokenSpan part : SplitTokensByComma(tokens.subspan(start))) {
    std::string text;
    // A quoted name is taken as it is, reserved words included, but only when it is the whole
    // part; a string next to other words fails the identifier test.
    if (part.size() == 1 && part[0]->Kind == kCssString) {
      text = part[0]->Text;
    } else {
      for (const auto& t : part) {
        if (t->Kind == kCssWhitespace) continue;
        if (!IsFamilyIdent(t.get())) return false;
        // The words of an unquoted name are joined with one space, however much white space stood
        // between them.
        if (!text.empty()) text += ' ';
        text += t->Text;
      }
      if (text.empty()) return false;
    }
    // A flag is used rather than a test of the joined text, because an empty quoted name adds no
    // text but still counts as a part.
    if (!first_part) joined += ',';
    joined += text;
    first_part = false;
  }
  if (joined.empty()) return false;
  family = std::move(joined);
  return true;
}

}  // namespace orvelle
