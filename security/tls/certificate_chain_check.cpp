#include "security/tls/certificate_chain_check.h"

#include <arpa/inet.h>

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

// A root that is also cross-signed by an older one: servers send the
// cross-signed copy for old clients, but the chain is anchored by the
// self-signed copy in the trust store.
constexpr std::string_view kCrossSignedSubject = "ISRG Root X1";
constexpr std::string_view kCrossSigningIssuer = "DST Root CA X3";
constexpr const char* kServerAuthentication = "1.3.6.1.5.5.7.3.1";
constexpr const char* kCommonName = "2.5.4.3";

// Whether a certificate's issuer and subject are the same name.
bool SelfIssued(TScCertificate& certificate) {
  return certificate.GetIssuerName()->IsEqual(certificate.GetSubjectName());
}

// Issuer order over the received certificates: from the server's own, each
// next one is the first remaining certificate whose subject is the current
// one's issuer. The walk ends at a missing issuer or a self-issued
// certificate, which is left out (the store's copy anchors the chain).
std::vector<TScCertificate*> OrderChain(std::vector<TScCertificate*> received, bool checked) {
  std::vector<TScCertificate*> chain{received.front()};
  if (!checked) {
    chain.assign(received.begin(), received.end());
    return chain;
  }
  TScCertificate* current = received.front();
  if (SelfIssued(*current)) return chain;
  for (size_t i = 1; i < received.size(); ++i) {
    size_t found = i;
    while (found < received.size() &&
           !received[found]->GetSubjectName()->IsEqual(current->GetIssuerName())) {
      ++found;
    }
    if (found == received.size()) break;
    std::swap(received[i], received[found]);
    if (SelfIssued(*received[i])) break;
    chain.push_back(received[i]);
    current = received[i];
  }
  return chain;
}

// The issuer of Issued in Storage, or null; a missing storage has none.
std::shared_ptr<TScCertificate> FindIssuer(TScStorage* storage, TScCertificate& issued) {
  if (storage == nullptr) return nullptr;
  return storage->GetCertificates()->FindCertificateBySubject(*issued.GetIssuerName(), &issued);
}

// Completes the chain from the trust sources and validates it.
TScCertificateStatusSet ValidateChain(std::vector<TScCertificate*>& chain,
                                      const TScSecurityOptions& options) {
  TScCertificateStatusSet status;
  const TScObtainCRLEvent& onObtainCRL = options.OnObtainCRL;
  if (chain.size() == 1 && chain.front()->GetSelfSigned()) {
    if (!options.TrustSelfSignedCertificate) {
      status = {TScCertificateStatus::csOtherError, TScCertificateStatus::csUntrustedRoot};
    }
    return status;
  }
  if (options.CACertificate != nullptr) {
    chain.push_back(const_cast<TScCertificate*>(options.CACertificate));
    TScCertificateChain::VerifyChain(onObtainCRL, chain, status);
    chain.pop_back();
    return status;
  }
  // The store certificates stay alive while the chain refers to them.
  std::vector<std::shared_ptr<TScCertificate>> found;
  auto append = [&](std::shared_ptr<TScCertificate> certificate) {
    chain.push_back(certificate.get());
    found.push_back(std::move(certificate));
  };
  TScCertificate* current = chain.back();
  bool rooted = false;
  if (auto root = FindIssuer(RootStore(), *current)) {
    append(std::move(root));
    rooted = true;
  } else if (auto ca = FindIssuer(CAStore(), *current)) {
    TScCertificate& intermediate = *ca;
    append(std::move(ca));
    if (auto root = FindIssuer(RootStore(), intermediate)) {
      append(std::move(root));
      rooted = true;
    }
  }
  if (!rooted && options.TrustedStorage) {
    // The issuer of what the chain has reached so far: a CA-store hit
    // above is kept and anchored here when it can be.
    std::shared_ptr<TScCertificate> trusted = options.TrustedStorage.Use(
        [&](TScStorage* storage) { return FindIssuer(storage, *chain.back()); });
    if (trusted) {
      TScCertificate& anchor = *trusted;
      append(std::move(trusted));
      if (!anchor.GetSelfSigned()) {
        if (auto root = FindIssuer(RootStore(), anchor)) append(std::move(root));
      }
    }
  }
  TScCertificateChain::VerifyChain(onObtainCRL, chain, status);
  return status;
}

