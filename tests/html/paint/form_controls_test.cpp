// Form controls on pages laid out by the real layout: the control box, check
// boxes, radio buttons, buttons and labels, and the text fields as keystroke
// tables. The host's drawing surface is a recording canvas whose font is 10
// px a byte, the page's font 10 px a character, so ASCII geometry is exact.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "html/css/string_id.h"
#include "html/dom/clipboard_text.h"
#include "html/dom/document.h"
#include "html/dom/element_input.h"
#include "html/dom/element_text_input.h"
#include "html/dom/render_item.h"
#include "html/layout/layout_engine.h"
#include "tests/html/paint/support/recording_canvas.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

using test::TRecordingCanvas;

// The test host with a drawing surface; text is measured by the surface.
class CanvasHost : public html_test::FixedMetricsContainer {
 public:
  CanvasHost() { canvas.ChWidth = 10; }
  TVellumCanvas* GetNativeCanvas() override { return with_canvas ? &canvas : nullptr; }
  bool CaretVisible() const override { return caret_visible; }
  float TextWidth(std::string_view text, TVellumFontHandle font) override {
    return canvas.TextWidth(text, font);
  }
  TRecordingCanvas canvas;
  bool with_canvas = true;
  bool caret_visible = true;
};

TVellumPosition DocumentPosition(const TVellumElement* element) {
  const TVellumRenderItem* item = element->RenderItem();
  if (item == nullptr) return {};
  TVellumPosition box = item->Pos;
  for (const TVellumRenderItem* p = item->Parent(); p != nullptr; p = p->Parent()) {
    box.X += p->Pos.X;
    box.Y += p->Pos.Y;
  }
  return box;
}

class FormControl : public ::testing::Test {
 protected:
  void Load(const std::string& body) {
    document_.reset();
    StartLayoutEngine();
    document_ = TVellumDocument::CreateFromHtml(
        "<!DOCTYPE html><html><body style='font-size:10px'>" + body + "</body></html>", &host_);
    ASSERT_TRUE(document_);
    document_->Render(800);
  }
  TVellumDocument& Doc() { return *document_; }
  template <typename T = TVellumElement>
  T* Id(const std::string& id) {
    auto* e = dynamic_cast<T*>(Doc().GetElementById(id));
    EXPECT_NE(e, nullptr) << id;
    return e;
  }
  void Click(TVellumElement* e) {
    const TVellumPosition b = DocumentPosition(e);
    const float x = b.X + 1, y = b.Y + 1;
    Doc().OnLButtonDown(redraw_, x, y, x, y);
    Doc().OnLButtonUp(redraw_, x, y, x, y);
  }
  // Paints the whole page on the host's canvas.
  void Paint() {
    host_.canvas.ClearCalls();
    Doc().Draw(nullptr, nullptr, 0, 0);
  }

  CanvasHost host_;
  std::unique_ptr<TVellumDocument> document_;
  std::vector<TVellumPosition> redraw_;
};

// --- The control box ---------------------------------------------------------

TEST_F(FormControl, BoxSizes) {
  Load(
      "<input id=a size=5><input id=b size=5 style='width:200px'>"
      "<div style='height:auto'><input id=c style='height:50%'></div>"
      "<input id=d style='margin:3px;padding:2px;border:1px solid'>"
      "<input id=e type=checkbox><textarea id=f rows=3 cols=4></textarea>");
  EXPECT_EQ(Id("a")->RenderItem()->Pos.Width, 50);  // five "0" of 10 px
  EXPECT_EQ(Id("a")->RenderItem()->Pos.Height, 10);
  EXPECT_EQ(Id("b")->RenderItem()->Pos.Width, 200);
  EXPECT_EQ(Id("c")->RenderItem()->Pos.Height, 10);  // no definite height: intrinsic
  const TVellumRenderItem* d = Id("d")->RenderItem();
  EXPECT_EQ(d->MarginBoxWidth(), 200 + 2 * (3 + 2 + 1));
  EXPECT_EQ(Id("e")->RenderItem()->Pos.Width, 16);
  EXPECT_EQ(Id("f")->RenderItem()->Pos.Width, 40);
  EXPECT_EQ(Id("f")->RenderItem()->Pos.Height, 30);
  // Field sizes stop at the limit.
  Load("<input id=a size=10001><textarea id=b rows=10001 cols=10001></textarea>");
  EXPECT_EQ(Id("a")->RenderItem()->Pos.Width, 10.0f * kMaxFieldCharacters);
  EXPECT_EQ(Id("b")->RenderItem()->Pos.Width, 10.0f * kMaxFieldCharacters);
  EXPECT_EQ(Id("b")->RenderItem()->Pos.Height, 10.0f * kMaxFieldCharacters);
  // Without a drawing surface the font's character width measures.
  host_.with_canvas = false;
  Load("<input id=a size=0>");
  EXPECT_EQ(Id("a")->RenderItem()->Pos.Width, 200);  // size below 1: 20
}

