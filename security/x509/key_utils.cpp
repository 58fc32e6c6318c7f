/*
 * Each call is handed straight to the key, which does the work and raises the errors; nothing is
 * checked or kept here.
 */
#include "security/x509/key_utils.h"

namespace orvelle {

void TScKeyUtils::SetRSAParameters(TScKey& key, TScRSAParameters params) {
  key.SetRSAParametersInternal(std::move(params));
}

void TScKeyUtils::ImportKey(TScKey& key, const TBytes& data, TScKeyImportFormat format,
                            TScAsymmetricAlgorithm algorithm, bool publicOnly) {
  key.LoadFromBytes(data, format, algorithm, publicOnly);
}

TBytes TScKeyUtils::ExportKeyBlob(TScKey& key) {
  return key.SaveToCryptoAPIBlob();
}

}  // namespace orvelle
