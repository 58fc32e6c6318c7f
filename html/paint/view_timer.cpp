/*
 * Runs the view's timers on the main-thread dispatcher. Start registers a callback and keeps the
 * dispatcher, Stop cancels by id and lets it go, and destruction stops as well. A non-zero id
 * marks the timer as running.
 */
#include "html/paint/view_timer.h"

#include <chrono>

#include "security/runtime/dispatcher.h"

namespace orvelle {

namespace {

class TDispatcherTimer final : public TVellumViewTimer {
 public:
  explicit TDispatcherTimer(std::function<void()> tick) : tick_(std::move(tick)) {}
  ~TDispatcherTimer() override { Stop(); }
  TDispatcherTimer(const TDispatcherTimer&) = delete;
  TDispatcherTimer& operator=(const TDispatcherTimer&) = delete;

  void SetInterval(int milliseconds) override { interval_ = milliseconds > 0 ? milliseconds : 1; }
  int Interval() const override { return interval_; }
  void Start() override {
    if (id_ != 0) return;
    // The dispatcher that started the timer is the one that stops it, even
    // when another has been installed since.
    dispatcher_ = GetMainThreadDispatcher();
    id_ = dispatcher_->StartTimer(std::chrono::milliseconds(interval_), [this] {
      // A callback delivered after Stop finds id_ at 0 and does nothing; an empty tick_ is skipped
      // because calling it would throw.
      if (id_ != 0 && tick_) tick_();
    });
  }
  void Stop() override {
    if (id_ == 0) return;
    const auto id = id_;
    // Cleared before StopTimer, so anything that re-enters during that call already sees a stopped
    // timer.
    id_ = 0;
    dispatcher_->StopTimer(id);
    dispatcher_.reset();
  }
  bool Running() const override { return id_ != 0; }

 private:
  std::function<void()> tick_;
  int interval_ = 1000;
  IMainThreadDispatcher::TimerId id_ = 0;
  std::shared_ptr<IMainThreadDispatcher> dispatcher_;
};

}  // namespace

TVellumViewTimerFactory DispatcherTimerFactory() {
  return [](std::function<void()> tick) -> std::unique_ptr<TVellumViewTimer> {
    return std::make_unique<TDispatcherTimer>(std::move(tick));
  };
}

}  // namespace orvelle
