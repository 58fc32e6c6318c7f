// The platform's cursor numbers as Qt cursors.

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include "widgets/tree/base_tree.h"

namespace orvelle {

namespace {

// Drawn cursors are this many logical pixels square, the usual cursor size.
constexpr int kDrawnCursorSize = 32;

// The arrow of the drawn cursors, its tip (the hot spot) at the top left.
void DrawArrow(QPainter& p) {
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::black);
  p.drawPolygon(QPolygonF{{1, 1}, {1, 18}, {5, 14}, {8, 21}, {11, 20}, {8, 13}, {13, 13}});
}

// A drawn cursor: the arrow over the picture that Draw paints in black on
// white.
QImage DrawnCursorImage(void (*draw)(QPainter&)) {
  QImage image(kDrawnCursorSize, kDrawnCursorSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  draw(p);
  DrawArrow(p);
  return image;
}

// crMultiDrag: a stack of three pages.
void DrawPages(QPainter& p) {
  for (int page = 2; page >= 0; --page) {
    p.drawRect(QRectF(12.5 + page * 3, 14.5 + page * 3, 10, 12));
  }
}

// crSQLWait: an hourglass over a database cylinder.
void DrawDatabaseWait(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.drawPolygon(
      QPolygonF{{17.5, 6.5}, {27.5, 6.5}, {22.5, 13.5}, {27.5, 19.5}, {17.5, 19.5}, {22.5, 13.5}});
  p.setBrush(QColor(0xC0, 0xC0, 0xC0));
  p.drawRect(QRectF(16.5, 22.5, 12, 7));
  p.drawEllipse(QRectF(16.5, 27.5, 12, 4));
  p.drawEllipse(QRectF(16.5, 20.5, 12, 4));
}

QCursor DrawnCursor(const QImage& image) {
  return QCursor(QPixmap::fromImage(image), 1, 1);
}

// The standard cursors Qt has a shape of the same meaning for.
struct CursorShape {
  TCursor cursor;
  Qt::CursorShape shape;
};
constexpr CursorShape kCursorShapes[] = {
    {crNone, Qt::BlankCursor},         {crArrow, Qt::ArrowCursor},
    {crCross, Qt::CrossCursor},        {crIBeam, Qt::IBeamCursor},
    {crSizeNESW, Qt::SizeBDiagCursor}, {crSizeNS, Qt::SizeVerCursor},
    {crSizeNWSE, Qt::SizeFDiagCursor}, {crSizeWE, Qt::SizeHorCursor},
    {crUpArrow, Qt::UpArrowCursor},    {crHourGlass, Qt::WaitCursor},
    {crDrag, Qt::DragMoveCursor},      {crNoDrop, Qt::ForbiddenCursor},
    {crHSplit, Qt::SplitHCursor},      {crVSplit, Qt::SplitVCursor},
    {crNo, Qt::ForbiddenCursor},       {crAppStart, Qt::BusyCursor},
    {crHelp, Qt::WhatsThisCursor},     {crHandPoint, Qt::PointingHandCursor},
    {crSizeAll, Qt::SizeAllCursor},    {crSizeNW, Qt::SizeFDiagCursor},
    {crSizeN, Qt::SizeVerCursor},      {crSizeNE, Qt::SizeBDiagCursor},
    {crSizeW, Qt::SizeHorCursor},      {crSizeE, Qt::SizeHorCursor},
    {crSizeSW, Qt::SizeBDiagCursor},   {crSizeS, Qt::SizeVerCursor},
    {crSizeSE, Qt::SizeFDiagCursor},
};

}  // namespace

QCursor CursorFromArbor(TCursor cursor) {
  // Images need no application object when the program ends, as pixmaps
  // would.
  if (cursor == crMultiDrag) {
    static const QImage image = DrawnCursorImage(DrawPages);
    return DrawnCursor(image);
  }
  if (cursor == crSQLWait) {
    static const QImage image = DrawnCursorImage(DrawDatabaseWait);
    return DrawnCursor(image);
  }
  for (const CursorShape& entry : kCursorShapes) {
    if (entry.cursor == cursor) return QCursor(entry.shape);
  }
  return QCursor(Qt::ArrowCursor);
}

}  // namespace orvelle
