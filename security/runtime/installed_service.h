#pragma once

// Process-wide services that tests and the application replace at run time
// (clock, name resolver, main-thread dispatcher, random generator, settings,
// database).

#include <memory>
#include <mutex>
#include <utility>

namespace orvelle {

// One installed service: the single form in which the process keeps a
// replaceable service (clock, name resolver, main-thread dispatcher, random
// generator, settings, database). Meant as a function-local static, so
// nothing depends on initialisation order; all calls are thread-safe.
//
// Get makes the Default on first use (and again after Set(nullptr));
// Current never makes one; Set installs another (nullptr: none) and returns
// the previous one, which the caller releases outside the lock.
template <class Interface, class Default>
class TInstalledService {
 public:
  TInstalledService() = default;
  // Starts with Initial installed.
  explicit TInstalledService(std::shared_ptr<Interface> initial) : slot_(std::move(initial)) {}
  TInstalledService(const TInstalledService&) = delete;
  TInstalledService& operator=(const TInstalledService&) = delete;

  std::shared_ptr<Interface> Get() {
    std::lock_guard g(lock_);
    if (!slot_) slot_ = std::make_shared<Default>();
    return slot_;
  }

  std::shared_ptr<Interface> Current() {
    std::lock_guard g(lock_);
    return slot_;
  }

  std::shared_ptr<Interface> Set(std::shared_ptr<Interface> value) {
    std::lock_guard g(lock_);
    auto previous = std::move(slot_);
    slot_ = std::move(value);
    return previous;
  }

 private:
  std::mutex lock_;
  std::shared_ptr<Interface> slot_;
};

// Installs a service through Install for the lifetime of the object, then
// restores the previous one.
template <class Interface, std::shared_ptr<Interface> (*Install)(std::shared_ptr<Interface>)>
class TScopedService {
 public:
  explicit TScopedService(std::shared_ptr<Interface> service)
      : previous_(Install(std::move(service))) {}
  ~TScopedService() { Install(std::move(previous_)); }
  TScopedService(const TScopedService&) = delete;
  TScopedService& operator=(const TScopedService&) = delete;

 private:
  std::shared_ptr<Interface> previous_;
};

}  // namespace orvelle
