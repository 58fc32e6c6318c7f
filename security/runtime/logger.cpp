/*
 * Keeps one process-wide logger, owned by LoggerSlot under LayerLock. GetScLogger takes no lock
 * and reads the atomic pointer instead. Start-up therefore publishes that pointer last, and
 * shutdown clears it before the logger is freed.
 */
#include "security/runtime/logger.h"

#include <atomic>
#include <memory>

namespace orvelle {

namespace {

std::mutex& LayerLock() {
  static std::mutex m;
  return m;
}

std::unique_ptr<TScLogger>& LoggerSlot() {
  static std::unique_ptr<TScLogger> logger;
  return logger;
}

std::atomic<TScLogger*> current{nullptr};

}  // namespace

void TScLogger::SetHandler(TScLogMessageKind kind, TScLogHandler handler) {
  std::lock_guard g(lock_);
  handlers_[static_cast<int>(kind)] = std::move(handler);
}

void TScLogger::Log(TScLogMessageKind kind, const std::string& message) {
  std::lock_guard g(lock_);
  const TScLogHandler& handler = handlers_[static_cast<int>(kind)];
  // Runs under lock_, which is not recursive: a handler must not call Log or SetHandler on this
  // logger.
  if (handler) handler(message);
}

TScLogger* GetScLogger() {
  return current.load();
}

void StartupSecurityRuntime() {
  std::lock_guard g(LayerLock());
  if (LoggerSlot()) return;
  LoggerSlot() = std::make_unique<TScLogger>();
  current = LoggerSlot().get();
}

void ShutdownSecurityRuntime() {
  // Declared outside the block so the logger is destroyed after LayerLock is released.
  std::unique_ptr<TScLogger> old;
  {
    std::lock_guard g(LayerLock());
    current = nullptr;
    old = std::move(LoggerSlot());
  }
}

}  // namespace orvelle
