/*
 * Turns host names into lists of TCP socket addresses, either through getaddrinfo or from a fixed
 * table. System lookups and numeric parsing share CallGetAddrInfo, which sets the hints, and
 * FromAddrInfo, which copies the answer out and frees it. StaticNameResolver uses the same path
 * with a numeric-only flag, so its table entries are parsed without a query. One installed
 * resolver, held by InstalledResolver, serves the whole program through GetNameResolver and
 * SetNameResolver.
 */
#include "security/runtime/name_resolver.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace orvelle {

namespace {

// Takes ownership of a successful list: the addresses are copied by value, so the result stays
// valid after the list is freed.
TResolveResult FromAddrInfo(int rc, addrinfo* list) {
  TResolveResult result;
  if (rc != 0) {
    // EAI_SYSTEM only says that the cause is in errno, so errno is reported instead: a lookup that
    // fails with EMFILE gives Code EMFILE. If errno is still 0, the EAI_SYSTEM code itself is
    // kept, so a failure can't look like success.
    result.Code = rc == EAI_SYSTEM && errno != 0 ? errno : rc;
    return result;
  }
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    // The copy below goes into a fixed sockaddr_storage, so a longer address would overrun it.
    // Such an entry, or one with no address, is skipped and the rest are still used.
    if (ai->ai_addr == nullptr || ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    TResolvedAddress a;
    std::memcpy(&a.Address, ai->ai_addr, ai->ai_addrlen);
    a.Length = ai->ai_addrlen;
    result.Addresses.push_back(a);
  }
  freeaddrinfo(list);
  // Keeps the rule that Code 0 comes with at least one address, even when every entry was skipped.
  if (result.Addresses.empty()) result.Code = EAI_NONAME;
  return result;
}

TResolveResult CallGetAddrInfo(const std::string& host, int family, int flags) {
  addrinfo hints{};
  hints.ai_family = family;
  // Without a socket type, getaddrinfo may list the same address once for each type, and a
  // connection would then try it repeatedly.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  // Cleared so that FromAddrInfo can't mistake an errno left by an earlier call for the cause of
  // this failure.
  errno = 0;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  return FromAddrInfo(rc, list);
}

TInstalledService<INameResolver, SystemNameResolver>& InstalledResolver() {
  static TInstalledService<INameResolver, SystemNameResolver> service;
  return service;
}

}  // namespace

TResolveResult SystemNameResolver::Resolve(const std::string& host, int family) {
  return CallGetAddrInfo(host, family, 0);
}

bool ParseNumericAddress(const std::string& text, int family, TResolvedAddress& out) {
  if (text.empty()) return false;
  // AI_NUMERICHOST makes getaddrinfo refuse anything but a numeric address, so a host name fails
  // here instead of starting a query. The output argument is written only on success.
  TResolveResult r = CallGetAddrInfo(text, family, AI_NUMERICHOST);
  if (r.Code != 0 || r.Addresses.empty()) return false;
  out = r.Addresses.front();
  return true;
}

void StaticNameResolver::Add(const std::string& host, const std::string& address) {
  std::lock_guard g(lock_);
  std::string key = host;
  // The cast to unsigned char is required because tolower is undefined for negative values, which
  // a plain char above 127 can have. Resolve must fold its key in the same way or lookups miss.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Equal keys keep their insertion order in a multimap, so addresses come back in the order they
  // were added. The address text isn't checked here; one that doesn't parse is passed over in
  // Resolve.
  table_.emplace(std::move(key), address);
}

TResolveResult StaticNameResolver::Resolve(const std::string& host, int family) {
  TResolveResult result;
  TResolvedAddress a;
  // Numeric input is answered before the table is consulted, so an entry whose name is itself a
  // numeric address of the requested family is never reached.
  if (ParseNumericAddress(host, family, a)) {
    result.Addresses.push_back(a);
    return result;
  }
  std::string key = host;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  {
    // Held for the whole walk, since Add may change the table from another thread. Parsing under
    // the lock is acceptable because it does no lookup.
    std::lock_guard g(lock_);
    auto [first, last] = table_.equal_range(key);
    for (auto it = first; it != last; ++it) {
      if (ParseNumericAddress(it->second, family, a)) result.Addresses.push_back(a);
    }
  }
  if (result.Addresses.empty()) result.Code = EAI_NONAME;
  return result;
}

std::shared_ptr<INameResolver> GetNameResolver() {
  return InstalledResolver().Get();
}

std::shared_ptr<INameResolver> SetNameResolver(std::shared_ptr<INameResolver> resolver) {
  return InstalledResolver().Set(std::move(resolver));
}

}  // namespace orvelle
