/*
 * Checks the HTML node tree: child links and moves, shallow copies, bulk moves, tag name lookup
 * and the freeing of nodes. Parents own their children, while the tests keep the raw pointers that
 * AppendChild and InsertBefore return and use them to move nodes between parents. Two helpers make
 * text leaves and join a node's children into one string, so a wrong order shows at once. The last
 * test takes its nodes from a pool.
 */
#include <gtest/gtest.h>

#include "html/dom/html_node.h"

namespace orvelle {
namespace {

std::unique_ptr<TVellumHtmlNode> Text(const char* s) {
  auto n = std::make_unique<TVellumHtmlNode>(TVellumNodeKind::nkText);
  n->Data = s;
  return n;
}

// Reads one level only. A child with empty Data, such as an element, contributes its Name instead.
std::string ChildData(const TVellumHtmlNode& n) {
  std::string s;
  for (const auto& c : n.Children) s += c->Data.empty() ? c->Name : c->Data;
  return s;
}

TEST(HtmlNode, AppendInsertRemoveKeepParentLinks) {
  auto root = MakeHtmlElement("div");
  TVellumHtmlNode* a = root->AppendChild(Text("a"));
  TVellumHtmlNode* c = root->AppendChild(Text("c"));
  TVellumHtmlNode* b = root->InsertBefore(Text("b"), c);
  EXPECT_EQ(ChildData(*root), "abc");
  EXPECT_EQ(b->Parent, root.get());

  // Moving a node that sits in another parent detaches it first.
  auto other = MakeHtmlElement("span");
  other->AppendChild(a);
  EXPECT_EQ(ChildData(*root), "bc");
  EXPECT_EQ(a->Parent, other.get());
  root->InsertBefore(a, b);
  EXPECT_EQ(ChildData(*root), "abc");
  EXPECT_TRUE(other->Children.empty());

  // A reference that is not a child appends.
  root->InsertBefore(Text("d"), other.get());
  EXPECT_EQ(ChildData(*root), "abcd");

  // Ownership passes to `removed`, which keeps `b` alive for the checks below, including the
  // second removal that finds no such child and returns null.
  TVellumHtmlNodePtr removed = root->RemoveChild(b);
  EXPECT_EQ(removed.get(), b);
  EXPECT_EQ(b->Parent, nullptr);
  EXPECT_EQ(ChildData(*root), "acd");
  EXPECT_EQ(root->RemoveChild(b), nullptr);
}

TEST(HtmlNode, AttributesAreExactAndCloneIsShallow) {
  auto el = MakeHtmlElement("a");
  el->Attributes = {{"href", "x"}, {"id", "one"}};
  el->AppendChild(Text("child"));
  EXPECT_EQ(el->GetAttribute("href"), "x");
  EXPECT_EQ(el->GetAttribute("HREF"), "");
  EXPECT_TRUE(el->HasAttribute("id"));
  EXPECT_FALSE(el->HasAttribute("Id"));

  auto clone = el->CloneShallow();
  EXPECT_EQ(clone->Name, "a");
  EXPECT_EQ(clone->Tag, THtmlTag::a);
  EXPECT_EQ(clone->Attributes, el->Attributes);
  EXPECT_TRUE(clone->Children.empty());
  EXPECT_EQ(clone->Parent, nullptr);
}

TEST(HtmlNode, TakeChildrenOfMovesAllInOrder) {
  auto from = MakeHtmlElement("b");
  for (const char* s : {"1", "2", "3"}) from->AppendChild(Text(s));
  auto to = MakeHtmlElement("i");
  to->AppendChild(Text("0"));
  // The target already holds "0", so "0123" shows that moved children go after existing ones.
  to->TakeChildrenOf(*from);
  EXPECT_EQ(ChildData(*to), "0123");
  EXPECT_TRUE(from->Children.empty());
  for (const auto& c : to->Children) EXPECT_EQ(c->Parent, to.get());
}

// 200,000 levels would overflow the call stack of a recursive destructor.
TEST(HtmlNode, DestroyingAVeryDeepTreeDoesNotRecurse) {
  auto root = MakeHtmlElement("div");
  TVellumHtmlNode* at = root.get();
  // AppendChild returns the new child, so each turn goes one level deeper.
  for (int i = 0; i < 200000; ++i) at = at->AppendChild(MakeHtmlElement("div"));
  root.reset();
  SUCCEED();
}

// Lookup is case-sensitive. Unlisted and empty names both give Unknown, whose name is in turn
// empty.
TEST(HtmlTagNames, KnownNamesMapToIdsAndBack) {
  EXPECT_EQ(LookupHtmlTag("table"), THtmlTag::table);
  EXPECT_EQ(LookupHtmlTag("annotation-xml"), THtmlTag::annotation_xml);
  EXPECT_EQ(LookupHtmlTag("template"), THtmlTag::template_);
  EXPECT_EQ(LookupHtmlTag("TABLE"), THtmlTag::Unknown);
  EXPECT_EQ(LookupHtmlTag("custom-element"), THtmlTag::Unknown);
  EXPECT_EQ(LookupHtmlTag(""), THtmlTag::Unknown);
  EXPECT_EQ(HtmlTagName(THtmlTag::foreignobject), "foreignobject");
  EXPECT_EQ(HtmlTagName(THtmlTag::Unknown), "");
}

}  // namespace
}  // namespace orvelle

namespace orvelle {
namespace {

// Pooled nodes: a subtree taken out of a parsed document stays valid after
// the document is gone, and the pool goes with the last node (the leak
// checker of the sanitizer build sees the rest).
TEST(HtmlNodePool, SubtreeOutlivesItsDocument) {
  TVellumNodePool* pool = TVellumNodePool::Create();
  TVellumHtmlNodePtr doc = pool->New(TVellumNodeKind::nkDocument);
  // Gives up the creator's hold while `doc` is alive. That node keeps the pool usable for the New
  // and Clone calls below, so the release must not come before the first node exists.
  pool->Release();
  TVellumHtmlNode* html = doc->AppendChild(pool->New(TVellumNodeKind::nkElement));
  for (int i = 0; i < 1000; ++i) {
    TVellumHtmlNodePtr text = pool->New(TVellumNodeKind::nkText);
    text->Data = std::string(40, 'x');
    html->AppendChild(std::move(text));
  }
  TVellumHtmlNodePtr kept = doc->RemoveChild(html);
  // The copy is a second, separate holder of the pool: it is reset after `kept`, so the pool ends
  // with it.
  TVellumHtmlNodePtr clone = pool->Clone(*kept);
  doc.reset();
  EXPECT_EQ(kept->Children.size(), 1000u);
  EXPECT_EQ(kept->Children[999]->Data, std::string(40, 'x'));
  EXPECT_TRUE(clone->Children.empty());
  kept.reset();
  clone.reset();
}

}  // namespace
}  // namespace orvelle
