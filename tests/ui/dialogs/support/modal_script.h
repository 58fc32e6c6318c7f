#pragma once

// Drives a modal dialog: the script runs on the dialog once it is shown
// (started before exec by a single shot that waits for the modal window).

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace orvelle::testing {

// Runs Script on the first modal window of type D once it is shown. A
// script that leaves the dialog open is followed by a reject, so a failing
// test never hangs.
template <class D>
void WhenModal(std::function<void(D&)> script) {
  auto attempt = std::make_shared<std::function<void(int)>>();
  *attempt = [script, attempt](int left) {
    auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) {
      if (left > 0) {
        QTimer::singleShot(5, [attempt, left] { (*attempt)(left - 1); });
      } else {
        ADD_FAILURE() << "no modal dialog appeared";
        *attempt = nullptr;
      }
      return;
    }
    QApplication::setActiveWindow(dialog);
    dialog->activateWindow();
    script(*dialog);
    if (dialog->isVisible()) {
      QTimer::singleShot(0, dialog, [dialog] {
        if (dialog->isVisible()) dialog->reject();
      });
    }
    *attempt = nullptr;  // ends the self-reference
  };
  QTimer::singleShot(0, [attempt] { (*attempt)(400); });
}

// Tab from the focused widget Count times; the focused widgets in order.
inline std::vector<QWidget*> TabWalk(QWidget* window, int count) {
  std::vector<QWidget*> order;
  for (int i = 0; i < count; ++i) {
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window,
                    Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
    if (std::getenv("ORVELLE_TAB_TRACE") != nullptr && order.back() != nullptr) {
      std::fprintf(stderr, "tab %d: %s '%s'\n", i, order.back()->metaObject()->className(),
                   order.back()->property("text").toString().toUtf8().constData());
    }
  }
  return order;
}

}  // namespace orvelle::testing
