#include "strict_front.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "peer_process.h"
#include "raw_record_server.h"

namespace orvelle::tls_test {

namespace {

// How long a relayed connection may stay silent before the front ends it.
constexpr int kFrontIdleMs = 10000;
// The record and handshake codes the front reads.
constexpr uint8_t kHandshakeRecord = 22;
constexpr uint8_t kServerHelloType = 2;
// The random of a HelloRetryRequest (RFC 8446 section 4.1.3).
constexpr uint8_t kFrontRetryRandom[32] = {
    0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C, 0x02, 0x1E, 0x65, 0xB8, 0x91,
    0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB, 0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};

uint16_t FrontWord(const TBytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// The extensions a second ClientHello may change: pre_shared_key (41),
// early_data (42), cookie (44) and padding (21); key_share (51) keeps its
// place but not its body.
bool MayChange(uint16_t code) {
  return code == 21 || code == 41 || code == 42 || code == 44;
}

// What a HelloRetryRequest asks for: the group of its key_share and its
// cookie extension's body. Nothing when Message is no HelloRetryRequest.
struct RetryAsk {
  uint16_t Group = 0;
  TBytes Cookie;
};
std::optional<RetryAsk> ReadRetryRequest(const TBytes& message) {
  // type, length, version, random
  if (message.size() < 4 + 2 + 32 || message[0] != kServerHelloType ||
      !std::equal(std::begin(kFrontRetryRandom), std::end(kFrontRetryRandom),
                  message.begin() + 6)) {
    return std::nullopt;
  }
  RetryAsk ask;
  size_t at = 4 + 2 + 32;
  at += 1 + message.at(at);  // session id
  at += 2 + 1;               // suite, compression
  const size_t end = at + 2 + FrontWord(message, at);
  for (at += 2; at + 4 <= end && end <= message.size();) {
    const uint16_t code = FrontWord(message, at);
    const size_t length = FrontWord(message, at + 2);
    const TBytes body(message.begin() + at + 4, message.begin() + at + 4 + length);
    if (code == 51 && body.size() == 2) ask.Group = FrontWord(body, 0);
    if (code == 44) ask.Cookie = body;
    at += 4 + length;
  }
  return ask;
}

// Reads handshake records from Fd until one whole message is in Message;
// the records as they came are appended to Raw. False when the connection
// ended first or another record type came (then in Raw).
bool ReadHandshakeRecords(int fd, TBytes& message, TBytes& raw) {
  while (message.size() < 4 ||
         message.size() < 4 + (size_t(message[1]) << 16 | size_t(message[2]) << 8 | message[3])) {
    const TBytes record = ReadRecord(fd, kFrontIdleMs);
    if (record.empty()) return false;
    raw.insert(raw.end(), record.begin(), record.end());
    if (record[0] != kHandshakeRecord) return false;
    message.insert(message.end(), record.begin() + 5, record.end());
  }
  return true;
}

}  // namespace

std::string IllegalSecondHello(const ParsedClientHello& first, const ParsedClientHello& second,
                               uint16_t group, const TBytes& cookie) {
  if (!first.Ok || !second.Ok) return "a ClientHello that does not parse";
  if (second.Version != first.Version) return "legacy_version changed";
  if (second.Random != first.Random) return "random changed";
  if (second.SessionId != first.SessionId) return "legacy_session_id changed";
  if (second.Suites != first.Suites) return "cipher_suites changed";
  if (second.Compressions != first.Compressions) return "legacy_compression_methods changed";
  // Every other extension in the same order with the same body.
  std::vector<uint16_t> kept[2];
  for (const uint16_t code : first.ExtensionOrder) {
    if (!MayChange(code)) kept[0].push_back(code);
  }
  for (const uint16_t code : second.ExtensionOrder) {
    if (!MayChange(code)) kept[1].push_back(code);
  }
  if (kept[0] != kept[1]) return "extensions added, dropped or moved";
  for (const uint16_t code : kept[0]) {
    if (code == 51 && group != 0) continue;
    if (second.Extensions.at(code) != first.Extensions.at(code)) {
      return "extension " + std::to_string(code) + " changed";
    }
  }
  if (group != 0) {
    // One KeyShareEntry, of the chosen group.
    const auto share = second.Extensions.find(51);
    if (share == second.Extensions.end()) return "no key_share";
    const TBytes& body = share->second;
    if (body.size() < 6 || size_t{FrontWord(body, 0)} != body.size() - 2 ||
        FrontWord(body, 2) != group || size_t{FrontWord(body, 4)} != body.size() - 6) {
      return "key_share is not one share of the group asked for";
    }
  }
  const auto echoed = second.Extensions.find(44);
  if (cookie.empty() ? echoed != second.Extensions.end()
                     : echoed == second.Extensions.end() || echoed->second != cookie) {
    return "cookie not as the HelloRetryRequest sent it";
  }
  if (second.Extensions.count(42) != 0) return "early_data after a HelloRetryRequest";
  for (const TBytes& ticket : second.PskTickets) {
    if (std::find(first.PskTickets.begin(), first.PskTickets.end(), ticket) ==
        first.PskTickets.end()) {
      return "pre_shared_key with an identity the first hello did not offer";
    }
  }
  return {};
}

StrictFront::StrictFront(int ticketPort, int plainPort)
    : ticketPort_(ticketPort), plainPort_(plainPort) {
  listen_ = ListenLoopback(port_);
  if (listen_ < 0) return;
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const int client = accept(listen_, nullptr, nullptr);
      if (client < 0) continue;
      try {
        Serve(client);
      } catch (...) {
        // A connection the front could not read ends.
      }
      close(client);
    }
  });
}

