#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "security/crypto/bigint/big_integer.h"
#include "security/crypto/ec/elliptic_curve.h"
#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/bytes.h"
#include "security/runtime/types.h"
#include "security/x509/asn1/lexem.h"
#include "security/x509/padding_mode.h"
#include "security/x509/rsa_padding_params.h"
#include "security/x509/stores/storage_item.h"

namespace orvelle {

class IScRandom;
class TScKey;

// The numbers of a DSA key; X is the private value.
struct TScDSAParameters {
  std::optional<TBigInteger> X;
  std::optional<TBigInteger> G;
  std::optional<TBigInteger> P;
  std::optional<TBigInteger> Q;
  std::optional<TBigInteger> Y;
};

// The numbers of an RSA key: D is the private exponent, U = Q^-1 mod P the
// CRT coefficient, DP = D mod (P-1) and DQ = D mod.
struct TScRSAParameters {
  std::optional<TBigInteger> D;
  std::optional<TBigInteger> P;
  std::optional<TBigInteger> Q;
  std::optional<TBigInteger> U;
  std::optional<TBigInteger> DP;
  std::optional<TBigInteger> DQ;
  std::optional<TBigInteger> PubExp;
  std::optional<TBigInteger> PubMod;
};

// An object that holds a key and must hear when it changes: a certificate
// (which re-checks its key, and pins the key to its storage) or a user
// (which saves itself). Dependents tell the key when they go away.
class TScKeyDependent {
 public:
  virtual ~TScKeyDependent() = default;
  virtual bool IsCertificate() const = 0;
  virtual void KeyChanged(TScKey& key) = 0;
};

// Import formats of TScKey::LoadFromBytes.
enum class TScKeyImportFormat : uint8_t {
  kfKeyStructure = 0,  // the DER key structure of the given algorithm
  kfPKCS8 = 1,         // PrivateKeyInfo
  kfCryptoAPIBlob = 3,
};

// A DSA, RSA or elliptic-curve key (the EC kind includes X25519 and Ed25519
// keys), public only or with its private part.
//
// A key may serve several threads: the signing, verification, encryption
// and decryption front doors and the life-cycle operations run under the
// key's lock. Private numbers live in wiping containers (TBigInteger and
// the curve private-key classes wipe themselves).
class TScKey final : public TScStorageItem {
 public:
  static constexpr const char* kClassName = "TScKey";

  TScKey();
  ~TScKey() override;

  const char* ClassName() const override { return kClassName; }
  TScStorageItemClass ItemClass() const override { return StorageItemClassOf<TScKey>(); }

  // ---- Queries ----
  TScAsymmetricAlgorithm GetAlgorithm() const;
  // Bits of P (DSA), of the modulus (RSA), of the curve (EC); 0 when not
  // ready.
  int32_t GetBitCount() const;
  // Bytes of P (DSA), of the modulus (RSA), of one field element (EC); 0
  // when not ready.
  int32_t GetKeySize() const;
  bool GetIsPrivate() const;

  // Copies of the records for callers that read the numbers (certificate
  // display, TLS key exchange). Raise seObjNotReady on a key that cannot be
  // made ready.
  TScRSAParameters GetRSAParameters();
  TScDSAParameters GetDSAParameters();
  // The curve name, and the curve object and public point of an EC key;
  // valid while the key is not changed.
  TScECName ECName() const;
  const TScCustomECCryptography* ECCrypto() const;
  const TScCustomECPoint* ECPublicPoint() const;
  const TScECPrivateKey* ECPrivateKey() const;

  // ---- Padding parameters ----
  // The key's own PSS and OAEP parameters, used by operations that are given
  // none. A key shared between threads (a certificate's key in a storage)
  // must not be changed here for one operation: pass the parameters to the
  // operation instead.
  TScPSSParams& PSSParams() { return pssParams_; }
  TScOAEPParams& OAEPParams() { return oaepParams_; }

