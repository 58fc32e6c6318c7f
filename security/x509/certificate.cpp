#include "security/x509/certificate.h"

#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/x509/asn_utils.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/decode_limits.h"

namespace orvelle {

namespace {

constexpr const char* kOIdCommonName = "2.5.4.3";
constexpr const char* kOIdOrganizationalUnit = "2.5.4.11";
constexpr const char* kOIdOrganization = "2.5.4.10";
constexpr const char* kOIdEmailAddress = "1.2.840.113549.1.9.1";
constexpr const char* kOIdAnyPolicy = "2.5.29.32.0";

}  // namespace

TScCertificate::TScCertificate() = default;

TScCertificate::~TScCertificate() {
  TCriticalSectionGuard guard(lock_);
  FreeDataLocked();
}

// ---- Data ----

void TScCertificate::SetRawData(void* storeHandle, TScStoreHandleRelease release,
                                const TBytes& data) {
  TCriticalSectionGuard guard(lock_);
  FreeDataLocked();
  ready_.store(false, std::memory_order_release);
  storeHandle_ = storeHandle;
  release_ = std::move(release);
  der_ = data;

  auto tree = std::make_unique<TScASN1Compiler>();
  tree->SetMaxElements(kX509MaxElements);
  bool ok = false;
  if (!der_.empty()) {
    try {
      ok = tree->Decode(TScASN1Description::asn1_CERTIFICATE_DESC, der_);
    } catch (const EScError&) {
      ok = false;  // broken framing is just another kind of "not a certificate"
    }
  }
  if (!ok) throw EScError(TScErrorCode::seWrongCertContext);
  tree_ = std::move(tree);
  ready_.store(true, std::memory_order_release);
}

TBytes TScCertificate::GetRawData() const {
  TCriticalSectionGuard guard(lock_);
  return der_;
}

void TScCertificate::CheckReady() const {
  if (!Ready()) throw EScError(TScErrorCode::seCertificateNotReady);
}

void TScCertificate::FreeData() {
  TCriticalSectionGuard guard(lock_);
  FreeDataLocked();
  ready_.store(false, std::memory_order_release);
}

void TScCertificate::FreeDataLocked() {
  if (storeHandle_ != nullptr && release_) release_(storeHandle_);
  storeHandle_ = nullptr;
  release_ = nullptr;
  tree_.reset();
  issuerName_.reset();
  subjectName_.reset();
  extensions_.reset();
  signatureAlgorithm_.reset();
}

TScLexemInfo* TScCertificate::Element(std::string_view name) const {
  return tree_->GetLexem(name);
}

// ---- Fields ----

TScDistinguishedName* TScCertificate::GetIssuerName() {
  CheckReady();
  TCriticalSectionGuard guard(lock_);
  if (!issuerName_) {
    auto name = std::make_unique<TScDistinguishedName>();
    TScASNUtils::DecodeDistinguishedName(*name, Element("Issuer"));
    issuerName_ = std::move(name);
  }
  return issuerName_.get();
}

TScDistinguishedName* TScCertificate::GetSubjectName() {
  CheckReady();
  TCriticalSectionGuard guard(lock_);
  if (!subjectName_) {
    auto name = std::make_unique<TScDistinguishedName>();
    TScASNUtils::DecodeDistinguishedName(*name, Element("Subject"));
    subjectName_ = std::move(name);
  }
  return subjectName_.get();
}

std::string TScCertificate::GetIssuer() {
  return GetNameDisplayText(*GetIssuerName());
}

std::string TScCertificate::GetSubject() {
  return GetNameDisplayText(*GetSubjectName());
}

TDateTime TScCertificate::GetNotBefore() {
  CheckReady();
  TCriticalSectionGuard guard(lock_);
  return Element("NotBefore")->GetAsDateTime();
}

TDateTime TScCertificate::GetNotAfter() {
  CheckReady();
  TCriticalSectionGuard guard(lock_);
  return Element("NotAfter")->GetAsDateTime();
}

TDateTime TScCertificate::GetNotBeforeUtc() {
  CheckReady();
  TCriticalSectionGuard guard(lock_);
  return Element("NotBefore")->GetAsUtcDateTime();
}

TDateTime TScCertificate::GetNotAfterUtc() {
  CheckReady();
  TCriticalSectionGuard guard(lock_);
  return Element("NotAfter")->GetAsUtcDateTime();
}

std::string TScCertificate::GetSerialNumber() {
  CheckReady();
  TCriticalSectionGuard guard(lock_);
  return Element("SerialNumber")->GetAsString();
}

TBytes TScCertificate::GetCertHash(TScHashAlgorithm hash) const {
  CheckReady();
  TCriticalSectionGuard guard(lock_);
  return CipherFactory::CreateHash(hash)->ComputeHash(der_);
}

std::string TScCertificate::GetFingerprint(TScHashAlgorithm hash) const {
  return BytesToHexWithSeparator(GetCertHash(hash), ":");
}

TScSignatureAlgorithmIdentifier* TScCertificate::GetSignatureAlgorithm() {
  CheckReady();
  TCriticalSectionGuard guard(lock_);
  if (!signatureAlgorithm_) {
    auto algorithm = std::make_unique<TScSignatureAlgorithmIdentifier>();
    algorithm->Decode(Element("Signature"));
    signatureAlgorithm_ = std::move(algorithm);
  }
  return signatureAlgorithm_.get();
}

TScExtensions* TScCertificate::GetExtensions() {
  CheckReady();
  TCriticalSectionGuard guard(lock_);
  if (!extensions_) {
    auto extensions = std::make_unique<TScExtensions>();
    TScASNUtils::DecodeExtensions(*extensions, Element("Extensions"));
    extensions_ = std::move(extensions);
  }
  return extensions_.get();
}

std::string TScCertificate::GetPublicKeyAlgorithmOId() {
  CheckReady();
  TCriticalSectionGuard guard(lock_);
  return Element("SubjectPublicKeyInfo")
      ->FindLexem("Algorithm")
      ->FindLexem("Algorithm")
      ->GetAsOIdText();
}

// ---- Checks ----

bool TScCertificate::PoliciesMatch(const TScCertPoliciesExtension* own,
                                   const TScCertPoliciesExtension* issuerPolicies) {
  if (own == nullptr || issuerPolicies == nullptr) return false;
  const TScPolicyList& theirs = issuerPolicies->Policies();
  for (int i = 0; i < theirs.Count(); ++i) {
    if (theirs.Items(i)->Identifier == kOIdAnyPolicy) return true;
  }
  const TScPolicyList& mine = own->Policies();
  for (int i = 0; i < mine.Count(); ++i) {
    bool found = false;
    for (int j = 0; j < theirs.Count() && !found; ++j) {
      found = theirs.Items(j)->Identifier == mine.Items(i)->Identifier;
    }
    if (!found) return false;
  }
  return true;
}

void TScCertificate::GetSignatureParams(const TScSignatureAlgorithmIdentifier& algorithm,
                                        TScHashAlgorithm& hash, TScPaddingMode& padding) {
  padding = algorithm.PaddingMode();
  hash = padding == TScPaddingMode::pmPSS ? algorithm.PSSParams().HashAlgorithm
                                          : algorithm.HashAlgorithm();
}

std::string TScCertificate::GetNameDisplayText(const TScDistinguishedName& name) {
  int attributes = 0;
  for (int i = 0; i < name.GetCount(); ++i) attributes += name.RDNs().Items(i)->GetCount();
  // A name whose RDNs hold no attribute is valid DER; it simply has no text.
  if (attributes == 0) return {};
  int position = name.IndexOf(kOIdCommonName);
  if (position < 0) position = name.IndexOf(kOIdOrganizationalUnit);
  if (position < 0) position = name.IndexOf(kOIdOrganization);
  if (position < 0) position = name.IndexOf(kOIdEmailAddress);
  if (position < 0) position = 0;
  return name.GetValue(position);
}

}  // namespace orvelle
