// Every way a server's message ends the client's handshake, and the alert
// the client tells it with: a scripted server's messages fed to the client
// handshake layer, the client's answer read back from what it wrote (under
// its keys once it writes with keys).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "security/tls/key_share_key.h"
#include "security/tls/tls12_protocol.h"
#include "support/scripted_client.h"
#include "support/test_pki.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;
using AD = TScAlertDescription;
using EC = TScErrorCode;

const TScSSLProtocols kTls12Down{P::spTls1, P::spTls11, P::spTls12};
const TBytes kVersions13 = Hex("002b00020304");

// A key share a TLS 1.3 server could answer an X25519 share with.
TBytes X25519Share() {
  return Concat(
      {Hex("00330024001d0020"), TKeyShareKey::Generate(TScECName::x25519)->EncodedPublicKey()});
}

// A TLS 1.3 ServerHello to the client of S with the extensions that follow
// supported_versions.
TBytes Tls13Hello(Script& s, const TBytes& extensions, const TBytes& random = TBytes(32, 0x42)) {
  ScriptHello h;
  h.random = random;
  h.suite = 0x1301;
  h.sessionId = s.Hs().SessionInfo.SessionId;
  h.extensions = Concat({kVersions13, extensions});
  return ScriptRecord(22, ScriptServerHello(h));
}

TBytes Tls12Hello(const TBytes& extensions, uint16_t suite = 0xC02F) {
  ScriptHello h;
  h.suite = suite;
  h.extensions = extensions;
  return ScriptRecord(22, ScriptServerHello(h));
}

// The server's Certificate: an RSA leaf.
TBytes CertificateRecords() {
  return ScriptRecord(22, ScriptCertificate(TestPki::Der("rsa2048")));
}

// A ServerHello of TLS 1.0 (Minor 1) or 1.1 (Minor 2) choosing
// ECDHE_RSA_AES_128_CBC_SHA.
TBytes OlderHello(uint8_t minor) {
  ScriptHello h;
  h.version = {3, minor};
  h.suite = 0xC013;
  return ScriptRecord(22, ScriptServerHello(h));
}

// A session of TLS 1.2 to offer for resumption by its id.
std::unique_ptr<TScSSLSessionInfo> Tls12Session(bool extendedMasterSecret) {
  auto session = std::make_unique<TScSSLSessionInfo>();
  session->Protocol = P::spTls12;
  session->CipherAlgorithm = TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_GCM_SHA256;
  session->MasterSecret = TSecureBytes(48, 0x33);
  session->SessionId = TBytes(32, 0x51);
  session->ExtendedMasterSecret = extendedMasterSecret;
  session->SetEnabled(true);
  return session;
}

struct AbortCase {
  const char* name;
  TScSSLProtocols protocols;
  // The server's records up to the one that ends the handshake (fed before
  // it), and that one. The script may keep the client's keys on the way.
  std::function<TBytes(Script&)> before;
  std::function<TBytes(Script&)> last;
  EC code;
  AD alert;
  // The error's whole text, where a row checks it.
  const char* text = nullptr;
  // The session the client offers, when it offers one.
  std::function<std::unique_ptr<TScSSLSessionInfo>()> session = nullptr;
  // The client checks the server's chain (with the system's roots).
  bool checkChain = false;
  // Changes the client's options before its hello (the pump's host name is
  // "localhost").
  std::function<void(ClientPump&)> configure = nullptr;
};

TBytes Nothing(Script&) {
  return {};
}

// A TLS 1.3 client of S past the server's EncryptedExtensions, its keys
// kept.
TBytes ToEncryptedExtensions(Script& s) {
  s.Feed(Tls13Hello(s, X25519Share()));
  s.KeepKeys();
  return s.ToClient(TScContentType::ctHandshake, ScriptMessage(8, Hex("0000")));
}

// An extension block: its 16-bit length, then Extensions.
TBytes Block(const TBytes& extensions) {
  return Concat({TBytes{uint8_t(extensions.size() >> 8), uint8_t(extensions.size())}, extensions});
}

// A TLS 1.3 Certificate message of one certificate whose entry has
// Extensions (none by default).
TBytes Tls13Certificate(const TBytes& der, const TBytes& extensions = {}) {
  const size_t entry = 3 + der.size() + 2 + extensions.size();
  return ScriptMessage(
      11, Concat({TBytes{0, uint8_t(entry >> 16), uint8_t(entry >> 8), uint8_t(entry),
                         uint8_t(der.size() >> 16), uint8_t(der.size() >> 8), uint8_t(der.size())},
                  der, Block(extensions)}));
}

// A TLS 1.3 client of S past the server's ServerHello, its keys kept: the
// server's EncryptedExtensions come next.
TBytes PastServerHello(Script& s) {
  s.Feed(Tls13Hello(s, X25519Share()));
  s.KeepKeys();
  return {};
}

