#pragma once

// A strict TLS 1.3 server on loopback, made of a relay in front of real
// servers: it passes each connection on to a backend and reads the
// plaintext hellos on the way, holding the client to two rules that
// widely deployed servers enforce and the test peers do not.
// - RFC 8446 4.1.2: after a HelloRetryRequest the second ClientHello must
//   be the first one again, changing only what the request asked for (one
//   key share of the chosen group, the cookie), dropping early_data and
//   updating the PSK's ages and binders (and the padding). Any other change
//   is refused with a fatal illegal_parameter alert, as such a server does.
// - RFC 8446 4.2.9: tickets go only to a client that lists a PSK key
//   exchange mode: its connection goes to the backend that issues them, any
//   other to one that issues none.
// Connections are served one after another on a thread the object owns;
// the destructor ends it and closes every socket, also when a test failed.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "security/runtime/types.h"

namespace orvelle::tls_test {

struct ParsedClientHello;

// Why Second may not follow First after a HelloRetryRequest that chose
// Group (0: none) and sent Cookie (the extension body, empty: none); empty
// when it may.
std::string IllegalSecondHello(const ParsedClientHello& first, const ParsedClientHello& second,
                               uint16_t group, const TBytes& cookie);

class StrictFront {
 public:
  // TicketPort: the backend for clients that list a PSK key exchange mode;
  // PlainPort: the one for the others.
  StrictFront(int ticketPort, int plainPort);
  ~StrictFront();
  StrictFront(const StrictFront&) = delete;
  StrictFront& operator=(const StrictFront&) = delete;

  int Port() const { return port_; }
  bool Ok() const { return listen_ >= 0; }
  // What the front refused so far, one line each.
  std::vector<std::string> Refusals() const;
  // HelloRetryRequests passed on to clients.
  int Retries() const { return retries_; }
  // Connections passed on to the ticket backend.
  int TicketConnections() const { return ticketConnections_; }

 private:
  void Serve(int client);
  void Refuse(const std::string& why);

  int ticketPort_;
  int plainPort_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> retries_{0};
  std::atomic<int> ticketConnections_{0};
  mutable std::mutex lock_;
  std::vector<std::string> refusals_;
  std::thread thread_;
};

}  // namespace orvelle::tls_test
