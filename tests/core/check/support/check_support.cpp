/*
 * Prepares the process-wide services for loopback tests and runs a one-thread peer on a port the
 * kernel picks. The peer's constructor binds and listens before it starts the thread, so a client
 * can connect as soon as the constructor returns. The accept loop and the test share the
 * connection count under lock_, and an eventfd ends the loop when the peer is destroyed.
 */
#include "check_support.h"

#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "security/crypto/random/random.h"
#include "security/tls/system_cert_storages.h"
#include "security/x509/x509_unit.h"

namespace orvelle::check_test {

CheckEnvironment::CheckEnvironment() : certFile_("SSL_CERT_FILE", TestPki::Bundle()) {
  InitializeGlobalRandom();
  InitializeX509Unit();
  CreateSystemCertStorages();
  clock_ = std::make_unique<tls_test::PkiClock>();
  auto resolver = std::make_shared<StaticNameResolver>();
  resolver->Add("localhost", "::1");
  resolver->Add("localhost", "127.0.0.1");
  resolver->Add("a.localhost", "127.0.0.1");
  resolver->Add("localhost.", "127.0.0.1");
  resolver_ = std::make_unique<ScopedNameResolver>(resolver);
}

// The body runs before the members are destroyed, so the stores are freed while both environment
// overrides are still in place.
CheckEnvironment::~CheckEnvironment() {
  resolver_.reset();
  clock_.reset();
  FreeSystemCertStorages();
}

SilentPeer::SilentPeer(Kind kind) : kind_(kind) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  // sin_port is 0, so bind picks a free port and getsockname reads it back. On failure port_ stays
  // 0 and no thread starts, which the destructor's joinable() test allows for.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    return;
  }
  port_ = ntohs(a.sin_port);
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] {
    std::vector<int> accepted;
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      // The wait has no time limit, and a wake-up wins over clients still waiting to be accepted.
      if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) break;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      {
        std::lock_guard guard(lock_);
        ++connections_;
      }
      connected_.notify_all();
      if (kind_ == Kind::Http) {
        // Wait for the client's first bytes, then answer as a web server.
        pollfd in{c, POLLIN, 0};
        ::poll(&in, 1, 5000);
        char buffer[4096];
        [[maybe_unused]] ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
        static const char kReply[] =
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        [[maybe_unused]] ssize_t w = ::send(c, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
        ::close(c);
      } else {
        // Kept open until the loop ends: closing it here would show the client an end of stream
        // instead of silence.
        accepted.push_back(c);
      }
    }
    for (int c : accepted) ::close(c);
  });
}

bool SilentPeer::WaitForConnections(int count, std::chrono::seconds limit) {
  std::unique_lock guard(lock_);
  return connected_.wait_for(guard, limit, [&] { return connections_ >= count; });
}

int SilentPeer::Connections() {
  std::lock_guard guard(lock_);
  return connections_;
}

SilentPeer::~SilentPeer() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
    thread_.join();
  }
  if (wake_ >= 0) ::close(wake_);
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace orvelle::check_test
