/*
 * Turns a host snapshot into a small status card and paints it in device pixels. FillTileDrawData
 * copies the snapshot's texts, grade and status into plain data, and PaintTile works out the
 * painter's scale, cancels it and hands the tile to DrawTile. From there the small, medium and
 * large variants share one routine, which takes positions from GetTileGeometry, colours from
 * GetTileColors and ready-to-draw lines from GetTileTexts. Sizes are given for scale 1 and rounded
 * after scaling, so card, surface and scale passed together must belong to the same device.
 */
#include "ui/views/tile_drawing.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "core/display.h"
#include "core/host.h"
#include "core/i18n/language.h"
#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "ui/readable_colors.h"
#include "ui/svg_assets.h"
#include "ui/theme/color_math.h"

namespace orvelle {
namespace {

// These go through TRGBColor::FromRGB, whereas the scheme's colours go through SchemeColor, which
// expects red in the low byte; the two conversions are not interchangeable.
constexpr uint32_t kOkBorderRGB = 0x63BE1E;
constexpr uint32_t kExpiringRGB = 0xFFC61A;
constexpr uint32_t kErrorRGB = 0xEF4444;
// The host line is drawn in the text colour with this alpha.
constexpr uint8_t kHostLineAlpha = 180;

// (Weight × Base + (255 − Weight) × Mix) / 255 per channel, opaque.
QColor MixChannels(const QColor& base, uint32_t mixRGB, int baseWeight) {
  // The division truncates. With a base channel of 255, a mix channel of 26 and a weight of 215,
  // the result is (54825 + 1040) / 255 = 219.
  const TRGBColor mix = TRGBColor::FromRGB(mixRGB);
  const int mixWeight = 255 - baseWeight;
  auto channel = [&](int b, int m) {
    return std::min(255, (baseWeight * b + mixWeight * m) / 255);
  };
  return QColor(channel(base.red(), mix.R), channel(base.green(), mix.G),
                channel(base.blue(), mix.B));
}

// Adds the same amount to the three channels and stops at 255, so a channel of 250 raised by 15
// becomes 255 and white stays white. Alpha is kept.
QColor Lightened(const QColor& color, int amount) {
  return QColor(std::min(255, color.red() + amount), std::min(255, color.green() + amount),
                std::min(255, color.blue() + amount), color.alpha());
}

QFont TileFont(int pixels, bool bold) {
  QFont font = QGuiApplication::font();
  // QFont accepts only pixel sizes above zero, and a very small scale can round a size down to 0.
  font.setPixelSize(std::max(1, pixels));
  font.setBold(bold);
  return font;
}

QString Elided(const QFont& font, const QString& text, double width) {
  // A box narrower than its padding has a negative width, which is measured as 0 here.
  return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

// The font of a line that must show whole: Pixels high, or the largest
// smaller height down to MinPixels at which Text fits Width.
QFont FittedFont(const QString& text, int pixels, int minPixels, double width) {
  // Starts at full size and shrinks a pixel at a time, measuring the current font before each
  // step. A text that first fits at 12 goes 14, 13, 12 and stops. If it is still too wide at
  // minPixels, that size is returned and the caller has to elide.
  QFont font = TileFont(pixels, false);
  for (int size = pixels - 1;
       size >= minPixels && QFontMetricsF(font).horizontalAdvance(text) > width; --size) {
    font = TileFont(size, false);
  }
  return font;
}

void DrawCard(QPainter& painter, QSize surface, const TTileRect& card, const TTileGeometry& g,
              TCertStatus status, double scale, bool selected, bool hover,
              const TGraphColorScheme& scheme) {
  const TTileColors colors = GetTileColors(scheme, status, hover, scale);
  QPainterPath path;
  path.addRoundedRect(card.ToRectF(), g.Radius, g.Radius);
  // The fill comes first because the border pen is centred on the card's edge: its inner half has
  // to cover the fill.
  painter.fillPath(path, colors.Fill);
  painter.strokePath(path, QPen(colors.Border, colors.BorderWidth));
  if (selected) {
    // The ring follows the surface rather than the card, so it runs in the margin around it. At
    // scale 1 its 3-pixel pen on the left is centred at 1 and ends at 2.5, while the card starts
    // at 6.
    const TTileRect ring{RoundTile(scale), RoundTile(scale), surface.width() - RoundTile(2 * scale),
                         surface.height() - RoundTile(2 * scale)};
    QPainterPath ringPath;
    ringPath.addRoundedRect(ring.ToRectF(), g.RingRadius, g.RingRadius);
    const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
    painter.strokePath(ringPath, QPen(highlight, 3 * scale));
  }
}

void DrawTileParts(QPainter& painter, QSize surface, const TTileRect& card,
                   const TTileDrawData& data, double scale, bool selected, bool hover, int tileSize,
                   const TGraphColorScheme& scheme) {
  const TTileGeometry g = GetTileGeometry(card, scale, tileSize, ShowsHostLine(data));
  // Hints, font and pen changed below are undone by the restore at the end, so tiles can be
  // painted one after another with the same painter.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  DrawCard(painter, surface, card, g, data.Status, scale, selected, hover, scheme);

  // The dot is rendered once per status and size and then only copied.
  const QImage& dot = StatusDotImage(data.Status, QSize(g.DotSide, g.DotSide), 1.0);
  // Drawn one image pixel to one device pixel, since DotSide is already scaled; this is why the
  // image is requested with a ratio of 1.0.
  painter.drawImage(QPointF(g.Dot.Left, g.Dot.Top), dot);

  for (const TTileText& line : GetTileTexts(data, g, card, scale, scheme)) {
    // TextDontClip matters for the name: its box is only as tall as the dot, 10 pixels on a small
    // tile at scale 1, while its font is 12 pixels high and would lose its edges.
    painter.setFont(line.Font);
    painter.setPen(line.Color);
    painter.drawText(line.Box.ToRectF(), line.Alignment | Qt::TextSingleLine | Qt::TextDontClip,
                     line.Text);
  }
  // GetTileGeometry sets a badge only when there is height left for one, so a graded host on a
  // very small card is drawn without it.
  if (data.Grade != NoGrade && g.Badge.Height() > 0 && g.Badge.Width() > 0) {
    DrawTileBadge(painter, g.Badge, data.Grade, g.BadgeFont, g.BadgeRadius);
  }
  painter.restore();
}

}  // namespace

// Takes red from the low byte and blue from the third: 0x1E90FF gives red 0xFF, green 0x90, blue
// 0x1E. The top byte is ignored.
QColor SchemeColor(uint32_t color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Sizes at scale 1. An unknown value gets the medium size here, although DrawTile paints nothing
// for it.
QSize GetTileSize(int tileSize) {
  switch (tileSize) {
    case kTileSmall:
      return {120, 70};
    case kTileLarge:
      return {240, 150};
    default:
      return {180, 110};
  }
}

void FillTileDrawData(const THostSnapshot& snapshot, TTileDrawData& data) {
  data.DisplayName = snapshot.GetDisplayName();
  data.HostText = snapshot.GetHostText();
  data.Grade = snapshot.Grade;
  data.Status = snapshot.Status;
  const TDateTime notAfter = snapshot.Certificate().NotAfter;
  data.ExpiryDate = notAfter;
  // This test has to come before the end date is looked at: a certificate whose start lies ahead
  // usually has days left too and would otherwise read like a valid one.
  if (snapshot.IsNotYetValid()) {
    data.ExpiryText = snapshot.GetExpiryText();
    return;
  }
  // Without a usable end date there are no days to count, so the status text takes the place of
  // the expiry.
  if (notAfter == 0 || !std::isfinite(notAfter)) {
    data.ExpiryText = StatusText(snapshot.Status);
    return;
  }
  // The sign picks the wording. For -3 the count is turned to 3 and placed in the "ago" phrase; 0
  // still counts as days left.
  const int32_t days = snapshot.DaysLeft();
  data.ExpiryText =
      days < 0 ? FormatMessage(GetLanguage().Translate("Expired %s ago"), {DaysLeftText(-days)})
               : DaysLeftText(days);
}

void FillSampleTileData(TTileDrawData& data) {
  data.DisplayName = "shop.example.com";
  // Differs from the display name, so ShowsHostLine holds and a large sample tile includes its
  // host line.
  data.HostText = "shop.example.com:443";
  data.Grade = 'A';
  data.Status = TCertStatus::csOK;
  // TDateTime counts in days, so adding 48 moves the date 48 days ahead.
  data.ExpiryDate = Now() + 48;
  // Written as the table writes an expiry, so that the sample reads in the
  // chosen language and its date stays 48 days ahead.
  data.ExpiryText = DaysLeftText(48) + "  " + FormatExpiryDate(data.ExpiryDate);
}

// Rounds to the nearest integer, with halves going to the even neighbour in the default rounding
// mode: 2.5 gives 2 and 3.5 gives 4.
int RoundTile(double value) {
  return static_cast<int>(std::nearbyint(value));
}

// Leaves 6 units free at the left and top and 8 at the right and bottom, where the selection ring
// runs. A 180 by 110 surface at scale 1 gives a card from (6, 6) to (172, 102).
TTileRect TileCardRect(QSize deviceSize, double scale) {
  return {RoundTile(6 * scale), RoundTile(6 * scale), deviceSize.width() - RoundTile(8 * scale),
          deviceSize.height() - RoundTile(8 * scale)};
}

// Problem states tint the background and thicken the border, from 1.5 through 2 to 4 units, while
// valid and unchecked hosts keep the plain scheme background. GetTileTexts calls this too, to
// learn what its texts will stand on, so a changed fill also changes text colours.
TTileColors GetTileColors(const TGraphColorScheme& scheme, TCertStatus status, bool hover,
                          double scale) {
  const QColor base = SchemeColor(scheme.Background());
  TTileColors colors;
  switch (status) {
    case TCertStatus::csOK:
      colors.Fill = base;
      colors.Border = ToQColor(TRGBColor::FromRGB(kOkBorderRGB));
      colors.Border.setAlpha(120);
      colors.BorderWidth = 1.5 * scale;
      break;
    case TCertStatus::csExpiring:
      colors.Fill = MixChannels(base, kExpiringRGB, 215);
      colors.Border = ToQColor(TRGBColor::FromRGB(kExpiringRGB));
      colors.BorderWidth = 2 * scale;
      break;
    case TCertStatus::csExpired:
    case TCertStatus::csChainError:
    case TCertStatus::csMismatch:
    case TCertStatus::csUnreachable:
    case TCertStatus::csTLSError:
      colors.Fill = MixChannels(base, kErrorRGB, 205);
      colors.Border = ToQColor(TRGBColor::FromRGB(kErrorRGB));
      colors.BorderWidth = 4 * scale;
      break;
    case TCertStatus::csPending:
    case TCertStatus::csChecking:
    default:
      colors.Fill = base;
      colors.Border = SchemeColor(scheme.Border());
      colors.Border.setAlpha(100);
      colors.BorderWidth = 1.5 * scale;
      break;
  }
  // Applied after the switch so that hover lightens the tinted fill as well; the border stays as
  // it is.
  if (hover) colors.Fill = Lightened(colors.Fill, 15);
  return colors;
}

std::vector<TTileText> GetTileTexts(const TTileDrawData& data, const TTileGeometry& g,
                                    const TTileRect& card, double scale,
                                    const TGraphColorScheme& scheme) {
  // Every colour is made readable on the card with and without hover, so
  // that hovering changes no text.
  const TRGBColor plain = ToRGBColor(GetTileColors(scheme, data.Status, false, scale).Fill);
  const TRGBColor hovered = ToRGBColor(GetTileColors(scheme, data.Status, true, scale).Fill);
  const TRGBColor schemeText = RGBOfColor(scheme.Text());
  const QColor text = ToQColor(ReadableOn(schemeText, {plain, hovered}));
  const int minPixels = RoundTile(kMinTileTextPixels * scale);

  std::vector<TTileText> lines;
  auto elided = [&](const TTileRect& box, QFont font, const std::string& value,
                    Qt::Alignment alignment, QColor color) {
    const QString full = QString::fromStdString(value);
    // Measured before the font is moved into the line on the next statement, after which it can no
    // longer be used.
    const QString shown = Elided(font, full, box.Width());
    lines.push_back({box, std::move(font), full, shown, alignment, color});
  };
  // The expiry and status strips span the card; their texts keep the
  // padding from its edges, as the name does.
  auto fitted = [&](const TTileRect& strip, int pixels, const std::string& value, QColor color) {
    const TTileRect box{strip.Left + g.Padding, strip.Top, strip.Right - g.Padding, strip.Bottom};
    const QString full = QString::fromStdString(value);
    // Shrinking is tried before eliding, so an ellipsis appears only when the text is too wide
    // even at the smallest permitted size.
    QFont font = FittedFont(full, pixels, std::min(pixels, minPixels), box.Width());
    const QString shown = Elided(font, full, box.Width());
    lines.push_back({box, std::move(font), full, shown, Qt::AlignCenter, color});
  };

  elided(g.Name, TileFont(g.NameFont, true), data.DisplayName, Qt::AlignLeft | Qt::AlignVCenter,
         text);
  if (g.HostLine) {
    // Lighter than the name where the card leaves room for that, else as
    // strong as the name.
    const TRGBColor line = ReadableOn(schemeText, {plain, hovered}, kTextContrast, kHostLineAlpha);
    // The faded colour is judged as it will look once blended with the fill, and it must pass on
    // both fills. If it passes at rest but not under hover, the opaque text colour is used for
    // both, so the line does not change when the pointer enters.
    const bool faded =
        ContrastRatio(Composite(line, kHostLineAlpha, plain), plain) >= kTextContrast &&
        ContrastRatio(Composite(line, kHostLineAlpha, hovered), hovered) >= kTextContrast;
    QColor hostColor = faded ? ToQColor(line) : text;
    if (faded) hostColor.setAlpha(kHostLineAlpha);
    QFont font = TileFont(g.HostFont, false);
    // The height comes from the font's real line height, rounded up so that a fractional height is
    // not cut off.
    const TTileRect box{g.HostX, g.HostY, card.Right - g.Padding,
                        g.HostY + static_cast<int>(std::ceil(QFontMetricsF(font).height()))};
    elided(box, std::move(font), data.HostText, Qt::AlignLeft | Qt::AlignTop, hostColor);
  }
  if (g.ExpiryStrip.Height() > 0) fitted(g.ExpiryStrip, g.ExpiryFont, data.ExpiryText, text);
  if (g.StatusStrip.Height() > 0) {
    // The status's own colour, darkened or lightened as far as the card asks.
    fitted(g.StatusStrip, g.StatusFont, StatusText(data.Status),
           ToQColor(ReadableOn(StatusColor(data.Status), {plain, hovered})));
  }
  return lines;
}

// The comparison is exact, so a host text that differs only by a port or by letter case still gets
// its own line.
bool ShowsHostLine(const TTileDrawData& data) {
  return !data.HostText.empty() && data.HostText != data.DisplayName;
}

// Lays the tile out from both ends: dot, name and host line from the top, strips from the bottom,
// and the badge in what remains between. Only the large size uses hostLine.
TTileGeometry GetTileGeometry(const TTileRect& r, double s, int tileSize, bool hostLine) {
  TTileGeometry g;
  const bool large = tileSize == kTileLarge;
  g.Radius = (large ? 8 : 6) * s;
  g.RingRadius = (large ? 10 : 8) * s;
  g.Padding = RoundTile((large ? 10 : 8) * s);
  g.DotSide = RoundTile((large ? 12 : 10) * s);
  g.Gap = RoundTile((large ? 8 : 6) * s);
  g.NameFont = RoundTile((tileSize == kTileSmall ? 12 : tileSize == kTileMedium ? 13 : 14) * s);

  const int top = r.Top + g.Padding;
  g.Dot = {r.Left + g.Padding, top, r.Left + g.Padding + g.DotSide, top + g.DotSide};
  // As tall as the dot, so that a vertically centred name lines up with the dot's middle.
  g.Name = {g.Dot.Right + g.Gap, top, r.Right - g.Padding, top + g.DotSide};

  int badgeTop = 0;
  int badgeLimit = r.Bottom;
  switch (tileSize) {
    case kTileSmall:
      badgeTop = g.Dot.Bottom + RoundTile(11 * s);
      break;
    case kTileMedium:
      badgeTop = g.Dot.Bottom + RoundTile(13 * s);
      g.ExpiryFont = RoundTile(14 * s);
      g.ExpiryStrip = {r.Left, r.Bottom - RoundTile(26 * s), r.Right, r.Bottom - RoundTile(4 * s)};
      badgeLimit = g.ExpiryStrip.Top;
      break;
    case kTileLarge: {
      g.HostLine = hostLine;
      g.HostFont = RoundTile(11 * s);
      g.HostX = r.Left + g.Padding;
      g.HostY = g.Dot.Bottom + RoundTile(4 * s);
      // Without a host line the badge moves up by 16 units and grows by the same amount. On a 240
      // by 150 tile at scale 1 it starts at 43 instead of 59.
      badgeTop = g.HostY + RoundTile(11 * s) + (hostLine ? RoundTile(16 * s) : 0);
      g.ExpiryFont = RoundTile(14 * s);
      // The three parts are rounded separately, in the same way as the status strip below, so that
      // the expiry strip ends exactly where the status strip begins at fractional scales too.
      const int expiryTop = r.Bottom - RoundTile(20 * s) - RoundTile(24 * s) - RoundTile(4 * s);
      g.ExpiryStrip = {r.Left, expiryTop, r.Right, expiryTop + RoundTile(24 * s)};
      g.StatusFont = RoundTile(12 * s);
      g.StatusStrip = {r.Left, r.Bottom - RoundTile(20 * s) - RoundTile(4 * s), r.Right,
                       r.Bottom - RoundTile(4 * s)};
      badgeLimit = g.ExpiryStrip.Top;
      break;
    }
    default:
      // An unknown size returns here with the header measures only, without strips or badge.
      return g;
  }
  // Keeps 11 units free under the badge. A medium tile at scale 1 has its limit at 76 and its top
  // at 37, which leaves a height of 28, a width of 36 and a 20-pixel letter.
  const int height = badgeLimit - badgeTop - RoundTile(11 * s);
  if (height > 0) {
    const int width = RoundTile(1.3 * height);
    const int left = (r.Left + r.Right - width) / 2;
    g.Badge = {left, badgeTop, left + width, badgeTop + height};
    g.BadgeFont = RoundTile(0.7 * height);
    g.BadgeRadius = 4 * s;
  }
  return g;
}

// Sets its own hint and restores the painter, so it does not depend on DrawTileParts. It paints
// whatever character it gets; leaving out NoGrade is up to the caller.
void DrawTileBadge(QPainter& painter, const TTileRect& badge, char grade, int fontPixels,
                   double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(badge.ToRectF(), radius, radius);
  painter.fillPath(path, ToQColor(GradeColor(grade)));
  painter.setFont(TileFont(fontPixels, true));
  painter.setPen(Qt::white);
  painter.drawText(badge.ToRectF(), Qt::AlignCenter | Qt::TextSingleLine,
                   QString(QChar::fromLatin1(grade)));
  painter.restore();
}

void DrawTileSmall(QPainter& painter, QSize surface, const TTileRect& card,
                   const TTileDrawData& data, double scale, bool selected, bool hover,
                   const TGraphColorScheme& scheme) {
  DrawTileParts(painter, surface, card, data, scale, selected, hover, kTileSmall, scheme);
}

void DrawTileMedium(QPainter& painter, QSize surface, const TTileRect& card,
                    const TTileDrawData& data, double scale, bool selected, bool hover,
                    const TGraphColorScheme& scheme) {
  DrawTileParts(painter, surface, card, data, scale, selected, hover, kTileMedium, scheme);
}

void DrawTileLarge(QPainter& painter, QSize surface, const TTileRect& card,
                   const TTileDrawData& data, double scale, bool selected, bool hover,
                   const TGraphColorScheme& scheme) {
  DrawTileParts(painter, surface, card, data, scale, selected, hover, kTileLarge, scheme);
}

void PaintTile(QPainter& painter, QSize logicalSize, const TTileDrawData& data, bool selected,
               bool hover, int tileSize, const TGraphColorScheme& scheme) {
  const QTransform& device = painter.deviceTransform();
  // The length of the transformed x unit gives the scale even when the painter is rotated; both
  // axes are expected to share it. The lower bound keeps the division below from meeting zero.
  const double scale = std::max(1e-3, std::hypot(device.m11(), device.m12()));
  const QSize surface(RoundTile(logicalSize.width() * scale),
                      RoundTile(logicalSize.height() * scale));
  painter.save();
  // Cancels the device scale, so that one unit is one device pixel and rounded edges land on whole
  // pixels. At scale 1.5 a 180 by 110 tile becomes a 270 by 165 surface.
  painter.scale(1 / scale, 1 / scale);
  DrawTile(painter, surface, TileCardRect(surface, scale), data, scale, selected, hover, tileSize,
           scheme);
  painter.restore();
}

// Expects surface and card in device pixels, as PaintTile prepares them. An unknown size leaves
// the painter untouched.
void DrawTile(QPainter& painter, QSize surface, const TTileRect& card, const TTileDrawData& data,
              double scale, bool selected, bool hover, int tileSize,
              const TGraphColorScheme& scheme) {
  switch (tileSize) {
    case kTileSmall:
      DrawTileSmall(painter, surface, card, data, scale, selected, hover, scheme);
      break;
    case kTileMedium:
      DrawTileMedium(painter, surface, card, data, scale, selected, hover, scheme);
      break;
    case kTileLarge:
      DrawTileLarge(painter, surface, card, data, scale, selected, hover, scheme);
      break;
    default:
      break;
  }
}

}  // namespace orvelle
