/*
 * Decodes certificate revocation lists, answers whether they list a certificate, checks that they
 * fit an issuer, a distribution point or a base CRL, and finds them in caches or downloads them.
 * SetRawData must succeed before the queries work; it decodes the outer structure at once, while
 * extensions and the set of revoked serial numbers are built on first use under the item's lock.
 * ObtainCRL looks in a process-wide cache and in the caller's storage, then downloads, then asks
 * the caller's handler. The process-wide storage sits behind a mutex of its own.
 */
#include "security/x509/crl.h"

#include <cstdlib>
#include <istream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <sstream>

#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/base64.h"
#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/runtime/string_utils.h"
#include "security/x509/asn_utils.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/crl_extensions.h"
#include "security/x509/decode_limits.h"
#include "security/x509/extension_items.h"
#include "security/x509/stores/file_storage.h"
#include "security/x509/stores/pem_text.h"
#include "security/x509/stores/storage.h"

namespace orvelle {

namespace {

// Complete identifier octets, compared as a whole: SEQUENCE is number 0x10 with the constructed
// bit 0x20, hence 0x30.
constexpr uint8_t kTagInteger = 0x02;
constexpr uint8_t kTagSequence = 0x30;
constexpr uint8_t kTagUTCTime = 0x17;
constexpr uint8_t kTagGeneralizedTime = 0x18;

// One DER element: its tag and its content octets.
struct TDerElement {
  uint8_t Tag = 0;
  // A view into the buffer that was read, which must outlive the element.
  std::span<const uint8_t> Content;
};

// Reads the element at Offset of Data and moves Offset behind it; false
// when the header or the length does not fit (only low tag numbers and
// definite lengths occur in a CRL).
bool ReadElement(std::span<const uint8_t> data, size_t& offset, TDerElement& element) {
  // Offset must not exceed the size of data, or this unsigned subtraction wraps round.
  if (data.size() - offset < 2) return false;
  element.Tag = data[offset];
  // Five set low bits announce a tag number continued in further octets.
  if ((element.Tag & 0x1F) == 0x1F) return false;
  size_t length = data[offset + 1];
  size_t header = 2;
  // The long form: the low seven bits count the length octets that follow. 82 01 00 means two
  // octets, length 256 and a header of 4 octets with the tag.
  if (length & 0x80) {
    const size_t octets = length & 0x7F;
    // Zero octets would be the indefinite form; the limit of 4 keeps the length within 32 bits.
    if (octets == 0 || octets > 4 || data.size() - offset < 2 + octets) return false;
    length = 0;
    for (size_t i = 0; i < octets; ++i) length = (length << 8) | data[offset + 2 + i];
    header += octets;
  }
  // Written as a subtraction because the header is known to fit here, whereas adding a large
  // length to offset could overflow. Offset moves only after this check, so a failed read leaves
  // it where it was.
  if (length > data.size() - offset - header) return false;
  element.Content = data.subspan(offset + header, length);
  offset += header + length;
  return true;
}

// The upper-case hexadecimal text of an INTEGER's content octets, as
// certificates give their serial numbers.
std::string SerialText(std::span<const uint8_t> content) {
  // The letters are raised so that the text equals the upper-case form IsRevoked looks up; a
  // difference in case would hide a revoked certificate.
  std::string text = BytesToHex(content);
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A missing name matches nothing, not even another missing name. Only the values are compared, not
// the kinds of name.
bool SameValue(const TScGeneralName* a, const TScGeneralName* b) {
  return a != nullptr && b != nullptr && SameTextAscii(a->Value(), b->Value());
}

// Whether some name of List has Name's value.
bool ListHasValue(const TScGeneralNames& list, const TScGeneralName* name) {
  for (int i = 0; i < list.Count(); ++i) {
    if (SameValue(list.GetName(i), name)) return true;
  }
  return false;
}

// Lock guards the pointer, not the work done inside the storage it points to.
struct TGlobalCRLStorage {
  std::mutex Lock;
  std::unique_ptr<TScStorage> Storage;
};

TGlobalCRLStorage& GlobalCRL() {
  // Created at the first call, which C++ makes thread-safe, so it can be used during the start-up
  // of other static objects.
  static TGlobalCRLStorage global;
  return global;
}

}  // namespace

// ---- TScCRL ----

TScCRL::TScCRL() : TScDerStorageItem("X509 CRL", TScErrorCode::seCRLNotReady) {}

TScCRL::~TScCRL() {
  TCriticalSectionGuard guard(Lock());
  FreeDataLocked();
}

// The tree must exist, so callers run CheckReady first. The element belongs to the tree and goes
// with it.
TScLexemInfo* TScCRL::Element(std::string_view name) const {
  return tree_->GetLexem(name);
}

// Expects Lock to be held. It drops everything derived from the octets but keeps der_, and it
// invalidates the pointers that the getters handed out.
void TScCRL::FreeDataLocked() {
  signatureAlgorithm_.reset();
  issuerName_.reset();
  extensions_.reset();
  serials_.reset();
  tree_.reset();
  noEntries_ = false;
}

void TScCRL::FreeData() {
  TCriticalSectionGuard guard(Lock());
  FreeDataLocked();
}

// Replaces the whole content. Octets that do not decode end in seWrongCRLContext, and the item is
// marked ready only after the last step, so a failure on the way never leaves it ready with half
// its parts.
void TScCRL::SetRawData(const TBytes& data) {
  TCriticalSectionGuard guard(Lock());
  SetReady(false);
  FreeDataLocked();
  der_ = data;
  auto tree = std::make_unique<TScASN1Compiler>();
  tree->SetMaxElements(kX509MaxElements);
  tree->SetReading(TScDERReading::drExact);
  bool ok = false;
  // Empty data skips the decoder and fails below with the same error as malformed data.
  if (!der_.empty()) {
    try {
      ok = tree->Decode(TScASN1Description::asn1_PARTIAL_CERTIFICATE_LIST_DESC, der_);
    } catch (const EScError&) {
      ok = false;
    }
  }
  if (!ok) throw EScError(TScErrorCode::seWrongCRLContext);
  // Without revoked entries the optional element that stands for them takes
  // whatever follows: the [0] extensions. Such a CRL decodes in full at no
  // cost, and there the entries must be a SEQUENCE.
  TScLexemInfo* revoked = tree->GetLexem("RevokedCertificates");
  if (revoked != nullptr && !revoked->GetIsEmpty()) {
    const TBytes encoded = revoked->GetEncodedData();
    // A SEQUENCE starts with 0x30, while the [0] extensions start with 0xA0; that first octet
    // tells whether the optional element really holds entries.
    if (encoded.empty() || encoded.front() != kTagSequence) {
      auto full = std::make_unique<TScASN1Compiler>();
      full->SetMaxElements(kX509MaxElements);
      full->SetReading(TScDERReading::drExact);
      try {
        ok = full->Decode(TScASN1Description::asn1_CERTIFICATE_LIST_DESC, der_);
      } catch (const EScError&) {
        ok = false;
      }
      if (!ok) throw EScError(TScErrorCode::seWrongCRLContext);
      tree = std::move(full);
      // Tells BuildSerialsLocked not to look for entries at all, which gives an empty set.
      noEntries_ = true;
    }
  }
  tree_ = std::move(tree);
  try {
    // Both parts are decoded into locals first, so the members are set together or not at all.
    auto algorithm = std::make_unique<TScSignatureAlgorithmIdentifier>();
    algorithm->Decode(Element("SignatureAlgorithm"));
    auto issuer = std::make_unique<TScDistinguishedName>();
    TScASNUtils::DecodeDistinguishedName(*issuer, Element("Issuer"));
    signatureAlgorithm_ = std::move(algorithm);
    issuerName_ = std::move(issuer);
  } catch (...) {
    // The tree is already a member here, so it has to be dropped before the error goes on.
    FreeDataLocked();
    throw;
  }
  MarkReady(true);
}

void TScCRL::ImportFrom(std::istream& stream) {
  const std::string text((std::istreambuf_iterator<char>(stream)),
                         std::istreambuf_iterator<char>());
  TBytes der;
  bool pem = false;
  // The order of the labels decides, not the order in the text: the first label that occurs
  // anywhere is used, and only its first block is read.
  for (std::string_view label : kCRLPEMLabels) {
    const size_t at = text.find("-----BEGIN " + std::string(label) + "-----");
    if (at == std::string::npos) continue;
    der = TBase64::Decode(ExtractPEMBlock(std::string_view(text).substr(at), label).Body);
    pem = true;
    break;
  }
  // Text without a known header is taken octet for octet as DER.
  if (!pem) der.assign(text.begin(), text.end());
  // Decoding comes before saving, so data that is not a CRL raises here and is not written to the
  // storage.
  SetRawData(der);
  SaveToStorage();
}

bool TScCRL::IsEqual(TScStorageItem& item) {
  auto* other = dynamic_cast<TScCRL*>(&item);
  if (other == nullptr) return false;
  CheckReady();
  other->CheckReady();
  // Two CRLs are equal when their encodings are; an item of another type is simply unequal.
  return GetRawData() == other->GetRawData();
}

// The object stays owned by the CRL and is valid only until its data is freed or replaced; the
// same holds for the issuer name and the extensions.
TScSignatureAlgorithmIdentifier* TScCRL::GetSignatureAlgorithm() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  return signatureAlgorithm_.get();
}

TScDistinguishedName* TScCRL::GetIssuerName() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  return issuerName_.get();
}

