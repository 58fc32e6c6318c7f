/*
 * Holds the decoded contents of certificate extensions as plain data objects, with a list type for
 * each kind of item. The items derive from TScPersistent and are duplicated through Clone and
 * Assign, where Assign copies member by member. Most items are filled from outside through their
 * public fields; the timestamp also has its own parser, which reads the serialized octets
 * directly.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/persistent.h"
#include "security/runtime/types.h"
#include "security/x509/certificate_extension.h"
#include "security/x509/general_name.h"
#include "security/x509/oid.h"

namespace orvelle {

// One policy qualifier: the CPS pointer fills CPSuri, a user notice fills
// Organization and ExplicitText.
struct TScQualifier {
  std::string QualifierId;
  std::string CPSuri;
  std::string Organization;
  std::string ExplicitText;
};

// Its own members are strings and a vector of plain structs, so Assign can copy them with ordinary
// assignment.
class TScPolicy : public TScPersistent {
 public:
  TScPolicy() = default;
  const char* ClassName() const override { return "TScPolicy"; }
  std::unique_ptr<TScPersistent> Clone() const override;
  void Assign(const TScPersistent* source) override;

  // Dotted policy identifier.
  std::string Identifier;
  std::vector<TScQualifier> Qualifiers;
};

// The constructor hands the base list the same text that the item's ClassName returns; the other
// lists here do likewise, so a renamed item needs both places changed.
class TScPolicyList : public TScPersistentObjectListOf<TScPolicy> {
 public:
  TScPolicyList() : TScPersistentObjectListOf<TScPolicy>("TScPolicy") {}
};

// Copy construction and assignment are deleted, so a duplicate has to be made with Clone or
// Assign.
class TScPolicyMapping : public TScPersistent {
 public:
  TScPolicyMapping() = default;
  TScPolicyMapping(const TScPolicyMapping&) = delete;
  TScPolicyMapping& operator=(const TScPolicyMapping&) = delete;
  const char* ClassName() const override { return "TScPolicyMapping"; }
  std::unique_ptr<TScPersistent> Clone() const override;
  void Assign(const TScPersistent* source) override;

  // The two sides are not interchangeable: a mapping says that the issuer's policy is to be
  // treated as equivalent to the subject's policy.
  TScOId IssuerDomainPolicy;
  TScOId SubjectDomainPolicy;
};

class TScPolicyMappingList : public TScPersistentObjectListOf<TScPolicyMapping> {
 public:
  TScPolicyMappingList() : TScPersistentObjectListOf<TScPolicyMapping>("TScPolicyMapping") {}
};

class TScCRLDistributionPoint : public TScPersistent {
 public:
  TScCRLDistributionPoint() = default;
  TScCRLDistributionPoint(const TScCRLDistributionPoint&) = delete;
  TScCRLDistributionPoint& operator=(const TScCRLDistributionPoint&) = delete;
  const char* ClassName() const override { return "TScCRLDistributionPoint"; }
  std::unique_ptr<TScPersistent> Clone() const override;
  void Assign(const TScPersistent* source) override;

  // Holds the full names of the point, or a single entry of type "Relative Name" when the encoding
  // gives a name relative to the CRL issuer.
  TScGeneralNames DistributionPointName;
  // Reasons of ordinals 0 to 7 only.
  TScCRLReasons Reasons;
  // Names the CRL's issuer where that is not the certificate's own issuer.
  TScGeneralNames CRLIssuer;
};

class TScCRLDistributionPointList : public TScPersistentObjectListOf<TScCRLDistributionPoint> {
 public:
  TScCRLDistributionPointList()
      : TScPersistentObjectListOf<TScCRLDistributionPoint>("TScCRLDistributionPoint") {}
};

// Cannot be copied by value, because its TScGeneralName member cannot; use Clone or Assign.
class TScInfoAccess : public TScPersistent {
 public:
  TScInfoAccess() = default;
  TScInfoAccess(const TScInfoAccess&) = delete;
  TScInfoAccess& operator=(const TScInfoAccess&) = delete;
  const char* ClassName() const override { return "TScInfoAccess"; }
  std::unique_ptr<TScPersistent> Clone() const override;
  void Assign(const TScPersistent* source) override;

  // Says what is found at AccessLocation, for example an OCSP responder or the issuer's
  // certificates.
  TScOId AccessMethod;
  TScGeneralName AccessLocation;
};

class TScInfoAccessList : public TScPersistentObjectListOf<TScInfoAccess> {
 public:
  TScInfoAccessList() : TScPersistentObjectListOf<TScInfoAccess>("TScInfoAccess") {}
};

// One RFC 6962 signed certificate timestamp.
class TScSignedCertificateTimestamp : public TScPersistent {
 public:
  // The octets of a version 1 timestamp before its signature.
  static constexpr size_t kMinLength = 47;
  // Later than 9999-12-31 23:59:59.999 UTC is refused: no date type holds it.
  static constexpr uint64_t kMaxTimestampMs = 253402300799999;

  TScSignedCertificateTimestamp() = default;
  const char* ClassName() const override { return "TScSignedCertificateTimestamp"; }
  std::unique_ptr<TScPersistent> Clone() const override;
  void Assign(const TScPersistent* source) override;

  // Reads one SerializedSCT. A version other than 0 (v1) sets only Version;
  // anything that does not fit raises seWrongExtensionData.
  void Parse(std::span<const uint8_t> data);

  // The encoded number, which is one less than the version's usual name: 0 means v1.
  uint8_t Version = 0;
  // Exactly 32 octets after a version 1 timestamp has been parsed.
  TBytes LogId;
  // Local date-time.
  TDateTime Timestamp = 0;
  // Stays haNone until Parse runs, and is haNone again when the encoded hash code is not one Parse
  // knows.
  TScHashAlgorithm HashAlgorithm = TScHashAlgorithm::haNone;
  TScAsymmetricAlgorithm SignatureAlgorithm = TScAsymmetricAlgorithm::aaRSA;
  // The signature octets alone, without the algorithm octets and the length that precede them in
  // the encoding.
  TBytes Signature;
};

class TScSignedCertificateTimestampList
    : public TScPersistentObjectListOf<TScSignedCertificateTimestamp> {
 public:
  TScSignedCertificateTimestampList()
      : TScPersistentObjectListOf<TScSignedCertificateTimestamp>("TScSignedCertificateTimestamp") {}
};

}  // namespace orvelle
