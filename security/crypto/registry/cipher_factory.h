#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "security/crypto/cipher/symmetric_algorithm.h"
#include "security/crypto/ec/elliptic_curve.h"
#include "security/crypto/hash/hash_algorithm.h"
#include "security/runtime/types.h"

namespace orvelle {

enum class TScHashAlgorithm : uint8_t {
  haNone,
  haSHA1,
  haSHA2_256,
  haSHA2_512,
  haSHA2_224,
  haSHA2_384,
  haMD5,
  haMD4,
  haMD2,
};

enum class TScAsymmetricAlgorithm : uint8_t { aaDSA, aaRSA, aaEC };
// "DSA", "RSA" or "EC"; '' for any other value. Every layer takes its
// key-algorithm texts from here.
std::string_view AsymmetricAlgorithmName(TScAsymmetricAlgorithm algorithm);

enum class TScSymmetricAlgorithm : uint8_t {
  saAES256_ctr,
  saAES192_ctr,
  saAES128_ctr,
  saAES256_gcm,
  saAES128_gcm,
  saAES256_cbc,
  saAES192_cbc,
  saAES128_cbc,
  saChacha20Poly1305,
  saBlowfish_ctr,
  saBlowfish_cbc,
  saCast128_cbc,
  saTripleDES_ctr,
  saTripleDES_cbc,
};

// The one place where algorithm identifiers (enumeration values, OIDs, SSH
// names) become objects, sizes and names. Every function raises EScError for
// a value outside its table and creates nothing in that case.
class CipherFactory {
 public:
  CipherFactory() = delete;

  // Hashes. haNone has size 0 and the name "NONE" but no object.
  static std::unique_ptr<THashAlgorithm> CreateHash(TScHashAlgorithm algorithm);
  static THashAlgorithmClass GetHashClass(TScHashAlgorithm algorithm);
  static int GetHashSize(TScHashAlgorithm algorithm);
  static std::string HashAlgorithmToName(TScHashAlgorithm algorithm);
  // An empty text gives haNone; an unknown digest OID raises
  // seUnknownHashAlgorithm.
  static TScHashAlgorithm OidToHashAlgorithm(std::string_view oid);

  // "DSA", "RSA", "EC".
  static std::string PublicKeyAlgorithmToName(TScAsymmetricAlgorithm algorithm);

  // Symmetric ciphers: a new object in the algorithm's mode with Key and IV
  // set. Key may be a TSecureBytes.
  static std::unique_ptr<TSymmetricAlgorithm> CreateCipher(TScSymmetricAlgorithm algorithm,
                                                           std::span<const uint8_t> key,
                                                           const TBytes& iv);
  // Key and block sizes in bytes.
  static int GetKeySize(TScSymmetricAlgorithm algorithm);
  static int GetBlockSize(TScSymmetricAlgorithm algorithm);
  static std::string CipherAlgorithmToSSHName(TScSymmetricAlgorithm algorithm);
  // Letter case is ignored.
  static TScSymmetricAlgorithm SSHNameToCipherAlgorithm(std::string_view name);
  // A cipher without key for password-based key encryption: 0 DES, 1 triple
  // DES, 2 Blowfish, 3-5 AES, 6 CAST-128, 7 RC2, 8 RC4.
  static std::unique_ptr<TSymmetricAlgorithm> CreateCipherByKind(int kind, TCipherMode mode);
  // The PBES2 encryption schemes (AES-CBC and triple-DES-CBC); anything else
  // raises seCipherNotSupported.
  static TScSymmetricAlgorithm OidToCipherAlgorithm(std::string_view oid);
  static std::string CipherAlgorithmToOid(TScSymmetricAlgorithm algorithm);

  // Public-key algorithms in SSH names. For aaEC the curve decides:
  // "ssh-ed25519", or "ecdsa-sha2-" and the curve's SSH name.
  static std::string PublicKeyAlgorithmToSSHName(TScAsymmetricAlgorithm algorithm,
                                                 TScECName ecName);
  // Letter case is ignored.
  static TScAsymmetricAlgorithm SSHNameToPublicKeyAlgorithm(std::string_view name);
};

}  // namespace orvelle
