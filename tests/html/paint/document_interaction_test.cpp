// The document's interaction operations on pages laid out by the real layout
// with the fixed-metrics container (a font of size s is s wide a character),
// so points map to exact text offsets: hover, presses and clicks, focus and
// keys, selection and copying, finding and editing, and handlers that change
// the page while an operation still holds its elements.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/css/string_id.h"
#include "html/dom/document.h"
#include "html/dom/html_tag.h"
#include "html/dom/render_item.h"
#include "html/layout/layout_engine.h"
#include "tests/html/layout/support/layout_fixture.h"

namespace orvelle {
namespace {

using html_test::FixedMetricsContainer;
using html_test::LaidOutPage;

// A focusable element that logs what reaches it.
class FocusBox : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  bool IsFocusable() const override { return true; }
  bool OnKeyDown(TVirtualKey key, TShiftState shift) override {
    log.push_back("key " + std::to_string(static_cast<int>(key)) + " " +
                  std::to_string(shift.bits()));
    return true;
  }
  bool OnTextInput(std::string_view text) override {
    log.push_back("text " + std::string(text));
    return true;
  }
  void OnFocus() override { log.push_back("focus"); }
  void OnBlur() override { log.push_back("blur"); }
  bool GetCaretPos(float& x, float& y, float& height) const override {
    x = 1;
    y = 2;
    height = 3;
    return true;
  }
  std::vector<std::string> log;
};

// The border box of Element's first box (first fragment) in document coordinates.
TVellumPosition DocumentBox(const TVellumElement* element) {
  const TVellumRenderItem* item = element != nullptr ? element->RenderItem() : nullptr;
  if (item == nullptr) {
    ADD_FAILURE() << "no box";
    return {};
  }
  // Inline boxes are where their first fragment is.
  std::vector<TVellumPosition> fragments;
  item->GetInlineBoxes(fragments);
  TVellumPosition box = fragments.empty() ? item->BorderBox() : fragments.front();
  for (const TVellumRenderItem* p = item->Parent(); p != nullptr; p = p->Parent()) {
    box.X += p->Pos.X;
    box.Y += p->Pos.Y;
  }
  return box;
}

class DocumentInteraction : public ::testing::Test {
 protected:
  // Loads Html as the body of a page in a 10 px font; focus-box elements
  // are made by the container.
  void Load(const std::string& html) {
    page_.Document.reset();  // before its container
    page_ = LaidOutPage{};
    page_.Container = std::make_unique<FixedMetricsContainer>();
    page_.Container->default_font_size = 10;
    page_.Container->element_factory = [](const std::string& tag,
                                          const TVellumAttributeMap* attributes,
                                          TVellumDocument* document) -> TVellumElement* {
      if (tag != "focus-box") return nullptr;
      auto box = std::make_unique<FocusBox>(document);
      box->SetTagName(tag);
      if (attributes != nullptr) {
        for (const auto& [name, value] : *attributes) box->SetAttr(name, value);
      }
      return document->Register(std::move(box));
    };
    StartLayoutEngine();
    page_.Document = TVellumDocument::CreateFromHtml(
        "<!DOCTYPE html><html><body>" + html + "</body></html>", page_.Container.get());
    ASSERT_TRUE(page_.Document);
    Relayout();
  }
  void Relayout() { page_.Render(800); }

