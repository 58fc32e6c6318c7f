/*
 * Parses small documents and fragments and compares the resulting tree, either as html5lib text or
 * node by node. Body cuts the text below the body element out of the FormatTree output, so that
 * the case tables state only the part they are about. Count walks a tree for its size and depth
 * and checks parent links and text nodes on the way. CheckHostile applies it to long repeated
 * inputs and holds the results against bounds built from kMaxOpenElements and
 * kMaxFormattingEntries. Quirks mode is tested through whole documents and through direct calls of
 * DecideQuirksMode.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "html/dom/html5lib/html5lib_format.h"
#include "html/dom/html_parser.h"
#include "html/dom/html_tree_builder.h"

namespace orvelle {
namespace {

// The body's content in the html5lib form, two spaces less per level.
std::string Body(std::string_view html) {
  const auto doc = ParseHtmlDocument(html);
  std::string all = html5lib::FormatTree(*doc, false);
  const std::string marker = "|   <body>\n";
  const size_t at = all.find(marker);
  // A tree without this exact line comes back whole, so a failed case shows all of it. The marker
  // ends in a line break, so a body that is the last line, having no content, takes this path too.
  if (at == std::string::npos) return all;
  std::string out;
  size_t pos = at + marker.size();
  while (pos < all.size()) {
    size_t nl = all.find('\n', pos);
    // The last line has no line break after it; taking the end of the text instead lets the loop
    // handle it and then stop, as pos moves past the size.
    if (nl == std::string::npos) nl = all.size();
    std::string line = all.substr(pos, nl - pos);
    // A child of body starts with a bar and five spaces, so dropping six characters and putting "|
    // " in front turns "|     <b>" into "| <b>". A shorter line is the rest of a text that holds a
    // line break, such as x" in the textarea case, and is kept as it is. Text after a line break
    // in a case therefore has to stay under six characters to come through unchanged.
    out += (out.empty() ? "" : "\n") + (line.size() >= 6 ? "| " + line.substr(6) : line);
    pos = nl + 1;
  }
  return out;
}

struct Stats {
  size_t nodes = 0, elements = 0, depth = 0;
};

// All nodes below the document node; depth counts elements, html being 1.
Stats Count(const TVellumHtmlNode& document) {
  Stats s;
  // An explicit stack instead of recursion, so that a tree far deeper than the limit under test
  // ends in a failed check and not in an exhausted call stack. The visiting order does not matter
  // for the counts.
  std::vector<std::pair<const TVellumHtmlNode*, size_t>> todo;
  for (const auto& c : document.Children) todo.emplace_back(c.get(), 0);
  while (!todo.empty()) {
    // The pair is copied, not bound by reference, because pop_back destroys the entry before n and
    // above are used.
    auto [n, above] = todo.back();
    todo.pop_back();
    ++s.nodes;
    // Text and comments keep the level of the element above them; only an element adds one. For
    // <div>x</div> in a body the depth is 3: html, body, div.
    size_t level = above;
    if (n->Kind == TVellumNodeKind::nkElement) {
      ++s.elements;
      level = above + 1;
      s.depth = std::max(s.depth, level);
    }
    // Holds for the whole tree: text may be absent, but a text node without characters must not be
    // created.
    EXPECT_FALSE(n->Kind == TVellumNodeKind::nkText && n->Data.empty());
    for (const auto& c : n->Children) {
      // The links are checked from the parent's side, so this covers the nodes below the top level
      // but not the document's own children.
      EXPECT_EQ(c->Parent, n);
      todo.emplace_back(c.get(), level);
    }
  }
  return s;
}

std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(HtmlParser, NodeTreeBasics) {
  {
    const auto doc = ParseHtmlDocument("");
    EXPECT_EQ(doc->Kind, TVellumNodeKind::nkDocument);
    EXPECT_EQ(doc->QuirksMode, TVellumQuirksMode::qmQuirks);
    EXPECT_EQ(html5lib::FormatTree(*doc, false), "| <html>\n|   <head>\n|   <body>");
  }
  {
    const auto doc = ParseHtmlDocument("<!DOCTYPE html><p>a<p>b");
    EXPECT_EQ(doc->QuirksMode, TVellumQuirksMode::qmNoQuirks);
    // html, head and body are made even though the input has no tags for them. Children[0] is html
    // despite the DOCTYPE, which adds no node of its own, and its Children[1] is body, after head.
    const TVellumHtmlNode& body = *doc->Children[0]->Children[1];
    ASSERT_EQ(body.Children.size(), 2u);
    for (const auto& p : body.Children) {
      EXPECT_EQ(p->Name, "p");
      ASSERT_EQ(p->Children.size(), 1u);
      EXPECT_EQ(p->Children[0]->Kind, TVellumNodeKind::nkText);
    }
  }
  {
    const auto doc = ParseHtmlDocument("<div><i></i>  <b></b>a &amp; b</div>");
    const TVellumHtmlNode& div = *doc->Children[0]->Children[1]->Children[0];
    // i, the white space, b and the text. A run of only white space has its own kind, so code that
    // looks for text has to handle both; the decoded reference does not split "a & b" into several
    // nodes.
    ASSERT_EQ(div.Children.size(), 4u);
    EXPECT_EQ(div.Children[1]->Kind, TVellumNodeKind::nkWhitespace);
    EXPECT_EQ(div.Children[1]->Data, "  ");
    EXPECT_EQ(div.Children[3]->Kind, TVellumNodeKind::nkText);
    EXPECT_EQ(div.Children[3]->Data, "a & b");
  }
  EXPECT_EQ(Body("<p id=1 id=2>"), "| <p>\n|   id=\"1\"");
  {
    // The context name is accepted in upper case. A td is not allowed in a div, so the tag is
    // ignored and only its text stays. The result still has an html root, which FormatTree leaves
    // out when its second argument is true.
    const auto doc = ParseHtmlFragment("<td>x", "DIV");
    ASSERT_EQ(doc->Children.size(), 1u);
    EXPECT_EQ(doc->Children[0]->Name, "html");
    EXPECT_EQ(html5lib::FormatTree(*doc, true), "| \"x\"");
  }
}

// White space that later receives text turns into a text node.
TEST(HtmlParser, WhitespaceRunBecomesTextWhenTextJoinsIt) {
  const auto doc = ParseHtmlDocument("<pre>\n\n  x</pre>");
  const TVellumHtmlNode& pre = *doc->Children[0]->Children[1]->Children[0];
  ASSERT_EQ(pre.Children.size(), 1u);
  EXPECT_EQ(pre.Children[0]->Kind, TVellumNodeKind::nkText);
  EXPECT_EQ(pre.Children[0]->Data, "\n  x");  // the first LF after <pre> is dropped
}

// The expected text is in the form Body returns, so its first level is what lies directly in the
// body element.
struct TreeCase {
  const char* name;
  const char* html;
  const char* body;
};

// Edge cases of the tree builder that the conformance suite does not
// already pin down.
const TreeCase kEdgeCases[] = {
    {"bold across a paragraph", "<b>1<p>2</b>3",
     "| <b>\n|   \"1\"\n| <p>\n|   <b>\n|     \"2\"\n|   \"3\""},
    {"text in a table is foster-parented", "<table> x </table>", "| \" x \"\n| <table>"},
    {"white space in a table stays there", "<table> </table>", "| <table>\n|   \" \""},
    {"non-ASCII text in a table keeps its characters", "<table>\xC3\xA9\xE2\x82\xAC<tr>",
     "| \"\xC3\xA9\xE2\x82\xAC\"\n| <table>\n|   <tbody>\n|     <tr>"},
    {"an SVG end tag that matches nothing", "<svg></foo>x", "| <svg svg>\n|   \"x\""},
    {"foreignobject is an HTML integration point", "<svg><foreignobject><p>x",
     "| <svg svg>\n|   <svg foreignObject>\n|     <p>\n|       \"x\""},
    {"only the first LF after textarea goes", "<textarea>\n\nx</textarea>",
     "| <textarea>\n|   \"\nx\""},
    {"listing drops its first LF", "<listing>\nx", "| <listing>\n|   \"x\""},
    {"image becomes img", "<image src=a>", "| <img>\n|   src=\"a\""},
    {"a stray td in the body is ignored", "<td>x", "| \"x\""},
    {"select in a cell, then a new cell", "<table><tr><td><select><option>a<td>b",
     "| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         <select>\n|           <option>\n|"
     "             \"a\"\n|       <td>\n|         \"b\""},
    {"tr directly in a table", "<table><tr>", "| <table>\n|   <tbody>\n|     <tr>"},
    {"col directly in a table", "<table><col>", "| <table>\n|   <colgroup>\n|     <col>"},
    {"a template keeps its table parts", "<body><template><tr><td>x</template>",
     "| <template>\n|   content\n|     <tr>\n|       <td>\n|         \"x\""},
    {"hidden input stays in the table, others move out",
     "<table><input type=HiDdEn><input type=text>",
     "| <input>\n|   type=\"text\"\n| <table>\n|   <input>\n|     type=\"HiDdEn\""},
    {"object end tag clears the list back to its marker", "<div><b>1</div><object><i>2</object>3",
     "| <div>\n|   <b>\n|     \"1\"\n| <b>\n|   <object>\n|     <i>\n|       \"2\"\n|   \"3\""},
};

// In "<b>1<p>2</b>3" the end tag comes while p is still open inside b. The p moves out behind the
// b, "2" is wrapped in a new b inside it, and "3" follows unbolded. In the object case the b left
// open by </div> is re-created around the object, while the i inside is forgotten at </object>, so
// "3" is bold but not italic.
TEST(HtmlParser, EdgeCases) {
  for (const auto& c : kEdgeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(c.html), c.body);
  }
}

TEST(HtmlParser, HeadAndDocumentLevelPlacement) {
  // One input for several placements: tags in a title are text, a second body tag adds only the
  // attributes still missing (a stays 1, b is added), a comment after </body> goes under html and
  // one after </html> under the document. The full tree is compared because Body would cut off the
  // head.
  const auto doc = ParseHtmlDocument(
      "<title><b>x</b></title><body a=1><body a=2 b=3></body><!--c1--></html><!--c2-->");
  EXPECT_EQ(html5lib::FormatTree(*doc, false),
            "| <html>\n|   <head>\n|     <title>\n|       \"<b>x</b>\"\n|   <body>\n|     a=\"1\"\n"
            "|     b=\"3\"\n|   <!-- c1 -->\n| <!-- c2 -->");
}

TEST(HtmlParser, QuirksDecidesWhetherATableClosesTheParagraph) {
  // The missing DOCTYPE puts the parser into quirks mode, where a table may stay inside an open
  // paragraph. With the DOCTYPE the table closes the p first and becomes its sibling.
  EXPECT_EQ(Body("<p><table>"), "| <p>\n|   <table>");
  EXPECT_EQ(Body("<!DOCTYPE html><p><table>"), "| <p>\n| <table>");
}

TEST(HtmlParser, FragmentContexts) {
  // The context element also picks the tokenizer's start state: in a textarea or plaintext context
  // the tags come out as text.
  EXPECT_EQ(html5lib::FormatTree(*ParseHtmlFragment("<b>x</b>", "textarea"), true),
            "| \"<b>x</b>\"");
  // The same "<td>x" loses its tag in a div context, as NodeTreeBasics shows; in a tr the cell is
  // allowed and kept.
  EXPECT_EQ(html5lib::FormatTree(*ParseHtmlFragment("<td>x", "tr"), true), "| <td>\n|   \"x\"");
  EXPECT_EQ(html5lib::FormatTree(*ParseHtmlFragment("a</plaintext>", "plaintext"), true),
            "| \"a</plaintext>\"");
}

TEST(HtmlParser, ForeignNamesKeepLowerCaseInTheTree) {
  const auto doc = ParseHtmlDocument(
      "<svg viewbox='0 0 1 1' xlink:href=x><clippath/></svg>"
      "<math definitionurl=u></math>");
  const TVellumHtmlNode& body = *doc->Children[0]->Children[1];
  const TVellumHtmlNode& svg = *body.Children[0];
  EXPECT_EQ(svg.Namespace, TVellumNamespace::nsSvg);
  EXPECT_TRUE(svg.HasAttribute("viewBox"));
  EXPECT_TRUE(svg.HasAttribute("xlink:href"));
  // The node's name stays in lower case although the text form prints mixed case, as in the
  // foreignObject case of kEdgeCases. Code that compares Name has to use the lower-case form here,
  // while the attributes are found under their mixed-case names.
  EXPECT_EQ(svg.Children[0]->Name, "clippath");
  EXPECT_TRUE(body.Children[1]->HasAttribute("definitionURL"));
}

// Where the tree builder follows the standard's tree-construction steps
// more closely than a simplified reading would.
const TreeCase kStandardFixes[] = {
    {"reconstructed formatting elements are foster-parented, and table text is in-body text",
     "<table><b><tr><td>aaa</td></tr>bbb</table>ccc",
     "| <b>\n| <b>\n|   \"bbb\"\n| <table>\n|   <tbody>\n|     <tr>\n|       <td>\n|         "
     "\"aaa\"\n| <b>\n|   \"ccc\""},
    {"foster-parented text joins the text before the table", "a<table>b</table>",
     "| \"ab\"\n| <table>"},
    {"a node dropped from the list after the third pass leaves the stack",
     "<a><b><i><u><s><div>x</a>y</div></b>z",
     "| <a>\n|   <b>\n|     <i>\n|       <u>\n|         <s>\n| <i>\n|   <u>\n|     <s>\n|       "
     "<div>\n|         <a>\n|           \"x\"\n|         \"y\"\n|       \"z\""},
    {"an end tag without a formatting element after the marker is any other end tag",
     "<b><b><b><b></b></b></b><span></b>y",
     "| <b>\n|   <b>\n|     <b>\n|       <b>\n|   <span>\n| \"y\""},
    {"</br> in foreign content leaves it first", "<svg></br>x", "| <svg svg>\n| <br>\n| \"x\""},
    {"</p> in foreign content closes the paragraph", "<p><svg><g></p>x",
     "| <p>\n|   <svg svg>\n|     <svg g>\n| \"x\""},
};

// In the first case the b opened in the table is placed before it but stays in the formatting
// list, so it is made again for "bbb" and once more for "ccc": three b elements in all. In the
// third, the walk from div up to a passes s, u, i and then b. Being the fourth, b is dropped, so
// the copies around div are only i, u and s, and the later </b> finds nothing to close. In the
// fourth, the list keeps three equal b entries, so the last </b> finds none and closes span and
// the outer b by name.
TEST(HtmlParser, FollowsTheStandardWhereASimplerReadingDiffers) {
  for (const auto& c : kStandardFixes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(c.html), c.body);
  }
}

// The standard's list of quirky public identifiers; two of them are outside
// the shortened prefix list this parser uses and give no-quirks.
TEST(HtmlParser, QuirksModeForTheStandardsPublicIdentifiers) {
  const char* const kQuirky[] = {
      "+//Silmaril//dtd html Pro v0r11 19970101//",
      "-//AS//DTD HTML 3.0 asWedit + extensions//",
      "-//AdvaSoft Ltd//DTD HTML 3.0 asWedit + extensions//",
      "-//IETF//DTD HTML 2.0 Level 1//",
      "-//IETF//DTD HTML 2.0 Level 2//",
      "-//IETF//DTD HTML 2.0 Strict Level 1//",
      "-//IETF//DTD HTML 2.0 Strict Level 2//",
      "-//IETF//DTD HTML 2.0 Strict//",
      "-//IETF//DTD HTML 2.0//",
      "-//IETF//DTD HTML 3.0//",
      "-//IETF//DTD HTML 3.2 Final//",
      "-//IETF//DTD HTML 3.2//",
      "-//IETF//DTD HTML Level 0//",
      "-//IETF//DTD HTML Level 1//",
      "-//IETF//DTD HTML Level 2//",
      "-//IETF//DTD HTML Level 3//",
      "-//IETF//DTD HTML Strict Level 0//",
      "-//IETF//DTD HTML Strict Level 1//",
      "-//IETF//DTD HTML Strict Level 2//",
      "-//IETF//DTD HTML Strict Level 3//",
      "-//IETF//DTD HTML Strict//",
      "-//IETF//DTD HTML//",
      "-//Metrius//DTD Metrius Presentational//",
      "-//Microsoft//DTD Internet Explorer 2.0 HTML Strict//",
      "-//Microsoft//DTD Internet Explorer 2.0 HTML//",
      "-//Microsoft//DTD Internet Explorer 2.0 Tables//",
      "-//Microsoft//DTD Internet Explorer 3.0 HTML Strict//",
      "-//Microsoft//DTD Internet Explorer 3.0 HTML//",
      "-//Microsoft//DTD Internet Explorer 3.0 Tables//",
      "-//Netscape Comm. Corp.//DTD HTML//",
      "-//Netscape Comm. Corp.//DTD Strict HTML//",
      "-//O'Reilly and Associates//DTD HTML 2.0//",
      "-//O'Reilly and Associates//DTD HTML Extended 1.0//",
      "-//O'Reilly and Associates//DTD HTML Extended Relaxed 1.0//",
      "-//SQ//DTD HTML 2.0 HoTMetaL + extensions//",
      "-//SoftQuad Software//DTD HoTMetaL PRO 6.0::19990601::extensions to HTML 4.0//",
      "-//SoftQuad//DTD HoTMetaL PRO 4.0::19971010::extensions to HTML 4.0//",
      "-//Spyglass//DTD HTML 2.0 Extended//",
      "-//Sun Microsystems Corp.//DTD HotJava HTML//",
      "-//Sun Microsystems Corp.//DTD HotJava Strict HTML//",
      "-//W3C//DTD HTML 3 1995-03-24//",
      "-//W3C//DTD HTML 3.2 Draft//",
      "-//W3C//DTD HTML 3.2 Final//",
      "-//W3C//DTD HTML 3.2//",
      "-//W3C//DTD HTML 3.2S Draft//",
      "-//W3C//DTD HTML 4.0 Frameset//",
      "-//W3C//DTD HTML 4.0 Transitional//",
      "-//W3C//DTD HTML Experimental 19960712//",
      "-//W3C//DTD HTML Experimental 970421//",
      "-//W3C//DTD W3 HTML//",
      "-//W3O//DTD W3 HTML 3.0//",
      "-//WebTechs//DTD Mozilla HTML 2.0//",
      "-//WebTechs//DTD Mozilla HTML//",
  };
  for (const char* id : kQuirky) {
    SCOPED_TRACE(id);
    // The identifiers stop at the final //, where a DOCTYPE in use goes on with a language such as
    // EN, so a match here shows that the start of the identifier is enough.
    EXPECT_EQ(DecideQuirksMode("html", id, "", false), TVellumQuirksMode::qmQuirks);
  }
  // Both share the start "-//IETF//DTD HTML" with entries of the list above, so that start alone
  // must not decide; the match has to go on into the version.
  EXPECT_EQ(DecideQuirksMode("html", "-//IETF//DTD HTML 2.1E//", "", false),
            TVellumQuirksMode::qmNoQuirks);
  EXPECT_EQ(DecideQuirksMode("html", "-//IETF//DTD HTML 3//", "", false),
            TVellumQuirksMode::qmNoQuirks);

  struct Case {
    const char* name;
    const char* pub;
    const char* sys;
    bool force;
    TVellumQuirksMode mode;
  };
  // The name is compared without regard to case, and the force flag gives quirks even for a plain
  // html DOCTYPE. The two HTML 4.01 Transitional rows differ only in the system identifier, which
  // decides between quirks and limited quirks. The ibm.com row shows that a system identifier can
  // give quirks by itself.
  const Case cases[] = {
      {"html", "", "", false, TVellumQuirksMode::qmNoQuirks},
      {"HTML", "", "", false, TVellumQuirksMode::qmNoQuirks},
      {"html", "", "", true, TVellumQuirksMode::qmQuirks},
      {"svg", "", "", false, TVellumQuirksMode::qmQuirks},
      {"html", "-//W3C//DTD HTML 4.01 Transitional//EN", "", false, TVellumQuirksMode::qmQuirks},
      {"html", "-//W3C//DTD HTML 4.01 Transitional//EN", "x", false,
       TVellumQuirksMode::qmLimitedQuirks},
      {"html", "-//W3C//DTD XHTML 1.0 Frameset//EN", "", false, TVellumQuirksMode::qmLimitedQuirks},
      {"html", "HTML", "", false, TVellumQuirksMode::qmQuirks},
      {"html", "-/W3C/DTD HTML 4.0 Transitional/EN", "", false, TVellumQuirksMode::qmQuirks},
      {"html", "", "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd", false,
       TVellumQuirksMode::qmQuirks},
      {"html", "-//W3C//DTD HTML 4.01//EN", "", false, TVellumQuirksMode::qmNoQuirks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.pub + " " + c.sys);
    EXPECT_EQ(DecideQuirksMode(c.name, c.pub, c.sys, c.force), c.mode);
  }
}

// Hostile inputs: node counts and depth stay proportional to the input and
// the depth stays at the limit of the stack of open elements. One test each,
// so that they run side by side.
void CheckHostile(const std::string& html, size_t nodes, size_t maxNodes) {
  const auto doc = ParseHtmlDocument(html);
  const Stats s = Count(*doc);
  // Zero for nodes means that the exact count is not stated and only the upper bound applies; with
  // an exact count, maxNodes is not looked at.
  if (nodes)
    EXPECT_EQ(s.nodes, nodes);
  else
    EXPECT_LE(s.nodes, maxNodes);
  // One more than the limit, because an element that no longer fits on the stack is still inserted
  // below the last open one.
  EXPECT_LE(s.depth, kMaxOpenElements + 1);
}

constexpr size_t kMb = 1 << 20;

TEST(HtmlParserHostile, NestedDivs) {
  // One node per tag plus html, head and body.
  CheckHostile(Repeat("<div>", 100000), 100003, 0);
}
TEST(HtmlParserHostile, ManyB) {
  CheckHostile(Repeat("<b>", 100000), 100003, 0);
}
TEST(HtmlParserHostile, ParagraphsWithBold) {
  std::string html;
  for (int i = 0; i < 20000; ++i) html += "<p><b id=" + std::to_string(i) + "></p>";
  // The ids differ, so no two entries are equal and only the cap on formatting elements limits how
  // many b elements carry over. Per round that is at most the p, its own b and
  // kMaxFormattingEntries re-created ones, plus html, head and body.
  CheckHostile(html, 0, 20000 * (2 + kMaxFormattingEntries) + 3);
}
TEST(HtmlParserHostile, NestedTableCells) {
  // A round makes four elements, since tbody is implied between table and tr; the bound allows
  // five per round.
  CheckHostile(Repeat("<table><tr><td>", 100000), 0, 500003);
}
TEST(HtmlParserHostile, ManySvg) {
  CheckHostile(Repeat("<svg>", 100000), 100003, 0);
}
TEST(HtmlParserHostile, MegabyteOfCData) {
  // html, head, body, svg and a single text node that holds the whole megabyte.
  CheckHostile("<svg><![CDATA[" + std::string(kMb, 'c') + "]]>", 5, 0);
}
TEST(HtmlParserHostile, MegabyteOfTableText) {
  // The text moves out in front of the table as one node, so the five are html, head, body, the
  // text and the table.
  CheckHostile("<table>" + std::string(kMb, 't'), 5, 0);
}
TEST(HtmlParserHostile, MisnestedAP) {
  // An a that opens while another is active closes that one first, which can copy it into the open
  // p. There are thus more nodes than tags, bounded here by four per round.
  CheckHostile(Repeat("<a><p>", 100000), 0, 400003);
}
TEST(HtmlParserHostile, BoldWithManyAttributes) {
  std::string attrs;
  for (int i = 0; i < 5000; ++i) attrs += " a" + std::to_string(i);
  // Equal attribute sets are the costly case, because two formatting elements count as the same
  // only after all their attributes agree. The tree still gets one b per tag plus the three basic
  // elements.
  CheckHostile(Repeat("<b" + attrs + ">", 200), 203, 0);
}

TEST(HtmlParser, LimitsPlusOne) {
  // kMaxOpenElements elements open: html, body and the divs. One more div is
  // inserted but not pushed, so the next one is its sibling.
  const size_t divs = kMaxOpenElements - 2;
  const auto doc = ParseHtmlDocument(Repeat("<div>", divs + 2) + "x");
  const Stats s = Count(*doc);
  EXPECT_EQ(s.depth, kMaxOpenElements + 1);
  // No div is lost: html, head, body, those that fit on the stack and the two beyond it. The last
  // two share the depth kMaxOpenElements + 1.
  EXPECT_EQ(s.elements, 3 + divs + 2);

  // Formatting elements: 16 distinct ones after the last marker are all
  // re-created; a 17th drops the earliest.
  auto distinct = [](size_t n) {
    // Differing ids keep the entries distinct; equal ones would be cut to three before the limit
    // under test is reached. The </p> closes the b elements without ending their formatting, so
    // the x after it makes the parser build them again.
    std::string s = "<p>";
    for (size_t i = 0; i < n; ++i) s += "<b id=" + std::to_string(i) + ">";
    return s + "</p>x";
  };
  auto recreated = [](const std::string& html) {
    const auto d = ParseHtmlDocument(html);
    // The chain built around x is the last child of body. The pointer is valid only while d owns
    // the tree, so just the count leaves the lambda.
    const TVellumHtmlNode* n = d->Children[0]->Children[1]->Children.back().get();
    size_t depth = 0;
    // Steps down through first children until it meets the text x, which the innermost b has to
    // hold. With nothing re-created x itself is the last child and the result is 0.
    while (n->Kind == TVellumNodeKind::nkElement) {
      ++depth;
      n = n->Children.front().get();
    }
    return depth;
  };
  EXPECT_EQ(recreated(distinct(kMaxFormattingEntries)), kMaxFormattingEntries);
  EXPECT_EQ(recreated(distinct(kMaxFormattingEntries + 1)), kMaxFormattingEntries);
}

}  // namespace
}  // namespace orvelle
