#pragma once

// A loopback server that speaks first, as mail and news servers do before a
// client switches to TLS: a thread accepts one connection and sends a
// greeting; then it either relays the connection to a TLS server on
// loopback (so the client's handshake reaches that server) or keeps it open
// and sends the plain text the test gives it. The object owns the thread
// and the sockets; its destructor closes them and joins the thread, also
// when the test failed.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace orvelle::tls_test {

class GreetingServer {
 public:
  // RelayPort: the TLS server to relay to after the greeting; 0 for none.
  explicit GreetingServer(std::string greeting, int relayPort = 0);
  ~GreetingServer();
  GreetingServer(const GreetingServer&) = delete;
  GreetingServer& operator=(const GreetingServer&) = delete;

  int Port() const { return port_; }
  // Sends Text to the accepted client (not while relaying); waits up to
  // five seconds for the client first. False when none came.
  bool Send(const std::string& text);

 private:
  void Serve(const std::string& greeting, int relayPort);
  void Relay(int client, int relayPort);

  int port_ = 0;
  int listener_ = -1;
  int stop_ = -1;  // eventfd that ends the thread's waits
  std::mutex lock_;
  std::condition_variable accepted_;
  int client_ = -1;  // guarded by lock_
  std::thread thread_;
};

}  // namespace orvelle::tls_test
