#pragma once

// The vocabulary the TLS code shares: protocol versions, compression,
// cipher suites, signature schemes, key-exchange groups, record content
// types, handshake types and alerts, with the helpers that turn them into
// wire values and back.

#include <array>
#include <cstdint>

#include "security/crypto/bigint/big_integer.h"
#include "security/runtime/enum_set.h"
#include "security/runtime/types.h"

namespace orvelle {

enum class TScSSLProtocol : uint8_t { spSsl3, spTls1, spTls11, spTls12, spTls13 };
using TScSSLProtocols = TEnumSet<TScSSLProtocol>;

enum class TScCompression : uint8_t { csNone, csAllowed, csRequired };

// The cipher suites the client knows, in the order of the suite table
// (cipher_suites.h). caNone is a placeholder that is never negotiated.
enum class TScSSLCipherAlgorithm : uint8_t {
  caNone,
  caAnon_RC4_128_MD5,
  caAnon_3DES_168_CBC_SHA,
  caAnon_AES_128_CBC_SHA,
  caAnon_AES_256_CBC_SHA,
  caAnon_AES_128_CBC_SHA256,
  caAnon_AES_256_CBC_SHA256,
  caRSA_RC4_128_MD5,
  caRSA_RC4_128_SHA,
  caRSA_DES_56_CBC_SHA,
  caRSA_3DES_168_CBC_SHA,
  caRSA_AES_128_CBC_SHA,
  caRSA_AES_256_CBC_SHA,
  caRSA_AES_128_CBC_SHA256,
  caRSA_AES_256_CBC_SHA256,
  caRSA_AES_128_GCM_SHA256,
  caRSA_AES_256_GCM_SHA384,
  caDHE_RSA_DES_56_CBC_SHA,
  caDHE_RSA_3DES_168_CBC_SHA,
  caDHE_RSA_AES_128_CBC_SHA,
  caDHE_RSA_AES_256_CBC_SHA,
  caDHE_RSA_AES_128_CBC_SHA256,
  caDHE_RSA_AES_256_CBC_SHA256,
  caDHE_RSA_AES_128_GCM_SHA256,
  caDHE_RSA_AES_256_GCM_SHA384,
  caDHE_RSA_CHACHA20_POLY1305_SHA256,
  caECDHE_RSA_RC4_128_SHA,
  caECDHE_RSA_3DES_168_CBC_SHA,
  caECDHE_RSA_AES_128_CBC_SHA,
  caECDHE_RSA_AES_256_CBC_SHA,
  caECDHE_RSA_AES_128_CBC_SHA256,
  caECDHE_RSA_AES_256_CBC_SHA384,
  caECDHE_RSA_AES_128_GCM_SHA256,
  caECDHE_RSA_AES_256_GCM_SHA384,
  caECDHE_RSA_CHACHA20_POLY1305_SHA256,
  caECDHE_ECDSA_RC4_128_SHA,
  caECDHE_ECDSA_3DES_168_CBC_SHA,
  caECDHE_ECDSA_AES_128_CBC_SHA,
  caECDHE_ECDSA_AES_256_CBC_SHA,
  caECDHE_ECDSA_AES_128_CBC_SHA256,
  caECDHE_ECDSA_AES_256_CBC_SHA384,
  caECDHE_ECDSA_AES_128_GCM_SHA256,
  caECDHE_ECDSA_AES_256_GCM_SHA384,
  caECDHE_ECDSA_CHACHA20_POLY1305_SHA256,
  caAES_128_GCM_SHA256,
  caAES_256_GCM_SHA384,
  caCHACHA20_POLY1305_SHA256,
};
inline constexpr int kCipherAlgorithmCount = 47;

enum class TScSSLSignatureScheme : uint8_t {
  ssRSA_PKCS1_SHA256,
  ssRSA_PKCS1_SHA384,
  ssRSA_PKCS1_SHA512,
  ssECDSA_SECP256r1_SHA256,
  ssECDSA_SECP384r1_SHA384,
  ssECDSA_SECP521r1_SHA512,
  ssRSA_PSS_RSAE_SHA256,
  ssRSA_PSS_RSAE_SHA384,
  ssRSA_PSS_RSAE_SHA512,
  ssRSA_PSS_PSS_SHA256,
  ssRSA_PSS_PSS_SHA384,
  ssRSA_PSS_PSS_SHA512,
  ssEd25519,
  ssRSA_PKCS1_SHA1,
  ssECDSA_SHA1,
};
inline constexpr int kSignatureSchemeCount = 15;
// What CodeToSignatureScheme answers for a code outside the table.
inline constexpr auto kUnknownSignatureScheme = static_cast<TScSSLSignatureScheme>(255);

// Key-exchange groups: X25519, the 25 Weierstrass and binary curves in
// TScECName order, then the five finite-field groups of RFC 7919.
enum class TScKExNamedGroupType : uint8_t {
  kex_x25519,
  kex_secp160r1,
  kex_secp160r2,
  kex_secp160k1,
  kex_secp192r1,
  kex_secp192k1,
  kex_secp224r1,
  kex_secp224k1,
  kex_secp256r1,
  kex_secp256k1,
  kex_secp384r1,
  kex_secp521r1,
  kex_sect163r1,
  kex_sect163r2,
  kex_sect163k1,
  kex_sect193r1,
  kex_sect193r2,
  kex_sect233r1,
  kex_sect233k1,
  kex_sect239k1,
  kex_sect283r1,
  kex_sect283k1,
  kex_sect409r1,
  kex_sect409k1,
  kex_sect571r1,
  kex_sect571k1,
  kex_ffDHE2048,
  kex_ffDHE3072,
  kex_ffDHE4096,
  kex_ffDHE6144,
  kex_ffDHE8192,
};
inline constexpr int kNamedGroupCount = 31;
using TScKExNamedGroupTypes = TEnumSet<TScKExNamedGroupType>;

// The TLS code point of a group.
uint16_t NamedGroupCode(TScKExNamedGroupType group);
// The group of a code point; false when the code names none of the 31.
bool CodeToNamedGroup(uint16_t code, TScKExNamedGroupType& group);
inline bool IsFiniteFieldGroup(TScKExNamedGroupType group) {
  return group >= TScKExNamedGroupType::kex_ffDHE2048;
}

// Record content types; every wire code outside 20..24 maps to ctUnknown.
enum class TScContentType : uint8_t {
  ctChangeCipherSpec,
  ctAlert,
  ctHandshake,
  ctApplicationData,
  ctHeartbeat,
  ctUnknown,
};

// Handshake message types. htCloseNotifySent to htChangeCipherSpecReceived
// are states of the handshake layer that share the type's storage; every
// wire code not listed maps to htNone.
enum class THandshakeType : uint8_t {
  htHelloRequest,
  htClientHello,
  htServerHello,
  htNewSessionTicket,
  htEndOfEarlyData,
  htEncryptedExtensions,
  htCertificate,
  htServerKeyExchange,
  htCertificateRequest,
  htServerHelloDone,
  htCertificateVerify,
  htClientKeyExchange,
  htFinished,
  htKeyUpdate,
  htMessageHash,
  htCloseNotifySent,
  htCloseNotifyReceived,
  htClosed,
  htChangeCipherSpecReceived,
  htNone,
};

// Alert descriptions in the order of the handshake layer's alert table.
enum class TScAlertDescription : uint8_t {
  adCloseNotify,
  adUnexpectedMessage,
  adBadRecordMac,
  adDecryptionFailed,
  adRecordOverflow,
  adDecompressionFailure,
  adHandshakeFailure,
  adBadCertificate,
  adUnsupportedCertificate,
  adCertificateRevoked,
  adCertificateExpired,
  adCertificateUnknown,
  adIllegalParameter,
  adUnknownCa,
  adAccessDenied,
  adDecodeError,
  adDecryptError,
  adExportRestriction,
  adProtocolVersion,
  adInsufficientSecurity,
  adInternalError,
  adInappropriateFallback,
  adUserCanceled,
  adNoRenegotiation,
  adMissingExtension,
  adUnsupportedExtension,
  adUnrecognizedName,
  adBadCertificateStatusResponse,
  adUnknownPskIdentity,
  adCertificateRequired,
  adNoApplicationProtocol,
};
inline constexpr int kAlertCount = 31;
uint8_t AlertToWire(TScAlertDescription alert);

// Alert levels on the wire (RFC 5246 section 7.2).
enum class TScAlertLevel : uint8_t { alWarning = 1, alFatal = 2 };

// One alert as an alert record carries it: a level and a description. The
// description is kept as its wire code, so that a received alert this side
// has no name for still reports its number.
class TScAlert {
 public:
  // The alert this side sends for a failure: a warning for user_canceled
  // and no_renegotiation, fatal for every other one.
  explicit TScAlert(TScAlertDescription description);
  constexpr TScAlert(TScAlertLevel level, uint8_t code) : level_(level), code_(code) {}

