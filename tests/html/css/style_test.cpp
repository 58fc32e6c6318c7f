/*
 * Checks how declaration text becomes stored property values in a style: which declaration wins,
 * how shorthands spread to longhands, and how var() and relative calc() wait as raw tokens. Text
 * goes in through ParseText, or through a FakeElement that also names its parent, so that
 * ResolveVars can look up custom properties along the ancestors. Resolving is a separate step
 * after parsing, and a value that cannot be resolved stays pvTokens with HasVar set, which is what
 * the failure cases look for.
 */
#include "html/css/style.h"

#include <gtest/gtest.h>

#include <string>

#include "html/css/css_parser.h"
#include "support/style_test_util.h"

namespace orvelle {
namespace {

using namespace css_test;
using K = TVellumPropertyKind;

TEST(Style, ImportanceWithinABlock) {
  TVellumStyle s;
  s.ParseText("color: red; color: blue", {});
  EXPECT_TRUE(HasColor(s, "color", 0, 0, 255));
  // Emptied between cases, so that a winner left from the case before cannot decide the next one.
  s.Clear();
  // The important declaration stands first here: by source order alone blue would win, so red
  // shows that importance is weighed before position.
  s.ParseText("color: red !important; color: blue", {});
  EXPECT_TRUE(HasColor(s, "color", 255, 0, 0));
  s.Clear();
  // With equal importance the position decides again, and the winner keeps its important mark for
  // a later Combine.
  s.ParseText("color: red !important; color: blue !important", {});
  EXPECT_TRUE(HasColor(s, "color", 0, 0, 255));
  EXPECT_EQ(Prop(s, "color").Important, 1);
}

// Combine treats its argument as the later block and weighs importance for each property on its
// own, so one call can take width from the rule and still keep the element's height.
TEST(Style, ImportanceThroughCombine) {
  TVellumStyle rule, element;
  rule.ParseText("width: 5px !important; height: 7px", {});
  element.ParseText("width: 9px; height: 1px !important", {});
  element.Combine(rule);
  EXPECT_TRUE(HasLength(element, "width", Px(5)));   // important replaces plain
  EXPECT_TRUE(HasLength(element, "height", Px(1)));  // plain does not replace important
  EXPECT_TRUE(HasLength(rule, "height", Px(7)));     // the other style is untouched
}

TEST(Style, CombineCopiesLists) {
  TVellumStyle rule, element;
  rule.ParseText("--x: a b; background: url(i.png), none", "base/");
  element.Combine(rule);
  // Emptying the source before reading shows that the combined values do not depend on what the
  // source still holds.
  rule.Clear();
  ASSERT_EQ(KindOf(element, "--x"), K::pvTokens);
  // As called here, the helper writes no space between tokens, so "a b" reads back as "ab".
  EXPECT_EQ(TokensToText(Prop(element, "--x").Tokens), "ab");
  // "none" keeps its place in the layer list, so the two comma-separated layers give two entries.
  EXPECT_EQ(Prop(element, "background-image").Tokens.size(), 2u);
  // The base passed to ParseText is stored as a property of its own, which is how Combine carries
  // it along with the images.
  EXPECT_EQ(Prop(element, "background-image-baseurl").StringValue, "base/");
}

// A shorthand set to inherit is spread at parse time: each longhand gets its own pvInherit, and
// word-wrap lands under overflow-wrap. The keyword matches in any case and may carry !important.
TEST(Style, InheritAndShorthands) {
  TVellumStyle s;
  s.ParseText(
      "margin: inherit; word-wrap: inherit; border-radius: inherit;"
      "border-spacing: inherit; color: INHERIT !important",
      {});
  for (const char* side : {"margin-top", "margin-right", "margin-bottom", "margin-left",
                           "overflow-wrap", "border-top-left-radius-x",
                           "border-bottom-left-radius-y", "-vellum-border-spacing-y", "color"}) {
    EXPECT_EQ(KindOf(s, side), K::pvInherit) << side;
  }
  // Nothing stays under the shorthand names here, unlike a shorthand that contains var(), which
  // has to keep its raw entry until it is resolved.
  EXPECT_EQ(KindOf(s, "margin"), K::pvNone);
  EXPECT_EQ(KindOf(s, "word-wrap"), K::pvNone);
  EXPECT_EQ(KindOf(s, "border-radius"), K::pvNone);
  EXPECT_EQ(Prop(s, "color").Important, 1);
}

TEST(Style, CustomProperties) {
  TVellumStyle s;
  s.ParseText("--Main-Color: red; --empty:; width:; --bad: a ) b; unknown-prop: 1", {});
  // Names fold like every identifier, so a var() in lower case finds it.
  ASSERT_EQ(KindOf(s, "--main-color"), K::pvTokens);
  EXPECT_EQ(Prop(s, "--main-color").Tokens.size(), 1u);
  ASSERT_EQ(KindOf(s, "--empty"), K::pvTokens);
  // An empty custom property is still a value: pvTokens with no tokens, distinct from the pvNone
  // of an absent one.
  EXPECT_TRUE(Prop(s, "--empty").Tokens.empty());
  EXPECT_EQ(KindOf(s, "width"), K::pvNone);
  EXPECT_EQ(KindOf(s, "--bad"), K::pvNone);
  EXPECT_EQ(KindOf(s, "unknown-prop"), K::pvNone);
  // Only --main-color and --empty are stored. An ordinary property without a value, a custom one
  // with an unmatched ")" and an unknown name are each dropped without disturbing their
  // neighbours.
  EXPECT_EQ(s.Count(), 2u);
}

TEST(Style, VarResolution) {
  FakeElement root(nullptr, "--w: 10px; --g: 4px; --C: red; --a: var(--b); --b: var(--a)");
  struct Case {
    const char* name;
    const char* css;
    const char* property;
    bool resolved;
    // Read only when resolved is true; the failing cases leave it at its default.
    TVellumCssLength length;
  };
  const Case cases[] = {
      {"from an ancestor", "width: var(--w)", "width", true, Px(10)},
      {"fallback", "width: var(--none, 5px)", "width", true, Px(5)},
      {"missing without fallback", "width: var(--none)", "width", false, {}},
      {"cycle on the ancestor", "width: var(--a)", "width", false, {}},
      {"nested fallback", "width: var(--none, var(--w))", "width", true, Px(10)},
      {"inside calc", "width: calc(var(--w) * 2)", "width", true, Px(20)},
      {"empty fallback", "width: var(--none,)", "width", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeElement child(&root, c.css);
    // The root is not resolved beforehand, so references are followed through its raw tokens. For
    // --a that leads to --b and back to --a, which must end as a failure and not as endless
    // recursion. An empty fallback leaves width with no value, so it ends like a missing name.
    child.style.ResolveVars(child);
    const auto& v = Prop(child.style, c.property);
    if (c.resolved) {
      EXPECT_TRUE(HasLength(child.style, c.property, c.length));
    } else {
      EXPECT_EQ(v.Kind, K::pvTokens);
      EXPECT_EQ(v.HasVar, 1);
    }
  }
}

TEST(Style, VarUsedTwiceAndThroughShorthands) {
  FakeElement root(nullptr, "--g: 4px; --C: red");
  // The references expand first and the shorthand is split afterwards: "4px 4px" gives all four
  // margins 4px, and "1px 4px" gives padding-top 1px and padding-right 4px. The property --C is
  // found as --c because names fold.
  FakeElement child(&root, "margin: var(--g) var(--g); color: var(--c); padding: 1px var(--g)");
  child.style.ResolveVars(child);
  for (const char* side : {"margin-top", "margin-right", "margin-bottom", "margin-left"}) {
    EXPECT_TRUE(HasLength(child.style, side, Px(4))) << side;
  }
  EXPECT_TRUE(HasColor(child.style, "color", 255, 0, 0));
  EXPECT_TRUE(HasLength(child.style, "padding-top", Px(1)));
  EXPECT_TRUE(HasLength(child.style, "padding-right", Px(4)));
  // The shorthand keeps its raw entry, so a later resolve can expand it again.
  EXPECT_EQ(KindOf(child.style, "margin"), K::pvTokens);
}

TEST(Style, CustomPropertyReferencesResolveOnTheirElement) {
  FakeElement root(nullptr, "--base: 2px; --double: calc(var(--base) * 2)");
  root.style.ResolveVars(root);
  ASSERT_EQ(KindOf(root.style, "--double"), K::pvTokens);
  // The resolved custom property remains a token list, now without var(). Its calc() is worked out
  // when width takes it over: 2px * 2 = 4px.
  EXPECT_EQ(Prop(root.style, "--double").HasVar, 0);
  FakeElement child(&root, "width: var(--double)");
  child.style.ResolveVars(child);
  EXPECT_TRUE(HasLength(child.style, "width", Px(4)));
}

TEST(Style, RelativeCalcWaitsForUnits) {
  TVellumStyle s;
  s.ParseText("width: calc(2em + 10px); height: calc(50% - 10px); min-width: 2em", {});
  const auto& raw = Prop(s, "width");
  ASSERT_EQ(raw.Kind, K::pvTokens);
  // An em inside calc() needs a font size that is not known while parsing, so the tokens are kept
  // and flagged apart from var() use.
  EXPECT_EQ(raw.RelativeCalc, 1);
  EXPECT_EQ(raw.HasVar, 0);
  // Percent and pixels need no context: the sum is kept as two parts, -10 pixels and 50 percent.
  const auto& h = Prop(s, "height").LengthValue;
  EXPECT_EQ(h.Units(), TVellumCssUnits::cssUnitsCalc);
  EXPECT_EQ(h.Val(), -10);
  EXPECT_EQ(h.CalcPercentPart(), 50);
  EXPECT_TRUE(HasLength(s, "min-width", TVellumCssLength::Make(2, TVellumCssUnits::cssUnitsEm)));

  TVellumUnitContext units;
  units.EmBase = 16;
  s.ResolveRelativeCalc(units);
  // With an em of 16 the value is 2 * 16 + 10 = 42.
  EXPECT_TRUE(HasLength(s, "width", Px(42)));
  // The context was only lent: a new relative calc() stays raw again.
  s.ParseText("max-width: calc(1vw)", {});
  EXPECT_EQ(KindOf(s, "max-width"), K::pvTokens);
}

TEST(Style, GetPropertyOfAnAbsentIdIsNone) {
  TVellumStyle s;
  EXPECT_EQ(s.GetProperty(vsid_width).Kind, K::pvNone);
  EXPECT_EQ(s.GetProperty(-5).Kind, K::pvNone);
  // Past the size where the style switches from a scan to a hash index.
  std::string css;
  for (int i = 0; i < 100; ++i) css += "--p" + std::to_string(i) + ": " + std::to_string(i) + ";";
  s.ParseText(css + "width: 3px; width: 4px", {});
  // One hundred custom properties plus width, which counts once although it is declared twice.
  EXPECT_EQ(s.Count(), 101u);
  EXPECT_TRUE(HasLength(s, "width", Px(4)));
  EXPECT_EQ(Prop(s, "--p39").Tokens[0]->Number, 39);
  EXPECT_EQ(Prop(s, "--p99").Tokens[0]->Number, 99);
  EXPECT_EQ(s.PropertyIds().front(), InternStringId("--p0"));
  // Combined into a style that has some of them already, the later wins.
  TVellumStyle element;
  element.ParseText("--p5: x; --p80: y; height: 2px", {});
  element.Combine(s);
  // The element had 3 properties and receives 101, of which --p5 and --p80 are shared: 3 + 101 - 2
  // = 102.
  EXPECT_EQ(element.Count(), 102u);
  EXPECT_EQ(Prop(element, "--p80").Tokens[0]->Number, 80);
  EXPECT_TRUE(HasLength(element, "height", Px(2)));
  // Cleared, the style finds nothing of what it held.
  s.Clear();
  EXPECT_EQ(s.GetProperty(InternStringId("--p99")).Kind, K::pvNone);
  s.ParseText("--p99: 1", {});
  EXPECT_EQ(s.Count(), 1u);
  EXPECT_EQ(Prop(s, "--p99").Tokens[0]->Number, 1);
}

// Hostile var() use ends quickly with its stated result.
TEST(Style, VarLimits) {
  // Ten properties, each using the previous one ten times: 10^10 tokens if
  // expanded. The substitution limit stops it; the value stays unresolved.
  std::string laughs = "--l0: x;";
  for (int i = 1; i <= 10; ++i) {
    laughs += "--l" + std::to_string(i) + ":";
    for (int k = 0; k < 10; ++k) laughs += " var(--l" + std::to_string(i - 1) + ")";
    laughs += ";";
  }
  FakeElement root(nullptr, laughs);
  FakeElement child(&root, "content: var(--l10)");
  // The root was not resolved first, so this one call meets the whole unexpanded chain.
  child.style.ResolveVars(child);
  EXPECT_EQ(KindOf(child.style, "content"), K::pvTokens);
  EXPECT_EQ(Prop(child.style, "content").HasVar, 1);

  FakeElement self(nullptr, "--s: var(--s); width: var(--s)");
  self.style.ResolveVars(self);
  EXPECT_EQ(KindOf(self.style, "width"), K::pvTokens);

  // A 1,000-link chain declared in order resolves link by link; declared
  // backwards it is deeper than the nesting limit and stays unresolved.
  std::string forward = "--v0: 1px;", backward = "width: var(--v999);";
  for (int i = 1; i < 1000; ++i) {
    forward += "--v" + std::to_string(i) + ": var(--v" + std::to_string(i - 1) + ");";
  }
  for (int i = 999; i >= 1; --i) {
    backward += "--v" + std::to_string(i) + ": var(--v" + std::to_string(i - 1) + ");";
  }
  backward += "--v0: 1px;";
  FakeElement chain(nullptr, forward + "width: var(--v999)");
  chain.style.ResolveVars(chain);
  EXPECT_TRUE(HasLength(chain.style, "width", Px(1)));
  FakeElement reverse(nullptr, backward);
  reverse.style.ResolveVars(reverse);
  EXPECT_EQ(KindOf(reverse.style, "width"), K::pvTokens);

  // Substitution may not nest functions past the parser's cap.
  std::string deep = "--d: ";
  for (int i = 0; i < 40; ++i) deep += "f(";
  deep += "x";
  for (int i = 0; i < 40; ++i) deep += ")";
  // substr(5) skips "--d: " to reuse the bare value. The cap concerns depth, not the number of
  // functions: side by side inside g() the two values reach 41 levels and pass, while --d2 below
  // wraps 40 levels around 40 and fails.
  FakeElement nest(nullptr, deep + "; --e: " + deep.substr(5) + "; content: g(var(--d) var(--e))");
  nest.style.ResolveVars(nest);
  EXPECT_EQ(KindOf(nest.style, "content"), K::pvString);
  std::string deeper = "--d2: ";
  for (int i = 0; i < 40; ++i) deeper += "f(";
  deeper += "var(--d)";
  for (int i = 0; i < 40; ++i) deeper += ")";
  FakeElement nest2(&nest, deeper + "; content: var(--d2)");
  nest2.style.ResolveVars(nest2);
  EXPECT_EQ(Prop(nest2.style, "content").HasVar, 1);
}

// Each limit holds exactly, and one more fails.
TEST(Style, VarLimitBoundaries) {
  // Builds a chain of the given number of names. For 3 it is width to --v2 to --v1 to --v0, so
  // three references are open at once when 1px is reached.
  const auto chain = [](int names) {
    // width first, then the links from the top down, so that nothing is
    // resolved before width expands the whole chain.
    std::string css = "width: var(--v" + std::to_string(names - 1) + ");";
    for (int i = names - 1; i >= 1; --i) {
      css += "--v" + std::to_string(i) + ": var(--v" + std::to_string(i - 1) + ");";
    }
    return css + "--v0: 1px";
  };
  FakeElement deep(nullptr, chain(kMaxVarNesting));
  deep.style.ResolveVars(deep);
  EXPECT_TRUE(HasLength(deep.style, "width", Px(1)));
  FakeElement too_deep(nullptr, chain(kMaxVarNesting + 1));
  too_deep.style.ResolveVars(too_deep);
  EXPECT_EQ(KindOf(too_deep.style, "width"), K::pvTokens);

  const auto uses = [](int count, const char* tail) {
    std::string css = "--a: a b c d e f g h i j k l m n o p; content:";
    for (int i = 0; i < count; ++i) css += " var(--a)";
    return css + tail;
  };
  // Each use of --a yields 16 tokens, so the greatest permitted number of uses also fills the
  // token limit exactly, and a single extra "z" exceeds that limit alone.
  static_assert(kMaxVarSubstitutions * 16 == kMaxVarResultTokens);
  FakeElement full(nullptr, uses(kMaxVarSubstitutions, ""));
  full.style.ResolveVars(full);
  EXPECT_EQ(KindOf(full.style, "content"), K::pvString);
  FakeElement one_token_more(nullptr, uses(kMaxVarSubstitutions, " z"));
  one_token_more.style.ResolveVars(one_token_more);
  EXPECT_EQ(KindOf(one_token_more.style, "content"), K::pvTokens);
  FakeElement one_use_more(
      nullptr, "--b: b; content:" + [] {
        std::string s;
        // The "<=" adds one use beyond the limit. As --b is a single token, the result stays far
        // below the token limit, so only the count of substitutions can stop it.
        for (size_t i = 0; i <= kMaxVarSubstitutions; ++i) s += " var(--b)";
        return s;
      }());
  one_use_more.style.ResolveVars(one_use_more);
  EXPECT_EQ(KindOf(one_use_more.style, "content"), K::pvTokens);
}

}  // namespace
}  // namespace orvelle
