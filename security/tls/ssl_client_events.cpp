// How the client delivers OnAsyncReceive: through the shared event
// processor, on the main thread while the receiving thread waits, or on the
// receiving thread itself; and what becomes of an exception it raises.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "security/runtime/callback_gate.h"
#include "security/runtime/dispatcher.h"
#include "security/runtime/method.h"
#include "security/tls/ssl_client.h"

namespace orvelle {

// The ecSynchronous calls of one connection. A receiving thread waiting for
// the main thread must not hold up a main thread that is closing the
// connection (and so waits for that receiving thread): ending the calls
// releases the waiters, and a call that had not started then never runs.
struct TSynchronousCalls {
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;
  int running = 0;
  std::thread::id runner;
};

namespace {

// Runs Fn on the main thread and waits until it has run or Calls ended.
void RunOnMainThread(const std::shared_ptr<TSynchronousCalls>& calls,
                     const std::function<void()>& fn) {
  const std::shared_ptr<IMainThreadDispatcher> dispatcher = GetMainThreadDispatcher();
  if (dispatcher->IsMainThread()) {
    dispatcher->InvokeAndWait(fn);
    return;
  }
  auto done = std::make_shared<bool>(false);
  {
    std::lock_guard g(calls->lock);
    if (calls->ended) return;
  }
  // From before the call can start: while this thread waits, the main
  // thread may take the notification away (a handler that switches to TLS
  // or removes itself) or close the connection, and must not wait for this
  // thread in turn.
  TCallbackHandOver handOver([dispatcher] { return dispatcher->IsMainThread(); });
  dispatcher->Post([calls, done, fn] {
    {
      std::lock_guard g(calls->lock);
      if (calls->ended) return;
      ++calls->running;
      calls->runner = std::this_thread::get_id();
    }
    try {
      fn();
    } catch (...) {
      HandleApplicationException(std::current_exception());
    }
    {
      std::lock_guard g(calls->lock);
      --calls->running;
      *done = true;
    }
    calls->changed.notify_all();
  });
  std::unique_lock g(calls->lock);
  calls->changed.wait(g, [&] { return *done || calls->ended; });
}

// The exception as the project's own class, for OnAsyncError and for the
// receiving thread, which knows no other.
std::unique_ptr<Exception> AsException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Clone();
  } catch (const std::exception& e) {
    return std::make_unique<Exception>(e.what());
  } catch (...) {
    return std::make_unique<Exception>("Unknown exception");
  }
}

}  // namespace

void TScSSLClient::SetEventsCallMode(TScEventCallMode value) {
  if (value == eventsCallMode_) return;
  CheckInactive();
  eventsCallMode_ = value;
}

void TScSSLClient::SetOnAsyncReceive(TScClientNotifyEvent handler) {
  const bool assigned = static_cast<bool>(handler);
  {
    // The delivering thread copies the handler under the same lock.
    std::lock_guard g(handlerLock_);
    OnAsyncReceive = handler;
    deliveredHandler_ = std::move(handler);
  }
  if (!Connected()) return;
  if (!assigned) {
    connection_->SetOnAsyncReceive(nullptr);
    return;
  }
  if (eventsCallMode_ == TScEventCallMode::ecAsynchronous) StartAsyncEventProcessor();
  connection_->SetOnAsyncReceive(AsyncReceiveNotification());
}

void TScSSLClient::DeliverOnAsyncReceive() {
  std::lock_guard g(handlerLock_);
  deliveredHandler_ = OnAsyncReceive;
}

std::function<void()> TScSSLClient::AsyncReceiveNotification() {
  if (!synchronousCalls_) synchronousCalls_ = std::make_shared<TSynchronousCalls>();
  return [this, calls = synchronousCalls_] {
    switch (eventsCallMode_) {
      case TScEventCallMode::ecAsynchronous:
        // The same call queued twice runs once: one call reads all there is.
        PostAsyncEvent(MakeMethod<&TScSSLClient::DoAsyncReceive>(this));
        break;
      case TScEventCallMode::ecSynchronous:
        RunOnMainThread(calls, [this] { DoAsyncReceive(); });
        break;
      case TScEventCallMode::ecDirectly:
        DoAsyncReceive();
        break;
    }
  };
}

void TScSSLClient::DoAsyncReceive() {
  try {
    // A copy, made under the lock the setter writes under: the handler
    // may replace or remove itself, and another thread may replace it.
    TScClientNotifyEvent handler;
    {
      std::lock_guard g(handlerLock_);
      handler = deliveredHandler_;
    }
    if (handler) handler(*this);
  } catch (const EAbort&) {
  } catch (...) {
    const std::unique_ptr<Exception> error = AsException(std::current_exception());
    if (eventsCallMode_ == TScEventCallMode::ecDirectly) {
      if (OnAsyncError) OnAsyncError(*this, *error);
      // The receiving thread closes the connection with it.
      error->Raise();
    }
    // Nobody waits for a queued or handed-over call: an exception with no
    // handler to take it goes to the application's, not nowhere.
    try {
      if (!OnAsyncError) throw;
      OnAsyncError(*this, *error);
    } catch (...) {
      HandleApplicationException(std::current_exception());
    }
  }
}

void TScSSLClient::EndSynchronousCalls() {
  if (synchronousCalls_) {
    TSynchronousCalls& calls = *synchronousCalls_;
    std::unique_lock g(calls.lock);
    calls.ended = true;
    calls.changed.notify_all();
    // A call running on the main thread finishes first, unless this is it.
    calls.changed.wait(
        g, [&] { return calls.running == 0 || calls.runner == std::this_thread::get_id(); });
  }
  synchronousCalls_.reset();
}

void TScSSLClient::EndEventDelivery() {
  EndSynchronousCalls();
  // Waits for a notification in progress on the receiving thread; none
  // comes after it.
  if (connection_) connection_->SetOnAsyncReceive(nullptr);
  RemoveAsyncEvent(MakeMethod<&TScSSLClient::DoAsyncReceive>(this));
}

}  // namespace orvelle