  // The alert this side ends a connection with under Protocol: the level
  // of the table, except that under TLS 1.3 every error alert goes out
  // fatal (RFC 8446 section 6.2).
  static TScAlert Failure(TScAlertDescription description, TScSSLProtocol protocol);
  // The close_notify that closes this side's writing: a warning.
  static TScAlert CloseNotify() {
    return TScAlert(TScAlertLevel::alWarning, AlertToWire(TScAlertDescription::adCloseNotify));
  }
  // The two bytes of a received alert record; any level byte is kept.
  static TScAlert FromWire(uint8_t level, uint8_t code) {
    return TScAlert(static_cast<TScAlertLevel>(level), code);
  }

  TScAlertLevel Level() const { return level_; }
  uint8_t Code() const { return code_; }
  bool Is(TScAlertDescription description) const { return code_ == AlertToWire(description); }
  bool IsFatal() const { return level_ == TScAlertLevel::alFatal; }
  // Whether this alert, received, ends the connection: a fatal one and,
  // under TLS 1.3, every one but close_notify and user_canceled, whatever
  // level it claims (RFC 8446 section 6: the level can be ignored, and
  // unknown alerts are errors).
  bool EndsConnection(TScSSLProtocol protocol) const;
  std::array<uint8_t, 2> ToWire() const { return {static_cast<uint8_t>(level_), code_}; }

