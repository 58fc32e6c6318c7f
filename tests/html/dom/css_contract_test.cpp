// What the element tree reads of the CSS layer by number: string ids and the
// display keyword order. A change there breaks the element tree silently.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/base/text_helpers.h"
#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/dom/element.h"

namespace orvelle {
namespace {

// Pins the numbers and the keyword order that the element tree takes from the CSS layer, so that a
// renumbering fails here and not silently in a page. The string ids are checked in both directions
// against a literal table, once the CSS tables have been filled. The display keywords are split
// out of their semicolon-separated list and compared as a whole, then two of them are matched with
// the enum.
TEST(CssContract, StringIds) {
  InitCssTables();
  const std::pair<int32_t, const char*> ids[] = {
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
  for (const auto& [id, name] : ids) {
    SCOPED_TRACE(name);
    // Both directions count: an id must still give its name, and interning the name must find that
    // id again instead of handing out a new one. If the run from 152 to 174 moved up by one, id
    // 152 would no longer give "-tag-before".
    EXPECT_EQ(StringIdName(id), name);
    EXPECT_EQ(InternStringId(name), id);
  }
}

TEST(CssContract, DisplayKeywordOrder) {
  std::vector<std::string> words;
  SplitString(KeywordListOf(vsid_display), words, ";");
  const std::vector<std::string> expected = {"none",
                                             "block",
                                             "inline",
                                             "inline-block",
                                             "inline-table",
                                             "list-item",
                                             "table",
                                             "table-caption",
                                             "table-cell",
                                             "table-column",
                                             "table-column-group",
                                             "table-footer-group",
                                             "table-header-group",
                                             "table-row",
                                             "table-row-group",
                                             "inline-text",
                                             "flex",
                                             "inline-flex",
                                             "grid",
                                             "inline-grid",
                                             "flow-root"};
  // Vector equality covers length and order, so a word inserted in the middle fails even if the
  // rest are intact. Counting from 0, "inline-text" is entry 15 and "flow-root" entry 20, the
  // last.
  ASSERT_EQ(words, expected);
  EXPECT_EQ(ValueIndex("flow-root", KeywordListOf(vsid_display)),
            CssKeywordIndex(TVellumCssDisplay::FlowRoot));
  EXPECT_EQ(ValueIndex("inline-text", KeywordListOf(vsid_display)),
            CssKeywordIndex(TVellumCssDisplay::InlineText));
}

}  // namespace
}  // namespace orvelle
