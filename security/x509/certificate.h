#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/sync.h"
#include "security/runtime/types.h"
#include "security/x509/algorithm_identifier.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/certificate_extension.h"
#include "security/x509/certificate_status.h"
#include "security/x509/chain_problem.h"
#include "security/x509/der_storage_item.h"
#include "security/x509/distinguished_name.h"
#include "security/x509/key.h"
#include "security/x509/padding_mode.h"
#include "security/x509/rsa_padding_params.h"

namespace orvelle {

class TScCertPoliciesExtension;
class TScCertCRLDistributionPointsExtension;
class TScCRL;
class TScGeneralNames;

// Hands the revocation check a CRL for the given distribution point names,
// or leaves CRL empty; Update asks for a newer one than a cached copy.
using TScObtainCRLEvent = std::function<void(void* sender, const TScGeneralNames& distributionPoint,
                                             bool update, std::shared_ptr<TScCRL>& crl)>;

// PEM labels under which certificates come, in the order ImportFrom prefers
// them when two blocks start at the same place (they cannot).
inline constexpr std::string_view kCertificatePEMLabels[] = {"CERTIFICATE", "X509 CERTIFICATE",
                                                             "TRUSTED CERTIFICATE"};
inline constexpr std::string_view kTrustedCertificatePEMLabel = "TRUSTED CERTIFICATE";

// The certificate of a "TRUSTED CERTIFICATE" block: its DER without the
// trust settings that follow it.
TBytes CertificateOfTrustedBlock(TBytes der);

// Releases a store handle that a storage attached to a certificate.
using TScStoreHandleRelease = std::function<void(void* handle)>;

// One X.509 certificate (versions 1 to 3). It keeps its DER exactly as
// received and decodes it once; the parts callers ask for (names, signature
// algorithm, extensions) are built on first use and kept until the data
// changes.
//
// The lazy parts are created under the item lock, so two threads asking
// for the same part build it once; the getters then hand out the shared
// object. A part that does not decode raises to every caller and is not
// kept half filled.
//
// ExportTo writes a "CERTIFICATE" block, or raises seCertificateNotReady.
class TScCertificate final : public TScDerStorageItem, public TScKeyDependent {
 public:
  static constexpr const char* kClassName = "TScCertificate";

  TScCertificate();
  ~TScCertificate() override;

  const char* ClassName() const override { return kClassName; }
  TScStorageItemClass ItemClass() const override { return StorageItemClassOf<TScCertificate>(); }

  // ---- Data ----
  // Sets the certificate from DER. Empty data or data that is not a
  // certificate raises seWrongCertContext and leaves the certificate not
  // ready. A storage may attach a handle of its own, released through
  // Release when the data is dropped (or later through
  // TScCertificateUtils::SetCertContext).
  void SetRawData(void* storeHandle, TScStoreHandleRelease release, const TBytes& data);
  void SetRawData(const TBytes& data) override { SetRawData(nullptr, {}, data); }
  // The DER without a copy; valid until the data changes.
  const TBytes& RawData() const { return der_; }
  void* StoreHandle() const { return storeHandle_; }

  // Reads a PEM ("CERTIFICATE", "X509 CERTIFICATE" or "TRUSTED
  // CERTIFICATE", whichever block comes first) or DER certificate from the
  // stream's position. After a PEM block the stream stands just behind its
  // end line, so the next call reads the next block; DER takes the rest of
  // the stream.
  void ImportFrom(std::istream& stream);

  // ---- Storage item ----
  // Drops every decoded part and the store handle; the DER stays until the
  // next SetRawData.
  void FreeData() override;
  // The same DER; for equal DER, keys that agree on holding a private part.
  // Never raises for a key that does not decode.
  bool IsEqual(TScStorageItem& item) override;

