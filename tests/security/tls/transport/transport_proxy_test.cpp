// SOCKS 4, SOCKS 5 and HTTP CONNECT tunnels through small scripted proxies
// on loopback.

#include <gtest/gtest.h>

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
  std::string expect;
  std::string reply;
  size_t pieceSize = 0;
};

struct ProxyCase {
  const char* name;
  TCRSocksVersion version;
  std::string targetHost;
  int targetPort;
  std::string user;
  std::string password;
  bool resolveDNS;
  std::vector<Step> steps;
  // Empty: the tunnel must work ("ping" -> "pong" is the last step).
  std::string failure;
  TIPVersion ipVersion = TIPVersion::ivIPv4;
  std::string userAgent;
};

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

const Step kPingPong{"ping", "pong"};
// The proxy closes the connection at this point.
const Step kHangUp{"", ""};

class TransportProxy : public LeakCheckedTest {
 protected:
  void SetUp() override {
    LeakCheckedTest::SetUp();
    // A loopback address nobody listens on: should a regression bypass the
    // proxy, the connect is refused on this machine instead of leaving it.
    resolver_->Add("target.test", "127.1.2.3");
    resolver_->Add("v6.test", "2001:db8::5");
  }

  void Run(const ProxyCase& c) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> received;
    ScriptedPeer proxy([&](int fd) {
      for (const Step& step : c.steps) {
        if (step.expect.empty()) return;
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
    options.SetSocksVersion(c.version);
    options.SetUsername(c.user);
    options.SetPassword(c.password);
    options.SetResolveDNS(c.resolveDNS);
    TCRVioTcp vio(&options, c.userAgent, c.targetHost, c.targetPort, c.ipVersion);
    vio.SetTimeout(5);

    std::string failure;
    try {
      vio.Connect();
    } catch (const SocketException& e) {
      failure = e.Message();
    }
    EXPECT_EQ(failure, c.failure);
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
    vio.Close();
    proxy.Join();
    for (size_t i = 0; i < received.size(); ++i) {
      EXPECT_EQ(received[i], c.steps[i].expect) << "step " << i;
    }
  }
};

TEST_F(TransportProxy, Socks4) {
  const std::string kRequest = B({4, 1, 0x01, 0xBB, 127, 0, 0, 1}) + "bob" + B({0});
  const std::string kGranted = B({0, 90, 0, 0, 0, 0, 0, 0});
  const ProxyCase kCases[] = {
      {"granted",
       TCRSocksVersion::svSocks4,
       "127.0.0.1",
       443,
       "bob",
       "",
       true,
       {{kRequest, kGranted}, kPingPong},
       ""},
      {"host name resolved by the client, no user",
       TCRSocksVersion::svSocks4,
       "target.test",
       8443,
       "",
       "",
       false,
       {{B({4, 1, 0x20, 0xFB, 127, 1, 2, 3, 0}), kGranted}, kPingPong},
       ""},
      {"reply split across packets",
       TCRSocksVersion::svSocks4,
       "127.0.0.1",
       443,
       "bob",
       "",
       true,
       {{kRequest, kGranted, 3}, kPingPong},
       ""},
      {"refused",
       TCRSocksVersion::svSocks4,
       "127.0.0.1",
       443,
       "bob",
       "",
       true,
       {{kRequest, B({0, 91, 0, 0, 0, 0, 0, 0})}},
       "Socks access denided"},
      {"short reply, then closed",
       TCRSocksVersion::svSocks4,
       "127.0.0.1",
       443,
       "bob",
       "",
       true,
       {{kRequest, B({0, 90, 0})}, kHangUp},
       "Unknown socket error"},
      {"unknown target host",
       TCRSocksVersion::svSocks4,
       "nowhere.test",
       443,
       "",
       "",
       true,
       {},
       "Unknown host 'nowhere.test'.\r\nSocket Error Code: -2($FFFFFFFE)"},
  };
  for (const auto& c : kCases) Run(c);
}

TEST_F(TransportProxy, Socks5) {
  const std::string kNoAuth = B({5, 1, 0});
  const std::string kRequestV4 = B({5, 1, 0, 1, 127, 0, 0, 1, 0x01, 0xBB});
  const std::string kReplyV4 = B({5, 0, 0, 1, 10, 0, 0, 9, 0x30, 0x39});
  const ProxyCase kCases[] = {
      {"no authentication, IPv4 target",
       TCRSocksVersion::svSocks5,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kNoAuth, B({5, 0})}, {kRequestV4, kReplyV4}, kPingPong},
       ""},
      {"user name and password, domain reply",
       TCRSocksVersion::svSocks5,
       "127.0.0.1",
       443,
       "bob",
       "pw",
       true,
       {{B({5, 2, 0, 2}), B({5, 2})},
        {B({1, 3}) + "bob" + B({2}) + "pw", B({1, 0})},
        {kRequestV4, B({5, 0, 0, 3, 3}) + "abc" + B({0, 80})},
        kPingPong},
       ""},
      {"name left to the proxy",
       TCRSocksVersion::svSocks5,
       "target.test",
       443,
       "",
       "",
       false,
       {{kNoAuth, B({5, 0})},
        {B({5, 1, 0, 3, 11}) + "target.test" + B({1, 0xBB}), kReplyV4},
        kPingPong},
       ""},
      {"name resolved by the client",
       TCRSocksVersion::svSocks5,
       "target.test",
       443,
       "",
       "",
       true,
       {{kNoAuth, B({5, 0})}, {B({5, 1, 0, 1, 127, 1, 2, 3, 1, 0xBB}), kReplyV4}, kPingPong},
       ""},
      {"IPv6 target and reply",
       TCRSocksVersion::svSocks5,
       "v6.test",
       443,
       "",
       "",
       true,
       {{kNoAuth, B({5, 0})},
        {B({5, 1, 0, 4, 0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 1, 0xBB}),
         B({5, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x30, 0x39})},
        kPingPong},
       "",
       TIPVersion::ivIPBoth},
      {"reply split across packets",
       TCRSocksVersion::svSocks5,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kNoAuth, B({5, 0}), 1}, {kRequestV4, kReplyV4, 3}, kPingPong},
       ""},
      {"no acceptable method",
       TCRSocksVersion::svSocks5,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kNoAuth, B({5, 255})}},
       "Socks access denided"},
      {"not a SOCKS 5 proxy",
       TCRSocksVersion::svSocks5,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kNoAuth, B({4, 0})}},
       "Socks access denided"},
      {"password refused",
       TCRSocksVersion::svSocks5,
       "127.0.0.1",
       443,
       "bob",
       "pw",
       true,
       {{B({5, 2, 0, 2}), B({5, 2})}, {B({1, 3}) + "bob" + B({2}) + "pw", B({1, 1})}},
       "Socks access denided"},
      {"connection refused by the proxy",
       TCRSocksVersion::svSocks5,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kNoAuth, B({5, 0})}, {kRequestV4, B({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}},
       "Socks access denided [5]"},
      {"unknown address type",
       TCRSocksVersion::svSocks5,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kNoAuth, B({5, 0})}, {kRequestV4, B({5, 0, 0, 9, 0, 0, 0, 0, 0, 0})}},
       "Unknown Socks address type [9]"},
      {"reply longer than its address",
       TCRSocksVersion::svSocks5,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kNoAuth, B({5, 0})}, {kRequestV4, kReplyV4 + "extra"}},
       "Socks response is too large"},
  };
  for (const auto& c : kCases) Run(c);
}

