#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QRawFont>
#include <QtEndian>
#include <cmath>
#include <string>

#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/support/qt_test_support.h"

namespace orvelle {
namespace {

using test::PixelAt;
using test::WhiteCanvas;

constexpr TVellumWebColor kBlack = TVellumWebColor::Create(0, 0, 0);

class QtCanvasText : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureQtApp();
    if (!QFontDatabase::hasFamily("DejaVu Sans")) GTEST_SKIP() << "DejaVu Sans is not installed";
  }
  void TearDown() override {
    for (TVellumFontHandle f : fonts_) canvas_.ReleaseFont(f);
  }
  TVellumFontHandle Font(std::string family, float size, TVellumFontMetrics& m,
                         TVellumCssFontVariant variant = TVellumCssFontVariant::Normal) {
    TVellumFontDescription d;
    d.Family = std::move(family);
    d.Size = size;
    d.Variant = variant;
    const TVellumFontHandle f = canvas_.CreateFont(d, m);
    if (f) fonts_.push_back(f);
    return f;
  }

  TVellumQtCanvas canvas_;
  std::vector<TVellumFontHandle> fonts_;
};

int16_t Int16At(const QByteArray& table, int offset) {
  return qFromBigEndian<qint16>(table.constData() + offset);
}

TEST_F(QtCanvasText, DesignMetricsComeFromTheFace) {
  TVellumFontMetrics m;
  ASSERT_NE(Font("DejaVu Sans", 16, m), 0u);
  const QRawFont raw = QRawFont::fromFont(QFont("DejaVu Sans"));
  const QByteArray head = raw.fontTable("head"), hhea = raw.fontTable("hhea");
  ASSERT_GE(head.size(), 20);
  ASSERT_GE(hhea.size(), 10);
  const double units = qFromBigEndian<quint16>(head.constData() + 18);
  const double k = 16 / units;
  EXPECT_NEAR(m.Ascent, Int16At(hhea, 4) * k, 0.01);  // 1901 / 2048 x 16
  EXPECT_NEAR(m.Descent, -Int16At(hhea, 6) * k, 0.01);
  EXPECT_NEAR(m.Height, (Int16At(hhea, 4) - Int16At(hhea, 6) + Int16At(hhea, 8)) * k, 0.01);
  EXPECT_NEAR(m.Ascent, 14.85, 0.01);
  // DejaVu's OS/2 table is version 1: the x-height is the glyph's own.
  const QByteArray os2 = raw.fontTable("OS/2");
  ASSERT_GE(os2.size(), 2);
  EXPECT_LT(qFromBigEndian<quint16>(os2.constData()), 2);
  QRawFont em = raw;
  em.setPixelSize(units);
  EXPECT_NEAR(m.XHeight, em.xHeight() * k, k);       // xHeight rounds to whole units
  EXPECT_NEAR(m.XHeight, 1120.0 / 2048 * 16, 0.01);  // 8.75
  EXPECT_FLOAT_EQ(m.FontSize, 16);
  EXPECT_FLOAT_EQ(m.ChWidth, 9.6f);
  EXPECT_TRUE(m.Flag);
  EXPECT_FLOAT_EQ(m.SuperShift, 0.35f * m.Ascent);

  // Liberation Sans has an OS/2 table of version 2 or later: sxHeight exactly.
  if (QFontDatabase::hasFamily("Liberation Sans")) {
    TVellumFontMetrics lm;
    ASSERT_NE(Font("Liberation Sans", 20, lm), 0u);
    const QRawFont lraw = QRawFont::fromFont(QFont("Liberation Sans"));
    const QByteArray los2 = lraw.fontTable("OS/2"), lhead = lraw.fontTable("head");
    ASSERT_GE(los2.size(), 88);
    ASSERT_GE(qFromBigEndian<quint16>(los2.constData()), 2);
    const double lunits = qFromBigEndian<quint16>(lhead.constData() + 18);
    EXPECT_NEAR(lm.XHeight, Int16At(los2, 86) * 20 / lunits, 1e-4);
  }
}

