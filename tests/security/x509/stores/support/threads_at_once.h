#pragma once

// Threads that start together, for the store tests of what runs at once.

#include <functional>
#include <string>

namespace orvelle::stores_test {

// Runs Worker(0) to Worker(Count - 1), each on a thread of its own, all
// released at once, and waits for them. A run that has not ended after a
// minute is taken for a deadlock: the test fails, saying Deadlock, and the
// program ends, as the threads cannot be stopped.
void RunAtOnce(int count, const std::function<void(int)>& worker, const std::string& deadlock);

}  // namespace orvelle::stores_test
