#include "security/tls/certificate_chain_check.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "security/runtime/exceptions.h"
#include "security/runtime/mask.h"
#include "security/runtime/string_utils.h"
#include "security/tls/security_options.h"
#include "security/tls/system_cert_storages.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_chain.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/certificate_list.h"
#include "security/x509/name_constraints.h"

namespace orvelle {

namespace {

// The address bytes of an IPv4 or IPv6 literal (IPv6 with or without
// brackets); empty when Host is none.
std::vector<uint8_t> AddressOf(std::string_view host) {
  std::string text(host);
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  uint8_t buffer[16];
  if (inet_pton(AF_INET, text.c_str(), buffer) == 1) return {buffer, buffer + 4};
  if (inet_pton(AF_INET6, text.c_str(), buffer) == 1) return {buffer, buffer + 16};
  return {};
}

constexpr const char* kServerAuthentication = "1.3.6.1.5.5.7.3.1";
constexpr const char* kCommonName = "2.5.4.3";

// Bounds of the search for a path (RFC 4158) over what a server sent and
// the stores hold: a hostile server may send many certificates of one name.
// Real paths are a handful of certificates long and the first one tried is
// nearly always the right one. A path that goes on past the most
// certificates is refused as too long (cfChainTooLong).
constexpr size_t kMaxPathCertificates = 12;
constexpr int kMaxPathsValidated = 8;
constexpr int kMaxPathSearchSteps = 64;

// The same certificate, as object or as DER.
bool SameCertificate(TScCertificate* a, TScCertificate* b) {
  return a == b || a->RawData() == b->RawData();
}

bool Holds(const std::vector<TScCertificate*>& path, TScCertificate* certificate) {
  for (TScCertificate* c : path) {
    if (SameCertificate(c, certificate)) return true;
  }
  return false;
}

// The certificates of Storage named as Issued's issuer; a missing storage
// has none.
std::vector<std::shared_ptr<TScCertificate>> FindIssuers(TScStorage* storage,
                                                         TScCertificate& issued) {
  if (storage == nullptr) return {};
  return storage->GetCertificates()->FindCertificatesBySubject(*issued.GetIssuerName());
}

// Whether the key identifiers rule Candidate out as Issued's issuer: both
// certificates carry one (RFC 5280 4.2.1.1, 4.2.1.2) and they differ.
bool KeyIdsDiffer(TScCertificate& issued, TScCertificate& candidate) {
  const auto* authority =
      issued.GetExtensions()->FindExtensionByClass<TScCertAuthorityKeyIdExtension>();
  const auto* subject =
      candidate.GetExtensions()->FindExtensionByClass<TScCertSubjectKeyIdExtension>();
  return authority != nullptr && subject != nullptr && !authority->KeyId().empty() &&
         !subject->KeyId().empty() && !SameTextAscii(authority->KeyId(), subject->KeyId());
}

// Extended key usage of a certificate of the path, critical or not (as
// every client reads it): without the extension any use is allowed; with
// it, server authentication must be listed. anyExtendedKeyUsage alone does
// not do: OpenSSL and Firefox refuse such a server certificate where Chrome
// and GnuTLS accept it, and the checker warns of what some clients refuse
// (RFC 5280 4.2.1.12 lets an application require its own purpose).
bool ServerAuthenticationFits(TScCertificate& certificate) {
  const auto* extended =
      certificate.GetExtensions()->FindExtensionByClass<TScCertExtendedKeyUsageExtension>();
  if (extended == nullptr) return true;
  const TScOIds& usages = extended->Usages();
  for (int i = 0; i < usages.Count(); ++i) {
    if (usages.GetOId(i)->Value() == kServerAuthentication) return true;
  }
  return false;
}

// The extended key usage of the CA certificates of Path (above the server
// certificate, the trust anchor included). RFC 5280 gives a CA's extended
// key usage no meaning for the certificates below it, but OpenSSL, GnuTLS,
// Chrome and Firefox all read it as a limit on what the CA may vouch for,
// and OpenSSL holds the trust anchor to it as well: a CA whose list leaves
// out server authentication refuses the chain. The topmost such CA is the
// problem, unless the path has another one already.
void CheckAuthoritiesPurpose(const std::vector<TScCertificate*>& path,
                             TScCertificateStatusSet& status, TScChainProblem& problem) {
  for (size_t i = path.size(); i-- > 1;) {
    if (ServerAuthenticationFits(*path[i])) continue;
    status.insert(TScCertificateStatus::csInvalidKeyUsage);
    if (!problem.Found()) {
      problem.Fault = TScChainFault::cfServerAuth;
      problem.Role = i + 1 == path.size() && !status.contains(TScCertificateStatus::csUntrustedRoot)
                         ? TScChainRole::crRoot
                         : TScChainRole::crIntermediate;
      problem.Subject = path[i]->GetDisplayName();
    }
    return;
  }
}

// Issuer order over the received certificates: from the server's own, each
// next one is the first remaining certificate whose subject is the current
// one's issuer. The walk ends at a missing issuer or a self-signed
// certificate, which is left out (a trusted copy anchors the chain). A
// self-issued certificate that is not self-signed (a CA's new key signed
// with its old one) stays in.
std::vector<TScCertificate*> OrderChain(std::vector<TScCertificate*> received) {
  std::vector<TScCertificate*> chain{received.front()};
  TScCertificate* current = received.front();
  if (current->IsSelfIssued() && current->GetSelfSigned()) return chain;
  for (size_t i = 1; i < received.size(); ++i) {
    size_t found = i;
    while (found < received.size() &&
           !received[found]->GetSubjectName()->IsEqual(current->GetIssuerName())) {
      ++found;
    }
    if (found == received.size()) break;
    std::swap(received[i], received[found]);
    if (received[i]->IsSelfIssued() && received[i]->GetSelfSigned()) break;
    chain.push_back(received[i]);
    current = received[i];
  }
  return chain;
}

// Builds paths from the server certificate up to a trust anchor and
// validates them until one is valid (RFC 4158): at each step the issuers a
// trust store holds come first, so that a trusted root with the name and
// key of a certificate the server sent ends the path there (a root
// cross-signed by an older one, the "chain of pain"), then the
// certificates the server sent, then the intermediates of the stores. Only
// a self-signed certificate ends a path; a self-issued one with a new key
// stays in it. When no path is valid, the first one tried gives the
// verdict.
class TPathSearch {
 public:
  TPathSearch(const std::vector<TScCertificate*>& received, const TScSecurityOptions& options)
      : received_(received), options_(options) {}

