/*
 * Accepts one loopback connection on a background thread and hands its socket to a test's script,
 * with helpers that read, frame and parse handshake bytes. A script can take the client's first
 * message from ReadHandshakeMessage, check it with ParseClientHello and answer with
 * HandshakeMessage output wrapped by PlainRecord. The listening socket is set before the thread
 * starts and closed only after it is joined.
 */
#include "raw_record_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "peer_process.h"
#include "security/tls/handshake_message.h"

namespace orvelle::tls_test {

namespace {

// How long the server waits for the client to connect.
constexpr int kAcceptTimeoutMs = 10000;

}  // namespace

RawRecordServer::RawRecordServer(std::function<void(int fd)> script) {
  listen_ = ListenLoopback(port_, 1);
  if (listen_ < 0) return;
  thread_ = std::thread([this, script = std::move(script)] {
    // The bounded wait lets Join return even when no client ever connects.
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, kAcceptTimeoutMs) <= 0) return;
    const int fd = accept(listen_, nullptr, nullptr);
    if (fd < 0) return;
    try {
      script(fd);
    } catch (...) {
      // A script that failed to parse what came ends the connection.
    }
    close(fd);
  });
}

RawRecordServer::~RawRecordServer() {
  // Joining comes first because the thread may still poll and accept on listen_.
  Join();
  if (listen_ >= 0) close(listen_);
}

void RawRecordServer::Join() {
  if (thread_.joinable()) thread_.join();
}

TBytes ReadHandshakeMessage(int fd, int timeoutMs) {
  TBytes message;
  // The three length bytes are big-endian: 0, 1, 2 mean a body of 258, so reading goes on until
  // 262 bytes are held. Bytes behind the message in its last record stay in the result. The
  // timeout applies to each record, not to the whole message.
  while (message.size() < 4 ||
         message.size() < 4 + (size_t(message[1]) << 16 | size_t(message[2]) << 8 | message[3])) {
    const TBytes record = ReadRecord(fd, timeoutMs);
    if (record.size() < 5 || record[0] != 22) return {};
    message.insert(message.end(), record.begin() + 5, record.end());
  }
  return message;
}

TBytes PlainRecord(uint8_t type, const TBytes& fragment) {
  TBytes r = {type, 3, 3, uint8_t(fragment.size() >> 8), uint8_t(fragment.size())};
  r.insert(r.end(), fragment.begin(), fragment.end());
  return r;
}

TBytes HandshakeMessage(uint8_t type, const TBytes& body) {
  TBytes m = {type, uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

ParsedClientHello ParseClientHello(const TBytes& bytes) {
  ParsedClientHello hello;
  try {
    THandshakeMessage m = THandshakeMessage::CreateReceived(bytes, 0);
    // One message must fill the input exactly; a second one behind it leaves Ok false.
    if (m.MessageType() != THandshakeType::htClientHello ||
        m.BodyEnd() != static_cast<int>(bytes.size())) {
      return hello;
    }
    hello.Version = m.ReadBytes(2);
    hello.Random = m.ReadBytes(32);
    hello.SessionId = m.ReadBytes(m.ReadByte());
    const int suites = m.ReadWord();
    if (suites % 2 != 0) return hello;
    for (int i = 0; i < suites / 2; ++i) hello.Suites.push_back(m.ReadWord());
    hello.Compressions = m.ReadBytes(m.ReadByte());
    {
      // The limit's scope ends with the braces, so the Remaining check after them sees bytes
      // behind the extension block.
      TScopedReadLimit block(m, m.ReadWord());
      while (m.Remaining() > 0) {
        const uint16_t code = m.ReadWord();
        // A repeated extension makes the hello unreadable.
        if (hello.Extensions.count(code) != 0) return hello;
        hello.Extensions[code] = m.ReadBytes(m.ReadWord());
        hello.ExtensionOrder.push_back(code);
      }
    }
    if (m.Remaining() != 0) return hello;
    const auto psk = hello.Extensions.find(41);
    if (psk != hello.Extensions.end()) {
      // A type 0 header put in front of the pre_shared_key body lets the same message reader walk
      // it.
      const TBytes body = HandshakeMessage(0, psk->second);
      THandshakeMessage p = THandshakeMessage::CreateReceived(body, 0);
      {
        TScopedReadLimit identities(p, p.ReadWord());
        while (p.Remaining() > 0) {
          hello.PskTickets.push_back(p.ReadBytes(p.ReadWord()));
          p.ReadInt32();  // obfuscated ticket age
        }
      }
      {
        TScopedReadLimit binders(p, p.ReadWord());
        while (p.Remaining() > 0) {
          const uint8_t length = p.ReadByte();
          p.Skip(length);
          hello.BinderLengths.push_back(length);
        }
      }
      if (p.Remaining() != 0) return hello;
    }
    hello.Ok = true;
  } catch (const std::exception&) {
    // Fields read before the failure stay filled in, so callers must look at Ok first.
    hello.Ok = false;
  }
  return hello;
}

}  // namespace orvelle::tls_test