  TVellumDocument& Doc() { return *page_.Document; }
  FixedMetricsContainer& Host() { return *page_.Container; }
  TVellumElement* Id(const std::string& id) {
    TVellumElement* e = Doc().GetElementById(id);
    EXPECT_NE(e, nullptr) << id;
    return e;
  }
  // The first text run under Id whose text is Word.
  TVellumElement* Run(const std::string& id, const std::string& word) {
    std::vector<TVellumElement*> todo{Id(id)};
    while (!todo.empty()) {
      TVellumElement* e = todo.back();
      todo.pop_back();
      if (e == nullptr) continue;
      std::string text;
      if (e->IsText() && (e->CollectText(text), text == word)) return e;
      for (auto it = e->Children().rbegin(); it != e->Children().rend(); ++it) todo.push_back(*it);
    }
    ADD_FAILURE() << "no run " << word;
    return nullptr;
  }
  bool Over(float x, float y) { return Doc().OnMouseOver(redraw_, x, y, x, y); }
  bool Down(float x, float y) { return Doc().OnLButtonDown(redraw_, x, y, x, y); }
  bool Up(float x, float y) { return Doc().OnLButtonUp(redraw_, x, y, x, y); }
  bool OverElement(TVellumElement* e) {
    const TVellumPosition b = DocumentBox(e);
    return Over(b.X + 1, b.Y + b.Height / 2);
  }
  void ClickAt(const TVellumPosition& down, const TVellumPosition& up) {
    Down(down.X + 1, down.Y + down.Height / 2);
    Up(up.X + 1, up.Y + up.Height / 2);
  }
  // x of the boundary before character Index of Run (10 px a character).
  float XIn(TVellumElement* run, int index) { return DocumentBox(run).X + 10 * index; }
  float YOf(TVellumElement* run) {
    const TVellumPosition b = DocumentBox(run);
    return b.Y + b.Height / 2;
  }
  static bool Has(const TVellumElement* e, int32_t pseudo) {
    return e != nullptr && e->HasPseudoClass(pseudo);
  }
  std::vector<std::string> Calls(const std::string& operation) {
    std::vector<std::string> out;
    for (const auto& call : Host().CallsOf(operation)) out.push_back(call.Arguments);
    return out;
  }