TEST_F(TransportProxy, HttpConnect) {
  const std::string kPlain = "CONNECT 127.0.0.1:443 HTTP/1.0\r\n\r\n";
  const ProxyCase kCases[] = {
      {"established",
       TCRSocksVersion::svNoSocks,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kPlain, "HTTP/1.1 200 Connection established\r\n\r\n"}, kPingPong},
       ""},
      {"credentials and user agent",
       TCRSocksVersion::svNoSocks,
       "target.test",
       8443,
       "bob",
       "pw",
       true,
       {{"CONNECT target.test:8443 HTTP/1.1\r\nUser-Agent: Orvelle/1.0\r\n"
         "Proxy-Authorization: Basic Ym9iOnB3\r\n\r\n",
         "HTTP/1.0 200 OK\r\nVia: test\r\n\r\n"},
        kPingPong},
       "",
       TIPVersion::ivIPv4,
       "Orvelle/1.0"},
      {"blank user agent is left out",
       TCRSocksVersion::svNoSocks,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kPlain, "HTTP/1.1 200 OK\r\n\r\n"}, kPingPong},
       "",
       TIPVersion::ivIPv4,
       "  "},
      {"IPv6 target in brackets",
       TCRSocksVersion::svNoSocks,
       "2001:db8::1",
       443,
       "",
       "",
       true,
       {{"CONNECT [2001:db8::1]:443 HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n"}, kPingPong},
       ""},
      {"reply split across packets",
       TCRSocksVersion::svNoSocks,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kPlain, "HTTP/1.1 200 Connection established\r\nX: y\r\n\r\n", 5}, kPingPong},
       ""},
      {"status other than 200",
       TCRSocksVersion::svNoSocks,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kPlain,
         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n"}},
       "HTTP error: 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic"},
      {"gateway time-out",
       TCRSocksVersion::svNoSocks,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kPlain, "HTTP/1.0 504 Gateway Timeout\r\n\r\n"}},
       "HTTP error: 504 Gateway Timeout"},
      {"unknown version",
       TCRSocksVersion::svNoSocks,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kPlain, "HTTP/2.0 200 OK\r\n\r\n"}},
       "Unknown HTTP version: HTTP/2.0 "},
      {"lower-case version",
       TCRSocksVersion::svNoSocks,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kPlain, "http/1.1 200 OK\r\n\r\n"}},
       "Unknown HTTP version: http/1.1 "},
      {"head shorter than a status line",
       TCRSocksVersion::svNoSocks,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kPlain, "HTTP/1.1\r\n\r\n"}},
       "Unknown HTTP version: HTTP/1.1"},
      {"status line without a status",
       TCRSocksVersion::svNoSocks,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kPlain, "HTTP/1.0 \r\n\r\n"}},
       "HTTP error: "},
      {"head without end",
       TCRSocksVersion::svNoSocks,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kPlain, "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(2000, 'a')}},
       "HTTP response is too large"},
      {"closed without a reply",
       TCRSocksVersion::svNoSocks,
       "127.0.0.1",
       443,
       "",
       "",
       true,
       {{kPlain, ""}, kHangUp},
       "Unknown socket error"},
  };
  for (const auto& c : kCases) Run(c);
}

