// Fonts and text of the Qt canvas.

#include <cmath>

#include "html/paint/qt/qt_canvas.h"

namespace orvelle {

TVellumFontHandle TVellumQtCanvas::CreateFont(const TVellumFontDescription&, TVellumFontMetrics&) {
  return 0;
}

void TVellumQtCanvas::DeleteFont(TVellumFontHandle) {}

float TVellumQtCanvas::MeasureText(std::string_view, TVellumFontHandle) {
  return 0;
}

void TVellumQtCanvas::DrawText(std::string_view, TVellumFontHandle, const TVellumWebColor&, float,
                               float, float, float) {}

void TVellumQtCanvas::DrawTextBaseline(std::string_view, TVellumFontHandle,
                                       const TVellumFontMetrics&, const TVellumWebColor&, float,
                                       float) {}

void TVellumQtCanvas::StrokeTextBaseline(std::string_view, TVellumFontHandle,
                                         const TVellumFontMetrics&, const TVellumWebColor&, float,
                                         float, float) {}

float TVellumQtCanvas::PtToPx(float pt) {
  return std::trunc(pt * 96 / 72);
}

}  // namespace orvelle