  // From Start (the server certificate, or what was received when the
  // order is not to be checked); the path and status found.
  void Run(std::vector<TScCertificate*> start) {
    Extend(start);
    if (!tried_) Validate(start);  // the search ended before any path was complete
  }

  std::vector<TScCertificate*> Path;
  TScCertificateStatusSet Status;
  TScChainProblem Problem;

 private:
  bool Exhausted() const {
    return validated_ >= kMaxPathsValidated || steps_ >= kMaxPathSearchSteps;
  }

  // True when Path is valid: the search ends. Cut: issuers of the path's
  // last certificate were left out for the length limit.
  bool Validate(const std::vector<TScCertificate*>& path, bool cut = false) {
    ++validated_;
    TScCertificateStatusSet status;
    TScChainProblem problem;
    if (!tried_) {
      // The first path's errors are the check's errors, as they always were.
      TScCertificateChain::VerifyChain(options_.OnObtainCRL, path, status, &problem,
                                       &nameConstraintBudget_);
    } else {
      try {
        TScCertificateChain::VerifyChain(options_.OnObtainCRL, path, status, &problem,
                                         &nameConstraintBudget_);
      } catch (const Exception&) {
        return false;  // a path this system cannot check is no better one
      }
    }
    CheckAuthoritiesPurpose(path, status, problem);
    // A path the limit cut short: no trust anchor was looked for above
    // its end, which the user is told rather than that there is none.
    if (cut && problem.Fault == TScChainFault::cfUntrustedRoot) {
      problem.Fault = TScChainFault::cfChainTooLong;
      problem.Role = TScChainRole::crIntermediate;
      problem.Limit = static_cast<int32_t>(kMaxPathCertificates);
    }
    const bool valid = !problem.Found();
    if (!tried_ || valid) {
      Path = path;
      Status = status;
      Problem = std::move(problem);
    }
    tried_ = true;
    return valid;
  }

  // Keeps a certificate found in a store alive while a path refers to it.
  TScCertificate* Hold(std::shared_ptr<TScCertificate> certificate) {
    held_.push_back(std::move(certificate));
    return held_.back().get();
  }