// The server's EncryptedExtensions with Extensions in its block.
TBytes EncryptedExtensions(Script& s, const TBytes& extensions) {
  return s.ToClient(TScContentType::ctHandshake, ScriptMessage(8, Block(extensions)));
}

// A TLS 1.3 CertificateRequest (no context) with Extensions in its block.
TBytes CertificateRequest(Script& s, const TBytes& extensions) {
  return s.ToClient(TScContentType::ctHandshake,
                    ScriptMessage(13, Concat({TBytes{0}, Block(extensions)})));
}

// Message (header and body) with one octet more in its body.
TBytes WithTrailingOctet(const TBytes& message) {
  TBytes body(message.begin() + 4, message.end());
  body.push_back(0);
  return ScriptMessage(message[0], body);
}

// A TLS 1.3 client of S past the server's Certificate (an RSA leaf), its
// keys kept: the server's CertificateVerify comes next.
TBytes ToCertificate(Script& s) {
  const TBytes encryptedExtensions = ToEncryptedExtensions(s);
  return Concat({encryptedExtensions, s.ToClient(TScContentType::ctHandshake,
                                                 Tls13Certificate(TestPki::Der("rsa2048")))});
}

// A TLS 1.2 client of S past the ServerHello and Certificate of an RSA key
// exchange: a CertificateRequest or the ServerHelloDone comes next.
TBytes ToRsaCertificate(Script&) {
  return Concat({Tls12Hello(Hex("ff01000100"), 0x009C), CertificateRecords()});
}

// A TLS 1.2 CertificateRequest with Body.
TBytes Tls12CertificateRequest(const TBytes& body) {
  return ScriptRecord(22, ScriptMessage(13, body));
}

// A client that connects to an IP literal: its hello carries no
// server_name (RFC 6066 3).
void ToIPLiteral(ClientPump& pump) {
  pump.clientExtensions.FindOrAdd<TTLSServerNameExtension>()->HostNames = {"127.0.0.1"};
}

// A client that asks for session tickets.
void AskingForTickets(ClientPump& pump) {
  pump.clientExtensions.Add(std::make_unique<TTLSSessionTicketExtension>());
}

