#pragma once

// Internal to html/paint/qt.

#include <QColor>

#include "html/css/web_color.h"

namespace orvelle {

inline QColor ToQColor(const TVellumWebColor& c) {
  return QColor(c.Red, c.Green, c.Blue, c.Alpha);
}

}  // namespace orvelle
