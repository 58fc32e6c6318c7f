/*
 * Runs events directly, through SynchronizeMethod, or later from a queue. A queued event is owned
 * by the pending list, while the shared processor holds only its method; the run takes the event
 * off the list and frees it. A processor created on the main thread drains its queue from a timer,
 * and one created elsewhere uses its own thread, which hands each execution to the main thread and
 * waits. StartAsyncEventProcessor must come before an asynchronous dispatch, which throws
 * otherwise. TScTimer is independent of the queue and calls its handler from a dispatcher timer.
 */
#include "security/tls/transport/async_events.h"

#include <algorithm>

#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

struct TProcessorSlot {
  std::mutex creation;
  std::unique_ptr<TScAsyncEventProcessor> processor;
};

TProcessorSlot& Slot() {
  static TProcessorSlot slot;
  return slot;
}

// Events queued in ecAsynchronous mode and not yet run; they own the
// events until the dispatch runs or an owner frees them.
struct TPendingEvents {
  std::mutex lock;
  std::vector<std::unique_ptr<TScAsyncEvent>> events;
};

TPendingEvents& Pending() {
  static TPendingEvents pending;
  return pending;
}

// Whoever gets the event owns it, and null means another path took it first, so it is not freed
// twice. The event is returned rather than destroyed here because its destructor calls into the
// processor, which should not happen under this lock.
std::unique_ptr<TScAsyncEvent> TakePending(const TScAsyncEvent* event) {
  auto& p = Pending();
  std::lock_guard guard(p.lock);
  auto it = std::find_if(p.events.begin(), p.events.end(),
                         [event](const auto& e) { return e.get() == event; });
  if (it == p.events.end()) return nullptr;
  auto owned = std::move(*it);
  p.events.erase(it);
  return owned;
}

// What an execution that escapes its method does: EAbort is dropped, the
// rest goes to the application's handler.
void ReportEventException(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const EAbort&) {
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

// One execution handed to the main thread. The worker waits for Done; a
// processor that goes away abandons it, and a late run then does nothing.
struct TSyncCall {
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;
};

}  // namespace

// --- events ------------------------------------------------------------------

TScAsyncEvent::~TScAsyncEvent() {
  // Drops a queue entry that would still call this event. The other modes never queue one.
  if (callMode_ == TScEventCallMode::ecAsynchronous) RemoveAsyncEvent(DispatchMethod());
}

void TScAsyncEvent::RunAndFree(void* event) {
  auto* e = static_cast<TScAsyncEvent*>(event);
  // A guard object frees the event even when Execute throws.
  struct TFree {
    TScAsyncEvent* event;
    // Only the pointer is compared: an owner that took the event out of
    // the pending list frees it itself, after this run has ended.
    ~TFree() { TakePending(event).reset(); }
  } free{e};
  e->Execute();
}

// --- processor ---------------------------------------------------------------

TScAsyncEventProcessor::TScAsyncEventProcessor() : dispatcher_(GetMainThreadDispatcher()) {
  queue_.reserve(kInitialQueueCapacity);
  if (dispatcher_->IsMainThread()) {
    timer_ = dispatcher_->StartTimer(kTimerInterval, [this] { OnTimer(); });
  } else {
    handlerThread_ = std::thread([this] { ThreadLoop(); });
  }
}

TScAsyncEventProcessor::~TScAsyncEventProcessor() {
  if (timer_ != 0) dispatcher_->StopTimer(timer_);
  {
    std::lock_guard guard(lock_);
    terminated_ = true;
  }
  // The flag was set under lock_, so the worker cannot miss it between its test and its wait. A
  // worker waiting for the main thread is not woken by this and finds the flag on its next 50 ms
  // check.
  changed_.notify_all();
  if (handlerThread_.joinable()) handlerThread_.join();
}

void TScAsyncEventProcessor::Post(const TMethod& method) {
  {
    std::lock_guard guard(lock_);
    // A method posted twice before it runs is run once. A running method has already left the
    // queue, so it can be queued again.
    if (std::find(queue_.begin(), queue_.end(), method) != queue_.end()) return;
    queue_.push_back(method);
    hasEvents_ = true;
  }
  changed_.notify_all();
}

