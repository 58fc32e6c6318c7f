#pragma once

#include <functional>
#include <memory>

namespace orvelle {

// A repeating timer of the view's own thread. The view core reaches timers
// only through this interface, so tests drive them with a queue dispatcher
// and a manual clock, and the Qt widget hands in QTimer-backed ones.
class TVellumViewTimer {
 public:
  virtual ~TVellumViewTimer() = default;
  // Takes effect at the next Start.
  virtual void SetInterval(int milliseconds) = 0;
  virtual int Interval() const = 0;
  // Starts the timer; a running timer keeps running undisturbed.
  virtual void Start() = 0;
  // Stops the timer; the tick is not called again until the next Start. May
  // be called from inside the tick.
  virtual void Stop() = 0;
  virtual bool Running() const = 0;
};

// Makes a stopped timer that calls Tick on every expiry.
using TVellumViewTimerFactory =
    std::function<std::unique_ptr<TVellumViewTimer>(std::function<void()> tick)>;

// Timers of the installed main-thread dispatcher.
TVellumViewTimerFactory DispatcherTimerFactory();

}  // namespace orvelle
