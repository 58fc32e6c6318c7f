/*
 * Copies the extension item types and parses the binary form of a signed certificate timestamp.
 * Clone creates an empty object and hands the copying to Assign, so a field that Assign leaves out
 * is missing from clones as well. Parse walks one serialized timestamp from front to back with a
 * running offset and checks the remaining length before each variable-sized part.
 */
#include "security/x509/extension_items.h"

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

// Big-endian, so 01 02 reads as 258. Nothing is checked here: the caller must know that at + 1
// lies inside d.
uint16_t ReadBE16(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint16_t>((d[at] << 8) | d[at + 1]);
}

// Works through the default constructor and Assign, so it also serves the item types whose copy
// constructor is deleted.
template <class T>
std::unique_ptr<TScPersistent> CloneOf(const T& self) {
  auto copy = std::make_unique<T>();
  copy->Assign(&self);
  return copy;
}

}  // namespace

std::unique_ptr<TScPersistent> TScPolicy::Clone() const {
  return CloneOf(*this);
}

void TScPolicy::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScPolicy>(source);
  Identifier = other->Identifier;
  Qualifiers = other->Qualifiers;
}

std::unique_ptr<TScPersistent> TScPolicyMapping::Clone() const {
  return CloneOf(*this);
}

void TScPolicyMapping::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScPolicyMapping>(source);
  IssuerDomainPolicy.Assign(&other->IssuerDomainPolicy);
  SubjectDomainPolicy.Assign(&other->SubjectDomainPolicy);
}

std::unique_ptr<TScPersistent> TScCRLDistributionPoint::Clone() const {
  return CloneOf(*this);
}

void TScCRLDistributionPoint::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScCRLDistributionPoint>(source);
  DistributionPointName.Assign(&other->DistributionPointName);
  Reasons = other->Reasons;
  CRLIssuer.Assign(&other->CRLIssuer);
}

std::unique_ptr<TScPersistent> TScInfoAccess::Clone() const {
  return CloneOf(*this);
}

void TScInfoAccess::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScInfoAccess>(source);
  AccessMethod.Assign(&other->AccessMethod);
  AccessLocation.Assign(&other->AccessLocation);
}

std::unique_ptr<TScPersistent> TScSignedCertificateTimestamp::Clone() const {
  return CloneOf(*this);
}

void TScSignedCertificateTimestamp::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScSignedCertificateTimestamp>(source);
  Version = other->Version;
  LogId = other->LogId;
  Timestamp = other->Timestamp;
  HashAlgorithm = other->HashAlgorithm;
  SignatureAlgorithm = other->SignatureAlgorithm;
  Signature = other->Signature;
}

void TScSignedCertificateTimestamp::Parse(std::span<const uint8_t> data) {
  if (data.empty()) RaiseScError(TScErrorCode::seWrongExtensionData);
  Version = data[0];
  if (Version != 0) return;
  // The minimum is 1 version octet, 32 of log id, 8 of time, 2 of extensions length, 2 algorithm
  // octets and 2 of signature length, 47 in all. Past this check the reads up to the extensions
  // length need no test of their own.
  if (data.size() < kMinLength) RaiseScError(TScErrorCode::seWrongExtensionData);
  size_t at = 1;
  LogId.assign(data.begin() + 1, data.begin() + 33);
  at = 33;
  uint64_t ms = 0;
  for (size_t i = 0; i < 8; ++i) ms = (ms << 8) | data[at + i];
  at += 8;
  // The limit is tested while the value is still an integer, before it becomes a floating-point
  // date.
  if (ms > kMaxTimestampMs) RaiseScError(TScErrorCode::seWrongExtensionData);
  // A TDateTime counts days, so the milliseconds are divided by those of one day: 43200000 ms
  // becomes 0.5, then the epoch offset is added.
  Timestamp = UtcToLocal(static_cast<double>(ms) / 86400000.0 + kUnixEpochDays);
  // The two tests on this length must keep their order, since the first stops the subtraction in
  // the second from wrapping. With 50 octets and at = 43, 7 remain: an extensions length of 3
  // leaves the required 4, while 4 leaves 3 and raises.
  const size_t extensions = ReadBE16(data, at);
  at += 2;
  // What follows the extensions: hash, signature algorithm, signature length.
  if (extensions > data.size() - at || data.size() - at - extensions < 4)
    RaiseScError(TScErrorCode::seWrongExtensionData);
  at += extensions;
  switch (data[at]) {
    case 1:
      HashAlgorithm = TScHashAlgorithm::haMD5;
      break;
    case 2:
      HashAlgorithm = TScHashAlgorithm::haSHA1;
      break;
    case 3:
      HashAlgorithm = TScHashAlgorithm::haSHA2_224;
      break;
    case 4:
      HashAlgorithm = TScHashAlgorithm::haSHA2_256;
      break;
    case 5:
      HashAlgorithm = TScHashAlgorithm::haSHA2_384;
      break;
    case 6:
      HashAlgorithm = TScHashAlgorithm::haSHA2_512;
      break;
    // An unlisted hash code does not fail the parse; it is recorded as haNone.
    default:
      HashAlgorithm = TScHashAlgorithm::haNone;
  }
  switch (data[at + 1]) {
    case 2:
      SignatureAlgorithm = TScAsymmetricAlgorithm::aaDSA;
      break;
    case 3:
      SignatureAlgorithm = TScAsymmetricAlgorithm::aaEC;
      break;
    default:
      SignatureAlgorithm = TScAsymmetricAlgorithm::aaRSA;
  }
  at += 2;
  const size_t length = ReadBE16(data, at);
  at += 2;
  if (length == 0 || length > data.size() - at) RaiseScError(TScErrorCode::seWrongExtensionData);
  Signature.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + length));
}

}  // namespace orvelle
