#include "security/x509/stores/support/threads_at_once.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orvelle::stores_test {

void RunAtOnce(int count, const std::function<void(int)>& worker, const std::string& deadlock) {
  std::atomic<bool> go{false};
  auto done = std::async(std::launch::async, [&] {
    std::vector<std::thread> threads;
    for (int which = 0; which < count; ++which) {
      threads.emplace_back([&, which] {
        while (!go.load()) std::this_thread::yield();
        worker(which);
      });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
  });
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << deadlock;
    std::_Exit(1);
  }
}

}  // namespace orvelle::stores_test
