#include "html/css/string_id.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {
namespace {

// Start-up puts the predefined names, then the empty name and "*" in the
// table; a new name goes after whatever is in it by then (other tests of the
// program may have interned names before this one).
TEST(StringId, NewNamesAppendAfterTheBuiltInOnes) {
  InitStringIds();
  EXPECT_EQ(EmptyNameId(), 353);
  EXPECT_EQ(StarNameId(), 354);
  EXPECT_EQ(StringIdName(353), "");
  EXPECT_EQ(StringIdName(354), "*");
  const int32_t count = StringIdCount();
  ASSERT_GE(count, 355);
  // A name that carries the table's size cannot be in it yet.
  const std::string suffix = std::to_string(count);
  EXPECT_EQ(InternStringId("my-class-" + suffix), count);
  EXPECT_EQ(InternStringId("MY-CLASS-" + suffix), count);
  EXPECT_EQ(InternStringId("My-Class-" + suffix), count);
  EXPECT_EQ(StringIdName(count), "my-class-" + suffix);
  EXPECT_EQ(InternStringId("other-" + suffix), count + 1);
  EXPECT_EQ(StringIdCount(), count + 2);
}

TEST(StringId, EveryPredefinedNameRoundTrips) {
  const char* const names[] = {
#define NAME(constant, name) name,
      VELLUM_STRING_IDS(NAME)
#undef NAME
  };
  std::set<std::string> seen;
  for (int32_t id = 0; id < kVellumPredefinedStringIdCount; ++id) {
    SCOPED_TRACE(names[id]);
    EXPECT_EQ(StringIdEnumName(id), names[id]);  // the constant's name gives the name
    EXPECT_EQ(StringIdName(id), names[id]);
    EXPECT_EQ(InternStringId(names[id]), id);
    EXPECT_TRUE(seen.insert(names[id]).second) << "duplicate name";
  }
}

TEST(StringId, InterningTable) {
  struct Case {
    const char* name;
    int32_t id;
  };
  const Case cases[] = {
      {"DIV", 37},
      {"Div", 37},
      {"div", 37},
      {"Background-Color", 176},
      {"", 353},
      {"*", 354},
      {"FOREIGNOBJECT", 46},
      {"-TAG-BEFORE", 152},
      {"annotation-xml", 151},
      {"-Vellum-Border-Spacing-X", 193},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InternStringId(c.name), c.id);
  }
  // Only A-Z fold: a non-ASCII capital is another name.
  EXPECT_NE(InternStringId("\xC3\x84"), InternStringId("\xC3\xA4"));
  EXPECT_EQ(StringIdName(InternStringId("\xC3\x84")), "\xC3\x84");
}

TEST(StringId, FoldingAcrossWordsAndGrowth) {
  // Names around eight-byte steps fold in every byte; the neighbours of A and
  // Z ('@', '[', '`', '{') and bytes above 0x7F stay as they are.
  const std::string names[] = {"abcdefg",
                               "abcdefgh",
                               "abcdefghi",
                               "abcdefghijklmnop",
                               "abcdefghijklmnopq",
                               "x@[`{z",
                               "a\x80"
                               "b\xC0"
                               "c\xDA"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string upper = name;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    const int32_t id = InternStringId(name);
    EXPECT_EQ(InternStringId(upper), id);
    EXPECT_EQ(StringIdName(id), name);
  }
  EXPECT_NE(InternStringId("x@[`{z"), InternStringId("x`{@[z"));
  // Names alike but for one byte past the first eight, or for a trailing NUL.
  EXPECT_NE(InternStringId("abcdefghij"), InternStringId("abcdefghik"));
  EXPECT_NE(InternStringId(std::string_view("abcdefgh\0", 9)), InternStringId("abcdefgh"));
  // Thousands of new names: each keeps its identifier while the table grows.
  std::vector<int32_t> ids;
  for (int i = 0; i < 5000; ++i) ids.push_back(InternStringId("grow-" + std::to_string(i)));
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(InternStringId("GROW-" + std::to_string(i)), ids[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(InternStringId("div"), 37);
}

TEST(StringId, NamesOutsideTheTableAreEmpty) {
  EXPECT_EQ(StringIdName(-1), "");
  EXPECT_EQ(StringIdName(StringIdCount()), "");
  EXPECT_EQ(StringIdEnumName(353), "");
  EXPECT_EQ(StringIdName(193), "-vellum-border-spacing-x");
  EXPECT_EQ(StringIdName(152), "-tag-before");
  EXPECT_EQ(StringIdName(46), "foreignobject");
}

// The numbers of some identifiers stay as they are.
TEST(StringId, NumbersOtherLayersRelyOn) {
  struct Pin {
    int32_t id;
    const char* name;
  };
  const Pin pins[] = {
      {73, "link"},
      {117, "script"},
      {127, "style"},
      {129, "summary"},
      {152, "-tag-before"},
      {153, "-tag-after"},
      {154, "before"},
      {155, "after"},
      {156, "root"},
      {157, "only-child"},
      {158, "only-of-type"},
      {159, "first-child"},
      {160, "first-of-type"},
      {161, "last-child"},
      {162, "last-of-type"},
      {163, "nth-child"},
      {164, "nth-of-type"},
      {165, "nth-last-child"},
      {166, "nth-last-of-type"},
      {167, "is"},
      {168, "not"},
      {169, "lang"},
      {170, "active"},
      {171, "hover"},
      {172, "checked"},
      {173, "disabled"},
      {174, "focus"},
      {258, "text-align"},
      {282, "content"},
      {314, "counter-reset"},
      {315, "counter-increment"},
  };
  for (const auto& p : pins) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(InternStringId(p.name), p.id);
  }
  static_assert(vsid_link == 73 && vsid_hover == 171 && vsid_focus == 174);
  static_assert(vsid__tag_before == 152 && vsid_content == 282);
}

}  // namespace
}  // namespace orvelle