  // ---- Fields ----
  TScDistinguishedName* GetIssuerName();
  TScDistinguishedName* GetSubjectName();
  // Display texts of the names (GetNameDisplayText).
  std::string GetIssuer();
  std::string GetSubject();
  // The certificate as a message to a user names it: the subject's display
  // text; for a subject left empty (RFC 5280 4.1.2.6 allows it beside a
  // critical subjectAltName) its first DNS name or mailbox; failing those,
  // its serial number as colon-separated hexadecimal octets.
  std::string GetDisplayName();
  // Validity as local date-times; 0 when the element is empty.
  TDateTime GetNotBefore();
  TDateTime GetNotAfter();
  // The same moments in UTC, as validity is compared.
  TDateTime GetNotBeforeUtc();
  TDateTime GetNotAfterUtc();
  // Every content octet of the INTEGER, a leading 00 included, as two
  // upper-case hexadecimal digits ("00A3").
  std::string GetSerialNumber();
  // 1 to 3: 1 without the [0] version element; 0 for a value that is none
  // of the three.
  int32_t GetVersion();
  // Digest of the DER.
  TBytes GetCertHash(TScHashAlgorithm hash);
  // That digest as lower-case pairs joined by ":".
  std::string GetFingerprint(TScHashAlgorithm hash);
  // The signature algorithm inside TBSCertificate; an identifier outside
  // the table raises seUnknownHashAlgorithm.
  TScSignatureAlgorithmIdentifier* GetSignatureAlgorithm();
  // The extensions; empty for a certificate without them.
  TScExtensions* GetExtensions();
  // The dotted identifier of the SubjectPublicKeyInfo algorithm.
  std::string GetPublicKeyAlgorithmOId();
  // The public key, decoded on first use. An algorithm other than RSA, DSA,
  // EC, X25519 and Ed25519 raises seInvalidPublicKeyAlgorithm.
  std::shared_ptr<TScKey> GetKey();
  // Issuer and subject names equal and the certificate's own key verifies
  // its signature; False when anything on the way raises.
  bool GetSelfSigned();
  // Issuer and subject names equal, whoever signed it: a root, or a CA's
  // certificate for its new key signed with its old one.
  bool IsSelfIssued();

  // ---- Signatures through the public key ----
  TBytes Sign(const TBytes& data, TScHashAlgorithm hash, TScPaddingMode padding);
  TBytes SignHash(const TBytes& hash, TScHashAlgorithm alg, TScPaddingMode padding);
  bool VerifySign(const TBytes& data, const TBytes& signature, TScHashAlgorithm hash,
                  TScPaddingMode padding);
  bool VerifyHashSign(const TBytes& hash, const TBytes& signature, TScHashAlgorithm alg,
                      TScPaddingMode padding);

  // ---- Checks ----
  // Whether Issuer's key verifies this certificate's signature. A
  // signature or key algorithm this system does not support raises.
  bool VerifyIssuerSignature(TScCertificate& issuer);
  // Whether Issuer's key verifies Signature over Data under Algorithm; DSA
  // signatures come as DER {r, s}. Certificates and CRLs are signed alike.
  static bool VerifySignedData(const TScSignatureAlgorithmIdentifier& algorithm, const TBytes& data,
                               TBytes signature, TScCertificate& issuer);
  // Adds to Status what is wrong with this certificate as issued by Issuer
  // (validity, names, the issuer's constraints, key usage and policies, the
  // signature), and for any certificate the weak-hash rule (WeakSignature) and
  // the rules of its own extensions (ExtensionFault, as
  // csUnknownCriticalExtension). Without Issuer a self-signed certificate
  // removes csUntrustedRoot and is checked for its dates and extensions
  // only. An Issuer that is a self-signed version 1 certificate is taken as
  // a CA without basic constraints (a trust anchor that has none). Status
  // is not cleared first. A signature that cannot be checked at all
  // (unsupported or malformed) counts as invalid.
  void VerifyAgainstIssuer(const TScObtainCRLEvent& onObtainCRL, TScCertificate* issuer,
                           TScCertificateStatusSet& status);
  // The identifier of the first critical extension that no check handles
  // (RFC 5280 4.2 asks a client to refuse such a certificate); '' when
  // none. Known: basic constraints, key usage, extended key usage, subject
  // alternative names, certificate policies, CRL distribution points, name
  // constraints, and the policy constraints that cannot refuse a path here
  // (inhibitAnyPolicy, policyConstraints without requireExplicitPolicy). An
  // identifier that cannot be read is none of them; it shows as
  // TScASNUtils::ExtensionIdentifierText writes it.
  std::string UnknownCriticalExtension();
  // The identifier of an extension that occurs more than once (RFC 5280
  // 4.2 allows one of each); '' when none.
  std::string DuplicateExtension();
  // The identifier of the first extension of a kind this system reads whose
  // value does not decode; '' when none. Whether critical or not, what it
  // says (a constraint, a purpose, a name) would otherwise be lost, and
  // clients refuse such a certificate.
  std::string UndecodableExtension();
  // The first rule of its own that this certificate's extensions break,
  // whoever issued it and wherever it stands (a trust anchor and a
  // self-signed server certificate too): a critical extension no check
  // handles (cfUnknownCriticalExtension), an extension that occurs twice
  // (cfDuplicateExtension), a known extension whose value does not decode
  // (cfUndecodableExtension, checked first). Extension is its identifier. Every rule of a
  // certificate's own extensions belongs here, so that the path checks and
  // the check of a self-signed server certificate all apply it.
  struct TExtensionFault {
    TScChainFault Fault = TScChainFault::cfNone;
    std::string Extension;
    bool Found() const { return Fault != TScChainFault::cfNone; }
  };
  TExtensionFault ExtensionFault();
  // Why Der is no certificate SetRawData takes: a part of it holds octets
  // that no field takes (cfUntakenOctets; Field names the part, empty for
  // the certificate itself), or the octets do not form a certificate
  // (cfUnreadableCertificate). None for a certificate that reads.
  struct TReadingFault {
    TScChainFault Fault = TScChainFault::cfNone;
    std::string Field;
    bool Found() const { return Fault != TScChainFault::cfNone; }
  };
  static TReadingFault ReadingFault(const TBytes& der);
  // The hash of this certificate's signature when clients refuse it, by
  // whatever keys sign and are signed: "MD2", "MD4" or "MD5" (and an RSA
  // signature without a hash, named by its algorithm) are forbidden,
  // "SHA-1" is insecure. Empty for a sound hash, or for an algorithm this
  // system does not know, which names no hash to judge.
  struct TWeakSignature {
    std::string Hash;
    TScCertificateStatus Status = TScCertificateStatus::csInsecureSignature;
  };
  TWeakSignature WeakSignature();
  // When the public key was saved: it must still be the certificate's key,
  // now with its private part; else it is put back and
  // seCertKeyCannotBeChanged raised.
  void CheckKeyPair();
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

