#pragma once
// The threads of this process, as a test compares their number before and
// after what it does.

#include <dirent.h>

#include <thread>

namespace orvelle_test {

// The number of threads this process runs now. A sanitizer starts a helper
// thread of its own along with the first thread a process starts; the first
// call starts (and ends) a thread, so that helper is there before any count
// and is never taken for a thread of the code under test.
inline int CountThreads() {
  static const bool helperStarted = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)helperStarted;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

}  // namespace orvelle_test
