#include "security/x509/certificate.h"

#include <algorithm>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "security/runtime/base64.h"
#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/x509/asn_utils.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/decode_limits.h"
#include "security/x509/stores/pem_text.h"
#include "security/x509/x509_oids.h"

namespace orvelle {

namespace {

using namespace x509_oids;

// keyCertSign in the key-usage bits.
constexpr uint32_t kKeyCertSignBit = 0x20;

// Octets of the DER element at the start of Data, header included; the
// size of Data when the header does not read.
size_t LeadingElementSize(const TBytes& data) {
  if (data.size() < 2) return data.size();
  size_t length = data[1];
  size_t header = 2;
  if (length & 0x80) {
    const size_t octets = length & 0x7F;
    if (octets == 0 || octets > sizeof(size_t) || data.size() < 2 + octets) return data.size();
    length = 0;
    for (size_t i = 0; i < octets; ++i) length = (length << 8) | data[2 + i];
    header += octets;
  }
  if (length > data.size() - header) return data.size();
  return header + length;
}

// Reads Der into Tree as a certificate; false when it is none. Octets the
// schema does not take could hide a field from the checks (and are no
// DER): the certificate is not one.
bool ReadCertificate(TScASN1Compiler& tree, const TBytes& der) {
  tree.SetMaxElements(kX509MaxElements);
  tree.SetReading(TScDERReading::drExact);
  if (der.empty()) return false;
  try {
    return tree.Decode(TScASN1Description::asn1_CERTIFICATE_DESC, der);
  } catch (const EScError&) {
    return false;  // broken framing is just another kind of "not a certificate"
  }
}

constexpr const char* kOIdPolicyConstraints = "2.5.29.36";
constexpr const char* kOIdInhibitAnyPolicy = "2.5.29.54";

// Policy extensions a path validation without policy processing may pass
// over. RFC 5280 6.1: with initial-explicit-policy unset, as TLS clients
// validate, the policy tree can refuse a path only once a
// requireExplicitPolicy of the path asks for a policy. So inhibitAnyPolicy,
// and policyConstraints without requireExplicitPolicy (an INTEGER tagged
// [0]), cannot change the verdict, and OpenSSL and Chrome accept a CA that
// marks them critical, as RFC 5280 asks CAs to. A policyConstraints that
// requires an explicit policy, or does not read, asks for what is not done
// here and stays unknown.
bool PolicyExtensionWithoutEffect(const TScCertificateExtension& extension) {
  const std::string& oid = extension.OId().Value();
  const TBytes& value = extension.Value();
  if (oid == kOIdInhibitAnyPolicy) return value.size() >= 3 && value[0] == 0x02;
  if (oid != kOIdPolicyConstraints) return false;
  if (value.size() < 2 || value[0] != 0x30 || value[1] != value.size() - 2) return false;
  for (size_t at = 2; at < value.size();) {
    // [1] inhibitPolicyMapping only: a short INTEGER.
    if (value[at] != 0x81 || at + 1 >= value.size() || value[at + 1] == 0 || value[at + 1] > 8 ||
        at + 2 + value[at + 1] > value.size()) {
      return false;
    }
    at += 2 + value[at + 1];
  }
  return true;
}

// A self-signed version 1 certificate: no extension can say that it is a
// CA, yet private PKIs make their roots so (`openssl x509 -req -signkey`),
// and OpenSSL, GnuTLS and the browsers take one from their trust store as
// an anchor: RFC 5280 6.1.1 (d) takes the anchor's name and key as inputs
// of the validation, not as a certificate to validate. The self-signature
// tells it from an intermediate of version 1, which stays refused; the path
// check refuses it too where it does not end the path.
bool IsVersion1Anchor(TScCertificate& issuer) {
  return issuer.GetVersion() == 1 && issuer.GetSelfSigned();
}

}  // namespace

TBytes CertificateOfTrustedBlock(TBytes der) {
  der.resize(LeadingElementSize(der));
  return der;
}

TScCertificate::TScCertificate()
    : TScDerStorageItem("CERTIFICATE", TScErrorCode::seCertificateNotReady) {}

TScCertificate::~TScCertificate() {
  TCriticalSectionGuard guard(Lock());
  FreeDataLocked();
}

// ---- Data ----

void TScCertificate::SetRawData(void* storeHandle, TScStoreHandleRelease release,
                                const TBytes& data) {
  TCriticalSectionGuard guard(Lock());
  SetReady(false);
  FreeDataLocked();
  storeHandle_ = storeHandle;
  release_ = std::move(release);
  der_ = data;

  auto tree = std::make_unique<TScASN1Compiler>();
  if (!ReadCertificate(*tree, der_)) throw EScError(TScErrorCode::seWrongCertContext);
  tree_ = std::move(tree);
  MarkReady(true);
}

TScCertificate::TReadingFault TScCertificate::ReadingFault(const TBytes& der) {
  TScASN1Compiler tree;
  if (ReadCertificate(tree, der)) return {};
  if (const std::optional<std::string>& field = tree.UntakenOctetsIn()) {
    return {TScChainFault::cfUntakenOctets, *field};
  }
  return {TScChainFault::cfUnreadableCertificate, {}};
}

void TScCertificate::ImportFrom(std::istream& stream) {
  const std::streampos start = stream.tellg();
  const std::string text((std::istreambuf_iterator<char>(stream)),
                         std::istreambuf_iterator<char>());
  // The first block in the text, whatever its label: taking the labels in
  // turn would skip blocks of one label that stand before another's.
  size_t first = std::string::npos;
  std::string_view label;
  for (std::string_view candidate : kCertificatePEMLabels) {
    const size_t at = text.find("-----BEGIN " + std::string(candidate) + "-----");
    if (at < first) {
      first = at;
      label = candidate;
    }
  }
  TBytes der;
  if (first == std::string::npos) {
    der.assign(text.begin(), text.end());
  } else {
    const TScPEMBlock block = ExtractPEMBlock(std::string_view(text).substr(first), label);
    der = TBase64::Decode(block.Body);
    // A trusted certificate carries its trust settings after the
    // certificate itself.
    if (label == kTrustedCertificatePEMLabel) der = CertificateOfTrustedBlock(std::move(der));
    stream.clear();
    stream.seekg(start + static_cast<std::streamoff>(first + block.EndPosition));
  }
  SetRawData(der);
  SaveToStorage();
}

void TScCertificate::FreeData() {
  TCriticalSectionGuard guard(Lock());
  FreeDataLocked();
}

bool TScCertificate::IsEqual(TScStorageItem& item) {
  auto* other = dynamic_cast<TScCertificate*>(&item);
  if (other == nullptr) return false;
  CheckReady();
  other->CheckReady();
  if (GetRawData() != other->GetRawData()) return false;
  try {
    return GetKey()->GetIsPrivate() == other->GetKey()->GetIsPrivate();
  } catch (const Exception&) {
    // Same DER, and a key that does not decode on one side does not on the
    // other: nothing tells them apart.
    return true;
  }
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
  if (key_) key_->RemoveDependent(this);
  key_.reset();
  referenceKey_.reset();
  selfSigned_.store(-1, std::memory_order_release);
}

TScLexemInfo* TScCertificate::Element(std::string_view name) const {
  return tree_->GetLexem(name);
}

// ---- Fields ----

TScDistinguishedName* TScCertificate::GetIssuerName() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  if (!issuerName_) {
    auto name = std::make_unique<TScDistinguishedName>();
    TScASNUtils::DecodeDistinguishedName(*name, Element("Issuer"));
    issuerName_ = std::move(name);
  }
  return issuerName_.get();
}

