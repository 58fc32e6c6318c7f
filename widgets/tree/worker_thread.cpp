/*
 * Builds the position caches of trees on one shared background thread, one tree at a time. AddTree
 * queues a tree with a run number and wakes Execute, which announces the start by an event,
 * builds, posts a final event and files the result. RemoveTree and WaitForTree block on left_
 * until the thread is done with the tree. lock_ guards the queue, the results, currentTree_ and
 * the two flags; the reference count is changed without it and so belongs to the UI thread.
 */
#include "widgets/tree/worker_thread.h"

#include <QCoreApplication>
#include <algorithm>
#include <system_error>

#include "widgets/tree/base_tree.h"

namespace orvelle {

namespace {

// The state bits of the change-state event.
constexpr uint32_t kStopValidation = 1;
constexpr uint32_t kUseCache = 2;
constexpr uint32_t kValidating = 4;
constexpr uint32_t kValidationNeeded = 8;

// The process's worker; only the UI thread reads and writes the pointer.
std::unique_ptr<TWorkerThread>& Worker() {
  static std::unique_ptr<TWorkerThread> worker;
  return worker;
}

}  // namespace

TArborChangeStateEvent::TArborChangeStateEvent(uint32_t enter, uint32_t leave, uint64_t run,
                                               bool final, bool built)
    : QEvent(EventType()), Enter(enter), Leave(leave), Run(run), Final(final), Built(built) {}

QEvent::Type TArborChangeStateEvent::EventType() {
  // registerEventType reserves a new number at each call, so the first one is kept for the
  // process.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

TWorkerThread::TWorkerThread() {
  // Started in the body, when the other members already exist, because Execute uses the lock and
  // the queue at once.
  thread_ = std::thread([this] { Execute(); });
}

TWorkerThread::~TWorkerThread() {
  {
    std::lock_guard g(lock_);
    terminated_ = true;
    // The thread's wait tests this flag alone, so terminated_ by itself would not wake it. Trees
    // still queued are dropped, but a running build is waited for by the join.
    workSignalled_ = true;
  }
  work_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TWorkerThread::AddThreadReference() {
  std::unique_ptr<TWorkerThread>& worker = Worker();
  if (worker == nullptr) {
    try {
      worker.reset(new TWorkerThread());
    } catch (const std::system_error&) {
      throw EArborTreeError("ArborTree - Error creating TEvent instance");
    }
  }
  ++worker->refCount_;
}

// RemoveTree comes before the worker can go, since it needs the lock and waits until the thread
// has left the tree. The last reference then destroys the worker, which joins the thread.
void TWorkerThread::ReleaseThreadReference(TBaseArborTree* tree) {
  std::unique_ptr<TWorkerThread>& worker = Worker();
  if (worker == nullptr) return;
  --worker->refCount_;
  RemoveTree(tree);
  if (worker->refCount_ <= 0) worker.reset();
}

void TWorkerThread::AddTree(TBaseArborTree* tree, uint64_t run) {
  TWorkerThread* worker = Worker().get();
  if (worker == nullptr) return;
  {
    std::lock_guard g(worker->lock_);
    auto it = std::find_if(worker->waiterList_.begin(), worker->waiterList_.end(),
                           [tree](const Waiter& w) { return w.Tree == tree; });
    if (it == worker->waiterList_.end()) {
      worker->waiterList_.push_back(Waiter{tree, run});
    } else {
      // A tree already queued keeps its place and takes the newer run. One being built is no
      // longer in the queue, so it is added and built again.
      it->Run = run;
    }
    worker->workSignalled_ = true;
  }
  worker->work_.notify_one();
}

bool TWorkerThread::RemoveTree(TBaseArborTree* tree) {
  TWorkerThread* worker = Worker().get();
  if (worker == nullptr) return false;
  std::unique_lock l(worker->lock_);
  auto it = std::find_if(worker->waiterList_.begin(), worker->waiterList_.end(),
                         [tree](const Waiter& w) { return w.Tree == tree; });
  const bool queued = it != worker->waiterList_.end();
  if (queued) worker->waiterList_.erase(it);
  const bool current = worker->currentTree_ == tree;
  // The thread checks the stop request at every node, so this is short.
  worker->left_.wait(l, [worker, tree] { return worker->currentTree_ != tree; });
  // Comes after the wait, because a build that was still running files its result just as it
  // leaves the tree.
  std::erase_if(worker->results_, [tree](const Result& r) { return r.Tree == tree; });
  return queued || current;
}

bool TWorkerThread::WaitForTree(TBaseArborTree* tree, uint64_t run) {
  TWorkerThread* worker = Worker().get();
  if (worker == nullptr) return false;
  std::unique_lock l(worker->lock_);
  worker->left_.wait(l, [worker, tree] {
    const bool queued = std::any_of(worker->waiterList_.begin(), worker->waiterList_.end(),
                                    [tree](const Waiter& w) { return w.Tree == tree; });
    // The queue counts too; otherwise a tree whose turn has not come would look finished.
    return !queued && worker->currentTree_ != tree;
  });
  for (const Result& r : worker->results_) {
    // A result of an older run, or a build that stopped or failed, answers false.
    if (r.Tree == tree) return r.Run == run && r.Built;
  }
  return false;
}

bool TWorkerThread::Exists() {
  return Worker() != nullptr;
}

int TWorkerThread::ReferenceCount() {
  return Worker() != nullptr ? Worker()->refCount_ : 0;
}

TBaseArborTree* TWorkerThread::CurrentTree() {
  TWorkerThread* worker = Worker().get();
  if (worker == nullptr) return nullptr;
  std::lock_guard g(worker->lock_);
  return worker->currentTree_;
}

size_t TWorkerThread::QueuedCount(const TBaseArborTree* tree) {
  TWorkerThread* worker = Worker().get();
  if (worker == nullptr) return 0;
  std::lock_guard g(worker->lock_);
  return static_cast<size_t>(std::count_if(worker->waiterList_.begin(), worker->waiterList_.end(),
                                           [tree](const Waiter& w) { return w.Tree == tree; }));
}

void TWorkerThread::Execute() {
  for (;;) {
    Waiter job{nullptr, 0};
    {
      std::unique_lock l(lock_);
      work_.wait(l, [this] { return workSignalled_; });
      workSignalled_ = false;
      if (terminated_) return;
      // RemoveTree may have emptied the queue after the signal was given.
      if (waiterList_.empty()) {
        currentTree_ = nullptr;
        continue;
      }
      job = waiterList_.front();
      waiterList_.erase(waiterList_.begin());
      // Another round at once while trees are waiting.
      if (!waiterList_.empty()) workSignalled_ = true;
      // Set under the same lock that took the tree off the queue, so a waiter finds it in one
      // place or the other.
      currentTree_ = job.Tree;
    }
    TBaseArborTree* tree = job.Tree;
    // postEvent may be called from another thread and takes ownership of the event; the tree
    // receives it in its own thread.
    QCoreApplication::postEvent(
        tree, new TArborChangeStateEvent(kValidating, kUseCache | kValidationNeeded, job.Run, false,
                                         false));
    bool built = false;
    // An exception that left the thread function would end the program, so it counts as a failed
    // build.
    try {
      if (!tree->IsValidationStopRequested()) built = tree->BuildPositionCache();
    } catch (...) {
      built = false;
    }
    // Posted while currentTree_ is still set: once that is cleared, RemoveTree returns and the
    // tree may be destroyed. It goes out after a stopped or failed build too, so that validating
    // ends.
    QCoreApplication::postEvent(
        tree, new TArborChangeStateEvent(built ? kUseCache : 0, kStopValidation | kValidating,
                                         job.Run, true, built));
    {
      std::lock_guard g(lock_);
      auto it = std::find_if(results_.begin(), results_.end(),
                             [tree](const Result& r) { return r.Tree == tree; });
      if (it == results_.end()) {
        results_.push_back(Result{tree, job.Run, built});
      } else {
        *it = Result{tree, job.Run, built};
      }
      currentTree_ = nullptr;
    }
    left_.notify_all();
  }
}

}  // namespace orvelle
