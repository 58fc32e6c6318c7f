/*
 * Brings work from any thread to the GUI thread. Post and InvokeAndWait put an item in a queue and
 * post one event for it; the receiver, which lives on the GUI thread, answers each event by
 * running the oldest item. Timers are kept in a map by id and are made on the GUI thread, through
 * Post when a worker asks for one. The mutex guards the queue, the timers and the stopped flag,
 * and is released before a caller's function runs. Stop empties both containers and wakes the
 * waiting workers with an error.
 */
#include "ui/qt_dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "security/runtime/exceptions.h"
#include "ui/guarded.h"

namespace orvelle {
namespace {

// registerEventType gives a number unique in the process, so other custom events are not mistaken
// for ours.
const QEvent::Type kRunOneEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

constexpr const char* kStoppedMessage = "The main thread has stopped";

}  // namespace

// The receiver and the timer connections hold weak pointers to this object: a late event finds
// nothing, and one being handled keeps it alive until the call returns.
struct QtMainThreadDispatcher::Impl : std::enable_shared_from_this<Impl> {
  struct WorkItem {
    std::function<void()> fn;
    std::shared_ptr<TInvokeState> invoke;  // set for InvokeAndWait from a worker
  };

  struct TimerEntry {
    // Shared, so that Tick can go on running the function after StopTimer has erased the entry.
    std::shared_ptr<std::function<void()>> fn;
    QTimer* timer = nullptr;  // lives on the GUI thread; null until made there
    int intervalMs = 1;
  };

  // Each posted event runs the oldest queued item, so the loop keeps posting
  // order and nested loops (a modal dialog) go on running the queue.
  class Receiver final : public QObject {
   public:
    explicit Receiver(std::weak_ptr<Impl> owner) : owner_(std::move(owner)) {}
    bool event(QEvent* e) override {
      // QObject needs its own events, among them the one behind deleteLater.
      if (e->type() != kRunOneEvent) return QObject::event(e);
      if (auto owner = owner_.lock()) owner->RunOne();
      return true;
    }

   private:
    std::weak_ptr<Impl> owner_;
  };

  QThread* mainThread = nullptr;
  Receiver* receiver = nullptr;  // deleted by Stop

  mutable std::mutex m;
  std::condition_variable timerDone;
  std::deque<WorkItem> queue;
  std::map<TimerId, TimerEntry> timers;
  TimerId nextId = 1;
  // 0 means none, which works because ids start at 1.
  TimerId runningTimer = 0;
  bool stopped = false;
  // Calls of ours on the GUI thread in progress: Stop from inside one must
  // not delete the object that is delivering it.
  int callbackDepth = 0;

  bool OnMainThread() const { return QThread::currentThread() == mainThread; }

  // m held.
  void Enqueue(WorkItem item) {
    // The item and its event are added under one lock, so events are posted in queue order.
    queue.push_back(std::move(item));
    QCoreApplication::postEvent(receiver, new QEvent(kRunOneEvent));
  }

  void RunOne() {
    WorkItem item;
    {
      std::lock_guard g(m);
      // Stop may have emptied the queue while events were still on their way.
      if (queue.empty()) return;
      item = std::move(queue.front());
      queue.pop_front();
    }
    ++callbackDepth;
    if (item.invoke) {
      item.invoke->Run(item.fn);
    } else {
      Guarded(item.fn);
    }
    --callbackDepth;
  }

  void MakeTimer(TimerId id) {  // GUI thread
    std::lock_guard g(m);
    auto it = timers.find(id);
    // The entry is gone when StopTimer came before a posted MakeTimer.
    if (it == timers.end() || it->second.timer != nullptr || stopped) return;
    auto* timer = new QTimer();
    timer->setInterval(it->second.intervalMs);
    std::weak_ptr<Impl> weak = weak_from_this();
    QObject::connect(timer, &QTimer::timeout, timer, [weak, id] {
      if (auto self = weak.lock()) self->Tick(id);
    });
    timer->start();
    it->second.timer = timer;
  }

