/*
 * Resolves an algorithm's object identifier to a hash and a padding mode and keeps that pair in
 * step with the identifier. Decode and Assign fill the base object's two fields and then call the
 * virtual Changed as their last step; the signature class overrides it to look the identifier up
 * in a fixed table. Clone goes through Assign, so the copy runs the same lookup. The read-only
 * flag stops Assign, while Decode lifts it for its own duration.
 */
#include "security/x509/algorithm_identifier.h"

#include <string_view>

#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

struct TSignatureRow {
  std::string_view OId;
  TScHashAlgorithm Hash;
  TScPaddingMode Padding;
};

// Searched from the top by exact text, so an identifier belongs here once, in plain dotted form; a
// second row for it would not be reached.
constexpr TSignatureRow kSignatureAlgorithms[] = {
    {"1.3.101.112", TScHashAlgorithm::haNone, TScPaddingMode::pmNone},  // Ed25519
    {"1.3.101.110", TScHashAlgorithm::haNone, TScPaddingMode::pmNone},  // X25519
    {"1.2.840.113549.1.1.5", TScHashAlgorithm::haSHA1, TScPaddingMode::pmPKCS1Signature},
    {"1.2.840.10040.4.3", TScHashAlgorithm::haSHA1, TScPaddingMode::pmNone},
    {"1.2.840.10045.4.1", TScHashAlgorithm::haSHA1, TScPaddingMode::pmNone},
    // RSASSA-PSS: the PSS parameters decide the hash.
    {"1.2.840.113549.1.1.10", TScHashAlgorithm::haSHA1, TScPaddingMode::pmPSS},
    {"1.2.840.113549.1.1.11", TScHashAlgorithm::haSHA2_256, TScPaddingMode::pmPKCS1Signature},
    {"2.16.840.1.101.3.4.3.2", TScHashAlgorithm::haSHA2_256, TScPaddingMode::pmNone},
    {"1.2.840.10045.4.3.2", TScHashAlgorithm::haSHA2_256, TScPaddingMode::pmNone},
    {"1.2.840.113549.1.1.14", TScHashAlgorithm::haSHA2_224, TScPaddingMode::pmPKCS1Signature},
    {"2.16.840.1.101.3.4.3.1", TScHashAlgorithm::haSHA2_224, TScPaddingMode::pmNone},
    {"1.2.840.10045.4.3.1", TScHashAlgorithm::haSHA2_224, TScPaddingMode::pmNone},
    {"1.2.840.113549.1.1.13", TScHashAlgorithm::haSHA2_512, TScPaddingMode::pmPKCS1Signature},
    {"1.2.840.10045.4.3.4", TScHashAlgorithm::haSHA2_512, TScPaddingMode::pmNone},
    {"1.2.840.113549.1.1.12", TScHashAlgorithm::haSHA2_384, TScPaddingMode::pmPKCS1Signature},
    {"1.2.840.10045.4.3.3", TScHashAlgorithm::haSHA2_384, TScPaddingMode::pmNone},
    {"1.2.840.113549.1.1.4", TScHashAlgorithm::haMD5, TScPaddingMode::pmPKCS1Signature},
    {"1.2.840.113549.1.1.3", TScHashAlgorithm::haMD4, TScPaddingMode::pmPKCS1Signature},
    {"1.2.840.113549.1.1.2", TScHashAlgorithm::haMD2, TScPaddingMode::pmPKCS1Signature},
};

// Restores a read-only flag when the decode ends, however it ends.
class ReadOnlyLift {
 public:
  ReadOnlyLift(TScASN1AlgorithmIdentifier& id) : id_(id), was_(id.ReadOnly()) {
    id_.SetReadOnly(false);
  }
  ~ReadOnlyLift() { id_.SetReadOnly(was_); }
  ReadOnlyLift(const ReadOnlyLift&) = delete;
  ReadOnlyLift& operator=(const ReadOnlyLift&) = delete;

 private:
  TScASN1AlgorithmIdentifier& id_;
  bool was_;
};

}  // namespace

// CreateEmpty is virtual, so a derived object yields a copy of its own class as long as that class
// overrides it.
std::unique_ptr<TScPersistent> TScASN1AlgorithmIdentifier::Clone() const {
  auto copy = CreateEmpty();
  copy->Assign(this);
  return copy;
}

void TScASN1AlgorithmIdentifier::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScASN1AlgorithmIdentifier>(source);
  // Tested ahead of the self-assignment check, so assigning a read-only object to itself raises
  // too.
  if (readOnly_) throw EScError(TScErrorCode::seChangingReadOnlyObject);
  if (other == this) return;
  algorithm_.Assign(&other->algorithm_);
  parameters_ = other->parameters_;
  Changed();
}

void TScASN1AlgorithmIdentifier::Decode(TScLexemInfo* element) {
  if (element == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  ReadOnlyLift lift(*this);
  TScLexemInfo* algorithm = element->GetLexemByName("Algorithm");
  // An empty element becomes an empty identifier, which the signature class takes as undecided
  // instead of raising.
  algorithm_.SetValue(algorithm->GetIsEmpty() ? std::string() : algorithm->GetAsOIdText());
  TScLexemInfo* parameters = element->GetLexemByName("Parameters");
  if (parameters->GetIsEmpty()) {
    parameters_.clear();
  } else {
    parameters_ = parameters->GetEncodedData();
  }
  Changed();
}

// Algorithm() hands out a mutable reference, so the identifier has to carry the flag itself;
// parameters_ is only handed out as const.
void TScASN1AlgorithmIdentifier::SetReadOnly(bool flag) {
  readOnly_ = flag;
  algorithm_.SetReadOnly(flag);
}

void TScSignatureAlgorithmIdentifier::Changed() {
  const std::string& oid = Algorithm().Value();
  if (oid.empty()) {
    // Not decided yet (a fresh identifier, or a copy of one): nothing to map.
    hashAlgorithm_ = TScHashAlgorithm::haNone;
    paddingMode_ = TScPaddingMode::pmNone;
    pssParams_.SetDefaults();
    return;
  }
  for (const auto& row : kSignatureAlgorithms) {
    if (row.OId != oid) continue;
    // For example, "1.2.840.113549.1.1.11" gives haSHA2_256 with pmPKCS1Signature. Under pmPSS the
    // hash stays at the row's haSHA1 whatever the parameters hold; what they say is read from
    // PSSParams().
    hashAlgorithm_ = row.Hash;
    paddingMode_ = row.Padding;
    if (paddingMode_ == TScPaddingMode::pmPSS) {
      // Absent parameters mean the defaults.
      pssParams_.SetDefaults();
      if (!Parameters().empty()) pssParams_.Decode(Parameters());
    } else {
      // Clears what an earlier PSS identifier may have left in this object.
      pssParams_.SetDefaults();
    }
    return;
  }
  throw EScError(TScErrorCode::seUnknownHashAlgorithm);
}

}  // namespace orvelle
