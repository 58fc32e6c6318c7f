#include "widgets/tree/tree_canvas.h"

#include <QString>

namespace orvelle {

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

void TArborFont::SetStyle(TFontStyles style) {
  if (style == Style()) return;
  font_.setBold(style.contains(TFontStyle::fsBold));
  font_.setItalic(style.contains(TFontStyle::fsItalic));
  font_.setUnderline(style.contains(TFontStyle::fsUnderline));
  font_.setStrikeOut(style.contains(TFontStyle::fsStrikeOut));
  Changed();
}

void TArborFont::SetFont(const QFont& font) {
  font_ = font;
  Changed();
}

TArborCanvas::TArborCanvas() = default;
TArborCanvas::~TArborCanvas() = default;

void TArborCanvas::SetPainter(QPainter* painter) {
  painter_ = painter;
}

TSize TArborCanvas::TextExtent(std::string_view text) {
  const QFontMetrics fm(font_.Font());
  return TSize{fm.horizontalAdvance(ToQString(text)), fm.height()};
}

TRect TArborCanvas::CalcTextRect(std::string_view text, const TRect& r, uint32_t drawFormat) {
  const QFontMetrics fm(font_.Font());
  const QString s = ToQString(text);
  TRect result = r;
  if (drawFormat & DT_SINGLELINE) {
    result.Right = r.Left + fm.horizontalAdvance(s);
    result.Bottom = r.Top + fm.height();
    return result;
  }
  const int width = (drawFormat & DT_WORDBREAK) ? std::max(1, r.Width()) : 1 << 20;
  const QRect box =
      fm.boundingRect(QRect(0, 0, width, 1 << 20), DrawFormatToQtFlags(drawFormat), s);
  result.Right = r.Left + box.width();
  result.Bottom = r.Top + box.height();
  return result;
}

}  // namespace orvelle
