/*
 * Renders tiles into off-screen images and checks them against hand-worked colours, rectangles,
 * texts and pixels. A tile goes through a fixed chain: the size index and scale give a surface in
 * device pixels, TileCardRect gives the card inside it, and GetTileGeometry places the parts on
 * that card. The table tests pin those numbers first, and the pixel tests then reuse the same
 * functions to know where to sample what DrawTile painted. Clock, language, time zone and
 * application palette are process-wide state, so the tests that change them restore them, through
 * scoped objects or by hand. The last test writes pictures to the test output folder.
 */
#include "ui/views/tile_drawing.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/display.h"
#include "core/host.h"
#include "security/runtime/date_time.h"
#include "tests/core/support/scoped_language.h"
#include "ui/color_schemes.h"
#include "ui/page_helpers.h"
#include "ui/readable_colors.h"
#include "ui/support/color_scheme_named.h"
#include "ui/support/page_picture.h"
#include "ui/support/test_output.h"
#include "ui/svg_assets.h"
#include "ui/theme/dark_palette.h"

namespace orvelle {
namespace {

using testing::Scheme;

std::string Rgba(const QColor& c) {
  return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
         std::to_string(c.blue()) + "," + std::to_string(c.alpha());
}

// Channels within Tolerance (antialiasing and premultiplied storage round).
::testing::AssertionResult Near(const QColor& actual, const QColor& expected, int tolerance = 2) {
  // Alpha is compared like the colour channels, so an opaque black pixel does not match a
  // transparent one whose colour channels are also 0.
  const bool near = std::abs(actual.red() - expected.red()) <= tolerance &&
                    std::abs(actual.green() - expected.green()) <= tolerance &&
                    std::abs(actual.blue() - expected.blue()) <= tolerance &&
                    std::abs(actual.alpha() - expected.alpha()) <= tolerance;
  if (near) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << Rgba(actual) << ", want " << Rgba(expected);
}

QColor WithAlpha(uint32_t rgb, int alpha) {
  // The alpha is straight, not multiplied into the colour. QImage::pixelColor undoes the
  // premultiplication when it reads, so the two compare directly, apart from rounding that grows
  // as alpha falls.
  QColor color = ToQColor(TRGBColor::FromRGB(rgb));
  color.setAlpha(alpha);
  return color;
}

// Size in device pixels: a medium tile is 180 by 110 logical, so at scale 2 the surface is 360 by
// 220. RenderTile and the tests must share this size, or the sampled positions would not match the
// painted ones.
QSize Surface(int size, double scale) {
  const QSize logical = GetTileSize(size);
  return {RoundTile(logical.width() * scale), RoundTile(logical.height() * scale)};
}

// Draws one tile at the origin of its own surface. DrawTile gets device pixels and an explicit
// scale here, and the image keeps a device pixel ratio of 1, so positions from GetTileGeometry can
// be used as pixel indices.
QImage RenderTile(const TTileDrawData& data, int size, double scale,
                  const TGraphColorScheme& scheme, bool selected = false, bool hover = false) {
  const QSize surface = Surface(size, scale);
  QImage image(surface, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents. Starting from transparent also lets the tests tell pixels
  // the tile left alone, by an alpha of 0.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  DrawTile(painter, surface, TileCardRect(surface, scale), data, scale, selected, hover, size,
           scheme);
  return image;
}

// The default host text differs from the default name by its port, so a large tile draws its host
// line unless a test passes an equal or empty host.
TTileDrawData Data(TCertStatus status, char grade, std::string name = "web.example.com",
                   std::string host = "web.example.com:8443") {
  TTileDrawData data;
  data.DisplayName = std::move(name);
  data.HostText = std::move(host);
  data.Grade = grade;
  data.Status = status;
  // A fixed text keeps the drawing independent of the clock. ExpiryDate is left unset.
  data.ExpiryText = "30 days";
  return data;
}

// Pixels of the rectangle that differ from Color.
int CountOther(const QImage& image, const TTileRect& r, const QColor& color) {
  // Right and Bottom are exclusive, so an empty rectangle counts 0. The wider tolerance of 6
  // ignores faint rounding and counts real ink.
  int count = 0;
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) {
      if (!Near(image.pixelColor(x, y), color, 6)) ++count;
    }
  }
  return count;
}