// Key usage and extended key usage of the server certificate.
bool KeyUsagesFit(TScCertificate& certificate) {
  const TScExtensions* extensions = certificate.GetExtensions();
  if (extensions == nullptr) return true;
  if (const auto* usage = extensions->FindExtensionByClass<TScCertKeyUsageExtension>()) {
    if (!usage->KeyUsage().contains(TScKeyUsage::kuDigitalSignature)) return false;
  }
  if (const auto* extended = extensions->FindExtensionByClass<TScCertExtendedKeyUsageExtension>()) {
    if (extended->Critical()) {
      const TScOIds& usages = extended->Usages();
      bool serverAuth = false;
      for (int i = 0; i < usages.Count() && !serverAuth; ++i) {
        serverAuth = usages.GetOId(i)->Value() == kServerAuthentication;
      }
      if (!serverAuth) return false;
    }
  }
  return true;
}

}  // namespace

TScCertificateStatusSet TScTLSCertificateChain::Check(
    const std::vector<TScCertificate*>& certificates, const TScSecurityOptions& options) {
  if (certificates.empty()) throw EScError(TScErrorCode::seCertificateNotExists);
  TScCertificate& server = *certificates.front();
  std::vector<TScCertificate*> chain = OrderChain(certificates, options.ChainChecked);
  if (chain.size() >= 2) {
    TScCertificate& last = *chain.back();
    if (SameTextAscii(TScCertificate::GetNameDisplayText(*last.GetIssuerName()),
                      kCrossSigningIssuer) &&
        SameTextAscii(TScCertificate::GetNameDisplayText(*last.GetSubjectName()),
                      kCrossSignedSubject)) {
      chain.pop_back();
    }
  }
  TScCertificateStatusSet status = ValidateChain(chain, options);
  if (!options.ExpectedHostName.empty() &&
      !MatchCertificateHost(options.ExpectedHostName, server)) {
    status.insert(TScCertificateStatus::csInvalidSubjectName);
  }
  if (!KeyUsagesFit(server)) status.insert(TScCertificateStatus::csInvalidKeyUsage);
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
        if (SameTextAscii(name.NameType(), "IPAddress") &&
            MatchIPAddress(host, name.IPAddressBytes())) {
          return true;
        }
      } else if (SameTextAscii(name.NameType(), "DNSName")) {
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
  using S = TScCertificateStatus;
  using E = TScErrorCode;
  switch (status) {
    case S::csValid:
    case S::csOtherError:
      return E::seCertificateNotValid;
    case S::csExpired:
      return E::seCertNotValidityPeriod;
    case S::csInsecureSignature:
      return E::seInsecureSignature;
    case S::csForbiddenSignature:
      return E::seForbiddenSignature;
    case S::csInvalidPolicies:
      return E::seInvalidPolicies;
    case S::csUnknownCriticalExtension:
      return E::seUnknownCriticalExtension;
    case S::csCRLNotFound:
      return E::seCRLNotFound;
    case S::csCRLIsNotValid:
      return E::seCRLIsNotValid;
    case S::csCertificateIsRevoked:
      return E::seCertificateIsRevoked;
    case S::csInvalidBasicConstraints:
      return E::seCertCANotValid;
    case S::csInvalidKeyUsage:
      return E::seCertKeyUsageNotValid;
    case S::csIssuerNotEqualSubject:
      return E::seIssuerNotEqualSubject;
    case S::csInvalidSubjectName:
      return E::seInvalidSubjectName;
    case S::csUntrustedRoot:
      return E::seCertNotTrusted;
    case S::csInvalidSignature:
      return E::seCertSignatureNotValid;
  }
  return E::seCertificateNotValid;
}

bool TScTLSCertificateChain::StatusExcused(TScCertificateStatus status,
                                           const TScSecurityOptions& options) {
  using S = TScCertificateStatus;
  switch (status) {
    case S::csOtherError:
    case S::csExpired:
      return options.IgnoreServerCertificateValidity;
    case S::csInvalidBasicConstraints:
    case S::csInvalidKeyUsage:
      return options.IgnoreServerCertificateConstraints;
    case S::csInsecureSignature:
      return options.IgnoreServerCertificateInsecurity;
    default:
      return false;
  }
}

bool TScTLSCertificateChain::MatchHostName(std::string_view host, std::string_view name) {
  if (!AddressOf(host).empty()) return false;
  const std::vector<std::string> hostParts = ExtractDelimitedParts(host, '.', false);
  const std::vector<std::string> nameParts = ExtractDelimitedParts(name, '.', false);
  if (hostParts.empty() || hostParts.size() != nameParts.size()) return false;
  for (size_t i = 0; i < nameParts.size(); ++i) {
    const std::string& part = nameParts[i];
    if (i == 0 && part == "*") continue;  // exactly one label, whatever it is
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
