/*
 * Turns revocation reasons and key usages into display text through tables indexed by enum
 * ordinal, and implements the base extension, which holds its value as raw bytes and shows it as
 * hex. Derived classes add typed fields by overriding DecodeData, which Assign calls again.
 */
#include "security/x509/certificate_extension.h"

#include "security/runtime/hex.h"

namespace orvelle {

namespace {

// Entries must stay in TScCRLReason order, as the ordinal is the index and nothing checks its
// range.
constexpr const char* kCRLReasonNames[] = {
    "Key Compromise",         "CA Compromise",    "Affiliation Changed", "Superseded",
    "Cessation Of Operation", "Certificate Hold", "Privilege Withdrawn", "AA Compromise",
    "Remove From CRL",        "Unspecified",
};

constexpr const char* kKeyUsageNames[] = {
    "Digital Signature", "Non-Repudiation", "Key Encipherment",
    "Data Encipherment", "Key Agreement",   "Certificate Signing",
    "CRL Signing",       "Encipher Only",   "Decipher Only",
};

}  // namespace

const char* CRLReasonName(TScCRLReason reason) {
  return kCRLReasonNames[static_cast<size_t>(reason)];
}

// Bits 0011 hex give "Key Compromise, Cessation Of Operation"; an empty set gives an empty string,
// and bits above crUnspecified are ignored.
std::string CRLReasonsText(TScCRLReasons reasons) {
  std::string text;
  for (unsigned i = 0; i <= static_cast<unsigned>(TScCRLReason::crUnspecified); ++i) {
    const auto r = static_cast<TScCRLReason>(i);
    if (!reasons.contains(r)) continue;
    if (!text.empty()) text += ", ";
    text += CRLReasonName(r);
  }
  return text;
}

const char* KeyUsageName(TScKeyUsage usage) {
  return kKeyUsageNames[static_cast<size_t>(usage)];
}

TScCertificateExtension::TScCertificateExtension(std::string_view oid, TBytes value, bool critical)
    : oid_(oid), value_(std::move(value)), critical_(critical) {}

std::unique_ptr<TScPersistent> TScCertificateExtension::Clone() const {
  auto copy = std::make_unique<TScCertificateExtension>(oid_.Value(), value_, critical_);
  // The constructor leaves the mark false, so it has to be carried over separately.
  copy->undecodable_ = undecodable_;
  return copy;
}

void TScCertificateExtension::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScCertificateExtension>(source);
  if (other == this) return;
  oid_.Assign(&other->oid_);
  critical_ = other->critical_;
  value_ = other->value_;
  undecodable_ = other->undecodable_;
  // Virtual call, made last so that a derived class rebuilds its fields from the value just
  // copied.
  DecodeData(value_);
}

std::string TScCertificateExtension::GetValueAsText() const {
  return BytesToHex(value_);
}

void TScCertificateExtension::DecodeData(const TBytes&) {}

}  // namespace orvelle