void TScAsyncEventProcessor::Remove(const TMethod& method) {
  std::unique_lock lock(lock_);
  if (auto it = std::find(queue_.begin(), queue_.end(), method); it != queue_.end()) {
    queue_.erase(it);
  }
  if (!running_ || !(current_ == method)) return;
  if (synchronized_ && dispatcher_->IsMainThread()) {
    // The main thread cannot wait for itself: the handed-over execution
    // has not started (or is this very call), so it is cancelled instead.
    current_ = TMethod{};
    return;
  }
  // An execution that removes its own method would otherwise wait for itself forever.
  if (executingThread_ == std::this_thread::get_id()) return;
  // Other callers wait until this run is over, so that they can then destroy what the method uses.
  changed_.wait(lock, [&] { return !running_ || !(current_ == method); });
}

int TScAsyncEventProcessor::Count() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(queue_.size());
}

void TScAsyncEventProcessor::ExecuteCurrent() {
  TMethod method;
  {
    std::lock_guard guard(lock_);
    executingThread_ = std::this_thread::get_id();
    method = current_;  // read now: a removal may have cleared it
  }
  // Empty when Remove cancelled the execution after it was taken from the queue.
  if (method) method();
}

void TScAsyncEventProcessor::ProcessOneEvent(bool viaSync) {
  {
    std::lock_guard guard(lock_);
    if (queue_.empty()) {
      // Cleared only here, under the lock Post sets it with. The worker thus makes one extra pass
      // over an empty queue before it sleeps, and no post is lost.
      hasEvents_ = false;
      return;
    }
    current_ = queue_.front();
    queue_.erase(queue_.begin());
    // No thread runs it yet. An id left from the previous run could let Remove return without
    // waiting.
    executingThread_ = std::thread::id();
    running_ = true;
  }
  try {
    if (viaSync) {
      auto call = std::make_shared<TSyncCall>();
      {
        std::lock_guard guard(lock_);
        synchronized_ = true;
      }
      // The lambda shares ownership of call, so a late run can still read abandoned when the
      // processor is gone. It must test that before it touches this.
      dispatcher_->Post([this, call] {
        // Held for the whole execution, so the worker cannot return from its wait and abandon a
        // call that is halfway through.
        std::lock_guard callGuard(call->lock);
        if (call->abandoned) return;
        try {
          ExecuteCurrent();
        } catch (...) {
          ReportEventException(std::current_exception());
        }
        call->done = true;
        call->cv.notify_all();
      });
      // Waits for the main thread, or gives up when the processor goes.
      std::unique_lock callLock(call->lock);
      while (!call->done) {
        // Termination is signalled on changed_, not on this condition variable, hence the wait in
        // short steps.
        call->cv.wait_for(callLock, std::chrono::milliseconds(50));
        std::lock_guard guard(lock_);
        if (terminated_) {
          call->abandoned = true;
          break;
        }
      }
    } else {
      ExecuteCurrent();
    }
  } catch (...) {
    ReportEventException(std::current_exception());
  }
  {
    std::lock_guard guard(lock_);
    // Cleared under the lock and then announced, which releases threads waiting in Remove.
    current_ = TMethod{};
    executingThread_ = std::thread::id();
    running_ = false;
  }
  changed_.notify_all();
}

void TScAsyncEventProcessor::OnTimer() {
  // An event that pumps messages can let the timer fire again inside the loop below; the nested
  // tick leaves the queue to the outer one.
  if (processing_) return;
  processing_ = true;
  // One tick drains the queue, entries queued meanwhile included.
  while (Count() >= 1) ProcessOneEvent(false);
  processing_ = false;
}

void TScAsyncEventProcessor::ThreadLoop() {
  while (true) {
    {
      std::unique_lock lock(lock_);
      changed_.wait(lock, [&] { return hasEvents_ || terminated_; });
      if (terminated_) return;
    }
    ProcessOneEvent(true);
  }
}

// --- the shared processor ----------------------------------------------------

void StartAsyncEventProcessor() {
  auto& slot = Slot();
  std::lock_guard guard(slot.creation);
  if (!slot.processor) slot.processor = std::make_unique<TScAsyncEventProcessor>();
}

void StopAsyncEventProcessor() {
  std::unique_ptr<TScAsyncEventProcessor> processor;
  {
    auto& slot = Slot();
    std::lock_guard guard(slot.creation);
    // Moved out so that the slot's lock is free while the worker is joined; an event still running
    // may need it to post or remove.
    processor = std::move(slot.processor);
  }
  // The processor goes before the pending events, so none of its runs can meet a freed event. The
  // events themselves die at the end of the function, outside the list's lock.
  processor.reset();
  std::vector<std::unique_ptr<TScAsyncEvent>> events;
  {
    auto& p = Pending();
    std::lock_guard guard(p.lock);
    events = std::move(p.events);
  }
}