TDateTime TScCRL::GetNextUpdate() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  TScLexemInfo* next = Element("NextUpdate");
  // 0 stands for an absent field. The revocation walk then treats the CRL as stale, and ObtainCRL
  // prefers any copy that has a date.
  if (next == nullptr || next->GetIsEmpty()) return 0;
  return next->GetAsDateTime();
}

TScExtensions* TScCRL::GetExtensions() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  // Decoded once and kept. If decoding raises, the member stays empty and the next call tries
  // again.
  if (!extensions_) {
    auto extensions = std::make_unique<TScExtensions>();
    TScASNUtils::DecodeExtensions(*extensions, Element("CrlExtensions"));
    extensions_ = std::move(extensions);
  }
  return extensions_.get();
}

bool TScCRL::HasUndecodableExtension() {
  const TScExtensions& extensions = *GetExtensions();
  for (int i = 0; i < extensions.Count(); ++i) {
    if (extensions.GetExtension(i)->Undecodable()) return true;
  }
  return false;
}

// Expects Lock to be held and the CRL to be ready. Fills serials_ with the hexadecimal serial
// number of each entry; one malformed entry rejects the whole list.
void TScCRL::BuildSerialsLocked() {
  // The entries are walked in the DER rather than decoded into a value
  // tree: a CA's CRL may list hundreds of thousands of certificates.
  auto serials = std::make_unique<std::unordered_set<std::string>>();
  TScLexemInfo* revoked = noEntries_ ? nullptr : Element("RevokedCertificates");
  if (revoked != nullptr && !revoked->GetIsEmpty()) {
    const TBytes encoded = revoked->GetEncodedData();
    size_t offset = 0;
    TDerElement list;
    if (!ReadElement(encoded, offset, list) || list.Tag != kTagSequence) {
      throw EScError(TScErrorCode::seWrongCRLContext);
    }
    size_t at = 0;
    while (at < list.Content.size()) {
      TDerElement entry;
      TDerElement serial;
      TDerElement date;
      size_t inner = 0;
      // The reads depend on their order: at moves to the next entry, while inner steps through
      // this one, first over the serial number and then over the date. Content 1A 2B becomes the
      // key "1A2B".
      if (!ReadElement(list.Content, at, entry) || entry.Tag != kTagSequence ||
          !ReadElement(entry.Content, inner, serial) || serial.Tag != kTagInteger ||
          serial.Content.empty() || !ReadElement(entry.Content, inner, date) ||
          (date.Tag != kTagUTCTime && date.Tag != kTagGeneralizedTime)) {
        throw EScError(TScErrorCode::seWrongCRLContext);
      }
      // The entry's extensions, when it has them, end it: the entry is read
      // as exactly as the rest of the CRL.
      TDerElement extensions;
      // Octets left after the date must be exactly one SEQUENCE that reaches the end of the entry.
      if (inner < entry.Content.size() &&
          (!ReadElement(entry.Content, inner, extensions) || extensions.Tag != kTagSequence ||
           inner != entry.Content.size())) {
        throw EScError(TScErrorCode::seWrongCRLContext);
      }
      serials->insert(SerialText(serial.Content));
    }
  }
  // Stored only after the whole walk. After an error the member stays null, so a later query walks
  // again and raises again instead of finding an empty set.
  serials_ = std::move(serials);
}

