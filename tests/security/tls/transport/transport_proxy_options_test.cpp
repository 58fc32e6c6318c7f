// Proxy options: copying, and the system proxy taken from the environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "security/runtime/exceptions.h"
#include "security/tls/transport/proxy_options.h"
#include "security/tls/transport/support/loopback.h"
#include "security/tls/transport/vio_tcp.h"

namespace orvelle {
namespace {

using namespace orvelle::testing;

// Looks up a proxy type in a list of "name=host:port" entries. An entry of the wanted type is
// taken, otherwise "all", and an entry without a name counts as "all".
TEST(TransportProxyOptions, FindProxyInList) {
  struct Case {
    const char* name;
    std::vector<std::string> list;
    TCRProxyType type;
    bool found;
    const char* host;
    int port;
  };
  const Case kCases[] = {
      {"one entry without a name counts as all",
       {"proxy:8080"},
       TCRProxyType::ptSocks,
       true,
       "proxy",
       8080},
      {"the socks entry", {"http=a:1", "socks=b:2"}, TCRProxyType::ptSocks, true, "b", 2},
      {"the http entry", {"http=a:1", "socks=b:2"}, TCRProxyType::ptHttp, true, "a", 1},
      {"a scheme stays part of the host",
       {"socks=http://b:3"},
       TCRProxyType::ptSocks,
       true,
       "http://b",
       3},
      {"names compare without case", {"SOCKS=c:4"}, TCRProxyType::ptSocks, true, "c", 4},
      {"falls back to all", {"https=a:1", "all=d:5"}, TCRProxyType::ptSocks, true, "d", 5},
      {"no matching entry", {"https=a:1"}, TCRProxyType::ptSocks, false, "", 0},
      {"empty list", {}, TCRProxyType::ptSocks, false, "", 0},
      {"no port", {"all=host"}, TCRProxyType::ptAll, true, "host", 0},
      {"port not a number", {"all=host:abc"}, TCRProxyType::ptAll, true, "host", 0},
      {"bracketed IPv6 address", {"all=[::1]:1080"}, TCRProxyType::ptAll, true, "::1", 1080},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The odd starting values show that the outputs are written even when nothing is found: they
    // must then be "" and 0, not what the caller had in them.
    std::string host = "stale";
    int port = -1;
    EXPECT_EQ(FindProxyInList(c.list, c.type, host, port), c.found);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

// Sets the proxy variables for one test and restores them afterwards.
class TransportProxyEnvironment : public LeakCheckedTest {
 protected:
  // The variables the fixture clears and restores. saved_ is matched to this array by index, and a
  // test that sets another variable must add it here or its value would leak into later tests.
  static constexpr const char* kNames[] = {"all_proxy",  "ALL_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "http_proxy", "ftp_proxy", "FTP_PROXY"};

  void SetUp() override {
    LeakCheckedTest::SetUp();
    // Clearing the variables keeps proxy settings of the machine from changing what the tests see.
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // An empty optional stands for "was not set", which keeps it apart from a variable that was
      // set to an empty string.
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kNames[i]);
      }
    }
    LeakCheckedTest::TearDown();
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(TransportProxyEnvironment, ListFromTheVariables) {
  ::setenv("all_proxy", "socks5h://user:pw@sock.example:1080/", 1);
  ::setenv("HTTPS_PROXY", "http://secure.example:8443", 1);
  ::setenv("http_proxy", "web.example:3128", 1);
  // A socks5h URL in all_proxy yields an "all" and a "socks" entry with the same address. Scheme,
  // credentials and the trailing slash are gone, and the entries come in the order all, socks,
  // https, http whatever the order of setting.
  EXPECT_EQ(ReadSystemProxyList(),
            (std::vector<std::string>{"all=sock.example:1080", "socks=sock.example:1080",
                                      "https=secure.example:8443", "http=web.example:3128"}));

  // A plain HTTP proxy in all_proxy is not a SOCKS proxy.
  ::setenv("all_proxy", "http://plain.example:80", 1);
  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("http_proxy");
  EXPECT_EQ(ReadSystemProxyList(), (std::vector<std::string>{"all=plain.example:80"}));
}

TEST_F(TransportProxyEnvironment, GetSystemProxyByType) {
  TProxyOptions options;
  std::string host;
  int port = 0;
  // With the variables cleared by SetUp there is nothing to find, and a failed lookup must not
  // mark the options as using the system proxy.
  EXPECT_FALSE(options.GetSystemProxy(host, port));
  EXPECT_FALSE(options.UsingSystemProxy());

  ::setenv("https_proxy", "http://secure.example:8443/", 1);
  // Socks by default: no socks and no all entry.
  EXPECT_FALSE(options.GetSystemProxy(host, port));
  // The callback can replace the type that is looked up. With ptHttps the entry from https_proxy
  // matches, so the same environment that failed above now succeeds.
  options.OnGetProxyType = [](TCRProxyType& type) { type = TCRProxyType::ptHttps; };
  EXPECT_TRUE(options.GetSystemProxy(host, port));
  EXPECT_EQ(host, "secure.example");
  EXPECT_EQ(port, 8443);
  EXPECT_TRUE(options.UsingSystemProxy());
}

// Runs a whole SOCKS 5 exchange with a proxy known only through all_proxy. The peer has to exist
// before the variable is set, because its port is chosen when it starts listening.
TEST_F(TransportProxyEnvironment, ConnectThroughTheSystemSocksProxy) {
  ScriptedPeer proxy([](int fd) {
    // The greeting: version 5, one method offered, method 0 for no authentication. Returning on a
    // mismatch closes the connection, so the client fails at once instead of waiting.
    if (ReadBytes(fd, 3) != TBytes{5, 1, 0}) return;
    SendBytes(fd, {5, 0});
    // Ten bytes: version, connect command, reserved byte, address type 1 for IPv4, four address
    // bytes and the port with its high byte first, 0x01BB = 1 * 256 + 187 = 443.
    if (ReadBytes(fd, 10) != TBytes{5, 1, 0, 1, 127, 0, 0, 1, 0x01, 0xBB}) return;
    SendBytes(fd, {5, 0, 0, 1, 0, 0, 0, 0, 0, 0});
    // The wrong answer is also four bytes long, so the client's read completes and the text
    // comparison reports the error, not a time-out.
    SendText(fd, ToText(ReadBytes(fd, 4)) == "ping" ? "pong" : "????");
    ReadUntilClosed(fd);
  });
  ::setenv("all_proxy", ("socks5://127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
  TProxyOptions options;
  options.SetUseSystemSettings(true);
  // The version has to be set as well, since the default is svNoSocks.
  options.SetSocksVersion(TCRSocksVersion::svSocks5);
  TCRVioTcp vio(&options, "", "127.0.0.1", 443, TIPVersion::ivIPv4);
  vio.SetTimeout(5);
  vio.Connect();
  TBytes ping = ToBytes("ping");
  ASSERT_EQ(vio.Write(ping, 0, 4), 4);
  TBytes pong(4);
  ASSERT_EQ(vio.Read(pong, 0, 4), 4);
  EXPECT_EQ(ToText(pong), "pong");
  // Closing lets the script's ReadUntilClosed return, so the join in the peer's destructor does
  // not have to wait out its time limit.
  vio.Close();
}

// The settings whose defaults are checked in the next test get different values here, so a field
// that Assign left out would show.
TEST(TransportProxyOptions, AssignCopiesEverySetting) {
  TProxyOptions source;
  source.SetHostname("proxy.example");
  source.SetPort(1080);
  source.SetUsername("bob");
  source.SetPassword("secret");
  source.SetSocksVersion(TCRSocksVersion::svSocks4);
  source.SetResolveDNS(false);
  source.SetUseSystemSettings(true);
  source.SetOwnHttpProxy(true);
  int calls = 0;
  source.OnGetProxyType = [&](TCRProxyType&) { ++calls; };

  TProxyOptions copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Hostname(), "proxy.example");
  EXPECT_EQ(copy.Port(), 1080);
  EXPECT_EQ(copy.Username(), "bob");
  EXPECT_EQ(copy.Password(), "secret");
  EXPECT_EQ(copy.SocksVersion(), TCRSocksVersion::svSocks4);
  EXPECT_FALSE(copy.ResolveDNS());
  EXPECT_TRUE(copy.UseSystemSettings());
  EXPECT_TRUE(copy.OwnHttpProxy());
  TCRProxyType type = TCRProxyType::ptAll;
  // Fatal, because the callback is invoked right below and must not be empty. The counter then
  // shows that the copy runs the same function as the source.
  ASSERT_TRUE(copy.OnGetProxyType);
  copy.OnGetProxyType(type);
  EXPECT_EQ(calls, 1);

  // The transport keeps its own copy.
  TCRVioTcp vio(&source, "", "127.0.0.1", 443, TIPVersion::ivIPv4);
  source.SetHostname("changed.example");
  EXPECT_EQ(vio.ProxyOptions().Hostname(), "proxy.example");
}

TEST(TransportProxyOptions, Defaults) {
  TProxyOptions options;
  EXPECT_EQ(options.Hostname(), "");
  EXPECT_EQ(options.Port(), 0);
  EXPECT_EQ(options.SocksVersion(), TCRSocksVersion::svNoSocks);
  EXPECT_TRUE(options.ResolveDNS());
  EXPECT_FALSE(options.UseSystemSettings());
  EXPECT_FALSE(options.OwnHttpProxy());
  EXPECT_FALSE(options.OnGetProxyType);

  // HTTP tunnelling is off by default and no proxy options are linked; ProxyOptions is a pointer
  // the caller sets.
  THttpOptions http;
  EXPECT_FALSE(http.Enabled);
  EXPECT_EQ(http.AuthenticationType, THttpAuthenticationType::atBasic);
  EXPECT_EQ(http.ProxyOptions, nullptr);
}

// The linked proxy options are copied by value into the object the destination already points to.
// Taking over the pointer instead would leave both sides sharing sourceProxy.
TEST(TransportProxyOptions, HttpOptionsAssignToCopiesTheLinkedProxyOptions) {
  TProxyOptions sourceProxy;
  sourceProxy.SetHostname("proxy.example");
  TProxyOptions destProxy;
  THttpOptions source;
  source.Enabled = true;
  source.Url = "https://tunnel.example/";
  source.Token = "t";
  source.AuthenticationType = THttpAuthenticationType::atBearerToken;
  source.ProxyOptions = &sourceProxy;
  THttpOptions dest;
  dest.ProxyOptions = &destProxy;
  source.AssignTo(dest);
  EXPECT_TRUE(dest.Enabled);
  EXPECT_EQ(dest.Url, "https://tunnel.example/");
  EXPECT_EQ(dest.AuthenticationType, THttpAuthenticationType::atBearerToken);
  EXPECT_EQ(dest.ProxyOptions, &destProxy);
  EXPECT_EQ(destProxy.Hostname(), "proxy.example");
}

// Settings classes of their own, as a caller may derive them.
class TTestProxyOptions : public TProxyOptions {
 public:
  // The name is part of the refusal text that the test below compares.
  const char* ClassName() const override { return "TTestProxyOptions"; }
};
class TTestHttpOptions : public THttpOptions {
 public:
  const char* ClassName() const override { return "TTestHttpOptions"; }
};

TEST(TransportProxyOptions, AssignToTakesDestinationsByClassName) {
  TProxyOptions proxy;
  proxy.SetHostname("proxy.example");
  THttpOptions http;
  http.Url = "https://tunnel.example/";

  // Proxy options go only into a class named exactly TProxyOptions.
  TTestProxyOptions derivedProxy;
  THttpOptions otherKind;
  // Holds both sides as TPersistent pointers, so that different kinds of settings go through the
  // same Assign call. text is the complete message expected.
  struct Refused {
    const char* name;
    TPersistent* dest;
    const TPersistent* source;
    const char* text;
  };
  const Refused refused[] = {
      {"proxy into a descendant", &derivedProxy, &proxy,
       "Cannot assign a TProxyOptions to a TTestProxyOptions"},
      {"proxy into HTTP options", &otherKind, &proxy,
       "Cannot assign a TProxyOptions to a THttpOptions"},
      {"HTTP options into proxy options", &derivedProxy, &http,
       "Cannot assign a THttpOptions to a TTestProxyOptions"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    try {
      c.dest->Assign(*c.source);
      // Reached when Assign did not throw. This failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << "assigned";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.text);
    }
  }
  // This object was the destination of two refused assignments, and neither may have left anything
  // in it.
  EXPECT_EQ(derivedProxy.Hostname(), "");

  // HTTP options go into any class that inherits from THttpOptions.
  TTestHttpOptions derivedHttp;
  // Neither side has linked proxy options here, so this also covers an assignment with both
  // pointers null.
  http.AssignTo(derivedHttp);
  EXPECT_EQ(derivedHttp.Url, "https://tunnel.example/");
  TProxyOptions copy;
  copy.Assign(proxy);
  EXPECT_EQ(copy.Hostname(), "proxy.example");
}

}  // namespace
}  // namespace orvelle
