#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/sync.h"
#include "security/runtime/types.h"
#include "security/x509/algorithm_identifier.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/certificate_extension.h"
#include "security/x509/certificate_status.h"
#include "security/x509/distinguished_name.h"
#include "security/x509/padding_mode.h"

namespace orvelle {

class TScCertPoliciesExtension;

// Releases a store handle that a storage attached to a certificate.
using TScStoreHandleRelease = std::function<void(void* handle)>;

// One X.509 certificate (versions 1 to 3). It keeps its DER exactly as
// received and decodes it once; the parts callers ask for (names, signature
// algorithm, extensions) are built on first use and kept until the data
// changes.
//
// The lazy parts are created under the certificate's lock, so two threads
// asking for the same part build it once; the getters then hand out the
// shared object. A part that does not decode raises to every caller and is
// not kept half filled.
class TScCertificate {
 public:
  static constexpr const char* kClassName = "TScCertificate";

  TScCertificate();
  virtual ~TScCertificate();
  TScCertificate(const TScCertificate&) = delete;
  TScCertificate& operator=(const TScCertificate&) = delete;

  // ---- Data ----
  // Sets the certificate from DER. Empty data or data that is not a
  // certificate raises seWrongCertContext and leaves the certificate not
  // ready. A storage may attach a handle of its own, released through
  // Release when the data is dropped.
  void SetRawData(void* storeHandle, TScStoreHandleRelease release, const TBytes& data);
  void SetRawData(const TBytes& data) { SetRawData(nullptr, {}, data); }
  // A copy of the DER.
  TBytes GetRawData() const;
  // The DER without a copy; valid until the data changes.
  const TBytes& RawData() const { return der_; }
  void* StoreHandle() const { return storeHandle_; }

  bool Ready() const { return ready_.load(std::memory_order_acquire); }
  // Raises seCertificateNotReady when no data is set.
  void CheckReady() const;
  // Drops every decoded part and the store handle; the DER stays until the
  // next SetRawData.
  void FreeData();

  // ---- Fields ----
  TScDistinguishedName* GetIssuerName();
  TScDistinguishedName* GetSubjectName();
  // Display texts of the names (GetNameDisplayText).
  std::string GetIssuer();
  std::string GetSubject();
  // Validity as local date-times; 0 when the element is empty.
  TDateTime GetNotBefore();
  TDateTime GetNotAfter();
  // The same moments in UTC, as validity is compared.
  TDateTime GetNotBeforeUtc();
  TDateTime GetNotAfterUtc();
  // Every content octet of the INTEGER, a leading 00 included, as two
  // upper-case hexadecimal digits ("00A3").
  std::string GetSerialNumber();
  // Digest of the DER.
  TBytes GetCertHash(TScHashAlgorithm hash) const;
  // That digest as lower-case pairs joined by ":".
  std::string GetFingerprint(TScHashAlgorithm hash) const;
  // The signature algorithm inside TBSCertificate; an identifier outside
  // the table raises seUnknownHashAlgorithm.
  TScSignatureAlgorithmIdentifier* GetSignatureAlgorithm();
  // The extensions; empty for a certificate without them.
  TScExtensions* GetExtensions();
  // The dotted identifier of the SubjectPublicKeyInfo algorithm.
  std::string GetPublicKeyAlgorithmOId();

  // ---- Checks ----
  // True when one of IssuerPolicies is anyPolicy, or every policy of Own
  // is among them. False when either is null.
  static bool PoliciesMatch(const TScCertPoliciesExtension* own,
                            const TScCertPoliciesExtension* issuerPolicies);
  // Hash and padding of a signature algorithm: the PSS parameters' hash for
  // RSASSA-PSS, else the algorithm's own.
  static void GetSignatureParams(const TScSignatureAlgorithmIdentifier& algorithm,
                                 TScHashAlgorithm& hash, TScPaddingMode& padding);
  // The attribute a user knows a name by: the first CN, else OU, else O,
  // else e-mail address, else the first attribute; '' for a name without
  // attributes.
  static std::string GetNameDisplayText(const TScDistinguishedName& name);

  TCriticalSection& Lock() const { return lock_; }

 private:
  // The named element of the decoded tree; the caller holds the lock and
  // has checked Ready.
  TScLexemInfo* Element(std::string_view name) const;
  void FreeDataLocked();

  mutable TCriticalSection lock_;
  std::atomic<bool> ready_{false};
  std::unique_ptr<TScASN1Compiler> tree_;
  TBytes der_;
  void* storeHandle_ = nullptr;
  TScStoreHandleRelease release_;
  std::unique_ptr<TScDistinguishedName> issuerName_;
  std::unique_ptr<TScDistinguishedName> subjectName_;
  std::unique_ptr<TScExtensions> extensions_;
  std::unique_ptr<TScSignatureAlgorithmIdentifier> signatureAlgorithm_;
};

}  // namespace orvelle
