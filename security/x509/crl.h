#pragma once

// Certificate revocation lists: the CRL itself (decoded partly when set,
// its revoked serial numbers on the first query), the CRL list of a
// storage, and how a CRL is obtained for a distribution point (storages,
// the process-wide cache, a download, the application's handler).

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "security/runtime/types.h"
#include "security/x509/algorithm_identifier.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_extension.h"
#include "security/x509/certificate_status.h"
#include "security/x509/der_storage_item.h"
#include "security/x509/distinguished_name.h"
#include "security/x509/stores/storage_list.h"

namespace orvelle {

class TScCRLDistributionPoint;
class TScGeneralNames;
class TScStorage;

// PEM labels of a CRL, in the order ImportFrom looks for them.
inline constexpr std::string_view kCRLPEMLabels[] = {"X509 CRL", "CRL"};

// A certificate revocation list. ExportTo writes an "X509 CRL" block, or
// raises seCRLNotReady.
class TScCRL final : public TScDerStorageItem {
 public:
  static constexpr const char* kClassName = "TScCRL";

  TScCRL();
  ~TScCRL() override;

  const char* ClassName() const override { return kClassName; }
  TScStorageItemClass ItemClass() const override { return StorageItemClassOf<TScCRL>(); }

  // ---- Data ----
  // Sets the CRL from DER. Empty data or data that is not a CRL raises
  // seWrongCRLContext and leaves the CRL not ready.
  void SetRawData(const TBytes& data) override;
  // Reads a PEM ("X509 CRL", else "CRL") or DER CRL from the stream.
  void ImportFrom(std::istream& stream);

  // ---- Storage item ----
  void FreeData() override;
  // The same DER.
  bool IsEqual(TScStorageItem& item) override;

  // ---- Fields ----
  TScSignatureAlgorithmIdentifier* GetSignatureAlgorithm();
  TScDistinguishedName* GetIssuerName();
  // Local date-time; 0 when the CRL has none.
  TDateTime GetNextUpdate();
  // The CRL's own extensions; empty without them.
  TScExtensions* GetExtensions();

  // ---- Checks ----
  // Whether the certificate's serial number is listed (the digits as
  // written, leading 00 octets included; ASCII case ignored). Reason is
  // always crUnspecified: entry extensions are not read.
  bool IsRevoked(TScCertificate* certificate, TScCRLReason& reason);
  // Whether Issuer's key verifies the CRL's signature.
  bool VerifySignature(TScCertificate* issuer);
  // Adds csIssuerNotEqualSubject, csInvalidKeyUsage (no cRLSign) and
  // csInvalidSignature as they apply; returns the signature's verdict.
  bool CheckIssuer(TScCertificate* issuer, TScCertificateStatusSet& status);
  // Whether this CRL is the one Point of Certificate refers to.
  bool MatchesDistributionPoint(TScCertificate* certificate, const TScCRLDistributionPoint* point);
  // For a base CRL: whether Delta is a delta CRL of the same scope.
  bool MatchesBaseCRL(TScCRL* delta);

 private:
  TScLexemInfo* Element(std::string_view name) const;
  void FreeDataLocked() override;
  // Decodes the whole CRL once and collects its serial numbers.
  void BuildSerialsLocked();
  // Whether an extension of a known kind does not decode: what it says of
  // the CRL's scope is lost.
  bool HasUndecodableExtension();

  std::unique_ptr<TScASN1Compiler> tree_;
  std::unique_ptr<TScSignatureAlgorithmIdentifier> signatureAlgorithm_;
  std::unique_ptr<TScDistinguishedName> issuerName_;
  std::unique_ptr<TScExtensions> extensions_;
  // Upper-case serial texts; built on the first revocation query.
  std::unique_ptr<std::unordered_set<std::string>> serials_;
  // Decoded in full because it lists no certificate.
  bool noEntries_ = false;
};

// Fetches the bytes at a CRL location ("http://..." or "https://...");
// raises on any failure. The TLS layer supplies the one the client uses.
using TScCRLDownloadFunction = std::function<TBytes(const std::string& url)>;

class TScCRLList : public TScStorageList {
 public:
  using TScStorageList::TScStorageList;

  TScStorageItemClass GetItemClass() const override { return StorageItemClassOf<TScCRL>(); }
  std::string GetFileExtension() const override { return "crl"; }

  std::shared_ptr<TScCRL> FindCRL(std::string_view name);

  // The cache name of a location: SHA-1 of its UTF-8 octets, 40 lower-case
  // hexadecimal characters.
  static std::string GetCRLCacheName(const std::string& url);
  // A new CRL, named by the location's cache name, from the downloaded
  // bytes (PEM or DER).
  static std::shared_ptr<TScCRL> DownloadCRL(const std::string& url,
                                             const TScCRLDownloadFunction& download);
  // A CRL for the distribution point names: the newer of the process cache's
  // and Storage's copies unless Update; else a download (kept in Storage
  // and the cache) when allowed and Download is given; else the
  // application's handler. CRL stays empty when nothing gives one.
  static void ObtainCRL(void* sender, TScStorage* storage, std::shared_ptr<TScCRL>& crl,
                        bool update, const TScGeneralNames& distributionPointName,
                        const TScObtainCRLEvent& onObtainCRL,
                        const TScCRLDownloadFunction& download, bool allowLoadCRLByHttp);
};

// The process-wide cache of downloaded CRLs: a file storage in
// $XDG_CACHE_HOME/orvelle/CRL (~/.cache/orvelle/CRL), whose folder is made
// on the first download. Null before CreateGlobalCRLStorage and after
// FreeGlobalCRLStorage.
TScStorage* GlobalCRLStorage();
// Called by the x509 start-up and shutdown (InitializeX509Unit,
// FinalizeX509Unit).
void CreateGlobalCRLStorage();
void FreeGlobalCRLStorage();
// Puts another storage in its place (tests); null for none.
void SetGlobalCRLStorage(std::unique_ptr<TScStorage> storage);
// The cache folder as CreateGlobalCRLStorage chooses it.
std::string DefaultCRLCacheFolder();

}  // namespace orvelle
