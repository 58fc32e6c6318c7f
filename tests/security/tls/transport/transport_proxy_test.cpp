// SOCKS 4, SOCKS 5 and HTTP CONNECT tunnels through small scripted proxies
// on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "security/tls/transport/socket_exception.h"
#include "security/tls/transport/support/loopback.h"
#include "security/tls/transport/vio_tcp.h"

// The case tables leave trailing fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orvelle {
namespace {

using namespace orvelle::testing;

// One exchange of the proxy: what it expects to read, then what it answers
// (in pieces of PieceSize bytes when not 0).
struct Step {
  // What the proxy must read. Run takes an empty string as the signal to hang up, so a step that
  // reads nothing and then answers cannot be written this way.
  std::string expect;
  // May be empty, in which case the proxy reads the request and sends nothing back.
  std::string reply;
  size_t pieceSize = 0;
};

// The fields after failure default to the usual target: 127.0.0.1:443, no
// credentials, the name resolved by the client.
struct ProxyCase {
  // The tables below fill this struct with designated initializers, which must follow the order of
  // declaration, so moving a field breaks them.
  const char* name;
  std::vector<Step> steps;
  // Empty: the tunnel must work ("ping" -> "pong" is the last step).
  std::string failure;
  std::string targetHost = "127.0.0.1";
  int targetPort = 443;
  std::string user;
  std::string password;
  bool resolveDNS = true;
  TIPVersion ipVersion = TIPVersion::ivIPv4;
  std::string userAgent;
};

// Builds a string from byte values. Unlike a conversion from a literal it does not stop at a zero
// byte, which the SOCKS messages are full of.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

const Step kPingPong{"ping", "pong"};
// The proxy closes the connection at this point.
const Step kHangUp{"", ""};

// The message of the socket error Connect throws; empty when it connects.
std::string ConnectMessage(TCRVioTcp& vio) {
  // Other exception types pass through and fail the test, so a wrong kind of error is not mistaken
  // for a message mismatch.
  try {
    vio.Connect();
  } catch (const SocketException& e) {
    return e.Message();
  }
  return "";
}

// Connects to 127.0.0.1:targetPort as `options` say and expects the first
// bytes that arrive to be `expected`.
void ExpectConnectThenRead(const TProxyOptions& options, int targetPort,
                           const std::string& expected) {
  TCRVioTcp vio(&options, "", "127.0.0.1", targetPort, TIPVersion::ivIPv4);
  vio.SetTimeout(5);
  vio.Connect();
  const int count = static_cast<int>(expected.size());
  TBytes received(expected.size());
  ASSERT_EQ(vio.Read(received, 0, count), count);
  EXPECT_EQ(ToText(received), expected);
  vio.Close();
}

// Plays a ProxyCase: a scripted proxy on loopback answers step by step while a TCRVioTcp connects
// through it. The resolver of the base class supplies "proxy.test", and SetUp adds the target
// names.
class TransportProxy : public LeakCheckedTest {
 protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    // A loopback address nobody listens on: should a regression bypass the
    // proxy, the connect is refused on this machine instead of leaving it.
    resolver_->Add("target.test", "127.1.2.3");
    resolver_->Add("v6.test", "2001:db8::5");
  }

