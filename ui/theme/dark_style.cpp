/*
 * Draws many controls of the dark look itself and leaves the rest to the wrapped base style. The
 * entry points drawPrimitive, drawControl and drawComplexControl either paint an element, often
 * through a Draw method, or pass the call on. The methods pixelMetric and sizeFromContents reserve
 * the room this drawing counts on, so sizes and drawing have to change together. The free
 * functions work out glyph names, sizes, arrows and grip squares without a painter. Colours are
 * mostly the dark constants, or the button face lightened or darkened by a percentage.
 */
#include "ui/theme/dark_style.h"

#include <QComboBox>
#include <QLinearGradient>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>
#include <cmath>

#include "ui/theme/color_math.h"
#include "ui/theme/dark_palette.h"

namespace orvelle {
namespace {

using dark::kButtonFace;

QColor Q(TRGBColor c) {
  return ToQColor(c);
}

// The face is grey 53, so 116 gives 53 × 1.16 = 61.48, rounded to (61, 61, 61).
QColor LightenFace(double percent) {
  return Q(Lighten(kButtonFace, percent));
}

QColor DarkenFace(double percent) {
  return Q(Darken(kButtonFace, percent));
}

// A one-pixel line through whole pixels, both ends included.
void PixelLine(QPainter* p, int x1, int y1, int x2, int y2, const QColor& color) {
  p->setPen(QPen(color, 0));
  p->drawLine(x1, y1, x2, y2);
}

// The line under the menu bar: its bottom row in the window colour.
void DrawMenuBarLine(const QRect& r, QPainter* p) {
  PixelLine(p, r.left(), r.bottom(), r.right(), r.bottom(), Q(dark::kWindow));
}

// A one-pixel outline with corners of the given ellipse size, inside R.
void RoundOutline(QPainter* p, const QRect& r, int corner, const QColor& pen,
                  const QBrush& brush = Qt::NoBrush) {
  p->save();
  p->setRenderHint(QPainter::Antialiasing, true);
  p->setPen(QPen(pen, 1));
  p->setBrush(brush);
  // A one-pixel stroke runs half a pixel to each side of its path, so the half-pixel inset keeps
  // it on whole pixels within the rectangle. Corner is a full ellipse size, hence the halving: 6
  // gives a radius of 3.
  p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), corner / 2.0, corner / 2.0);
  p->restore();
}

// A scroll box with a border (a QScrollArea with a frame): the border is two
// pixels, as the platform's client edge.
bool IsFramedScrollBox(const QWidget* widget) {
  const auto* area = qobject_cast<const QScrollArea*>(widget);
  return area != nullptr && area->frameShape() != QFrame::NoFrame;
}

// A menu item's layout: the check (or icon) column from 2 pixels in, at
// least 20 wide; the caption 8 pixels after it; the shortcut right-aligned
// at least 24 pixels after the caption; 20 pixels for the sub-menu arrow.
constexpr int kMenuCheckLeft = 2;
constexpr int kMenuCheckSize = 20;
constexpr int kMenuTextGap = 8;
constexpr int kMenuShortcutGap = 24;
constexpr int kMenuArrowSpace = 20;

// Only the width grows with the icons; the height stays 20 and is centred. In a row 30 high the
// rectangle starts 5 pixels down.
QRect MenuCheckRect(const QStyleOptionMenuItem* item, const QRect& r) {
  const int column = std::max(item->maxIconWidth, kMenuCheckSize);
  return {r.left() + kMenuCheckLeft, r.top() + (r.height() - kMenuCheckSize) / 2, column,
          kMenuCheckSize};
}

// The drop-down list of a combo box, or the box itself: its items are drawn
// as menu items, on the control's own colour.
bool IsComboList(const QWidget* widget) {
  // Climbs the parents up to the next window. A widget that is itself a window does not stop the
  // climb, so a popup whose parent is the combo box counts; a null widget gives false.
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (qobject_cast<const QComboBox*>(w) != nullptr) return true;
    if (w->isWindow() && w != widget) break;
  }
  return false;
}

