#include "security/runtime/dispatcher.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

std::mutex& HandlerLock() {
  static std::mutex m;
  return m;
}

TExceptionHandler& HandlerSlot() {
  static TExceptionHandler h;
  return h;
}

void RunReporting(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

std::chrono::milliseconds AtLeastOneMs(std::chrono::milliseconds d) {
  return d.count() < 1 ? std::chrono::milliseconds(1) : d;
}

}  // namespace

// A timer of either dispatcher below. Not file-local: their Impl types, which
// are members of classes of the header, hold these.
struct DispatcherTimer {
  std::chrono::milliseconds interval;
  std::chrono::steady_clock::time_point due;
  std::shared_ptr<std::function<void()>> fn;
};

void SetApplicationExceptionHandler(TExceptionHandler handler) {
  std::lock_guard g(HandlerLock());
  HandlerSlot() = std::move(handler);
}

void HandleApplicationException(std::exception_ptr e) noexcept {
  TExceptionHandler h;
  {
    std::lock_guard g(HandlerLock());
    h = HandlerSlot();
  }
  try {
    if (h) {
      h(e);
      return;
    }
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "Unhandled exception: %s\n", ex.what());
  } catch (...) {
    std::fprintf(stderr, "Unhandled exception\n");
  }
}

// ---- DirectDispatcher ----

struct DirectDispatcher::Impl {
  // Serialises everything that stands for "running on the main thread".
  std::recursive_mutex serial;

  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;
  std::map<TimerId, DispatcherTimer> timers;
  TimerId nextId = 1;
  bool stop = false;
  std::thread worker;

  void EnsureWorker() {  // m held
    if (!worker.joinable()) worker = std::thread([this] { Loop(); });
  }

  void Loop() {
    std::unique_lock lk(m);
    while (!stop) {
      if (!queue.empty()) {
        auto fn = std::move(queue.front());
        queue.pop_front();
        lk.unlock();
        {
          std::lock_guard s(serial);
          RunReporting(fn);
        }
        lk.lock();
        continue;
      }
      const auto now = std::chrono::steady_clock::now();
      auto next = std::chrono::steady_clock::time_point::max();
      TimerId dueId = 0;
      for (auto& [id, t] : timers) {
        if (t.due <= now) {
          dueId = id;
          break;
        }
        next = std::min(next, t.due);
      }
      if (dueId != 0) {
        auto& t = timers[dueId];
        t.due = now + t.interval;
        auto fn = t.fn;
        lk.unlock();
        {
          std::lock_guard s(serial);
          // Stopped while we waited for the lock: StopTimer holds `serial`
          // while it removes the entry, so checking again here is enough.
          bool alive;
          {
            std::lock_guard g(m);
            alive = timers.count(dueId) != 0;
          }
          if (alive) RunReporting(*fn);
        }
        lk.lock();
        continue;
      }
      if (next == std::chrono::steady_clock::time_point::max()) {
        cv.wait(lk);
      } else {
        cv.wait_until(lk, next);
      }
    }
  }
};

DirectDispatcher::DirectDispatcher() : impl_(std::make_unique<Impl>()) {}

DirectDispatcher::~DirectDispatcher() {
  {
    std::lock_guard g(impl_->m);
    impl_->stop = true;
  }
  impl_->cv.notify_all();
  if (impl_->worker.joinable()) impl_->worker.join();
}

void DirectDispatcher::Post(std::function<void()> fn) {
  // Notified under the lock: once the work is queued it may run and its
  // owner destroy the dispatcher, which takes the lock first.
  std::lock_guard g(impl_->m);
  impl_->queue.push_back(std::move(fn));
  impl_->EnsureWorker();
  impl_->cv.notify_all();
}

void DirectDispatcher::InvokeAndWait(const std::function<void()>& fn) {
  std::lock_guard s(impl_->serial);
  fn();
}

IMainThreadDispatcher::TimerId DirectDispatcher::StartTimer(std::chrono::milliseconds interval,
                                                            std::function<void()> fn) {
  std::lock_guard g(impl_->m);
  const TimerId id = impl_->nextId++;
  interval = AtLeastOneMs(interval);
  impl_->timers[id] = DispatcherTimer{interval, std::chrono::steady_clock::now() + interval,
                                      std::make_shared<std::function<void()>>(std::move(fn))};
  impl_->EnsureWorker();
  impl_->cv.notify_all();
  return id;
}

void DirectDispatcher::StopTimer(TimerId id) {
  std::lock_guard s(impl_->serial);
  std::lock_guard g(impl_->m);
  impl_->timers.erase(id);
}

// ---- TInvokeState ----

void TInvokeState::Run(const std::function<void()>& fn) {
  std::exception_ptr error;
  try {
    fn();
  } catch (...) {
    error = std::current_exception();
  }
  Finish(std::move(error));
}

void TInvokeState::Finish(std::exception_ptr error) {
  {
    std::lock_guard g(m_);
    error_ = std::move(error);
    done_ = true;
  }
  cv_.notify_all();
}

void TInvokeState::Wait() {
  std::unique_lock lk(m_);
  cv_.wait(lk, [&] { return done_; });
  if (error_) std::rethrow_exception(error_);
}

// ---- QueueDispatcher ----

struct QueueDispatcher::Impl {
  struct QueueItem {
    std::function<void()> fn;
    std::shared_ptr<TInvokeState> invoke;  // set for InvokeAndWait from another thread
  };