  void Run(TCRSocksVersion version, const ProxyCase& c) {
    SCOPED_TRACE(c.name);
    // Filled by the proxy thread and read by the test after Join, so it needs no lock. It is
    // declared before the peer so that it outlives the thread that writes to it.
    std::vector<std::string> received;
    ScriptedPeer proxy([&](int fd) {
      for (const Step& step : c.steps) {
        // Returning from the script makes the peer close the connection, which is how kHangUp
        // works.
        if (step.expect.empty()) return;
        // Reads exactly as many bytes as expected. On a mismatch the proxy hangs up, and the
        // comparison at the end of Run shows what arrived and in which step.
        received.push_back(ToText(ReadBytes(fd, step.expect.size())));
        if (received.back() != step.expect) return;
        if (step.pieceSize > 0) {
          SendInPieces(fd, ToBytes(step.reply), step.pieceSize);
        } else {
          SendText(fd, step.reply);
        }
      }
      // Hold the connection until the client is done with it.
      ReadUntilClosed(fd);
    });

    TProxyOptions options;
    options.SetHostname("proxy.test");
    options.SetPort(proxy.Port());
    options.SetSocksVersion(version);
    options.SetUsername(c.user);
    options.SetPassword(c.password);
    options.SetResolveDNS(c.resolveDNS);
    TCRVioTcp vio(&options, c.userAgent, c.targetHost, c.targetPort, c.ipVersion);
    vio.SetTimeout(5);

    // An empty failure text means that Connect must succeed, since ConnectMessage returns an empty
    // string when nothing is thrown.
    EXPECT_EQ(ConnectMessage(vio), c.failure);
    if (c.failure.empty()) {
      TBytes ping = ToBytes("ping");
      EXPECT_EQ(vio.Write(ping, 0, 4), 4);
      TBytes pong(4);
      EXPECT_EQ(vio.Read(pong, 0, 4), 4);
      EXPECT_EQ(ToText(pong), "pong");
    } else {
      // A failed negotiation leaves no socket behind.
      EXPECT_FALSE(vio.GetConnected());
    }
    // Has to come before Join: the script sits in ReadUntilClosed until the client closes, and
    // joining first would wait out its time limit.
    vio.Close();
    proxy.Join();
    // Covers the steps the proxy got to; a step that was not reached has no entry in received.
    for (size_t i = 0; i < received.size(); ++i) {
      EXPECT_EQ(received[i], c.steps[i].expect) << "step " << i;
    }
  }
};

TEST_F(TransportProxy, Socks4) {
  // Version 4, connect command, port 0x01BB = 443, the address, then the user name ended by a zero
  // byte. With "bob" that makes 8 + 3 + 1 = 12 bytes.
  const std::string kRequest = B({4, 1, 0x01, 0xBB, 127, 0, 0, 1}) + "bob" + B({0});
  // The reply has a fixed size of 8 bytes and its second byte is the result: 90 grants the
  // request, while the refused case below sends 91.
  const std::string kGranted = B({0, 90, 0, 0, 0, 0, 0, 0});
  const ProxyCase kCases[] = {
      {.name = "granted", .steps = {{kRequest, kGranted}, kPingPong}, .user = "bob"},
      {.name = "host name resolved by the client, no user",
       .steps = {{B({4, 1, 0x20, 0xFB, 127, 1, 2, 3, 0}), kGranted}, kPingPong},
       .targetHost = "target.test",
       .targetPort = 8443,
       .resolveDNS = false},
      {.name = "reply split across packets",
       .steps = {{kRequest, kGranted, 3}, kPingPong},
       .user = "bob"},
      {.name = "refused",
       .steps = {{kRequest, B({0, 91, 0, 0, 0, 0, 0, 0})}},
       .failure = "Socks access denided",
       .user = "bob"},
      {.name = "short reply, then closed",
       .steps = {{kRequest, B({0, 90, 0})}, kHangUp},
       .failure = "Connection is closed",
       .user = "bob"},
      {.name = "unknown target host",
       .steps = {},
       .failure = "Unknown host 'nowhere.test'.\r\nSocket Error Code: -2($FFFFFFFE)",
       .targetHost = "nowhere.test"},
  };
  for (const auto& c : kCases) Run(TCRSocksVersion::svSocks4, c);
}

