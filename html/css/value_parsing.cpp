#include "html/css/value_parsing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "html/css/text_helpers.h"

namespace orvelle {

const TVellumCssToken* TokenOrNil(TVellumCssTokenSpan tokens, std::ptrdiff_t index) {
  if (index < 0 || static_cast<size_t>(index) >= tokens.size()) return nullptr;
  return tokens[static_cast<size_t>(index)].get();
}

std::string IdentText(const TVellumCssToken* token) {
  return token != nullptr ? token->IdentName() : std::string();
}

char DelimChar(const TVellumCssToken* token) {
  if (token == nullptr || token->Kind < 1 || token->Kind > 127) return 0;
  return static_cast<char>(token->Kind);
}

bool ParseKeywordIndex(const TVellumCssToken* token, std::string_view keywords, int32_t base,
                       int32_t& index) {
  if (token == nullptr) return false;
  const int position = ValueIndex(IdentText(token), keywords, -1, ';');
  if (position < 0) return false;
  index = base + position;
  return true;
}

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
  if (token->Kind == kCssNumber && token->Number == 0) {
    degrees = 0;
    return true;
  }
  return false;
}

namespace {

uint8_t RoundChannel(double v) {
  // Clamped, then to the nearest integer with halves to even.
  return static_cast<uint8_t>(std::nearbyint(std::clamp(v, 0.0, 255.0)));
}

}  // namespace

bool ParseColorFunction(std::string_view name, TVellumCssTokenSpan arguments,
                        TVellumWebColor& color) {
  const bool hsl = name == "hsl" || name == "hsla";
  double c[4] = {0, 0, 0, 255};
  int count = 0;
  for (const auto& arg : arguments) {
    const TVellumCssToken* t = arg.get();
    if (t->Kind == kCssWhitespace || t->Kind == ',' || t->Kind == '/') continue;
    if (count == 4) return false;
    const double v = t->Number;
    if (t->Kind == kCssNumber || t->Kind == kCssPercentage) {
      const bool percent = t->Kind == kCssPercentage;
      if (count == 3) {
        c[3] = std::clamp(percent ? v / 100.0 * 255.0 : v * 255.0, 0.0, 255.0);
      } else if (hsl) {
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
    color = TVellumWebColor::Create(RoundChannel(r * 255.0), RoundChannel(g * 255.0),
                                    RoundChannel(b * 255.0), RoundChannel(c[3]));
  } else {
    color = TVellumWebColor::Create(RoundChannel(c[0]), RoundChannel(c[1]), RoundChannel(c[2]),
                                    RoundChannel(c[3]));
  }
  return true;
}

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
