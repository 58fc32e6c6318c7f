// ::before and ::after: the content value turned into text runs, attribute
// values, counters and images, and the boxes they push.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/css/string_id.h"
#include "html/css/style.h"
#include "html/dom/element.h"
#include "html/dom/element_before_after.h"
#include "html/dom/element_image.h"
#include "html/dom/element_text.h"
#include "tests/html/layout/support/layout_fixture.h"
#include "tests/html/layout/support/rendered_page.h"

namespace orvelle {
namespace {

using html_test::LayOut;

// The runs of Element's ::before (or ::after) child, each as its text; an
// image as "img:" and its source.
std::vector<std::string> PseudoRuns(const TVellumElement* element, bool before) {
  std::vector<std::string> runs;
  // A missing element or one without children yields an empty list, so a wrong path shows up as a
  // failed comparison, not a crash.
  if (element == nullptr || element->Children().empty()) return runs;
  const TVellumElement* pseudo = before ? element->Children().front() : element->Children().back();
  // Without generated content the first or last child is an ordinary node; the tag check keeps its
  // text from being taken for a pseudo-element's.
  if (pseudo->GetTagId() != (before ? vsid__tag_before : vsid__tag_after)) return runs;
  for (const TVellumElement* run : pseudo->Children()) {
    if (const auto* image = dynamic_cast<const TVellumElImage*>(run)) {
      runs.push_back("img:" + image->Src());
    } else {
      std::string text;
      run->CollectText(text);
      runs.push_back(text);
    }
  }
  return runs;
}

// The rule is pasted between the braces of #t::before and the attributes into the div's start tag,
// so both must be valid there as written.
struct ContentCase {
  const char* name;
  const char* rule;  // for #t::before
  const char* attributes;
  std::vector<std::string> runs;
};

// Raw strings pass the backslashes on to the CSS parser, while the expected runs are UTF-8 bytes.
// In the dropped-escape case both escapes vanish but the blank after each stays, which gives two
// separate " " runs between a and b. Blanks between two content values, as in attr(title) "!", add
// no run.
const ContentCase kContentCases[] = {
    {"a string gives word and space runs", R"(content:"a b")", "", {"a", " ", "b"}},
    {"an escape with a blank keeps the blank as a run", R"(content:"\26 x")", "", {"&", " ", "x"}},
    {"an escape at the end of the string", R"(content:"\25B8")", "", {"\xE2\x96\xB8"}},
    {"a backslash without digits is U+FFFD", R"(content:"\q")", "", {"\xEF\xBF\xBDq"}},
    {"escapes past U+10FFFF and surrogates are dropped",
     R"(content:"a\110000 \D800 b")",
     "",
     {"a", " ", " ", "b"}},
    {"attr() of a present attribute", R"(content:attr(title) "!")", R"(title="T")", {"T", "!"}},
    {"attr() of an absent attribute adds nothing", R"(content:attr(title) "x")", "", {"x"}},
    {"url() gives an image child", R"(content:url("x.png"))", "", {"img:x.png"}},
};

TEST(GeneratedContent, ContentValues) {
  for (const ContentCase& c : kContentCases) {
    SCOPED_TRACE(c.name);
    const auto page = LayOut(std::string("<style>#t::before{") + c.rule + "}</style><div id=t " +
                             c.attributes + ">X</div>");
    EXPECT_EQ(PseudoRuns(page.Element("/html[1]/body[1]/div[1]"), true), c.runs);
  }
}

TEST(GeneratedContent, KeywordsKeepEarlierChildrenAndOpenValuesRunToTheEnd) {
  auto page =
      LayOut(R"(<style>#t::after{content:"a"} #t::after{content:normal}</style><div id=t>X</div>)");
  TVellumElement* div = page.Element("/html[1]/body[1]/div[1]");
  EXPECT_EQ(PseudoRuns(div, false), std::vector<std::string>{"a"});
  auto* after = dynamic_cast<TVellumElBeforeAfterBase*>(div->Children().back());
  ASSERT_NE(after, nullptr);
  // Each call adds its style to the same ::after element, so the order of the checks matters: none
  // and close-quote must still find the page's "a", and a later usable value replaces the runs
  // instead of adding to them. In the unterminated string case the closing parenthesis ends the
  // raw literal and is not part of the value.
  const auto merge = [&](const char* content) {
    TVellumStyle style;
    style.AddPropertyText(vsid_content, content, false, {});
    after->AddStyle(style);
    return PseudoRuns(div, false);
  };
  EXPECT_EQ(merge("none"), std::vector<std::string>{"a"});
  EXPECT_EQ(merge("close-quote"), std::vector<std::string>{"a"});
  // An unterminated string or function runs to the end of the value.
  EXPECT_EQ(merge(R"("b c)"), (std::vector<std::string>{"b", " ", "c"}));
  // The div's id is t, so attr(id resolves even without its closing parenthesis.
  EXPECT_EQ(merge("attr(id"), std::vector<std::string>{"t"});
}

TEST(GeneratedContent, Counters) {
  // The html delimiter is needed because the style itself contains a parenthesis followed by a
  // quote, which would end a plain raw string.
  const auto page = LayOut(
      R"html(<style>ol{counter-reset:item} li{counter-increment:item} li::before{content:counters(item, ".") " "} li li::before{content:counter(item) ")"}</style><ol><li>a<ol><li>b</li></ol></li><li>c</li></ol>)html");
  const TVellumElement* first = page.Element("/html[1]/body[1]/ol[1]/li[1]");
  const TVellumElement* second = page.Element("/html[1]/body[1]/ol[1]/li[2]");
  const TVellumElement* inner = page.Element("/html[1]/body[1]/ol[1]/li[1]/ol[1]/li[1]");
  EXPECT_EQ(PseudoRuns(first, true), (std::vector<std::string>{"1", " "}));
  EXPECT_EQ(PseudoRuns(second, true), (std::vector<std::string>{"2", " "}));
  // The inner list resets item in a scope of its own, so its li counts from 1 and the second outer
  // li still gets 2. The rule for li li is more specific and replaces counters() with counter()
  // and a parenthesis.
  EXPECT_EQ(PseudoRuns(inner, true), (std::vector<std::string>{"1", ")"}));
}

TEST(GeneratedContent, BoxesPushedByGeneratedText) {
  // Inline text moves what follows; a block ::before stacks above.
  const auto page = LayOut(
      R"(<body style="margin:0"><style>#i::before{content:"ab "} #b::before{content:"x";display:block;height:20px}</style><div id=i><span>Y</span></div><div id=b><span>Z</span></div>)");
  // Three characters, the trailing blank included, at 16 px each make 48.
  EXPECT_EQ(page.Box("/html[1]/body[1]/div[1]/span[1]").X, 48);
  // The first div is one 16 px line; the block ::before adds its 20 px above the span.
  EXPECT_EQ(page.Box("/html[1]/body[1]/div[2]/span[1]").Y, 16 + 20);
}

TEST(GeneratedContent, HostileContentIsLinear) {
  // 20,000 calls (each image is a whole element) and a 1 MB string.
  std::string value;
  // Even steps add an image and odd ones a counter that no rule sets. Every call must still give
  // one run, hence the 20,000 expected below.
  for (int i = 0; i < 20000; ++i) value += i % 2 == 0 ? "url(a.png) " : "counter(c) ";
  std::string text(1 << 20, 'a');
  // A blank every 1000 characters splits the text into many long words instead of a single one.
  for (size_t i = 0; i < text.size(); i += 1000) text[i] = ' ';
  const auto page = LayOut("<style>#t::before{content:" + value + "} #u::after{content:\"" + text +
                               "\"}</style><div id=t>x</div><div id=u>y</div>",
                           800, 600, html_test::Dump::No);
  ASSERT_NE(page.Document, nullptr);
  const auto divs = html_test::ElementsNamed(*page.Document, "div");
  ASSERT_EQ(divs.size(), 2u);
  EXPECT_EQ(PseudoRuns(divs[0], true).size(), 20000u);
  EXPECT_TRUE(html_test::AllFinite(page.Document->RootRenderItem()));
}

}  // namespace
}  // namespace orvelle