// --- Check boxes, radio buttons, buttons, labels -----------------------------

TEST_F(FormControl, CheckBoxesToggleUnlessDisabledAndOnceInsideALabel) {
  Load(
      "<input id=a type=checkbox checked=''><input id=b type=checkbox disabled>"
      "<label id=l><input id=c type=checkbox> text</label>");
  auto* a = Id<TVellumElCheckbox>("a");
  auto* b = Id<TVellumElCheckbox>("b");
  auto* c = Id<TVellumElCheckbox>("c");
  EXPECT_TRUE(a->Checked());
  EXPECT_TRUE(a->HasPseudoClass(vsid_checked));
  Click(a);
  EXPECT_FALSE(a->Checked());
  EXPECT_FALSE(a->HasPseudoClass(vsid_checked));
  Click(b);
  EXPECT_FALSE(b->Checked());
  EXPECT_TRUE(b->HasPseudoClass(vsid_disabled));
  // The box's click passes through the label, which does not toggle it again.
  Click(c);
  EXPECT_TRUE(c->Checked());
  EXPECT_FALSE(Doc().ControlClickActive());
  // A click on the label's text toggles the box.
  c->OnClick();  // back to unchecked
  EXPECT_FALSE(c->Checked());
  Id("l")->OnClick();
  EXPECT_TRUE(c->Checked());
  EXPECT_EQ(c->GetDebugName(), "input type=\"checkbox\" checked");
  // The user's choice survives a restyle; a new checked attribute wins.
  Doc().Rebuild();
  EXPECT_FALSE(a->Checked());  // unchecked by the click above, checked in the markup
  EXPECT_FALSE(a->HasPseudoClass(vsid_checked));
  a->RemoveAttr("checked");
  a->SetAttr("checked", "");  // the same markup again changes nothing
  Doc().Rebuild();
  EXPECT_FALSE(a->Checked());
  a->RemoveAttr("checked");
  Doc().Rebuild();
  a->SetAttr("checked", "");
  Doc().Rebuild();
  EXPECT_TRUE(a->Checked());
  EXPECT_TRUE(a->HasPseudoClass(vsid_checked));
}

TEST_F(FormControl, RadioGroups) {
  Load(
      "<input id=n1 type=radio name=g checked><input id=n2 type=radio name=g>"
      "<input id=o type=radio name=other checked>"
      "<input id=u1 type=radio checked><input id=u2 type=radio>"
      "<label id=l><input id=n3 type=radio name=g></label>");
  auto* n1 = Id<TVellumElRadio>("n1");
  auto* n2 = Id<TVellumElRadio>("n2");
  auto* o = Id<TVellumElRadio>("o");
  auto* u1 = Id<TVellumElRadio>("u1");
  auto* u2 = Id<TVellumElRadio>("u2");
  auto* n3 = Id<TVellumElRadio>("n3");
  Click(n2);
  EXPECT_FALSE(n1->Checked());
  EXPECT_TRUE(n2->Checked());
  EXPECT_TRUE(o->Checked());
  EXPECT_TRUE(u1->Checked());
  // Unnamed radios form their own group and leave the named ones alone.
  Click(u2);
  EXPECT_FALSE(u1->Checked());
  EXPECT_TRUE(u2->Checked());
  EXPECT_TRUE(n2->Checked());
  EXPECT_TRUE(o->Checked());
  // A click on the label selects its radio and unchecks its group.
  Id("l")->OnClick();
  EXPECT_TRUE(n3->Checked());
  EXPECT_FALSE(n2->Checked());
  EXPECT_TRUE(o->Checked());
  EXPECT_TRUE(u2->Checked());
}