TScDistinguishedName* TScCertificate::GetSubjectName() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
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

std::string TScCertificate::GetDisplayName() {
  std::string subject = GetSubject();
  if (!subject.empty()) return subject;
  std::string mailbox;
  const TScExtensions& mine = *GetExtensions();
  for (int i = 0; i < mine.Count(); ++i) {
    const TScCertificateExtension* extension = mine.GetExtension(i);
    if (typeid(*extension) != typeid(TScCertSubjectAlternativeNameExtension)) continue;
    const TScGeneralNames& names =
        static_cast<const TScCertSubjectAlternativeNameExtension*>(extension)->Names();
    for (int j = 0; j < names.Count(); ++j) {
      const TScGeneralName& name = *names.GetName(j);
      if (name.Value().empty()) continue;
      if (name.Kind() == TScGeneralNameKind::gnDNSName) return name.Value();
      if (name.Kind() == TScGeneralNameKind::gnRfc822Name && mailbox.empty())
        mailbox = name.Value();
    }
  }
  if (!mailbox.empty()) return mailbox;
  const std::string serial = GetSerialNumber();
  std::string text;
  for (size_t i = 0; i + 1 < serial.size(); i += 2) {
    if (!text.empty()) text += ':';
    text.append(serial, i, 2);
  }
  return text;
}

