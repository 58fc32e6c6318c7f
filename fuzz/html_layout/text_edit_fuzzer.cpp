// The text controls under a script of operations read from the input: keys
// with shift states, typed and pasted texts (any bytes), clicks, drags and
// double clicks at coordinates, the wheel, new markup values with a restyle,
// focus changes and paints, on a text input and a text area laid out by the
// layout engine with a fixed-advance canvas (10 px a byte). After every step
// the caret and both selection ends of both fields lie on character
// boundaries inside the value, and the values are valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "html/css/property_table.h"
#include "html/dom/clipboard_text.h"
#include "html/dom/document.h"
#include "html/dom/element_text_input.h"
#include "html/layout/layout_engine.h"
#include "html/seams/canvas.h"
#include "security/runtime/utf8.h"
#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

// Draws nothing; measures 10 px a byte.
class FixedAdvanceCanvas : public TVellumCanvas {
 public:
  // Counts bytes, not characters, and ignores the font: the two-byte character in the input's
  // first value is 20 px wide and the three-byte one 30 px. An offset inside a character thus has
  // an x of its own, which a click can hit.
  float MeasureText(std::string_view text, TVellumFontHandle) override {
    return 10.0f * static_cast<float>(text.size());
  }
  void DeleteFont(TVellumFontHandle) override {}
  void BeginDraw(TVellumDrawTarget*) override {}
  void EndDraw() override {}
  // Save and Restore only keep a count, so that the paint step can tell whether the calls were
  // balanced.
  void Save() override { ++depth; }
  void Restore() override { --depth; }
  void PushClip(const TVellumPosition&, const TVellumBorderRadii&) override {}
  void FillRect(const TVellumWebColor&, float, float, float, float) override {}
  void FillRoundRect(const TVellumBorderRadii&, const TVellumWebColor&, float, float, float,
                     float) override {}
  void FillLinearGradient(const TVellumBorderRadii&, const TVellumLinearGradientLayer&, float,
                          float, float, float) override {}
  void FillRadialGradient(const TVellumBorderRadii&, const TVellumRadialGradientLayer&, float,
                          float, float, float) override {}
  void FillConicGradient(const TVellumBorderRadii&, const TVellumConicGradientLayer&, float, float,
                         float, float) override {}
  void DrawBorders(const TVellumBorders&, const TVellumPosition&, bool) override {}
  // Every font gets the same nonzero handle, and the metrics argument is left as the caller set
  // it.
  TVellumFontHandle CreateFont(const TVellumFontDescription&, TVellumFontMetrics&) override {
    return 1;
  }
  void DrawText(std::string_view, TVellumFontHandle, const TVellumWebColor&, float, float, float,
                float) override {}
  // 96 px to 72 pt, so 12 pt gives 16 px.
  float PtToPx(float pt) override { return pt * 96 / 72; }
  TVellumImageHandle LoadImageFromFile(const std::string&) override { return 0; }
  TVellumImageHandle CreateImageFromPixels(int32_t, int32_t, const uint8_t*, int32_t) override {
    return 0;
  }
  void FreeImage(TVellumImageHandle) override {}
  // Both sizes must be written, as they are the caller's own variables.
  void GetImageSize(TVellumImageHandle, float& w, float& h) override { w = h = 0; }
  void DrawImage(TVellumImageHandle, float, float, float, float) override {}
  void DrawImageTiled(TVellumImageHandle, float, float, float, float, float, float, float,
                      float) override {}
  void FillEllipse(const TVellumWebColor&, float, float, float, float) override {}
  void DrawEllipse(const TVellumWebColor&, float, float, float, float, float) override {}
  void DrawRect(const TVellumWebColor&, float, float, float, float, float) override {}
  void DrawLine(const TVellumWebColor&, uint8_t, float, float, float, float, float) override {}
  void DrawPolyline(std::span<const float>, const TVellumWebColor&, float) override {}
  // Saves not yet restored. The count lives as long as the host, so an imbalance stays visible
  // until the next paint step tests it.
  int depth = 0;
};

class Host : public html_test::FixedMetricsContainer {
 public:
  TVellumCanvas* GetNativeCanvas() override { return &canvas; }
  bool CaretVisible() const override { return true; }
  // Goes to the same canvas that GetNativeCanvas hands out, so both ways of measuring text share
  // one source of widths.
  float TextWidth(std::string_view text, TVellumFontHandle font) override {
    return canvas.TextWidth(text, font);
  }
  FixedAdvanceCanvas canvas;
};

// Takes -1 and no other negative number. From 0 on, a position must be the end of the value or a
// byte that is not a UTF-8 continuation byte (10xxxxxx). In "ab " followed by C3 A9, positions 3
// and 5 pass, 4 fails on A9, and 6 is past the end.
bool OnBoundary(const std::string& v, int64_t pos) {
  if (pos < 0) return pos == -1;
  if (static_cast<size_t>(pos) > v.size()) return false;
  return static_cast<size_t>(pos) == v.size() ||
         (static_cast<unsigned char>(v[static_cast<size_t>(pos)]) & 0xC0) != 0x80;
}

// The value is tested for valid UTF-8 first, because OnBoundary looks at a single byte and means
// something only in well-formed text.
void Check(const TVellumElTextBase* f) {
  const std::string& v = f->Value();
  if (SanitizeUtf8(v) != v) std::abort();
  if (!OnBoundary(v, static_cast<int64_t>(f->CaretPos()))) std::abort();
  if (!OnBoundary(v, f->SelStart()) || !OnBoundary(v, f->SelEnd())) {
    fprintf(stderr, "value size %zu caret %zu sel %lld %lld\n", v.size(), f->CaretPos(),
            (long long)f->SelStart(), (long long)f->SelEnd());
    std::abort();
  }
}