TEST_F(QtCanvasText, FamiliesResolveOrFallBack) {
  TVellumFontMetrics m;
  // Through the default resolver: an unknown first name, then an installed
  // one; a list of unknown names ends on DejaVu Sans too.
  ASSERT_NE(Font("\"No Such Family\", sans-serif", 16, m), 0u);
  EXPECT_NEAR(m.Ascent, 14.85, 0.01);
  ASSERT_NE(Font("No Such Family At All", 16, m), 0u);
  EXPECT_NEAR(m.Ascent, 14.85, 0.01);

  // A family that the font system does not have gives the fallback factors.
  TVellumQtCanvas raw_canvas;
  raw_canvas.SetFamilyResolver(nullptr);  // no resolver: the name goes as written
  TVellumFontDescription d;
  d.Family = "No Such Family At All";
  d.Size = 16;
  const TVellumFontHandle f = raw_canvas.CreateFont(d, m);
  ASSERT_NE(f, 0u);
  EXPECT_FLOAT_EQ(m.Height, 19.2f);
  EXPECT_FLOAT_EQ(m.Ascent, 12.8f);
  EXPECT_FLOAT_EQ(m.Descent, 6.4f);
  EXPECT_FLOAT_EQ(m.XHeight, 8);
  EXPECT_FLOAT_EQ(m.ChWidth, 9.6f);
  EXPECT_GT(raw_canvas.TextWidth("abc", f), 0);  // fontconfig still draws with something
  raw_canvas.ReleaseFont(f);

  // No size, or an absurd one, makes no font.
  for (float size : {0.0f, -3.0f, NAN, 1e9f}) {
    d.Size = size;
    EXPECT_EQ(raw_canvas.CreateFont(d, m), 0u) << size;
  }
  EXPECT_EQ(canvas_.PtToPx(10), 13);
  EXPECT_EQ(canvas_.PtToPx(0.7f), 0);
  EXPECT_EQ(canvas_.MeasureText("abc", 0), 0);
}

// Documents made one after another on one canvas get the same fonts back,
// with what was measured and shaped for them; a different description, or a
// new family resolver, gets a font of its own; unused fonts are bounded.
TEST_F(QtCanvasText, FontsArePooledByDescription) {
  TVellumQtCanvas canvas;
  TVellumFontDescription d;
  d.Family = "DejaVu Sans";
  d.Size = 14;
  TVellumFontMetrics m1, m2;
  const TVellumFontHandle a = canvas.CreateFont(d, m1);
  const TVellumFontHandle b = canvas.CreateFont(d, m2);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_FLOAT_EQ(m1.Ascent, m2.Ascent);
  EXPECT_FLOAT_EQ(m1.Height, m2.Height);
  const float width = canvas.TextWidth("Certificate", a);
  canvas.ReleaseFont(a);
  EXPECT_EQ(canvas.IdleFonts(), 0u) << "still used once";
  canvas.ReleaseFont(b);
  EXPECT_EQ(canvas.IdleFonts(), 1u);
  // The next document: the same font, its widths kept.
  const TVellumFontHandle c = canvas.CreateFont(d, m2);
  EXPECT_EQ(c, a);
  EXPECT_EQ(canvas.IdleFonts(), 0u);
  EXPECT_FLOAT_EQ(canvas.TextWidth("Certificate", c), width);
  // Another size or weight is another font.
  TVellumFontDescription bold = d;
  bold.Weight = 700;
  const TVellumFontHandle e = canvas.CreateFont(bold, m2);
  EXPECT_NE(e, c);
  EXPECT_GT(canvas.TextWidth("Certificate", e), width);
  canvas.ReleaseFont(e);
  canvas.ReleaseFont(c);
  // A new resolver: fonts made through the old one are not handed out again.
  canvas.SetFamilyResolver(nullptr);
  EXPECT_EQ(canvas.PooledFonts(), 0u);
  const TVellumFontHandle f = canvas.CreateFont(d, m2);
  ASSERT_NE(f, 0u);
  EXPECT_EQ(canvas.PooledFonts(), 1u);
  canvas.ReleaseFont(f);
  // At most kMaxIdleFonts unused fonts stay.
  for (size_t i = 0; i <= kMaxIdleFonts + 2; ++i) {
    d.Size = 8 + static_cast<float>(i);
    canvas.ReleaseFont(canvas.CreateFont(d, m2));
    EXPECT_LE(canvas.IdleFonts(), kMaxIdleFonts);
    EXPECT_LE(canvas.PooledFonts(), kMaxIdleFonts);
  }
}

