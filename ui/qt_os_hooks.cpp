/*
 * Fills the hooks behind TOSUtil with answers from Qt: the window colour is fixed at installation,
 * while the colour scheme and the small icon size are asked anew at each call.
 */
#include "ui/qt_os_hooks.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleHints>

#include "core/os_util.h"
#include "ui/theme/color_math.h"

namespace orvelle {

void InstallQtOSUtilHooks() {
  TOSUtilHooks hooks;
  const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
  const TRGBColor windowColor = ToRGBColor(window);
  // Captured by value, so a palette set later does not change the answer.
  hooks.WindowColor = [windowColor] { return windowColor; };
  hooks.SystemDarkTheme = []() -> std::optional<bool> {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
      case Qt::ColorScheme::Dark:
        return true;
      case Qt::ColorScheme::Light:
        return false;
      default:
        break;
    }
#endif
    // Reached for an unknown scheme, and at each call when built with Qt before 6.5.
    return std::nullopt;
  };
  hooks.SmallIconSize = [] {
    const int size = QApplication::style() != nullptr
                         ? QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize)
                         : 16;
    return std::make_pair(size, size);
  };
  SetOSUtilHooks(std::move(hooks));
}

void RemoveQtOSUtilHooks() {
  SetOSUtilHooks(TOSUtilHooks{});
}

}  // namespace orvelle
