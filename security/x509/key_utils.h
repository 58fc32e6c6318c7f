#pragma once

#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/types.h"
#include "security/x509/key.h"

namespace orvelle {

// Class operations on keys for callers outside the key code.
class TScKeyUtils {
 public:
  TScKeyUtils() = delete;

  // Key takes over the numbers as they are (no consistency check); without
  // D it is a public key.
  static void SetRSAParameters(TScKey& key, TScRSAParameters params);
  // TScKey::LoadFromBytes.
  static void ImportKey(TScKey& key, const TBytes& data, TScKeyImportFormat format,
                        TScAsymmetricAlgorithm algorithm, bool publicOnly);
  // TScKey::SaveToCryptoAPIBlob.
  static TBytes ExportKeyBlob(TScKey& key);
};

}  // namespace orvelle
