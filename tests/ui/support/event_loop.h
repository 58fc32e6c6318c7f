#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace orvelle::testing {

// Runs the Qt event loop until Done answers true or LimitMs (real time) has
// passed; answers Done's last answer.
inline bool SpinUntil(const std::function<bool()>& done, int limitMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Runs the event loop for about Ms milliseconds.
inline void SpinFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  SpinUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

}  // namespace orvelle::testing