  // Scratch state of the revocation check: 255 for none, else the
  // ordinal of the reason found.
  uint8_t RevocationReason() const { return revocationReason_; }
  void SetRevocationReason(uint8_t value) { revocationReason_ = value; }

  // ---- Key dependent ----
  bool IsCertificate() const override { return true; }
  void KeyChanged(TScKey& key) override;

 private:
  friend class TScCertificateUtils;  // attaches store handles

  // The named element of the decoded tree; the caller holds the lock and
  // has checked Ready.
  TScLexemInfo* Element(std::string_view name) const;
  void FreeDataLocked() override;
  std::shared_ptr<TScKey> DecodeKey();
  // Whether this certificate's name element Mine ("Issuer" or "Subject")
  // equals Other's element Theirs.
  bool NamesEqual(std::string_view mine, TScCertificate& other, std::string_view theirs);
  // The revocation walk over the certificate's distribution points.
  void CheckRevocation(const TScObtainCRLEvent& onObtainCRL, TScCertificate* issuer,
                       TScCertificateStatusSet& status);
  // A delta CRL of BaseCRL for the names: its verdict joins Status, and a
  // listing sets the revocation reason.
  void CheckDeltaCRL(const TScObtainCRLEvent& onObtainCRL, const TScGeneralNames& names,
                     TScCertificateStatusSet& status, TScCertificate* issuer, TScCRL* baseCRL);

  std::unique_ptr<TScASN1Compiler> tree_;
  void* storeHandle_ = nullptr;
  TScStoreHandleRelease release_;
  std::unique_ptr<TScDistinguishedName> issuerName_;
  std::unique_ptr<TScDistinguishedName> subjectName_;
  std::unique_ptr<TScExtensions> extensions_;
  std::unique_ptr<TScSignatureAlgorithmIdentifier> signatureAlgorithm_;
  std::shared_ptr<TScKey> key_;
  // The key as decoded, to tell a key that was only given its private part
  // from one that was replaced; made when the key first changes.
  std::shared_ptr<TScKey> referenceKey_;
  uint8_t revocationReason_ = 255;
  // -1 not yet known, 0 no, 1 yes.
  std::atomic<int32_t> selfSigned_{-1};
};

}  // namespace orvelle
