#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "html/css/css_length.h"
#include "html/css/css_token.h"
#include "html/css/web_color.h"

namespace orvelle {

// The kind of a declared value; the ordinals are read by the document layer.
enum class TVellumPropertyKind : uint8_t {
  pvNone,        // no value (a lookup of an absent id)
  pvInherit,     // "inherit"
  pvKeyword,     // a keyword index, or an integer (order, bit masks, alignment codes)
  pvIntList,     // one keyword index per background layer
  pvLength,      // one length
  pvLengthList,  // background positions per layer, grid tracks
  pvNumber,      // one number
  pvColor,       // one colour
  pvString,      // font families, URLs, content, cursor, emphasis style
  pvStringList,  // counter-reset, counter-increment
  pvSizeList,    // one background size per layer
  pvTokens,      // raw tokens: custom properties, values with var(), deferred calc(), images
};
static_assert(static_cast<int>(TVellumPropertyKind::pvTokens) == 11);

// One declared value. Only the slot of its kind is meaningful; the value owns
// its lists, and Clone gives a copy lists of its own.
struct TVellumPropertyValue {
  TVellumPropertyKind Kind = TVellumPropertyKind::pvNone;
  uint8_t Important = 0;
  uint8_t HasVar = 0;        // pvTokens waiting for var() substitution
  uint8_t RelativeCalc = 0;  // pvTokens with a calc() waiting for font and viewport sizes
  int32_t KeywordValue = 0;
  float NumberValue = 0;
  TVellumCssLength LengthValue;
  TVellumWebColor ColorValue;
  std::string StringValue;
  std::vector<int32_t> IntList;
  std::vector<TVellumCssLength> LengthList;
  std::vector<std::string> StringList;
  std::vector<TVellumCssSize> SizeList;
  TVellumCssTokenList Tokens;

  TVellumPropertyValue() = default;
  TVellumPropertyValue(TVellumPropertyValue&&) = default;
  TVellumPropertyValue& operator=(TVellumPropertyValue&&) = default;

  static TVellumPropertyValue MakeInherit(bool important);
  static TVellumPropertyValue MakeKeyword(int32_t value, bool important);
  static TVellumPropertyValue MakeIntList(std::vector<int32_t> list, bool important);
  static TVellumPropertyValue MakeLength(const TVellumCssLength& length, bool important);
  static TVellumPropertyValue MakeLengthList(std::vector<TVellumCssLength> list, bool important);
  static TVellumPropertyValue MakeNumber(float value, bool important);
  static TVellumPropertyValue MakeColor(const TVellumWebColor& color, bool important);
  static TVellumPropertyValue MakeString(std::string value, bool important);
  static TVellumPropertyValue MakeStringList(std::vector<std::string> list, bool important);
  static TVellumPropertyValue MakeSizeList(std::vector<TVellumCssSize> list, bool important);
  static TVellumPropertyValue MakeTokens(TVellumCssTokenList tokens, bool important, bool has_var);

  bool IsImportant() const { return Important != 0; }
  TVellumPropertyValue Clone() const;
  void FreeLists();
};

}  // namespace orvelle