  LaidOutPage page_;
  std::vector<TVellumPosition> redraw_;
};

using Strings = std::vector<std::string>;

// --- Hover -------------------------------------------------------------------

TEST_F(DocumentInteraction, HoverMovesFromChildToParent) {
  Load("<p id=p>aaaa <span id=s>bbbb</span></p>");
  TVellumElement* p = Id("p");
  TVellumElement* s = Id("s");
  Host().ClearCalls();
  EXPECT_TRUE(OverElement(s));
  EXPECT_TRUE(Has(s, vsid_hover));
  EXPECT_TRUE(Has(p, vsid_hover));
  EXPECT_EQ(Calls("OnMouseEvent"), Strings{"span enter"});
  EXPECT_EQ(Doc().Hovered(), s);

  Host().ClearCalls();
  const TVellumPosition pb = DocumentBox(Run("p", "aaaa"));
  EXPECT_TRUE(Over(pb.X + 5, pb.Y + 5));
  EXPECT_FALSE(Has(s, vsid_hover));
  EXPECT_TRUE(Has(p, vsid_hover));
  EXPECT_EQ(Calls("OnMouseEvent"), (Strings{"span leave", "p enter"}));
  EXPECT_EQ(Doc().Hovered(), p);

  // The same element again changes nothing, but the cursor is set every time.
  Host().ClearCalls();
  EXPECT_FALSE(Over(pb.X + 6, pb.Y + 5));
  EXPECT_EQ(Calls("SetCursor"), Strings{"auto"});
  EXPECT_TRUE(Calls("OnMouseEvent").empty());
}

TEST_F(DocumentInteraction, HoverRuleAppliesAndIsRemovedCursorFollows) {
  Load(
      "<style>span:hover{color:#ff0000}</style><p><span id=s>bbbb</span> "
      "<a id=a href=x>link</a></p>");
  TVellumElement* s = Id("s");
  const std::string before = s->Css().Color.ToHex();
  EXPECT_TRUE(OverElement(s));
  EXPECT_EQ(s->Css().Color.ToHex(), TVellumWebColor::Create(255, 0, 0).ToHex());
  Host().ClearCalls();
  EXPECT_TRUE(OverElement(Id("a")));
  EXPECT_EQ(s->Css().Color.ToHex(), before);
  EXPECT_EQ(Calls("SetCursor"), Strings{"pointer"});

  // Over nothing: hover leaves the whole chain, the cursor is "auto".
  Host().ClearCalls();
  EXPECT_TRUE(Over(700, 590));
  EXPECT_EQ(Doc().Hovered(), nullptr);
  EXPECT_FALSE(Has(Doc().Root(), vsid_hover));
  EXPECT_EQ(Calls("SetCursor"), Strings{"auto"});
  EXPECT_EQ(Calls("OnMouseEvent"), Strings{"a leave"});

  // Leaving the view clears hover and press.
  OverElement(s);
  Down(DocumentBox(s).X + 1, DocumentBox(s).Y + 2);
  EXPECT_TRUE(Has(s, vsid_active));
  EXPECT_TRUE(Doc().OnMouseLeave(redraw_));
  EXPECT_FALSE(Has(s, vsid_hover));
  EXPECT_FALSE(Has(s, vsid_active));
  EXPECT_EQ(Doc().Hovered(), nullptr);
  EXPECT_EQ(Doc().Pressed(), nullptr);
}

// --- Clicks ------------------------------------------------------------------

TEST_F(DocumentInteraction, ClickNeedsPressAndReleaseOnTheSameChain) {
  Load("<div id=d><span id=a1>one <b id=b1>two</b></span> <span id=a2>three</span></div>");
  TVellumElement* a1 = Id("a1");
  TVellumElement* b1 = Id("b1");
  TVellumElement* a2 = Id("a2");

  // Press on the outer span, release on its child: a click that bubbles up.
  ClickAt(DocumentBox(Run("a1", "one")), DocumentBox(b1));
  EXPECT_EQ(Host().element_clicks,
            (std::vector<TVellumElement*>{b1, a1, Id("d"), Doc().Root()->Children().back()}));
  EXPECT_FALSE(Has(a1, vsid_active));

  // Press on one span, release on its sibling: no click, no :active left.
  Host().element_clicks.clear();
  const TVellumPosition a1box = DocumentBox(Run("a1", "one"));
  Down(a1box.X + 1, a1box.Y + 2);
  EXPECT_TRUE(Has(a1, vsid_active));
  EXPECT_EQ(Doc().Pressed(), a1);
  const TVellumPosition a2box = DocumentBox(a2);
  EXPECT_TRUE(Up(a2box.X + 1, a2box.Y + 2));
  EXPECT_TRUE(Host().element_clicks.empty());
  EXPECT_FALSE(Has(a1, vsid_active));
  EXPECT_FALSE(Has(a2, vsid_active));
  EXPECT_EQ(Doc().Pressed(), nullptr);

  // A handler that answers true stops the bubbling.
  Host().on_element_click = [&](TVellumElement* e) { return e == a2; };
  ClickAt(a2box, a2box);
  EXPECT_EQ(Host().element_clicks, std::vector<TVellumElement*>{a2});
  EXPECT_DOUBLE_EQ(Doc().MouseDownX(), a2box.X + 1);
}

// --- Focus and keys ----------------------------------------------------------

TEST_F(DocumentInteraction, TabWrapsAroundTheFocusableElements) {
  Load(
      "<focus-box id=f1 style='display:block;height:10px'></focus-box><p id=p>text</p><focus-box "
      "id=f2></focus-box>"
      "<focus-box id=f3></focus-box>");
  auto* f1 = static_cast<FocusBox*>(Id("f1"));
  auto* f3 = static_cast<FocusBox*>(Id("f3"));
  EXPECT_FALSE(Doc().KeyDown(TVirtualKey::vkTab, {}));  // nothing focused
  EXPECT_TRUE(Doc().FocusNext());
  EXPECT_EQ(Doc().FocusedElement(), f1);
  EXPECT_TRUE(Has(f1, vsid_focus));
  EXPECT_TRUE(Doc().FocusNext());
  EXPECT_TRUE(Doc().FocusNext());
  EXPECT_EQ(Doc().FocusedElement(), f3);
  EXPECT_TRUE(Doc().FocusNext());  // wraps
  EXPECT_EQ(Doc().FocusedElement(), f1);
  EXPECT_FALSE(Has(f3, vsid_focus));
  EXPECT_EQ(f3->log, (Strings{"focus", "blur"}));
  EXPECT_TRUE(Doc().FocusPrevious());  // wraps backwards
  EXPECT_EQ(Doc().FocusedElement(), f3);

  // Keys, text and the caret go to the focused element.
  EXPECT_TRUE(Doc().KeyDown(TVirtualKey::vkA, {TShiftStateFlag::ssShift, TShiftStateFlag::ssCtrl}));
  EXPECT_TRUE(Doc().TextInput("é"));
  float x = 0, y = 0, h = 0;
  EXPECT_TRUE(Doc().GetFocusedCaret(x, y, h));
  EXPECT_EQ(h, 3);
  EXPECT_EQ(f3->log, (Strings{"focus", "blur", "focus", "key 65 5", "text é"}));

  // A press on a non-focusable element or on nothing removes focus.
  const TVellumPosition p = DocumentBox(Id("p"));
  Down(p.X + 1, p.Y + 2);
  EXPECT_EQ(Doc().FocusedElement(), nullptr);
  EXPECT_FALSE(Doc().GetFocusedCaret(x, y, h));
  Doc().SetFocus(f1);
  Down(700, 590);
  Up(700, 590);
  EXPECT_EQ(Doc().FocusedElement(), nullptr);
  // A press on a focusable element leaves focus to the element itself.
  Doc().SetFocus(f3);
  const TVellumPosition f1box = DocumentBox(f1);
  Down(f1box.X + 1, f1box.Y + 2);
  EXPECT_EQ(Doc().FocusedElement(), f3);
}

TEST_F(DocumentInteraction, OneFocusableElementKeepsFocus) {
  Load("<p>a</p><focus-box id=f></focus-box><p>b</p>");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Doc().FocusNext());
    EXPECT_EQ(Doc().FocusedElement(), Id("f"));
    EXPECT_TRUE(Doc().FocusPrevious());
    EXPECT_EQ(Doc().FocusedElement(), Id("f"));
  }
  Load("<p>nothing focusable</p>");
  EXPECT_FALSE(Doc().FocusNext());
  EXPECT_FALSE(Doc().FocusPrevious());
}