// The check mark of a checked menu item, in Box.
void DrawMenuCheckMark(QPainter* painter, const QRectF& box) {
  QPainterPath mark;
  // The points are fractions of a square centred in the box, its side being the shorter one. In a
  // box of 12 × 14 the side is 12, and the stroke starts 1.8 right of and 6.24 below the square's
  // corner.
  const double s = std::min(box.width(), box.height());
  const QPointF o(box.center().x() - s / 2, box.center().y() - s / 2);
  mark.moveTo(o + QPointF(s * 0.15, s * 0.52));
  mark.lineTo(o + QPointF(s * 0.40, s * 0.76));
  mark.lineTo(o + QPointF(s * 0.86, s * 0.26));
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(QPen(Q(dark::kMenuCheck), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter->setBrush(Qt::NoBrush);
  painter->drawPath(mark);
  painter->restore();
}

qreal Ratio(const QPainter* painter) {
  return painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
}

}  // namespace

// ---- glyphs ----

int DarkGlyphSize(int width, int height) {
  // Runs from large to small, so the first fit is the largest: 25 × 30 gives 24. An area smaller
  // than 16 still gets 16, and the glyph then sticks out.
  for (int size : {32, 28, 24, 20, 16}) {
    if (size <= width && size <= height) return size;
  }
  return 16;
}

// While the button is held down the glyph shows the opposite of the current state.
bool DarkGlyphOn(bool checked, bool pressed) {
  return pressed ? !checked : checked;
}

QString DarkGlyphName(bool radio, bool on, int size) {
  return QString("%1_%2_%3").arg(radio ? "RADIO" : "CHECK", on ? "ON" : "OFF").arg(size);
}

QImage GreyedImage(const QImage& image) {
  QImage grey = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < grey.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      const QRgb px = line[x];
      // Premultiplied channels: the weighted sum is premultiplied as well.
      const int g = static_cast<int>(
          std::nearbyint(0.2125 * qRed(px) + 0.7154 * qGreen(px) + 0.0721 * qBlue(px)));
      // A premultiplied channel may not exceed its alpha. The weights add up to 1, so (100, 50, 0)
      // with alpha 128 gives 57.02, thus 57, and passes unchanged.
      const int v = std::min(g, qAlpha(px));
      line[x] = qRgba(v, v, v, qAlpha(px));
    }
  }
  return grey;
}

QImage DarkGlyph(bool radio, bool on, int size, bool disabled) {
  QImage image(":/dark_glyphs/" + DarkGlyphName(radio, on, size) + ".png");
  if (image.isNull()) return image;
  return disabled ? GreyedImage(image) : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// ---- spin arrows and size grip ----

void SpinArrowSize(int a, int d, int& h, int& b) {
  // The arrow loses two pixels of width a row, so its height is about half its base. If that
  // exceeds d, then d decides: a = 9, d = 4 gives h = 4, b = 7. Otherwise the width does: a = 8, d
  // = 5 gives 4.5, rounded to the even 4, and b = 7 again.
  const double half = (a + 1) * 0.5;
  if (half > d) {
    h = d;
    b = 2 * d - 1;
  } else {
    h = static_cast<int>(std::nearbyint(half));
    b = 2 * h - 1;
  }
  // The smallest arrow has 3 rows on a base of 5. Both limits together keep b = 2h - 1, which
  // DrawSpinButton needs for an apex one pixel wide.
  if (h < 4) h = 3;
  if (b < 6) b = 5;
}

std::vector<QRect> SizeGripSquares(const QRect& area) {
  // Right and bottom just outside the area.
  const int right = area.x() + area.width();
  const int bottom = area.y() + area.height();
  std::vector<QRect> squares;
  // Column i holds i squares stacked up from the bottom, six in all. In a 20 × 20 area at the
  // origin the columns start at x = 2, 8 and 14 and the rows at y = 14, 8 and 2, so two pixels
  // stay free between squares.
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= i; ++j) squares.emplace_back(right - 24 + 6 * i, bottom - 6 * j, 4, 4);
  }
  return squares;
}

// ---- the style ----

