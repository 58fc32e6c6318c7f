#pragma once

#include <sys/socket.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "security/runtime/installed_service.h"

namespace orvelle {

// One address a host name stands for; the port is left 0 for the caller.
struct TResolvedAddress {
  sockaddr_storage Address{};
  socklen_t Length = 0;

  int Family() const { return Address.ss_family; }
};

struct TResolveResult {
  // 0 on success. Otherwise the code shown to the user as the socket error:
  // a negative getaddrinfo code (EAI_NONAME, ...) or, when the resolver
  // failed inside the system, the positive errno.
  int Code = 0;
  std::vector<TResolvedAddress> Addresses;
};

// The name-resolution seam: every host name the program connects to is
// turned into addresses here, so tests can answer without a DNS query
// leaving the machine.
class INameResolver {
 public:
  virtual ~INameResolver() = default;
  // Family is AF_INET, AF_INET6 or AF_UNSPEC; the addresses are for TCP
  // stream sockets, in the order the connection should try them.
  virtual TResolveResult Resolve(const std::string& host, int family) = 0;
};

// The system's resolver (getaddrinfo).
class SystemNameResolver final : public INameResolver {
 public:
  TResolveResult Resolve(const std::string& host, int family) override;
};

// A resolver for tests: numeric addresses are parsed, names come from a
// fixed table, anything else is unknown (EAI_NONAME). Never asks the system
// about a name. Safe to use from several threads once filled.
class StaticNameResolver final : public INameResolver {
 public:
  // Adds one address (a numeric IPv4 or IPv6 text) for a name; a name may
  // have several. Names compare case-insensitively.
  void Add(const std::string& host, const std::string& address);

  TResolveResult Resolve(const std::string& host, int family) override;

 private:
  std::mutex lock_;
  std::multimap<std::string, std::string> table_;
};

// Parses a numeric IPv4 or IPv6 address of the requested family
// (AF_UNSPEC: either) without any lookup; false when Text is not one.
bool ParseNumericAddress(const std::string& text, int family, TResolvedAddress& out);

// The installed resolver (the system's until one is set).
std::shared_ptr<INameResolver> GetNameResolver();
// Installs a resolver; nullptr restores the system's. Returns the previous one.
std::shared_ptr<INameResolver> SetNameResolver(std::shared_ptr<INameResolver> resolver);

// Installs a resolver for the lifetime of the object, then restores the previous.
using ScopedNameResolver = TScopedService<INameResolver, &SetNameResolver>;

}  // namespace orvelle
