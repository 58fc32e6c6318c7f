/*
 * Paints boxes, lines, images and text through a borrowed QPainter, and measures text with or
 * without one. TColor values become QColor at each call through ColorToRGB, so a replaced system
 * colour table shows at the next draw. Text takes one of two paths: plain left-to-right single
 * lines come from TTextCache, the rest goes to QPainter::drawText with the same alignment flags.
 * Drawing methods that change the painter's pen, brush, font or mode save and restore it; the clip
 * set by SetClipRect and ClearClip is what stays on the painter between calls.
 */
#include "widgets/tree/tree_canvas.h"

#include <QPaintDevice>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <cstdlib>

#include "widgets/tree/text_cache.h"

namespace orvelle {

// The length is passed along because a string_view need not end in a null character.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int DrawFormatToQtFlags(uint32_t drawFormat) {
  int flags = 0;
  if (drawFormat & DT_CENTER) {
    flags |= Qt::AlignHCenter;
  } else if (drawFormat & DT_RIGHT) {
    flags |= Qt::AlignRight;
  } else {
    flags |= Qt::AlignLeft;
  }
  // Vertical alignment counts for single-line text alone; other text starts at the top, and
  // DT_WORDBREAK is looked at only there.
  if (drawFormat & DT_SINGLELINE) {
    flags |= Qt::TextSingleLine;
    if (drawFormat & DT_VCENTER) {
      flags |= Qt::AlignVCenter;
    } else if (drawFormat & DT_BOTTOM) {
      flags |= Qt::AlignBottom;
    } else {
      flags |= Qt::AlignTop;
    }
  } else {
    flags |= Qt::AlignTop;
    if (drawFormat & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  }
  return flags;
}

// Font and colour are both stored before the one report, so a listener never sees the new font
// with the old colour.
void TArborFont::Assign(const QFont& font, TColor color) {
  font_ = font;
  color_ = color;
  Changed();
}

void TArborFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

TFontStyles TArborFont::Style() const {
  TFontStyles s;
  s.set(TFontStyle::fsBold, font_.bold());
  s.set(TFontStyle::fsItalic, font_.italic());
  s.set(TFontStyle::fsUnderline, font_.underline());
  s.set(TFontStyle::fsStrikeOut, font_.strikeOut());
  return s;
}

// The styles live in the QFont itself, so the comparison reads them back from it. Up to four
// attributes change under a single report, and an equal set reports nothing.
void TArborFont::SetStyle(TFontStyles style) {
  if (style == Style()) return;
  font_.setBold(style.contains(TFontStyle::fsBold));
  font_.setItalic(style.contains(TFontStyle::fsItalic));
  font_.setUnderline(style.contains(TFontStyle::fsUnderline));
  font_.setStrikeOut(style.contains(TFontStyle::fsStrikeOut));
  Changed();
}

// Reports even when the font is equal to the old one, unlike SetColor and SetStyle.
void TArborFont::SetFont(const QFont& font) {
  font_ = font;
  Changed();
}

TArborCanvas::TArborCanvas() = default;
TArborCanvas::~TArborCanvas() = default;

// The painter is not owned: it must outlive its binding, so bind nullptr or another painter before
// it is destroyed.
void TArborCanvas::SetPainter(QPainter* painter) {
  painter_ = painter;
}

double TArborCanvas::ScaleFactor() const {
  if (painter_ == nullptr || painter_->device() == nullptr) return 1.0;
  return painter_->device()->devicePixelRatioF();
}

namespace {

// TColor keeps red in the low byte, QColor takes red first: 0x00D77800 gives red 0, green 120,
// blue 215.
QColor Rgb(TColor color) {
  const uint32_t rgb = ColorToRGB(color);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

}  // namespace

void TArborCanvas::FillRect(const TRect& r) {
  if (painter_ == nullptr || r.IsEmpty() || brush_.Style == TBrushStyle::bsClear) return;
  painter_->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), Rgb(brush_.Color));
}

