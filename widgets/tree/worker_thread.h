#pragma once

// The one background thread of the tree controls: it builds the position
// caches of trees with many visible nodes. Trees hold references to it (it
// exists while one tree does), queue themselves when their cache needs a
// build, and withdraw before they change their structure or go away, waiting
// until the thread has let go of them. The thread never writes a tree's
// states: it posts each change to the tree, which applies it on the UI
// thread unless a later stop made it stale.

#include <QEvent>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvelle {

class TBaseArborTree;

// The state change the worker posts to a tree: the four validation states
// to enter and to leave (bits 1 stop, 2 use cache, 4 validating, 8
// validation needed), the run they belong to and whether the run is over.
class TArborChangeStateEvent : public QEvent {
 public:
  TArborChangeStateEvent(uint32_t enter, uint32_t leave, uint64_t run, bool final, bool built);
  static QEvent::Type EventType();
  uint32_t Enter;
  uint32_t Leave;
  uint64_t Run;
  bool Final;
  bool Built;
};

class TWorkerThread {
 public:
  // A tree takes a reference when it is made; the first one starts the
  // thread. Fails with "ArborTree - Error creating TEvent instance" when the
  // thread cannot start.
  static void AddThreadReference();
  // A tree gives its reference back when it goes; its validation is
  // withdrawn first; the last reference ends the thread.
  static void ReleaseThreadReference(TBaseArborTree* tree);
  // Queues the tree for a build of run Run (once) and wakes the thread.
  static void AddTree(TBaseArborTree* tree, uint64_t run);
  // Withdraws the tree and waits until the thread has left it; answers
  // whether it was queued or being built.
  static bool RemoveTree(TBaseArborTree* tree);
  // Waits until the tree is neither queued nor built; answers whether the
  // last build of run Run completed (the cache is good).
  static bool WaitForTree(TBaseArborTree* tree, uint64_t run);

  // For tests: the thread exists, its references, and the tree being built.
  static bool Exists();
  static int ReferenceCount();
  static TBaseArborTree* CurrentTree();
  static size_t QueuedCount(const TBaseArborTree* tree);

  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;
  ~TWorkerThread();

 private:
  struct Waiter {
    TBaseArborTree* Tree;
    uint64_t Run;
  };
  TWorkerThread();
  void Execute();

  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable left_;
  bool workSignalled_ = false;
  bool terminated_ = false;
  std::vector<Waiter> waiterList_;
  TBaseArborTree* currentTree_ = nullptr;
  // The outcome of the last build per tree (tree, run, built).
  struct Result {
    const TBaseArborTree* Tree;
    uint64_t Run;
    bool Built;
  };
  std::vector<Result> results_;
  int refCount_ = 0;
  std::thread thread_;
};

}  // namespace orvelle