  bool TryAnchor(std::vector<TScCertificate*>& path, TScCertificate* anchor) {
    if (anchor == nullptr || Holds(path, anchor)) return false;
    path.push_back(anchor);
    const bool valid = Validate(path);
    path.pop_back();
    return valid;
  }

  bool TryIssuer(std::vector<TScCertificate*>& path, TScCertificate* issuer) {
    if (issuer == nullptr || Holds(path, issuer)) return false;
    path.push_back(issuer);
    const bool valid = Extend(path);
    path.pop_back();
    return valid;
  }

  // One issuer the search may try next.
  struct TCandidate {
    TScCertificate* Certificate;
    bool Anchor;  // ends the path
  };

  // The issuers of Current in the order they are tried: trust anchors
  // first (every self-signed namesake in the root store and the trusted
  // storage), then, when the path may grow, what the server sent in its
  // order (a self-signed certificate it sent is trusted only as a store's
  // copy), the intermediates of the "CA" store and the trusted storage's
  // other certificates. A candidate whose key identifier tells that it did
  // not issue Current goes last, so that namesakes a server or a store
  // holds cannot use up the search before the right issuer (RFC 4158 3.5).
  // Cut tells whether issuers that would make the path longer than the
  // limit were left out.
  std::vector<TCandidate> Candidates(std::vector<TScCertificate*>& path, bool& cut) {
    TScCertificate& current = *path.back();
    const TScDistinguishedName& issuerName = *current.GetIssuerName();
    std::vector<TCandidate> candidates;
    std::vector<TScCertificate*> trustedIssuers;
    for (auto& root : FindIssuers(RootStore(), current)) {
      candidates.push_back({Hold(std::move(root)), true});
    }
    auto trusted = options_.TrustedStorage.Use(
        [&](TScStorage* storage) { return FindIssuers(storage, current); });
    for (auto& certificate : trusted) {
      TScCertificate* held = Hold(std::move(certificate));
      if (held->GetSelfSigned()) {
        candidates.push_back({held, true});
      } else {
        trustedIssuers.push_back(held);
      }
    }
    std::vector<TCandidate> issuers;
    for (size_t i = 1; i < received_.size(); ++i) {
      TScCertificate* candidate = received_[i];
      if (!candidate->GetSubjectName()->IsEqual(&issuerName)) continue;
      if (candidate->IsSelfIssued() && candidate->GetSelfSigned()) continue;
      issuers.push_back({candidate, false});
    }
    for (auto& intermediate : FindIssuers(CAStore(), current)) {
      if (!intermediate->GetSelfSigned()) issuers.push_back({Hold(std::move(intermediate)), false});
    }
    for (TScCertificate* certificate : trustedIssuers) issuers.push_back({certificate, false});
    if (path.size() < kMaxPathCertificates) {
      candidates.insert(candidates.end(), issuers.begin(), issuers.end());
    } else {
      cut = std::any_of(issuers.begin(), issuers.end(),
                        [&](const TCandidate& c) { return !Holds(path, c.Certificate); });
    }
    std::stable_partition(candidates.begin(), candidates.end(), [&](const TCandidate& c) {
      return !KeyIdsDiffer(current, *c.Certificate);
    });
    return candidates;
  }

  bool Extend(std::vector<TScCertificate*>& path) {
    if (Exhausted()) return false;
    ++steps_;
    const int before = validated_ + steps_;
    bool cut = false;
    for (const TCandidate& candidate : Candidates(path, cut)) {
      if (Exhausted()) break;
      if (candidate.Anchor ? TryAnchor(path, candidate.Certificate)
                           : TryIssuer(path, candidate.Certificate)) {
        return true;
      }
    }
    // Nothing led on: the path as far as it goes, which no anchor ends.
    if (validated_ + steps_ == before && !Exhausted()) return Validate(path, cut);
    return false;
  }

