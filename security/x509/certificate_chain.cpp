#include "security/x509/certificate_chain.h"

#include <cstdint>
#include <memory>
#include <string>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/key.h"
#include "security/x509/name_constraints.h"
#include "security/x509/x509_oids.h"

namespace orvelle {

namespace {

// A constraint of a CA of the path broken by a certificate below it.
struct TConstraintFault {
  TScChainFault Fault = TScChainFault::cfNone;
  size_t Authority = 0;  // position of the CA in the path
  std::string Name;      // the name that breaks a name constraint
};

TScChainRole RoleAt(size_t index, size_t count, bool anchored) {
  if (index == 0) return TScChainRole::crServer;
  return index + 1 == count && anchored ? TScChainRole::crRoot : TScChainRole::crIntermediate;
}

// RFC 5280 6.1.4 (l) and (m): each CA that sets a pathLenConstraint allows
// that many CA certificates below it, self-issued ones not counted (the
// end-entity certificate is not one of them). The first certificate too
// deep below a CA is marked.
void CheckPathLengths(const std::vector<TScCertificate*>& chain,
                      std::vector<TConstraintFault>& faults) {
  for (size_t ca = chain.size() - 1; ca >= 2; --ca) {
    const auto* constraints =
        chain[ca]->GetExtensions()->FindExtensionByClass<TScCertBasicConstraintsExtension>();
    if (constraints == nullptr || !constraints->HasPathLenConstraint()) continue;
    int64_t below = 0;
    for (size_t i = ca - 1; i >= 1; --i) {
      if (chain[i]->IsSelfIssued()) continue;
      if (++below > constraints->PathLenConstraint()) {
        if (faults[i].Fault == TScChainFault::cfNone)
          faults[i] = {TScChainFault::cfPathLength, ca, {}};
        break;
      }
    }
  }
}

// RFC 5280 6.1.3 (b) and (c): the name constraints of each CA hold for
// every certificate below it, except a self-issued CA certificate, whose
// names are those of the CA itself.
void CheckNames(const std::vector<TScCertificate*>& chain, size_t count,
                std::vector<TConstraintFault>& faults, int64_t& budget) {
  for (size_t ca = chain.size() - 1; ca >= 1; --ca) {
    const auto* constraints =
        chain[ca]->GetExtensions()->FindExtensionByClass<TScCertNameConstraintsExtension>();
    if (constraints == nullptr) continue;
    for (size_t i = ca; i-- > 0;) {
      if (faults[i].Fault != TScChainFault::cfNone || (i > 0 && chain[i]->IsSelfIssued())) continue;
      const TScNameConstraintResult result =
          CheckNameConstraints(*constraints, *chain[i], RoleAt(i, count, false), &budget);
      switch (result.Verdict) {
        case TScNameConstraintVerdict::ncWithin:
          continue;
        case TScNameConstraintVerdict::ncNotPermitted:
          faults[i] = {TScChainFault::cfNameNotPermitted, ca, result.Name};
          break;
        case TScNameConstraintVerdict::ncExcluded:
          faults[i] = {TScChainFault::cfNameExcluded, ca, result.Name};
          break;
        case TScNameConstraintVerdict::ncUnsupported:
          faults[i] = {TScChainFault::cfNameUnsupported, ca, result.Name};
          break;
      }
    }
  }
}

// RSA and DSA keys below this size are refused by every client: the browsers,
// and OpenSSL from security level 1, its built-in default ("key too weak").
// Keys of 1024 to 2047 bits pass the path: clients differ on them (OpenSSL
// refuses them from level 2, the default of many systems; browsers accept
// them), so they only cap the grade.
constexpr int32_t kMinAcceptedKeyBits = 1024;

// The size of Certificate's RSA or DSA key when clients refuse it; 0 for a
// key of another kind (not decoded: the check stays cheap for EC leaves),
// one large enough, or one this system cannot decode (no size to judge).
int32_t WeakKeyBits(TScCertificate& certificate) {
  try {
    const std::string algorithm = certificate.GetPublicKeyAlgorithmOId();
    if (algorithm != kOIdRSA && algorithm != kOIdRSAShort && algorithm != kOIdRSAPSS &&
        algorithm != kOIdDSA) {
      return 0;
    }
    const int32_t bits = certificate.GetKey()->GetBitCount();
    return bits > 0 && bits < kMinAcceptedKeyBits ? bits : 0;
  } catch (const Exception&) {
    return 0;
  }
}

// The first fault of the path, from the top down.
TScChainProblem FirstProblem(const std::vector<TScCertificate*>& chain,
                             const std::vector<TScCertificateStatusSet>& own,
                             const std::vector<TConstraintFault>& constraints,
                             const std::vector<int32_t>& weakKeys) {
  const size_t count = chain.size();
  const bool anchored = !own[count - 1].contains(TScCertificateStatus::csUntrustedRoot);
  auto problem = [&](TScChainFault fault, size_t index) {
    TScChainProblem p;
    p.Fault = fault;
    p.Role = RoleAt(index, count, anchored);
    p.Subject = chain[index]->GetDisplayName();
    return p;
  };
  if (!anchored) {
    TScChainProblem p = problem(TScChainFault::cfUntrustedRoot, count - 1);
    p.Authority = chain[count - 1]->GetIssuer();
    return p;
  }
  for (size_t i = count; i-- > 0;) {
    TScCertificate& certificate = *chain[i];
    // The trust anchor's dates count as well. RFC 5280 6.1 takes the anchor
    // as an input of the validation rather than a certificate of the path,
    // and some clients never look at its dates; but OpenSSL and GnuTLS (and
    // so most programs that are not browsers) refuse a path through an
    // expired root, and the check is to warn of what common clients refuse.
    // The TLS check's path search goes on to other paths when one through
    // an expired root fails, as those clients do.
    if (own[i].contains(TScCertificateStatus::csExpired)) {
      const bool early = NowUtc() < certificate.GetNotBeforeUtc();
      TScChainProblem p =
          problem(early ? TScChainFault::cfNotYetValid : TScChainFault::cfExpired, i);
      p.Date = early ? certificate.GetNotBefore() : certificate.GetNotAfter();
      return p;
    }
    if (i + 1 < count && own[i].contains(TScCertificateStatus::csInvalidSignature)) {
      TScChainProblem p = problem(TScChainFault::cfInvalidSignature, i);
      p.Authority = chain[i + 1]->GetDisplayName();
      return p;
    }
    // A sound signature over a hash clients refuse (RFC 6194, RFC 6151):
    // OpenSSL at its default security level and the browsers refuse the
    // path. The trust anchor's self-signature is not judged, as clients do
    // not judge it (it vouches for nothing; the store vouches for it).
    if (i + 1 < count && (own[i].contains(TScCertificateStatus::csInsecureSignature) ||
                          own[i].contains(TScCertificateStatus::csForbiddenSignature))) {
      TScChainProblem p = problem(TScChainFault::cfWeakSignature, i);
      p.Authority = chain[i + 1]->GetDisplayName();
      p.Detail = certificate.WeakSignature().Hash;
      return p;
    }
    // A key too small for any client (see VerifyChain).
    if (weakKeys[i] != 0) {
      TScChainProblem p = problem(TScChainFault::cfWeakKey, i);
      p.KeyBits = weakKeys[i];
      return p;
    }
    // An extension that cannot be read comes first: what it says (basic
    // constraints, key usage, name constraints) is what the rules below
    // would judge.
    if (std::string identifier = certificate.UndecodableExtension(); !identifier.empty()) {
      TScChainProblem p = problem(TScChainFault::cfUndecodableExtension, i);
      p.Detail = std::move(identifier);
      return p;
    }
    // What the certificate below found wrong with this one as its issuer.
    if (i > 0 && own[i - 1].contains(TScCertificateStatus::csInvalidBasicConstraints))
      return problem(TScChainFault::cfNotCA, i);
    if (i > 0 && own[i - 1].contains(TScCertificateStatus::csInvalidKeyUsage))
      return problem(TScChainFault::cfNoCertSign, i);
    if (constraints[i].Fault != TScChainFault::cfNone) {
      TScChainProblem p = problem(constraints[i].Fault, i);
      p.Authority = chain[constraints[i].Authority]->GetDisplayName();
      p.Detail = constraints[i].Name;
      return p;
    }
    if (own[i].contains(TScCertificateStatus::csUnknownCriticalExtension)) {
      TScCertificate::TExtensionFault extension = certificate.ExtensionFault();
      if (extension.Found()) {
        TScChainProblem p = problem(extension.Fault, i);
        p.Detail = std::move(extension.Extension);
        return p;
      }
    }
  }
  return {};
}

}  // namespace

int32_t TScCertificateChain::RefusedKeyBits(TScCertificate& certificate) {
  return WeakKeyBits(certificate);
}

void TScCertificateChain::VerifyChain(const TScObtainCRLEvent& onObtainCRL,
                                      const std::vector<TScCertificate*>& chain,
                                      TScCertificateStatusSet& status, TScChainProblem* problem,
                                      int64_t* nameConstraintBudget) {
  status = TScCertificateStatusSet{TScCertificateStatus::csUntrustedRoot};
  if (problem != nullptr) *problem = {};
  if (chain.empty()) return;
  const size_t count = chain.size();
  // What each certificate adds, as issued by the next one (the last by
  // none); kept apart so that a fault can be laid at the right door.
  std::vector<TScCertificateStatusSet> own(count);
  for (size_t i = 0; i + 1 < count; ++i) {
    chain[i]->VerifyAgainstIssuer(onObtainCRL, chain[i + 1], own[i]);
  }
  own[count - 1].insert(TScCertificateStatus::csUntrustedRoot);
  chain[count - 1]->VerifyAgainstIssuer(onObtainCRL, nullptr, own[count - 1]);
  // A certificate of version 1 passes as a CA only as the trust anchor that
  // ends the path; anywhere below it, nothing says that it is one.
  for (size_t i = 1; i + 1 < count; ++i) {
    if (chain[i]->GetVersion() == 1)
      own[i - 1].insert(TScCertificateStatus::csInvalidBasicConstraints);
  }
  uint16_t bits = 0;
  for (const TScCertificateStatusSet& set : own) bits = static_cast<uint16_t>(bits | set.bits());
  status = TScCertificateStatusSet(bits);

  std::vector<TConstraintFault> constraints(count);
  if (count >= 3) CheckPathLengths(chain, constraints);
  int64_t ownBudget = kMaxNameConstraintWork;
  if (count >= 2) {
    CheckNames(chain, count, constraints,
               nameConstraintBudget != nullptr ? *nameConstraintBudget : ownBudget);
  }
  for (const TConstraintFault& fault : constraints) {
    if (fault.Fault != TScChainFault::cfNone)
      status.insert(TScCertificateStatus::csInvalidBasicConstraints);
  }
  // Keys too small for any client, below the trust anchor (its key is not
  // judged, as its signature is not). No status names a weak key; what such
  // a key signs (the certificates below, the handshake) is as forgeable as
  // a signature over a broken hash, so it is flagged as one, and the same
  // switch excuses it.
  std::vector<int32_t> weakKeys(count);
  for (size_t i = 0; i + 1 < count; ++i) {
    weakKeys[i] = WeakKeyBits(*chain[i]);
    if (weakKeys[i] != 0) status.insert(TScCertificateStatus::csInsecureSignature);
  }
  if (problem != nullptr) *problem = FirstProblem(chain, own, constraints, weakKeys);
}

}  // namespace orvelle