 private:
  TScAlertLevel level_;
  uint8_t code_;
};

class TScSSLVersionHelper {
 public:
  TScSSLVersionHelper() = delete;

  // The highest allowed version not above Wanted among TLS 1.0 to 1.3, else
  // SSL 3.0 when allowed; wanting SSL 3.0 gives SSL 3.0 only when allowed.
  static bool FindProtocol(TScSSLProtocols allowed, TScSSLProtocol wanted, TScSSLProtocol& version);
  // FindProtocol, or EScError seNotAgreeOnProtocol.
  static TScSSLProtocol GetAgreedProtocol(TScSSLProtocols allowed, TScSSLProtocol wanted);
  // The legacy version field: never TLS 1.3.
  static TScSSLProtocol WireToProtocol(uint8_t major, uint8_t minor);
  static std::array<uint8_t, 2> ProtocolToWire(TScSSLProtocol protocol);
  // An empty set gives spSsl3 for both.
  static TScSSLProtocol LowestProtocol(TScSSLProtocols protocols);
  static TScSSLProtocol HighestProtocol(TScSSLProtocols protocols);
};

class TScCompressionHelper {
 public:
  TScCompressionHelper() = delete;

  // 0 csNone, 1 csRequired; any other raises seInvalidCompressionAlgorithm.
  static TScCompression WireToCompression(uint8_t method);
  // The methods a ClientHello offers for a setting.
  static TBytes CompressionMethods(TScCompression setting);
};

class TScLayersHelper {
 public:
  TScLayersHelper() = delete;

  static TScContentType WireToContentType(uint8_t code);
  // 20..24; ctUnknown has no wire code and gives 255.
  static uint8_t ContentTypeToWire(TScContentType type);
  static THandshakeType WireToHandshakeType(uint8_t code);
  static uint8_t HandshakeTypeToWire(THandshakeType type);
};

// The prime of an RFC 7919 group, 0 to 4 for 2048, 3072, 4096, 6144 and 8192
// bits; any other group raises a plain Exception. The numbers are built on
// first use, prepared for modular arithmetic, and live until the process
// ends.
const TBigInteger& GetFFDHEPrime(int group);
// The generator 2 shared by the five groups.
const TBigInteger& GetFFDHEGenerator();

}  // namespace orvelle