void TArborCanvas::FrameRect(const TRect& r) {
  if (painter_ == nullptr || r.IsEmpty()) return;
  const QColor c = Rgb(brush_.Color);
  // Four one-pixel strips in the brush's colour, all inside R. Right and Bottom are exclusive,
  // hence the - 1: with Left 10 and Right 20 the strips stand at x 10 and 19.
  painter_->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
  painter_->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
  painter_->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
  painter_->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

void TArborCanvas::Polygon(const std::vector<TPoint>& points) {
  if (painter_ == nullptr || points.size() < 3) return;
  QPolygon polygon;
  for (const TPoint& p : points) polygon << QPoint(p.X, p.Y);
  painter_->save();
  painter_->setBrush(brush_.Style == TBrushStyle::bsClear ? QBrush(Qt::NoBrush)
                                                          : QBrush(Rgb(brush_.Color)));
  painter_->setPen(pen_.Style == TPenStyle::psClear ? QPen(Qt::NoPen)
                                                    : QPen(Rgb(pen_.Color), pen_.Width));
  painter_->drawPolygon(polygon);
  painter_->restore();
}

void TArborCanvas::DrawUnscaled(int x, int y, const QImage& image) {
  if (painter_ == nullptr || image.isNull()) return;
  // The ratio is set on a copy, so the caller's image keeps its own. At a factor of 2 an image 32
  // pixels wide covers 16 logical units, which is 32 device pixels.
  QImage copy = image;
  copy.setDevicePixelRatio(ScaleFactor());
  painter_->drawImage(QPointF(x, y), copy);
}

void TArborCanvas::StretchDraw(const TRect& r, const QImage& image) {
  if (painter_ == nullptr || image.isNull() || r.IsEmpty()) return;
  painter_->save();
  painter_->setRenderHint(QPainter::SmoothPixmapTransform);
  painter_->drawImage(QRectF(r.Left, r.Top, r.Width(), r.Height()), image);
  painter_->restore();
}

void TArborCanvas::RoundRect(const TRect& r, int radiusX, int radiusY) {
  if (painter_ == nullptr || r.IsEmpty()) return;
  painter_->save();
  painter_->setBrush(brush_.Style == TBrushStyle::bsClear ? QBrush(Qt::NoBrush)
                                                          : QBrush(Rgb(brush_.Color)));
  painter_->setPen(pen_.Style == TPenStyle::psClear ? QPen(Qt::NoPen) : QPen(Rgb(pen_.Color), 1));
  // A pen one unit wide straddles its path, so the path runs through pixel centres: for a box from
  // 0 to 10 it goes from 0.5 to 9.5 and the stroke fills exactly 0 to 10.
  const QRectF box(r.Left + 0.5, r.Top + 0.5, r.Width() - 1, r.Height() - 1);
  if (radiusX <= 0 && radiusY <= 0) {
    painter_->drawRect(box);
  } else {
    painter_->setRenderHint(QPainter::Antialiasing);
    // The arguments are the full axes of the corner ellipse while Qt takes radii: 8 gives a corner
    // radius of 4.
    painter_->drawRoundedRect(box, radiusX / 2.0, radiusY / 2.0);
  }
  painter_->restore();
}

void TArborCanvas::Line(int x1, int y1, int x2, int y2) {
  if (painter_ == nullptr || pen_.Style == TPenStyle::psClear) return;
  const QColor c = Rgb(pen_.Color);
  if (y1 == y2) {
    if (pen_.Style == TPenStyle::psDot) {
      for (int x = std::min(x1, x2); x < std::max(x1, x2); ++x) {
        // The phase comes from absolute coordinates, not from the line's start, so pieces drawn
        // separately join without a break and horizontal and vertical dots share one checkerboard.
        // With y1 at 3 and a zero origin, the odd x are painted.
        if (((x + y1 + BrushOrigin.X + BrushOrigin.Y) & 1) == 0) painter_->fillRect(x, y1, 1, 1, c);
      }
    } else {
      painter_->fillRect(std::min(x1, x2), y1, std::abs(x2 - x1), 1, c);
    }
    return;
  }
  if (x1 == x2) {
    if (pen_.Style == TPenStyle::psDot) {
      for (int y = std::min(y1, y2); y < std::max(y1, y2); ++y) {
        if (((x1 + y + BrushOrigin.X + BrushOrigin.Y) & 1) == 0) painter_->fillRect(x1, y, 1, 1, c);
      }
    } else {
      painter_->fillRect(x1, std::min(y1, y2), 1, std::abs(y2 - y1), c);
    }
    return;
  }
  painter_->save();
  painter_->setPen(QPen(c, pen_.Width));
  painter_->drawLine(x1, y1, x2, y2);
  painter_->restore();
}

namespace {

// A text QPainter lays out as one plain line: no characters it would
// replace or interpret (line breaks, tabs, the length-variant separator).
bool IsPlainLine(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x9C) return false;
  }
  return true;
}