  // ---- Signing, verification, encryption (under the key's lock) ----
  // Hash is the digest of the data (haNone: the data is the digest, or for
  // Ed25519 the message). PSS operations read Pss, else the key's own
  // parameters; OAEP operations read Oaep, else the key's own.
  TBytes Sign(const TBytes& data, TScHashAlgorithm hash, TScPaddingMode padding,
              const TScPSSParams* pss = nullptr);
  TBytes SignHash(const TBytes& hash, TScHashAlgorithm alg, TScPaddingMode padding,
                  const TScPSSParams* pss = nullptr);
  // False for a signature that does not match; raises only for unusable
  // arguments (a key that is not ready, a padding that cannot sign).
  bool VerifySign(const TBytes& data, const TBytes& signature, TScHashAlgorithm hash,
                  TScPaddingMode padding, const TScPSSParams* pss = nullptr);
  bool VerifyHashSign(const TBytes& hash, const TBytes& signature, TScHashAlgorithm alg,
                      TScPaddingMode padding, const TScPSSParams* pss = nullptr);
  // RSA only: pmPKCS1Encryption, pmOAEP or pmNone.
  TBytes Encrypt(const TBytes& data, TScPaddingMode padding, const TScOAEPParams* oaep = nullptr);
  // Input of exactly GetKeySize bytes. Every malformed block raises the same
  // seIPCorruptData.
  TSecureBytes Decrypt(const TBytes& data, TScPaddingMode padding,
                       const TScOAEPParams* oaep = nullptr);

  // ---- RSA signatures and encodings (under the key's lock) ----
  // Signs and checks the fresh signature against the public key before
  // handing it out (a faulty CRT step would otherwise leak the primes).
  TBytes RSASignHash(const TBytes& hash, TScHashAlgorithm alg, TScPaddingMode padding,
                     const TScPSSParams* pss = nullptr);
  // False for a signature longer than the modulus or not below it.
  bool RSAVerifyHash(const TBytes& hash, const TBytes& signature, TScHashAlgorithm alg,
                     TScPaddingMode padding, const TScPSSParams* pss = nullptr);
  TBytes EncodeSignaturePadding(const TBytes& hash, TScHashAlgorithm alg, TScPaddingMode padding,
                                const TScPSSParams* pss = nullptr);
  bool VerifySignaturePadding(const TBytes& hash, const TBytes& block, TScHashAlgorithm alg,
                              TScPaddingMode padding, const TScPSSParams* pss = nullptr);
  TBytes EncodeEncryptionPadding(const TBytes& message, TScPaddingMode padding,
                                 const TScOAEPParams* oaep = nullptr);
  TSecureBytes DecodeEncryptionPadding(const TSecureBytes& block, TScPaddingMode padding,
                                       const TScOAEPParams* oaep = nullptr);

  // ---- Dependents ----
  void AddDependent(TScKeyDependent* item);
  void RemoveDependent(TScKeyDependent* item);

  // ---- Storage item ----
  // A key that certificates hold cannot move to another list
  // (seCertStorageCannotBeChanged).
  void SetStorageList(const std::shared_ptr<TScStorageList>& list) override;
  // Saves the key, then tells every dependent.
  void SaveToStorage() override;
  // Source must be a TScKey, else seInvalidObjectClass.
  void AssignData(const TScStorageItem& source) override;
  void FreeData() override;
  bool IsEqual(TScStorageItem& item) override;

  // ---- DSA, ECDSA and EdDSA through the key (under the key's lock) ----
  // DSA signature: r and s right-aligned in halves as long as Q.
  TBytes DSASignHash(const TBytes& hash);
  // Halves of equal length; False for r or s outside 0 < r, s < Q.
  bool DSAVerifyHash(const TBytes& hash, const TBytes& signature);
  // The curve object's format: DER {r, s} for prime and binary curves, 64
  // bytes for Ed25519 (which signs the bytes as they are).
  TBytes ECSignHash(const TBytes& hash);
  bool ECVerifyHash(const TBytes& hash, const TBytes& signature);
  // Makes this key a fresh private key on Curve, drawing from Random or
  // from GlobalRandom when it is null.
  void GenerateEC(TScECName curve, IScRandom* random = nullptr);

  // A DER SEQUENCE {r, s} (strict DER) as the plain form of DSASignHash
  // for a Q of QLength bytes; nullopt when it is not such a signature or a
  // number does not fit.
  static std::optional<TBytes> DSASignatureFromDER(const TBytes& der, int32_t qLength);