const AbortCase kAborts[] = {
    // RFC 8446 4.1.4 and 4.2.8: a group the client never offered, even
    // one it has no name for (x448), gets illegal_parameter.
    {"HelloRetryRequest for x448", kAll, Nothing,
     [](Script& s) { return Tls13Hello(s, Hex("00330002001e"), kScriptRetryRandom); },
     EC::seVerifyKeyExAlgFailed, AD::adIllegalParameter},
    {"ServerHello with an x448 share", kAll, Nothing,
     [](Script& s) {
       return Tls13Hello(s, Concat({Hex("00330024001e0020"), TBytes(32, 9)}));
     },
     EC::seIllegalKeyShareParameters, AD::adIllegalParameter},
    // RFC 8446 4.2: only extensions the client sent come back.
    {"EncryptedExtensions with ALPN unasked", kAll,
     [](Script& s) {
       s.Feed(Tls13Hello(s, X25519Share()));
       s.KeepKeys();
       return TBytes{};
     },
     [](Script& s) {
       return s.ToClient(TScContentType::ctHandshake,
                         ScriptMessage(8, Hex("0009 0010 0005 0003 02 6832")));
     },
     EC::seUnsupportedExtension, AD::adUnsupportedExtension},
    {"EncryptedExtensions with an unknown extension", kAll,
     [](Script& s) {
       s.Feed(Tls13Hello(s, X25519Share()));
       s.KeepKeys();
       return TBytes{};
     },
     [](Script& s) {
       return s.ToClient(TScContentType::ctHandshake, ScriptMessage(8, Hex("0004 1234 0000")));
     },
     EC::seUnknownExtensionClass, AD::adUnsupportedExtension},
    // RFC 8446 4.2: an extension the client sent, in a message it has no
    // place in, gets illegal_parameter; RFC 8701 3.1: GREASE in any
    // server message but a request is an unknown extension.
    {"EncryptedExtensions with signature_algorithms", kAll, PastServerHello,
     [](Script& s) { return EncryptedExtensions(s, Hex("000d 0004 0002 0403")); },
     EC::seMisplacedExtension, AD::adIllegalParameter,
     "Illegal parameter: the TTLSSignatureAlgorithmsExtension extension was received in the "
     "EncryptedExtensions message"},
    {"EncryptedExtensions with extended_master_secret", kAll, PastServerHello,
     [](Script& s) { return EncryptedExtensions(s, Hex("0017 0000")); }, EC::seMisplacedExtension,
     AD::adIllegalParameter},
    {"EncryptedExtensions with renegotiation_info", kAll, PastServerHello,
     [](Script& s) { return EncryptedExtensions(s, Hex("ff01 0001 00")); },
     EC::seMisplacedExtension, AD::adIllegalParameter},
    {"EncryptedExtensions with ec_point_formats", kAll, PastServerHello,
     [](Script& s) { return EncryptedExtensions(s, Hex("000b 0002 01 00")); },
     EC::seMisplacedExtension, AD::adIllegalParameter},
    {"EncryptedExtensions with psk_key_exchange_modes", kAll, PastServerHello,
     [](Script& s) { return EncryptedExtensions(s, Hex("002d 0002 01 01")); },
     EC::seMisplacedExtension, AD::adIllegalParameter},
    {"EncryptedExtensions with GREASE", kAll, PastServerHello,
     [](Script& s) { return EncryptedExtensions(s, Hex("0a0a 0000")); },
     EC::seUnknownExtensionClass, AD::adUnsupportedExtension},
    // Outside a request GREASE has no body beyond one octet.
    {"EncryptedExtensions with GREASE of five bytes", kAll, PastServerHello,
     [](Script& s) { return EncryptedExtensions(s, Hex("1a1a 0005 0102030405")); },
     EC::seWrongExtensionData, AD::adIllegalParameter},
    // RFC 8446 6.2: an EncryptedExtensions that does not parse gets
    // decode_error, as every other message.
    {"EncryptedExtensions whose block does not frame", kAll, PastServerHello,
     [](Script& s) {
       return s.ToClient(TScContentType::ctHandshake, ScriptMessage(8, Hex("0005 0017 0000")));
     },
     EC::seInvalidMessage, AD::adDecodeError},
    {"EncryptedExtensions with octets after its block", kAll, PastServerHello,
     [](Script& s) {
       return s.ToClient(TScContentType::ctHandshake, ScriptMessage(8, Hex("0000 00")));
     },
     EC::seInvalidMessage, AD::adDecodeError},
    {"EncryptedExtensions with supported_groups longer than its list", kAll, PastServerHello,
     [](Script& s) { return EncryptedExtensions(s, Hex("000a 0005 0002 001d 00")); },
     EC::seInvalidMessage, AD::adDecodeError},
    // RFC 8446 4.3.2, 4.2: a CertificateRequest names its signature
    // schemes (else missing_extension), and carries no extension of another
    // message.
    {"TLS 1.3 CertificateRequest without signature_algorithms", kAll, ToEncryptedExtensions,
     [](Script& s) { return CertificateRequest(s, {}); }, EC::seMissingExtension,
     AD::adMissingExtension},
    {"TLS 1.3 CertificateRequest with key_share", kAll, ToEncryptedExtensions,
     [](Script& s) { return CertificateRequest(s, Hex("000d 0004 0002 0403 0033 0002 001d")); },
     EC::seMisplacedExtension, AD::adIllegalParameter,
     "Illegal parameter: the TTLSKeyShareExtension extension was received in the "
     "CertificateRequest message"},
    // RFC 8446 4.4.2: a certificate entry answers what the ClientHello
    // asked for, with the extensions such an entry has.
    {"TLS 1.3 certificate entry with status_request unasked", kAll, ToEncryptedExtensions,
     [](Script& s) {
       return s.ToClient(TScContentType::ctHandshake,
                         Tls13Certificate(TestPki::Der("rsa2048"), Hex("0005 0005 01 000001 00")));
     },
     EC::seUnsupportedExtension, AD::adUnsupportedExtension},
    {"TLS 1.3 certificate entry with key_share", kAll, ToEncryptedExtensions,
     [](Script& s) {
       return s.ToClient(TScContentType::ctHandshake,
                         Tls13Certificate(TestPki::Der("rsa2048"), Hex("0033 0002 001d")));
     },
     EC::seMisplacedExtension, AD::adIllegalParameter},
    {"TLS 1.3 certificate entry with an unknown extension", kAll, ToEncryptedExtensions,
     [](Script& s) {
       return s.ToClient(TScContentType::ctHandshake,
                         Tls13Certificate(TestPki::Der("rsa2048"), Hex("1234 0000")));
     },
     EC::seUnknownExtensionClass, AD::adUnsupportedExtension},
    // RFC 8446 6.2 and RFC 5246 7.2: a chain the client will not accept
    // ends the handshake, so its alert is fatal under every version.
    {"TLS 1.3 Certificate the chain check refuses", kAll, ToEncryptedExtensions,
     [](Script& s) {
       return s.ToClient(TScContentType::ctHandshake, Tls13Certificate(TestPki::Der("rsa2048")));
     },
     EC::seCertNotTrusted, AD::adBadCertificate, nullptr, nullptr, true},
    {"TLS 1.2 Certificate the chain check refuses", kTls12Down,
     [](Script&) { return Tls12Hello(Hex("ff01000100")); },
     [](Script&) { return CertificateRecords(); }, EC::seCertNotTrusted, AD::adBadCertificate,
     nullptr, nullptr, true},
    {"TLS 1.1 Certificate the chain check refuses", kTls12Down,
     [](Script&) { return OlderHello(2); }, [](Script&) { return CertificateRecords(); },
     EC::seCertNotTrusted, AD::adBadCertificate, nullptr, nullptr, true},
    {"TLS 1.0 Certificate the chain check refuses", kTls12Down,
     [](Script&) { return OlderHello(1); }, [](Script&) { return CertificateRecords(); },
     EC::seCertNotTrusted, AD::adBadCertificate, nullptr, nullptr, true},
    // RFC 8446 5.1: a ServerHello ends its record (the keys change after
    // it), else unexpected_message.
    {"TLS 1.3 ServerHello with a message after it in its record", kAll, Nothing,
     [](Script& s) {
       const TBytes hello = Tls13Hello(s, X25519Share());
       return ScriptRecord(
           22, Concat({TBytes(hello.begin() + 5, hello.end()), ScriptMessage(8, Hex("0000"))}));
     },
     EC::seUnexpectedPacketType, AD::adUnexpectedMessage},
    // RFC 8446 4.2: an extension the client sent, in a message it has no
    // place in.
    {"TLS 1.3 ServerHello with renegotiation_info", kAll, Nothing,
     [](Script& s) {
       return Tls13Hello(s, Concat({X25519Share(), Hex("ff01000100")}));
     },
     EC::seRenegotiationDenied, AD::adIllegalParameter},
    {"ServerHello with signature_algorithms", kTls12Down, Nothing,
     [](Script&) { return Tls12Hello(Hex("ff01000100 000d000400020401")); },
     EC::seMisplacedExtension, AD::adIllegalParameter,
     "Illegal parameter: the TTLSSignatureAlgorithmsExtension extension was received in the "
     "TLS 1.0-1.2 ServerHello message"},
    {"ServerHello (no retry) with a cookie", kAll, Nothing,
     [](Script& s) {
       return Tls13Hello(s, Concat({X25519Share(), Hex("002c0004 0002 abcd")}));
     },
     EC::seMisplacedExtension, AD::adIllegalParameter},
    {"TLS 1.3 ServerHello with supported_groups", kAll, Nothing,
     [](Script& s) {
       return Tls13Hello(s, Concat({X25519Share(), Hex("000a 0004 0002 001d")}));
     },
     EC::seMisplacedExtension, AD::adIllegalParameter},
    {"TLS 1.3 ServerHello with extended_master_secret", kAll, Nothing,
     [](Script& s) {
       return Tls13Hello(s, Concat({X25519Share(), Hex("0017 0000")}));
     },
     EC::seMisplacedExtension, AD::adIllegalParameter},
    {"TLS 1.3 ServerHello with ec_point_formats", kAll, Nothing,
     [](Script& s) {
       return Tls13Hello(s, Concat({X25519Share(), Hex("000b 0002 01 00")}));
     },
     EC::seMisplacedExtension, AD::adIllegalParameter},
    {"TLS 1.3 ServerHello with psk_key_exchange_modes", kAll, Nothing,
     [](Script& s) {
       return Tls13Hello(s, Concat({X25519Share(), Hex("002d 0002 01 01")}));
     },
     EC::seMisplacedExtension, AD::adIllegalParameter},
    {"TLS 1.3 ServerHello with padding", kAll, Nothing,
     [](Script& s) {
       return Tls13Hello(s, Concat({X25519Share(), Hex("0015 0002 0000")}));
     },
     EC::seMisplacedExtension, AD::adIllegalParameter},
    {"TLS 1.3 ServerHello with server_name", kAll, Nothing,
     [](Script& s) {
       return Tls13Hello(s, Concat({X25519Share(), Hex("0000 0000")}));
     },
     EC::seMisplacedExtension, AD::adIllegalParameter,
     "Illegal parameter: the TTLSServerNameExtension extension was received in the ServerHello "
     "message"},
    {"TLS 1.3 ServerHello with GREASE", kAll, Nothing,
     [](Script& s) {
       return Tls13Hello(s, Concat({X25519Share(), Hex("0a0a 0000")}));
     },
     EC::seUnknownExtensionClass, AD::adUnsupportedExtension},
    {"HelloRetryRequest with extended_master_secret", kAll, Nothing,
     [](Script& s) { return Tls13Hello(s, Hex("0033 0002 0017 0017 0000"), kScriptRetryRandom); },
     EC::seMisplacedExtension, AD::adIllegalParameter,
     "Illegal parameter: the TTLSExtendedMasterSecretExtension extension was received in the "
     "HelloRetryRequest message"},
    {"TLS 1.2 ServerHello with key_share", kAll, Nothing,
     [](Script&) {
       return Tls12Hello(Concat({Hex("ff01000100"), X25519Share()}));
     },
     EC::seMisplacedExtension, AD::adIllegalParameter},
    // RFC 8446 4.2.8, 6.2: without a PSK the ServerHello must bring a key
    // share, and with the one PSK mode this client offers (psk_dhe_ke) too.
    {"TLS 1.3 ServerHello without key_share", kAll, Nothing,
     [](Script& s) { return Tls13Hello(s, {}); }, EC::seMissingExtension, AD::adMissingExtension},
    {"supported_versions with a legacy version other than 3.3", kAll, Nothing,
     [](Script& s) {
       ScriptHello h;
       h.version = {3, 1};
       h.suite = 0x1301;
       h.sessionId = s.Hs().SessionInfo.SessionId;
       h.extensions = Concat({kVersions13, X25519Share()});
       return ScriptRecord(22, ScriptServerHello(h));
     },
     EC::seMisplacedExtension, AD::adIllegalParameter,
     "Illegal parameter: the TTLSSupportedVersionsExtension extension was received in the "
     "TLS 1.0-1.2 ServerHello message"},
    // RFC 8446 4.1.3: supported_versions must select TLS 1.3.
    {"supported_versions selecting TLS 1.2", kAll, Nothing,
     [](Script& s) {
       ScriptHello h;
       h.suite = 0x1301;
       h.sessionId = s.Hs().SessionInfo.SessionId;
       h.extensions = Concat({Hex("002b00020303"), X25519Share()});
       return ScriptRecord(22, ScriptServerHello(h));
     },
     EC::seWrongExtensionData, AD::adIllegalParameter},
    {"extended_master_secret twice", kTls12Down, Nothing,
     [](Script&) { return Tls12Hello(Hex("ff01000100 00170000 00170000")); },
     EC::seExtensionClassDuplicated, AD::adIllegalParameter},
    {"an extension block longer than the message", kTls12Down, Nothing,
     [](Script&) {
       // The block claims 9 bytes; the extension in it claims 5.
       return Tls12Hello(Hex("ff01000100 0017 0005"));
     },
     EC::seInvalidMessage, AD::adDecodeError},
    // RFC 5246 7.4.1.3, 7.2.2: a message with octets its fields do not take
    // does not parse.
    {"a ServerHello with octets after its extension block", kTls12Down, Nothing,
     [](Script&) { return ScriptRecord(22, WithTrailingOctet(ScriptServerHello(ScriptHello{}))); },
     EC::seInvalidMessage, AD::adDecodeError},
    {"an extension body longer than its content", kTls12Down, Nothing,
     [](Script&) { return Tls12Hello(Hex("ff01 0002 00 00")); }, EC::seInvalidMessage,
     AD::adDecodeError},
    {"a ServerHello cut off after its suite", kTls12Down, Nothing,
     [](Script&) {
       const TBytes hello = ScriptServerHello(ScriptHello{});
       TBytes body(hello.begin() + 4, hello.begin() + 4 + 2 + 32 + 1 + 2);
       return ScriptRecord(22, ScriptMessage(2, body));
     },
     EC::seInvalidMessage, AD::adDecodeError},
    // RFC 5246 7.4.1.3: the method is one the client offered.
    {"compression method 2", kTls12Down, Nothing,
     [](Script&) {
       ScriptHello h;
       h.compression = 2;
       return ScriptRecord(22, ScriptServerHello(h));
     },
     EC::seInvalidCompressionAlgorithm, AD::adIllegalParameter},
    // RFC 8446 4.1.3: a TLS 1.3 suite the client could not have offered
    // for TLS 1.2.
    {"a TLS 1.3 suite in a TLS 1.2 ServerHello", kAll, Nothing,
     [](Script&) { return Tls12Hello(Hex("ff01000100"), 0x1301); }, EC::seInvalidCipherAlgorithm,
     AD::adIllegalParameter},
    // RFC 5746 3.4: renegotiation_info with data in a first handshake.
    {"renegotiation_info with verify data in a first handshake", kTls12Down, Nothing,
     [](Script&) { return Tls12Hello(Hex("ff01 0003 02 aabb")); }, EC::seInvalidMessage,
     AD::adHandshakeFailure},
    // RFC 7627 5.3: a resumption keeps extended_master_secret as the
    // session had it.
    {"resumption of a session with extended_master_secret, without it", kTls12Down, Nothing,
     [](Script& s) {
       ScriptHello h;
       h.sessionId = s.Hs().SessionInfo.SessionId;
       return ScriptRecord(22, ScriptServerHello(h));
     },
     EC::seUnsupportedExtension, AD::adHandshakeFailure, nullptr,
     [] { return Tls12Session(true); }},
    {"resumption of a session without extended_master_secret, with it", kTls12Down, Nothing,
     [](Script& s) {
       ScriptHello h;
       h.sessionId = s.Hs().SessionInfo.SessionId;
       h.extensions = Hex("ff01000100 00170000");
       return ScriptRecord(22, ScriptServerHello(h));
     },
     EC::seUnsupportedExtension, AD::adHandshakeFailure, nullptr,
     [] { return Tls12Session(false); }},
    // RFC 8422 5.4: a curve the client offered, and a point on it.
    {"ServerKeyExchange on x448", kTls12Down,
     [](Script&) {
       return Concat({Tls12Hello(Hex("ff01000100")), CertificateRecords()});
     },
     [](Script&) {
       return ScriptRecord(22, ScriptMessage(12, Concat({Hex("03001e38"), TBytes(56, 5)})));
     },
     EC::seInvalidEllipticCurveName, AD::adIllegalParameter},
    {"ServerKeyExchange with a point off the curve", kTls12Down,
     [](Script&) {
       return Concat({Tls12Hello(Hex("ff01000100")), CertificateRecords()});
     },
     [](Script&) {
       return ScriptRecord(22, ScriptMessage(12, Concat({Hex("03001741 04"), TBytes(64, 1)})));
     },
     EC::seWrongECPointFormat, AD::adIllegalParameter},
    {"ServerKeyExchange cut off in its signature", kTls12Down,
     [](Script&) {
       return Concat({Tls12Hello(Hex("ff01000100")), CertificateRecords()});
     },
     [](Script&) {
       const TBytes point = TKeyShareKey::Generate(TScECName::x25519)->EncodedPublicKey();
       return ScriptRecord(22,
                           ScriptMessage(12, Concat({Hex("03001d20"), point, Hex("0401 0100")})));
     },
     EC::seInvalidMessage, AD::adDecodeError},
    // The signature (not verified: the message does not parse) and an
    // octet after it.
    {"ServerKeyExchange with octets after its signature", kTls12Down,
     [](Script&) {
       return Concat({Tls12Hello(Hex("ff01000100")), CertificateRecords()});
     },
     [](Script&) {
       const TBytes point = TKeyShareKey::Generate(TScECName::x25519)->EncodedPublicKey();
       return ScriptRecord(22, ScriptMessage(12, Concat({Hex("03001d20"), point, Hex("0401 0100"),
                                                         TBytes(256, 7), Hex("00")})));
     },
     EC::seInvalidMessage, AD::adDecodeError},
    {"ServerHelloDone with a body", kTls12Down,
     [](Script&) {
       return Concat({Tls12Hello(Hex("ff01000100"), 0x009C), CertificateRecords()});
     },
     [](Script&) { return ScriptRecord(22, ScriptMessage(14, Hex("00"))); }, EC::seInvalidMessage,
     AD::adDecodeError},
    {"HelloRequest with a body", kTls12Down, [](Script&) { return Tls12Hello(Hex("ff01000100")); },
     [](Script&) { return ScriptRecord(22, ScriptMessage(0, Hex("00"))); }, EC::seInvalidMessage,
     AD::adDecodeError},
    // RFC 8446 4.4.3, 6: the signature ends a CertificateVerify; octets
    // after it make it a message that does not parse, whatever they sign.
    {"TLS 1.3 CertificateVerify with octets after its signature", kAll, ToCertificate,
     [](Script& s) {
       return s.ToClient(TScContentType::ctHandshake,
                         ScriptMessage(15, Concat({Hex("0804 0100"), TBytes(256, 7), Hex("00")})));
     },
     EC::seInvalidMessage, AD::adDecodeError},
    // RFC 8446 4.4.2: certificate_list ends the Certificate message.
    {"TLS 1.3 Certificate with octets after its list", kAll, ToEncryptedExtensions,
     [](Script& s) {
       return s.ToClient(TScContentType::ctHandshake,
                         WithTrailingOctet(Tls13Certificate(TestPki::Der("rsa2048"))));
     },
     EC::seInvalidMessage, AD::adDecodeError},
    // RFC 5246 7.4.2: certificate_list is the whole body, and its entries
    // fill it.
    {"TLS 1.2 Certificate with a certificate after its list", kTls12Down,
     [](Script&) { return Tls12Hello(Hex("ff01000100")); },
     [](Script&) {
       const TBytes der = TestPki::Der("rsa2048");
       const TBytes message = ScriptCertificate(der);
       const TBytes entry = Concat(
           {TBytes{uint8_t(der.size() >> 16), uint8_t(der.size() >> 8), uint8_t(der.size())}, der});
       return ScriptRecord(
           22, ScriptMessage(11, Concat({TBytes(message.begin() + 4, message.end()), entry})));
     },
     EC::seInvalidMessage, AD::adDecodeError},
    {"TLS 1.2 Certificate whose list is shorter than its certificate", kTls12Down,
     [](Script&) { return Tls12Hello(Hex("ff01000100")); },
     [](Script&) {
       TBytes message = ScriptCertificate(TestPki::Der("rsa2048"));
       message[4] = 0;
       message[5] = 0;
       message[6] = 3;
       return ScriptRecord(22, message);
     },
     EC::seInvalidMessage, AD::adDecodeError},
    // RFC 5246 7.4.4: certificate_types<1..2^8-1>, then the signature
    // schemes, then certificate_authorities<0..2^16-1>, which ends the
    // message and whose DistinguishedNames are <1..2^16-1>.
    {"TLS 1.2 CertificateRequest with octets after its authorities", kTls12Down, ToRsaCertificate,
     [](Script&) { return Tls12CertificateRequest(Hex("01 01 0002 0401 0000 00")); },
     EC::seInvalidMessage, AD::adDecodeError},
    {"TLS 1.2 CertificateRequest with a zero-length distinguished name", kTls12Down,
     ToRsaCertificate,
     [](Script&) { return Tls12CertificateRequest(Hex("01 01 0002 0401 0006 0000 0002 3000")); },
     EC::seInvalidMessage, AD::adDecodeError},
    {"TLS 1.2 CertificateRequest without its authorities", kTls12Down, ToRsaCertificate,
     [](Script&) { return Tls12CertificateRequest(Hex("01 01 0002 0401")); }, EC::seInvalidMessage,
     AD::adDecodeError},
    {"TLS 1.2 CertificateRequest without certificate types", kTls12Down, ToRsaCertificate,
     [](Script&) { return Tls12CertificateRequest(Hex("00 0002 0401 0000")); },
     EC::seInvalidMessage, AD::adDecodeError},
    // RFC 8446 4.3.2: extensions<2..2^16-1> follow the context; a request
    // without the block does not parse (an empty block lacks
    // signature_algorithms: missing_extension, above). 4.2.4: the
    // authorities are DistinguishedName<1..2^16-1>.
    {"TLS 1.3 CertificateRequest without an extension block", kAll, ToEncryptedExtensions,
     [](Script& s) { return s.ToClient(TScContentType::ctHandshake, ScriptMessage(13, {0})); },
     EC::seInvalidMessage, AD::adDecodeError},
    {"TLS 1.3 CertificateRequest with a zero-length distinguished name", kAll,
     ToEncryptedExtensions,
     [](Script&
            s) { return CertificateRequest(s, Hex("000d 0004 0002 0403 002f 0004 0002 0000")); },
     EC::seInvalidMessage, AD::adDecodeError},
    // RFC 5077 3.3: the ticket ends a TLS 1.2 NewSessionTicket.
    {"TLS 1.2 NewSessionTicket with octets after its ticket", kTls12Down,
     [](Script& s) {
       ScriptHello h;
       h.suite = 0x009C;
       h.extensions = Hex("ff01000100 00230000");
       s.Feed(Concat({ScriptRecord(22, ScriptServerHello(h)), CertificateRecords(),
                      ScriptRecord(22, ScriptMessage(14, {}))}));
       s.KeepKeys();
       return TBytes{};
     },
     [](Script&) { return ScriptRecord(22, ScriptMessage(4, Hex("00001c20 0004 01020304 00"))); },
     EC::seInvalidMessage, AD::adDecodeError, nullptr, nullptr, false, AskingForTickets},
    // RFC 5246 7.4.3: dh_p, dh_g and dh_Ys are <1..2^16-1>; an empty one
    // does not parse (the signature after it is never looked at).
    {"DHE ServerKeyExchange with an empty generator", kTls12Down,
     [](Script&) {
       return Concat({Tls12Hello(Hex("ff01000100"), 0x009E), CertificateRecords()});
     },
     [](Script&) {
       TBytes p(128, 0xFF);
       TBytes ys(128, 0x11);
       return ScriptRecord(22, ScriptMessage(12, Concat({Hex("0080"), p, Hex("0000 0080"), ys,
                                                         Hex("0401 0100"), TBytes(256, 7)})));
     },
     EC::seInvalidMessage, AD::adDecodeError},
    // RFC 8446 4.2, RFC 5246 7.4.1.4: an extension counts as sent when it
    // went on the wire. To an IP literal the hello carries no server_name
    // (RFC 6066 3), so an answer to it was never asked for.
    {"TLS 1.2 ServerHello acknowledging server_name to an IP literal", kTls12Down, Nothing,
     [](Script&) { return Tls12Hello(Hex("ff01000100 0000 0000")); }, EC::seUnsupportedExtension,
     AD::adUnsupportedExtension, nullptr, nullptr, false, ToIPLiteral},
    {"EncryptedExtensions acknowledging server_name to an IP literal", kAll, PastServerHello,
     [](Script& s) { return EncryptedExtensions(s, Hex("0000 0000")); }, EC::seUnsupportedExtension,
     AD::adUnsupportedExtension, nullptr, nullptr, false, ToIPLiteral},
};