// Draws Text into Box as QPainter::drawText does for a single line that
// reads left to right with Flags, from the line kept shaped in Cache: the same glyphs at
// the same places, and the same clip where the text leaves the box.
void DrawCachedLine(QPainter& painter, TTextCache& cache, const QRect& box, int flags,
                    const QString& text) {
  // The font and direction are read from the painter, so DrawText must set both before calling.
  // The line belongs to the cache and is valid until its next Line call, so it is drawn at once
  // and not kept.
  const QPaintDevice* device = painter.device();
  const QTextLine line = cache.Line(painter.font(), device != nullptr ? device->logicalDpiY() : 0,
                                    painter.layoutDirection(), text);
  const qreal height = line.ascent() + line.descent();
  const qreal advance = line.horizontalAdvance();
  qreal yoff = 0;
  if (flags & Qt::AlignBottom) {
    yoff = box.height() - height;
  } else if (flags & Qt::AlignVCenter) {
    // Text taller than the box gets a negative offset and sticks out equally at both ends: height
    // 16 in a box of 12 starts at -2, in a box of 20 at 2.
    yoff = (box.height() - height) / 2;
  }
  qreal xoff = 0;
  if (flags & Qt::AlignRight) {
    xoff = box.width() - advance;
  } else if (flags & Qt::AlignHCenter) {
    xoff = (box.width() - advance) / 2;
  }
  const QRectF bounds(box.x() + xoff, box.y() + yoff, line.naturalTextWidth(), height);
  // Saving and clipping are spent only on text that really leaves the box.
  const bool clip = !QRectF(box).contains(bounds);
  if (clip) {
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
  }
  line.draw(&painter, QPointF(box.x() + xoff, box.y() + yoff));
  if (clip) painter.restore();
}

}  // namespace

void TArborCanvas::DrawText(std::string_view text, const TRect& r, uint32_t drawFormat) {
  if (painter_ == nullptr || text.empty()) return;
  QString s = ToQString(text);
  const QRect box(r.Left, r.Top, r.Width(), r.Height());
  painter_->save();
  painter_->setFont(font_.Font());
  painter_->setPen(Rgb(font_.Color()));
  if (drawFormat & DT_RTLREADING) painter_->setLayoutDirection(Qt::RightToLeft);
  if ((drawFormat & DT_END_ELLIPSIS) && (drawFormat & DT_SINGLELINE)) {
    // Eliding comes before the choice of drawing path, so the cache is keyed by the shortened
    // text. The width is held at 0 or more because a reversed rectangle gives a negative one.
    s = QFontMetrics(font_.Font()).elidedText(s, Qt::ElideRight, std::max(0, box.width()));
  }
  if (OpaqueText) {
    painter_->setBackgroundMode(Qt::OpaqueMode);
    painter_->setBackground(Rgb(brush_.Color));
  }
  // Intersecting keeps a clip already set on the painter in force; replacing it would let text
  // spill outside the area being painted.
  if ((drawFormat & DT_NOCLIP) == 0) painter_->setClipRect(box, Qt::IntersectClip);
  // Rows draw the same texts at every repaint: a plain line that reads left
  // to right is drawn from its kept shaping, anything else as Qt lays it
  // out.
  TTextCache* cache = TTextCache::ForThisThread();
  const Qt::LayoutDirection direction = painter_->layoutDirection();
  // With an automatic direction the text itself decides which way it reads.
  const bool leftToRight =
      direction == Qt::LeftToRight || (direction == Qt::LayoutDirectionAuto && !s.isRightToLeft());
  if (cache != nullptr && (drawFormat & DT_SINGLELINE) && !OpaqueText && leftToRight &&
      !s.isEmpty() && IsPlainLine(s)) {
    DrawCachedLine(*painter_, *cache, box, DrawFormatToQtFlags(drawFormat), s);
  } else {
    painter_->drawText(box, DrawFormatToQtFlags(drawFormat), s);
  }
  painter_->restore();
}

