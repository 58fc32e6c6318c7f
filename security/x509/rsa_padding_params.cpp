/*
 * Turns the DER parameters of an RSASSA-PSS signature into plain fields, and handles copying and
 * the label hash of the RSAES-OAEP parameters. The PSS decoder compiles the data against an ASN.1
 * description and then looks its parts up by name, a missing part taking its default. The OAEP
 * label hash is computed on demand under a mutex, and copies do not carry it over.
 */
#include "security/x509/rsa_padding_params.h"

#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/decode_limits.h"
#include "security/x509/extension_decoding.h"

namespace orvelle {

namespace {

TScHashAlgorithm HashOrSHA1(const std::string& oid) {
  return oid.empty() ? TScHashAlgorithm::haSHA1 : CipherFactory::OidToHashAlgorithm(oid);
}

int32_t SmallInteger(TScLexemInfo* e, int32_t absent) {
  if (e->GetIsEmpty()) return absent;
  int64_t v;
  try {
    v = e->GetAsInteger();
  } catch (const EScError&) {
    throw EScError(TScErrorCode::seWrongDataFormat);  // more than 8 octets
  }
  // The upper bound is the largest int32_t, so the cast below cannot cut the value: 0x80000000 is
  // refused here instead of turning negative.
  if (v < 0 || v > TScPSSParams::kMaxParamValue) throw EScError(TScErrorCode::seWrongDataFormat);
  return static_cast<int32_t>(v);
}

}  // namespace

void TScPSSParams::SetDefaults() {
  *this = TScPSSParams();
}

void TScPSSParams::Decode(std::span<const uint8_t> data) {
  TScASN1Compiler compiler;
  compiler.SetMaxElements(kX509MaxElements);
  // The parameters of a certificate's or a CRL's signature: a field that
  // does not decode must not read as absent (its default, SHA-1).
  compiler.SetReading(TScDERReading::drExact);
  if (!compiler.Decode(TScASN1Description::asn1_RSASSA_PSS_PARAMS_DESC, data)) {
    throw EScError(TScErrorCode::seWrongDataFormat);
  }
  HashAlgorithm = HashOrSHA1(
      x509_detail::OIdTextOf(compiler.GetLexem("HashAlgorithm")->FindLexem("Algorithm")));
  TScLexemInfo* mgf = compiler.GetLexem("MaskGenAlgorithm");
  const std::string mgfId = x509_detail::OIdTextOf(mgf->FindLexem("Algorithm"));
  // A missing identifier passes as the default, MGF1. Another function is refused before its
  // parameters are read as a digest identifier.
  if (!mgfId.empty() && mgfId != kMGF1OId) throw EScError(TScErrorCode::seUnknownMGFId);
  MaskGenHashAlgorithm =
      HashOrSHA1(x509_detail::OIdTextOf(mgf->FindLexem("Parameters")->FindLexem("Algorithm")));
  SaltLength = SmallInteger(compiler.GetLexem("SaltLength"), 20);
  TrailerField = SmallInteger(compiler.GetLexem("TrailerField"), 0);
}

void TScPSSParams::Assign(const TScPSSParams* source) {
  if (source == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  HashAlgorithm = source->HashAlgorithm;
  MaskGenAlgorithm = source->MaskGenAlgorithm;
  MaskGenHashAlgorithm = source->MaskGenHashAlgorithm;
  SaltLength = source->SaltLength;
  TrailerField = source->TrailerField;
}

// A std::mutex cannot be copied, so the fields are copied by hand and the new object starts with
// its own lock and no label hash. A new public field must be added here and in operator=.
TScOAEPParams::TScOAEPParams(const TScOAEPParams& other)
    : HashAlgorithm(other.HashAlgorithm),
      MaskGenAlgorithm(other.MaskGenAlgorithm),
      MaskGenHashAlgorithm(other.MaskGenHashAlgorithm) {}

TScOAEPParams& TScOAEPParams::operator=(const TScOAEPParams& other) {
  if (this != &other) {
    HashAlgorithm = other.HashAlgorithm;
    MaskGenAlgorithm = other.MaskGenAlgorithm;
    MaskGenHashAlgorithm = other.MaskGenHashAlgorithm;
    // The lock covers the kept hash, not the public fields assigned above, so other threads must
    // not use this object during an assignment.
    std::lock_guard<std::mutex> guard(lock_);
    labelHash_.clear();
  }
  return *this;
}

TBytes TScOAEPParams::GetLabelHash() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Empty means not computed yet. After a SHA-1 hash of 20 bytes was kept, setting HashAlgorithm
  // to SHA-256 makes the next call replace it with 32 bytes.
  if (labelHash_.empty() || labelHashAlgorithm_ != HashAlgorithm) {
    labelHash_ = CipherFactory::CreateHash(HashAlgorithm)->ComputeHash(TBytes());
    labelHashAlgorithm_ = HashAlgorithm;
  }
  return labelHash_;
}

}  // namespace orvelle