// A host with other controls around the page asks Tab not to wrap: at
// either end the focus stays where it is and the answer is false.
TEST_F(DocumentInteraction, FocusStopsAtEitherEndWhenAskedNotToWrap) {
  constexpr TVellumFocusWrap kStop = TVellumFocusWrap::fwStop;
  Load("<focus-box id=f1></focus-box><p>text</p><focus-box id=f2></focus-box>");
  TVellumElement* f1 = Id("f1");
  TVellumElement* f2 = Id("f2");
  EXPECT_TRUE(Doc().FocusNext(kStop)) << "nothing focused: the first";
  EXPECT_EQ(Doc().FocusedElement(), f1);
  EXPECT_TRUE(Doc().FocusNext(kStop));
  EXPECT_EQ(Doc().FocusedElement(), f2);
  EXPECT_FALSE(Doc().FocusNext(kStop)) << "past the last";
  EXPECT_EQ(Doc().FocusedElement(), f2);
  EXPECT_TRUE(Doc().FocusPrevious(kStop));
  EXPECT_EQ(Doc().FocusedElement(), f1);
  EXPECT_FALSE(Doc().FocusPrevious(kStop)) << "before the first";
  EXPECT_EQ(Doc().FocusedElement(), f1);
  Doc().SetFocus(nullptr);
  EXPECT_TRUE(Doc().FocusPrevious(kStop)) << "nothing focused: the last";
  EXPECT_EQ(Doc().FocusedElement(), f2);

  Load("<p>a</p><focus-box id=f></focus-box><p>b</p>");
  EXPECT_TRUE(Doc().FocusNext(kStop));
  EXPECT_FALSE(Doc().FocusNext(kStop)) << "a single element does not take it again";
  EXPECT_FALSE(Doc().FocusPrevious(kStop));
  EXPECT_EQ(Doc().FocusedElement(), Id("f"));
  Load("<p>nothing focusable</p>");
  EXPECT_FALSE(Doc().FocusNext(kStop));
  EXPECT_FALSE(Doc().FocusPrevious(kStop));
}

// A tabindex of zero or more puts any element on the Tab path; Enter and
// Space on it click it, other keys pass.
TEST_F(DocumentInteraction, TabindexMakesAnElementFocusableAndEnterOrSpaceClicksIt) {
  struct Case {
    const char* tabindex;
    bool focusable;
  };
  const Case cases[] = {{"0", true}, {" 2 ", true}, {"-1", false}, {"x", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tabindex);
    Load(std::string("<p>before</p><div id=t tabindex='") + c.tabindex + "'>tab</div>");
    EXPECT_EQ(Id("t")->IsFocusable(), c.focusable);
    EXPECT_EQ(Doc().FocusNext(), c.focusable);
  }
  Load("<div id=plain>no index</div><div id=a tabindex=0>one</div><div id=b tabindex=0>two</div>");
  EXPECT_FALSE(Id("plain")->IsFocusable());
  ASSERT_TRUE(Doc().FocusNext());
  EXPECT_EQ(Doc().FocusedElement(), Id("a"));
  EXPECT_TRUE(Has(Id("a"), vsid_focus));
  EXPECT_FALSE(Doc().KeyDown(TVirtualKey::vkX, {}));
  EXPECT_TRUE(Host().element_clicks.empty());
  EXPECT_TRUE(Doc().KeyDown(TVirtualKey::vkReturn, {}));
  ASSERT_FALSE(Host().element_clicks.empty());
  EXPECT_EQ(Host().element_clicks.front(), Id("a"));
  Host().element_clicks.clear();
  ASSERT_TRUE(Doc().FocusNext());
  EXPECT_TRUE(Doc().KeyDown(TVirtualKey::vkSpace, {}));
  ASSERT_FALSE(Host().element_clicks.empty());
  EXPECT_EQ(Host().element_clicks.front(), Id("b"));
}

