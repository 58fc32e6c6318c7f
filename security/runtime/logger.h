#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace orvelle {

enum class TScLogMessageKind { lmInfo, lmWarning, lmError, lmDebug };

using TScLogHandler = std::function<void(const std::string& message)>;

// A logger with one handler per message kind; a message goes to its kind's
// handler, called under the logger's lock, so handlers never run at once.
// A kind without a handler drops its messages.
class TScLogger {
 public:
  TScLogger() = default;
  TScLogger(const TScLogger&) = delete;
  TScLogger& operator=(const TScLogger&) = delete;

  void SetHandler(TScLogMessageKind kind, TScLogHandler handler);
  void Log(TScLogMessageKind kind, const std::string& message);

 private:
  std::mutex lock_;
  TScLogHandler handlers_[4];
};

// The security layer's logger, made by StartupSecurityRuntime and freed by
// ShutdownSecurityRuntime; nullptr outside that span.
TScLogger* GetScLogger();

// The security runtime's explicit start-up and shutdown, called from main
// and from test fixtures. A second start-up while running does nothing.
void StartupSecurityRuntime();
void ShutdownSecurityRuntime();

}  // namespace orvelle
