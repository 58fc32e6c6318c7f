#pragma once

// Drives a client handshake layer over a loopback socket without the
// secure connection: what the tests of the handshake itself need (header
// only).

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "peer_process.h"
#include "record_test_util.h"
#include "security/tls/cipher_suites.h"
#include "security/tls/client_handshake_layer.h"

namespace orvelle::tls_test {

class ClientPump {
 public:
  explicit ClientPump(TScSSLProtocols protocols, const std::string& host = "localhost") {
    options.Protocols = protocols;
    options.CipherSuites = TScSSLCipherSuites::DefaultCipherSuites(false);
    options.ClientExtensions = &clientExtensions;
    options.ServerExtensions = &serverExtensions;
    // These tests are about the handshake: the peers' throw-away
    // certificates skip the chain check (its own tests run it).
    options.TrustServerCertificate = true;
    clientExtensions.Add(std::make_unique<TTLSExtendedMasterSecretExtension>());
    clientExtensions.Add(std::make_unique<TTLSRenegotiationIndicationExtension>());
    clientExtensions.FindOrAdd<TTLSSignatureAlgorithmsExtension>()->CreateDefault();
    if (!host.empty()) clientExtensions.FindOrAdd<TTLSServerNameExtension>()->HostNames = {host};
  }
  ~ClientPump() {
    if (fd >= 0) close(fd);
  }

  // The record layer is made on first use, so tests can change the options
  // before.
  TRecordLayer& Layer() {
    if (!layer) layer = std::make_unique<TRecordLayer>(options, TClientHandshakeLayer::Factory());
    return *layer;
  }
  TClientHandshakeLayer& Hs() {
    return static_cast<TClientHandshakeLayer&>(Layer().HandshakeLayer());
  }

  // Connects, then runs the handshake to its end; raises what the layers
  // raise. A peer that closes raises "peer closed".
  void Handshake(int port, int timeoutMs = 10000) {
    fd = ConnectLoopback(port);
    if (fd < 0) throw Exception("no connection");
    Layer().StartHandshake();
    Flush();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Layer().HandshakeInProgress()) {
      if (std::chrono::steady_clock::now() > deadline) throw Exception("handshake timed out");
      ReadOnce(200);
    }
  }

  // Sends whatever the layers have written.
  void Flush() {
    const TBytes out = DrainPipe(Layer());
    if (!out.empty()) SendAll(fd, out);
  }

  // Waits up to TimeoutMs for bytes and processes them; returns the record
  // layer's result (rrNothingToDeliver when nothing came).
  TRecordResult ReadOnce(int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return TRecordResult::rrNothingToDeliver;
    uint8_t buffer[16384];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) throw Exception("peer closed");
    incoming.Append({buffer, static_cast<size_t>(n)});
    int needed = 0;
    TRecordResult result;
    try {
      result = Layer().ProcessData(incoming, &sink, needed);
    } catch (...) {
      Flush();  // the alert
      throw;
    }
    Flush();
    return result;
  }

  // Reads until Count bytes of application data came or the time ran out.
  void ReadApplicationData(size_t count, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (sink.Data.size() < count && std::chrono::steady_clock::now() < deadline) {
      if (ReadOnce(100) == TRecordResult::rrCloseNotify) break;
    }
  }

  TScSecurityOptions options;
  TTLSHelloExtensions clientExtensions;
  TTLSHelloExtensions serverExtensions;
  std::unique_ptr<TRecordLayer> layer;
  TRecordMessage incoming;
  CollectingSink sink;
  int fd = -1;
};

}  // namespace orvelle::tls_test