  void Tick(TimerId id) {
    std::shared_ptr<std::function<void()>> fn;
    {
      std::lock_guard g(m);
      auto it = timers.find(id);
      if (it == timers.end()) return;
      fn = it->second.fn;
      // Set under the same lock as the lookup: StopTimer either erases the entry before the
      // lookup, or a worker calling it sees this id and waits.
      runningTimer = id;
    }
    ++callbackDepth;
    Guarded(*fn);
    --callbackDepth;
    {
      std::lock_guard g(m);
      runningTimer = 0;
    }
    timerDone.notify_all();
  }
};

QtMainThreadDispatcher::QtMainThreadDispatcher() : impl_(std::make_shared<Impl>()) {
  QCoreApplication* app = QCoreApplication::instance();
  impl_->mainThread = app != nullptr ? app->thread() : QThread::currentThread();
  impl_->receiver = new Impl::Receiver(impl_);
  // Events are delivered on the thread the receiver belongs to, whichever thread built it.
  impl_->receiver->moveToThread(impl_->mainThread);
}

QtMainThreadDispatcher::~QtMainThreadDispatcher() {
  Stop();
}

bool QtMainThreadDispatcher::IsMainThread() const {
  return impl_->OnMainThread();
}

void QtMainThreadDispatcher::Post(std::function<void()> fn) {
  std::lock_guard g(impl_->m);
  if (impl_->stopped) return;
  impl_->Enqueue(Impl::WorkItem{std::move(fn), nullptr});
}

void QtMainThreadDispatcher::InvokeAndWait(const std::function<void()>& fn) {
  // Waiting here for our own event loop would never end, so the call runs directly.
  if (impl_->OnMainThread()) {
    fn();
    return;
  }
  auto state = std::make_shared<TInvokeState>();
  {
    std::lock_guard g(impl_->m);
    if (impl_->stopped) throw InvalidOperationException(kStoppedMessage);
    impl_->Enqueue(Impl::WorkItem{fn, state});
  }
  // Waits without the mutex, which RunOne and Stop need to finish the item.
  state->Wait();
}

IMainThreadDispatcher::TimerId QtMainThreadDispatcher::StartTimer(
    std::chrono::milliseconds interval, std::function<void()> fn) {
  TimerId id;
  {
    std::lock_guard g(impl_->m);
    id = impl_->nextId++;
    // The caller still gets a fresh id; StopTimer finds no entry for it and returns.
    if (impl_->stopped) return id;
    Impl::TimerEntry entry;
    entry.fn = std::make_shared<std::function<void()>>(std::move(fn));
    // Zero and negative intervals become 1 ms.
    entry.intervalMs = static_cast<int>(std::max<int64_t>(1, interval.count()));
    impl_->timers[id] = std::move(entry);
  }
  // The mutex is released by now, since MakeTimer and Post lock it themselves.
  if (impl_->OnMainThread()) {
    impl_->MakeTimer(id);
  } else {
    std::weak_ptr<Impl> weak = impl_;
    Post([weak, id] {
      if (auto self = weak.lock()) self->MakeTimer(id);
    });
  }
  return id;
}

void QtMainThreadDispatcher::StopTimer(TimerId id) {
  std::unique_lock lk(impl_->m);
  auto it = impl_->timers.find(id);
  if (it == impl_->timers.end()) return;
  QTimer* timer = it->second.timer;
  impl_->timers.erase(it);
  if (timer != nullptr) {
    // A tick already queued finds no entry and does nothing; deleting later
    // also covers a stop from inside the timer's own call.
    if (impl_->OnMainThread()) timer->stop();
    timer->deleteLater();
  }
  // The GUI thread must not wait, as it may be inside this very timer's call. A worker waits while
  // runningTimer holds the id; Tick clears it and notifies.
  if (!impl_->OnMainThread()) {
    impl_->timerDone.wait(lk, [&] { return impl_->runningTimer != id; });
  }
}

void QtMainThreadDispatcher::Stop() {
  std::deque<Impl::WorkItem> left;
  std::map<TimerId, Impl::TimerEntry> timers;
  QObject* receiver;
  {
    std::lock_guard g(impl_->m);
    if (impl_->stopped) return;
    impl_->stopped = true;
    left.swap(impl_->queue);
    timers.swap(impl_->timers);
    receiver = impl_->receiver;
    impl_->receiver = nullptr;
  }
  // The mutex is free here, and the dropped functions are destroyed without it when Stop returns.
  for (auto& item : left) {
    if (item.invoke) {
      item.invoke->Finish(std::make_exception_ptr(InvalidOperationException(kStoppedMessage)));
    }
  }
  const bool deleteNow = impl_->OnMainThread() && impl_->callbackDepth == 0;
  for (auto& [id, entry] : timers) {
    if (entry.timer == nullptr) continue;
    if (deleteNow) {
      delete entry.timer;
    } else {
      entry.timer->deleteLater();
    }
  }
  // Pending run events die with their receiver.
  if (deleteNow) {
    delete receiver;
  } else {
    receiver->deleteLater();
  }
}

size_t QtMainThreadDispatcher::PendingCount() const {
  std::lock_guard g(impl_->m);
  return impl_->queue.size();
}

// previous_ is initialised from dispatcher_, so dispatcher_ must stay declared first.
TQtDispatcherInstallation::TQtDispatcherInstallation()
    : dispatcher_(std::make_shared<QtMainThreadDispatcher>()),
      previous_(SetMainThreadDispatcher(dispatcher_)) {}

TQtDispatcherInstallation::~TQtDispatcherInstallation() {
  // The previous dispatcher is put back first, so new callers no longer reach the one being
  // stopped.
  SetMainThreadDispatcher(std::move(previous_));
  dispatcher_->Stop();
}

}  // namespace orvelle