TEST_F(TransportProxy, Socks5) {
  const std::string kNoAuth = B({5, 1, 0});
  // Version, connect command, reserved byte, address type 1, four address bytes and port 443, ten
  // bytes in all.
  const std::string kRequestV4 = B({5, 1, 0, 1, 127, 0, 0, 1, 0x01, 0xBB});
  const std::string kReplyV4 = B({5, 0, 0, 1, 10, 0, 0, 9, 0x30, 0x39});
  // With a user name the client offers methods 0 and 2; once the proxy picks 2, it sends name and
  // password, each behind a length byte. Address type 3 is a name with a length byte:
  // "target.test" is sent behind 11, and the reply with "abc" takes 5 + 3 + 2 = 10 bytes. The
  // reply's length follows from its address type, so five bytes more are too many and a claimed
  // 255-byte name with 3 bytes sent ends in a closed connection.
  const ProxyCase kCases[] = {
      {.name = "no authentication, IPv4 target",
       .steps = {{kNoAuth, B({5, 0})}, {kRequestV4, kReplyV4}, kPingPong}},
      {.name = "user name and password, domain reply",
       .steps = {{B({5, 2, 0, 2}), B({5, 2})},
                 {B({1, 3}) + "bob" + B({2}) + "pw", B({1, 0})},
                 {kRequestV4, B({5, 0, 0, 3, 3}) + "abc" + B({0, 80})},
                 kPingPong},
       .user = "bob",
       .password = "pw"},
      {.name = "name left to the proxy",
       .steps = {{kNoAuth, B({5, 0})},
                 {B({5, 1, 0, 3, 11}) + "target.test" + B({1, 0xBB}), kReplyV4},
                 kPingPong},
       .targetHost = "target.test",
       .resolveDNS = false},
      {.name = "name resolved by the client",
       .steps = {{kNoAuth, B({5, 0})},
                 {B({5, 1, 0, 1, 127, 1, 2, 3, 1, 0xBB}), kReplyV4},
                 kPingPong},
       .targetHost = "target.test"},
      {.name = "IPv6 target and reply",
       .steps = {{kNoAuth, B({5, 0})},
                 {B({5, 1, 0, 4, 0x20, 0x01, 0x0D, 0xB8, 0, 0, 0,
                     0, 0, 0, 0, 0,    0,    0,    0,    5, 1, 0xBB}),
                  B({5, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x30, 0x39})},
                 kPingPong},
       .targetHost = "v6.test",
       .ipVersion = TIPVersion::ivIPBoth},
      {.name = "reply split across packets",
       .steps = {{kNoAuth, B({5, 0}), 1}, {kRequestV4, kReplyV4, 3}, kPingPong}},
      {.name = "no acceptable method",
       .steps = {{kNoAuth, B({5, 255})}},
       .failure = "Socks access denided"},
      {.name = "not a SOCKS 5 proxy",
       .steps = {{kNoAuth, B({4, 0})}},
       .failure = "Socks access denided"},
      {.name = "password refused",
       .steps = {{B({5, 2, 0, 2}), B({5, 2})}, {B({1, 3}) + "bob" + B({2}) + "pw", B({1, 1})}},
       .failure = "Socks access denided",
       .user = "bob",
       .password = "pw"},
      {.name = "connection refused by the proxy",
       .steps = {{kNoAuth, B({5, 0})}, {kRequestV4, B({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}},
       .failure = "Socks access denided [5]"},
      {.name = "unknown address type",
       .steps = {{kNoAuth, B({5, 0})}, {kRequestV4, B({5, 0, 0, 9, 0, 0, 0, 0, 0, 0})}},
       .failure = "Unknown Socks address type [9]"},
      {.name = "reply longer than its address",
       .steps = {{kNoAuth, B({5, 0})}, {kRequestV4, kReplyV4 + "extra"}},
       .failure = "Socks response is too large"},
      {.name = "reply claims a 255-byte name, sends 3, then closed",
       .steps = {{kNoAuth, B({5, 0})}, {kRequestV4, B({5, 0, 0, 3, 255}) + "abc"}, kHangUp},
       .failure = "Connection is closed"},
      {.name = "closed after the greeting",
       .steps = {{kNoAuth, B({5, 0})}, {kRequestV4, ""}, kHangUp},
       .failure = "Connection is closed"},
  };
  for (const auto& c : kCases) Run(TCRSocksVersion::svSocks5, c);
}

TEST_F(TransportProxy, HttpConnect) {
  // The smallest request: without credentials and user agent, the blank line follows the request
  // line directly.
  const std::string kPlain = "CONNECT 127.0.0.1:443 HTTP/1.0\r\n\r\n";
  // An HTTP error message quotes the head behind the version, without the closing blank line, so
  // the 407 text includes its header. An unknown version is reported by up to nine characters,
  // which is why "HTTP/2.0 " ends in a space and the bare "HTTP/1.1" does not. Pieces of 5 bytes
  // cut the version itself, "HTTP/" and then "1.1 2". The head without end is 17 + 7 + 2000 = 2024
  // bytes and is refused for its size while the connection is still open.
  const ProxyCase kCases[] = {
      {.name = "established",
       .steps = {{kPlain, "HTTP/1.1 200 Connection established\r\n\r\n"}, kPingPong}},
      {.name = "credentials and user agent",
       .steps = {{"CONNECT target.test:8443 HTTP/1.1\r\nUser-Agent: Orvelle/1.0\r\n"
                  "Proxy-Authorization: Basic Ym9iOnB3\r\n\r\n",
                  "HTTP/1.0 200 OK\r\nVia: test\r\n\r\n"},
                 kPingPong},
       .targetHost = "target.test",
       .targetPort = 8443,
       .user = "bob",
       .password = "pw",
       .userAgent = "Orvelle/1.0"},
      {.name = "blank user agent is left out",
       .steps = {{kPlain, "HTTP/1.1 200 OK\r\n\r\n"}, kPingPong},
       .userAgent = "  "},
      {.name = "IPv6 target in brackets",
       .steps = {{"CONNECT [2001:db8::1]:443 HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n"},
                 kPingPong},
       .targetHost = "2001:db8::1"},
      {.name = "reply split across packets",
       .steps = {{kPlain, "HTTP/1.1 200 Connection established\r\nX: y\r\n\r\n", 5}, kPingPong}},
      {.name = "status other than 200",
       .steps =
           {{kPlain,
             "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n"}},
       .failure = "HTTP error: 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic"},
      {.name = "gateway time-out",
       .steps = {{kPlain, "HTTP/1.0 504 Gateway Timeout\r\n\r\n"}},
       .failure = "HTTP error: 504 Gateway Timeout"},
      {.name = "unknown version",
       .steps = {{kPlain, "HTTP/2.0 200 OK\r\n\r\n"}},
       .failure = "Unknown HTTP version: HTTP/2.0 "},
      {.name = "lower-case version",
       .steps = {{kPlain, "http/1.1 200 OK\r\n\r\n"}},
       .failure = "Unknown HTTP version: http/1.1 "},
      {.name = "head shorter than a status line",
       .steps = {{kPlain, "HTTP/1.1\r\n\r\n"}},
       .failure = "Unknown HTTP version: HTTP/1.1"},
      {.name = "status line without a status",
       .steps = {{kPlain, "HTTP/1.0 \r\n\r\n"}},
       .failure = "HTTP error: "},
      {.name = "head without end",
       .steps = {{kPlain, "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(2000, 'a')}},
       .failure = "HTTP response is too large"},
      {.name = "closed in the status line",
       .steps = {{kPlain, "HTTP/1.1"}, kHangUp},
       .failure = "Connection is closed"},
      {.name = "closed without a reply",
       .steps = {{kPlain, ""}, kHangUp},
       .failure = "Connection is closed"},
  };
  // With a proxy host set and no SOCKS version, the client uses HTTP CONNECT.
  for (const auto& c : kCases) Run(TCRSocksVersion::svNoSocks, c);
}

// A proxy that trickles its answer cannot hold the open beyond the receive
// time-out: it bounds the whole negotiation, not each receive.
TEST_F(TransportProxy, DripFeedingProxyIsCutOffAtTheTimeout) {
  struct DripCase {
    const char* name;
    TCRSocksVersion version;
    // The exact length of the client's first message: 8 bytes and an empty user's terminator for
    // SOCKS 4, 3 for the SOCKS 5 greeting, 34 for the CONNECT request.
    size_t requestSize;
    std::string reply;
  };
  const DripCase kCases[] = {
      {"SOCKS 4", TCRSocksVersion::svSocks4, 9, B({0, 90, 0, 0, 0, 0, 0, 0})},
      {"SOCKS 5", TCRSocksVersion::svSocks5, 3, B({5, 0})},
      {"HTTP CONNECT", TCRSocksVersion::svNoSocks, 34,
       "HTTP/1.1 200 Connection established\r\nX-Pad: " + std::string(100, 'a') + "\r\n\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer proxy([&](int fd) {
      // The request must be taken out of the socket completely, because DripUntilClosed stops as
      // soon as the socket is readable and would take leftover bytes for a reaction of the client.
      ReadBytes(fd, c.requestSize, 2000);
      // A byte every 600 ms stays below the 1 second time-out, so a limit on each single receive
      // would not trigger. The 8 bytes of the SOCKS 4 reply would take 8 * 0.6 = 4.8 seconds, and
      // the second SOCKS 5 byte is due at 1.2 seconds.
      DripUntilClosed(fd, ToBytes(c.reply), 600);
    });
    TProxyOptions options;
    options.SetHostname("proxy.test");
    options.SetPort(proxy.Port());
    options.SetSocksVersion(c.version);
    TCRVioTcp vio(&options, "", "127.0.0.1", 443, TIPVersion::ivIPv4);
    vio.SetTimeout(1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ConnectMessage(vio),
              "Error on data reading from the connection:\r\nConnection timed out.\r\n"
              "Socket Error Code: 110($6E)");
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Leaves room for a slow machine above the 1 second limit while staying well below the 4.8
    // seconds of the complete SOCKS 4 reply.
    EXPECT_LT(seconds, 2.5);
    EXPECT_FALSE(vio.GetConnected());
    vio.Close();
  }
}

// SOCKS 5 carries these in one length byte; a longer one is refused before
// it is sent, and the socket to the proxy is closed.
TEST_F(TransportProxy, Socks5FieldsOver255BytesAreRefused) {
  struct Case {
    const char* name;
    std::string user;
    std::string host;
  };
  // Both values are 256 bytes long, one more than a length byte can hold; the host name is 251 + 5
  // for ".test".
  const Case kCases[] = {
      {"user name", std::string(256, 'u'), "127.0.0.1"},
      {"host name left to the proxy", "", std::string(251, 'h') + ".test"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer proxy([](int fd) {
      // Accepting the greeting without authentication lets the host name case get as far as its
      // request.
      if (ReadBytes(fd, 3) == TBytes{5, 1, 0}) SendBytes(fd, {5, 0});
      ReadUntilClosed(fd);
    });
    TProxyOptions options;
    options.SetHostname("proxy.test");
    options.SetPort(proxy.Port());
    options.SetSocksVersion(TCRSocksVersion::svSocks5);
    options.SetUsername(c.user);
    // Leaves the name to the proxy, so the long host name is not looked up here first.
    options.SetResolveDNS(false);
    TCRVioTcp vio(&options, "", c.host, 443, TIPVersion::ivIPv4);
    vio.SetTimeout(5);
    // The refusal is an ArgumentException and not a socket error, so ConnectMessage would not
    // catch it.
    EXPECT_THROW(vio.Connect(), ArgumentException);
    EXPECT_FALSE(vio.GetConnected());
  }
}

// The head is read in steps that never go past its blank line, so what the
// server sends through the tunnel right behind it is still there to read.
TEST_F(TransportProxy, HttpHeadReadingLeavesTunnelDataInTheSocket) {
  ScriptedPeer proxy([](int fd) {
    ReadHttpHead(fd);
    // Head and tunnel data go out in one send, so a client that reads past the blank line would
    // swallow the first tunnel bytes. The escape \x03 ends before "server" because s is not a hex
    // digit.
    SendText(fd, "HTTP/1.1 200 OK\r\n\r\n\x16\x03\x03server hello");
    ReadUntilClosed(fd);
  });
  TProxyOptions options;
  options.SetHostname("127.0.0.1");
  options.SetPort(proxy.Port());
  ExpectConnectThenRead(options, 443, "\x16\x03\x03server hello");
}

// With the own-proxy setting on, the client connects to the target itself, although a proxy host
// and port are set.
TEST_F(TransportProxy, OwnHttpProxyIgnoresTheProxyHost) {
  ScriptedPeer server([](int fd) {
    // The client talks to the server directly: no CONNECT arrives.
    SendText(fd, "direct");
    ReadUntilClosed(fd);
  });
  TProxyOptions options;
  options.SetHostname("127.0.0.1");
  // Not the port of the scripted server, so "direct" can arrive only if these proxy settings were
  // left aside.
  options.SetPort(1);
  options.SetOwnHttpProxy(true);
  ExpectConnectThenRead(options, server.Port(), "direct");
}

// The error must name the host that could not be reached, "proxy.test", and not the target behind
// it. Code 111 is ECONNREFUSED on Linux, and RefusingPort provokes it by holding a port without
// listening on it.
TEST_F(TransportProxy, UnreachableProxyNamesTheProxyHost) {
  RefusingPort refusing;
  TProxyOptions options;
  options.SetHostname("proxy.test");
  options.SetPort(refusing.Port());
  options.SetSocksVersion(TCRSocksVersion::svSocks5);
  TCRVioTcp vio(&options, "", "target.test", 443, TIPVersion::ivIPv4);
  vio.SetTimeout(5);
  EXPECT_EQ(ConnectMessage(vio),
            "Cannot connect to server on host 'proxy.test':\r\nConnection refused.\r\n"
            "Socket Error Code: 111($6F)");
}

}  // namespace
}  // namespace orvelle