TEST_F(QtCanvasText, MeasuringKeepsTrailingBlanksAndSmallCaps) {
  TVellumFontMetrics m;
  const TVellumFontHandle plain = Font("DejaVu Sans", 16, m);
  const TVellumFontHandle caps = Font("DejaVu Sans", 16, m, TVellumCssFontVariant::SmallCaps);
  const TVellumFontHandle small = Font("DejaVu Sans", 16 * 0.8f, m);
  ASSERT_TRUE(plain && caps && small);
  EXPECT_GT(canvas_.MeasureText("a ", plain), canvas_.MeasureText("a", plain) + 3);

  // Only letters that upper-casing changes shrink.
  EXPECT_FLOAT_EQ(canvas_.MeasureText("ABC", caps), canvas_.MeasureText("ABC", plain));
  const float ab1 = canvas_.MeasureText("Ab1", caps);
  EXPECT_LT(ab1, canvas_.MeasureText("AB1", plain) - 1);
  const float pieces = canvas_.MeasureText("A", plain) + canvas_.MeasureText("B", small) +
                       canvas_.MeasureText("1", plain);
  EXPECT_NEAR(ab1, pieces, 0.75);
  // ß has no one-unit capital: it keeps its size, and the runs after it
  // stay on their own letters.
  const float sharp = canvas_.MeasureText(
      "a\xC3\x9F"
      "b",
      caps);
  const float sharp_pieces = canvas_.MeasureText("A", small) +
                             canvas_.MeasureText("\xC3\x9F", plain) +
                             canvas_.MeasureText("B", small);
  EXPECT_NEAR(sharp, sharp_pieces, 0.75);
}

// The topmost and bottommost rows with ink (a dark pixel), -1 when none.
std::pair<int, int> InkRows(const QImage& img) {
  int top = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      if (PixelAt(img, x, y).R < 160) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return {top, bottom};
}

TEST_F(QtCanvasText, BaselinesAndBoxes) {
  TVellumFontMetrics m;
  const TVellumFontHandle f = Font("DejaVu Sans", 16, m);
  auto baseline = WhiteCanvas(120, 130);
  baseline->DrawTextBaseline("Hxg", f, m, kBlack, 5, 100);
  baseline->EndDraw();
  test::MaybeSavePng(baseline->Image(), "text_baseline");
  const auto [top, bottom] = InkRows(baseline->Image());
  EXPECT_GE(top, 87);      // nothing above 100 - ascent
  EXPECT_LE(top, 89);      // the cap height of "H" is about 11.7
  EXPECT_GE(bottom, 101);  // "g" descends below the baseline
  EXPECT_LE(bottom, 100 + int(std::ceil(m.Descent)));

  // The layout box puts the first baseline Ascent below its top.
  auto box = WhiteCanvas(120, 130);
  box->DrawText("Hxg", f, kBlack, 5, 100 - m.Ascent, 300, m.Height);
  box->EndDraw();
  EXPECT_EQ(box->Image(), baseline->Image());

  // At 1.5 the same text lands 1.5 times as far down and across.
  auto scaled = WhiteCanvas(180, 195, 1.5f);
  scaled->DrawTextBaseline("Hxg", f, m, kBlack, 5, 100);
  scaled->EndDraw();
  test::MaybeSavePng(scaled->Image(), "text_baseline_1_5");
  const auto [stop, sbottom] = InkRows(scaled->Image());
  EXPECT_NEAR(stop, 1.5 * top, 2);
  EXPECT_NEAR(sbottom, 1.5 * bottom, 2);

  // Small caps draw through their own layout, on the same baseline.
  TVellumFontMetrics cm;
  const TVellumFontHandle caps = Font("DejaVu Sans", 16, cm, TVellumCssFontVariant::SmallCaps);
  auto sc = WhiteCanvas(120, 130);
  sc->DrawText("Hx", caps, kBlack, 5, 100 - cm.Ascent, 300, cm.Height);
  sc->EndDraw();
  const auto [ctop, cbottom] = InkRows(sc->Image());
  EXPECT_NEAR(ctop, top, 1);
  EXPECT_EQ(cbottom, 99);  // "X" in small capitals sits on the baseline
}

