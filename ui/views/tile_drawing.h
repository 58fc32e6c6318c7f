#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSize>
#include <QString>
#include <string>
#include <vector>

#include "core/types.h"
#include "security/runtime/types.h"
#include "ui/color_schemes.h"
#include "ui/theme/color_math.h"

class QPainter;

namespace orvelle {

class THostSnapshot;

// What one tile shows.
struct TTileDrawData {
  std::string DisplayName;
  std::string HostText;
  char Grade = NoGrade;
  TCertStatus Status = TCertStatus::csPending;
  TDateTime ExpiryDate = 0;
  std::string ExpiryText;
};

// The tile sizes: 0 small, 1 medium, 2 large.
inline constexpr int kTileSmall = 0;
inline constexpr int kTileMedium = 1;
inline constexpr int kTileLarge = 2;

// The logical size of a tile (120×70, 180×110, 240×150; medium for any other
// value).
QSize GetTileSize(int tileSize);

void FillTileDrawData(const THostSnapshot& snapshot, TTileDrawData& data);
// The preview tile of the settings dialog: a made-up host that expires in
// 48 days, with a fixed expiry text.
void FillSampleTileData(TTileDrawData& data);

// Round half to even, as the drawing measures are rounded.
int RoundTile(double value);

// A rectangle in device pixels by its edges; Right and Bottom are the
// exclusive edges, so a fill covers [Left, Right) × [Top, Bottom).
struct TTileRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  QRectF ToRectF() const { return QRectF(Left, Top, Right - Left, Bottom - Top); }
  friend bool operator==(const TTileRect&, const TTileRect&) = default;
};

// The card inside a tile surface of DeviceSize pixels: round(6 S) from the
// left and top, round(8 S) from the right and bottom.
TTileRect TileCardRect(QSize deviceSize, double scale);

struct TTileColors {
  QColor Fill;
  QColor Border;
  double BorderWidth = 0;
};

// Fill and border of a tile of Status at scale S. Mixed fills are opaque;
// hovering adds 15 to each fill channel (at most 255).
TTileColors GetTileColors(const TGraphColorScheme& scheme, TCertStatus status, bool hover,
                          double scale);

// Where every part of a tile goes, in device pixels, for the card R at scale
// S. Empty rectangles for the parts a size does not draw.
struct TTileGeometry {
  double Radius = 0;      // corner radius of the card
  double RingRadius = 0;  // corner radius of the selection ring
  int Padding = 0;
  int DotSide = 0;
  int Gap = 0;
  int NameFont = 0;  // pixel heights of the fonts
  TTileRect Dot;
  TTileRect Name;
  bool HostLine = false;
  int HostFont = 0;
  int HostX = 0;  // top left corner of the host line
  int HostY = 0;
  int ExpiryFont = 0;
  TTileRect ExpiryStrip;
  int StatusFont = 0;
  TTileRect StatusStrip;
  TTileRect Badge;  // empty when there is no room for it
  int BadgeFont = 0;
  double BadgeRadius = 0;
};

// The large tile shows the host text on its own line when it is not empty
// and says more than the display name.
bool ShowsHostLine(const TTileDrawData& data);

TTileGeometry GetTileGeometry(const TTileRect& card, double scale, int tileSize, bool hostLine);

// The smallest font, in logical pixels, a translated line of a tile (the
// expiry text, the status line) shrinks to where its size's font is too wide
// for the tile.
inline constexpr int kMinTileTextPixels = 9;

// One line of text on a tile as it is drawn, in device pixels. The display
// name and the host text (the user's own texts) end in an ellipsis when too
// long; the expiry text and the status line shrink to fit their strip, and
// only end in one when they do not fit even at the smallest font.
struct TTileText {
  TTileRect Box;  // the room the text is aligned in and may take
  QFont Font;
  QString FullText;
  QString Text;  // FullText, or its elided form
  Qt::Alignment Alignment;
  QColor Color;  // made readable on the card, hovered or not
};

// The lines of text of a tile with the geometry G, in the order they are
// drawn: the name, the host line, the expiry text and the status line, each
// when the size shows it.
std::vector<TTileText> GetTileTexts(const TTileDrawData& data, const TTileGeometry& g,
                                    const TTileRect& card, double scale,
                                    const TGraphColorScheme& scheme);

// Draws one tile. The painter works in device pixels (a widget's painter is
// scaled by 1 / its device pixel ratio, and Scale is that ratio); Surface is
// the device size of what is drawn on, which places the selection ring.
// Sizes other than 0, 1 and 2 draw nothing.
void DrawTile(QPainter& painter, QSize surface, const TTileRect& card, const TTileDrawData& data,
              double scale, bool selected, bool hover, int tileSize,
              const TGraphColorScheme& scheme);
void DrawTileSmall(QPainter& painter, QSize surface, const TTileRect& card,
                   const TTileDrawData& data, double scale, bool selected, bool hover,
                   const TGraphColorScheme& scheme);
void DrawTileMedium(QPainter& painter, QSize surface, const TTileRect& card,
                    const TTileDrawData& data, double scale, bool selected, bool hover,
                    const TGraphColorScheme& scheme);
void DrawTileLarge(QPainter& painter, QSize surface, const TTileRect& card,
                   const TTileDrawData& data, double scale, bool selected, bool hover,
                   const TGraphColorScheme& scheme);
// Draws a tile that fills a surface of LogicalSize (a tile widget, the
// settings dialog's preview) through a painter in logical pixels: takes S
// from the device painted on (the screen, or an image the widget is
// rendered into), draws in device pixels and restores the painter.
void PaintTile(QPainter& painter, QSize logicalSize, const TTileDrawData& data, bool selected,
               bool hover, int tileSize, const TGraphColorScheme& scheme);
// The grade letter on a rounded badge in the grade's colour.
void DrawTileBadge(QPainter& painter, const TTileRect& badge, char grade, int fontPixels,
                   double radius);

// A scheme colour (red in the low byte) as an opaque QColor.
QColor SchemeColor(uint32_t color);

}  // namespace orvelle