void TArborCanvas::DrawFocusRect(const TRect& r) {
  if (painter_ == nullptr || r.IsEmpty()) return;
  painter_->save();
  // Exclusive-or with white inverts a pixel, so drawing the same frame a second time removes it.
  // This holds only if each pixel is touched once per call, which the loops below take care of.
  painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  const QColor white(255, 255, 255);
  auto dot = [&](int x, int y) {
    if (((x + y) & 1) == 0) painter_->fillRect(x, y, 1, 1, white);
  };
  for (int x = r.Left; x < r.Right; ++x) {
    dot(x, r.Top);
    // In a frame one pixel high both edges are the same row, and a second dot would undo the
    // first.
    if (r.Bottom - 1 > r.Top) dot(x, r.Bottom - 1);
  }
  // Starts below the top row and stops above the bottom one, since the corners are already drawn.
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    dot(r.Left, y);
    if (r.Right - 1 > r.Left) dot(r.Right - 1, y);
  }
  painter_->restore();
}

void TArborCanvas::SetClipRect(const TRect& r) {
  if (painter_ == nullptr) return;
  // An empty rectangle lifts the clip instead of hiding everything; any other replaces the
  // previous clip.
  if (r.IsEmpty()) {
    painter_->setClipping(false);
  } else {
    painter_->setClipRect(QRect(r.Left, r.Top, r.Width(), r.Height()));
  }
}

void TArborCanvas::ClearClip() {
  if (painter_ != nullptr) painter_->setClipping(false);
}

// Needs no painter; on a thread without a cache the text is measured afresh, by the same measure.
TSize TArborCanvas::TextExtent(std::string_view text) {
  TTextCache* cache = TTextCache::ForThisThread();
  return cache != nullptr ? cache->Extent(font_.Font(), text)
                          : TTextCache::MeasureExtent(font_.Font(), text);
}

// Keeps the top left corner of R and moves Right and Bottom to fit the text: Left 10 and an
// advance of 42 give Right 52. The old width matters only as the wrapping width.
TRect TArborCanvas::CalcTextRect(std::string_view text, const TRect& r, uint32_t drawFormat) {
  const QFontMetrics fm(font_.Font());
  const QString s = ToQString(text);
  TRect result = r;
  if (drawFormat & DT_SINGLELINE) {
    result.Right = r.Left + fm.horizontalAdvance(s);
    result.Bottom = r.Top + fm.height();
    return result;
  }
  // Without DT_WORDBREAK the box is made so wide (1048576) that it does not limit the text; with
  // it, a width of 0 or less becomes 1.
  const int width = (drawFormat & DT_WORDBREAK) ? std::max(1, r.Width()) : 1 << 20;
  const QRect box =
      fm.boundingRect(QRect(0, 0, width, 1 << 20), DrawFormatToQtFlags(drawFormat), s);
  result.Right = r.Left + box.width();
  result.Bottom = r.Top + box.height();
  return result;
}

}  // namespace orvelle
