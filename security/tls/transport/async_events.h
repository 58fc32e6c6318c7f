#pragma once

// Work that the security code hands to the application's main thread:
// event notifications of the TLS client and continuations of the byte pipe.
// An event runs at once on the calling thread (ecDirectly), at once on the
// main thread while the caller waits (ecSynchronous), or later, in order,
// on the main thread through the shared processor (ecAsynchronous). The
// main thread is the runtime's dispatcher seam (GetMainThreadDispatcher).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "security/runtime/dispatcher.h"
#include "security/runtime/method.h"

namespace orvelle {

enum class TScEventCallMode : uint8_t { ecAsynchronous, ecSynchronous, ecDirectly };

// One piece of work. Freeing an event that waits in the processor's queue
// takes it out first, so a freed event never runs.
class TScAsyncEvent {
 public:
  explicit TScAsyncEvent(const void* owner = nullptr) : owner_(owner) {}
  virtual ~TScAsyncEvent();
  TScAsyncEvent(const TScAsyncEvent&) = delete;
  TScAsyncEvent& operator=(const TScAsyncEvent&) = delete;

  virtual void Execute() = 0;

  TScEventCallMode CallMode() const { return callMode_; }
  // Who queued it: owners that go away free their own pending events.
  const void* Owner() const { return owner_; }
  // The method the processor's queue holds for this event: it runs the
  // event and frees it.
  TMethod DispatchMethod() { return TMethod{&RunAndFree, this}; }

 private:
  friend void DispatchAsyncEvent(std::unique_ptr<TScAsyncEvent> event, TScEventCallMode mode);
  static void RunAndFree(void* event);

  const void* owner_;
  TScEventCallMode callMode_ = TScEventCallMode::ecDirectly;
};

// An event that calls a function.
class TScExecMethodAsyncEvent final : public TScAsyncEvent {
 public:
  TScExecMethodAsyncEvent(const void* owner, std::function<void()> method)
      : TScAsyncEvent(owner), method_(std::move(method)) {}
  void Execute() override {
    if (method_) method_();
  }

 private:
  std::function<void()> method_;
};

// Runs queued methods one at a time, in queue order, on the main thread.
// Created on the main thread it drains its queue from a 10 ms dispatcher
// timer; created on another thread it owns a worker that hands each
// execution to the main thread and waits for it.
class TScAsyncEventProcessor {
 public:
  static constexpr std::chrono::milliseconds kTimerInterval{10};
  static constexpr size_t kInitialQueueCapacity = 32;

  TScAsyncEventProcessor();
  ~TScAsyncEventProcessor();
  TScAsyncEventProcessor(const TScAsyncEventProcessor&) = delete;
  TScAsyncEventProcessor& operator=(const TScAsyncEventProcessor&) = delete;

  // Appends Method unless the same method (code and data) is queued.
  void Post(const TMethod& method);
  // Takes Method out of the queue; when it is running on another thread,
  // waits for it to end (not while holding the queue's lock). From inside
  // its own execution, or on the main thread while a handed-over execution
  // waits for that thread, it returns at once (the latter also cancels the
  // pending call).
  void Remove(const TMethod& method);

  int Count() const;
  bool UsesTimer() const { return timer_ != 0; }

  // Runs the oldest entry, if any. ViaSync hands the call to the main
  // thread and waits for it.
  void ProcessOneEvent(bool viaSync);

 private:
  void OnTimer();
  void ThreadLoop();
  void ExecuteCurrent();

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<TMethod> queue_;
  TMethod current_;
  std::thread::id executingThread_;
  bool running_ = false;  // an entry has been taken and not finished
  bool hasEvents_ = false;
  bool synchronized_ = false;
  bool processing_ = false;  // re-entrancy guard of the timer handler
  bool terminated_ = false;
  std::shared_ptr<IMainThreadDispatcher> dispatcher_;
  IMainThreadDispatcher::TimerId timer_ = 0;
  std::thread handlerThread_;
};

// Creates the shared processor when there is none.
void StartAsyncEventProcessor();
// Frees the shared processor (shutdown, and between tests). Queued entries
// are dropped; events still pending are freed.
void StopAsyncEventProcessor();
// The shared processor, or null before StartAsyncEventProcessor.
TScAsyncEventProcessor* AsyncEventProcessor();

// Raises Exception "Async event processor must be started" without one.
void PostAsyncEvent(const TMethod& method);
// Nothing without a processor.
void RemoveAsyncEvent(const TMethod& method);

// Runs or queues Event by Mode; the dispatcher owns it from then on.
// ecAsynchronous needs a started processor.
void DispatchAsyncEvent(std::unique_ptr<TScAsyncEvent> event, TScEventCallMode mode);

// Frees the queued ecAsynchronous events of Owner before they run.
void FreePendingAsyncEvents(const void* owner);
// Queued ecAsynchronous events (for tests).
int PendingAsyncEventCount();

// A repeating timer on the main thread. No timer runs until OnTimer is
// assigned (SetOnTimer); Interval 0 or Enabled false stops it. An exception
// from the handler goes to the application's exception handler.
class TScTimer {
 public:
  TScTimer() = default;
  virtual ~TScTimer();
  TScTimer(const TScTimer&) = delete;
  TScTimer& operator=(const TScTimer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t value);
  void SetOnTimer(std::function<void(TScTimer& sender)> handler);
  bool Running() const { return timer_ != 0; }

 protected:
  // Calls OnTimer when enabled and assigned.
  virtual void Timer();

 private:
  void Update();

  bool enabled_ = true;
  uint32_t interval_ = 1000;
  std::function<void(TScTimer&)> onTimer_;
  std::shared_ptr<IMainThreadDispatcher> dispatcher_;
  IMainThreadDispatcher::TimerId timer_ = 0;
};

}  // namespace orvelle