// --- Selection ---------------------------------------------------------------

TEST_F(DocumentInteraction, DragSelectionForwardsAndBackwards) {
  Load("<p id=p1>Hello world</p><p id=p2>second line</p>");
  TVellumElement* hello = Run("p1", "Hello");
  TVellumElement* second = Run("p2", "second");
  ASSERT_NE(hello, nullptr);
  ASSERT_NE(second, nullptr);

  Doc().SelectionStart(XIn(hello, 2) + 1, YOf(hello), 0, 0);
  EXPECT_TRUE(Doc().SelectionExtend(XIn(second, 3) + 2, YOf(second), 0, 0));
  EXPECT_FALSE(Doc().SelectionExtend(XIn(second, 3) + 3, YOf(second), 0, 0));  // same offset
  Doc().SelectionEnd();
  const std::string forwards = Doc().GetSelectedText();
  EXPECT_EQ(forwards, "llo world\nsec");
  size_t start = 0, end = 0;
  EXPECT_TRUE(Doc().GetSelectionRange(hello, start, end));
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(end, 5u);

  Doc().SelectionStart(XIn(second, 3) + 2, YOf(second), 0, 0);
  EXPECT_TRUE(Doc().SelectionExtend(XIn(hello, 2) + 1, YOf(hello), 0, 0));
  EXPECT_EQ(Doc().GetSelectedText(), forwards);

  // Within one run.
  Doc().SelectionStart(XIn(hello, 4), YOf(hello), 0, 0);
  EXPECT_TRUE(Doc().SelectionExtend(XIn(hello, 1), YOf(hello), 0, 0));
  EXPECT_EQ(Doc().GetSelectedText(), "ell");
  Doc().ClearSelection();
  EXPECT_FALSE(Doc().HasSelection());
  EXPECT_EQ(Doc().GetSelectedText(), "");
}

TEST_F(DocumentInteraction, SelectAllNeedsTwoRunsAndSkipsHiddenOnes) {
  Load("<p>word</p>");
  Doc().SelectAll();
  EXPECT_FALSE(Doc().HasSelection());

  Load(
      "<p>one <b>two</b></p><div style='display:none'><p><span>hidden</span></p></div>"
      "<p>three</p>");
  // A run without a parent, registered last, becomes the end but is never selected.
  const std::vector<TVellumElement*> detached = Doc().CreateTextRuns("loose", false);
  ASSERT_EQ(detached.size(), 1u);
  Doc().SelectAll();
  EXPECT_TRUE(Doc().HasSelection());
  EXPECT_EQ(Doc().GetSelectedText(), "one two\nthree");
}

TEST_F(DocumentInteraction, DoubleClickSelectsAWordAndDragsWordWise) {
  Load("<p id=p1>Hello world</p><p id=p2>second line</p>");
  TVellumElement* hello = Run("p1", "Hello");
  TVellumElement* world = Run("p1", "world");
  TVellumElement* second = Run("p2", "second");
  // A white-space run is not a word.
  EXPECT_FALSE(Doc().SelectElementText(XIn(hello, 5) + 5, YOf(hello)));
  EXPECT_FALSE(Doc().HasSelection());

  ASSERT_TRUE(Doc().SelectElementText(XIn(world, 2), YOf(world)));
  EXPECT_EQ(Doc().GetSelectedText(), "world");
  EXPECT_TRUE(Doc().SelectionExtendFromAnchor(XIn(second, 1), YOf(second), 0, 0));
  EXPECT_EQ(Doc().GetSelectedText(), "world\nsecond");
  EXPECT_TRUE(Doc().SelectionExtendFromAnchor(XIn(hello, 1), YOf(hello), 0, 0));
  EXPECT_EQ(Doc().GetSelectedText(), "Hello world");
  Doc().SelectionEnd();
  EXPECT_FALSE(Doc().SelectionExtendFromAnchor(XIn(second, 1), YOf(second), 0, 0));
}