  const std::vector<TScCertificate*>& received_;
  const TScSecurityOptions& options_;
  std::vector<std::shared_ptr<TScCertificate>> held_;
  bool tried_ = false;
  int validated_ = 0;
  int steps_ = 0;
  // The paths tried share the work their name constraints may cost: each
  // path may repeat the constraints of the CAs it shares with another.
  int64_t nameConstraintBudget_ = kMaxNameConstraintWork;
};

// A self-signed server certificate trusted as such is its own trust anchor,
// but no store vouches for it: it still answers for the rules of its own
// extensions, as every certificate of a path does, and, since its key signs
// the handshake, for the size of that key, as a certificate below an anchor
// does. The problem found first stays.
void CheckSelfSignedServer(TScCertificate& server, TScCertificateStatusSet& status,
                           TScChainProblem& problem) {
  if (const int32_t bits = TScCertificateChain::RefusedKeyBits(server); bits != 0) {
    status.insert(TScCertificateStatus::csInsecureSignature);
    if (!problem.Found()) {
      problem.Fault = TScChainFault::cfWeakKey;
      problem.Subject = server.GetDisplayName();
      problem.KeyBits = bits;
    }
  }
  TScCertificate::TExtensionFault extension = server.ExtensionFault();
  if (extension.Found()) {
    status.insert(TScCertificateStatus::csUnknownCriticalExtension);
    if (!problem.Found()) {
      problem.Fault = extension.Fault;
      problem.Subject = server.GetDisplayName();
      problem.Detail = std::move(extension.Extension);
    }
  }
}

// Completes the chain from the trust sources and validates it.
TScCertificateStatusSet ValidateChain(const std::vector<TScCertificate*>& received,
                                      std::vector<TScCertificate*>& chain,
                                      const TScSecurityOptions& options, TScChainProblem& problem) {
  TScCertificateStatusSet status;
  TScCertificate& server = *received.front();
  // A self-signed server certificate is its own chain (the order of what
  // follows it is not looked at when it is to be checked).
  if ((received.size() == 1 || options.ChainChecked) && server.IsSelfIssued() &&
      server.GetSelfSigned()) {
    chain = {&server};
    if (!options.TrustSelfSignedCertificate) {
      status = {TScCertificateStatus::csOtherError, TScCertificateStatus::csUntrustedRoot};
      problem.Fault = TScChainFault::cfUntrustedRoot;
      problem.Subject = server.GetDisplayName();
      problem.Authority = server.GetIssuer();
    }
    CheckSelfSignedServer(server, status, problem);
    return status;
  }
  if (options.CACertificate != nullptr) {
    chain = options.ChainChecked ? OrderChain(received) : received;
    chain.push_back(const_cast<TScCertificate*>(options.CACertificate));
    TScCertificateChain::VerifyChain(options.OnObtainCRL, chain, status, &problem);
    CheckAuthoritiesPurpose(chain, status, problem);
    chain.pop_back();
    return status;
  }
  TPathSearch search(received, options);
  search.Run(options.ChainChecked ? std::vector<TScCertificate*>{&server} : received);
  chain = std::move(search.Path);
  problem = std::move(search.Problem);
  return search.Status;
}

// Key usage of the server certificate.
bool KeyUsageFits(TScCertificate& certificate) {
  const auto* usage = certificate.GetExtensions()->FindExtensionByClass<TScCertKeyUsageExtension>();
  return usage == nullptr || usage->KeyUsage().contains(TScKeyUsage::kuDigitalSignature);
}

}  // namespace

TScCertificateStatusSet TScTLSCertificateChain::Check(
    const std::vector<TScCertificate*>& certificates, const TScSecurityOptions& options,
    TScChainProblem* problem) {
  if (certificates.empty()) throw EScError(TScErrorCode::seCertificateNotExists);
  TScCertificate& server = *certificates.front();
  std::vector<TScCertificate*> chain;
  TScChainProblem found;
  TScCertificateStatusSet status = ValidateChain(certificates, chain, options, found);
  if (!options.ExpectedHostName.empty() &&
      !MatchCertificateHost(options.ExpectedHostName, server)) {
    status.insert(TScCertificateStatus::csInvalidSubjectName);
  }
  if (!KeyUsageFits(server)) status.insert(TScCertificateStatus::csInvalidKeyUsage);
  if (!ServerAuthenticationFits(server)) {
    status.insert(TScCertificateStatus::csInvalidKeyUsage);
    if (!found.Found()) {
      found.Fault = TScChainFault::cfServerAuth;
      found.Subject = server.GetDisplayName();
    }
  }
  if (problem != nullptr) *problem = found;
  if (options.OnServerCertificateValidation) {
    options.OnServerCertificateValidation(&server, chain, status);
  }
  return status;
}

bool TScTLSCertificateChain::MatchCertificateHost(std::string_view host,
                                                  TScCertificate& certificate) {
  const bool ipHost = !AddressOf(host).empty();
  bool dnsNames = false;
  const TScExtensions* extensions = certificate.GetExtensions();
  const auto* san = extensions != nullptr
                        ? extensions->FindExtensionByClass<TScCertSubjectAlternativeNameExtension>()
                        : nullptr;
  if (san != nullptr) {
    const TScGeneralNames& names = san->Names();
    for (int i = 0; i < names.Count(); ++i) {
      const TScGeneralName& name = *names.GetName(i);
      if (ipHost) {
        if (name.Kind() == TScGeneralNameKind::gnIPAddress &&
            MatchIPAddress(host, name.IPAddressBytes())) {
          return true;
        }
      } else if (name.Kind() == TScGeneralNameKind::gnDNSName) {
        dnsNames = true;
        if (MatchHostName(host, name.Value())) return true;
      }
    }
  }
  if (ipHost || dnsNames) return false;
  const TScDistinguishedName* subject = certificate.GetSubjectName();
  if (subject == nullptr || subject->IndexOf(kCommonName) < 0) return false;
  return MatchHostName(host, subject->GetValueByOId(kCommonName));
}

TScErrorCode TScTLSCertificateChain::StatusErrorCode(TScCertificateStatus status) {
  using enum TScCertificateStatus;
  using enum TScErrorCode;
  switch (status) {
    case csValid:
    case csOtherError:
      return seCertificateNotValid;
    case csExpired:
      return seCertNotValidityPeriod;
    case csInsecureSignature:
      return seInsecureSignature;
    case csForbiddenSignature:
      return seForbiddenSignature;
    case csInvalidPolicies:
      return seInvalidPolicies;
    case csUnknownCriticalExtension:
      return seUnknownCriticalExtension;
    case csCRLNotFound:
      return seCRLNotFound;
    case csCRLIsNotValid:
      return seCRLIsNotValid;
    case csCertificateIsRevoked:
      return seCertificateIsRevoked;
    case csInvalidBasicConstraints:
      return seCertCANotValid;
    case csInvalidKeyUsage:
      return seCertKeyUsageNotValid;
    case csIssuerNotEqualSubject:
      return seIssuerNotEqualSubject;
    case csInvalidSubjectName:
      return seInvalidSubjectName;
    case csUntrustedRoot:
      return seCertNotTrusted;
    case csInvalidSignature:
      return seCertSignatureNotValid;
  }
  return seCertificateNotValid;
}

bool TScTLSCertificateChain::StatusExcused(TScCertificateStatus status,
                                           const TScSecurityOptions& options) {
  using enum TScCertificateStatus;
  switch (status) {
    case csOtherError:
    case csExpired:
      return options.IgnoreServerCertificateValidity;
    case csInvalidBasicConstraints:
    case csInvalidKeyUsage:
      return options.IgnoreServerCertificateConstraints;
    case csInsecureSignature:
      return options.IgnoreServerCertificateInsecurity;
    default:
      return false;
  }
}

bool TScTLSCertificateChain::MatchHostName(std::string_view host, std::string_view name) {
  if (!AddressOf(host).empty()) return false;
  // A name with an empty label (a final dot, "..") is not in the preferred
  // name syntax certificates must use (RFC 5280 4.2.1.6), and clients read
  // it differently: OpenSSL matches no host on it.
  if (name.empty() || name.front() == '.' || name.back() == '.' ||
      name.find("..") != std::string_view::npos) {
    return false;
  }
  const std::vector<std::string> hostParts = ExtractDelimitedParts(host, '.', false);
  const std::vector<std::string> nameParts = ExtractDelimitedParts(name, '.', false);
  if (hostParts.empty() || hostParts.size() != nameParts.size()) return false;
  for (size_t i = 0; i < nameParts.size(); ++i) {
    const std::string& part = nameParts[i];
    // Exactly one label, whatever it is, below a name of two labels at
    // least: a wildcard over a single label (*.com) would cover a whole
    // top-level domain, and no client lets it match anything.
    if (i == 0 && part == "*") {
      if (nameParts.size() < 3) return false;
      continue;
    }
    if (part.find('*') != std::string::npos) return false;
    if (!SameTextAscii(hostParts[i], part)) return false;
  }
  return true;
}

bool TScTLSCertificateChain::MatchIPAddress(std::string_view host,
                                            std::span<const uint8_t> address) {
  const std::vector<uint8_t> own = AddressOf(host);
  return !own.empty() && own.size() == address.size() &&
         std::memcmp(own.data(), address.data(), own.size()) == 0;
}

}  // namespace orvelle