// Reads the script.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool More() const { return pos < size; }
  // Past the end it gives 0 and does not move, so an operation cut off by the end of the input
  // still runs, with zeros for its missing arguments.
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  // The first byte gives the length, 0 to 15, and the text is shorter if the input ends first.
  // Byte 35 asks for 35 % 16 = 3 bytes. They are taken as they come and need not be valid UTF-8.
  std::string Text() {
    const size_t n = Byte() % 16;
    std::string s;
    for (size_t i = 0; i < n && More(); ++i) s += static_cast<char>(Byte());
    return s;
  }
};

// The key step indexes this with a byte modulo 16, so the table must keep sixteen entries. vkA
// stands twice and is picked twice as often.
constexpr TVirtualKey kKeys[] = {
    TVirtualKey::vkBack,   TVirtualKey::vkReturn, TVirtualKey::vkEnd,   TVirtualKey::vkHome,
    TVirtualKey::vkLeft,   TVirtualKey::vkUp,     TVirtualKey::vkRight, TVirtualKey::vkDown,
    TVirtualKey::vkDelete, TVirtualKey::vkA,      TVirtualKey::vkC,     TVirtualKey::vkV,
    TVirtualKey::vkX,      TVirtualKey::vkZ,      TVirtualKey::vkA,     TVirtualKey::vkTab};

}  // namespace
}  // namespace orvelle

// Each step takes one byte to choose an operation, which then reads its own arguments. The bytes
// 2, 3, 97, 98, 99 paste "abc".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelle;
  // Runs once per process, before the first document is made; later inputs reuse the tables and
  // the engine.
  static const bool ready = [] {
    InitCssTables();
    StartLayoutEngine();
    return true;
  }();
  (void)ready;
  // Declared before the document, which is given its address, so it is destroyed after it.
  Host host;
  // The starting values mix characters of one to four bytes, and the text area has line breaks, so
  // caret moves meet multi-byte characters from the first step.
  auto document = TVellumDocument::CreateFromHtml(
      "<!DOCTYPE html><html><body style='font-size:10px'><form><input id=i value='ab "
      "\xC3\xA9\xE2\x82\xAC'></form><textarea id=t rows=2>one two\nthree\n\xF0\x9F\x98\x80"
      "</textarea></body></html>",
      &host);
  if (!document) return 0;
  document->Render(400);
  auto* input = dynamic_cast<TVellumElTextBase*>(document->GetElementById("i"));
  auto* area = dynamic_cast<TVellumElTextBase*>(document->GetElementById("t"));
  // The page is fixed, so a missing field is a failure and not a property of the input.
  if (input == nullptr || area == nullptr) std::abort();
  std::vector<TVellumPosition> redraw;
  Reader in{data, size};
  int steps = 0;
  // The limit of 400 steps bounds the time a long input can take.
  while (in.More() && steps++ < 400) {
    switch (in.Byte() % 11) {
      case 0:
        // The mask keeps two bits of the byte, which leaves four possible shift states.
        document->KeyDown(kKeys[in.Byte() % 16], TShiftState(static_cast<uint16_t>(in.Byte() & 5)));
        break;
      case 1:
        document->TextInput(in.Text());
        break;
      case 2:
        // The clipboard is filled first, so that the key press pastes this step's text.
        SetClipboardText(in.Text());
        document->KeyDown(TVirtualKey::vkV, TShiftState{TShiftStateFlag::ssCtrl});
        break;
      case 3: {
        // x runs from 0 to 510 in steps of 2 and y from 0 to 127.5 in halves, so some clicks land
        // beyond the 400 px layout width.
        const float x = in.Byte() * 2.0f, y = in.Byte() * 0.5f;
        document->OnLButtonDown(redraw, x, y, x, y);
        document->OnLButtonUp(redraw, x, y, x, y);
        break;
      }
      case 4:
        document->MouseMoveFocused(in.Byte() * 2.0f, in.Byte() * 0.5f);
        break;
      case 5:
        document->DoubleClickFocused();
        break;
      case 6:
        area->OnMouseWheel((in.Byte() & 1) ? 120 : -120);
        break;
      case 7: {
        TVellumElTextBase* f = (in.Byte() & 1) ? input : area;
        // The restyle and new layout come before the checks, which must then find caret and
        // selection valid for the new value, even a shorter one. Both field pointers stay in use,
        // so the elements have to outlive Rebuild.
        f->SetAttr("value", in.Text());
        document->Rebuild();
        document->Render(400);
        break;
      }
      case 8:
        document->SetFocus((in.Byte() & 1) ? static_cast<TVellumElement*>(input) : area);
        break;
      case 9: {
        const float x = in.Byte() * 2.0f, y = in.Byte() * 0.5f;
        document->OnMouseOver(redraw, x, y, x, y);
        break;
      }
      // Only the remainder 10 gets here.
      default:
        document->Draw(nullptr, nullptr, 0, 0);
        if (host.canvas.depth != 0) std::abort();
        break;
    }
    // Both fields are checked whichever one the step was aimed at, since a focus change or click
    // can affect the other.
    Check(input);
    Check(area);
  }
  return 0;
}
