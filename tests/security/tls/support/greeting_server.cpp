/*
 * Runs the server's one connection on a background thread and coordinates it with the test's
 * thread. The eventfd is in the thread's poll sets, so one write to it ends those waits. The
 * accepted socket passes to the test's thread through client_, under lock_, with accepted_ waking
 * a Send that came early.
 */
#include "greeting_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <span>

#include "peer_process.h"

namespace orvelle::tls_test {

namespace {

std::span<const uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

// port_ is declared before listener_, so its default 0 is set before ListenLoopback stores the
// real port.
GreetingServer::GreetingServer(std::string greeting, int relayPort)
    : listener_(ListenLoopback(port_)), stop_(eventfd(0, EFD_CLOEXEC)) {
  thread_ = std::thread(
      [this, greeting = std::move(greeting), relayPort] { Serve(greeting, relayPort); });
}

GreetingServer::~GreetingServer() {
  const uint64_t one = 1;
  // Nothing reads the eventfd, so it stays readable and also ends a poll that starts later.
  [[maybe_unused]] ssize_t n = write(stop_, &one, sizeof one);
  // Joining before the closes keeps the thread from polling a closed or reused descriptor.
  thread_.join();
  std::lock_guard g(lock_);
  if (client_ >= 0) close(client_);
  if (listener_ >= 0) close(listener_);
  close(stop_);
}

void GreetingServer::Serve(const std::string& greeting, int relayPort) {
  pollfd waits[2] = {{stop_, POLLIN, 0}, {listener_, POLLIN, 0}};
  if (listener_ < 0 || poll(waits, 2, -1) < 1 || waits[0].revents != 0) return;
  const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;
  // Sent before client_ is published, so text from Send cannot overtake the greeting.
  SendAll(client, BytesOf(greeting));
  {
    std::lock_guard g(lock_);
    client_ = client;
  }
  accepted_.notify_all();
  if (relayPort != 0) {
    Relay(client, relayPort);
    return;
  }
  pollfd stop{stop_, POLLIN, 0};
  while (poll(&stop, 1, -1) < 1) {
  }
}

void GreetingServer::Relay(int client, int relayPort) {
  const int upstream = ConnectLoopback(relayPort);
  if (upstream < 0) return;
  uint8_t buffer[16384];
  for (;;) {
    pollfd waits[3] = {{stop_, POLLIN, 0}, {client, POLLIN, 0}, {upstream, POLLIN, 0}};
    if (poll(waits, 3, -1) < 1 || waits[0].revents != 0) break;
    bool ended = false;
    for (int i = 1; i < 3 && !ended; ++i) {
      // A hang-up or error also sets revents; recv then returns 0 or less, which ends the relay.
      if (waits[i].revents == 0) continue;
      const ssize_t n = recv(waits[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        ended = true;
        break;
      }
      SendAll(i == 1 ? upstream : client, {buffer, static_cast<size_t>(n)});
    }
    if (ended) break;
  }
  close(upstream);
}

bool GreetingServer::Send(const std::string& text) {
  std::unique_lock g(lock_);
  if (!accepted_.wait_for(g, std::chrono::seconds(5), [this] { return client_ >= 0; })) {
    return false;
  }
  SendAll(client_, BytesOf(text));
  return true;
}

}  // namespace orvelle::tls_test