TScAsyncEventProcessor* AsyncEventProcessor() {
  auto& slot = Slot();
  std::lock_guard guard(slot.creation);
  return slot.processor.get();
}

void PostAsyncEvent(const TMethod& method) {
  TScAsyncEventProcessor* processor = AsyncEventProcessor();
  if (processor == nullptr) throw Exception(sc_messages::kAsyncEventProcessorNotStarted);
  processor->Post(method);
}

void RemoveAsyncEvent(const TMethod& method) {
  if (TScAsyncEventProcessor* processor = AsyncEventProcessor()) processor->Remove(method);
}

void DispatchAsyncEvent(std::unique_ptr<TScAsyncEvent> event, TScEventCallMode mode) {
  if (!event) return;
  // The destructor reads this mode to decide whether a queue entry has to be removed.
  event->callMode_ = mode;
  switch (mode) {
    case TScEventCallMode::ecDirectly:
      event->Execute();
      return;
    case TScEventCallMode::ecSynchronous:
      SynchronizeMethod([&] { event->Execute(); });
      return;
    case TScEventCallMode::ecAsynchronous:
      break;
  }
  const TMethod method = event->DispatchMethod();
  TScAsyncEvent* raw = event.get();
  {
    auto& p = Pending();
    std::lock_guard guard(p.lock);
    // Listed before it is posted, because the processor may run it at once and RunAndFree must
    // find it here to free it.
    p.events.push_back(std::move(event));
  }
  try {
    PostAsyncEvent(method);
  } catch (...) {
    // The event was not queued, so it is freed here. After a successful post raw must not be used,
    // since the event may already have run and gone.
    TakePending(raw).reset();
    throw;
  }
}

void FreePendingAsyncEvents(const void* owner) {
  // Collected first and destroyed without the list's lock. RemoveAsyncEvent may wait for a running
  // event, and that event needs the same lock to finish.
  std::vector<std::unique_ptr<TScAsyncEvent>> mine;
  {
    auto& p = Pending();
    std::lock_guard guard(p.lock);
    for (auto it = p.events.begin(); it != p.events.end();) {
      if ((*it)->Owner() == owner) {
        mine.push_back(std::move(*it));
        it = p.events.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Out of the queue (or finished, when running) before any part of the
  // event is destroyed.
  for (auto& e : mine) {
    RemoveAsyncEvent(e->DispatchMethod());
    e.reset();
  }
}

int PendingAsyncEventCount() {
  auto& p = Pending();
  std::lock_guard guard(p.lock);
  return static_cast<int>(p.events.size());
}

// --- timer -------------------------------------------------------------------

TScTimer::~TScTimer() {
  // Stops the dispatcher timer, whose callback holds a pointer to this object.
  SetEnabled(false);
}

void TScTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Update();
}

void TScTimer::SetInterval(uint32_t value) {
  if (value == interval_) return;
  interval_ = value;
  Update();
}

void TScTimer::SetOnTimer(std::function<void(TScTimer& sender)> handler) {
  onTimer_ = std::move(handler);
  Update();
}

void TScTimer::Timer() {
  if (enabled_ && onTimer_) onTimer_(*this);
}

// Stops the old timer before starting another, so at most one is active. A change restarts the
// period: going from 1000 to 200 ms fires 200 ms after the change, however much of the old second
// had passed.
void TScTimer::Update() {
  if (timer_ != 0) {
    dispatcher_->StopTimer(timer_);
    timer_ = 0;
  }
  // Without an interval, the enabled flag and a handler the timer stays stopped, so the setters
  // can be called in any order.
  if (interval_ == 0 || !enabled_ || !onTimer_) return;
  if (!dispatcher_) dispatcher_ = GetMainThreadDispatcher();
  timer_ = dispatcher_->StartTimer(std::chrono::milliseconds(interval_), [this] {
    // Sends a handler's exception to the application instead of letting it escape into the
    // dispatcher.
    try {
      Timer();
    } catch (...) {
      HandleApplicationException(std::current_exception());
    }
  });
}

}  // namespace orvelle