TDarkStyle::TDarkStyle(QStyle* base)
    : QProxyStyle(base != nullptr ? base : QStyleFactory::create("Fusion")) {}

void TDarkStyle::polish(QPalette& palette) {
  palette = DarkPalette();
}

int TDarkStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                            const QWidget* widget) const {
  switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
      // At 16 logical pixels the glyph sizes fit common scales exactly: a ratio of 1.25 asks for
      // 20 pixels, 1.5 for 24, 1.75 for 28 and 2 for 32.
      return 16;
    case PM_SizeGripSize:
      return 20;
    case PM_DefaultFrameWidth:
      // DrawFrame asks for this metric too, so the border it paints is as wide as the room
      // reserved.
      if (IsFramedScrollBox(widget)) return 2;
      return QProxyStyle::pixelMetric(metric, option, widget);
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

QSize TDarkStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
  if (type == CT_SizeGrip) return QSize(20, 20);
  QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (type == CT_MenuItem && item != nullptr &&
      item->menuItemType != QStyleOptionMenuItem::Separator) {
    // Room for the items as DrawMenuItem lays them out: Size holds the
    // caption; a shortcut never runs into it.
    int width = kMenuCheckLeft + std::max(item->maxIconWidth, kMenuCheckSize) + kMenuTextGap +
                size.width() + kMenuArrowSpace;
    // A caption of 100 with the narrow check column needs 2 + 20 + 8 + 100 + 20 = 150; a shortcut
    // column of 40 makes it 214.
    if (item->text.contains('\t')) width += kMenuShortcutGap + item->reservedShortcutWidth;
    result.setWidth(std::max(result.width(), width));
  }
  return result;
}

void TDarkStyle::DrawIndicator(bool radio, const QStyleOption* option, QPainter* painter) const {
  const bool checked = (option->state & State_On) != 0;
  const bool pressed = (option->state & State_Sunken) != 0;
  const bool disabled = (option->state & State_Enabled) == 0;
  const qreal ratio = Ratio(painter);
  // The glyph is chosen in device pixels, then tagged with the ratio so that it is drawn at its
  // logical size: a 16-pixel box at ratio 1.5 takes the 24-pixel image, which measures 16 again.
  const int size =
      DarkGlyphSize(qRound(option->rect.width() * ratio), qRound(option->rect.height() * ratio));
  QImage glyph = DarkGlyph(radio, DarkGlyphOn(checked, pressed), size, disabled);
  if (glyph.isNull()) return;  // a missing glyph is left undrawn
  glyph.setDevicePixelRatio(ratio);
  const QSizeF logical(glyph.width() / ratio, glyph.height() / ratio);
  const QPointF at(option->rect.x() + (option->rect.width() - logical.width()) / 2,
                   option->rect.y() + (option->rect.height() - logical.height()) / 2);
  // Whole device pixels keep the glyph sharp.
  painter->drawImage(
      QPointF(std::round(at.x() * ratio) / ratio, std::round(at.y() * ratio) / ratio), glyph);
}

void TDarkStyle::DrawToolPanel(const QStyleOption* option, QPainter* painter) const {
  const QRect r = option->rect;
  const bool disabled = (option->state & State_Enabled) == 0;
  const bool pressed = (option->state & State_Sunken) != 0;
  const bool hot = (option->state & State_MouseOver) != 0;
  const bool checked = (option->state & State_On) != 0;
  QColor fill = Q(kButtonFace);
  // Pressed goes before hot, since a button under the mouse is usually both; a disabled one keeps
  // the plain face.
  if (!disabled && pressed) {
    fill = DarkenFace(116);
  } else if (!disabled && hot) {
    fill = LightenFace(116);
  }
  painter->fillRect(r, fill);
  // The checked fill leaves a two-pixel margin, where the two outlines below go, and is drawn for
  // a disabled button as well.
  if (checked) painter->fillRect(r.adjusted(2, 2, -2, -2), LightenFace(146));
  const bool normal = !pressed && !hot && !checked;
  if (!normal && !disabled) {
    RoundOutline(painter, r, 6, DarkenFace(140));
    RoundOutline(painter, r.adjusted(1, 1, -1, -1), 6, LightenFace(140));
  }
}

