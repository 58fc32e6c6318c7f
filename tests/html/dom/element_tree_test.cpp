/*
 * Exercises the base element class, the render boxes made from it and the document that owns the
 * elements. Trees are put together by hand from a small subclass, with display written straight
 * into the style, so neither a parser nor a style sheet affects the results. Elements are
 * registered with the document, which owns them, and are linked to each other by plain pointers. A
 * fake render factory is installed for the length of each test so that the kind and number of
 * boxes can be checked. The later tests cover counters, generated content, removal from the
 * document and the font cache.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/render_item.h"
#include "tests/html/support/fake_render_factory.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

using html_test::DumpRenderTree;
using html_test::FakeRenderBox;
using html_test::FixedMetricsContainer;
using html_test::ScopedFakeRenderFactory;

// The smallest element that holds children, so the base class is tested on
// its own.
class Node : public TVellumElement {
 public:
  // The default tag, -1, is also what the base class answers. Tests pass the before or after tag
  // to make a node count as generated content.
  Node(TVellumDocument* document, std::string name, int32_t tag = -1)
      : TVellumElement(document), name_(std::move(name)), tag_(tag) {}
  // The base class refuses children, so this override is what makes a tree possible. It does not
  // detach the child from an earlier parent, so callers must pass one that has none, or it would
  // stand in two lists.
  bool AppendChild(TVellumElement* child) override {
    child->SetParent(this);
    MutableChildren().push_back(child);
    return true;
  }
  bool InsertChildBefore(TVellumElement* child, TVellumElement* reference) override {
    auto& list = MutableChildren();
    // When the reference is not among the children, the search yields the end of the list and the
    // child is appended.
    const auto it = std::find(list.begin(), list.end(), reference);
    child->SetParent(this);
    list.insert(it, child);
    return true;
  }
  int32_t GetTagId() const override { return tag_; }
  std::string GetDebugName() const override { return name_; }

 private:
  std::string name_;
  int32_t tag_;
};

class ElementTree : public ::testing::Test {
 protected:
  void SetUp() override { InitCssTables(); }
  // The document takes ownership and the returned pointer stays valid until the element is
  // forgotten or the document goes away. Without a parent the node stays unattached, so one test
  // can hold several separate roots.
  Node* Make(std::string name, TVellumCssDisplay display = TVellumCssDisplay::Block,
             Node* parent = nullptr, int32_t tag = -1) {
    auto* n = document.Register(std::make_unique<Node>(&document, std::move(name), tag));
    n->CssWritable().Display = display;
    if (parent != nullptr) parent->AppendChild(n);
    return n;
  }
  // Members are destroyed in reverse order: the factory first, then the document, and last the
  // container, whose address the document holds.
  FixedMetricsContainer container;
  TVellumDocument document{&container};
  ScopedFakeRenderFactory factory;
};

TEST_F(ElementTree, DisplayChoosesTheRenderKind) {
  // The position in this list is the numeric value of the display keyword, and a null entry means
  // that no box may be created.
  const char* const expected[] = {
      nullptr,      "block",  "inline",     "block",      "table",      "block",      "table",
      "block",      "block",  "table-part", "table-part", "table-part", "table-part", "table-row",
      "table-part", "inline", "flex",       "flex",       "grid",       "grid",       "block"};
  // A keyword added to the enum stops the build here until its expected kind is listed too.
  // Reordering keywords is not caught here, but shows up as wrong kinds at run time.
  static_assert(std::size(expected) == CssKeywordCount<TVellumCssDisplay>());
  for (size_t index = 0; index < std::size(expected); ++index) {
    SCOPED_TRACE(index);
    const auto display = static_cast<TVellumCssDisplay>(index);
    // A separate document for each keyword keeps its list of table boxes down to what this one
    // element added.
    TVellumDocument doc(&container);
    auto* e = doc.Register(std::make_unique<Node>(&doc, "e"));
    e->CssWritable().Display = display;
    auto box = e->CreateRenderItem(nullptr);
    if (expected[index] == nullptr) {
      EXPECT_EQ(box, nullptr);
      continue;
    }
    ASSERT_NE(box, nullptr);
    // The cast relies on the fake factory being installed, since it is what produces this box
    // type.
    EXPECT_STREQ(html_test::RenderKindName(static_cast<FakeRenderBox*>(box.get())->Kind()),
                 expected[index]);
    EXPECT_EQ(box->Element(), e);
    // The range test depends on the table keywords being neighbors in the enum. Inline-table lies
    // outside that run and is named separately.
    const bool table_box =
        display == TVellumCssDisplay::InlineTable ||
        (display >= TVellumCssDisplay::Table && display <= TVellumCssDisplay::TableRowGroup);
    EXPECT_EQ(doc.TableBoxes().size(), table_box ? 1u : 0u);
  }
}

TEST_F(ElementTree, NonePrunesTheWholeSubtree) {
  Node* root = Make("root");
  Node* hidden = Make("hidden", TVellumCssDisplay::None, root);
  Make("inside", TVellumCssDisplay::Block, hidden);
  Node* shown = Make("shown", TVellumCssDisplay::Inline, root);
  Make("word", TVellumCssDisplay::InlineText, shown);
  auto box = root->CreateRenderItem(nullptr);
  EXPECT_EQ(DumpRenderTree(box.get()),
            "block root\n"
            "  inline shown\n"
            "    inline word\n");
  // Five elements exist, but only root, shown and word get a box. The element inside the hidden
  // one is skipped although its own display is block.
  EXPECT_EQ(factory.created, 3);
  EXPECT_EQ(box->Child(0)->Parent(), box.get());
  // Init records every box with its element, first box first.
  EXPECT_EQ(box->Init(), box.get());
  EXPECT_EQ(root->RenderItem(), box.get());
  EXPECT_EQ(shown->RenderItem(), box->Child(0));
  // An element without a box has to answer null, so code that follows this pointer must allow for
  // that.
  EXPECT_EQ(hidden->RenderItem(), nullptr);
}

TEST_F(ElementTree, InitReplacesChildrenWithTheBoxesTheyReturn) {
  // A box that stands in a new box's place, as layout does for some kinds.
  struct Replacing : TVellumRenderItem {
    using TVellumRenderItem::TVellumRenderItem;
    // The base call comes first so that the box is set up as usual, then a fresh box is handed
    // back to take its place. The parent has to adopt the returned box and release the one it
    // held.
    TVellumRenderItem* Init() override {
      TVellumRenderItem::Init();
      return new TVellumRenderItem(Element());
    }
  };
  Node* root = Make("root");
  TVellumRenderItem top(root);
  top.AddChild(std::make_unique<Replacing>(root));
  const TVellumRenderItem* old = top.Child(0);
  top.Init();
  ASSERT_EQ(top.ChildCount(), 1u);
  // The replacement is allocated while the old box is still alive, so the two addresses cannot be
  // the same. The old pointer is only compared, not followed, because its box is gone by now.
  EXPECT_NE(top.Child(0), old);
  EXPECT_EQ(top.Child(0)->Parent(), &top);
}

TEST_F(ElementTree, RenderItemRunsMoveWithoutBeingFreed) {
  Node* root = Make("root");
  TVellumRenderItem parent(root);
  for (int i = 0; i < 5; ++i) parent.AddChild(std::make_unique<TVellumRenderItem>(root));
  const TVellumRenderItem* second = parent.Child(1);
  // Boxes 1, 2 and 3 leave the parent as owning pointers, which leaves boxes 0 and 4 behind.
  auto run = parent.TakeChildren(1, 3);
  ASSERT_EQ(run.size(), 3u);
  EXPECT_EQ(run[0].get(), second);
  auto wrapper = std::make_unique<TVellumRenderItem>(root);
  for (auto& item : run) wrapper->AddChild(std::move(item));
  // Putting the wrapper at index 1 restores the order: box 0, the wrapper, then the former box 4
  // at index 2.
  parent.InsertChild(1, std::move(wrapper));
  EXPECT_EQ(parent.ChildCount(), 3u);
  EXPECT_EQ(parent.Child(1)->Child(0), second);
  // Adding a box to the wrapper must also redirect its parent pointer, or it would still name the
  // box it was taken from.
  EXPECT_EQ(second->Parent(), parent.Child(1));
  EXPECT_EQ(parent.IndexOfChild(parent.Child(2)), 2);
}

// The first members are inputs and the flags after root are the expected answers. Root is both: it
// decides whether a parent is attached and is what the element must report.
struct PredicateCase {
  const char* name;
  TVellumCssDisplay display, parent_display;
  TVellumCssPosition position;
  TVellumElementFloat float_value;
  TVellumCssOverflow overflow;
  bool root, bfc, inline_level, inline_block, block_level, normal_flow;
};

TEST_F(ElementTree, Predicates) {
  using D = TVellumCssDisplay;
  using P = TVellumCssPosition;
  using F = TVellumElementFloat;
  using O = TVellumCssOverflow;
  // Some rows are easy to misjudge. A float still counts as normal flow; only absolute, fixed and
  // none do not. A fixed inline opens a formatting context yet stays inline-level. A child of a
  // flex or grid container opens one through its parent's display alone. Table cells and captions
  // are neither inline-level nor block-level.
  const PredicateCase cases[] = {
      {"block", D::Block, D::Block, P::Static, F::efNone, O::Visible, false, false, false, false,
       true, true},
      {"block in flex", D::Block, D::Flex, P::Static, F::efNone, O::Visible, false, true, false,
       false, true, true},
      {"block in inline-grid", D::Block, D::InlineGrid, P::Static, F::efNone, O::Visible, false,
       true, false, false, true, true},
      {"root", D::Block, D::None, P::Static, F::efNone, O::Visible, true, true, false, false, true,
       true},
      {"inline-block", D::InlineBlock, D::Block, P::Static, F::efNone, O::Visible, false, true,
       true, true, false, true},
      {"table-cell", D::TableCell, D::TableRow, P::Static, F::efNone, O::Visible, false, true,
       false, false, false, true},
      {"table-caption", D::TableCaption, D::Table, P::Static, F::efNone, O::Visible, false, true,
       false, false, false, true},
      {"flow-root", D::FlowRoot, D::Block, P::Static, F::efNone, O::Visible, false, true, false,
       false, true, true},
      {"floated", D::Block, D::Block, P::Static, F::efLeft, O::Visible, false, true, false, false,
       true, true},
      {"absolute", D::Block, D::Block, P::Absolute, F::efNone, O::Visible, false, true, false,
       false, true, false},
      {"fixed inline", D::Inline, D::Block, P::Fixed, F::efNone, O::Visible, false, true, true,
       false, false, false},
      {"relative", D::Block, D::Block, P::Relative, F::efNone, O::Visible, false, false, false,
       false, true, true},
      {"overflow hidden", D::Block, D::Block, P::Static, F::efNone, O::Hidden, false, true, false,
       false, true, true},
      {"inline", D::Inline, D::Block, P::Static, F::efNone, O::Visible, false, false, true, false,
       false, true},
      {"inline-text", D::InlineText, D::Block, P::Static, F::efNone, O::Visible, false, false, true,
       false, false, true},
      {"inline-table", D::InlineTable, D::Block, P::Static, F::efNone, O::Visible, false, false,
       true, true, false, true},
      {"table", D::Table, D::Block, P::Static, F::efNone, O::Visible, false, false, false, false,
       true, true},
      {"list-item", D::ListItem, D::Block, P::Static, F::efNone, O::Visible, false, false, false,
       false, true, true},
      {"none", D::None, D::Block, P::Static, F::efNone, O::Visible, false, false, false, false,
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Node* parent = Make("p", c.parent_display);
    // For the root row the parent is made but left unattached. Being root thus follows from having
    // no parent, not from being the first element registered.
    Node* e = Make("e", c.display, c.root ? nullptr : parent);
    auto& css = e->CssWritable();
    css.Position = c.position;
    css.Float = c.float_value;
    css.Overflow = c.overflow;
    EXPECT_EQ(e->IsBlockFormattingContext(), c.bfc);
    EXPECT_EQ(e->IsInlineLevel(), c.inline_level);
    EXPECT_EQ(e->IsInlineBlock(), c.inline_block);
    EXPECT_EQ(e->IsBlockLevel(), c.block_level);
    EXPECT_EQ(e->InNormalFlow(), c.normal_flow);
    // These answers depend on a single input each, so they are derived here and have no column in
    // the table.
    EXPECT_EQ(e->IsPositioned(), c.position != TVellumCssPosition::Static);
    EXPECT_EQ(e->IsFloated(), c.float_value != TVellumElementFloat::efNone);
    EXPECT_EQ(e->IsRoot(), c.root);
    EXPECT_EQ(e->IsIgnorable(), c.display == TVellumCssDisplay::None);
  }
}

TEST_F(ElementTree, BaseAnswers) {
  Node* e = Make("e");
  // This object is a plain base element on the stack, not registered with the document, so it
  // shows the defaults that subclasses inherit.
  TVellumElement base(&document);
  EXPECT_EQ(base.GetDebugName(), "element");
  EXPECT_EQ(base.GetTagId(), -1);
  EXPECT_EQ(base.GetId(), -1);
  EXPECT_EQ(base.GetAttr("x", "dflt"), "dflt");
  EXPECT_FALSE(base.AppendChild(e));
  EXPECT_FALSE(base.SetPseudoClass(vsid_hover, true));
  EXPECT_EQ(base.GetText(), "");
  Node* child = Make("c", TVellumCssDisplay::Block, e);
  // The call asks whether the argument is an ancestor of the object, and an element is not its own
  // ancestor.
  EXPECT_TRUE(child->IsAncestor(e));
  EXPECT_FALSE(e->IsAncestor(child));
  EXPECT_FALSE(e->IsAncestor(e));
}

TEST_F(ElementTree, CounterScopes) {
  const int32_t item = InternStringId("item");
  Node* root = Make("root");
  // A counter that was not opened anywhere reads as 0 in both forms. The list form also needs a
  // separator, and without one it gives an empty text.
  EXPECT_EQ(root->CounterText(item), "0");
  EXPECT_EQ(root->CountersText({"item"}), "");
  EXPECT_EQ(root->CountersText({"item", "."}), "0");

  // <ol> <li/> <li> <ol> <li/> <li/> </ol> </li> </ol>, each ol resetting,
  // each li incrementing.
  Node* ol = Make("ol", TVellumCssDisplay::Block, root);
  ol->ResetCounter(item, 0);
  Node* li1 = Make("li", TVellumCssDisplay::ListItem, ol);
  li1->IncrementCounter(item, 1);
  Node* li2 = Make("li", TVellumCssDisplay::ListItem, ol);
  li2->IncrementCounter(item, 1);
  Node* inner = Make("ol", TVellumCssDisplay::Block, li2);
  inner->ResetCounter(item, 0);
  Node* a = Make("li", TVellumCssDisplay::ListItem, inner);
  a->IncrementCounter(item, 1);
  Node* b = Make("li", TVellumCssDisplay::ListItem, inner);
  b->IncrementCounter(item, 1);
  // The items only add to the counter that their list opened, so there is one value per list. The
  // first item therefore reads 2, the value after both increments, and not its own number.
  EXPECT_EQ(li1->CounterText(item), "2");
  EXPECT_EQ(b->CounterText(item), "2");
  // Quotes around either argument are removed. Values run from the outermost list inward, so the
  // first 2 belongs to the outer list and the second to the inner one.
  EXPECT_EQ(b->CountersText({"'item'", "\".\""}), "2.2");
  EXPECT_EQ(a->CountersText({"item", "-"}), "2-2");

  // A counter found on an earlier sibling counts for its level: here the
  // first list's (2) one level up, and the first item's (7), never the
  // generated content's.
  Node* list = Make("ul", TVellumCssDisplay::Block, root);
  Node* first = Make("li", TVellumCssDisplay::ListItem, list);
  first->ResetCounter(item, 7);
  // This node lies between the two items and is the nearest earlier sibling of the later one, so
  // only its tag keeps the 99 out of the result.
  Make("li", TVellumCssDisplay::ListItem, list, vsid__tag_before)
      ->ResetCounter(item, 99);  // skipped
  Node* later = Make("li", TVellumCssDisplay::ListItem, list);
  EXPECT_EQ(later->CountersText({"item", "."}), "2.7");
}

// No counter is open yet, so the increment has to create one, starting from 0. It goes to the
// paragraph because generated nodes are passed over when siblings are searched, and a counter kept
// there would be lost to later elements.
TEST_F(ElementTree, IncrementOnBeforeOpensTheCounterOnItsOwner) {
  const int32_t c = InternStringId("chapter");
  Node* p = Make("p");
  Node* before = Make("::before", TVellumCssDisplay::Inline, p, vsid__tag_before);
  before->IncrementCounter(c, 1);
  ASSERT_NE(p->OwnCounter(c), nullptr);
  EXPECT_EQ(*p->OwnCounter(c), 1);
  EXPECT_EQ(before->OwnCounter(c), nullptr);
  EXPECT_EQ(before->CounterText(c), "1");
}

TEST_F(ElementTree, CountersSaturate) {
  const int32_t c = InternStringId("big");
  Node* e = Make("e");
  e->ResetCounter(c, 0);
  // The first addition reaches the 32-bit maximum, and the other two must stay there and not wrap
  // to a negative value.
  for (int i = 0; i < 3; ++i) e->IncrementCounter(c, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(e->CounterText(c), "2147483647");
  // From the maximum, the first addition gives -1. The second would give -2147483649, one below
  // the minimum, so it is held at -2147483648, as are the rest.
  for (int i = 0; i < 4; ++i) e->IncrementCounter(c, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(e->CounterText(c), "-2147483648");
  // The reset value is 64 bits wide and must be clamped, because cutting it down to 32 bits would
  // give 0.
  e->ResetCounter(c, int64_t{1} << 40);
  EXPECT_EQ(e->CounterText(c), "2147483647");
}

// Stands in for the real generated elements. The tag matters more than the name, since it marks
// the node as generated content.
std::unique_ptr<TVellumElement> MakePseudo(TVellumDocument* document, PseudoSide side) {
  return std::make_unique<Node>(document, side == PseudoSide::Before ? "::before" : "::after",
                                side == PseudoSide::Before ? vsid__tag_before : vsid__tag_after);
}

TEST_F(ElementTree, PseudoElementsComeFromTheInstalledFactory) {
  Node* p = Make("p");
  // With no factory installed, asking for generated content gives null and leaves the children
  // alone.
  EXPECT_EQ(p->CreateBeforePseudo(), nullptr);
  SetPseudoElementFactory(&MakePseudo);
  TVellumElement* after = p->CreateAfterPseudo();  // no children yet: appended
  // Created second but placed first: the before element goes in front of existing children, here
  // the after element.
  TVellumElement* before = p->CreateBeforePseudo();
  // The factory is global, so it is removed before the assertions. A failing ASSERT leaves the
  // function at once and would otherwise keep it installed for later tests.
  SetPseudoElementFactory(nullptr);
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(p->Children().size(), 2u);
  EXPECT_EQ(p->Children()[0], before);
  EXPECT_EQ(p->Children()[1], after);
  EXPECT_TRUE(before->IsPseudoElement());
  EXPECT_EQ(before->Parent(), p);
  // The paragraph and both generated elements count, so the document has taken ownership of what
  // the factory returned.
  EXPECT_EQ(document.ElementCount(), 3u);
}

TEST_F(ElementTree, ForgettingASubtreeElementByElementStaysLinear) {
  // 200,000 elements removed one by one: quadratic removal would take minutes.
  Node* root = Make("root");
  constexpr int kCount = 200000;
  // All of them are children of one root, which makes a wide tree and not a deep one.
  for (int i = 0; i < kCount; ++i) Make("c", TVellumCssDisplay::Block, root);
  ASSERT_EQ(document.ElementCount(), kCount + 1u);
  document.Forget(root);
  EXPECT_EQ(document.ElementCount(), 0u);
  EXPECT_EQ(document.Root(), nullptr);
  // The document must still be usable after being emptied, and its list may show no gaps where the
  // removed elements were.
  Node* again = Make("again");
  EXPECT_EQ(document.AllElements(), std::vector<TVellumElement*>{again});
}

TEST_F(ElementTree, FontCache) {
  TVellumFontDescription d;
  d.Family = "serif";
  d.Size = 20;
  TVellumFontMetrics m;
  // A document of its own is used so that the test can destroy it and then look at the container,
  // which lives on in the fixture.
  auto doc = std::make_unique<TVellumDocument>(&container);
  const TVellumFontHandle f = doc->GetFont(d, m);
  EXPECT_NE(f, 0u);
  EXPECT_EQ(m.Ascent, 16);
  EXPECT_EQ(doc->GetFont(d, m), f);
  // Decoration is drawn separately from the glyphs, so changing it must return the cached handle
  // and not create a second font.
  d.DecorationLine = 1;  // not part of the key
  EXPECT_EQ(doc->GetFont(d, m), f);
  // Size 0 yields the null handle and clears the metrics left by the earlier call. The creation
  // count stays at 1, so no font was made for it.
  d.Size = 0;
  EXPECT_EQ(doc->GetFont(d, m), 0u);
  EXPECT_EQ(m.Height, 0);
  EXPECT_EQ(container.fonts_created, 1);
  // Destroying the document must give back each cached font to the container, here the single one.
  doc.reset();
  EXPECT_EQ(container.fonts_deleted, 1);
}

}  // namespace
}  // namespace orvelle
