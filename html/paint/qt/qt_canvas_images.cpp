// Images and masks of the Qt canvas.

#include "html/paint/qt/qt_canvas.h"

namespace orvelle {

TVellumImageHandle TVellumQtCanvas::LoadImageFromFile(const std::string&) {
  return 0;
}

TVellumImageHandle TVellumQtCanvas::CreateImageFromPixels(int32_t, int32_t, const uint8_t*,
                                                          int32_t) {
  return 0;
}

void TVellumQtCanvas::FreeImage(TVellumImageHandle) {}

void TVellumQtCanvas::GetImageSize(TVellumImageHandle, float& w, float& h) {
  w = 0;
  h = 0;
}

void TVellumQtCanvas::DrawImage(TVellumImageHandle, float, float, float, float) {}

void TVellumQtCanvas::DrawImageTiled(TVellumImageHandle, float, float, float, float, float, float,
                                     float, float) {}

TVellumImageHandle TVellumQtCanvas::LoadImageFromStream(std::span<const uint8_t>) {
  return 0;
}

TVellumImageHandle TVellumQtCanvas::LoadSvg(std::string_view) {
  return 0;
}

void TVellumQtCanvas::PushMask(TVellumImageHandle, float, float, float, float) {}

void TVellumQtCanvas::PopMask() {}

}  // namespace orvelle