void TDarkStyle::DrawTabShape(const QStyleOption* option, QPainter* painter) const {
  const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
  const bool selected = (option->state & State_Selected) != 0;
  const bool hot = (option->state & State_MouseOver) != 0;
  QRect r = option->rect;
  // The selected tab stands out above its neighbours and joins the pane.
  r = selected ? r.adjusted(1, 1, -1, 0) : r.adjusted(0, 2, 0, -1);
  // The face grey 53 becomes 93 when selected, 106 under the mouse and 62 otherwise; selected wins
  // over hot.
  painter->fillRect(r, LightenFace(selected ? 176 : hot ? 200 : 117));
  const QColor edge = LightenFace(160);
  // Each tab draws its right edge, which also serves as the left edge of the next; only the first
  // and the selected tab need their own. An option of another type counts as not first.
  const bool first = tab != nullptr && (tab->position == QStyleOptionTab::Beginning ||
                                        tab->position == QStyleOptionTab::OnlyOneTab);
  if (first || selected) PixelLine(painter, r.left(), r.top(), r.left(), r.bottom(), edge);
  PixelLine(painter, r.right(), r.top(), r.right(), r.bottom(), edge);
  PixelLine(painter, r.left(), r.top(), r.right(), r.top(), edge);
}

void TDarkStyle::DrawHeaderSection(const QStyleOption* option, QPainter* painter) const {
  const QRect r = option->rect;
  const int k = (option->state & State_MouseOver) != 0 ? 166 : 116;
  // The gradient falls by 8 points from top to bottom: grey 66 to 61 at rest.
  QLinearGradient gradient(r.topLeft(), r.bottomLeft());
  gradient.setColorAt(0, LightenFace(k + 8));
  gradient.setColorAt(1, LightenFace(k));
  painter->fillRect(r, gradient);
  // The last two columns, a lighter line beside a darker one, form the divider between sections.
  // The top and bottom lines follow and cover their ends.
  PixelLine(painter, r.right(), r.top(), r.right(), r.bottom(), LightenFace(104));
  PixelLine(painter, r.right() - 1, r.top(), r.right() - 1, r.bottom(), LightenFace(158));
  PixelLine(painter, r.left(), r.top(), r.right(), r.top(), LightenFace(164));
  PixelLine(painter, r.left(), r.bottom(), r.right(), r.bottom(), DarkenFace(140));
}

