/*
 * Runs the HTML tokenizer over short inputs and compares its tokens, flattened to text, with an
 * expected list. Most checks go through Tokens, which sets the start state, the CDATA switch and
 * the last start tag before the first NextToken call and then pulls tokens up to the end of the
 * input. The CDATA test and one hostile case drive the tokenizer directly, because they look at
 * code points, at repeated reads of the end or at an attribute count that the text form would hide
 * or make unwieldy. The hostile cases use inputs of about 1 MB and check token counts and lengths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/dom/html_tokenizer.h"

namespace orvelle {
namespace {

using K = TVellumTokenKind;

// Tokens in a compact text form, adjacent character runs joined:
// S:name[a=v,...] E:name C:text #:comment D:name|pub|sys|q
std::vector<std::string> Tokens(std::string_view in,
                                TVellumTokenizerState state = TVellumTokenizerState::Data,
                                const char* lastStartTag = "", bool cdata = false) {
  // The input is a view, so the string behind it has to outlive this call. A temporary passed as
  // the argument does, since it lives to the end of the calling expression.
  TVellumTokenizer tz(in);
  tz.SetState(state);
  tz.SetAllowCData(cdata);
  tz.SetLastStartTag(lastStartTag);
  std::vector<std::string> out;
  // One token object serves all the calls, so a field left over from the token before would show
  // up in the output. After <td class="a b" ...> the expected "S:br/" has no brackets, which holds
  // only if the attributes are cleared.
  TVellumToken t;
  for (;;) {
    tz.NextToken(t);
    switch (t.Kind) {
      // The end token is the only way out of the loop and adds nothing to the list. An empty list
      // thus means that the input gave no token before the end.
      case K::ttEndOfFile:
        return out;
      case K::ttCharacter:
        // How the tokenizer cuts text into character tokens is not part of what the cases pin
        // down, so a run is glued to the entry before it. A tag or comment in between starts a new
        // "C:" entry.
        if (!out.empty() && out.back().starts_with("C:"))
          out.back() += t.Data;
        else
          out.push_back("C:" + t.Data);
        break;
      case K::ttComment:
        out.push_back("#:" + t.Data);
        break;
      case K::ttDoctype:
        // An absent identifier leaves its field blank: an unterminated <!DOCTYPE html gives
        // "D:html", two bars around nothing, and "|q", hence "D:html|||q".
        out.push_back("D:" + t.Name + "|" + t.PublicId + "|" + t.SystemId +
                      (t.ForceQuirks ? "|q" : ""));
        break;
      case K::ttStartTag: {
        std::string s = "S:" + t.Name;
        if (!t.TagAttributes.empty()) {
          s += "[";
          for (size_t i = 0; i < t.TagAttributes.size(); ++i)
            s += (i ? "," : "") + t.TagAttributes[i].Name + "=" + t.TagAttributes[i].Value;
          s += "]";
        }
        // The slash follows the attribute list, as in "S:img[src=x]/".
        if (t.SelfClosing) s += "/";
        out.push_back(s);
        break;
      }
      // Attributes and a slash on an end tag are left out of the text form, so </a b="c" > and </a
      // > both read "E:a".
      case K::ttEndTag:
        out.push_back("E:" + t.Name);
        break;
    }
  }
}

using V = std::vector<std::string>;

TEST(HtmlTokenizer, EdgeCases) {
  struct Case {
    const char* name;
    // A std::string rather than a char pointer, so that a case can hold U+0000. That case passes
    // the length 10, which counts the three zero characters; without it the string would end after
    // "<a".
    std::string in;
    V out;
  };
  // A name without its semicolon is matched by its longest known start: &notit; gives the sign for
  // "not" and then "it;". In an attribute value, &amp followed by = stays as written, while the
  // same text outside a tag becomes "&=". Zero, a surrogate and values above 0x10FFFF turn into
  // U+FFFD, written EF BF BD, and the two bad bytes C0 AF give one of these each. The literals
  // around "b" in the last case are split because b is a hex digit and would be read into the
  // escape before it.
  const Case cases[] = {
      {"CR LF and lone CR", "a\r\nb\rc\r", {"C:a\nb\nc\n"}},
      {"not without a full match", "&notit;", {"C:\xC2\xACit;"}},
      {"notin", "&notin;", {"C:\xE2\x88\x89"}},
      {"amp= in an attribute",
       "<a href='?x&amp=1&amp;y&lt'>&amp=",
       {"S:a[href=?x&amp=1&y<]", "C:&="}},
      {"numeric 128", "&#128;&#x80", {"C:\xE2\x82\xAC\xE2\x82\xAC"}},
      {"numeric zero, surrogate, too large",
       "&#0;&#xD800;&#x110000;&#99999999999999;",
       {"C:\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},
      {"number sign without digits", "&#a &#x; &", {"C:&#a &#x; &"}},
      {"unterminated comment", "<!-- abc", {"#: abc"}},
      {"unterminated DOCTYPE", "<!DOCTYPE html", {"D:html|||q"}},
      {"DOCTYPE with identifiers", "<!doctype HTML PUBLIC \"-//A\" 'b'>", {"D:html|-//A|b"}},
      {"question mark opens a bogus comment", "<?xml version?>x", {"#:?xml version?", "C:x"}},
      {"duplicate attribute keeps the first", "<P ID=1 id=2 Class=X>", {"S:p[id=1,class=X]"}},
      {"end tag open at the end", "a</", {"C:a</"}},
      {"end tag open before >", "</>x", {"C:x"}},
      {"end tag open before a digit", "</1>", {"#:1"}},
      {"self-closing", "<br/><img src=x />", {"S:br/", "S:img[src=x]/"}},
      // Tags of the plain shape, and shapes just outside it, read alike.
      {"plain tags",
       "<td class=\"a b\" id='c' hidden data-x=\"\"><br/></td>",
       {"S:td[class=a b,id=c,hidden=,data-x=]", "S:br/", "E:td"}},
      {"plain duplicate", "<a id=\"1\" id=\"2\">", {"S:a[id=1]"}},
      {"duplicate past the first eight attributes",
       "<a a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" g=\"7\" h=\"8\" a=\"9\" i=\"10\" "
       "b=\"11\">",
       {"S:a[a=1,b=2,c=3,d=4,e=5,f=6,g=7,h=8,i=10]"}},
      {"name then = after space", "<a b =\"c\" d>", {"S:a[b=c,d=]"}},
      {"value run into a name", "<a b=\"c\"d=\"e\">", {"S:a[b=c,d=e]"}},
      {"slash inside a tag", "<a b/c>", {"S:a[b=,c=]"}},
      {"end tag with attribute and space", "</a b=\"c\" ></a >", {"E:a", "E:a"}},
      {"reference and CR in a value", "<a b=\"&lt;\r\nx\">", {"S:a[b=<\nx]"}},
      {"unterminated plain tag", "<a b=\"c\"", {}},
      {"less-than before a non-letter", "a < b <", {"C:a < b <"}},
      {"CDATA is a comment in HTML", "<![CDATA[x]]>", {"#:[CDATA[x]]"}},
      {"U+0000 in data and names",
       std::string("<a\0 b\0=1>\0", 10),
       {"S:a\xEF\xBF\xBD[b\xEF\xBF\xBD=1]", "C:\xEF\xBF\xBD"}},
      {"ill-formed UTF-8",
       "a\xC0\xAF"
       "b",
       {"C:a\xEF\xBF\xBD\xEF\xBF\xBD"
        "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Tokens(c.in), c.out);
  }
}

TEST(HtmlTokenizer, TextStatesEndOnlyAtTheAppropriateEndTag) {
  using S = TVellumTokenizerState;
  // </titlex> stays text because the whole name has to equal the last start tag. </TITLE > matches
  // in spite of its case and the space, and &amp; is still decoded in this state.
  EXPECT_EQ(Tokens("a<b>&amp;</titlex></TITLE >z", S::Rcdata, "title"),
            (V{"C:a<b>&</titlex>", "E:title", "C:z"}));
  // Rawtext leaves &amp; as written, unlike Rcdata, and a slash ends the tag name just as a space
  // or > does.
  EXPECT_EQ(Tokens("a&amp;</style/>", S::Rawtext, "style"), (V{"C:a&amp;", "E:style"}));
  EXPECT_EQ(Tokens("</x>", S::Rawtext, ""), (V{"C:</x>"}));
  // After <!-- a nested <script> makes the first </script> close only the inner one, so the text
  // runs on to the second. The next check has no nested <script>, and there the first </script>
  // ends the text even though the comment is still open.
  EXPECT_EQ(Tokens("x<!--<script></script>-->y</script>", S::ScriptData, "script"),
            (V{"C:x<!--<script></script>-->y", "E:script"}));
  EXPECT_EQ(Tokens("x<!--</script>", S::ScriptData, "script"), (V{"C:x<!--", "E:script"}));
  // Plaintext has no way back: even an end tag with the matching name remains text, and the
  // reference is not decoded.
  EXPECT_EQ(Tokens("</plaintext>&amp;", S::Plaintext, "plaintext"), (V{"C:</plaintext>&amp;"}));
}

TEST(HtmlTokenizer, CDataSectionCarriesItsMark) {
  // The length is given because the section holds a zero character: 9 for <![CDATA[, 5 for the
  // content, 3 for ]]> and 1 for d make 18.
  TVellumTokenizer tz(std::string_view("<![CDATA[a]b\0c]]>d", 18));
  // Without this switch the same opening is read as a bogus comment, as the CDATA case in
  // EdgeCases shows.
  tz.SetAllowCData(true);
  TVellumToken t;
  tz.NextToken(t);
  EXPECT_EQ(t.Kind, K::ttCharacter);
  // The whole section arrives as one character token with this mark in place of a code point, so a
  // consumer can tell it from ordinary text such as the "d" that follows.
  EXPECT_EQ(t.CodePoint, kCDataCodePoint);
  EXPECT_EQ(t.Data, "a]bc");  // U+0000 dropped
  tz.NextToken(t);
  EXPECT_EQ(t.CodePoint, 'd');
  tz.NextToken(t);
  EXPECT_EQ(t.Kind, K::ttEndOfFile);
  // Reading past the end must keep giving the end token, so a caller may ask again.
  tz.NextToken(t);
  EXPECT_EQ(t.Kind, K::ttEndOfFile);
}

// Hostile inputs stay linear and give a fixed number of tokens.
TEST(HtmlTokenizer, HostileInputs) {
  const size_t mb = 1 << 20;
  {
    SCOPED_TRACE("& and 1 MB of letters");
    const V t = Tokens("&" + std::string(mb, 'a'));
    ASSERT_EQ(t.size(), 1u);
    // 2 for the "C:" prefix, 1 for the ampersand and mb letters: nothing is lost when no name
    // matches.
    EXPECT_EQ(t[0].size(), 2 + 1 + mb);
  }
  {
    SCOPED_TRACE("a reference of the longest length plus one");
    EXPECT_EQ(Tokens("&CounterClockwiseContourIntegral;"), (V{"C:\xE2\x88\xB3"}));
    // With the x added no name matches and no shorter one applies, so the text comes back whole,
    // semicolon included.
    EXPECT_EQ(Tokens("&CounterClockwiseContourIntegralx;"),
              (V{"C:&CounterClockwiseContourIntegralx;"}));
  }
  {
    SCOPED_TRACE("1 MB of <!--");
    std::string in;
    for (size_t i = 0; i < mb / 4; ++i) in += "<!--";
    const V t = Tokens(in);
    ASSERT_EQ(t.size(), 1u);
    // The first <!-- opens the comment and no --> ever closes it, so the second <!-- is already
    // comment text.
    EXPECT_TRUE(t[0].starts_with("#:<!--"));
  }
  {
    SCOPED_TRACE("100,000 attributes, and 100,000 copies of one");
    std::string distinct = "<a";
    std::string same = "<a";
    for (int i = 0; i < 100000; ++i) {
      distinct += " a" + std::to_string(i);
      same += " x=" + std::to_string(i);
    }
    // Appending in place keeps the text in a named string that outlives tz. A temporary made with
    // + would be gone before NextToken runs, leaving the view passed here without its text.
    TVellumTokenizer tz(distinct += ">");
    TVellumToken t;
    tz.NextToken(t);
    EXPECT_EQ(t.TagAttributes.size(), 100000u);
    tz.NextToken(t);
    EXPECT_EQ(t.Kind, K::ttEndOfFile);
    EXPECT_EQ(Tokens(same + ">"), (V{"S:a[x=0]"}));
  }
  {
    SCOPED_TRACE("unterminated attribute value of 1 MB");
    // A tag cut off by the end of the input is dropped whole and is not turned back into text.
    EXPECT_EQ(Tokens("<a b=\"" + std::string(mb, 'v')), V{});
  }
  {
    SCOPED_TRACE("1 MB of </");
    std::string in;
    for (size_t i = 0; i < mb / 2; ++i) in += "</";
    const V t = Tokens(in);
    ASSERT_EQ(t.size(), 1u);
    // The first </ is followed by < and so opens a bogus comment without being part of it. That
    // leaves mb - 2 characters after the 2 of the "#:" prefix.
    EXPECT_EQ(t[0].size(), 2 + mb - 2);
  }
  {
    SCOPED_TRACE("&# and 1 MB of digits");
    // A number this long overflows any integer type, so the value has to saturate or be capped
    // while digits are read; a wrapped value could land on a valid code point.
    EXPECT_EQ(Tokens("&#" + std::string(mb, '9') + ";"), (V{"C:\xEF\xBF\xBD"}));
    std::string in;
    for (size_t i = 0; i < mb / 2; ++i) in += "&#";
    const V t = Tokens(in);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], "C:" + in);
  }
}

}  // namespace
}  // namespace orvelle
