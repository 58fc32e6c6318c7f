/*
 * Builds, copies and empties the declared values of CSS properties. The factories share one path:
 * Base sets the kind and the important flag, then the factory fills the slot its kind reads, and
 * other slots keep their defaults. Lists, strings and tokens are taken by value and moved in, so a
 * caller that passes a temporary pays for no copy. The type can be moved but not copied
 * implicitly, so Clone is the way to duplicate a value.
 */
#include "html/css/property_value.h"

#include "html/css/css_token_list.h"

namespace orvelle {
namespace {

TVellumPropertyValue Base(TVellumPropertyKind kind, bool important) {
  TVellumPropertyValue v;
  v.Kind = kind;
  v.Important = important ? 1 : 0;
  return v;
}

}  // namespace

TVellumPropertyValue TVellumPropertyValue::MakeInherit(bool important) {
  return Base(TVellumPropertyKind::pvInherit, important);
}

TVellumPropertyValue TVellumPropertyValue::MakeKeyword(int32_t value, bool important) {
  auto v = Base(TVellumPropertyKind::pvKeyword, important);
  v.KeywordValue = value;
  return v;
}

TVellumPropertyValue TVellumPropertyValue::MakeIntList(std::vector<int32_t> list, bool important) {
  auto v = Base(TVellumPropertyKind::pvIntList, important);
  v.IntList = std::move(list);
  return v;
}

TVellumPropertyValue TVellumPropertyValue::MakeLength(const TVellumCssLength& length,
                                                      bool important) {
  auto v = Base(TVellumPropertyKind::pvLength, important);
  v.LengthValue = length;
  return v;
}

TVellumPropertyValue TVellumPropertyValue::MakeLengthList(std::vector<TVellumCssLength> list,
                                                          bool important) {
  auto v = Base(TVellumPropertyKind::pvLengthList, important);
  v.LengthList = std::move(list);
  return v;
}

TVellumPropertyValue TVellumPropertyValue::MakeNumber(float value, bool important) {
  auto v = Base(TVellumPropertyKind::pvNumber, important);
  v.NumberValue = value;
  return v;
}

TVellumPropertyValue TVellumPropertyValue::MakeColor(const TVellumWebColor& color, bool important) {
  auto v = Base(TVellumPropertyKind::pvColor, important);
  v.ColorValue = color;
  return v;
}

TVellumPropertyValue TVellumPropertyValue::MakeString(std::string value, bool important) {
  auto v = Base(TVellumPropertyKind::pvString, important);
  v.StringValue = std::move(value);
  return v;
}

TVellumPropertyValue TVellumPropertyValue::MakeStringList(std::vector<std::string> list,
                                                          bool important) {
  auto v = Base(TVellumPropertyKind::pvStringList, important);
  v.StringList = std::move(list);
  return v;
}

TVellumPropertyValue TVellumPropertyValue::MakeSizeList(std::vector<TVellumCssSize> list,
                                                        bool important) {
  auto v = Base(TVellumPropertyKind::pvSizeList, important);
  v.SizeList = std::move(list);
  return v;
}

// Sets HasVar but leaves RelativeCalc at 0; a value with a deferred calc() needs that flag set on
// the result.
TVellumPropertyValue TVellumPropertyValue::MakeTokens(TVellumCssTokenList tokens, bool important,
                                                      bool has_var) {
  auto v = Base(TVellumPropertyKind::pvTokens, important);
  v.Tokens = std::move(tokens);
  v.HasVar = has_var ? 1 : 0;
  return v;
}

// Copies field by field into a default value, so a field added to the struct must be added here
// too, or clones silently lose it.
TVellumPropertyValue TVellumPropertyValue::Clone() const {
  TVellumPropertyValue v;
  v.Kind = Kind;
  v.Important = Important;
  v.HasVar = HasVar;
  v.RelativeCalc = RelativeCalc;
  v.KeywordValue = KeywordValue;
  v.NumberValue = NumberValue;
  v.LengthValue = LengthValue;
  v.ColorValue = ColorValue;
  v.StringValue = StringValue;
  v.IntList = IntList;
  v.LengthList = LengthList;
  v.StringList = StringList;
  v.SizeList = SizeList;
  // Tokens go through CopyTokens instead of plain assignment, so that the clone gets tokens of its
  // own.
  CopyTokens(Tokens, v.Tokens);
  return v;
}

// Swapping with an empty temporary releases the storage at the end of each statement, where
// clear() would keep the capacity. Kind and the scalar slots stay as they were, so a pvTokens
// value still reports pvTokens, now with an empty list.
void TVellumPropertyValue::FreeLists() {
  std::vector<int32_t>().swap(IntList);
  std::vector<TVellumCssLength>().swap(LengthList);
  std::vector<std::string>().swap(StringList);
  std::vector<TVellumCssSize>().swap(SizeList);
  TVellumCssTokenList().swap(Tokens);
}

}  // namespace orvelle
