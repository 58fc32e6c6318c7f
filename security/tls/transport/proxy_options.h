#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/persistent.h"

namespace orvelle {

enum class TCRSocksVersion { svNoSocks, svSocks4, svSocks5 };

// Which entry of the system proxy list a connection wants; the list names
// them "all", "http", "https", "ftp", "socks".
enum class TCRProxyType { ptAll, ptHttp, ptHttps, ptFtp, ptSocks };

const char* ProxyTypeName(TCRProxyType type);

// The proxy in front of a TCP connection: a SOCKS 4/5 proxy, or with
// svNoSocks an HTTP proxy reached by CONNECT.
class TProxyOptions : public TPersistent {
 public:
  TProxyOptions() = default;
  TProxyOptions(const TProxyOptions&) = default;
  TProxyOptions& operator=(const TProxyOptions&) = default;
  ~TProxyOptions() override;

  const char* ClassName() const override { return "TProxyOptions"; }
  bool IsClassOrDescendantOf(std::string_view name) const override {
    return name == "TProxyOptions" || TPersistent::IsClassOrDescendantOf(name);
  }

  const std::string& Hostname() const { return hostname_; }
  void SetHostname(std::string value) { hostname_ = std::move(value); }
  int Port() const { return port_; }
  void SetPort(int value) { port_ = value; }
  const std::string& Username() const { return username_; }
  void SetUsername(std::string value) { username_ = std::move(value); }
  const std::string& Password() const { return password_; }
  void SetPassword(std::string value);
  TCRSocksVersion SocksVersion() const { return socksVersion_; }
  void SetSocksVersion(TCRSocksVersion value) { socksVersion_ = value; }
  bool ResolveDNS() const { return resolveDNS_; }
  void SetResolveDNS(bool value) { resolveDNS_ = value; }
  bool UseSystemSettings() const { return useSystemSettings_; }
  void SetUseSystemSettings(bool value) { useSystemSettings_ = value; }

  // Set by HTTP request code that talks to an HTTP proxy itself: with
  // svNoSocks the TCP transport then ignores Hostname.
  bool OwnHttpProxy() const { return ownHttpProxy_; }
  void SetOwnHttpProxy(bool value) { ownHttpProxy_ = value; }
  // Whether the last GetSystemProxy found a proxy.
  bool UsingSystemProxy() const { return usingSystemProxy_; }

  std::function<void(TCRProxyType& type)> OnGetProxyType;

  // Copies every setting, the proxy-type handler included, into a
  // destination whose class name is exactly "TProxyOptions"; any other
  // raises EConvertError.
  void AssignTo(TPersistent& dest) const override;

  // The system's proxy for the wanted type (OnGetProxyType, socks by
  // default), falling back to the "all" entry.
  bool GetSystemProxy(std::string& host, int& port);

 private:
  std::string hostname_;
  int port_ = 0;
  std::string username_;
  std::string password_;
  TCRSocksVersion socksVersion_ = TCRSocksVersion::svNoSocks;
  bool resolveDNS_ = true;
  bool useSystemSettings_ = false;
  bool ownHttpProxy_ = false;
  bool usingSystemProxy_ = false;
};

// The system proxy list as name=host:port entries. On this platform it comes
// from the proxy environment variables (all_proxy, https_proxy, http_proxy,
// ftp_proxy, lower case before upper case); an all_proxy with a socks scheme
// also gives the "socks" entry. Schemes, credentials and paths are dropped.
std::vector<std::string> ReadSystemProxyList();

// Finds the entry for Type (else "all") in a proxy list and splits it into
// host and port. A single entry without a name counts as "all". False when
// no entry gives a host.
bool FindProxyInList(std::vector<std::string> list, TCRProxyType type, std::string& host,
                     int& port);

enum class THttpAuthenticationType { atBasic, atBearerToken };

// Settings of the HTTP tunnel transport. This system has no such transport:
// a connection whose options are Enabled refuses to open (never falling
// back to a direct connection); the other settings are only kept.
class THttpOptions : public TPersistent {
 public:
  const char* ClassName() const override { return "THttpOptions"; }
  bool IsClassOrDescendantOf(std::string_view name) const override {
    return name == "THttpOptions" || TPersistent::IsClassOrDescendantOf(name);
  }

  bool Enabled = false;
  std::string Url;
  std::string Username;
  std::string Password;
  std::string Token;
  THttpAuthenticationType AuthenticationType = THttpAuthenticationType::atBasic;
  bool TrustServerCertificate = false;
  // The client's proxy options; not owned.
  TProxyOptions* ProxyOptions = nullptr;

  // Into a THttpOptions or a descendant: copies the published values and,
  // when both sides have proxy options, those too. Any other destination
  // raises EConvertError.
  void AssignTo(TPersistent& dest) const override;
};

}  // namespace orvelle
