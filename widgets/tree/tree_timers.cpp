/*
 * Runs repeating callbacks on Qt timers and holds the process-wide slot that hands out the current
 * timer service. Start files the callback in the receiver's map; Qt then calls timerEvent, which
 * finds the entry by its timer id and runs it. The receiver is made by the first Start, so before
 * that Stop and StopAll have nothing to do.
 */
#include "widgets/tree/tree_timers.h"

#include <QBasicTimer>
#include <QObject>
#include <QTimerEvent>
#include <map>
#include <memory>
#include <utility>

#include "security/runtime/installed_service.h"

namespace orvelle {
namespace {

// One QBasicTimer per (owner, id), delivered through one receiver object.
class QtTimerService final : public IArborTimerService {
 public:
  void Start(const void* owner, unsigned id, unsigned intervalMs,
             std::function<void()> fire) override {
    Receiver& r = EnsureReceiver();
    // An existing entry is reused, and QBasicTimer::start stops a timer that is still running, so
    // a key has one timer at most.
    Entry& e = r.entries[{owner, id}];
    e.fire = std::move(fire);
    e.timer.start(static_cast<int>(intervalMs), &r);
  }

  bool Stop(const void* owner, unsigned id) override {
    if (!receiver_) return false;
    auto it = receiver_->entries.find({owner, id});
    // A stopped entry stays in the map until StopAll, so its presence alone does not mean that it
    // runs.
    if (it == receiver_->entries.end() || !it->second.timer.isActive()) return false;
    it->second.timer.stop();
    return true;
  }

  void StopAll(const void* owner) override {
    if (!receiver_) return;
    auto& entries = receiver_->entries;
    // Keys sort by owner first and 0 is the lowest id, so this lands on the owner's first entry.
    for (auto it = entries.lower_bound({owner, 0});
         it != entries.end() && it->first.first == owner;) {
      it->second.timer.stop();
      it = entries.erase(it);
    }
  }

 private:
  struct Entry {
    QBasicTimer timer;
    std::function<void()> fire;
  };
  class Receiver : public QObject {
   public:
    std::map<std::pair<const void*, unsigned>, Entry> entries;

   protected:
    void timerEvent(QTimerEvent* event) override {
      for (auto& [key, entry] : entries) {
        if (entry.timer.timerId() == event->timerId()) {
          // The callback may stop or restart timers; call a copy.
          std::function<void()> fire = entry.fire;
          if (fire) fire();
          // The callback may have erased entries through StopAll, so the loop must not go on with
          // its iterator.
          return;
        }
      }
    }
  };

  Receiver& EnsureReceiver() {
    if (!receiver_) receiver_ = std::make_unique<Receiver>();
    return *receiver_;
  }

  std::unique_ptr<Receiver> receiver_;
};

TInstalledService<IArborTimerService, QtTimerService>& Slot() {
  static TInstalledService<IArborTimerService, QtTimerService> slot;
  return slot;
}

}  // namespace

std::shared_ptr<IArborTimerService> GetArborTimerService() {
  return Slot().Get();
}

std::shared_ptr<IArborTimerService> SetArborTimerService(
    std::shared_ptr<IArborTimerService> service) {
  return Slot().Set(std::move(service));
}

}  // namespace orvelle
