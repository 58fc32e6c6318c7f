#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QPointF>
#include <QWidget>

namespace orvelle::testing {

// The pointer entering Widget (at 10, 10) and leaving it, as events sent
// straight to it: the offscreen platform moves no real pointer.
inline void SendEnter(QWidget* widget) {
  const QPointF pos(10, 10);
  QEnterEvent event(pos, pos, widget->mapToGlobal(pos));
  QApplication::sendEvent(widget, &event);
}

inline void SendLeave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(widget, &event);
}

}  // namespace orvelle::testing
