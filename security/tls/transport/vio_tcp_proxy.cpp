// The proxy tunnels of the TCP transport: SOCKS 4, SOCKS 5 and HTTP CONNECT.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <string_view>

#include "security/runtime/base64.h"
#include "security/runtime/utf8.h"
#include "security/tls/transport/socket_messages.h"
#include "security/tls/transport/vio_tcp.h"

namespace orvelle {

namespace sm = socket_messages;

namespace {

// Upper bound for the proxy's whole response head. A proxy that sends more without ending its head
// is refused instead of growing the buffer.
constexpr int kHttpHeadBufferSize = 1024;
constexpr int kSocks5BufferSize = 1024;

void AppendText(TBytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// High byte first, as both SOCKS versions expect: port 443 is 0x01BB and goes out as 1, 187.
void AppendPort(TBytes& out, int port) {
  out.push_back(static_cast<uint8_t>((port >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(port & 0xFF));
}

// Length-prefixed fields of SOCKS 5 have one length byte.
void CheckSocks5Length(const std::string& text) {
  if (text.size() > 255) {
    throw ArgumentException(
        "SOCKS 5 user names, passwords and host names are limited to 255 bytes");
  }
}

bool IsBlank(const std::string& text) {
  for (char c : text) {
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would
    // compare as negative and pass for blanks. Control characters count as blank, and so does an
    // empty text.
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

void Wipe(std::string& s) {
  // Writing through a volatile pointer keeps the compiler from dropping the stores as dead when
  // the string is destroyed soon afterwards. The length stays as it was.
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
}

void Wipe(TBytes& b) {
  volatile uint8_t* p = b.data();
  for (size_t i = 0; i < b.size(); ++i) p[i] = 0;
}

}  // namespace

// The deadline covers the negotiation as a whole, so a read gets only what earlier ones left: with
// 5000 ms in total and 3000 ms spent, this one waits at most 2000 ms. A proxy that trickles single
// bytes therefore cannot stretch the time-out.
int TCRVioTcp::ReadNegotiation(TBytes& buffer, int offset, int count) {
  if (negotiationDeadline_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          *negotiationDeadline_ - std::chrono::steady_clock::now())
                          .count();
    // The cast above cuts to whole milliseconds, so less than 1 ms left already counts as expired.
    if (left <= 0 || !WaitForData(static_cast<int>(left))) {
      SetReceiveTimeoutError();
      RaiseRecordedError();
    }
  }
  return ReadNoWait(buffer, offset, count);
}

void TCRVioTcp::RaiseShortReply() {
  // An empty error message is what tells an orderly close by the proxy from a failed receive.
  if (ErrorMessage().empty()) {
    throw SocketException(ScErrorText(TScErrorCode::seConnectionClosed), ErrorCode());
  }
  RaiseRecordedError();
}

int TCRVioTcp::ReadFully(TBytes& buffer, int offset, int count) {
  int got = 0;
  // A proxy may send its reply in several pieces.
  while (got < count) {
    int n = ReadNegotiation(buffer, offset + got, count - got);
    if (n <= 0) break;
    got += n;
  }
  // May be less than count. Callers compare the result themselves and turn a short one into an
  // exception through RaiseShortReply.
  return got;
}

void TCRVioTcp::SendAll(const TBytes& data) {
  int n = Write(data, 0, static_cast<int>(data.size()));
  if (n < static_cast<int>(data.size())) RaiseRecordedError();
}

void TCRVioTcp::NegotiateSocks4() {
  // Version 4, command 1 (connect). Port, IPv4 address and the user name with a closing zero byte
  // follow in this fixed order.
  TBytes request = {4, 1};
  AppendPort(request, port_);
  in_addr ipv4{};
  // This request has room for an IPv4 address only, so a host name is looked up here, whatever
  // ResolveDNS says.
  if (::inet_pton(AF_INET, hostName_.c_str(), &ipv4) != 1) {
    TResolveResult resolved = ResolveHost(hostName_, TIPVersion::ivIPv4);
    // The family check protects the sockaddr_in cast below. A lookup that reports success but
    // yields no usable address is reported as EAI_NONAME.
    if (resolved.Code != 0 || resolved.Addresses.empty() ||
        resolved.Addresses.front().Family() != AF_INET) {
      int code = resolved.Code != 0 ? resolved.Code : EAI_NONAME;
      std::string message = FormatSocketMessage(sm::kUnknownHost, {hostName_}, code);
      SetError(message, code);
      throw SocketException(message, code);
    }
    ipv4 = reinterpret_cast<const sockaddr_in*>(&resolved.Addresses.front().Address)->sin_addr;
  }
  // s_addr is already in network byte order, so its bytes are copied as they lie in memory,
  // without swapping.
  const uint8_t* ip = reinterpret_cast<const uint8_t*>(&ipv4.s_addr);
  request.insert(request.end(), ip, ip + 4);
  AppendText(request, proxyOptions_.Username());
  request.push_back(0);
  SendAll(request);

  TBytes reply(8);
  if (ReadFully(reply, 0, 8) < 8) RaiseShortReply();
  // The second reply byte holds the result, and 90 means granted. The remaining bytes are read
  // only so that they don't turn up as tunnelled data.
  if (reply[1] != 90) throw SocketException(sm::kSocksAccessDenided);
}

// Appends the address type byte and the address: 1 with 4 bytes, 3 with a length byte and a name,
// or 4 with 16 bytes. The port is left to the caller.
void TCRVioTcp::AppendSocks5Address(TBytes& request) {
  in_addr ipv4{};
  if (::inet_pton(AF_INET, hostName_.c_str(), &ipv4) == 1) {
    request.push_back(1);
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&ipv4.s_addr);
    request.insert(request.end(), ip, ip + 4);
    return;
  }
  // Without ResolveDNS the name goes to the proxy, which looks it up; with it, the lookup happens
  // on this side and only an address is sent.
  if (!proxyOptions_.ResolveDNS()) {
    CheckSocks5Length(hostName_);
    request.push_back(3);
    request.push_back(static_cast<uint8_t>(hostName_.size()));
    AppendText(request, hostName_);
    return;
  }
  TResolveResult resolved = ResolveHost(hostName_, ipVersion_);
  if (resolved.Code != 0 || resolved.Addresses.empty()) {
    int code = resolved.Code != 0 ? resolved.Code : EAI_NONAME;
    std::string message = FormatSocketMessage(sm::kUnknownHost, {hostName_}, code);
    SetError(message, code);
    throw SocketException(message, code);
  }
  const TResolvedAddress& entry = resolved.Addresses.front();
  if (entry.Family() == AF_INET6) {
    request.push_back(4);
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&entry.Address);
    const uint8_t* ip = a->sin6_addr.s6_addr;
    request.insert(request.end(), ip, ip + 16);
  } else {
    request.push_back(1);
    const auto* a = reinterpret_cast<const sockaddr_in*>(&entry.Address);
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&a->sin_addr.s_addr);
    request.insert(request.end(), ip, ip + 4);
  }
}

void TCRVioTcp::NegotiateSocks5() {
  const std::string& user = proxyOptions_.Username();
  const std::string& password = proxyOptions_.Password();
  // Checked before anything is sent, because a longer text would have its length cut to one byte
  // and the proxy would misread the fields after it.
  CheckSocks5Length(user);
  CheckSocks5Length(password);

  TBytes buffer(kSocks5BufferSize);
  if (user.empty()) {
    SendAll({5, 1, 0});
  } else {
    // Offers two methods, 0 (no authentication) and 2 (user name and password). The proxy picks
    // one in its second reply byte, or answers 255 when it accepts none.
    SendAll({5, 2, 0, 2});
  }
  if (ReadFully(buffer, 0, 2) < 2) RaiseShortReply();
  if (buffer[0] != 5 || buffer[1] == 255) throw SocketException(sm::kSocksAccessDenided);

  if (buffer[1] == 2) {
    // RFC 1929: version 1, the user name and the password, each after its
    // length byte; sized at once, so that no copy of the password is left in
    // a buffer given back while the message grows.
    TBytes auth;
    auth.reserve(3 + user.size() + password.size());
    auth.push_back(1);
    auth.push_back(static_cast<uint8_t>(user.size()));
    AppendText(auth, user);
    auth.push_back(static_cast<uint8_t>(password.size()));
    AppendText(auth, password);
    try {
      SendAll(auth);
    } catch (...) {
      // SendAll reports failure by throwing, so the password bytes must be cleared on this path
      // too.
      Wipe(auth);
      throw;
    }
    Wipe(auth);
    if (ReadFully(buffer, 0, 2) < 2) RaiseShortReply();
    if (buffer[1] != 0) throw SocketException(sm::kSocksAccessDenided);
  }

  TBytes request = {5, 1, 0};
  AppendSocks5Address(request);
  AppendPort(request, port_);
  SendAll(request);

  int got = 0;
  // Seven bytes are the shortest possible reply, a name of length zero, and they include buffer[3]
  // and buffer[4], from which the full length is worked out.
  while (got < 7) {
    int n = ReadNegotiation(buffer, got, kSocks5BufferSize - got);
    if (n <= 0) break;
    got += n;
  }
  if (got < 7) RaiseShortReply();
  if (buffer[1] != 0) {
    throw SocketException(std::string(sm::kSocksAccessDenided) + " [" + std::to_string(buffer[1]) +
                          "]");
  }
  int length;
  switch (buffer[3]) {
    case 1:
      length = 10;
      break;
    case 3:
      // Four header bytes, the length byte, the name and two port bytes. The largest is 255 + 7 =
      // 262, well inside the buffer. The fixed sizes follow the same sum: 4 + 4 + 2 = 10 and 4 +
      // 16 + 2 = 22.
      length = buffer[4] + 7;
      break;
    case 4:
      length = 22;
      break;
    default:
      throw SocketException(std::string(sm::kUnknownSocksAddressType) + " [" +
                            std::to_string(buffer[3]) + "]");
  }
  // With 7 bytes read and an IPv4 reply of 10, three more are fetched. Bytes beyond the reply have
  // already left the socket and would be lost to the tunnel, so they end the negotiation.
  if (got < length) {
    if (ReadFully(buffer, got, length - got) < length - got) RaiseShortReply();
  } else if (got > length) {
    throw SocketException(sm::kSocksResponseTooLarge);
  }
}

void TCRVioTcp::NegotiateHttpProxy() {
  std::string userAgentPart;
  // The part starts with a line break and ends without one, so it fits between the request line
  // and whatever follows, and an empty part leaves the request well formed.
  if (!IsBlank(userAgent_)) userAgentPart = "\r\nUser-Agent: " + userAgent_;
  // An IPv6 address needs brackets, or its last group would read as the port.
  std::string target = IsIPv6Literal(hostName_) ? "[" + hostName_ + "]" : hostName_;
  std::string request;
  if (!proxyOptions_.Username().empty()) {
    std::string credentials = proxyOptions_.Username() + ":" + proxyOptions_.Password();
    std::string encoded = TBase64::EncodeToString(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(credentials.data()), credentials.size()));
    request = "CONNECT " + target + ":" + std::to_string(port_) + " HTTP/1.1" + userAgentPart +
              "\r\nProxy-Authorization: Basic " + encoded + "\r\n\r\n";
    Wipe(credentials);
    // Base64 is reversible, so the encoded form needs clearing as much as the plain one.
    Wipe(encoded);
  } else {
    request = "CONNECT " + target + ":" + std::to_string(port_) + " HTTP/1.0" + userAgentPart +
              "\r\n\r\n";
  }
  TBytes bytes(request.begin(), request.end());
  Wipe(request);
  try {
    SendAll(bytes);
  } catch (...) {
    Wipe(bytes);
    throw;
  }
  Wipe(bytes);
  CheckHttpProxyResponse(ReadHttpProxyResponse());
}

std::string TCRVioTcp::ReadHttpProxyResponse() {
  TBytes buffer(kHttpHeadBufferSize);
  // The shortest head that can succeed, "HTTP/1.1 200" plus CR LF CR LF, is exactly 16 bytes, so
  // this first read cannot run past it.
  int got = ReadNegotiation(buffer, 0, 16);
  if (got < 1) RaiseShortReply();
  // Counts the bytes of CR LF CR LF seen in a row. Reads never ask for more
  // than the rest of that marker, so nothing after the head is consumed and
  // the tunnelled data stays in the socket.
  int matched = 0;
  int scanned = 0;
  for (;;) {
    while (scanned < got && matched < 4) {
      uint8_t c = buffer[scanned++];
      if (c == '\r') {
        // A CR out of place may still begin a new marker, so it restarts the count at 1, not 0: CR
        // LF CR CR counts 1, 2, 3, 1.
        matched = matched == 0 || matched == 2 ? matched + 1 : 1;
      } else if (c == '\n') {
        matched = matched == 1 || matched == 3 ? matched + 1 : 0;
      } else {
        matched = 0;
      }
    }
    if (matched == 4) break;
    // Checked before the read, which asks for up to 4 bytes, so the buffer is never overrun.
    if (got + 4 > kHttpHeadBufferSize - 1) throw SocketException(sm::kHttpResponseTooLarge);
    int n = ReadNegotiation(buffer, got, 4 - matched);
    if (n < 1) RaiseShortReply();
    got += n;
  }
  // The closing marker is left out of the returned text.
  return SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                       static_cast<size_t>(scanned - 4)));
}

void TCRVioTcp::CheckHttpProxyResponse(const std::string& head) {
  // Nine characters include the space, which puts the status code at index 9. A shorter head fails
  // this comparison, so the accesses at 9 below stay in range.
  std::string version = head.substr(0, 9);
  if (version != "HTTP/1.1 " && version != "HTTP/1.0 ") {
    throw SocketException(sm::kUnknownHttpVersion + version);
  }
  if (head.compare(9, 3, "200") != 0) throw SocketException(sm::kHttpError + head.substr(9));
}

}  // namespace orvelle