// Calls GetTileColors without painting, so the colours must match exactly, with a tolerance of 0.
// The scale may change the border width but not the colours.
TEST(TileDrawingColors, Table) {
  TGraphColorScheme bright = Scheme("Citrus");
  // Red at 250 leaves less than the 15 steps that hovering adds, so the "hover capped" case
  // reaches the limit: 250 + 15 stops at 255, while 10 and 100 become 25 and 115.
  bright.Color4 = ColorFromRGB(250, 10, 100);
  struct Case {
    const char* name;
    TGraphColorScheme scheme;
    TCertStatus status;
    bool hover;
    QColor fill;
    QColor border;
    double width;  // at S = 1
  };
  const QColor citrusBase(0x80, 0x80, 0x80);
  // Mixed channels are truncated, not rounded: the red of "expiring" is 37720 / 255 = 147.9 and is
  // expected as 147. Hovering adds its 15 after the mix, so "expired" goes from 149 to 164;
  // lightening the base first would give 161.
  const Case cases[] = {
      {"ok", Scheme("Citrus"), TCertStatus::csOK, false, citrusBase, WithAlpha(0x63BE1E, 120), 1.5},
      // (215 × 128 + 40 × (255, 198, 26)) / 255 = (147, 138, 112)
      {"expiring", Scheme("Citrus"), TCertStatus::csExpiring, false, QColor(147, 138, 112),
       WithAlpha(0xFFC61A, 255), 2},
      // (205 × 128 + 50 × (239, 68, 68)) / 255 = (149, 116, 116)
      {"expired", Scheme("Citrus"), TCertStatus::csExpired, false, QColor(149, 116, 116),
       WithAlpha(0xEF4444, 255), 4},
      {"chain error", Scheme("Citrus"), TCertStatus::csChainError, false, QColor(149, 116, 116),
       WithAlpha(0xEF4444, 255), 4},
      {"mismatch", Scheme("Citrus"), TCertStatus::csMismatch, false, QColor(149, 116, 116),
       WithAlpha(0xEF4444, 255), 4},
      {"unreachable", Scheme("Citrus"), TCertStatus::csUnreachable, false, QColor(149, 116, 116),
       WithAlpha(0xEF4444, 255), 4},
      {"tls error", Scheme("Citrus"), TCertStatus::csTLSError, false, QColor(149, 116, 116),
       WithAlpha(0xEF4444, 255), 4},
      // White base: (215 × 255 + 40 × (255, 198, 26)) / 255 = (255, 246, 219).
      {"expiring on white", Scheme("Frost"), TCertStatus::csExpiring, false, QColor(255, 246, 219),
       WithAlpha(0xFFC61A, 255), 2},
      {"pending", Scheme("Citrus"), TCertStatus::csPending, false, citrusBase,
       WithAlpha(0x666666, 100), 1.5},
      {"checking", Scheme("Ocean"), TCertStatus::csChecking, false, QColor(0x3F, 0x40, 0x6C),
       WithAlpha(0x5555AA, 100), 1.5},
      {"hover", Scheme("Citrus"), TCertStatus::csOK, true, QColor(143, 143, 143),
       WithAlpha(0x63BE1E, 120), 1.5},
      {"hover capped", bright, TCertStatus::csPending, true, QColor(255, 25, 115),
       WithAlpha(0x666666, 100), 1.5},
      {"hover on a mixed fill", Scheme("Citrus"), TCertStatus::csExpired, true,
       QColor(164, 131, 131), WithAlpha(0xEF4444, 255), 4},
  };
  for (const auto& c : cases) {
    for (double scale : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(c.name) + " at S=" + std::to_string(scale));
      const TTileColors colors = GetTileColors(c.scheme, c.status, c.hover, scale);
      EXPECT_TRUE(Near(colors.Fill, c.fill, 0));
      EXPECT_TRUE(Near(colors.Border, c.border, 0));
      EXPECT_DOUBLE_EQ(colors.BorderWidth, c.width * scale);
    }
  }
}

