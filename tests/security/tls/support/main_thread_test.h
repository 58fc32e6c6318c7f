#pragma once

// A TLS test whose thread is the main thread: it installs a QueueDispatcher
// and pumps it while it waits, so that events handed to the main thread run
// there. The peer is openssl s_server for TLS 1.3 on loopback; lines written
// to its standard input reach the client unasked.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "peer_process.h"
#include "security/runtime/dispatcher.h"
#include "security/tls/ssl_client.h"

namespace orvelle::tls_test {

class MainThreadTlsTest : public ::testing::Test {
 protected:
  void TearDown() override { StopAsyncEventProcessor(); }

  // A new server (a previous one ends first); its port, or -1.
  int StartServer() {
    if (cert_.empty() && !MakeTestCertificate(dir_, cert_, key_)) return -1;
    return StartPeerOnFreePort(
        peer_, [this](int port) { return OpensslServerArgv(port, cert_, key_, {"-tls1_3"}); },
        dir_.File("server.log"));
  }
  // TLS 1.3 to Port on loopback, trusting the server, with the call mode.
  static void Configure(TScSSLClient& client, int port, TScEventCallMode mode,
                        int timeoutSeconds = 5) {
    client.SetHostName("127.0.0.1");
    client.SetPort(port);
    client.SetTimeout(timeoutSeconds);
    client.SetProtocols({TScSSLProtocol::spTls13});
    client.SecurityOptions().TrustServerCertificate = true;
    client.SetEventsCallMode(mode);
  }
  // Runs the main thread's queue until Done or Limit.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return dispatcher_->RunUntil(done, limit);
  }
  // Runs the main thread's queue for a while, whatever comes.
  void Pump(std::chrono::milliseconds time) {
    dispatcher_->RunUntil([] { return false; }, time);
  }

  TempDir dir_;
  std::string cert_, key_;
  std::unique_ptr<PeerProcess> peer_;
  std::shared_ptr<QueueDispatcher> dispatcher_ = std::make_shared<QueueDispatcher>();
  ScopedMainThreadDispatcher installed_{dispatcher_};
};

}  // namespace orvelle::tls_test