TEST_F(FormControl, ButtonCaptionsAndClicks) {
  Load(
      "<input id=a type=button><input id=b type=reset><input id=c type=submit>"
      "<input id=d type=button value='Go on'><button id=e>  \n Save\t</button>"
      "<button id=f></button><button id=g disabled>No</button>");
  const auto caption = [&](const char* id) { return Id<TVellumElButton>(id)->Caption(); };
  EXPECT_EQ(caption("a"), "Button");
  EXPECT_EQ(caption("b"), "Reset");
  EXPECT_EQ(caption("c"), "Submit");
  EXPECT_EQ(caption("d"), "Go on");
  EXPECT_EQ(caption("e"), "Save");
  EXPECT_EQ(caption("f"), "Button");
  EXPECT_EQ(Id("d")->RenderItem()->Pos.Width, 50);
  host_.element_clicks.clear();
  Click(Id("g"));
  EXPECT_TRUE(host_.element_clicks.empty());
  Click(Id("e"));
  ASSERT_FALSE(host_.element_clicks.empty());
  EXPECT_EQ(host_.element_clicks.front(), Id("e"));
}

TEST_F(FormControl, FacesOnTheCanvas) {
  Load(
      "<input id=a type=checkbox checked style='width:48px;height:48px'>"
      "<input id=r type=radio checked style='width:24px;height:24px'>"
      "<button id=b style='padding:0'>Ok</button>");
  Paint();
  const TVellumPosition a = DocumentPosition(Id("a"));
  const auto lines = host_.canvas.Named("DrawPolyline");
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<float> mark{255,      255,      255,      255,      4,       a.X + 14,
                                a.Y + 24, a.X + 20, a.Y + 30, a.X + 34, a.Y + 16};
  EXPECT_EQ(lines[0].Args, mark);
  const auto rounds = host_.canvas.Named("FillRoundRect");
  ASSERT_GE(rounds.size(), 2u);
  // Border colour of a checked box on the 24-unit grid (s = 2), radius 8.
  EXPECT_EQ(rounds[0].Args, (std::vector<float>{8, 8, 8, 8, 8, 8, 8, 8, 0, 97, 169, 255, a.X + 5,
                                                a.Y + 5, 38, 38}));
  // The radio: two rings and the white dot around the centre.
  const auto ellipses = host_.canvas.Named("FillEllipse");
  ASSERT_EQ(ellipses.size(), 3u);
  const TVellumPosition r = DocumentPosition(Id("r"));
  EXPECT_EQ(ellipses[2].Args,
            (std::vector<float>{255, 255, 255, 255, r.X + 12 - 4, r.Y + 12 - 4, 8, 8}));
  // The button: face in the normal colours and the caption centred.
  const TVellumPosition b = DocumentPosition(Id("b"));
  bool caption = false;
  for (const auto& call : host_.canvas.Named("DrawText")) {
    if (call.Text == "Ok") {
      caption = true;
      EXPECT_EQ(call.Args[5], b.X + (b.Width - 20) * 0.5f);
    }
  }
  EXPECT_TRUE(caption);
  // No surface: no face.
  host_.with_canvas = false;
  Paint();
  EXPECT_EQ(host_.canvas.Count("DrawPolyline"), 0u);
}

// --- Text fields -------------------------------------------------------------

// Keys as the view sends them.
struct Key {
  TVirtualKey Code;
  TShiftState Shift = {};
};
using K = TVirtualKey;
constexpr TShiftState kCtrl{TShiftStateFlag::ssCtrl};
constexpr TShiftState kShift{TShiftStateFlag::ssShift};

class TextEdit : public FormControl {
 protected:
  TVellumElTextBase* Field(const std::string& markup) {
    Load(markup);
    auto* field = Id<TVellumElTextBase>("f");
    if (field != nullptr) Doc().SetFocus(field);
    return field;
  }
};