// SOCKS 5 carries these in one length byte; a longer one is refused before
// it is sent, and the socket to the proxy is closed.
TEST_F(TransportProxy, Socks5FieldsOver255BytesAreRefused) {
  struct Case {
    const char* name;
    std::string user;
    std::string host;
  };
  const Case kCases[] = {
      {"user name", std::string(256, 'u'), "127.0.0.1"},
      {"host name left to the proxy", "", std::string(251, 'h') + ".test"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer proxy([](int fd) {
      if (ReadBytes(fd, 3) == TBytes{5, 1, 0}) SendBytes(fd, {5, 0});
      ReadUntilClosed(fd);
    });
    TProxyOptions options;
    options.SetHostname("proxy.test");
    options.SetPort(proxy.Port());
    options.SetSocksVersion(TCRSocksVersion::svSocks5);
    options.SetUsername(c.user);
    options.SetResolveDNS(false);
    TCRVioTcp vio(&options, "", c.host, 443, TIPVersion::ivIPv4);
    vio.SetTimeout(5);
    EXPECT_THROW(vio.Connect(), ArgumentException);
    EXPECT_FALSE(vio.GetConnected());
  }
}

// The head is read in steps that never go past its blank line, so what the
// server sends through the tunnel right behind it is still there to read.
TEST_F(TransportProxy, HttpHeadReadingLeavesTunnelDataInTheSocket) {
  ScriptedPeer proxy([](int fd) {
    ReadHttpHead(fd);
    SendText(fd, "HTTP/1.1 200 OK\r\n\r\n\x16\x03\x03server hello");
    ReadUntilClosed(fd);
  });
  TProxyOptions options;
  options.SetHostname("127.0.0.1");
  options.SetPort(proxy.Port());
  TCRVioTcp vio(&options, "", "127.0.0.1", 443, TIPVersion::ivIPv4);
  vio.SetTimeout(5);
  vio.Connect();
  TBytes tunnel(15);
  ASSERT_EQ(vio.Read(tunnel, 0, 15), 15);
  EXPECT_EQ(ToText(tunnel), "\x16\x03\x03server hello");
  vio.Close();
}

TEST_F(TransportProxy, OwnHttpProxyIgnoresTheProxyHost) {
  ScriptedPeer server([](int fd) {
    // The client talks to the server directly: no CONNECT arrives.
    SendText(fd, "direct");
    ReadUntilClosed(fd);
  });
  TProxyOptions options;
  options.SetHostname("127.0.0.1");
  options.SetPort(1);
  options.SetOwnHttpProxy(true);
  TCRVioTcp vio(&options, "", "127.0.0.1", server.Port(), TIPVersion::ivIPv4);
  vio.SetTimeout(5);
  vio.Connect();
  TBytes greeting(6);
  ASSERT_EQ(vio.Read(greeting, 0, 6), 6);
  EXPECT_EQ(ToText(greeting), "direct");
  vio.Close();
}

TEST_F(TransportProxy, UnreachableProxyNamesTheProxyHost) {
  RefusingPort refusing;
  TProxyOptions options;
  options.SetHostname("proxy.test");
  options.SetPort(refusing.Port());
  options.SetSocksVersion(TCRSocksVersion::svSocks5);
  TCRVioTcp vio(&options, "", "target.test", 443, TIPVersion::ivIPv4);
  vio.SetTimeout(5);
  std::string failure;
  try {
    vio.Connect();
  } catch (const SocketException& e) {
    failure = e.Message();
  }
  EXPECT_EQ(failure,
            "Cannot connect to server on host 'proxy.test':\r\nConnection refused.\r\n"
            "Socket Error Code: 111($6F)");
}

}  // namespace
}  // namespace orvelle
