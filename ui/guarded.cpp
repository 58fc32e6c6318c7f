/*
 * Brings exceptions that escape from window code before the user. The handler registered with the
 * runtime turns the exception into text and picks a route by thread: directly to the box on the
 * application's thread, as a queued call from another thread, to standard error when no
 * application object exists. TGuardedApplication feeds the same path from event delivery.
 */
#include "ui/guarded.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

#include "security/runtime/exceptions.h"
#include "ui/prompts.h"

namespace orvelle {
namespace {

constexpr const char* kCaption = "Orvelle";

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void ShowOnGuiThread(const std::string& message) {
  // GUI thread only, so a plain flag is enough.
  static bool boxOpen = false;
  if (boxOpen) {
    std::fprintf(stderr, "Orvelle: %s\n", message.c_str());
    std::fflush(stderr);
    return;
  }
  boxOpen = true;
  try {
    GetPrompts()->Message(QApplication::activeWindow(), message, kCaption, TPromptIcon::piError);
  } catch (...) {
    std::fprintf(stderr, "Orvelle: %s\n", message.c_str());
  }
  // Reached after a failed box too, since the catch above swallows everything; a flag left set
  // would send all later errors to standard error.
  boxOpen = false;
}

void QtExceptionHandler(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const EAbort&) {
    return;
  } catch (...) {
  }
  std::string message = ApplicationExceptionText(e);
  if (OnGuiThread()) {
    ShowOnGuiThread(message);
    return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    std::fprintf(stderr, "Orvelle: %s\n", message.c_str());
    return;
  }
  // The text moves into the queued call, so the reporting thread goes on without waiting for the
  // box.
  QMetaObject::invokeMethod(
      app, [message = std::move(message)] { ShowOnGuiThread(message); }, Qt::QueuedConnection);
}

}  // namespace

std::string ApplicationExceptionText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "Unknown exception";
  }
}

void InstallQtExceptionHandler() {
  SetApplicationExceptionHandler(&QtExceptionHandler);
}

void RemoveQtExceptionHandler() {
  SetApplicationExceptionHandler(nullptr);
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleApplicationException(std::current_exception());
    // Tells Qt that the event was not handled.
    return false;
  }
}

}  // namespace orvelle
