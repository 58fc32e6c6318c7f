#pragma once

// What the checker's and the host manager's loopback tests share: the
// security services started with the test PKI's bundle as the only trust,
// the clock pinned to the PKI, "localhost" resolved to ::1 and 127.0.0.1
// (s_server listens on the second only) and "a.localhost" to 127.0.0.1, and
// small peers that are not TLS servers.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "security/runtime/date_time.h"
#include "security/runtime/name_resolver.h"
#include "security/tls/support/test_pki.h"
#include "tests/support/scoped_env.h"

namespace orvelle::check_test {

using tls_test::PkiServer;
using tls_test::TestPki;

class CheckEnvironment {
 public:
  // False when the test PKI could not be made (no openssl).
  static bool Available() { return TestPki::Available(); }

  CheckEnvironment();
  ~CheckEnvironment();
  CheckEnvironment(const CheckEnvironment&) = delete;
  CheckEnvironment& operator=(const CheckEnvironment&) = delete;

 private:
  // The trust the process had comes back once the stores are freed.
  orvelle_test::ScopedEnv certFile_;
  orvelle_test::ScopedEnv caDir_{"ORVELLE_CA_DIR", std::nullopt};
  std::unique_ptr<tls_test::PkiClock> clock_;
  std::unique_ptr<ScopedNameResolver> resolver_;
};

// A loopback port that accepts connections and never says anything, or
// answers the first bytes with an HTTP error page.
class SilentPeer {
 public:
  enum class Kind { Silent, Http };
  explicit SilentPeer(Kind kind = Kind::Silent);
  ~SilentPeer();
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;
  int Port() const { return port_; }
  // Waits until Count clients have connected in all; false when Limit
  // passes first.
  bool WaitForConnections(int count, std::chrono::seconds limit);
  // Clients that have connected so far.
  int Connections();

 private:
  int fd_ = -1;
  int wake_ = -1;
  int port_ = 0;
  Kind kind_;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable connected_;
  int connections_ = 0;  // guarded by lock_
};

}  // namespace orvelle::check_test
