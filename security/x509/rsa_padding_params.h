#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/types.h"

namespace orvelle {

// The MGF1 mask generation function, the only one RSA-PSS and RSA-OAEP use.
inline constexpr const char* kMGF1OId = "1.2.840.113549.1.1.8";

// RSASSA-PSS parameters; the defaults are those an absent parameter field
// means (SHA-1, MGF1 with SHA-1, salt length 20).
struct TScPSSParams {
  // Salt lengths and trailer fields above this are refused as malformed: no
  // key is long enough to carry them.
  static constexpr int64_t kMaxParamValue = 0x7FFFFFFF;

  TScHashAlgorithm HashAlgorithm = TScHashAlgorithm::haSHA1;
  std::string MaskGenAlgorithm = kMGF1OId;
  TScHashAlgorithm MaskGenHashAlgorithm = TScHashAlgorithm::haSHA1;
  int32_t SaltLength = 20;
  int32_t TrailerField = 0;

  void SetDefaults();
  // Fills from the DER of RSASSA-PSS-params. Data that does not decode
  // raises seWrongDataFormat; a mask generation function other than MGF1
  // seUnknownMGFId; an unknown digest the registry's seUnknownHashAlgorithm.
  void Decode(std::span<const uint8_t> data);
  // Copies the five fields; null raises seInvalidInputArgs.
  void Assign(const TScPSSParams* source);
};

// RSAES-OAEP parameters. The label hash (the digest of the empty label) is
// computed on first use and kept; several threads may ask at once.
class TScOAEPParams {
 public:
  TScOAEPParams() = default;
  TScOAEPParams(const TScOAEPParams& other);
  TScOAEPParams& operator=(const TScOAEPParams& other);

  TScHashAlgorithm HashAlgorithm = TScHashAlgorithm::haSHA1;
  std::string MaskGenAlgorithm = kMGF1OId;
  TScHashAlgorithm MaskGenHashAlgorithm = TScHashAlgorithm::haSHA1;

  // A copy of the digest of empty data with HashAlgorithm.
  TBytes GetLabelHash() const;

 private:
  mutable std::mutex lock_;
  mutable TBytes labelHash_;
  // The algorithm the kept hash was made with, so a changed HashAlgorithm
  // never hands out a digest of the wrong kind.
  mutable TScHashAlgorithm labelHashAlgorithm_ = TScHashAlgorithm::haNone;
};

}  // namespace orvelle