void TDarkStyle::DrawMenuItem(const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (item == nullptr) return;
  const QRect r = option->rect;
  const bool enabled = (option->state & State_Enabled) != 0;
  const QColor surface = Q(IsComboList(widget) ? kButtonFace : dark::kMenu);
  // Pen, font and render hints change below, so both ways out have to restore the painter.
  painter->save();
  if (item->menuItemType == QStyleOptionMenuItem::Separator) {
    painter->fillRect(r, surface);
    const int y = r.top() + r.height() / 2;
    PixelLine(painter, r.left(), y, r.right(), y, Q(dark::kMenuSeparator));
    painter->restore();
    return;
  }
  const bool selected = enabled && (option->state & State_Selected) != 0;
  painter->fillRect(r, selected ? Q(dark::kHighlight) : surface);

  const QRect checkRect = MenuCheckRect(item, r);
  const bool checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
  if (!item->icon.isNull()) {
    const int size = pixelMetric(PM_SmallIconSize, option, nullptr);
    const QPixmap pixmap = item->icon.pixmap(QSize(size, size), Ratio(painter),
                                             enabled ? QIcon::Normal : QIcon::Disabled);
    // The icon is centred in the check column, so icons and check marks line up whatever the
    // column's width.
    const QRect iconRect(checkRect.left() + (checkRect.width() - size) / 2,
                         r.top() + (r.height() - size) / 2, size, size);
    if (checked) {
      RoundOutline(painter, iconRect.adjusted(-2, -2, 2, 2), 6, Q(dark::kMenu),
                   Q(dark::kMenuCheckBackground));
    }
    painter->drawPixmap(iconRect, pixmap);
  } else if (checked) {
    // The check background, then the check mark; a radio item shows the
    // same mark.
    RoundOutline(painter, checkRect.adjusted(1, 1, -1, -1), 6, Q(dark::kMenu),
                 Q(dark::kMenuCheckBackground));
    DrawMenuCheckMark(painter, QRectF(checkRect).adjusted(4, 3, -4, -3));
  }

  const QColor textColor = Q(enabled ? dark::kText : dark::kGrayText);
  painter->setPen(textColor);
  painter->setFont(item->font);
  const int textLeft = checkRect.right() + kMenuTextGap;
  QRect textRect(textLeft, r.top(), r.right() - textLeft - kMenuArrowSpace, r.height());
  QString text = item->text;
  const int tab = text.indexOf('\t');
  const int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
  // Caption and shortcut share one string, split at the tab, and one rectangle, the first
  // left-aligned and the second right-aligned. They stay apart only because sizeFromContents asked
  // for the gap.
  if (tab >= 0) {
    painter->drawText(textRect, flags | Qt::AlignRight, text.mid(tab + 1));
    text = text.left(tab);
  }
  painter->drawText(textRect, flags | Qt::AlignLeft, text);

  if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
    // Ten pixels from the right edge is the middle of the space kept for the arrow.
    const int cx = r.right() - 10;
    const int cy = r.top() + r.height() / 2;
    QPainterPath arrow;
    arrow.moveTo(cx - 2, cy - 4);
    arrow.lineTo(cx + 2, cy);
    arrow.lineTo(cx - 2, cy + 4);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(Q(dark::kMenuArrow), 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(arrow);
  }
  painter->restore();
}

bool TDarkStyle::DrawFrame(const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
  const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
  const bool listBox = qobject_cast<const QListView*>(widget) != nullptr;
  // False hands the frame to the base style; that covers other widgets, a null widget and frames
  // without a shape.
  if (frame == nullptr || frame->frameShape == QFrame::NoFrame ||
      !(listBox || IsFramedScrollBox(widget))) {
    return false;
  }
  const QRect r = option->rect;
  painter->save();
  if (listBox) {
    // A list box has no border: it shows only its window colour, items or
    // not.
    painter->fillRect(r, Q(dark::kWindow));
  } else {
    // The scroll box's border: an outer line in the shadow colour, the rest
    // of the edge in the highlight colour; the content is left alone.
    const int width = pixelMetric(PM_DefaultFrameWidth, option, widget);
    // The clip is the ring between the outer and inner rectangles, so the fill cannot reach the
    // content.
    painter->setClipRegion(
        QRegion(r).subtracted(QRegion(r.adjusted(width, width, -width, -width))));
    painter->fillRect(r, Q(dark::kButtonHighlight));
    painter->setPen(QPen(Q(dark::kButtonShadow), 0));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(r.adjusted(0, 0, -1, -1));
  }
  painter->restore();
  return true;
}

void TDarkStyle::DrawSliderChannel(const QStyleOptionComplex* option, QPainter* painter,
                                   const QWidget* widget) const {
  const QRect channel = subControlRect(CC_Slider, option, SC_SliderGroove, widget);
  if (channel.isEmpty()) return;
  RoundOutline(painter, channel, 6, Q(dark::kButtonShadow), Q(kButtonFace));
}