TEST(HandshakeAborts, EachSendsItsAlert) {
  for (const AbortCase& c : kAborts) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TScSSLSessionInfo> session = c.session ? c.session() : nullptr;
    Script s(c.protocols, [&](ClientPump& pump) {
      if (session) pump.options.ResumeSession = session.get();
      pump.options.TrustServerCertificate = !c.checkChain;
      if (c.configure) c.configure(pump);
    });
    const TBytes before = c.before(s);
    if (!before.empty()) s.Feed(before);
    s.Expect(c.last(s), c.code, c.alert, c.text);
  }
}

// Runs the TLS 1.2 handshake of S with a scripted server (RSA key
// exchange, AES-128-GCM) that does or does not indicate secure
// renegotiation, up to the client's Finished, and keeps the keys.
void RunToClientFinished(Script& s, bool secureRenegotiation) {
  ScriptHello h;
  h.suite = 0x009C;
  h.extensions = secureRenegotiation ? Hex("ff01000100") : TBytes{};
  s.Feed(Concat({ScriptRecord(22, ScriptServerHello(h)), CertificateRecords(),
                 ScriptRecord(22, ScriptMessage(14, {}))}));
  s.KeepKeys();
}

// The server's ChangeCipherSpec and Finished for the client of S.
TBytes ServerFinished(Script& s) {
  auto& protocol = dynamic_cast<TTlsCustomHandshakeProtocol&>(s.Hs().Protocol());
  const TSecureBytes verify =
      protocol.Prf(protocol.MasterSecret(), "server finished", protocol.GetTranscriptDigest(),
                   TTlsCustomHandshakeProtocol::kFinishedSize);
  return Concat(
      {ScriptRecord(20, {1}), s.ToClient(TScContentType::ctHandshake,
                                         ScriptMessage(20, TBytes(verify.begin(), verify.end())))});
}

