/*
 * Works out which proxy applies to a connection and copies the option objects that describe it.
 * Environment variables are first reduced to a list of name=host:port entries; a lookup by proxy
 * type then splits the matching entry into host and port. GetSystemProxy joins the two steps and
 * remembers whether they found a host. TProxyOptions overwrites its stored password before
 * replacing or freeing it.
 */
#include "security/tls/transport/proxy_options.h"

#include <cstdlib>
#include <string_view>

#include "security/runtime/string_utils.h"

namespace orvelle {

namespace {

// The volatile pointer keeps the zero writes from being dropped as dead stores; clear() alone need
// not erase the characters.
void WipeString(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// "http://user:pw@proxy:3128/" -> "proxy:3128"; the scheme is returned apart.
std::string HostPortOfUrl(std::string_view url, std::string* scheme) {
  size_t p = url.find("://");
  if (p != std::string_view::npos) {
    if (scheme != nullptr) *scheme = std::string(url.substr(0, p));
    url.remove_prefix(p + 3);
  }
  size_t slash = url.find('/');
  if (slash != std::string_view::npos) url = url.substr(0, slash);
  // With the path already cut, an '@' in it cannot be taken for the end of the credentials.
  // Searching from the right lets a password hold one: "u:p@q@px:80" gives "px:80".
  size_t at = url.rfind('@');
  if (at != std::string_view::npos) url.remove_prefix(at + 1);
  return std::string(url);
}

const char* Getenv(const char* lower, const char* upper) {
  const char* v = std::getenv(lower);
  // A variable set to an empty string counts as unset, so the upper-case name still gets its turn.
  if ((v == nullptr || *v == 0) && upper != nullptr) v = std::getenv(upper);
  return v != nullptr && *v != 0 ? v : nullptr;
}

int ParsePort(std::string_view text) {
  // At most nine digits keep the sum within int. Zero stands for a missing or malformed port:
  // "80a" gives 0.
  if (text.empty() || text.size() > 9) return 0;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    port = port * 10 + (c - '0');
  }
  return port;
}

}  // namespace

const char* ProxyTypeName(TCRProxyType type) {
  switch (type) {
    case TCRProxyType::ptAll:
      return "all";
    case TCRProxyType::ptHttp:
      return "http";
    case TCRProxyType::ptHttps:
      return "https";
    case TCRProxyType::ptFtp:
      return "ftp";
    case TCRProxyType::ptSocks:
      return "socks";
  }
  return "all";
}

TProxyOptions::~TProxyOptions() {
  WipeString(password_);
}

void TProxyOptions::SetPassword(std::string value) {
  // Wiped first, because the move assignment may free or reuse the old buffer without clearing it.
  WipeString(password_);
  password_ = std::move(value);
}

void TProxyOptions::AssignTo(TPersistent& destination) const {
  auto* dest = dynamic_cast<TProxyOptions*>(&destination);
  // The cast also accepts descendants; comparing the name narrows the match to the exact class.
  if (dest == nullptr || std::string_view(destination.ClassName()) != "TProxyOptions") {
    TPersistent::AssignTo(destination);
    return;
  }
  if (dest == this) return;
  // usingSystemProxy_ is left out below: it records the destination's own last lookup and is not a
  // setting.
  dest->hostname_ = hostname_;
  dest->port_ = port_;
  dest->username_ = username_;
  dest->SetPassword(password_);
  dest->socksVersion_ = socksVersion_;
  dest->resolveDNS_ = resolveDNS_;
  dest->ownHttpProxy_ = ownHttpProxy_;
  dest->useSystemSettings_ = useSystemSettings_;
  dest->OnGetProxyType = OnGetProxyType;
}

bool TProxyOptions::GetSystemProxy(std::string& host, int& port) {
  host.clear();
  port = 0;
  // The handler receives the type by reference; if it leaves the value alone, socks is looked up.
  TCRProxyType type = TCRProxyType::ptSocks;
  if (OnGetProxyType) OnGetProxyType(type);
  bool found = FindProxyInList(ReadSystemProxyList(), type, host, port);
  usingSystemProxy_ = found;
  return found;
}

std::vector<std::string> ReadSystemProxyList() {
  std::vector<std::string> list;
  if (const char* all = Getenv("all_proxy", "ALL_PROXY")) {
    std::string scheme;
    std::string hostPort = HostPortOfUrl(all, &scheme);
    if (!hostPort.empty()) {
      list.push_back("all=" + hostPort);
      if (StartsWithNoCase(scheme, "socks")) list.push_back("socks=" + hostPort);
    }
  }
  struct Var {
    const char* name;
    const char* lower;
    const char* upper;
  };
  // http_proxy has no upper-case form: CGI programs get HTTP_PROXY from a
  // request header.
  static constexpr Var kVars[] = {{"https", "https_proxy", "HTTPS_PROXY"},
                                  {"http", "http_proxy", nullptr},
                                  {"ftp", "ftp_proxy", "FTP_PROXY"}};
  for (const Var& v : kVars) {
    if (const char* value = Getenv(v.lower, v.upper)) {
      std::string hostPort = HostPortOfUrl(value, nullptr);
      if (!hostPort.empty()) list.push_back(std::string(v.name) + "=" + hostPort);
    }
  }
  return list;
}

bool FindProxyInList(std::vector<std::string> list, TCRProxyType type, std::string& host,
                     int& port) {
  host.clear();
  port = 0;
  // Only a lone entry gets the implied name; in a longer list, find passes over entries without
  // '='.
  if (list.size() == 1 && list[0].find('=') == std::string::npos) list[0] = "all=" + list[0];

  auto find = [&](std::string_view name) -> const std::string* {
    for (const std::string& entry : list) {
      size_t eq = entry.find('=');
      if (eq != std::string::npos && SameTextAscii(std::string_view(entry).substr(0, eq), name)) {
        return &entry;
      }
    }
    return nullptr;
  };
  const std::string* entry = find(ProxyTypeName(type));
  if (entry == nullptr) entry = find("all");
  if (entry == nullptr) return false;

  size_t eq = entry->find('=');
  std::string value = eq == std::string::npos ? *entry : entry->substr(eq + 1);
  size_t from = 0;
  size_t scheme = value.find("://");
  // Starts the search just past the scheme's own colon, which would otherwise be taken for the
  // port separator.
  if (scheme != std::string::npos) from = scheme + 1;
  // A bracketed IPv6 address holds colons of its own.
  size_t bracket = value.find('[', from);
  if (bracket != std::string::npos && (bracket == from || bracket == from + 2)) {
    size_t close = value.find(']', bracket);
    if (close != std::string::npos) {
      // Drops the brackets but keeps text before them, so a scheme in the entry stays part of
      // host.
      host = value.substr(0, bracket) + value.substr(bracket + 1, close - bracket - 1);
      if (close + 1 < value.size() && value[close + 1] == ':') {
        port = ParsePort(std::string_view(value).substr(close + 2));
      }
      return !host.empty();
    }
  }
  size_t colon = value.find(':', from);
  if (colon != std::string::npos) {
    host = value.substr(0, colon);
    port = ParsePort(std::string_view(value).substr(colon + 1));
  } else {
    host = value;
  }
  return !host.empty();
}

void THttpOptions::AssignTo(TPersistent& destination) const {
  auto* dest = dynamic_cast<THttpOptions*>(&destination);
  // Unlike TProxyOptions, this accepts descendants of the class too.
  if (dest == nullptr || !InheritsFromClassName(&destination, "THttpOptions")) {
    TPersistent::AssignTo(destination);
    return;
  }
  if (dest == this) return;
  dest->Enabled = Enabled;
  dest->Url = Url;
  dest->Username = Username;
  dest->Password = Password;
  dest->Token = Token;
  dest->AuthenticationType = AuthenticationType;
  dest->TrustServerCertificate = TrustServerCertificate;
  // Copies the contents, not the pointer, so each side stays attached to its own proxy options
  // object.
  if (ProxyOptions != nullptr && dest->ProxyOptions != nullptr) {
    dest->ProxyOptions->Assign(*ProxyOptions);
  }
}

}  // namespace orvelle
