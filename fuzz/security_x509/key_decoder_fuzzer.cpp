// Feeds arbitrary octets to the key decoders (key structures, PKCS#8,
// blobs, curve parameters, certificate key forms, DSA DER signatures) and
// uses what they decoded. The first octet picks the target. Decoding may
// raise EScError; anything else (a crash, a hang, a sanitizer report,
// another exception) is a finding.

#include <cstddef>
#include <cstdint>

#include "security/runtime/exceptions.h"
#include "security/x509/key.h"

namespace {

using namespace orvelle;

void UseKey(TScKey& key) {
  if (!key.Ready()) return;
  (void)key.GetBitCount();
  (void)key.GetKeySize();
  const TBytes hash(32, 0x5A);
  // Verification answers; it never raises for a loaded key's own reasons.
  (void)key.VerifyHashSign(hash, TBytes(2 * static_cast<size_t>(key.GetKeySize()), 1),
                           TScHashAlgorithm::haSHA2_256, TScPaddingMode::pmPKCS1Signature);
  if (key.GetAlgorithm() != TScAsymmetricAlgorithm::aaEC) (void)key.SaveToCryptoAPIBlob();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  const TBytes rest(data + 1, data + size);
  TScKey key;
  try {
    switch (pick % 10) {
      case 0:
        key.LoadFromBytes(rest, TScKeyImportFormat::kfKeyStructure, TScAsymmetricAlgorithm::aaRSA,
                          (pick & 0x80) != 0);
        break;
      case 1:
        key.LoadFromBytes(rest, TScKeyImportFormat::kfKeyStructure, TScAsymmetricAlgorithm::aaDSA,
                          (pick & 0x80) != 0);
        break;
      case 2:
        key.LoadFromBytes(rest, TScKeyImportFormat::kfKeyStructure, TScAsymmetricAlgorithm::aaEC,
                          (pick & 0x80) != 0);
        break;
      case 3:
        key.LoadFromBytes(rest, TScKeyImportFormat::kfPKCS8, TScAsymmetricAlgorithm::aaRSA, false);
        break;
      case 4:
        key.LoadFromBytes(rest, TScKeyImportFormat::kfCryptoAPIBlob, TScAsymmetricAlgorithm::aaRSA,
                          false);
        break;
      case 5:
        key.DecodeECParameters(rest);
        break;
      case 6:
        key.DecodeCertificateECKey(TBytes(rest.begin(), rest.begin() + rest.size() / 2),
                                   TBytes(rest.begin() + rest.size() / 2, rest.end()));
        break;
      case 7:
        key.DecodeCertificateDSAKey(TBytes(rest.begin(), rest.begin() + rest.size() / 2),
                                    TBytes(rest.begin() + rest.size() / 2, rest.end()));
        break;
      case 8:
        (void)TScKey::DSASignatureFromDER(rest, 32);
        break;
      default:
        key.DecodeCurve25519Params(rest, (pick & 0x80) != 0);
        break;
    }
    UseKey(key);
  } catch (const EScError&) {
  }
  return 0;
}
