#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "security/crypto/cipher/symmetric_algorithm.h"
#include "security/crypto/ec/elliptic_curve.h"
#include "security/crypto/mac/hmac.h"
#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/persistent.h"
#include "security/tls/ssl_types.h"

namespace orvelle {

// How a suite agrees on its keys; TLS 1.3 suites leave it to the key share.
enum class TScSuiteKeyExchange : uint8_t {
  keNone,
  keDHAnon,
  keRSA,
  keDHE_RSA,
  keECDHE_RSA,
  keECDHE_ECDSA,
  keTls13,
};

// One row of the suite table: what key creation and the record layer read.
// Mode cmECB stands for a stream cipher (RC4); cmGCM also stands for the
// ChaCha20-Poly1305 construction.
struct TCipherSuiteInfo {
  TScSSLCipherAlgorithm Algorithm;
  const char* Name;
  uint16_t Code;
  TScSuiteKeyExchange KeyExchange;
  TSymmetricAlgorithmClass (*CipherClass)();  // null for caNone
  TCipherMode Mode;
  int KeySize;  // bytes
  int IVSize;   // bytes
  TScHashAlgorithm Hash;
  TScSSLProtocols Protocols;  // versions the client may offer the suite with
};

// The row of a suite.
const TCipherSuiteInfo& CipherSuiteInfo(TScSSLCipherAlgorithm algorithm);

// Translations between suites, names, code points, signature schemes and
// curves.
class TCipherSuites {
 public:
  TCipherSuites() = delete;

  // The table's name: the text the certificate checker stores.
  static std::string CipherAlgorithmToName(TScSSLCipherAlgorithm algorithm);
  // Accepts the table name and the registry spelling ("TLS_..._WITH_...")
  // in any letter case, with '-' for '_'; else seInvalidCipherAlgorithm.
  static TScSSLCipherAlgorithm NameToCipherAlgorithm(std::string_view text);
  // caNone when no suite has the code.
  static TScSSLCipherAlgorithm CodeToCipherAlgorithm(uint16_t code);
  // The code point, high byte first, at Buffer[Position];
  // seInvalidInputArgs when it does not fit.
  static void WriteCipherAlgorithmCode(TScSSLCipherAlgorithm algorithm, TBytes& buffer,
                                       size_t position);

  // kUnknownSignatureScheme when no scheme has the code.
  static TScSSLSignatureScheme CodeToSignatureScheme(uint16_t code);
  static uint16_t SignatureSchemeToCode(TScSSLSignatureScheme scheme);

  // The curve of a TLS named-group code; seInvalidEllipticCurveName when
  // none has it.
  static TScECName CodeToECName(uint16_t code);
  static uint16_t ECNameToCode(TScECName name);
  // Through the curve table, ignoring ASCII case; an unknown text raises
  // seUnknownEllipticCurveId.
  static TScECName OIdToECName(std::string_view oid);
  static std::string ECNameToOId(TScECName name);
  static TScECName SSHNameToECName(std::string_view name);
  static std::string ECNameToSSHName(TScECName name);
};

// The key material of one suite for one connection, as key creation makes
// it and the record layer takes it over: each direction's cipher (keyed),
// MAC (null for the authenticated mode) and IV. The IVs are wiped when the
// object dies.
class TCipherSuite {
 public:
  TCipherSuite() = default;
  ~TCipherSuite() { WipeIVs(); }
  TCipherSuite(const TCipherSuite&) = delete;
  TCipherSuite& operator=(const TCipherSuite&) = delete;

  // Zeroes both IVs where they lie, keeping their lengths: emptying the
  // vectors alone would leave the bytes in their storage until it is reused.
  void WipeIVs();

  std::unique_ptr<TSymmetricAlgorithm> WriteCipher;
  std::unique_ptr<TSymmetricAlgorithm> ReadCipher;
  std::unique_ptr<THMAC> WriteMAC;
  std::unique_ptr<THMAC> ReadMAC;
  TBytes WriteIV;
  TBytes ReadIV;
};

class TScSSLCipherSuites;

// One suite of the client's suite collection; its text is the suite name.
class TScSSLCipherSuiteItem : public TScCollectionItem {
 public:
  explicit TScSSLCipherSuiteItem(TScCollection* collection) : TScCollectionItem(collection) {}

  TScSSLCipherAlgorithm CipherAlgorithm() const { return algorithm_; }
  void SetCipherAlgorithm(TScSSLCipherAlgorithm value);

  // The display name.
  std::string GetAsString() const override;
  // Trims characters below 33 at both ends, then NameToCipherAlgorithm.
  void SetAsString(const std::string& text) override;

  void Assign(const TScSSLCipherSuiteItem& source) { SetCipherAlgorithm(source.algorithm_); }

 private:
  TScSSLCipherAlgorithm algorithm_ = TScSSLCipherAlgorithm::caNone;
};

// The suites a client offers, in order.
class TScSSLCipherSuites : public TScCollectionOf<TScSSLCipherSuiteItem> {
 public:
  explicit TScSSLCipherSuites(const void* owner = nullptr) : TScCollectionOf(owner) {}

  std::vector<TScSSLCipherAlgorithm> GetCipherSuites() const;
  void AddSuite(TScSSLCipherAlgorithm algorithm) { Add()->SetCipherAlgorithm(algorithm); }

  // The client's default list: the 11 AEAD suites, then, unless ShortList,
  // 22 more.
  static std::vector<TScSSLCipherAlgorithm> DefaultCipherSuites(bool shortList);
  // Replaces the content with the default list.
  void FillDefault(bool shortList);
  // True when Suites holds exactly the default list in its order.
  static bool IsDefaultCipherSuites(const TScSSLCipherSuites& suites, bool shortList);
};

}  // namespace orvelle