// A word cut where a line may break inside it stays one word: a double
// click selects a hyphenated word whole across its lines, and a drag from it
// extends by whole words.
TEST_F(DocumentInteraction, DoubleClickSelectsAWordCutAtItsHyphens) {
  Load("<p id=p style='width:100px'>see very-long-x now</p>");
  TVellumElement* long_run = Run("p", "long-");
  TVellumElement* see = Run("p", "see");
  TVellumElement* now = Run("p", "now");
  ASSERT_NE(long_run, nullptr);
  ASSERT_GT(YOf(long_run), YOf(see));  // the word spans lines
  ASSERT_TRUE(Doc().SelectElementText(XIn(long_run, 1), YOf(long_run)));
  EXPECT_EQ(Doc().GetSelectedText(), "very-long-x");
  EXPECT_TRUE(Doc().SelectionExtendFromAnchor(XIn(see, 1), YOf(see), 0, 0));
  EXPECT_EQ(Doc().GetSelectedText(), "see very-long-x");
  EXPECT_TRUE(Doc().SelectionExtendFromAnchor(XIn(now, 1), YOf(now), 0, 0));
  EXPECT_EQ(Doc().GetSelectedText(), "very-long-x now");
  Doc().SelectionEnd();
  // Dragging over a part selects that part only.
  Doc().SelectionStart(XIn(long_run, 1), YOf(long_run), 0, 0);
  EXPECT_TRUE(Doc().SelectionExtend(XIn(long_run, 4), YOf(long_run), 0, 0));
  EXPECT_EQ(Doc().GetSelectedText(), "ong");
}

TEST_F(DocumentInteraction, OffsetsStayOnCharacterBoundaries) {
  // é € 𝐀 z: characters of two, three, four and one bytes
  Load("<p id=p>\xC3\xA9\xE2\x82\xAC\xF0\x9D\x90\x80z</p>");
  TVellumElement* run = Run("p", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x90\x80z");
  ASSERT_NE(run, nullptr);
  // A quarter into each character gives the boundary before it, three
  // quarters the one after it.
  const size_t boundaries[] = {0, 2, 5, 9, 10};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(Doc().TextOffsetAt(run, XIn(run, c) + 2.5f), boundaries[c]) << c;
    EXPECT_EQ(Doc().TextOffsetAt(run, XIn(run, c) + 7.5f), boundaries[c + 1]) << c;
  }
  Doc().SelectionStart(XIn(run, 0) + 7, YOf(run), 0, 0);
  EXPECT_TRUE(Doc().SelectionExtend(XIn(run, 2) + 7, YOf(run), 0, 0));
  EXPECT_EQ(Doc().GetSelectedText(), "\xE2\x82\xAC\xF0\x9D\x90\x80");
}

// --- Finding and editing -----------------------------------------------------

TEST_F(DocumentInteraction, FindAnchorAndSetInnerHtml) {
  Load("<p id=Top>top</p><a name=Sec>sec</a><table><tr id=r><td>a</td></tr></table>");
  EXPECT_EQ(Doc().FindAnchor("top"), Id("Top"));
  EXPECT_NE(Doc().FindAnchor("Sec"), nullptr);
  EXPECT_EQ(Doc().FindAnchor("sec"), nullptr);
  EXPECT_EQ(Doc().FindAnchor(""), nullptr);
  EXPECT_EQ(Doc().GetElementById("missing"), nullptr);

  TVellumElement* row = Id("r");
  Doc().SetInnerHtml(row, "<td>x</td><td id=y>y</td>");
  ASSERT_EQ(row->Children().size(), 2u);
  EXPECT_EQ(row->Children()[0]->GetTagName(), "td");
  EXPECT_EQ(Doc().GetElementById("y")->Parent(), row);
  Relayout();
  EXPECT_NE(Id("y")->RenderItem(), nullptr);

  TVellumElement* p = Id("Top");
  Doc().SetInnerHtml(p, "");
  EXPECT_TRUE(p->Children().empty());
  Doc().SetInnerHtml(nullptr, "<b>x</b>");
}

