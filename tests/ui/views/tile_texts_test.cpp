// The texts of the tiles page as the user sees them: every line readable on
// its card in every colour scheme, status and tile size, hovered or not, and
// every translated line whole in every language and tile size. Pixels come
// from the page's own tile widgets, shown offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/i18n/language.h"
#include "core/storage/settings.h"
#include "security/runtime/date_time.h"
#include "ui/readable_colors.h"
#include "ui/support/page_picture.h"
#include "ui/views/support/hover_events.h"
#include "ui/views/support/tiles_page_fixture.h"
#include "ui/views/tile_drawing.h"
#include "ui/views/tiles_view.h"

namespace orvelle {
namespace {

// One host per status; the dated ones give the longest expiry texts a tile
// shows (a year overdue, one day overdue, a day left, today, a month left),
// the others show their status as expiry text.
struct TTextHost {
  TCertStatus Status;
  int DaysLeft;  // kUndated: no end date
};
constexpr int kUndated = 100000;
const TTextHost kTextHosts[] = {
    {TCertStatus::csExpired, -365},
    {TCertStatus::csExpired, -1},
    {TCertStatus::csExpiring, 1},
    {TCertStatus::csExpiring, 0},
    {TCertStatus::csOK, 30},
    {TCertStatus::csOK, kUndated},
    {TCertStatus::csExpiring, kUndated},
    {TCertStatus::csExpired, kUndated},
    {TCertStatus::csChainError, 200},
    {TCertStatus::csMismatch, kUndated},
    {TCertStatus::csUnreachable, kUndated},
    {TCertStatus::csTLSError, kUndated},
    {TCertStatus::csPending, kUndated},
    {TCertStatus::csChecking, kUndated},
};

std::vector<THostSnapshot> TextHostSnapshots() {
  std::vector<THostSnapshot> list;
  const TDateTime now = Now();
  int32_t id = 1;
  for (const TTextHost& h : kTextHosts) {
    THost host;
    host.ID = id;
    host.SortOrder = id;
    host.DisplayName = "web" + std::to_string(id);
    host.Address = "web" + std::to_string(id) + ".example.com";
    host.Status = h.Status;
    host.Grade = "ABCF-"[id % 5];
    // Half a day past the count, so it does not depend on the time of the
    // run.
    TCertificateInfo certificate;
    certificate.NotAfter =
        h.DaysLeft == kUndated ? 0 : now + h.DaysLeft + (h.DaysLeft < 0 ? -0.5 : 0.5);
    host.SetCertificate(certificate);
    list.emplace_back(host);
    ++id;
  }
  return list;
}

QRect ToQRect(const TTileRect& r) {
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}

class TileTextsTest : public testing::TilesPageFixture {
 protected:
  TileTextsTest() : TilesPageFixture("tile-texts.db") {}
  void SetUp() override {
    language_ = GetLanguage().CurrentLanguage();
    TilesPageFixture::SetUp();
  }
  void TearDown() override {
    TilesPageFixture::TearDown();
    GetLanguage().SetLanguage(language_.empty() ? "English" : language_);
  }

  // The page in Scheme with tiles of Size, showing the text hosts.
  TTilesViewHelper& Show(const std::string& scheme, int size) {
    GetSettings().SetString(settings::kColorScheme, scheme);
    GetSettings().SetInt(settings::kTileSize, size);
    if (!view_) {
      view_ = std::make_unique<TTilesViewHelper>(&page_, &menu_);
      page_.show();
    }
    view_->ApplyColorScheme();
    snapshots_ = TextHostSnapshots();
    view_->SetSnapshots(snapshots_);
    QCoreApplication::processEvents();
    return *view_;
  }

