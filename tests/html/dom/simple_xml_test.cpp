#include "html/dom/simple_xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvelle {
namespace {

std::unique_ptr<TXMLDocument> Read(std::string_view text) {
  return ReadXmlDocument(text);
}

TDOMElement* Root(const std::unique_ptr<TXMLDocument>& doc) {
  return doc ? doc->DocumentElement.get() : nullptr;
}

std::vector<const TDOMNode*> Children(const TDOMNode* node) {
  std::vector<const TDOMNode*> out;
  for (const TDOMNode* c = node->FirstChild.get(); c; c = c->NextSibling.get()) out.push_back(c);
  return out;
}

// A compact picture of a tree: elements as name[children], texts quoted.
std::string Shape(const TDOMNode* node) {
  if (node->NodeType == TDOMNodeType::ntText) return "'" + node->NodeValue + "'";
  std::string out = node->AsElement()->NodeName;
  if (!node->FirstChild) return out;
  out += "[";
  bool first = true;
  for (const TDOMNode* c : Children(node)) {
    if (!first) out += ",";
    first = false;
    out += Shape(c);
  }
  return out + "]";
}

std::string ReadShape(std::string_view text) {
  auto doc = Read(text);
  return doc ? Shape(doc->DocumentElement.get()) : "(none)";
}

TEST(SimpleXmlReader, ByteOrderMarkAndDeclarationChangeNothing) {
  const std::string body = "<svg a='1'><g/>x</svg>";
  EXPECT_EQ(ReadShape("\xEF\xBB\xBF<?xml version='1.0'?>\n" + body), ReadShape(body));
  EXPECT_EQ(ReadShape(body), "svg[g,'x']");
}

TEST(SimpleXmlReader, PrefixesAreCutFromNames) {
  auto doc = Read("<svg:svg xmlns:xlink='x'><use xlink:href='#a' xml:space='preserve'/></svg:svg>");
  ASSERT_TRUE(doc);
  TDOMElement* root = Root(doc);
  EXPECT_EQ(root->NodeName, "svg");
  auto* use = root->FirstChild->AsElement();
  ASSERT_TRUE(use);
  EXPECT_EQ(use->GetAttribute("href"), "#a");
  EXPECT_EQ(use->GetAttribute("HREF"), "#a");
  EXPECT_EQ(use->GetAttribute("space"), "preserve");
  EXPECT_EQ(use->GetAttribute("xlink:href"), "");
}

TEST(SimpleXmlReader, AttributeForms) {
  auto doc = Read("<e a=\"dq 'x'\" b='sq \"y\"' c d = 'spaced' e=bare f='1' F='2'/>");
  ASSERT_TRUE(doc);
  TDOMElement* e = Root(doc);
  EXPECT_EQ(e->GetAttribute("a"), "dq 'x'");
  EXPECT_EQ(e->GetAttribute("b"), "sq \"y\"");
  EXPECT_EQ(e->GetAttribute("c"), "c");  // no "=": the name is the value
  EXPECT_EQ(e->GetAttribute("d"), "spaced");
  EXPECT_EQ(e->GetAttribute("e"), "");         // an unquoted value is empty...
  EXPECT_EQ(e->GetAttribute("bare"), "bare");  // ...and its text reads as a name
  EXPECT_EQ(e->GetAttribute("f"), "1");        // the first of two wins, case ignored
  EXPECT_EQ(e->AttributeNames.size(), 8u);     // duplicates are kept
  EXPECT_FALSE(e->HasAttribute("zz"));
}

TEST(SimpleXmlReader, WhitespaceTextIsDroppedOtherTextKeepsItsSpaces) {
  EXPECT_EQ(ReadShape("<a>\n  <b/>\r\n\t<c/> </a>"), "a[b,c]");
  EXPECT_EQ(ReadShape("<a> x </a>"), "a[' x ']");
}

TEST(SimpleXmlReader, References) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"&#x41;&#65;&#X42;", "AAB"},
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&nbsp;&LT;", "&nbsp;&LT;"},  // unknown names stay as written
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#1114112;", "\xEF\xBF\xBD"},
      {"&#xD800;", "\xEF\xBF\xBD"},
      {"&#9999999999999999999999999;", "\xEF\xBF\xBD"},
      {"&#0;", "&#0;"},
      {"&#x;&#12a;&#;", "&#x;&#12a;&#;"},
      {"AT&T rocks", "AT&T rocks"},  // no ";" follows: kept, none added
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},  // ill-formed UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto doc = Read(std::string("<t v='") + c.in + "'>" + c.in + "</t>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(Root(doc)->GetAttribute("v"), c.out);
    ASSERT_TRUE(Root(doc)->FirstChild);
    EXPECT_EQ(Root(doc)->FirstChild->NodeValue, c.out);
  }
}