TDateTime TScCertificate::GetNotBefore() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  return Element("NotBefore")->GetAsDateTime();
}

TDateTime TScCertificate::GetNotAfter() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  return Element("NotAfter")->GetAsDateTime();
}

TDateTime TScCertificate::GetNotBeforeUtc() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  return Element("NotBefore")->GetAsUtcDateTime();
}

TDateTime TScCertificate::GetNotAfterUtc() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  return Element("NotAfter")->GetAsUtcDateTime();
}

std::string TScCertificate::GetSerialNumber() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  return Element("SerialNumber")->GetAsString();
}

int32_t TScCertificate::GetVersion() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  const TScLexemInfo* version = Element("Version");
  if (version->GetIsEmpty()) return 1;
  try {
    const int64_t value = version->GetAsInteger();
    return value >= 0 && value <= 2 ? static_cast<int32_t>(value) + 1 : 0;
  } catch (const EScError&) {
    return 0;  // longer than any version
  }
}

TBytes TScCertificate::GetCertHash(TScHashAlgorithm hash) {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  return CipherFactory::CreateHash(hash)->ComputeHash(der_);
}

std::string TScCertificate::GetFingerprint(TScHashAlgorithm hash) {
  return BytesToHexWithSeparator(GetCertHash(hash), ":");
}

TScSignatureAlgorithmIdentifier* TScCertificate::GetSignatureAlgorithm() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  if (!signatureAlgorithm_) {
    auto algorithm = std::make_unique<TScSignatureAlgorithmIdentifier>();
    algorithm->Decode(Element("Signature"));
    signatureAlgorithm_ = std::move(algorithm);
  }
  return signatureAlgorithm_.get();
}

TScExtensions* TScCertificate::GetExtensions() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  if (!extensions_) {
    auto extensions = std::make_unique<TScExtensions>();
    TScASNUtils::DecodeExtensions(*extensions, Element("Extensions"));
    extensions_ = std::move(extensions);
  }
  return extensions_.get();
}

std::string TScCertificate::GetPublicKeyAlgorithmOId() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  return Element("SubjectPublicKeyInfo")
      ->FindLexem("Algorithm")
      ->FindLexem("Algorithm")
      ->GetAsOIdText();
}

std::shared_ptr<TScKey> TScCertificate::GetKey() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  if (key_ && !key_->Ready()) {
    // The key's own data was dropped: decode it afresh.
    key_->RemoveDependent(this);
    key_.reset();
    referenceKey_.reset();
  }
  if (!key_) {
    std::shared_ptr<TScKey> key = DecodeKey();
    key->AddDependent(this);
    key_ = std::move(key);
  }
  return key_;
}

std::shared_ptr<TScKey> TScCertificate::DecodeKey() {
  TScLexemInfo* info = Element("SubjectPublicKeyInfo");
  TScASN1AlgorithmIdentifier algorithm;
  algorithm.Decode(info->FindLexem("Algorithm"));
  const std::string& oid = algorithm.Algorithm().Value();
  const TBytes publicKey = info->FindLexem("SubjectPublicKey")->GetAsBytes();
  auto key = std::make_shared<TScKey>();
  if (oid == kOIdRSA || oid == kOIdRSAShort || oid == kOIdRSAPSS) {
    key->LoadFromBytes(publicKey, TScKeyImportFormat::kfKeyStructure, TScAsymmetricAlgorithm::aaRSA,
                       true);
  } else if (oid == kOIdDSA) {
    key->DecodeCertificateDSAKey(publicKey, algorithm.Parameters());
  } else if (oid == kOIdECPublicKey) {
    key->DecodeCertificateECKey(publicKey, algorithm.Parameters());
  } else if (oid == kOIdX25519 || oid == kOIdEd25519) {
    key->DecodeCertificateCurve25519Key(publicKey, oid == kOIdEd25519);
  } else {
    throw EScError(TScErrorCode::seInvalidPublicKeyAlgorithm);
  }
  return key;
}

