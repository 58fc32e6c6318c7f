#pragma once

// Why a chain is refused, told precisely enough for a user to fix it: the
// first fault of a path, the certificate it concerns and the authority
// whose rule it breaks.

#include <cstdint>
#include <string>

#include "security/runtime/types.h"

namespace orvelle {

// What is wrong, in the order a path is validated from its trust anchor
// down.
enum class TScChainFault : uint8_t {
  cfNone,
  // The path ends at a certificate no trust store holds: Subject was
  // issued by Authority, which is not trusted.
  cfUntrustedRoot,
  // Subject's validity ended on Date, or begins on Date.
  cfExpired,
  cfNotYetValid,
  // Authority's key does not verify Subject's signature.
  cfInvalidSignature,
  // Subject issues certificates but is no certification authority (basic
  // constraints), or its key usage does not allow certificate signing.
  cfNotCA,
  cfNoCertSign,
  // Subject lies deeper below Authority than Authority's
  // pathLenConstraint allows.
  cfPathLength,
  // A name of Subject (Detail) lies outside the permitted subtrees or
  // inside the excluded subtrees of Authority's name constraints, or of a
  // form those constraints restrict but that cannot be checked.
  cfNameNotPermitted,
  cfNameExcluded,
  cfNameUnsupported,
  // Subject carries a critical extension no check handles, two extensions
  // of one kind, or an extension of a kind this system reads whose value
  // does not decode (Detail: the extension's identifier).
  cfUnknownCriticalExtension,
  cfDuplicateExtension,
  cfUndecodableExtension,
  // The extended key usage of Subject (the server certificate, or a CA
  // above it) leaves out server authentication.
  cfServerAuth,
  // Subject's signature, made by Authority, uses a hash clients refuse
  // (Detail: "SHA-1", "MD5", ...). The trust anchor's own signature does
  // not count.
  cfWeakSignature,
  // Subject's RSA or DSA key has only KeyBits bits, fewer than any client
  // accepts. The trust anchor's own key does not count.
  cfWeakKey,
  // The path goes on above Subject, issued by Authority, past the most
  // certificates (Limit) a path may hold below its trust anchor: no anchor
  // was looked for beyond.
  cfChainTooLong,
  // The certificate at Position of those the server sent cannot be read:
  // its octets do not form a certificate, or a part of it (Detail: the
  // field, empty for the certificate itself) holds octets that no field
  // takes. No path is built then.
  cfUnreadableCertificate,
  cfUntakenOctets,
};

// The place of a certificate in its path.
enum class TScChainRole : uint8_t {
  crServer,        // the end-entity certificate, first of the path
  crIntermediate,  // a CA certificate between it and the trust anchor
  crRoot,          // the trust anchor that ends the path
};

struct TScChainProblem {
  TScChainFault Fault = TScChainFault::cfNone;
  TScChainRole Role = TScChainRole::crServer;  // of Subject
  std::string Subject;                         // display text of the certificate concerned
  std::string Authority;                       // display text of the CA whose rule it breaks
  std::string Detail;                          // a name, an extension's identifier, a hash
  TDateTime Date = 0;                          // local time
  int32_t KeyBits = 0;                         // of Subject's key (cfWeakKey)
  int32_t Limit = 0;                           // of a path's length (cfChainTooLong)
  int32_t Position = 0;                        // among the certificates sent, from 1

  bool Found() const { return Fault != TScChainFault::cfNone; }
  // A certificate the server sent cannot be read, which ends the handshake.
  bool Unreadable() const {
    return Fault == TScChainFault::cfUnreadableCertificate ||
           Fault == TScChainFault::cfUntakenOctets;
  }
};

}  // namespace orvelle