TEST(SimpleXmlReader, MarkupInsideContent) {
  EXPECT_EQ(
      ReadShape("<a x='1'><!-- c <b/> --><?pi <b/> ?><![CDATA[<raw&amp;>]]><![CDATA[]]><b/></a>"),
      "a['<raw&amp;>',b]");
  // An end tag closes the current element whatever its name; a missing one
  // ends the element at the end of the text.
  EXPECT_EQ(ReadShape("<a><b><c/></x><d/></a>"), "a[b[c],d]");
  EXPECT_EQ(ReadShape("<a><b><c>text"), "a[b[c['text']]]");
  EXPECT_EQ(ReadShape("<a/><b/>"), "a");  // after the root nothing is read
}

TEST(SimpleXmlReader, UnterminatedStartTagIsAnElement) {
  // The tag, its open quote and the element's content all end with the text:
  // the element is read with what it has.
  for (std::string_view text : {"<svg width=\"20355", "<svg width=\"20355\"", "<svg width=20355"}) {
    SCOPED_TRACE(text);
    const auto doc = Read(text);
    ASSERT_TRUE(Root(doc));
    EXPECT_EQ(Root(doc)->NodeName, "svg");
    EXPECT_FALSE(Root(doc)->FirstChild);
  }
  EXPECT_EQ(Root(Read("<svg width=\"20355"))->GetAttribute("width"), "20355");
  EXPECT_EQ(Root(Read("<svg width=\"20355\""))->GetAttribute("width"), "20355");
  // Without a quote the value is empty; the rest is read as attribute names.
  EXPECT_EQ(Root(Read("<svg width=20355"))->GetAttribute("width"), "");
  EXPECT_EQ(ReadShape("<svg><rect x='1"), "svg[rect]");
}

TEST(SimpleXmlReader, DoctypeWithSubsetIsSkipped) {
  EXPECT_EQ(ReadShape("<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'x.dtd' [\n"
                      "<!ENTITY e '<b>'> <!ELEMENT x ANY>]>\n<a><!DOCTYPE inner [<x>]><c/></a>"),
            "a[c]");
}

TEST(SimpleXmlReader, NothingReadable) {
  for (std::string_view text : {"", "\xEF\xBB\xBF", "<", "< a>", "text only", "<!-- x -->",
                                "<?xml?>", "<!DOCTYPE x [ <!-- unterminated"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Read(text));
  }
}

TEST(SimpleXmlReader, GetNamedItemReturnsOneSharedNode) {
  auto doc = Read("<a x='1' y='2'/>");
  ASSERT_TRUE(doc);
  TDOMNamedNodeMap& map = Root(doc)->Attributes();
  TDOMNode* first = map.GetNamedItem("x");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->NodeValue, "1");
  TDOMNode* second = map.GetNamedItem("Y");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->NodeValue, "2");
  EXPECT_EQ(map.GetNamedItem("z"), nullptr);
}

TEST(SimpleXmlReader, DepthIsCappedAndReadingGoesOnAfterTheDeepElement) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "<g>";
  text += "deep";
  for (int i = 0; i < 300; ++i) text += "</g>";
  // Wrap so a sibling follows the 300-deep chain at level 2.
  text = "<svg>" + text + "<after/></svg>";
  auto doc = Read(text);
  ASSERT_TRUE(doc);
  int depth = 1;
  const TDOMNode* node = Root(doc);
  while (node->FirstChild && node->FirstChild->NodeType == TDOMNodeType::ntElement) {
    node = node->FirstChild.get();
    ++depth;
  }
  EXPECT_EQ(depth, kMaxXmlDepth);
  EXPECT_FALSE(node->FirstChild);  // the text inside the skipped levels is gone too
  const auto top = Children(Root(doc));
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[1]->AsElement()->NodeName, "after");
}

TEST(SimpleXmlReader, DeepAndLongTreesAreFreedWithoutRecursion) {
  // Built by hand: the reader itself never nests this deep. Freed
  // recursively, this depth overflows the stack.
  auto root = std::make_unique<TDOMElement>("r");
  TDOMNode* node = root.get();
  for (int i = 0; i < 200000; ++i) {
    node->AppendChild(std::make_unique<TDOMElement>("g"));
    node = node->LastChild;
  }
  for (int i = 0; i < 200000; ++i)
    root->AppendChild(std::make_unique<TDOMNode>(TDOMNodeType::ntText));
  root.reset();
  SUCCEED();
}

}  // namespace
}  // namespace orvelle
