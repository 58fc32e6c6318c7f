// A minimal program with the real single-instance guard, for tests that
// start it as separate processes.
//
// ORVELLE_TEST_RECORD=<file>: appends "PRIMARY" once it is the running
// instance and "MSG a|b|c" for every parameter list it receives; a received
// "quit" ends it. A second start hands its arguments over and exits 0.
// ORVELLE_TEST_RESTART_RECORD=<file>: a start without "/restart" restarts
// itself; the restarted process writes its arguments there, one a line.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_instance.h"
#include "core/os_util.h"

namespace {

std::mutex recordLock;

void Record(const std::string& line) {
  std::lock_guard g(recordLock);
  const char* file = std::getenv("ORVELLE_TEST_RECORD");
  if (!file) return;
  std::ofstream out(file, std::ios::app);
  out << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (const char* restartRecord = std::getenv("ORVELLE_TEST_RESTART_RECORD")) {
    if (args.size() > 1 && args[1] == "/restart") {
      std::ofstream out(restartRecord);
      for (size_t i = 1; i < args.size(); ++i) out << args[i] << "\n";
      return 0;
    }
    orvelle::GetOSUtil().RestartApplication();
  }

  std::atomic<bool> quit{false};
  if (!orvelle::InitializeAppInstance(args)) {
    orvelle::FinalizeAppInstance();
    return 0;
  }
  orvelle::TAppInstance* instance = orvelle::AppInstanceObject();
  instance->SetOnMessageReceived(
      [&quit](orvelle::TAppInstance&, const orvelle::TParameterList& list) {
        std::string line = "MSG ";
        for (size_t i = 0; i < list.size(); ++i) line += (i ? "|" : "") + list[i];
        Record(line);
        for (const auto& p : list) {
          if (p == "quit") quit = true;
        }
      });
  Record("PRIMARY");
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!quit && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  orvelle::FinalizeAppInstance();
  return 0;
}