const TBytes kHelloRequest = ScriptMessage(0, {});

// RFC 5077 3.3: a server that did not agree to tickets sends none; the
// client's alert goes out under its new keys.
TEST(Tls12Aborts, UnaskedTicketGetsUnexpectedMessage) {
  Script s(kTls12Down);
  RunToClientFinished(s, true);
  // Lifetime 7200 seconds, a ticket of 4 bytes.
  s.Expect(ScriptRecord(22, ScriptMessage(4, Hex("00001c20 0004 01020304"))),
           EC::seSessionTicketDenied, AD::adUnexpectedMessage);
}

// RFC 5746 4.2: a client that refuses a renegotiation a server without
// secure renegotiation asks for answers no_renegotiation, which RFC 5246
// 7.2.2 sends as a warning.
TEST(Tls12Aborts, RefusedRenegotiationGetsNoRenegotiationWarning) {
  Script s(kTls12Down);
  RunToClientFinished(s, false);
  s.Feed(ServerFinished(s));
  ASSERT_FALSE(s.Hs().HandshakeActive());
  s.Sent();
  try {
    s.Feed(s.ToClient(TScContentType::ctHandshake, kHelloRequest));
    ADD_FAILURE() << "no exception";
  } catch (const EScAlertError& e) {
    EXPECT_EQ(e.ErrorCode(), EC::seRenegotiationDenied);
  }
  EXPECT_EQ(s.SentAlert(s.Sent()), std::make_pair(uint8_t{1}, uint8_t{100}));
}

