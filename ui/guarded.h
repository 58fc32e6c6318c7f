#pragma once

#include <QApplication>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "security/runtime/dispatcher.h"

namespace orvelle {

// Qt does not catch exceptions: one that leaves a slot, an event handler or
// a timer tick ends the program. Every such entry point of the window layer
// runs its body through Guarded, which hands whatever escapes to the
// runtime's HandleApplicationException.
template <class F>
void Guarded(F&& fn) noexcept {
  try {
    std::forward<F>(fn)();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

// Fn with Args when it takes them, else with none.
template <class F, class... Args>
void CallWithWantedArguments(F& fn, Args&&... args) {
  if constexpr (std::is_invocable_v<F&, Args...>) {
    fn(std::forward<Args>(args)...);
  } else {
    fn();
  }
}

// A callable for QObject::connect and timers that runs Fn guarded, with the
// signal's arguments when Fn takes them, else with none (a signal may pass
// more than the slot wants, such as QTimer's private tag).
template <class F>
auto GuardedSlot(F fn) {
  return [fn = std::move(fn)](auto&&... args) mutable {
    Guarded([&] { CallWithWantedArguments(fn, std::forward<decltype(args)>(args)...); });
  };
}

// The application's exception handler on Qt: the exception's message in an
// error box with the caption "Orvelle" (through the installed prompts),
// shown on the GUI thread. While such a box is open, further reports go to
// standard error only, so a failing timer cannot stack boxes. EAbort is
// dropped unreported.
void InstallQtExceptionHandler();
// Back to the runtime's default (standard error).
void RemoveQtExceptionHandler();
// The text shown for an exception: its message, or a generic text.
std::string ApplicationExceptionText(std::exception_ptr e);

// The application object of the program and the window tests: events whose
// handler lets an exception escape are reported like the rest, the last line
// of defence behind Guarded.
class TGuardedApplication : public QApplication {
 public:
  TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace orvelle
