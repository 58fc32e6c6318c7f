#pragma once

// One check of one host: a TLS connection with the program's own client,
// the handshake let through whatever the chain looks like, the chain and
// the validation flags kept, the server certificate read and the host's
// status decided. Failures become a status and an error text in the result.

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"
#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/types.h"
#include "security/tls/ssl_types.h"
#include "security/x509/certificate_status.h"
#include "security/x509/chain_problem.h"
#include "security/x509/stores/storage.h"

namespace orvelle {

class TScCertificate;
class TScSSLClient;

// The validation flags that make a chain error: bad basic constraints, an
// untrusted root, a bad signature. A chain the check refused for another
// reason (a certificate of the path out of date, a constraint of a CA, an
// unknown critical extension, a purpose other than server authentication)
// is one too: the check tells why.
inline constexpr uint16_t kChainErrorMask = 0xC400;

class TCertChecker {
 public:
  // Attaches TrustStore (may be null) to every client without owning it.
  explicit TCertChecker(TScStorage* trustStore);
  // The same, owning it.
  explicit TCertChecker(std::unique_ptr<TScStorage> trustStore);
  ~TCertChecker();
  TCertChecker(const TCertChecker&) = delete;
  TCertChecker& operator=(const TCertChecker&) = delete;

  // Checks Address:Port within TimeoutMs (the TIMEOUT setting; at least one
  // second is used) and fills Result. Only a failure while the client is
  // being set up raises.
  void Check(const std::string& address, int32_t port, TCertCheckResult& result, int32_t timeoutMs);
  // Ends a Check running on another thread at once (its connection is
  // closed under it) and makes later ones fail at once. Safe from any
  // thread.
  void Abort();
  bool Aborted() const;

  // ---- The rules, shared with the tests ----
  // The fields of a server certificate. An exception while reading the
  // subject, issuer, validity or key passes to the caller; the fingerprint
  // and the signature algorithm are left empty when they cannot be read.
  static void ReadCertificateInfo(TScCertificate& certificate, TCertificateInfo& info);
  static TCertChain ReadChain(const std::vector<TScCertificate*>& certificates);
  // The subject-alternative names as one comma text; iPAddress names in
  // their usual text form (dotted IPv4, RFC 5952 IPv6).
  static std::string ReadSubjectAltNames(TScCertificate& certificate);
  // "DSA", "RSA", "EC" or ''.
  static std::string KeyAlgorithmName(TScAsymmetricAlgorithm algorithm);
  // "SSL 3.0" ... "TLS 1.3", or ''.
  static std::string TLSVersionName(TScSSLProtocol protocol);
  // The host's status from the certificate, the flags, why the chain was
  // refused (empty when it was not) and the address, at Now (local time).
  // A host the chain check found no name for (csInvalidSubjectName) is a
  // mismatch, as one MatchesHostName refuses.
  static TCertStatus DecideStatus(const TCertificateInfo& info, TScCertificateStatusSet flags,
                                  const TScChainProblem& problem, std::string_view address,
                                  TDateTime now);
  // The names read into Info against the address, by the rules of the
  // chain check's host match: an address only against the SANs' addresses,
  // a host name against their DNS names, the common name only when the SANs
  // hold no DNS name. The SANs keep no kinds: an item is an address when it
  // reads as one (as ReadSubjectAltNames writes addresses) and a DNS name
  // when it is written in a DNS name's characters; where that cannot tell
  // (a DNS name written as an address, a subject without a common name),
  // the chain check's csInvalidSubjectName decides, which DecideStatus
  // reads beside this.
  static bool MatchesHostName(const TCertificateInfo& info, std::string_view address);
  // One name (exact, or "*." and a suffix of two labels or more for one
  // leftmost label) against the host; blanks around either and ASCII case
  // do not count.
  static bool MatchHostPattern(std::string_view pattern, std::string_view host);
  // The status a failure of the connection or the handshake gives.
  static TCertStatus ClassifyFailure(const std::exception& error);

  // Comma text as the SANs travel: items joined by ","; an item that is
  // empty or holds a blank, a control character, a comma or a double quote
  // is quoted, with its double quotes doubled.
  static std::string JoinCommaText(const std::vector<std::string>& items);
  // The reverse: commas and, outside double quotes, blanks and control
  // characters separate; quoted items lose their quotes.
  static std::vector<std::string> SplitCommaText(std::string_view text);

 private:
  void ServerCertificateValidation(TScSSLClient& client, const std::vector<TScCertificate*>& chain,
                                   TScCertificateStatusSet& status);
  void Run(TScSSLClient& client, const std::string& address, TCertCheckResult& result);

  TScStorage* trustStore_ = nullptr;
  std::unique_ptr<TScStorage> ownedTrustStore_;
  std::optional<TCertChain> capturedChain_;
  TScCertificateStatusSet capturedStatus_;
  TScChainProblem capturedProblem_;

  mutable std::mutex abortLock_;
  bool aborted_ = false;
  TScSSLClient* activeClient_ = nullptr;
};

// The trust store the check thread hands to its checkers: the system's
// "Root" store, read-only.
std::unique_ptr<TScStorage> CreateTrustStore();

}  // namespace orvelle