bool TScCertificate::NamesEqual(std::string_view mine, TScCertificate& other,
                                std::string_view theirs) {
  CheckReady();
  other.CheckReady();
  TBytes a;
  TBytes b;
  {
    TCriticalSectionGuard guard(Lock());
    a = Element(mine)->GetEncodedData();
  }
  {
    TCriticalSectionGuard guard(other.Lock());
    b = other.Element(theirs)->GetEncodedData();
  }
  // The same octets are the same name; only different octets need the
  // structural comparison (attributes of an RDN in another order, ...).
  if (a == b) return true;
  TScDistinguishedName* left = mine == "Issuer" ? GetIssuerName() : GetSubjectName();
  TScDistinguishedName* right = theirs == "Issuer" ? other.GetIssuerName() : other.GetSubjectName();
  return left->IsEqual(right);
}

bool TScCertificate::GetSelfSigned() {
  CheckReady();
  int32_t cached = selfSigned_.load(std::memory_order_acquire);
  if (cached < 0) {
    try {
      cached = NamesEqual("Issuer", *this, "Subject") && VerifyIssuerSignature(*this) ? 1 : 0;
    } catch (const Exception&) {
      cached = 0;
    }
    selfSigned_.store(cached, std::memory_order_release);
  }
  return cached == 1;
}

bool TScCertificate::IsSelfIssued() {
  return NamesEqual("Issuer", *this, "Subject");
}

// ---- Signatures through the public key ----

TBytes TScCertificate::Sign(const TBytes& data, TScHashAlgorithm hash, TScPaddingMode padding) {
  CheckReady();
  return GetKey()->Sign(data, hash, padding);
}

TBytes TScCertificate::SignHash(const TBytes& hash, TScHashAlgorithm alg, TScPaddingMode padding) {
  CheckReady();
  return GetKey()->SignHash(hash, alg, padding);
}

bool TScCertificate::VerifySign(const TBytes& data, const TBytes& signature, TScHashAlgorithm hash,
                                TScPaddingMode padding) {
  CheckReady();
  return GetKey()->VerifySign(data, signature, hash, padding);
}

bool TScCertificate::VerifyHashSign(const TBytes& hash, const TBytes& signature,
                                    TScHashAlgorithm alg, TScPaddingMode padding) {
  CheckReady();
  return GetKey()->VerifyHashSign(hash, signature, alg, padding);
}

// ---- Checks ----

bool TScCertificate::VerifyIssuerSignature(TScCertificate& issuer) {
  const TScSignatureAlgorithmIdentifier& algorithm = *GetSignatureAlgorithm();
  TBytes data;
  TBytes signature;
  {
    TCriticalSectionGuard guard(Lock());
    data = Element("TBSCertificate")->GetEncodedData();
    signature = Element("SignatureValue")->GetAsBytes();
  }
  return VerifySignedData(algorithm, data, std::move(signature), issuer);
}

bool TScCertificate::VerifySignedData(const TScSignatureAlgorithmIdentifier& algorithm,
                                      const TBytes& data, TBytes signature,
                                      TScCertificate& issuer) {
  TScHashAlgorithm hash;
  TScPaddingMode padding;
  GetSignatureParams(algorithm, hash, padding);
  std::shared_ptr<TScKey> key = issuer.GetKey();
  if (key->GetAlgorithm() == TScAsymmetricAlgorithm::aaDSA) {
    // Certificates and CRLs carry DSA signatures as DER {r, s}; the key
    // wants the two numbers side by side, each as long as Q.
    const TScDSAParameters params = key->GetDSAParameters();
    if (!params.Q) return false;
    std::optional<TBytes> plain = TScKey::DSASignatureFromDER(
        signature, static_cast<int32_t>((params.Q->BitCount() + 7) / 8));
    if (!plain) return false;
    signature = std::move(*plain);
  }
  // The parameters go with this one verification, never into the issuer's
  // key, which other threads may be using.
  return key->VerifySign(data, signature, hash, padding, &algorithm.PSSParams());
}