// Pins each rectangle in device pixels as left, top, right, bottom. For the medium tile at 1x, the
// 180 by 110 surface loses 6 at the left and top and 8 at the right and bottom, giving the card
// {6, 6, 172, 102}.
TEST(TileDrawingGeometry, Table) {
  struct Case {
    const char* name;
    int size;
    double scale;
    bool hostLine;
    TTileRect card, dot, nameBox, badge, expiry, status;
    int nameFont, badgeFont;
    double radius, ring;
  };
  // An empty rectangle means the size lacks that part: small tiles have neither strip, medium ones
  // no status strip. The 2x rows are not doubles of the 1x rows, as the medium badge font is 20 at
  // 1x but 39 at 2x. With a host line the large badge shrinks from the top: at 1x its top moves
  // from 43 to 59 while its bottom stays at 83.
  const Case cases[] = {
      {"medium 1x",
       kTileMedium,
       1,
       false,
       {6, 6, 172, 102},
       {14, 14, 24, 24},
       {30, 14, 164, 24},
       {71, 37, 107, 65},
       {6, 76, 172, 98},
       {},
       13,
       20,
       6,
       8},
      {"medium 2x",
       kTileMedium,
       2,
       false,
       {12, 12, 344, 204},
       {28, 28, 48, 48},
       {60, 28, 328, 48},
       {141, 74, 214, 130},
       {12, 152, 344, 196},
       {},
       26,
       39,
       12,
       16},
      {"small 1x",
       kTileSmall,
       1,
       false,
       {6, 6, 112, 62},
       {14, 14, 24, 24},
       {30, 14, 104, 24},
       {48, 35, 69, 51},
       {},
       {},
       12,
       11,
       6,
       8},
      {"small 2x",
       kTileSmall,
       2,
       false,
       {12, 12, 224, 124},
       {28, 28, 48, 48},
       {60, 28, 208, 48},
       {97, 70, 139, 102},
       {},
       {},
       24,
       22,
       12,
       16},
      {"large 1x",
       kTileLarge,
       1,
       false,
       {6, 6, 232, 142},
       {16, 16, 28, 28},
       {36, 16, 222, 28},
       {93, 43, 145, 83},
       {6, 94, 232, 118},
       {6, 118, 232, 138},
       14,
       28,
       8,
       10},
      {"large 1x with host line",
       kTileLarge,
       1,
       true,
       {6, 6, 232, 142},
       {16, 16, 28, 28},
       {36, 16, 222, 28},
       {103, 59, 134, 83},
       {6, 94, 232, 118},
       {6, 118, 232, 138},
       14,
       17,
       8,
       10},
      {"large 2x with host line",
       kTileLarge,
       2,
       true,
       {12, 12, 464, 284},
       {32, 32, 56, 56},
       {72, 32, 444, 56},
       {207, 118, 269, 166},
       {12, 188, 464, 236},
       {12, 236, 464, 276},
       28,
       34,
       16,
       20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The card is checked before it is passed on, so a wrong margin shows up as a card failure and
    // not just as shifted parts.
    const TTileRect card = TileCardRect(Surface(c.size, c.scale), c.scale);
    EXPECT_EQ(card, c.card);
    const TTileGeometry g = GetTileGeometry(card, c.scale, c.size, c.hostLine);
    EXPECT_EQ(g.Dot, c.dot);
    EXPECT_EQ(g.Name, c.nameBox);
    EXPECT_EQ(g.Badge, c.badge);
    EXPECT_EQ(g.ExpiryStrip, c.expiry);
    EXPECT_EQ(g.StatusStrip, c.status);
    EXPECT_EQ(g.NameFont, c.nameFont);
    EXPECT_EQ(g.BadgeFont, c.badgeFont);
    EXPECT_DOUBLE_EQ(g.Radius, c.radius);
    EXPECT_DOUBLE_EQ(g.RingRadius, c.ring);
    EXPECT_DOUBLE_EQ(g.BadgeRadius, 4 * c.scale);
    EXPECT_EQ(g.HostLine, c.hostLine);
    // The host line is checked for large tiles alone. Its left edge lines up with the dot, and it
    // starts 4 S below it: at 1x, 6 + 10 = 16 and 28 + 4 = 32.
    if (c.size == kTileLarge) {
      EXPECT_EQ(g.HostX, c.card.Left + RoundTile(10 * c.scale));
      EXPECT_EQ(g.HostY, c.dot.Bottom + RoundTile(4 * c.scale));
      EXPECT_EQ(g.HostFont, RoundTile(11 * c.scale));
    }
  }
}

// An index outside 0 to 2 gets the medium size from GetTileSize. DrawTile treats such an index
// differently and paints nothing, as UnknownSizeDrawsNothing checks.
TEST(TileDrawingGeometry, SizesAndOddValues) {
  EXPECT_EQ(GetTileSize(0), QSize(120, 70));
  EXPECT_EQ(GetTileSize(1), QSize(180, 110));
  EXPECT_EQ(GetTileSize(2), QSize(240, 150));
  EXPECT_EQ(GetTileSize(3), QSize(180, 110));
  EXPECT_EQ(GetTileSize(-1), QSize(180, 110));
  // Halves round to even.
  EXPECT_EQ(RoundTile(16.5), 16);
  EXPECT_EQ(RoundTile(17.5), 18);
  // A card too low for a badge has none.
  const TTileGeometry g = GetTileGeometry({0, 0, 100, 30}, 1, kTileSmall, false);
  // The height has to stop at exactly 0; a negative one would mean a bottom edge above the top.
  EXPECT_EQ(g.Badge.Height(), 0);
}

TEST(TileDrawingData, FromSnapshot) {
  // 1 June 2026, 12:00 UTC.
  ScopedClock clock(std::make_shared<ManualClock>(EncodeDateTime(2026, 6, 1, 12, 0, 0, 0)));
  // The expected texts are English, and StatusText in the case table is evaluated under this
  // language too, so it must be set before the table is built.
  orvelle_test::ScopedLanguage english("English");
  THost host;
  host.ID = 7;
  // No display name is set, so the tile is expected to fall back to the address for its name,
  // while the host text adds the port.
  host.Address = "mail.example.org";
  host.Port = 993;
  host.Grade = 'B';
  host.Status = TCertStatus::csOK;
  struct Case {
    const char* name;
    TDateTime notAfter;
    TCertStatus status;
    std::string expiry;
  };
  // Read after the manual clock is installed, so the end dates below and the code under test count
  // from the same moment.
  const TDateTime now = Now();
  // Parts of a day are dropped in both directions: 10.25 days ahead reads as 10, and 3.25 days
  // past as 3. The 1.5 day case also covers the singular "day". An end date of 0 stands for none,
  // and the status text takes its place.
  const Case cases[] = {
      {"no end date", 0, TCertStatus::csPending, StatusText(TCertStatus::csPending)},
      {"ten days", now + 10.25, TCertStatus::csOK, "10 days"},
      {"one day", now + 1.5, TCertStatus::csExpiring, "1 day"},
      {"expired three days ago", now - 3.25, TCertStatus::csExpired, "Expired 3 days ago"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCertificateInfo certificate;
    certificate.NotAfter = c.notAfter;
    host.SetCertificate(certificate);
    // Set after the certificate and before the snapshot is taken, so the snapshot carries the
    // status of the case.
    host.Status = c.status;
    TTileDrawData data;
    FillTileDrawData(THostSnapshot(host), data);
    EXPECT_EQ(data.DisplayName, "mail.example.org");
    EXPECT_EQ(data.HostText, "mail.example.org:993");
    EXPECT_EQ(data.Grade, 'B');
    EXPECT_EQ(data.Status, c.status);
    EXPECT_EQ(data.ExpiryDate, c.notAfter);
    EXPECT_EQ(data.ExpiryText, c.expiry);
  }

  TTileDrawData sample;
  FillSampleTileData(sample);
  EXPECT_EQ(sample.HostText, sample.DisplayName + ":443");
  EXPECT_EQ(sample.Grade, 'A');
  EXPECT_EQ(sample.Status, TCertStatus::csOK);
  // The settings preview's expiry reads as the table writes one: 48 days
  // ahead of today, in the chosen language.
  EXPECT_EQ(sample.ExpiryText, "48 days  19 Jul 2026");
  // The unit is days, so the tolerance of 1e-6 is under a tenth of a second. From 1 June, 48 days
  // lead to 19 July, the date in the text above.
  EXPECT_NEAR(sample.ExpiryDate, now + 48, 1e-6);
  TTileDrawData german;
  {
    // The inner scope puts English back when it ends. The text is built during the fill, so the
    // German string stays in the data afterwards.
    orvelle_test::ScopedLanguage inGerman("German");
    FillSampleTileData(german);
  }
  EXPECT_EQ(german.ExpiryText, "48 Tage  19 Jul 2026");
}

// Fill, border, badge, ring and dot where the geometry puts them.
// A certificate not valid yet shows that, from when, in place of the days
// to its end date.
TEST(TileDrawingData, NotYetValid) {
  // The text shows a calendar day, which depends on the zone: 08:00 UTC on 13 June is still 12
  // June in a zone more than 8 hours behind.
  ScopedTimeZone zone("UTC");
  ScopedClock clock(std::make_shared<ManualClock>(EncodeDateTime(2026, 6, 1, 12, 0, 0, 0)));
  // The language is global and is switched twice here, so the old one is kept and put back at the
  // end. The EXPECT checks do not leave the test on failure, so the last line is still reached; an
  // ASSERT in between could skip it.
  const std::string before = GetLanguage().CurrentLanguage();
  THost host;
  host.Address = "early.example";
  // An expired status and an end date 400 days ahead both offer another text, so the result shows
  // that the start date takes precedence over them.
  host.Status = TCertStatus::csExpired;
  TCertificateInfo certificate;
  certificate.NotBefore = EncodeDateTime(2026, 6, 13, 8, 0, 0, 0);
  certificate.NotAfter = Now() + 400;
  host.SetCertificate(certificate);
  TTileDrawData data;
  GetLanguage().SetLanguage("English");
  FillTileDrawData(THostSnapshot(host), data);
  EXPECT_EQ(data.ExpiryText, "Not yet valid (from 13 Jun 2026)");
  GetLanguage().SetLanguage("German");
  // The same data object is filled again, so the German text must replace the English one left
  // from the first fill.
  FillTileDrawData(THostSnapshot(host), data);
  EXPECT_EQ(data.ExpiryText, "Noch nicht gültig (ab 13 Jun 2026)");
  GetLanguage().SetLanguage(before);
}

// Samples single pixels at places worked out from the geometry, for each size and at both scales.
// Each tile is compared with a counterpart lacking the feature, such as a selected tile with an
// unselected one.
TEST(TileDrawingPixels, PartsWhereTheyBelong) {
  const TGraphColorScheme citrus = Scheme("Citrus");
  const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
  for (double s : {1.0, 2.0}) {
    for (int size : {kTileSmall, kTileMedium, kTileLarge}) {
      SCOPED_TRACE("size " + std::to_string(size) + " at S=" + std::to_string(s));
      const TTileRect card = TileCardRect(Surface(size, s), s);
      // The host line flag has to match what DrawTile decides from the data. The default data
      // shows a host line, and with false here the expected badge of a large tile would sit higher
      // than the painted one.
      const TTileGeometry g = GetTileGeometry(card, s, size, true);
      // Halfway down, the samples at the card's sides are clear of its rounded corners.
      const int midY = (card.Top + card.Bottom) / 2;

      const QImage error = RenderTile(Data(TCertStatus::csExpired, 'A'), size, s, citrus);
      const QColor errorFill = GetTileColors(citrus, TCertStatus::csExpired, false, s).Fill;
      // Half of the 4 S border lies inside the card, so it covers 2 S, and 3 S in is plain fill.
      // At 1x the border spans x = 4 to 8 and the sample is at 9.
      EXPECT_TRUE(Near(error.pixelColor(card.Left + RoundTile(3 * s), midY), errorFill));
      // Four S wide, centred on the edge: the pixel just outside is border.
      EXPECT_TRUE(Near(error.pixelColor(card.Left - 1, midY), WithAlpha(0xEF4444, 255)));
      // Right is exclusive, so this is already the first pixel outside the card, the mirror of
      // Left - 1.
      EXPECT_TRUE(Near(error.pixelColor(card.Right, midY), WithAlpha(0xEF4444, 255)));
      EXPECT_EQ(error.pixelColor(0, midY).alpha(), 0);
      // The badge in the grade's colour, left of its letter.
      const int badgeMid = (g.Badge.Top + g.Badge.Bottom) / 2;
      EXPECT_TRUE(Near(error.pixelColor(g.Badge.Left + RoundTile(2 * s), badgeMid),
                       ToQColor(GradeColor('A'))));
      // Two pixels away, the badge's smoothed edge no longer reaches, so the fill must match
      // exactly.
      EXPECT_EQ(error.pixelColor(g.Badge.Left - 2, badgeMid), errorFill);

      // No grade, no badge.
      const QImage ungraded = RenderTile(Data(TCertStatus::csExpired, '-'), size, s, citrus);
      // The same spot that showed the grade colour above must now show the card.
      EXPECT_TRUE(Near(ungraded.pixelColor(g.Badge.Left + RoundTile(2 * s), badgeMid), errorFill));

      // Selected: the ring in the highlight colour, round(S) from the edge.
      const QImage selected = RenderTile(Data(TCertStatus::csOK, 'A'), size, s, citrus, true);
      EXPECT_TRUE(Near(selected.pixelColor(RoundTile(s), midY), highlight));
      // The unselected tile is empty where the ring would run, so the highlight found above comes
      // from the selection.
      EXPECT_EQ(error.pixelColor(RoundTile(s), midY).alpha(), 0);

      // Checking: a half-transparent border in scheme colour 5 and the blue dot.
      const QImage checking = RenderTile(Data(TCertStatus::csChecking, '-'), size, s, citrus);
      // At scale 1 the 1.5 pixel border reaches 0.75 of a pixel past the edge and covers that
      // pixel only in part. At scale 2 it reaches 1.5 pixels, so the first pixel outside is fully
      // covered and has a known colour.
      if (s == 2.0) {
        // 1.5 S = 3 pixels: the pixel outside the edge is border over nothing.
        EXPECT_TRUE(Near(checking.pixelColor(card.Left - 1, midY), WithAlpha(0x666666, 100), 3));
      }
      // The dot is an SVG picture, so its colours can be checked only where a renderer is
      // available.
      if (HasSvgRenderer()) {
        const QPoint dotMid((g.Dot.Left + g.Dot.Right) / 2, (g.Dot.Top + g.Dot.Bottom) / 2);
        EXPECT_TRUE(Near(checking.pixelColor(dotMid), WithAlpha(0x19BEC4, 255), 6));
        EXPECT_TRUE(Near(error.pixelColor(dotMid), WithAlpha(0xEF4444, 255), 6));
        EXPECT_TRUE(Near(selected.pixelColor(dotMid), WithAlpha(0x63BE1E, 255), 6));
      }
    }
  }
}

TEST(TileDrawingPixels, HoverAndHostLine) {
  // The Retro background is (231, 229, 215), which leaves room for the 15 steps of hovering: the
  // expected result is (246, 244, 230), with no channel capped.
  const TGraphColorScheme frost = Scheme("Retro");
  for (double s : {1.0, 2.0}) {
    SCOPED_TRACE("S=" + std::to_string(s));
    const TTileRect card = TileCardRect(Surface(kTileLarge, s), s);
    const QPoint inside(card.Left + RoundTile(4 * s), (card.Top + card.Bottom) / 2);
    const QImage plain = RenderTile(Data(TCertStatus::csOK, 'A'), kTileLarge, s, frost);
    const QImage hovered =
        RenderTile(Data(TCertStatus::csOK, 'A'), kTileLarge, s, frost, false, true);
    EXPECT_EQ(plain.pixelColor(inside), SchemeColor(frost.Background()));
    EXPECT_EQ(hovered.pixelColor(inside), QColor(0xE7 + 15, 0xE5 + 15, 0xD7 + 15));

    // The host line appears only when it says more than the name.
    const TTileGeometry g = GetTileGeometry(card, s, kTileLarge, true);
    // The box is one font height tall, which keeps the badge out of the count. At scale 1 it
    // covers rows 32 to 42, and without a host line the badge moves up to start at row 43.
    const TTileRect line{g.HostX, g.HostY, card.Right - g.Padding, g.HostY + g.HostFont};
    const QColor fill = SchemeColor(frost.Background());
    // The exact number of inked pixels depends on the font, so a small minimum is asked for; the
    // two cases without a host line must give exactly 0.
    EXPECT_GT(CountOther(plain, line, fill), 10);
    const QImage same = RenderTile(
        Data(TCertStatus::csOK, 'A', "web.example.com", "web.example.com"), kTileLarge, s, frost);
    EXPECT_EQ(CountOther(same, line, fill), 0);
    const QImage empty =
        RenderTile(Data(TCertStatus::csOK, 'A', "web.example.com", ""), kTileLarge, s, frost);
    EXPECT_EQ(CountOther(empty, line, fill), 0);
  }
}

// The name, host line and expiry text of a large tile stand out from the
// card in every scheme and status, hovered or not (the default scheme's white
// text on its grey card did not).
TEST(TileDrawingPixels, TextsAreReadableOnTheCardInEveryScheme) {
  // Expired also stands for the other failed statuses, which GetTileColors gives the same fill and
  // border.
  const TCertStatus statuses[] = {TCertStatus::csOK, TCertStatus::csExpiring,
                                  TCertStatus::csExpired, TCertStatus::csPending};
  for (const TGraphColorScheme& scheme : ColorSchemeList()) {
    for (TCertStatus status : statuses) {
      for (bool hover : {false, true}) {
        SCOPED_TRACE(scheme.Name + " status " + std::to_string(static_cast<int>(status)) +
                     (hover ? " hovered" : ""));
        // A large tile is used because it has all three texts, and the grade '-' keeps the badge
        // off the card.
        const QImage tile = RenderTile(Data(status, '-'), kTileLarge, 1, scheme, false, hover);
        const TTileRect card = TileCardRect(tile.size(), 1);
        const TTileGeometry g = GetTileGeometry(card, 1, kTileLarge, true);
        // Contrast is measured against the fill of this status and hover state, not the scheme's
        // plain background, because both change the colour behind the text.
        const QColor fill = GetTileColors(scheme, status, hover, 1).Fill;
        const TRGBColor surface{static_cast<uint8_t>(fill.red()),
                                static_cast<uint8_t>(fill.green()),
                                static_cast<uint8_t>(fill.blue())};
        // QRect takes a width and a height, so the exclusive edges carry over without an extra
        // pixel: {36, 16, 222, 28} becomes 186 by 12 at (36, 16).
        auto area = [](const TTileRect& r) {
          return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        };
        EXPECT_GE(testing::BestContrast(tile, area(g.Name), surface),
                  kTextContrast - testing::kRoundingSlack)
            << "name";
        EXPECT_GE(testing::BestContrast(tile, area(g.ExpiryStrip), surface),
                  kTextContrast - testing::kRoundingSlack)
            << "expiry";
        const TTileRect line{g.HostX, g.HostY, card.Right - g.Padding, g.HostY + g.HostFont};
        EXPECT_GE(testing::BestContrast(tile, area(line), surface),
                  kTextContrast - testing::kRoundingSlack)
            << "host";
      }
    }
  }
}

// Through a painter in logical pixels, as a widget or the settings preview
// paints: the device's scale decides S and the card's margins.
TEST(TileDrawingPixels, PaintTileTakesTheScaleOfTheDevice) {
  const TGraphColorScheme citrus = Scheme("Citrus");
  TTileDrawData sample;
  FillSampleTileData(sample);
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    // The area is 8 logical pixels larger each way than a small tile's 120 by 70, so the card has
    // to follow the size passed to PaintTile and not the fixed tile size.
    QImage image(QSize(128, 78) * scale, QImage::Format_ARGB32_Premultiplied);
    // This must be set before the painter is created. The painter then works in logical pixels,
    // and its device transform scales by this ratio.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // An unusual pen colour serves as a marker: if PaintTile changed the pen without restoring it,
    // the check below would see another colour.
    painter.setPen(Qt::red);
    PaintTile(painter, QSize(128, 78), sample, false, false, kTileSmall, citrus);
    // The painter is given back as it was.
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    EXPECT_EQ(painter.deviceTransform().m11(), scale);
    painter.end();
    const TTileRect card = TileCardRect(image.size(), scale);
    EXPECT_EQ(card, (TTileRect{6 * scale, 6 * scale, (128 - 8) * scale, (78 - 8) * scale}));
    const int mid = 39 * scale;
    // Positions are in device pixels again, as pixelColor ignores the device pixel ratio. The
    // sample is an OK tile, whose 1.5 S border reaches 0.75 S to either side of the edge, so 3 S
    // inside is fill and 2 S outside is empty.
    EXPECT_EQ(image.pixelColor(card.Left + 3 * scale, mid), SchemeColor(citrus.Background()));
    EXPECT_EQ(image.pixelColor(card.Left - 2 * scale, mid).alpha(), 0);
    EXPECT_EQ(image.pixelColor(card.Right + 2 * scale, mid).alpha(), 0);
  }
}

TEST(TileDrawingPixels, UnknownSizeDrawsNothing) {
  QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Selected and hovered are both on, so a ring or a lightened card would also be noticed, and the
  // whole image is searched for paint.
  DrawTile(painter, image.size(), {6, 6, 192, 112}, Data(TCertStatus::csOK, 'A'), 1, true, true, 5,
           Scheme("Citrus"));
  painter.end();
  EXPECT_EQ(CountOther(image, {0, 0, 200, 120}, QColor(0, 0, 0, 0)), 0);
}

// Pictures for reviewers: every status of every scheme in the three sizes,
// and the sample tile alone, at scale 1 and 2, on a light and a dark window.
TEST(TileDrawingPictures, EverySizeStatusAndScheme) {
  const TCertStatus statuses[] = {
      TCertStatus::csOK,         TCertStatus::csExpiring, TCertStatus::csExpired,
      TCertStatus::csChainError, TCertStatus::csMismatch, TCertStatus::csUnreachable,
      TCertStatus::csTLSError,   TCertStatus::csPending,  TCertStatus::csChecking};
  const QPalette light = QGuiApplication::palette();
  for (bool dark : {false, true}) {
    // The application palette supplies the highlight colour of the selection ring as well as the
    // window colour behind the tiles, so it is switched before anything is drawn.
    QGuiApplication::setPalette(dark ? DarkPalette() : light);
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    const char* theme = dark ? "dark" : "light";
    for (double s : {1.0, 2.0}) {
      const int scaleTag = static_cast<int>(s);
      for (int size : {kTileSmall, kTileMedium, kTileLarge}) {
        const QSize tile = Surface(size, s);
        // The sample, as the settings preview shows it.
        for (const char* schemeName : {"Frost", "Sunset"}) {
          TTileDrawData sample;
          FillSampleTileData(sample);
          QImage image(tile, QImage::Format_ARGB32_Premultiplied);
          image.fill(window);
          QPainter painter(&image);
          DrawTile(painter, tile, TileCardRect(tile, s), sample, s, false, false, size,
                   Scheme(schemeName));
          painter.end();
          testing::SaveTestPicture(image, QString("tile-sample-%1-%2-%3-%4x")
                                              .arg(size)
                                              .arg(schemeName)
                                              .arg(theme)
                                              .arg(scaleTag));
        }
        // One row per scheme: the statuses, then selected and hovered.
        const auto& schemes = ColorSchemeList();
        // Nine statuses plus one selected and one hovered tile make 11 columns.
        const int columns = static_cast<int>(std::size(statuses)) + 2;
        QImage sheet(tile.width() * columns, tile.height() * static_cast<int>(schemes.size()),
                     QImage::Format_ARGB32_Premultiplied);
        sheet.fill(window);
        QPainter painter(&sheet);
        for (size_t row = 0; row < schemes.size(); ++row) {
          for (int column = 0; column < columns; ++column) {
            const TCertStatus status = column < static_cast<int>(std::size(statuses))
                                           ? statuses[column]
                                           : TCertStatus::csOK;
            // Columns 2, 5 and 8 have no grade. The others take their letter from the column
            // number, which gives A, B, D, E, A, B, D and E.
            TTileDrawData data = Data(status, column % 3 == 2 ? NoGrade : "ABCDEF"[column % 6]);
            // A longer text than the default, with days and a date, shows how the strip copes with
            // realistic content.
            data.ExpiryText = "12 days  5 Mar 2026";
            // DrawTile paints from the origin, so the origin is moved to the cell. Without save
            // and restore the shifts would add up from cell to cell.
            painter.save();
            painter.translate(column * tile.width(), static_cast<int>(row) * tile.height());
            DrawTile(painter, tile, TileCardRect(tile, s), data, s, column == columns - 2,
                     column == columns - 1, size, schemes[row]);
            painter.restore();
          }
        }
        painter.end();
        testing::SaveTestPicture(sheet,
                                 QString("tiles-all-%1-%2-%3x").arg(size).arg(theme).arg(scaleTag));
      }
    }
  }
  // Restored before the final check, so later tests see the palette they started with.
  QGuiApplication::setPalette(light);
  const QImage saved(testing::TestOutputFolder() + "/tiles-all-1-dark-2x.png");
  // A medium tile is 180 wide, so 360 at scale 2, and 11 columns make 3960. A missing or
  // unreadable file loads as a null image of width 0 and fails here.
  EXPECT_EQ(saved.width(), 360 * 11);
}

}  // namespace
}  // namespace orvelle