  std::thread::id mainId = std::this_thread::get_id();
  std::mutex m;
  std::condition_variable cv;  // new work, or a timer call ended
  std::deque<QueueItem> queue;
  std::map<TimerId, DispatcherTimer> timers;
  TimerId nextId = 1;
  TimerId runningTimer = 0;
};

QueueDispatcher::QueueDispatcher() : impl_(std::make_unique<Impl>()) {}

QueueDispatcher::~QueueDispatcher() {
  std::deque<Impl::QueueItem> left;
  {
    std::lock_guard g(impl_->m);
    left.swap(impl_->queue);
  }
  // Nobody will run these any more; free the threads that wait for them.
  for (auto& item : left) {
    if (item.invoke) {
      item.invoke->Finish(
          std::make_exception_ptr(InvalidOperationException("The main thread has stopped")));
    }
  }
}

bool QueueDispatcher::IsMainThread() const {
  return std::this_thread::get_id() == impl_->mainId;
}

void QueueDispatcher::Post(std::function<void()> fn) {
  // Notified under the lock: once the item is queued the main thread may
  // run it and destroy the dispatcher, which takes the lock first, so no
  // caller touches a dispatcher that is gone.
  std::lock_guard g(impl_->m);
  impl_->queue.push_back(Impl::QueueItem{std::move(fn), nullptr});
  impl_->cv.notify_all();
}

void QueueDispatcher::InvokeAndWait(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  auto state = std::make_shared<TInvokeState>();
  {
    // As in Post: the dispatcher may be destroyed as soon as the lock is
    // free; the wait below only touches the shared state.
    std::lock_guard g(impl_->m);
    impl_->queue.push_back(Impl::QueueItem{fn, state});
    impl_->cv.notify_all();
  }
  state->Wait();
}

IMainThreadDispatcher::TimerId QueueDispatcher::StartTimer(std::chrono::milliseconds interval,
                                                           std::function<void()> fn) {
  interval = AtLeastOneMs(interval);
  const auto now = GetClock()->SteadyNow();
  std::lock_guard g(impl_->m);
  const TimerId id = impl_->nextId++;
  impl_->timers[id] = DispatcherTimer{interval, now + interval,
                                      std::make_shared<std::function<void()>>(std::move(fn))};
  impl_->cv.notify_all();
  return id;
}

void QueueDispatcher::StopTimer(TimerId id) {
  std::unique_lock lk(impl_->m);
  impl_->timers.erase(id);
  if (!IsMainThread()) {
    impl_->cv.wait(lk, [&] { return impl_->runningTimer != id; });
  }
}

size_t QueueDispatcher::ProcessPending() {
  size_t ran = 0;
  std::unique_lock lk(impl_->m);
  while (!impl_->queue.empty()) {
    Impl::QueueItem item = std::move(impl_->queue.front());
    impl_->queue.pop_front();
    lk.unlock();
    if (item.invoke) {
      item.invoke->Run(item.fn);
    } else {
      RunReporting(item.fn);
    }
    ++ran;
    lk.lock();
  }
  // Each timer that is due runs once; a timer that fell far behind does not
  // run a burst to catch up.
  const auto now = GetClock()->SteadyNow();
  std::vector<TimerId> due;
  for (auto& [id, t] : impl_->timers) {
    if (t.due <= now) due.push_back(id);
  }
  for (TimerId id : due) {
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) continue;  // stopped by an earlier timer
    it->second.due = now + it->second.interval;
    auto fn = it->second.fn;
    impl_->runningTimer = id;
    lk.unlock();
    RunReporting(*fn);
    ++ran;
    lk.lock();
    impl_->runningTimer = 0;
    impl_->cv.notify_all();
  }
  return ran;
}

size_t QueueDispatcher::PendingCount() const {
  std::lock_guard g(impl_->m);
  return impl_->queue.size();
}

bool QueueDispatcher::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    ProcessPending();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock lk(impl_->m);
    // Done may turn true without anything being queued, and timers follow
    // the clock seam, which another thread may move: look again every few
    // milliseconds.
    const auto until =
        std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    impl_->cv.wait_until(lk, until, [&] { return !impl_->queue.empty(); });
  }
}

// ---- the installed dispatcher ----

namespace {

TInstalledService<IMainThreadDispatcher, DirectDispatcher>& InstalledDispatcher() {
  // The exception hook is made first so that it is destroyed after the
  // default dispatcher, whose worker may still report through it at exit.
  HandlerLock();
  HandlerSlot();
  static TInstalledService<IMainThreadDispatcher, DirectDispatcher> service;
  return service;
}

}  // namespace

std::shared_ptr<IMainThreadDispatcher> GetMainThreadDispatcher() {
  return InstalledDispatcher().Get();
}

std::shared_ptr<IMainThreadDispatcher> SetMainThreadDispatcher(
    std::shared_ptr<IMainThreadDispatcher> dispatcher) {
  // Empty: the default is made again on next use.
  return InstalledDispatcher().Set(std::move(dispatcher));
}

bool IsMainThread() {
  return GetMainThreadDispatcher()->IsMainThread();
}

void SynchronizeMethod(const std::function<void()>& method) {
  GetMainThreadDispatcher()->InvokeAndWait(method);
}

}  // namespace orvelle
