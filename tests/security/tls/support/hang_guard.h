#pragma once

// Ends the test program with a message when a scope is not left in time:
// a deadlock then fails its test at once (the program aborts and CTest
// reports it) instead of holding the whole run until its time-out.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace orvelle::tls_test {

class HangGuard {
 public:
  HangGuard(std::string what, std::chrono::seconds limit)
      : thread_([this, what = std::move(what), limit] {
          std::unique_lock g(lock_);
          if (!left_changed_.wait_for(g, limit, [this] { return left_; })) {
            std::fprintf(stderr, "%s did not return within %lld s: a deadlock\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::abort();
          }
        }) {}
  ~HangGuard() {
    {
      std::lock_guard g(lock_);
      left_ = true;
    }
    left_changed_.notify_all();
    thread_.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable left_changed_;
  bool left_ = false;
  std::thread thread_;
};

}  // namespace orvelle::tls_test