void TScCertificate::VerifyAgainstIssuer(const TScObtainCRLEvent& onObtainCRL,
                                         TScCertificate* issuer, TScCertificateStatusSet& status) {
  // Validity, compared in UTC so that no zone rule moves the bounds.
  const TDateTime now = NowUtc();
  if (now < GetNotBeforeUtc() || now > GetNotAfterUtc())
    status.insert(TScCertificateStatus::csExpired);

  if (issuer == nullptr && GetSelfSigned()) {
    status.erase(TScCertificateStatus::csUntrustedRoot);
    // A trust anchor is a certificate like any other here: an extension
    // it carries that nothing here understands may restrict what it
    // vouches for.
    if (ExtensionFault().Found()) status.insert(TScCertificateStatus::csUnknownCriticalExtension);
    return;
  }

  if (issuer != nullptr) {
    if (!NamesEqual("Issuer", *issuer, "Subject")) {
      status.insert(TScCertificateStatus::csIssuerNotEqualSubject);
    }
    const TScCertPoliciesExtension* policies =
        GetExtensions()->FindExtensionByClass<TScCertPoliciesExtension>();
    if (policies != nullptr && !policies->Critical()) policies = nullptr;

    bool basicConstraintsSeen = false;
    TScExtensions& theirs = *issuer->GetExtensions();
    for (int i = 0; i < theirs.Count(); ++i) {
      TScCertificateExtension* e = theirs.GetExtension(i);
      if (auto* bc = dynamic_cast<TScCertBasicConstraintsExtension*>(e)) {
        basicConstraintsSeen = true;
        if (!bc->CA()) status.insert(TScCertificateStatus::csInvalidBasicConstraints);
      } else if (auto* ku = dynamic_cast<TScCertKeyUsageExtension*>(e)) {
        if ((ku->KeyUsage().bits() & kKeyCertSignBit) == 0)
          status.insert(TScCertificateStatus::csInvalidKeyUsage);
      } else if (auto* cp = dynamic_cast<TScCertPoliciesExtension*>(e)) {
        if (policies != nullptr && !PoliciesMatch(policies, cp)) {
          status.insert(TScCertificateStatus::csInvalidPolicies);
        }
        policies = nullptr;
      }
    }
    if (!basicConstraintsSeen && !IsVersion1Anchor(*issuer)) {
      status.insert(TScCertificateStatus::csInvalidBasicConstraints);
    }
    if (policies != nullptr && !issuer->GetSelfSigned() &&
        !issuer->NamesEqual("Issuer", *issuer, "Subject")) {
      status.insert(TScCertificateStatus::csInvalidPolicies);
    }

    // A signature this system cannot check (an algorithm it does not know,
    // a key it cannot read, a malformed value) is a broken link of the
    // chain, not a reason to abandon the whole check.
    bool verified = false;
    try {
      verified = VerifyIssuerSignature(*issuer);
    } catch (const Exception&) {
      verified = false;
    }
    if (!verified) status.insert(TScCertificateStatus::csInvalidSignature);
  }

  // Weak hashes: the signature is the issuer's, so its hash decides,
  // whatever this certificate's own key.
  const TWeakSignature weak = WeakSignature();
  if (!weak.Hash.empty()) status.insert(weak.Status);

  if (onObtainCRL) CheckRevocation(onObtainCRL, issuer, status);

  if (ExtensionFault().Found()) status.insert(TScCertificateStatus::csUnknownCriticalExtension);
}