  // What tile I shows and where, for the tile's device size.
  struct TShownTile {
    QImage Image;
    double Scale = 1;
    TTileRect Card;
    TTileDrawData Data;
    std::vector<TTileText> Texts;
  };
  TShownTile Grab(TTilesViewHelper& view, int index) {
    TShownTile shown;
    shown.Image = view.Tile(index)->grab().toImage();
    shown.Scale = shown.Image.devicePixelRatio();
    shown.Card = TileCardRect(shown.Image.size(), shown.Scale);
    // Without a filter the tiles follow the list's order.
    FillTileDrawData(snapshots_[static_cast<size_t>(index)], shown.Data);
    const TTileGeometry g =
        GetTileGeometry(shown.Card, shown.Scale, view.TileSize(), ShowsHostLine(shown.Data));
    shown.Texts = GetTileTexts(shown.Data, g, shown.Card, shown.Scale, view.ColorScheme());
    return shown;
  }
  std::string language_;
  std::vector<THostSnapshot> snapshots_;
};

// Every line of every tile stands out from its card: the colour the tile
// chose, and the pixels drawn, reach the contrast body text needs, also for
// the large tile's status line in the status's own colour ("Chain Error" red
// on the default scheme's red-grey card did not).
TEST_F(TileTextsTest, ReadableInEverySchemeSizeStatusAndHover) {
  GetLanguage().SetLanguage("English");
  for (const TGraphColorScheme& scheme : ColorSchemeList()) {
    for (int size : {kTileSmall, kTileMedium, kTileLarge}) {
      TTilesViewHelper& view = Show(scheme.Name, size);
      ASSERT_EQ(view.TileCount(), static_cast<int>(std::size(kTextHosts)));
      for (int i = 0; i < view.TileCount(); ++i) {
        for (bool hover : {false, true}) {
          SCOPED_TRACE(scheme.Name + ", size " + std::to_string(size) + ", tile " +
                       std::to_string(i) + (hover ? ", hovered" : ""));
          if (hover) testing::SendEnter(view.Tile(i));
          const TShownTile shown = Grab(view, i);
          if (hover) testing::SendLeave(view.Tile(i));
          const QColor fill = GetTileColors(scheme, shown.Data.Status, hover, shown.Scale).Fill;
          const TRGBColor card{static_cast<uint8_t>(fill.red()), static_cast<uint8_t>(fill.green()),
                               static_cast<uint8_t>(fill.blue())};
          EXPECT_EQ(
              testing::PixelRGB(shown.Image, QPoint(shown.Card.Left + RoundTile(5 * shown.Scale),
                                                    (shown.Card.Top + shown.Card.Bottom) / 2)),
              card)
              << "the card under the texts";
          // Probes stay off the card's border, which may be drawn in a colour
          // that would pass for text.
          const int border = static_cast<int>(std::ceil(4 * shown.Scale)) + 1;
          const QRect inner = ToQRect(shown.Card).adjusted(border, border, -border, -border);
          ASSERT_GE(shown.Texts.size(), 1u);
          for (const TTileText& line : shown.Texts) {
            SCOPED_TRACE(line.FullText.toStdString());
            const TRGBColor color{static_cast<uint8_t>(line.Color.red()),
                                  static_cast<uint8_t>(line.Color.green()),
                                  static_cast<uint8_t>(line.Color.blue())};
            EXPECT_GE(ContrastRatio(
                          Composite(color, static_cast<uint8_t>(line.Color.alpha()), card), card),
                      kTextContrast);
            const QRect ink = QFontMetricsF(line.Font)
                                  .boundingRect(line.Box.ToRectF(),
                                                line.Alignment | Qt::TextSingleLine, line.Text)
                                  .toAlignedRect()
                                  .intersected(inner);
            EXPECT_GE(testing::BestContrast(shown.Image, ink, card),
                      kTextContrast - testing::kRoundingSlack);
          }
        }
      }
    }
  }
}

// The expiry text and the status line show whole in every language and tile
// size: a text wider than its strip gets a smaller font, not an ellipsis
// ("Abgelaufen, 5 Tage ü…" on the German medium tile). What the pixels show
// spans the whole text's width at that font, inside the strip.
TEST_F(TileTextsTest, TranslatedLinesShowWholeInEveryLanguageAndSize) {
  const std::vector<std::string> languages = GetLanguage().ListLanguages();
  ASSERT_GE(languages.size(), 20u);
  for (const std::string& language : languages) {
    GetLanguage().SetLanguage(language);
    for (int size : {kTileSmall, kTileMedium, kTileLarge}) {
      TTilesViewHelper& view = Show("Frost", size);
      for (int i = 0; i < view.TileCount(); ++i) {
        const TShownTile shown = Grab(view, i);
        const QColor fill =
            GetTileColors(view.ColorScheme(), shown.Data.Status, false, shown.Scale).Fill;
        for (const TTileText& line : shown.Texts) {
          SCOPED_TRACE(language + ", size " + std::to_string(size) + ": \"" +
                       line.FullText.toStdString() + "\"");
          EXPECT_EQ(line.Text, line.FullText) << "cut";
          const double advance = QFontMetricsF(line.Font).horizontalAdvance(line.FullText);
          EXPECT_LE(advance, line.Box.Width());
          if (line.Box.Top < ToQRect(shown.Card).center().y()) continue;
          // The strips below the badge: the ink of the line lies inside its
          // strip and is as wide as the whole text.
          EXPECT_GE(line.Font.pixelSize(), RoundTile(kMinTileTextPixels * shown.Scale));
          const QImage rgb = shown.Image.convertToFormat(QImage::Format_RGB32);
          const int margin = static_cast<int>(std::ceil(4 * shown.Scale));
          int left = rgb.width(), right = -1;
          for (int y = line.Box.Top; y < line.Box.Bottom; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = shown.Card.Left + margin; x < shown.Card.Right - margin; ++x) {
              const int diff = std::abs(qRed(row[x]) - fill.red()) +
                               std::abs(qGreen(row[x]) - fill.green()) +
                               std::abs(qBlue(row[x]) - fill.blue());
              if (diff > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
              }
            }
          }
          ASSERT_GE(right, left) << "no ink";
          EXPECT_GE(left, line.Box.Left);
          EXPECT_LT(right, line.Box.Right);
          EXPECT_GE(right - left + 1, advance - 4 * shown.Scale) << "narrower than the whole text";
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvelle
