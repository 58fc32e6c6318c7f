#pragma once

// A scripted TLS server on loopback for what real servers will not send: a
// thread accepts one connection and runs a script over its socket, reading
// the client's records and answering with crafted ones. The object owns the
// thread and the sockets; its destructor closes them and joins the thread,
// also when the test failed.

#include <cstdint>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "security/runtime/types.h"

namespace orvelle::tls_test {

class RawRecordServer {
 public:
  // Script runs on the server's thread with the accepted socket.
  explicit RawRecordServer(std::function<void(int fd)> script);
  ~RawRecordServer();
  RawRecordServer(const RawRecordServer&) = delete;
  RawRecordServer& operator=(const RawRecordServer&) = delete;

  int Port() const { return port_; }
  bool Ok() const { return listen_ >= 0; }
  // Waits until the script has ended (the client gone or the script done).
  void Join();

 private:
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A handshake message (header and body) read from handshake records of Fd,
// however many it spans; empty when the connection ended first or another
// record type came.
TBytes ReadHandshakeMessage(int fd, int timeoutMs = 5000);

// A plaintext record of Type holding Fragment (version 3.3).
TBytes PlainRecord(uint8_t type, const TBytes& fragment);
// A handshake message of Type with Body.
TBytes HandshakeMessage(uint8_t type, const TBytes& body);

// What a ClientHello holds, read by the framing rules alone: every length
// must match what it frames, or Ok stays false.
struct ParsedClientHello {
  bool Ok = false;
  TBytes Version;
  TBytes Random;
  TBytes SessionId;
  std::vector<uint16_t> Suites;
  TBytes Compressions;
  // Extension bodies by code.
  std::map<uint16_t, TBytes> Extensions;
  // The extension codes in the order of the hello.
  std::vector<uint16_t> ExtensionOrder;
  // pre_shared_key: the tickets of the identities and the binder lengths.
  std::vector<TBytes> PskTickets;
  std::vector<size_t> BinderLengths;
};
ParsedClientHello ParseClientHello(const TBytes& message);

}  // namespace orvelle::tls_test
