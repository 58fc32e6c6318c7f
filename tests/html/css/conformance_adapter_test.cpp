// The conformance adapter on the formats whose files a copy of the suite may
// lack, so that every served format is known to work.

#include <gtest/gtest.h>

#include "conformance/conformance.h"

namespace orvelle::css_conformance {
namespace {

// Sends small literal cases through RunCase, the same entry the file runner uses, so parsing,
// adapting and comparing are tested together without the suite's files.
TEST(ConformanceAdapter, ServesEveryFormat) {
  struct Case {
    const char* format;
    json input;
    json expected;
    // False marks rows that have to be reported as different. They guard against a comparison that
    // accepts everything: identifier a against b, and "windows-1252" against the "utf-8" that is
    // always reported.
    bool passes;
  };
  // Some expectations need working out. Half a turn is 180 degrees, hence cyan, [0, 1, 1, 1].
  // "ODD" means 2n+1 in any letter case. 99999999999 does not fit 32 bits and is held at
  // 2147483647. In "'a\n" the newline ends the bad string but is not part of it, so a white space
  // token follows. The published name "A" matches a:b because the adapter folds it.
  const Case cases[] = {
      {"one_component_value", "  f(a) ", json::parse(R"(["function", "f", ["ident", "a"]])"), true},
      {"one_component_value", " ", json::parse(R"(["error", "empty"])"), true},
      {"one_component_value", "a b", json::parse(R"(["error", "extra-input"])"), true},
      {"one_component_value", "a", json::parse(R"(["ident", "b"])"), false},
      {"one_declaration", " a:b !important",
       json::parse(R"(["declaration", "a", [["ident", "b"]], true])"), true},
      {"one_declaration", "4:x", json::parse(R"(["error", "invalid"])"), true},
      {"one_declaration", "a b", json::parse(R"(["error", "invalid"])"), true},
      {"one_declaration", "", json::parse(R"(["error", "empty"])"), true},
      {"one_rule", "@x;", json::parse(R"(["at-rule", "x", [], null])"), true},
      {"one_rule", " a{} ", json::parse(R"(["qualified rule", [["ident", "a"]], []])"), true},
      {"one_rule", "a{} b", json::parse(R"(["error", "extra-input"])"), true},
      {"one_rule", "a", json::parse(R"(["error", "invalid"])"), true},
      {"stylesheet_bytes", json::parse(R"({"css_bytes": "\u00c3\u00a9{}", "protocol_encoding": null,
                       "environment_encoding": null})"),
       json::parse(R"([[["qualified rule", [["ident", "\u00e9"]], []]], "utf-8"])"), true},
      {"stylesheet_bytes", json::parse(R"({"css_bytes": "a{}"})"),
       json::parse(R"([[["qualified rule", [["ident", "a"]], []]], "windows-1252"])"), false},
      {"color3_hsl", "hsl(120, 100%, 50%)", json::parse("[0, 1, 0, 1]"), true},
      {"color3_hsl", "hsl(0.5turn, 100%, 50%)", json::parse("[0, 1, 1, 1]"), true},
      {"color3_hsl", "hsl(120, 100%)", nullptr, true},
      {"An+B", "2n+1", json::parse("[2, 1]"), true},
      {"An+B", " -n- 3 ", json::parse("[-1, -3]"), true},
      {"An+B", "ODD", json::parse("[2, 1]"), true},
      {"An+B", "+ 2n", nullptr, true},
      {"An+B", "3", json::parse("[0, 3]"), true},
      {"An+B", "n+99999999999", json::parse("[1, 2147483647]"), true},
      {"An+B", "2n+1.5", nullptr, true},
      // The adapter's own rules: parse errors are dropped, match tokens split.
      {"component_value_list", "a ~= b",
       json::parse(R"([["ident", "a"], " ", "~=", " ", ["ident", "b"]])"), true},
      {"component_value_list", "'a\n", json::parse(R"([["error", "bad-string"], " "])"), true},
      {"declaration_list", "a:b; ;c",
       json::parse(R"([["declaration", "A", [" ", ["ident", "b"]], false],
                                                    ["error", "invalid"]])"),
       true},
  };
  for (const auto& c : cases) {
    // Format and input together identify the row, as many rows share a format.
    SCOPED_TRACE(std::string(c.format) + " " + c.input.dump());
    EXPECT_TRUE(IsServedFormat(c.format));
    const CaseResult r = RunCase(c.format, c.input, c.expected);
    // Compares with the row's flag instead of requiring success; the detail text shows both sides
    // when a row that should pass does not.
    EXPECT_EQ(r.passed, c.passes) << r.detail;
  }
  // A name outside the list has to be refused, since the runner relies on that answer to skip
  // files.
  EXPECT_FALSE(IsServedFormat("color4"));
}

}  // namespace
}  // namespace orvelle::css_conformance