bool TScCRL::IsRevoked(TScCertificate* certificate, TScCRLReason& reason) {
  if (certificate == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  CheckReady();
  const std::string serial = UpperCase(certificate->GetSerialNumber());
  // The set holds serial numbers alone, so this is the reason given for a hit as well as for a
  // miss.
  reason = TScCRLReason::crUnspecified;
  TCriticalSectionGuard guard(Lock());
  // The first query pays for the walk over all entries; later ones are a single hash lookup until
  // the data is replaced.
  if (!serials_) BuildSerialsLocked();
  return serials_->count(serial) != 0;
}

bool TScCRL::VerifySignature(TScCertificate* issuer) {
  if (issuer == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  CheckReady();
  TBytes data;
  TBytes signature;
  {
    // The octets are copied under the lock and verified outside it, so a slow public key operation
    // does not block other users of the CRL. The signature covers the encoded TBSCertList, header
    // included.
    TCriticalSectionGuard guard(Lock());
    data = Element("TBSCertList")->GetEncodedData();
    signature = Element("SignatureValue")->GetAsBytes();
  }
  return TScCertificate::VerifySignedData(*GetSignatureAlgorithm(), data, std::move(signature),
                                          *issuer);
}

// The checks do not stop at the first fault, so status can receive a wrong name, a wrong key usage
// and a bad signature together. The result speaks of the signature alone: it can be true while
// status has gained an entry.
bool TScCRL::CheckIssuer(TScCertificate* issuer, TScCertificateStatusSet& status) {
  if (issuer == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  if (!GetIssuerName()->IsEqual(issuer->GetSubjectName()))
    status.insert(TScCertificateStatus::csIssuerNotEqualSubject);
  // An issuer without a key usage extension is not restricted; only one that has it and leaves out
  // CRL signing is reported.
  if (const auto* usage =
          issuer->GetExtensions()->FindExtensionByClass<TScCertKeyUsageExtension>()) {
    if (!usage->KeyUsage().contains(TScKeyUsage::kuCRLSign))
      status.insert(TScCertificateStatus::csInvalidKeyUsage);
  }
  bool verified = false;
  try {
    verified = VerifySignature(issuer);
  } catch (const Exception&) {
    // A signature that cannot be checked at all counts as invalid.
    verified = false;
  }
  if (!verified) status.insert(TScCertificateStatus::csInvalidSignature);
  return verified;
}

// Tests the scope of the CRL, not its signature or age. Issuer, kind of certificate and point
// names must all fit, and each test that fails ends the search with false.
bool TScCRL::MatchesDistributionPoint(TScCertificate* certificate,
                                      const TScCRLDistributionPoint* point) {
  if (certificate == nullptr || point == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  // A CRL whose scope cannot be read (its issuing distribution point
  // among its extensions) is the CRL of no point: read as absent, its
  // scope would be everything.
  if (HasUndecodableExtension()) return false;
  const auto* issuing =
      GetExtensions()->FindExtensionByClass<TScCRLIssuingDistributionPointExtension>();
  // Without an issuing distribution point the CRL states no narrower scope, so the issuer names
  // alone decide.
  if (issuing == nullptr) return certificate->GetIssuerName()->IsEqual(GetIssuerName());

  const TScDistinguishedName* expected = certificate->GetIssuerName();
  // An indirect CRL is signed by someone other than the certificate's issuer, so the name to
  // expect comes from the point's CRLIssuer, of which the first entry is used.
  if (issuing->IndirectCRL() && point->CRLIssuer.Count() > 0) {
    expected = &point->CRLIssuer.GetName(0)->DirectoryName();
  }
  if (!expected->IsEqual(GetIssuerName())) return false;

  const auto* constraints =
      certificate->GetExtensions()->FindExtensionByClass<TScCertBasicConstraintsExtension>();
  // A certificate without basic constraints counts as a user certificate.
  const bool ca = constraints != nullptr && constraints->CA();
  if (issuing->OnlyContainsUserCerts() && ca) return false;
  if (issuing->OnlyContainsCACerts() && !ca) return false;
  if (issuing->OnlyContainsAttributeCerts()) return false;

  const TScGeneralNames& names = issuing->DistributionPointName();
  // A CRL that names no point of its own is not bound to one, so issuer and kind suffice.
  if (names.Count() == 0) return true;
  const auto* points =
      certificate->GetExtensions()->FindExtensionByClass<TScCertCRLDistributionPointsExtension>();
  if (points == nullptr) return false;
  for (int n = 0; n < names.Count(); ++n) {
    const TScGeneralName* name = names.GetName(n);
    for (int p = 0; p < points->Points().Count(); ++p) {
      const TScCRLDistributionPoint* own = points->Points().Items(p);
      // A point without a name is represented by its CRL issuer names. One value in common with
      // any point of the certificate is enough.
      const TScGeneralNames& candidates =
          own->DistributionPointName.Count() > 0 ? own->DistributionPointName : own->CRLIssuer;
      if (ListHasValue(candidates, name)) return true;
    }
  }
  return false;
}

// Called on the base CRL. Both must come from the same issuer, have the same scope and name the
// same signing key; a delta for another scope says nothing about this base.
bool TScCRL::MatchesBaseCRL(TScCRL* delta) {
  if (delta == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  if (!GetIssuerName()->IsEqual(delta->GetIssuerName())) return false;
  if (HasUndecodableExtension() || delta->HasUndecodableExtension()) return false;

  const auto* mine =
      GetExtensions()->FindExtensionByClass<TScCRLIssuingDistributionPointExtension>();
  const auto* theirs =
      delta->GetExtensions()->FindExtensionByClass<TScCRLIssuingDistributionPointExtension>();
  if (mine != nullptr || theirs != nullptr) {
    // A scope stated by only one of the two is a difference.
    if (mine == nullptr || theirs == nullptr) return false;
    if (!mine->DistributionPointName().IsEqual(&theirs->DistributionPointName()) ||
        !(mine->OnlySomeReasons() == theirs->OnlySomeReasons()) ||
        mine->OnlyContainsUserCerts() != theirs->OnlyContainsUserCerts() ||
        mine->OnlyContainsCACerts() != theirs->OnlyContainsCACerts() ||
        mine->IndirectCRL() != theirs->IndirectCRL() ||
        mine->OnlyContainsAttributeCerts() != theirs->OnlyContainsAttributeCerts()) {
      return false;
    }
  }

  const auto* myKey = GetExtensions()->FindExtensionByClass<TScCertAuthorityKeyIdExtension>();
  const auto* theirKey =
      delta->GetExtensions()->FindExtensionByClass<TScCertAuthorityKeyIdExtension>();
  // Two CRLs without a key identifier agree; if only one has it, they do not.
  if (myKey == nullptr && theirKey == nullptr) return true;
  if (myKey == nullptr || theirKey == nullptr) return false;
  return SameTextAscii(myKey->KeyId(), theirKey->KeyId()) &&
         SameTextAscii(myKey->SerialNumber(), theirKey->SerialNumber()) &&
         myKey->Issuer().IsEqual(&theirKey->Issuer());
}

// ---- TScCRLList ----

std::shared_ptr<TScCRL> TScCRLList::FindCRL(std::string_view name) {
  // An item of another type under that name gives null, like a missing one.
  return std::dynamic_pointer_cast<TScCRL>(FindItem(name));
}

// Hashing gives a URL of any length and any characters a name of fixed size: 20 octets, 40
// hexadecimal digits. The same URL must always give the same name, since both lists are searched
// by it.
std::string TScCRLList::GetCRLCacheName(const std::string& url) {
  const TBytes octets(url.begin(), url.end());
  return BytesToHex(CipherFactory::CreateHash(TScHashAlgorithm::haSHA1)->ComputeHash(octets));
}

std::shared_ptr<TScCRL> TScCRLList::DownloadCRL(const std::string& url,
                                                const TScCRLDownloadFunction& download) {
  if (!download) throw EScError(TScErrorCode::seInvalidInputArgs);
  const TBytes body = download(url);
  auto crl = std::make_shared<TScCRL>();
  // Named before it is handed out, so that ObtainCRL can add it to lists where later searches find
  // it by this key.
  crl->SetName(GetCRLCacheName(url));
  std::istringstream stream(std::string(body.begin(), body.end()));
  crl->ImportFrom(stream);
  return crl;
}

namespace {

// The CRL list of a storage, or null without the storage, without such a
// list, or when asking for it raises.
std::shared_ptr<TScCRLList> CRLsOf(TScStorage* storage) {
  if (storage == nullptr) return nullptr;
  try {
    return std::dynamic_pointer_cast<TScCRLList>(storage->GetCRLs());
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A lookup that raises counts as a miss, so a broken cache entry does not keep ObtainCRL from
// downloading.
std::shared_ptr<TScCRL> FindIn(const std::shared_ptr<TScCRLList>& list, const std::string& key) {
  if (!list) return nullptr;
  try {
    return list->FindCRL(key);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

// Gives the result in crl, null when no source has one. Stored copies are used only without
// update, and their age is not checked here: the caller sees a stale one and asks again with
// update set.
void TScCRLList::ObtainCRL(void* sender, TScStorage* storage, std::shared_ptr<TScCRL>& crl,
                           bool update, const TScGeneralNames& distributionPointName,
                           const TScObtainCRLEvent& onObtainCRL,
                           const TScCRLDownloadFunction& download, bool allowLoadCRLByHttp) {
  crl.reset();
  std::string url;
  for (int i = 0; i < distributionPointName.Count(); ++i) {
    const std::string& value = distributionPointName.GetName(i)->Value();
    // The first value starting with "http" is taken, which includes "https"; the comparison is
    // case-sensitive. Without such a name only the handler is left.
    if (value.compare(0, 4, "http") == 0) {
      url = value;
      break;
    }
  }
  std::shared_ptr<TScCRLList> cacheList;
  std::shared_ptr<TScCRLList> localList;
  std::shared_ptr<TScCRL> cached;
  std::shared_ptr<TScCRL> local;
  if (!url.empty()) {
    const std::string key = GetCRLCacheName(url);
    {
      // The mutex is held only while the list is fetched. The shared pointer then keeps the list
      // alive through the search and the download.
      std::lock_guard g(GlobalCRL().Lock);
      cacheList = CRLsOf(GlobalCRL().Storage.get());
    }
    localList = CRLsOf(storage);
    cached = FindIn(cacheList, key);
    local = FindIn(localList, key);
  }
  if (!update && (cached || local)) {
    if (!cached) {
      crl = local;
    } else if (!local) {
      crl = cached;
    } else {
      // The copy with the later next update wins; on a tie the local one is taken.
      crl = cached->GetNextUpdate() > local->GetNextUpdate() ? cached : local;
    }
    return;
  }
  if (allowLoadCRLByHttp && !url.empty() && download) {
    try {
      std::shared_ptr<TScCRL> fresh = DownloadCRL(url, download);
      // The caller's list is refreshed only where it already held this CRL, while the process-wide
      // cache takes every download. The old copy is removed first, so the key does not stand for
      // two CRLs.
      if (localList && local) {
        localList->Remove(local.get());
        localList->Add(fresh);
      }
      if (cacheList) {
        if (cached) cacheList->Remove(cached.get());
        cacheList->Add(fresh);
      }
      // Whoever held the replaced copies keeps them alive: they are shared.
      crl = std::move(fresh);
      return;
    } catch (const std::exception&) {
      // A failed download, or a list that refuses the new CRL, leads on to the handler with an
      // empty result.
      crl.reset();
    }
  }
  if (onObtainCRL) onObtainCRL(sender, distributionPointName, update, crl);
}

// ---- The process-wide cache ----

std::string DefaultCRLCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string base;
  // Only an absolute path is accepted: "/var/c" gives "/var/c/orvelle/CRL", while a relative or
  // empty value falls back to ".cache" below HOME.
  if (cache != nullptr && cache[0] == '/') {
    base = cache;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.cache";
  }
  return base + "/orvelle/CRL";
}

// The storage stays owned by the global holder, so the pointer is valid only until the storage is
// replaced or freed.
TScStorage* GlobalCRLStorage() {
  std::lock_guard g(GlobalCRL().Lock);
  return GlobalCRL().Storage.get();
}

void CreateGlobalCRLStorage() {
  SetGlobalCRLStorage(std::make_unique<TScFileStorage>(DefaultCRLCacheFolder()));
}

void FreeGlobalCRLStorage() {
  SetGlobalCRLStorage(nullptr);
}

// Takes ownership of the new storage; null leaves the process without a cache.
void SetGlobalCRLStorage(std::unique_ptr<TScStorage> storage) {
  // Declared outside the locked block so that the old storage is destroyed after the mutex is
  // released. The mutex is not recursive, so a destructor that reached GlobalCRLStorage under it
  // would deadlock.
  std::unique_ptr<TScStorage> previous;
  {
    std::lock_guard g(GlobalCRL().Lock);
    previous = std::move(GlobalCRL().Storage);
    GlobalCRL().Storage = std::move(storage);
  }
}

}  // namespace orvelle