TEST_F(DocumentInteraction, RemoveElementDropsStateThatPointedIntoIt) {
  Load(
      "<div id=d><span id=s>inner text</span><focus-box id=f></focus-box></div>"
      "<p id=p>after</p>");
  TVellumElement* s = Id("s");
  OverElement(s);
  Down(DocumentBox(s).X + 1, DocumentBox(s).Y + 2);
  Doc().SetFocus(Id("f"));
  Doc().SelectionStart(XIn(Run("s", "inner"), 1), YOf(Run("s", "inner")), 0, 0);
  Doc().SelectionExtend(XIn(Run("p", "after"), 2), YOf(Run("p", "after")), 0, 0);
  ASSERT_TRUE(Doc().HasSelection());
  TVellumElement* body = Id("d")->Parent();
  ASSERT_TRUE(Has(body, vsid_hover));

  Doc().RemoveElement(Id("d"));
  EXPECT_EQ(Doc().Hovered(), nullptr);
  EXPECT_EQ(Doc().Pressed(), nullptr);
  EXPECT_EQ(Doc().FocusedElement(), nullptr);
  EXPECT_FALSE(Doc().HasSelection());
  EXPECT_FALSE(Has(body, vsid_hover));
  EXPECT_FALSE(Has(body, vsid_active));
  EXPECT_EQ(Doc().GetElementById("s"), nullptr);
  Relayout();
  // The page goes on working.
  EXPECT_TRUE(OverElement(Id("p")));
}

// --- Handlers that change the page -------------------------------------------

class DocumentInteractionReentrant : public DocumentInteraction {
 protected:
  void SetUp() override {
    // Rows of a list the way the detail panel builds them.
    Load(
        "<div id=t><div id=r1><div id=c1><span id=s1>one</span></div></div>"
        "<div id=r2><div><span id=s2>two</span></div></div></div><p id=after>after</p>");
  }
  void ClickSpan(const std::string& id) {
    const TVellumPosition b = DocumentBox(Id(id));
    OverElement(Id(id));
    ClickAt(b, b);
  }
};

TEST_F(DocumentInteractionReentrant, HandlerRemovesTheClickedRow) {
  Host().on_element_click = [&](TVellumElement* e) {
    if (e->GetTagName() != "span") return false;
    TVellumElement* row = e->Parent()->Parent();
    Doc().RemoveElement(row);
    // Still alive while the click is running: freed when it returns.
    EXPECT_EQ(e->GetTagName(), "span");
    return false;
  };
  const size_t before = Doc().ElementCount();
  ClickSpan("s1");
  EXPECT_LT(Doc().ElementCount(), before);
  EXPECT_EQ(Doc().GetElementById("r1"), nullptr);
  EXPECT_EQ(Doc().Hovered(), nullptr);
  Relayout();
  ClickSpan("s2");
  EXPECT_EQ(Doc().GetElementById("r2"), nullptr);
}

TEST_F(DocumentInteractionReentrant, HandlerReplacesTheClickedElementsParent) {
  int clicks = 0;
  Host().on_element_click = [&](TVellumElement* e) {
    if (e->GetTagName() == "span") {
      ++clicks;
      Doc().SetInnerHtml(e->Parent(), "<span id=new>new</span>");
    }
    return false;
  };
  ClickSpan("s1");
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Doc().GetElementById("s1"), nullptr);
  ASSERT_NE(Doc().GetElementById("new"), nullptr);
  EXPECT_EQ(Doc().GetElementById("new")->Parent(), Id("c1"));
}

TEST_F(DocumentInteractionReentrant, HandlerRemovesAnAncestor) {
  Host().on_element_click = [&](TVellumElement* e) {
    if (e->GetTagName() == "span") Doc().RemoveElement(Id("t"));
    return false;
  };
  ClickSpan("s2");
  EXPECT_EQ(Doc().GetElementById("t"), nullptr);
  EXPECT_EQ(Doc().GetElementById("s2"), nullptr);
  EXPECT_NE(Doc().GetElementById("after"), nullptr);
  Relayout();
  EXPECT_TRUE(OverElement(Id("after")));
}

TEST_F(DocumentInteractionReentrant, DeepNestingIsForgottenWithoutRecursion) {
  TVellumElement* top = Doc().CreateElement("div", nullptr);
  TVellumElement* e = top;
  for (int i = 0; i < 100000; ++i) {
    TVellumElement* child = Doc().CreateElement("div", nullptr);
    ASSERT_TRUE(e->AppendChild(child));
    e = child;
  }
  const size_t before = Doc().ElementCount();
  Doc().Forget(top);
  EXPECT_EQ(Doc().ElementCount(), before - 100001);
}

}  // namespace
}  // namespace orvelle