// A client whose renegotiation ClientHello awaits its ServerHello.
std::unique_ptr<Script> Renegotiating() {
  auto s = std::make_unique<Script>(kTls12Down);
  RunToClientFinished(*s, true);
  s->Feed(ServerFinished(*s));
  s->Sent();
  s->Feed(s->ToClient(TScContentType::ctHandshake, kHelloRequest));
  EXPECT_EQ(s->Hs().LastMessage, THandshakeType::htClientHello);
  EXPECT_FALSE(s->Sent().empty());
  return s;
}

// The renegotiating ServerHello of a server that indicates secure
// renegotiation (Verified: with the verify data of both Finished messages)
// or not.
TBytes RenegotiatingHello(Script& s, bool verified) {
  ScriptHello h;
  h.suite = 0x009C;
  h.extensions = {};
  if (verified) {
    const auto* reneg = s.Hs().ClientExtensions()->Find<TTLSRenegotiationIndicationExtension>();
    const TBytes data = Concat({reneg->ClientVerifyData, reneg->ServerVerifyData});
    h.extensions =
        Concat({Hex("ff01"), TBytes{0, uint8_t(data.size() + 1), uint8_t(data.size())}, data});
  }
  return s.ToClient(TScContentType::ctHandshake, ScriptServerHello(h));
}

