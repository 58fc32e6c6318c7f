/*
 * Checks the named entity table through its counts, exact lookups and prefix tests, and checks how
 * numeric references map to code points. Names are passed without the ampersand and the semicolon.
 */
#include <gtest/gtest.h>

#include "html/dom/named_entities.h"

namespace orvelle {
namespace {

TEST(NamedEntities, CountsOfTheTable) {
  EXPECT_EQ(NamedEntityCount(), 2125u);
  EXPECT_EQ(LegacyEntityCount(), 106u);
  EXPECT_EQ(TwoCodePointEntityCount(), 93u);
}

TEST(NamedEntities, LookupIsExactAndCaseSensitive) {
  struct Case {
    const char* name;
    bool found;
    // A second value of 0 means that the name stands for one code point only.
    char32_t first, second;
  };
  const Case cases[] = {
      {"amp", true, 0x26, 0},
      {"AMP", true, 0x26, 0},
      {"Amp", false, 0, 0},
      {"NotEqualTilde", true, 0x2242, 0x338},
      {"CounterClockwiseContourIntegral", true, 0x2233, 0},
      {"notin", true, 0x2209, 0},
      {"amp;", false, 0, 0},
      {"", false, 0, 0},
      {"zwnj", true, 0x200C, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVellumEntityData d;
    // An assertion, because d is meaningful only after a successful lookup; going on after a wrong
    // result would compare unset fields.
    ASSERT_EQ(LookupEntity(c.name, d), c.found);
    if (c.found) {
      EXPECT_EQ(d.First, c.first);
      EXPECT_EQ(d.Second, c.second);
    }
  }
}

TEST(NamedEntities, LegacyNamesAndPrefixes) {
  for (const char* n : {"amp", "lt", "gt", "nbsp", "copy", "AElig", "yuml"}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(IsLegacyEntity(n));
  }
  for (const char* n : {"notin", "Amp", "ampx", ""}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(IsLegacyEntity(n));
  }
  // A prefix need not be a name itself: "Counter" only begins longer ones.
  EXPECT_TRUE(IsEntityPrefix("Counter"));
  EXPECT_TRUE(IsEntityPrefix("not"));
  EXPECT_FALSE(IsEntityPrefix("notx"));
}

TEST(NamedEntities, NumericMapping) {
  struct Case {
    uint32_t in;
    char32_t out;
  };
  // The range 0x80 to 0x9F follows windows-1252, so 0x80 becomes the euro sign, while values
  // without a character there, such as 0x81, stay. Zero, surrogates and values above 0x10FFFF give
  // U+FFFD, but a noncharacter such as 0xFFFE passes unchanged.
  const Case cases[] = {
      {0x80, 0x20AC},   {0x81, 0x81},         {0x8D, 0x8D},     {0x8F, 0x8F},
      {0x90, 0x90},     {0x9D, 0x9D},         {0x9F, 0x178},    {0x82, 0x201A},
      {0, 0xFFFD},      {0xD800, 0xFFFD},     {0xDFFF, 0xFFFD}, {0x110000, 0xFFFD},
      {0xFFFE, 0xFFFE}, {0x10FFFF, 0x10FFFF}, {0x0D, 0x0D},     {0x41, 0x41},
      {0x7F, 0x7F},     {0xA0, 0xA0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MapNumericReference(c.in), c.out);
  }
}

}  // namespace
}  // namespace orvelle