StrictFront::~StrictFront() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) close(listen_);
}

std::vector<std::string> StrictFront::Refusals() const {
  std::lock_guard<std::mutex> guard(lock_);
  return refusals_;
}

void StrictFront::Refuse(const std::string& why) {
  std::lock_guard<std::mutex> guard(lock_);
  refusals_.push_back(why);
}

void StrictFront::Serve(int client) {
  TBytes message;
  TBytes raw;
  if (!ReadHandshakeRecords(client, message, raw)) return;
  const ParsedClientHello first = ParseClientHello(message);
  if (!first.Ok) {
    Refuse("a ClientHello that does not parse");
    return;
  }
  const auto modes = first.Extensions.find(45);
  const bool tickets = modes != first.Extensions.end() && modes->second.size() >= 2 &&
                       size_t{modes->second[0]} == modes->second.size() - 1;
  const int upstream = ConnectLoopback(tickets ? ticketPort_ : plainPort_);
  if (upstream < 0) return;
  if (tickets) ++ticketConnections_;
  SendAll(upstream, raw);

  // The server's handshake bytes up to its ServerHello; the HelloRetryRequest
  // the client must answer.
  TBytes serverMessage;
  bool helloDone = false;
  std::optional<RetryAsk> retry;
  while (!stop_) {
    pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    if (poll(p, 2, kFrontIdleMs) <= 0) break;
    if (p[0].revents != 0) {
      if (retry) {
        TBytes second;
        TBytes secondRaw;
        const bool whole = ReadHandshakeRecords(client, second, secondRaw);
        if (whole) {
          const std::string why =
              IllegalSecondHello(first, ParseClientHello(second), retry->Group, retry->Cookie);
          if (!why.empty()) {
            Refuse(why);
            // A fatal illegal_parameter alert.
            SendAll(client, PlainRecord(21, {2, 47}));
            break;
          }
          retry.reset();
        }
        if (secondRaw.empty()) break;
        SendAll(upstream, secondRaw);
      } else {
        const TBytes record = ReadRecord(client, kFrontIdleMs);
        if (record.empty()) break;
        SendAll(upstream, record);
      }
    }
    if (p[1].revents != 0) {
      const TBytes record = ReadRecord(upstream, kFrontIdleMs);
      if (record.empty()) break;
      if (!helloDone && record[0] == kHandshakeRecord) {
        serverMessage.insert(serverMessage.end(), record.begin() + 5, record.end());
        if (serverMessage.size() >= 4 &&
            serverMessage.size() >= 4 + (size_t(serverMessage[1]) << 16 |
                                         size_t(serverMessage[2]) << 8 | serverMessage[3])) {
          retry = ReadRetryRequest(serverMessage);
          if (retry) {
            ++retries_;
          } else {
            helloDone = true;
          }
          serverMessage.clear();
        }
      }
      SendAll(client, record);
    }
  }
  close(upstream);
}

}  // namespace orvelle::tls_test