std::string TScCertificate::UnknownCriticalExtension() {
  const TScExtensions& mine = *GetExtensions();
  for (int i = 0; i < mine.Count(); ++i) {
    const TScCertificateExtension* e = mine.GetExtension(i);
    if (!e->Critical()) continue;
    const std::type_info& type = typeid(*e);
    if (type != typeid(TScCertBasicConstraintsExtension) &&
        type != typeid(TScCertKeyUsageExtension) &&
        type != typeid(TScCertExtendedKeyUsageExtension) &&
        type != typeid(TScCertSubjectAlternativeNameExtension) &&
        type != typeid(TScCertPoliciesExtension) &&
        type != typeid(TScCertCRLDistributionPointsExtension) &&
        type != typeid(TScCertNameConstraintsExtension) && !PolicyExtensionWithoutEffect(*e)) {
      return e->OId().Value();
    }
  }
  return {};
}

std::string TScCertificate::DuplicateExtension() {
  const TScExtensions& mine = *GetExtensions();
  if (mine.Count() < 2) return {};
  std::vector<std::string_view> identifiers;
  identifiers.reserve(static_cast<size_t>(mine.Count()));
  for (int i = 0; i < mine.Count(); ++i) identifiers.push_back(mine.GetExtension(i)->OId().Value());
  // Sorted, so that a certificate with many extensions costs no more than
  // its sort.
  std::sort(identifiers.begin(), identifiers.end());
  const auto twice = std::adjacent_find(identifiers.begin(), identifiers.end());
  return twice == identifiers.end() ? std::string() : std::string(*twice);
}

std::string TScCertificate::UndecodableExtension() {
  const TScExtensions& mine = *GetExtensions();
  for (int i = 0; i < mine.Count(); ++i) {
    const TScCertificateExtension* e = mine.GetExtension(i);
    if (e->Undecodable()) return e->OId().Value();
  }
  return {};
}

TScCertificate::TExtensionFault TScCertificate::ExtensionFault() {
  // An unreadable extension comes first: it is usually why the others
  // cannot be judged.
  std::string identifier = UndecodableExtension();
  if (!identifier.empty()) return {TScChainFault::cfUndecodableExtension, std::move(identifier)};
  identifier = UnknownCriticalExtension();
  if (!identifier.empty())
    return {TScChainFault::cfUnknownCriticalExtension, std::move(identifier)};
  identifier = DuplicateExtension();
  if (!identifier.empty()) return {TScChainFault::cfDuplicateExtension, std::move(identifier)};
  return {};
}

TScCertificate::TWeakSignature TScCertificate::WeakSignature() {
  TScHashAlgorithm hash;
  TScPaddingMode padding;
  try {
    GetSignatureParams(*GetSignatureAlgorithm(), hash, padding);
  } catch (const EScError&) {
    return {};  // an unknown signature algorithm names no hash to judge
  }
  switch (hash) {
    case TScHashAlgorithm::haNone:
      // EdDSA hashes inside the algorithm; only an RSA signature without a
      // hash is forbidden.
      if (padding == TScPaddingMode::pmNone) return {};
      return {GetSignatureAlgorithm()->Algorithm().Value(),
              TScCertificateStatus::csForbiddenSignature};
    case TScHashAlgorithm::haMD5:
      return {"MD5", TScCertificateStatus::csForbiddenSignature};
    case TScHashAlgorithm::haMD4:
      return {"MD4", TScCertificateStatus::csForbiddenSignature};
    case TScHashAlgorithm::haMD2:
      return {"MD2", TScCertificateStatus::csForbiddenSignature};
    case TScHashAlgorithm::haSHA1:
      return {"SHA-1", TScCertificateStatus::csInsecureSignature};
    default:
      return {};
  }
}

void TScCertificate::CheckKeyPair() {
  TCriticalSectionGuard guard(Lock());
  if (!key_) return;
  // The key as decoded, made only now: most keys are never changed.
  if (!referenceKey_) referenceKey_ = DecodeKey();
  try {
    if (!key_->GetIsPrivate() || !key_->IsEqual(*referenceKey_)) {
      throw EScError(TScErrorCode::seCertKeyCannotBeChanged);
    }
    if (!referenceKey_->GetIsPrivate()) referenceKey_->AssignData(*key_);
  } catch (...) {
    key_->AssignData(*referenceKey_);
    throw;
  }
}

void TScCertificate::KeyChanged(TScKey& /*key*/) {
  CheckKeyPair();
}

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