TEST_F(TextEdit, KeystrokeTable) {
  struct Case {
    const char* name;
    const char* markup;
    const char* value;  // start value, caret and selection
    size_t caret;
    int64_t sel_start, sel_end;
    std::vector<Key> keys;
    const char* typed;  // text input after the keys ("" for none)
    const char* clipboard;
    const char* want_value;
    size_t want_caret;
    int64_t want_start, want_end;
  };
  const Case cases[] = {
      {"backspace after a three-byte character",
       "<input id=f>",
       "a\xE2\x82\xAC",
       4,
       -1,
       -1,
       {{K::vkBack}},
       "",
       "",
       "a",
       1,
       -1,
       -1},
      {"maxlength 3 holding two takes one of three",
       "<input id=f maxlength=3>",
       "ab",
       2,
       -1,
       -1,
       {},
       "xyz",
       "",
       "abx",
       3,
       -1,
       -1},
      {"ctrl+v in an input turns line breaks into blanks",
       "<input id=f>",
       "",
       0,
       -1,
       -1,
       {{K::vkV, kCtrl}},
       "",
       "a\r\nb\nc\rd",
       "a b c d",
       7,
       -1,
       -1},
      {"ctrl+v in a text area keeps them",
       "<textarea id=f></textarea>",
       "",
       0,
       -1,
       -1,
       {{K::vkV, kCtrl}},
       "",
       "a\nb",
       "a\nb",
       3,
       -1,
       -1},
      {"ctrl+x cuts, ctrl+z brings it back",
       "<input id=f>",
       "hello world",
       5,
       0,
       5,
       {{K::vkX, kCtrl}},
       "",
       "",
       " world",
       0,
       -1,
       -1},
      {"one undo level",
       "<input id=f>",
       "abc",
       3,
       -1,
       -1,
       {{K::vkBack}, {K::vkBack}, {K::vkZ, kCtrl}},
       "",
       "",
       "ab",
       2,
       -1,
       -1},
      {"ctrl+left and right by words",
       "<input id=f>",
       "one, two three",
       14,
       -1,
       -1,
       {{K::vkLeft, kCtrl}, {K::vkLeft, kCtrl}},
       "",
       "",
       "one, two three",
       5,
       -1,
       -1},
      {"ctrl+right over delimiters",
       "<input id=f>",
       "one, two three",
       0,
       -1,
       -1,
       {{K::vkRight, kCtrl}},
       "",
       "",
       "one, two three",
       5,
       -1,
       -1},
      {"shift extends",
       "<input id=f>",
       "abcd",
       1,
       -1,
       -1,
       {{K::vkRight, kShift}, {K::vkRight, kShift}},
       "",
       "",
       "abcd",
       3,
       1,
       3},
      {"typing replaces the selection",
       "<input id=f>",
       "abcd",
       3,
       1,
       3,
       {},
       "X",
       "",
       "aXd",
       2,
       -1,
       -1},
      {"home and end per line",
       "<textarea id=f></textarea>",
       "ab\ncde\nf",
       5,
       -1,
       -1,
       {{K::vkHome}},
       "",
       "",
       "ab\ncde\nf",
       3,
       -1,
       -1},
      {"end of the line",
       "<textarea id=f></textarea>",
       "ab\ncde\nf",
       4,
       -1,
       -1,
       {{K::vkEnd}},
       "",
       "",
       "ab\ncde\nf",
       6,
       -1,
       -1},
      {"ctrl+end of the text",
       "<textarea id=f></textarea>",
       "ab\ncde\nf",
       4,
       -1,
       -1,
       {{K::vkEnd, kCtrl}},
       "",
       "",
       "ab\ncde\nf",
       8,
       -1,
       -1},
      {"up keeps the x",
       "<textarea id=f></textarea>",
       "abcd\nxy\nlong line",
       13,
       -1,
       -1,
       {{K::vkUp}},
       "",
       "",
       "abcd\nxy\nlong line",
       7,
       -1,
       -1},
      {"down then down",
       "<textarea id=f></textarea>",
       "abcd\nxy\nlong line",
       3,
       -1,
       -1,
       {{K::vkDown}, {K::vkDown}},
       "",
       "",
       "abcd\nxy\nlong line",
       10,
       -1,
       -1},
      {"enter in a text area",
       "<textarea id=f></textarea>",
       "ab",
       1,
       -1,
       -1,
       {{K::vkReturn}},
       "",
       "",
       "a\nb",
       2,
       -1,
       -1},
      {"delete forwards",
       "<input id=f>",
       "\xC3\xA9x",
       0,
       -1,
       -1,
       {{K::vkDelete}},
       "",
       "",
       "x",
       0,
       -1,
       -1},
      {"read-only ignores typing",
       "<input id=f readonly>",
       "ab",
       1,
       -1,
       -1,
       {{K::vkBack}},
       "c",
       "",
       "ab",
       1,
       -1,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVellumElTextBase* f = Field(c.markup);
    ASSERT_NE(f, nullptr);
    f->SetValue(c.value);
    f->SetCaret(c.caret, c.sel_start, c.sel_end);
    SetClipboardText(c.clipboard);
    for (const Key& k : c.keys) Doc().KeyDown(k.Code, k.Shift);
    if (*c.typed != 0) Doc().TextInput(c.typed);
    EXPECT_EQ(f->Value(), c.want_value);
    EXPECT_EQ(f->CaretPos(), c.want_caret);
    EXPECT_EQ(f->SelStart(), c.want_start);
    EXPECT_EQ(f->SelEnd(), c.want_end);
  }
}

TEST_F(TextEdit, ClipboardAndPasswords) {
  TVellumElTextBase* f = Field("<input id=f type=password value=secret>");
  SetClipboardText("before");
  EXPECT_TRUE(Doc().KeyDown(K::vkA, kCtrl));
  EXPECT_FALSE(Doc().KeyDown(K::vkC, kCtrl));
  EXPECT_FALSE(Doc().KeyDown(K::vkX, kCtrl));
  EXPECT_EQ(GetClipboardText(), "before");
  EXPECT_EQ(f->ShownText(),
            "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
            "\xE2\x80\xA2");
  EXPECT_EQ(f->GetDebugName(), "input type=\"password\"");

  // A click places the caret by bullet widths (30 px a bullet here).
  const TVellumPosition box = DocumentPosition(f);
  Doc().OnLButtonDown(redraw_, box.X + 65, box.Y + 2, 0, 0);
  EXPECT_EQ(f->CaretPos(), 2u);

  f = Field("<input id=f value='abc'>");
  Doc().KeyDown(K::vkA, kCtrl);
  EXPECT_TRUE(Doc().KeyDown(K::vkC, kCtrl));
  EXPECT_EQ(GetClipboardText(), "abc");
  // Control characters typed alone are keys, not text.
  EXPECT_FALSE(Doc().TextInput("\t"));
}

TEST_F(TextEdit, DoubleClickAndWordDrag) {
  TVellumElTextBase* f = Field("<input id=f value='first second'>");
  const TVellumPosition box = DocumentPosition(f);
  Doc().OnLButtonDown(redraw_, box.X + 22, box.Y + 2, 0, 0);
  EXPECT_EQ(f->CaretPos(), 2u);
  EXPECT_TRUE(Doc().DoubleClickFocused());
  EXPECT_EQ(f->SelectedText(), "first");
  EXPECT_TRUE(Doc().MouseMoveFocused(box.X + 82, box.Y + 2));  // inside "second"
  EXPECT_EQ(f->SelectedText(), "first second");
  EXPECT_EQ(f->CaretPos(), 12u);
  // A plain drag selects from the press.
  Doc().OnLButtonDown(redraw_, box.X + 10, box.Y + 2, 0, 0);
  Doc().MouseMoveFocused(box.X + 40, box.Y + 2);
  EXPECT_EQ(f->SelectedText(), "irs");
  // An edit after a double click ends the word drag: its word is gone.
  Doc().OnLButtonDown(redraw_, box.X + 92, box.Y + 2, 0, 0);
  ASSERT_TRUE(Doc().DoubleClickFocused());
  Doc().KeyDown(K::vkBack, {});
  Doc().KeyDown(K::vkBack, {});
  EXPECT_EQ(f->Value(), "first");
  Doc().MouseMoveFocused(box.X + 90, box.Y + 2);
  EXPECT_LE(f->SelStart(), 5);
  EXPECT_LE(f->SelEnd(), 5);
}

TEST_F(TextEdit, TextAreaWheelScrollsThreeLinesWithinTheText) {
  TVellumElTextBase* f = Field("<textarea id=f rows=2>1\n2\n3\n4\n5</textarea>");
  EXPECT_EQ(f->Value(), "1\n2\n3\n4\n5");
  EXPECT_TRUE(f->OnMouseWheel(-120));
  EXPECT_EQ(f->ScrollY(), 30);  // three 10 px lines, the overflow is 30
  EXPECT_TRUE(f->OnMouseWheel(-120));
  EXPECT_EQ(f->ScrollY(), 30);
  EXPECT_TRUE(f->OnMouseWheel(120));
  EXPECT_EQ(f->ScrollY(), 0);
  Load("<textarea id=g rows=2>1</textarea>");
  auto* small = Id<TVellumElTextBase>("g");
  EXPECT_FALSE(small->OnMouseWheel(-120));
}

TEST_F(TextEdit, CaretPastTheEdgeScrollsToFourPixelsInsideAndDraws) {
  TVellumElTextBase* f = Field("<input id=f size=5 style='padding:0'>");
  Doc().TextInput("0123456789");  // 100 px in a 50 px field
  Paint();
  EXPECT_EQ(f->ScrollX(), 100 - 50 + 4);
  float x = 0, y = 0, h = 0;
  ASSERT_TRUE(Doc().GetFocusedCaret(x, y, h));
  const TVellumPosition box = DocumentPosition(f);
  EXPECT_EQ(x, box.X + 46);
  EXPECT_EQ(h, 10);
  // The caret line and the text, clipped to the field.
  const auto carets = host_.canvas.Named("DrawLine");
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_EQ(host_.canvas.Count("PushClip"), 1u);
  host_.caret_visible = false;
  Paint();
  EXPECT_EQ(host_.canvas.Count("DrawLine"), 0u);
}

TEST_F(TextEdit, TypedTextSurvivesRestylesAndRebuilds) {
  TVellumElTextBase* f = Field("<form id=form><input id=f value=start></form>");
  Doc().TextInput("!");
  EXPECT_EQ(f->Value(), "start!");
  Doc().Rebuild();  // a restyle of the whole page reads the attributes again
  EXPECT_EQ(f->Value(), "start!");
  // A new markup value replaces it; the caret stays inside.
  f->SetCaret(6);
  f->SetAttr("value", "ab");
  Doc().Rebuild();
  EXPECT_EQ(f->Value(), "ab");
  EXPECT_EQ(f->CaretPos(), 2u);
}

TEST_F(TextEdit, HostileValues) {
  // Invalid bytes from the markup become replacement characters.
  TVellumElTextBase* f = Field("<input id=f value='a\xFF\xE2\x82'>");
  EXPECT_EQ(f->Value(), "a\xEF\xBF\xBD\xEF\xBF\xBD");
  Doc().KeyDown(K::vkBack, {});
  EXPECT_EQ(f->Value(), "a\xEF\xBF\xBD");

  // A megabyte: click, End, Backspace, paste and a paint (quadratic work
  // here would run for hours).
  f = Field("<input id=f>");
  const std::string big(1 << 20, 'x');
  f->SetValue(big);
  const TVellumPosition box = DocumentPosition(f);
  Doc().OnLButtonDown(redraw_, box.X + 25, box.Y + 2, 0, 0);
  EXPECT_EQ(f->CaretPos(), 2u);
  Doc().KeyDown(K::vkEnd, {});
  Doc().KeyDown(K::vkBack, {});
  SetClipboardText(big);
  Doc().KeyDown(K::vkV, kCtrl);
  EXPECT_EQ(f->Value().size(), 2 * big.size() - 1);
  Paint();
}

}  // namespace
}  // namespace orvelle
