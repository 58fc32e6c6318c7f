#pragma once

// The protocol objects of TLS 1.0, 1.1 and 1.2: PRF, master secret, key
// block, Finished, transcript hash and the TLS 1.2 signature schemes.

#include <memory>
#include <vector>

#include "security/crypto/registry/cipher_factory.h"
#include "security/tls/handshake_protocol.h"
#include "security/tls/tls_prf.h"
#include "security/x509/padding_mode.h"

namespace orvelle {

// What a signature scheme asks of the key and how it signs.
enum class TScSchemeKeyType : uint8_t { ktAny, ktRsaEncryption, ktRsaPss };
enum class TScSchemeKey : uint8_t { skRSA, skECDSA, skEd25519 };

struct TScSignatureSchemeInfo {
  TScHashAlgorithm Hash;  // haNone for Ed25519: the message itself is signed
  TScSchemeKey Key;
  TScPaddingMode Padding;
  TScSchemeKeyType KeyType;
};

// The row of a scheme; kUnknownSignatureScheme and other values outside the
// table raise EScError seInvalidSignatureSchemeAlgorithm.
const TScSignatureSchemeInfo& SignatureSchemeInfo(TScSSLSignatureScheme scheme);
// Whether a key can make or check signatures of the scheme.
bool SchemeFitsKey(TScSSLSignatureScheme scheme, const TScKey& key);
// Signs (Verify: checks) Data with the scheme, setting the PSS parameters
// (hash and mask hash of the scheme, salt of the digest's size).
TBytes SignWithScheme(TScKey& key, TScSSLSignatureScheme scheme, const TBytes& data);
bool VerifyWithScheme(TScKey& key, TScSSLSignatureScheme scheme, const TBytes& data,
                      const TBytes& signature);
// The scheme of a client CertificateVerify with Key: the first of Requested
// (the server's order) that the key can make. An RSASSA-PSS key (PssKey)
// signs only with rsa_pss_pss schemes. Under TLS 1.3 (Tls13) a
// CertificateVerify is never signed with SHA-1 or PKCS#1 v1.5, and an
// ECDSA scheme names the key's curve. kUnknownSignatureScheme when none
// fits.
TScSSLSignatureScheme ChooseCertificateVerifyScheme(
    const std::vector<TScSSLSignatureScheme>& requested, const TScKey& key, bool pssKey,
    bool tls13);

class TTlsCustomHandshakeProtocol : public THandshakeProtocolService {
 public:
  using THandshakeProtocolService::THandshakeProtocolService;

  std::unique_ptr<TCipherSuite> CreateKeyMaterial(const TCipherSuiteInfo& suite,
                                                  TKeyDirection direction) override;
  void DeriveMasterSecret(std::span<const uint8_t> premaster, std::span<const uint8_t> seed,
                          std::string_view label) override;
  void WriteFinished(THandshakeMessage& message) override;
  void VerifyFinished(std::span<const uint8_t> body) override;
  std::unique_ptr<THashAlgorithm> CreateTranscriptHash() override;

  // The version's PRF over Secret with Label and Seed.
  TSecureBytes Prf(std::span<const uint8_t> secret, std::string_view label,
                   std::span<const uint8_t> seed, int count) const;
  virtual std::unique_ptr<TPseudoRandomDeriveBytes> GetPseudoRandomClass() const;

  static constexpr int kFinishedSize = 12;

 protected:
  // The verify data of a Finished of the given side.
  TSecureBytes FinishedData(bool clientSide);
};

class TTls10HandshakeProtocol : public TTlsCustomHandshakeProtocol {
 public:
  using TTlsCustomHandshakeProtocol::TTlsCustomHandshakeProtocol;
  TScSSLProtocol GetProtocol() const override { return TScSSLProtocol::spTls1; }
};

class TTls11HandshakeProtocol : public TTlsCustomHandshakeProtocol {
 public:
  using TTlsCustomHandshakeProtocol::TTlsCustomHandshakeProtocol;
  TScSSLProtocol GetProtocol() const override { return TScSSLProtocol::spTls11; }
};

class TTls12HandshakeProtocol : public TTlsCustomHandshakeProtocol {
 public:
  using TTlsCustomHandshakeProtocol::TTlsCustomHandshakeProtocol;
  TScSSLProtocol GetProtocol() const override { return TScSSLProtocol::spTls12; }

  std::unique_ptr<THashAlgorithm> CreateTranscriptHash() override;
  std::unique_ptr<TPseudoRandomDeriveBytes> GetPseudoRandomClass() const override;
  void ReadSignatureAlgorithms(THandshakeMessage& message) override;
  bool CanSignCertificateVerify(const TScKey& key, bool pssKey) const override;
  void WriteCertificateVerify(THandshakeMessage& message, TScKey& key, bool pssKey) override;
  void VerifyServerKeyExchangeSignature(THandshakeMessage& message, TScKey* key) override;
};

}  // namespace orvelle