  // ---- RSA numbers ----
  // Input^PubExp mod PubMod as exactly GetKeySize bytes.
  TBytes RSAPublicOperation(const TBytes& input);
  // The private operation through the Chinese remainder theorem, with a
  // fresh blinding factor; the result as exactly GetKeySize bytes.
  TSecureBytes RSAPrivateOperation(const TBytes& input);

  // ---- Key formats ----
  // Frees the data, decodes, and raises seBrokenKey when the key is not
  // ready afterwards.
  void LoadFromBytes(const TBytes& data, TScKeyImportFormat format,
                     TScAsymmetricAlgorithm algorithm, bool publicOnly);
  void DecodeKeyStructure(const TBytes& data, TScAsymmetricAlgorithm algorithm, bool publicOnly);
  void DecodePKCS8(const TBytes& data);
  // The certificate forms: the content of the SubjectPublicKey BIT STRING
  // and the DER of the algorithm's parameters (empty when absent).
  void DecodeCertificateDSAKey(const TBytes& publicKey, const TBytes& parameters);
  void DecodeCertificateECKey(const TBytes& publicKey, const TBytes& parameters);
  void DecodeCertificateCurve25519Key(const TBytes& publicKey, bool ed25519);
  // Curve from the DER of ECParameters / from its decoded CHOICE.
  void DecodeECParameters(const TBytes& parameters);
  void DecodeECDomain(TScLexemInfo& choice);
  // SEC1 ECPrivateKey; Outer (may be empty) holds the parameters of an
  // enclosing PKCS#8 structure.
  void DecodeECPrivateKey(const TBytes& data, const TBytes& outer);
  void DecodeCurve25519PrivateKey(const TBytes& data, bool ed25519);
  void DecodeCurve25519Params(const TBytes& parameters, bool ed25519);
  TBytes EncodeCurve25519Params() const;
  // Puts P and Q in the order of U and derives DP and DQ; seBrokenKey when
  // U fits neither order.
  void CompleteRSAPrivate();

  // ---- Key files ----
  // PKCS #8 PrivateKeyInfo of a private key, in a wiping container; a
  // public key raises seNotCompatibleFormatWithPublicKeyOnly. A key on
  // explicit curve parameters is written with them.
  TSecureBytes EncodePKCS8();
  // SubjectPublicKeyInfo of the key's public part.
  TBytes EncodeSubjectPublicKeyInfo();
  // Frees the data and decodes a SubjectPublicKeyInfo: RSA and DSA keys in
  // their certificate forms, EC and Curve25519 keys as their key structure.
  // DER that is none raises seBrokenKey.
  void DecodeSubjectPublicKeyInfo(const TBytes& der);

  // ---- CryptoAPI key blobs ----
  void DecodeCryptoAPIBlob(const TBytes& data);
  TBytes SaveToCryptoAPIBlob();

 private:
  friend class TScKeyUtils;

  // TScKeyUtils::SetRSAParameters.
  void SetRSAParametersInternal(TScRSAParameters params);
  // Under the lock.
  void FreeDataLocked();
  void CheckECPublicPoint() const;
  void DecodeRSABlob(const TBytes& data, int32_t bitLength, bool isPrivate);
  void DecodeDSSBlob(const TBytes& data, int32_t bitLength, bool isPrivate);
  TBytes EncodeRSABlob() const;
  TBytes EncodeDSSBlob() const;
  void SetCurve(std::unique_ptr<TScCustomECCryptography> crypto);
  void SetCurve25519(bool ed25519);

  std::vector<TScKeyDependent*> dependents_;
  TScAsymmetricAlgorithm algorithm_ = TScAsymmetricAlgorithm::aaRSA;
  TScPSSParams pssParams_;
  TScOAEPParams oaepParams_;
  // RSA blinding pair: Blind = r^e mod n and Unblind = r^-1 mod n for a
  // secret random r, squared after every use and drawn afresh every
  // kBlindingUses uses (drawing needs a modular inverse, the costly part).
  std::optional<TBigInteger> blind_;
  std::optional<TBigInteger> unblind_;
  int blindingUses_ = 0;
  TScDSAParameters dsa_;
  TScRSAParameters rsa_;
  TScECParameters ec_;
};

}  // namespace orvelle
