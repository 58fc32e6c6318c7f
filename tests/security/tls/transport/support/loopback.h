#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "security/runtime/name_resolver.h"
#include "security/runtime/types.h"
#include "tests/support/thread_count.h"

namespace orvelle::testing {

// Open descriptors and threads of this process, for leak checks.
int CountOpenFds();
using orvelle_test::CountThreads;

// Waits (bounded) until the thread count drops to Expected; returns the last count.
int WaitForThreadCount(int expected, int milliseconds = 2000);

// A listening TCP socket on 127.0.0.1 with a port chosen by the system.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 8);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int Port() const { return port_; }
  int Fd() const { return fd_; }
  // An accepted connection, or -1 when none came within the time.
  int Accept(int milliseconds = 5000);

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 that refuses connections: bound, but not listening.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A peer that accepts one connection on its own listener and runs Script on
// it in a thread. The script must bound its own waits (the helpers below
// do); the peer joins the thread and closes everything when destroyed.
class ScriptedPeer {
 public:
  using Script = std::function<void(int fd)>;
  explicit ScriptedPeer(Script script);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int Port() const { return listener_.Port(); }
  // Waits for the script to end.
  void Join();

 private:
  LoopbackListener listener_;
  std::thread thread_;
};

// Reads exactly Count bytes (less when the peer closes or the time runs out).
TBytes ReadBytes(int fd, size_t count, int milliseconds = 5000);
// Reads until "\r\n\r\n" (included) or the time runs out.
std::string ReadHttpHead(int fd, int milliseconds = 5000);
// Reads until the peer closes or the time runs out.
TBytes ReadUntilClosed(int fd, int milliseconds = 5000);
void SendBytes(int fd, const TBytes& data);
void SendText(int fd, const std::string& text);
// Sends each piece separately with a short pause, so the reader sees them
// in separate receives.
void SendInPieces(int fd, const TBytes& data, size_t pieceSize);

// Sends one byte of Data every IntervalMs until all are sent or the other
// side closes (or sends anything), which ends the drip at once.
void DripUntilClosed(int fd, const TBytes& data, int intervalMs);

TBytes ToBytes(const std::string& text);
std::string ToText(const TBytes& bytes);

// Installs a resolver that knows "localhost" and "proxy.test" as 127.0.0.1
// and nothing else, so no test asks the system's DNS.
std::shared_ptr<StaticNameResolver> LoopbackOnlyResolver();

}  // namespace orvelle::testing

#include <gtest/gtest.h>

namespace orvelle::testing {

// A test that must leave no descriptor and no thread behind, and that
// resolves names through the loopback-only resolver.
class LeakCheckedTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<StaticNameResolver> resolver_;

 private:
  std::unique_ptr<ScopedNameResolver> scopedResolver_;
  int fdsBefore_ = 0;
  int threadsBefore_ = 0;
};

}  // namespace orvelle::testing