void TDarkStyle::DrawSpinButton(const QRect& half, bool up, bool enabled, QPainter* painter) const {
  if (half.isEmpty()) return;
  painter->save();
  painter->fillRect(half, Q(kButtonFace));
  RoundOutline(painter, half, 4, QColor(38, 38, 38));
  RoundOutline(painter, half.adjusted(1, 1, -1, -1), 4, QColor(92, 92, 92));
  int h = 0, b = 0;
  // A 16 × 10 button gives a = 8 and d = 5, so an arrow 4 rows high on a base of 7.
  SpinArrowSize(half.width() / 2, half.height() / 2, h, b);
  const QColor color = Q(enabled ? dark::kText : dark::kGrayText);
  const int cx = half.left() + half.width() / 2;
  const int top = half.top() + (half.height() - h) / 2;
  for (int row = 0; row < h; ++row) {
    // Row 0 is the apex for an up arrow, the base for a down arrow.
    const int fromApex = up ? row : h - 1 - row;
    // The width grows by two a row from the apex: 1, 3, 5, 7 for an up arrow of 4 rows, the
    // reverse for a down arrow. Odd widths keep each row centred on cx.
    const int width = std::max(1, b - 2 * (h - 1 - fromApex));
    painter->fillRect(cx - width / 2, top + row, width, 1, color);
  }
  painter->restore();
}

void TDarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
  switch (element) {
    case PE_IndicatorCheckBox:
      DrawIndicator(false, option, painter);
      return;
    case PE_IndicatorRadioButton:
      DrawIndicator(true, option, painter);
      return;
    case PE_FrameGroupBox:
      RoundOutline(painter, option->rect, 10, Q(dark::kButtonHighlight));
      return;
    case PE_FrameTabWidget:
      painter->save();
      painter->setPen(QPen(LightenFace(160), 0));
      painter->setBrush(Q(kButtonFace));
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    case PE_PanelButtonTool:
      DrawToolPanel(option, painter);
      return;
    case PE_PanelMenu:
    case PE_FrameMenu:
      painter->fillRect(option->rect, Q(IsComboList(widget) ? kButtonFace : dark::kMenu));
      return;
    default:
      QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

void TDarkStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  // A return means the element is done; a break goes on to the base style at the end.
  switch (element) {
    case CE_MenuItem:
      DrawMenuItem(option, painter, widget);
      return;
    case CE_MenuEmptyArea:
      painter->fillRect(option->rect, Q(dark::kMenu));
      return;
    case CE_TabBarTabShape:
      DrawTabShape(option, painter);
      return;
    case CE_HeaderSection:
      DrawHeaderSection(option, painter);
      return;
    case CE_SizeGrip:
      for (const QRect& square : SizeGripSquares(option->rect)) {
        painter->fillRect(square, Q(dark::kGrayText));
      }
      return;
    case CE_ShapedFrame:
      if (DrawFrame(option, painter, widget)) return;
      break;
    case CE_MenuBarEmptyArea:
      painter->fillRect(option->rect, Q(dark::kMenu));
      DrawMenuBarLine(option->rect, painter);
      return;
    case CE_MenuBarItem:
      if (const auto* given = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        // The base look on the dark menu background, then the line.
        QStyleOptionMenuItem item = *given;
        item.palette.setColor(QPalette::Window, Q(dark::kMenu));
        QProxyStyle::drawControl(element, &item, painter, widget);
        DrawMenuBarLine(option->rect, painter);
        return;
      }
      break;
    default:
      break;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void TDarkStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
  if (control == CC_Slider && (option->subControls & SC_SliderGroove) != 0) {
    // The channel is ours; the base draws the ticks and the thumb over it.
    DrawSliderChannel(option, painter, widget);
    if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      // Without the groove bit cleared the base style would paint its own groove over the channel.
      // An option that is not a slider's goes to the base style unchanged.
      QStyleOptionSlider rest = *slider;
      rest.subControls &= ~SC_SliderGroove;
      QProxyStyle::drawComplexControl(control, &rest, painter, widget);
      return;
    }
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
  // The base style has painted the whole spin box by now, and the two buttons go over its own;
  // painted earlier they would be covered.
  if (control != CC_SpinBox) return;
  const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
  if (spin == nullptr || spin->buttonSymbols == QAbstractSpinBox::NoButtons) return;
  const bool enabled = (option->state & State_Enabled) != 0;
  DrawSpinButton(subControlRect(CC_SpinBox, option, SC_SpinBoxUp, widget), true, enabled, painter);
  DrawSpinButton(subControlRect(CC_SpinBox, option, SC_SpinBoxDown, widget), false, enabled,
                 painter);
}

}  // namespace orvelle