// The topmost and bottommost rows with ink between columns Left and Right.
std::pair<int, int> InkRowsIn(const QImage& img, int left, int right) {
  return InkRows(img.copy(left, 0, right - left, img.height()));
}

// Glyphs that the primary font lacks come from a fallback font with other
// ascents; they still stand on the text's baseline, and so does the rest of
// a run that holds them.
TEST_F(QtCanvasText, FallbackGlyphsShareTheBaseline) {
  if (QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) {
    GTEST_SKIP() << "no Japanese font is installed";
  }
  TVellumFontMetrics m;
  const TVellumFontHandle f = Font("DejaVu Sans", 16, m);
  const char* ideograph = "\xE6\x97\xA5";  // U+65E5
  const int h_right = 5 + static_cast<int>(std::ceil(canvas_.MeasureText("H", f)));
  const auto draw = [&](const std::string& text) {
    auto canvas = WhiteCanvas(120, 130);
    canvas->DrawText(text, f, kBlack, 5, 100 - m.Ascent, 300, m.Height);
    canvas->EndDraw();
    return canvas->Image().copy();
  };
  const QImage latin = draw("H");
  const QImage mixed = draw(std::string("H") + ideograph);
  const QImage cjk = draw(std::string("H") + ideograph + "H");
  test::MaybeSavePng(mixed, "text_fallback_baseline");
  EXPECT_EQ(InkRowsIn(latin, 0, h_right).second, 99);  // "H" stands on the baseline
  EXPECT_EQ(InkRowsIn(mixed, 0, h_right), InkRowsIn(latin, 0, h_right));
  EXPECT_EQ(InkRowsIn(cjk, 0, h_right), InkRowsIn(latin, 0, h_right));
  // The ideograph's foot lies within its font's descent below the baseline,
  // level with a run of its own.
  auto alone = WhiteCanvas(120, 130);
  alone->DrawText(ideograph, f, kBlack, h_right, 100 - m.Ascent, 300, m.Height);
  alone->EndDraw();
  const auto [top, bottom] = InkRowsIn(alone->Image(), h_right, 120);
  EXPECT_GE(bottom, 99);
  EXPECT_LE(bottom, 103);
  EXPECT_EQ(InkRowsIn(mixed, h_right, 120), std::make_pair(top, bottom));
}

TEST_F(QtCanvasText, StrokedOutlines) {
  TVellumFontMetrics m;
  const TVellumFontHandle f = Font("DejaVu Sans", 40, m);
  auto none = WhiteCanvas(100, 60);
  const QImage white = none->Image().copy();
  none->StrokeTextBaseline("O", f, m, kBlack, 0, 10, 45);
  none->StrokeTextBaseline("O", f, m, kBlack, -1, 10, 45);
  none->StrokeTextBaseline("", f, m, kBlack, 1, 10, 45);
  none->EndDraw();
  EXPECT_EQ(none->Image(), white);

  auto drawn = WhiteCanvas(100, 60);
  drawn->StrokeTextBaseline("O", f, m, kBlack, 1.5f, 10, 45);
  drawn->EndDraw();
  test::MaybeSavePng(drawn->Image(), "text_stroke");
  const auto [top, bottom] = InkRows(drawn->Image());
  EXPECT_GT(top, 10);
  EXPECT_LE(bottom, 46);
  // An outline: the middle of the "O" stays white.
  const float w = canvas_.MeasureText("O", f);
  EXPECT_EQ(PixelAt(drawn->Image(), int(10 + w / 2), (top + bottom) / 2).R, 255);
}

TEST_F(QtCanvasText, MarkupIsText) {
  TVellumFontMetrics m;
  const TVellumFontHandle f = Font("DejaVu Sans", 16, m);
  auto a = WhiteCanvas(200, 30);
  a->DrawTextBaseline("<b>x</b>", f, m, kBlack, 2, 20);
  a->EndDraw();
  auto b = WhiteCanvas(200, 30);
  b->DrawTextBaseline("x", f, m, kBlack, 2, 20);
  b->EndDraw();
  EXPECT_NE(a->Image(), b->Image());  // the tags are drawn, not obeyed
}

}  // namespace
}  // namespace orvelle
