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

using H = TScHashAlgorithm;
using P = TScPaddingMode;

constexpr TSignatureRow kSignatureAlgorithms[] = {
    {"1.3.101.112", H::haNone, P::pmNone},  // Ed25519
    {"1.3.101.110", H::haNone, P::pmNone},  // X25519
    {"1.2.840.113549.1.1.5", H::haSHA1, P::pmPKCS1Signature},
    {"1.2.840.10040.4.3", H::haSHA1, P::pmNone},
    {"1.2.840.10045.4.1", H::haSHA1, P::pmNone},
    {"1.2.840.113549.1.1.10", H::haSHA1, P::pmPSS},  // the PSS parameters decide
    {"1.2.840.113549.1.1.11", H::haSHA2_256, P::pmPKCS1Signature},
    {"2.16.840.1.101.3.4.3.2", H::haSHA2_256, P::pmNone},
    {"1.2.840.10045.4.3.2", H::haSHA2_256, P::pmNone},
    {"1.2.840.113549.1.1.14", H::haSHA2_224, P::pmPKCS1Signature},
    {"2.16.840.1.101.3.4.3.1", H::haSHA2_224, P::pmNone},
    {"1.2.840.10045.4.3.1", H::haSHA2_224, P::pmNone},
    {"1.2.840.113549.1.1.13", H::haSHA2_512, P::pmPKCS1Signature},
    {"1.2.840.10045.4.3.4", H::haSHA2_512, P::pmNone},
    {"1.2.840.113549.1.1.12", H::haSHA2_384, P::pmPKCS1Signature},
    {"1.2.840.10045.4.3.3", H::haSHA2_384, P::pmNone},
    {"1.2.840.113549.1.1.4", H::haMD5, P::pmPKCS1Signature},
    {"1.2.840.113549.1.1.3", H::haMD4, P::pmPKCS1Signature},
    {"1.2.840.113549.1.1.2", H::haMD2, P::pmPKCS1Signature},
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

std::unique_ptr<TScPersistent> TScASN1AlgorithmIdentifier::Clone() const {
  auto copy = CreateEmpty();
  copy->Assign(this);
  return copy;
}

void TScASN1AlgorithmIdentifier::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScASN1AlgorithmIdentifier>(source);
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
  algorithm_.SetValue(algorithm->GetIsEmpty() ? std::string() : algorithm->GetAsOIdText());
  TScLexemInfo* parameters = element->GetLexemByName("Parameters");
  if (parameters->GetIsEmpty()) {
    parameters_.clear();
  } else {
    parameters_ = parameters->GetEncodedData();
  }
  Changed();
}

void TScASN1AlgorithmIdentifier::SetReadOnly(bool flag) {
  readOnly_ = flag;
  algorithm_.SetReadOnly(flag);
}

void TScSignatureAlgorithmIdentifier::Changed() {
  const std::string& oid = Algorithm().Value();
  if (oid.empty()) {
    // Not decided yet (a fresh identifier, or a copy of one): nothing to map.
    hashAlgorithm_ = H::haNone;
    paddingMode_ = P::pmNone;
    pssParams_.SetDefaults();
    return;
  }
  for (const auto& row : kSignatureAlgorithms) {
    if (row.OId != oid) continue;
    hashAlgorithm_ = row.Hash;
    paddingMode_ = row.Padding;
    if (paddingMode_ == P::pmPSS) {
      // Absent parameters mean the defaults.
      pssParams_.SetDefaults();
      if (!Parameters().empty()) pssParams_.Decode(Parameters());
    } else {
      pssParams_.SetDefaults();
    }
    return;
  }
  throw EScError(TScErrorCode::seUnknownHashAlgorithm);
}

}  // namespace orvelle
