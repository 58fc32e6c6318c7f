/*
 * Offers short builders for CSS lengths, lookup of a stored property by name, and checks whose
 * failure text shows what was found. Each Has function fetches the value through Prop and tests
 * its kind before its content, so a failure tells a wrong kind from a wrong value. FakeElement
 * parses a declared style and links it to a parent, which forms the chain that a var() lookup can
 * climb.
 */
#pragma once

// Helpers for tests of declared styles: a small fake element tree for var()
// and readable checks of stored values.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "html/css/string_id.h"
#include "html/css/style.h"
#include "html/css/style_element.h"

namespace orvelle::css_test {

class FakeElement : public TVellumStyleElement {
 public:
  // The parent is only pointed to, so it must outlive this element.
  explicit FakeElement(const FakeElement* parent = nullptr, std::string_view css = {})
      : parent_(parent) {
    if (!css.empty()) style.ParseText(css, {});
  }
  const TVellumStyleElement* StyleParent() const override { return parent_; }
  TVellumStyle* DeclaredStyle() const override { return &style; }

  // Mutable because the const DeclaredStyle() returns a writable pointer to it.
  mutable TVellumStyle style;

 private:
  const FakeElement* parent_;
};

inline const TVellumPropertyValue& Prop(const TVellumStyle& style, std::string_view name) {
  return style.GetProperty(InternStringId(name));
}

inline TVellumCssLength Px(float v) {
  return TVellumCssLength::Make(v, TVellumCssUnits::cssUnitsPx);
}
inline TVellumCssLength Pct(float v) {
  return TVellumCssLength::Make(v, TVellumCssUnits::cssUnitsPercentage);
}
inline TVellumCssLength Num(float v) {
  return TVellumCssLength::Make(v, TVellumCssUnits::cssUnitsNone);
}
// A keyword is held as its place in a list, counted from 0: for the list "x;auto", auto is Key(1).
inline TVellumCssLength Key(int32_t index) {
  return TVellumCssLength::Predefined(index);
}

// Keywords are told apart first, since they are described by an index and not by a number with a
// unit. A calc value has a percentage beside its length, which is appended. Numbers print with six
// decimals, so 3 reads "3.000000".
inline std::string Describe(const TVellumCssLength& l) {
  if (l.IsPredefined()) return "keyword " + std::to_string(l.PredefIndex());
  return std::to_string(l.Val()) + " unit " + std::to_string(static_cast<int>(l.Units())) +
         (l.Units() == TVellumCssUnits::cssUnitsCalc
              ? " + " + std::to_string(l.CalcPercentPart()) + "%"
              : "");
}

inline ::testing::AssertionResult HasLength(const TVellumStyle& style, std::string_view name,
                                            const TVellumCssLength& expected) {
  const auto& v = Prop(style, name);
  if (v.Kind != TVellumPropertyKind::pvLength) {
    return ::testing::AssertionFailure()
           << name << " has kind " << static_cast<int>(v.Kind) << ", not a length";
  }
  if (!(v.LengthValue == expected)) {
    return ::testing::AssertionFailure()
           << name << " is " << Describe(v.LengthValue) << ", expected " << Describe(expected);
  }
  return ::testing::AssertionSuccess();
}

// Keywords are compared as numbers, so a failure prints two numbers and not the words.
inline ::testing::AssertionResult HasKeyword(const TVellumStyle& style, std::string_view name,
                                             int32_t expected) {
  const auto& v = Prop(style, name);
  if (v.Kind != TVellumPropertyKind::pvKeyword) {
    return ::testing::AssertionFailure()
           << name << " has kind " << static_cast<int>(v.Kind) << ", not a keyword";
  }
  if (v.KeywordValue != expected) {
    return ::testing::AssertionFailure()
           << name << " is " << v.KeywordValue << ", expected " << expected;
  }
  return ::testing::AssertionSuccess();
}

// With the defaults, a check that gives only red, green and blue also demands alpha 255 and a
// colour that is not the current colour.
inline ::testing::AssertionResult HasColor(const TVellumStyle& style, std::string_view name, int r,
                                           int g, int b, int a = 255, bool current = false) {
  const auto& v = Prop(style, name);
  if (v.Kind != TVellumPropertyKind::pvColor) {
    return ::testing::AssertionFailure()
           << name << " has kind " << static_cast<int>(v.Kind) << ", not a colour";
  }
  const auto& c = v.ColorValue;
  if (c.Red != r || c.Green != g || c.Blue != b || c.Alpha != a || c.IsCurrentColor != current) {
    // The int() casts print the channels as numbers; a byte-sized channel would otherwise be
    // streamed as a character.
    return ::testing::AssertionFailure()
           << name << " is (" << int(c.Red) << ", " << int(c.Green) << ", " << int(c.Blue) << ", "
           << int(c.Alpha) << (c.IsCurrentColor ? ", current" : "") << ")";
  }
  return ::testing::AssertionSuccess();
}

inline TVellumPropertyKind KindOf(const TVellumStyle& style, std::string_view name) {
  return Prop(style, name).Kind;
}

}  // namespace orvelle::css_test
