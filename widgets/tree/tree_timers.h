#pragma once

// The timer seam of the tree control. A tree starts its timers by number
// (1 auto-expand, 4 auto-scroll, 5 change, 6 structure change, 7 incremental
// search); the installed service runs them and calls Fire on the UI thread.
// The program uses one QBasicTimer per (owner, number); tests install a fake
// that fires when told to.

#include <cstdint>
#include <functional>
#include <memory>

namespace orvelle {

class IArborTimerService {
 public:
  virtual ~IArborTimerService() = default;
  // Starts timer Id of Owner, or restarts it with the new interval and
  // callback; Fire runs every Interval milliseconds until the timer stops.
  virtual void Start(const void* owner, unsigned id, unsigned intervalMs,
                     std::function<void()> fire) = 0;
  // Stops the timer; answers whether it was running.
  virtual bool Stop(const void* owner, unsigned id) = 0;
  // Stops every timer of Owner (when it is destroyed).
  virtual void StopAll(const void* owner) = 0;
};

// The installed service (the Qt timers until another is set).
std::shared_ptr<IArborTimerService> GetArborTimerService();
// Installs a service; nullptr restores the Qt timers. Returns the previous.
std::shared_ptr<IArborTimerService> SetArborTimerService(
    std::shared_ptr<IArborTimerService> service);

}  // namespace orvelle