// RFC 5246 7.4.1.1: a HelloRequest is ignored during any handshake, also
// one the client started whose ServerHello has not come yet; the
// renegotiation goes on.
TEST(Tls12Aborts, HelloRequestDuringOwnRenegotiationIsIgnored) {
  std::unique_ptr<Script> s = Renegotiating();
  s->Feed(s->ToClient(TScContentType::ctHandshake, kHelloRequest));
  EXPECT_TRUE(s->Sent().empty());
  EXPECT_EQ(s->Hs().LastMessage, THandshakeType::htClientHello);
  s->Feed(RenegotiatingHello(*s, true));
  EXPECT_EQ(s->Hs().LastMessage, THandshakeType::htServerHello);
  EXPECT_TRUE(s->Hs().HandshakeActive());
}

// RFC 5746 3.5, 3.4: a server that indicated secure renegotiation and
// leaves the extension out of its renegotiating ServerHello ends it with
// handshake_failure.
TEST(Tls12Aborts, RenegotiationWithoutTheExtensionGetsHandshakeFailure) {
  std::unique_ptr<Script> s = Renegotiating();
  s->Expect(RenegotiatingHello(*s, false), EC::seRenegotiationDenied, AD::adHandshakeFailure);
}

}  // namespace
}  // namespace orvelle
