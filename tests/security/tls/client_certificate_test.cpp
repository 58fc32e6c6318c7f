// Client authentication: the CertificateVerify each version makes with
// each key kind, and against `openssl s_server` on loopback the client
// component's certificate from its storage, the choice rule and a server
// that refuses an empty certificate list.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "security/crypto/hash/md5.h"
#include "security/crypto/hash/sha1.h"
#include "security/crypto/random/random.h"
#include "security/runtime/base64.h"
#include "security/tls/ssl_client.h"
#include "security/tls/tls12_protocol.h"
#include "security/tls/tls13_protocol.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_list.h"
#include "security/x509/key.h"
#include "security/x509/stores/pem_text.h"
#include "security/x509/stores/storage.h"
#include "support/handshake_test_util.h"
#include "support/test_pki.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using P = TScSSLProtocol;
using E = TScErrorCode;
using Scheme = TScSSLSignatureScheme;
using AD = TScAlertDescription;

// Loads the PKCS#8 key of the file at Path into Key.
void LoadKeyFile(TScKey& key, const std::string& path) {
  // PRIVATE KEY is the PEM label of an unencrypted PKCS#8 key. The algorithm-specific forms, such
  // as RSA PRIVATE KEY, hold a different structure under another label, so a key file in one of
  // those would not suit the import below.
  const TScPEMBlock block = ExtractPEMBlock(ReadTextFile(path), "PRIVATE KEY");
  // The aaRSA argument is the same for the P-256 and Ed25519 files, so it does not settle the kind
  // of key. A PKCS#8 structure carries its own algorithm identifier, and CheckCertificateVerify
  // later branches on what GetAlgorithm reports.
  key.LoadFromBytes(TBase64::Decode(block.Body), TScKeyImportFormat::kfPKCS8,
                    TScAsymmetricAlgorithm::aaRSA, false);
}

// Loads the PKI's PKCS#8 key NAME into Key.
void LoadPkiKey(TScKey& key, const std::string& name) {
  LoadKeyFile(key, TestPki::Key(name));
}

// The certificate of the PEM file at CertPath named Name, with the key of
// KeyPath unless it is empty.
std::shared_ptr<TScCertificate> FileCertificate(const std::string& certPath,
                                                const std::string& keyPath,
                                                const std::string& name) {
  auto certificate = std::make_shared<TScCertificate>();
  certificate->SetRawData(security_test::FirstPemCertificate(certPath));
  certificate->SetName(name);
  // An empty path leaves the certificate with its public half alone. The cases about a missing
  // private key depend on that, and so do the tests that only want the subject name of the root.
  if (!keyPath.empty()) {
    std::shared_ptr<TScKey> key = certificate->GetKey();
    LoadKeyFile(*key, keyPath);
    key->SaveToStorage();
  }
  return certificate;
}

// The PKI's certificate NAME, with its key unless PublicOnly, under its own
// name.
std::shared_ptr<TScCertificate> PkiCertificate(const std::string& name, bool publicOnly = false) {
  // The PKI name doubles as the name in the storage, which is what lets a test pass the same
  // string to Fill and to SetCertName.
  return FileCertificate(TestPki::Pem(name), publicOnly ? "" : TestPki::Key(name), name);
}

// A private key: the PKI's key file NAME, or a fresh key on Curve.
std::shared_ptr<TScKey> SigningKey(const std::string& name, TScECName curve = TScECName::x25519) {
  auto key = std::make_shared<TScKey>();
  // The curve counts only when the name is empty. The calls with an empty name each pass their own
  // curve, so the x25519 default never produces a key here.
  if (name.empty()) {
    key->GenerateEC(curve);
  } else {
    LoadPkiKey(*key, name);
  }
  return key;
}

struct VerifyCase {
  const char* name;
  P protocol;
  // Shared because several rows use the same key, which is made once before the table is built.
  std::shared_ptr<TScKey> key;
  // The same RSA key appears in rows with true and with false, so this flag alone makes the
  // protocol code treat it as an RSASSA-PSS key. The key material says nothing about it.
  bool pssKey;
  std::vector<Scheme> requested;  // the CertificateRequest's schemes (TLS 1.2, 1.3)
  Scheme scheme;                  // the scheme expected (TLS 1.2 and 1.3)
  AD alert;                       // or the alert expected (adCloseNotify: none)
  E error;
};

// Writes a CertificateVerify over a small transcript under the case's
// version and checks its scheme and signature with the public key, or the
// alert it ends in.
void CheckCertificateVerify(const VerifyCase& c) {
  SCOPED_TRACE(c.name);
  BareHarness harness({c.protocol});
  // No hello messages are exchanged here, so the suite has to be set by hand. In TLS 1.3 it also
  // fixes the hash of the transcript digest, SHA-256 for this suite, which goes into the signed
  // data checked below.
  harness.hs().SessionInfo.CipherAlgorithm =
      c.protocol == P::spTls13 ? TScSSLCipherAlgorithm::caAES_128_GCM_SHA256
                               : TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_GCM_SHA256;
  THandshakeProtocolService& protocol = harness.hs().Protocol();
  // Stands in for ReadCertificateRequest, which fills this list when a real request arrives.
  protocol.RequestedSchemes = c.requested;
  // Eleven bytes framed as two handshake messages: type 1 with length 2 and body 03 03, then type
  // 2 with length 1 and body 07. They are not usable hellos; they only give the signature
  // something known to cover.
  protocol.AppendTranscript(TBytes{1, 0, 0, 2, 3, 3, 2, 0, 0, 1, 7});
  // The choice made before the Certificate goes out agrees with the
  // CertificateVerify.
  EXPECT_EQ(protocol.CanSignCertificateVerify(*c.key, c.pssKey), c.alert == AD::adCloseNotify);
  THandshakeMessage message;
  message.StartMessage(THandshakeType::htCertificateVerify);
  if (c.alert != AD::adCloseNotify) {
    // CanSignCertificateVerify has just answered no for this row, so writing the message anyway
    // must end in the alert and error of the row. There is then no signature to check, hence the
    // early return.
    ExpectAlertError(c.alert, c.error, *harness.layer,
                     [&] { protocol.WriteCertificateVerify(message, *c.key, c.pssKey); });
    return;
  }
  protocol.WriteCertificateVerify(message, *c.key, c.pssKey);
  // The header holds the body length, so it is written once the signature is in place.
  // CreateReceived below parses the whole message, header included.
  message.WriteHeader();
  // The signature covers the messages before CertificateVerify. Nothing here appends the new
  // message to the transcript, so what is read now is still the data that was signed.
  const TBytes transcript(protocol.Transcript().begin(), protocol.Transcript().end());
  const TBytes whole(message.Message().begin(), message.Message().end());
  THandshakeMessage read = THandshakeMessage::CreateReceived(whole, 0);
  bool ok = false;
  if (c.protocol == P::spTls13 || c.protocol == P::spTls12) {
    // From TLS 1.2 on the body is a two-byte scheme code, a two-byte length and the signature.
    // Older versions have no scheme code, which is why the other branches start straight at the
    // length.
    const Scheme scheme = TCipherSuites::CodeToSignatureScheme(read.ReadWord());
    EXPECT_EQ(scheme, c.scheme);
    const TBytes signature = read.ReadBytes(read.ReadWord());
    TBytes signedData = transcript;
    if (c.protocol == P::spTls13) {
      const std::string context = "TLS 1.3, client CertificateVerify";
      // TLS 1.3 does not sign the transcript itself, so assign replaces the copy made above. The
      // signed data is 64 spaces, the 33 characters of the context string, a zero byte and the
      // transcript hash, which comes to 64 + 33 + 1 + 32 = 130 bytes with SHA-256.
      signedData.assign(64, 0x20);
      signedData.insert(signedData.end(), context.begin(), context.end());
      signedData.push_back(0);
      const TBytes& digest = protocol.GetTranscriptDigest();
      signedData.insert(signedData.end(), digest.begin(), digest.end());
    }
    // Verifies with the scheme the message named, not the one the row expects. A wrong choice that
    // is still signed correctly therefore fails only the scheme comparison, which tells a
    // selection error from a signing error.
    ok = VerifyWithScheme(*c.key, scheme, signedData, signature);
  } else if (c.key->GetAlgorithm() == TScAsymmetricAlgorithm::aaRSA) {
    const TBytes signature = read.ReadBytes(read.ReadWord());
    // Before TLS 1.2 an RSA key signs the MD5 digest followed by the SHA-1 digest, 16 + 20 = 36
    // bytes, with PKCS#1 padding but no hash identifier. That is why the verification is given
    // haNone.
    TBytes digest = THash_MD5().ComputeHash(transcript.data(), transcript.size());
    const TBytes sha1 = THash_SHA1().ComputeHash(transcript.data(), transcript.size());
    digest.insert(digest.end(), sha1.begin(), sha1.end());
    ok = c.key->VerifyHashSign(digest, signature, TScHashAlgorithm::haNone,
                               TScPaddingMode::pmPKCS1Signature);
  } else {
    const TBytes signature = read.ReadBytes(read.ReadWord());
    // ECDSA before TLS 1.2 signs the SHA-1 digest of the transcript alone, 20 bytes. Padding modes
    // belong to RSA, so pmNone is passed.
    const TBytes digest = THash_SHA1().ComputeHash(transcript.data(), transcript.size());
    ok = c.key->VerifyHashSign(digest, signature, TScHashAlgorithm::haSHA1, TScPaddingMode::pmNone);
  }
  EXPECT_TRUE(ok);
  // The signature must fill the message exactly; bytes left over would mean a wrong length field
  // or something written after it.
  EXPECT_EQ(read.Remaining(), 0);
}

TEST(ClientCertificateVerify, EveryVersionAndKeyKind) {
  if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
  InitializeGlobalRandom();
  const auto rsa = SigningKey("client_rsa");
  const auto p256 = SigningKey("client_p256");
  const auto ed25519 = SigningKey("client_ed25519");
  // CertificateVerify needs a key but no certificate, so keys on these curves can be generated on
  // the spot instead of coming from the PKI files.
  const auto p384 = SigningKey("", TScECName::secp384r1);
  const auto p521 = SigningKey("", TScECName::secp521r1);
  const auto k256 = SigningKey("", TScECName::secp256k1);
  // What `openssl s_server` asks for, in its order.
  const std::vector<Scheme> openssl = {
      Scheme::ssECDSA_SECP256r1_SHA256, Scheme::ssECDSA_SECP384r1_SHA384,
      Scheme::ssECDSA_SECP521r1_SHA512, Scheme::ssEd25519,
      Scheme::ssRSA_PSS_PSS_SHA256,     Scheme::ssRSA_PSS_RSAE_SHA256,
      Scheme::ssRSA_PKCS1_SHA256,       Scheme::ssECDSA_SHA1,
      Scheme::ssRSA_PKCS1_SHA1};
  const AD none = AD::adCloseNotify;
  const AD unsupported = AD::adUnsupportedCertificate;
  // Two errors share the unsupported_certificate alert. This one means that the requested list has
  // no scheme for the key; seCannotSignData, in the TLS 1.0 and 1.1 rows, means that the version
  // has no signature for such a key whatever the server asks.
  const E notRequested = E::seCertificateNotCorrespondToCertificateRequest;
  // The first requested scheme that fits the key wins. With the openssl list an RSA key passes
  // over the four elliptic-curve entries and rsa_pss_pss and takes rsa_pss_rsae_sha256, while the
  // same key flagged as PSS stops at rsa_pss_pss_sha256. TLS 1.3 ties an ECDSA scheme to its
  // curve, so P-384 gets secp384r1_sha384. In TLS 1.2 the code fixes only the hash, so the same
  // key takes the first ECDSA entry, secp256r1_sha256.
  const VerifyCase cases[] = {
      {"TLS 1.3 RSA", P::spTls13, rsa, false, openssl, Scheme::ssRSA_PSS_RSAE_SHA256, none, {}},
      {"TLS 1.3 RSA-PSS key",
       P::spTls13,
       rsa,
       true,
       openssl,
       Scheme::ssRSA_PSS_PSS_SHA256,
       none,
       {}},
      {"TLS 1.3 P-256",
       P::spTls13,
       p256,
       false,
       openssl,
       Scheme::ssECDSA_SECP256r1_SHA256,
       none,
       {}},
      {"TLS 1.3 P-384",
       P::spTls13,
       p384,
       false,
       openssl,
       Scheme::ssECDSA_SECP384r1_SHA384,
       none,
       {}},
      {"TLS 1.3 P-521",
       P::spTls13,
       p521,
       false,
       openssl,
       Scheme::ssECDSA_SECP521r1_SHA512,
       none,
       {}},
      {"TLS 1.3 Ed25519", P::spTls13, ed25519, false, openssl, Scheme::ssEd25519, none, {}},
      {"TLS 1.3 takes the server's first that fits",
       P::spTls13,
       rsa,
       false,
       {Scheme::ssRSA_PSS_RSAE_SHA384, Scheme::ssRSA_PSS_RSAE_SHA256},
       Scheme::ssRSA_PSS_RSAE_SHA384,
       none,
       {}},
      {"TLS 1.3 secp256k1 has no scheme",
       P::spTls13,
       k256,
       false,
       openssl,
       {},
       unsupported,
       notRequested},
      {"TLS 1.3 RSA never signs PKCS#1",
       P::spTls13,
       rsa,
       false,
       {Scheme::ssRSA_PKCS1_SHA256, Scheme::ssRSA_PKCS1_SHA1},
       {},
       unsupported,
       notRequested},
      {"TLS 1.3 P-256 with another curve's scheme",
       P::spTls13,
       p256,
       false,
       {Scheme::ssECDSA_SECP384r1_SHA384, Scheme::ssECDSA_SHA1},
       {},
       unsupported,
       notRequested},
      {"TLS 1.3 RSA-PSS key without rsa_pss_pss",
       P::spTls13,
       rsa,
       true,
       {Scheme::ssRSA_PSS_RSAE_SHA256},
       {},
       unsupported,
       notRequested},
      {"TLS 1.2 RSA skips the PSS-key schemes",
       P::spTls12,
       rsa,
       false,
       openssl,
       Scheme::ssRSA_PSS_RSAE_SHA256,
       none,
       {}},
      {"TLS 1.2 RSA-PSS key",
       P::spTls12,
       rsa,
       true,
       openssl,
       Scheme::ssRSA_PSS_PSS_SHA256,
       none,
       {}},
      {"TLS 1.2 RSA-PSS key skips PKCS#1 and rsae listed first",
       P::spTls12,
       rsa,
       true,
       {Scheme::ssRSA_PKCS1_SHA256, Scheme::ssRSA_PSS_RSAE_SHA256, Scheme::ssRSA_PSS_PSS_SHA384},
       Scheme::ssRSA_PSS_PSS_SHA384,
       none,
       {}},
      {"TLS 1.2 RSA-PSS key without rsa_pss_pss",
       P::spTls12,
       rsa,
       true,
       {Scheme::ssRSA_PKCS1_SHA256, Scheme::ssRSA_PSS_RSAE_SHA256},
       {},
       unsupported,
       notRequested},
      {"TLS 1.2 P-384",
       P::spTls12,
       p384,
       false,
       openssl,
       Scheme::ssECDSA_SECP256r1_SHA256,
       none,
       {}},
      {"TLS 1.2 Ed25519", P::spTls12, ed25519, false, openssl, Scheme::ssEd25519, none, {}},
      {"TLS 1.2 RSA PKCS#1 only",
       P::spTls12,
       rsa,
       false,
       {Scheme::ssRSA_PKCS1_SHA384},
       Scheme::ssRSA_PKCS1_SHA384,
       none,
       {}},
      {"TLS 1.2 no scheme fits",
       P::spTls12,
       ed25519,
       false,
       {Scheme::ssRSA_PKCS1_SHA256},
       {},
       unsupported,
       notRequested},
      {"TLS 1.2 empty list", P::spTls12, rsa, false, {}, {}, unsupported, notRequested},
      {"TLS 1.0 RSA", P::spTls1, rsa, false, {}, {}, none, {}},
      {"TLS 1.1 ECDSA", P::spTls11, p256, false, {}, {}, none, {}},
      {"TLS 1.0 Ed25519 has no signature",
       P::spTls1,
       ed25519,
       false,
       {},
       {},
       unsupported,
       E::seCannotSignData},
      {"TLS 1.1 RSA-PSS key has no signature",
       P::spTls11,
       rsa,
       true,
       {},
       {},
       unsupported,
       E::seCannotSignData},
  };
  for (const VerifyCase& c : cases) CheckCertificateVerify(c);
}

// A TLS 1.3 CertificateRequest: its signature_algorithms are required
// (missing_extension) and kept, its certificate_authorities read, the
// extensions the client does not know passed over; anything malformed is a
// decode_error, a known extension with no place there illegal_parameter.
TEST(ClientCertificateRequest, Tls13RequestIsReadWhole) {
  if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
  InitializeGlobalRandom();
  // The DER of the root's subject, the form in which an authority travels in the request. Only the
  // name is needed, so the private key is not loaded.
  const TBytes root = PkiCertificate("root", true)->GetSubjectName()->Encode();
  // Prefixes bytes with their length as a big-endian 16-bit number, so the two bytes 30 00 become
  // 00 02 30 00. Content must stay under 65536 bytes or the length would be cut.
  const auto vector16 = [](const TBytes& bytes) {
    return Concat({TBytes{uint8_t(bytes.size() >> 8), uint8_t(bytes.size())}, bytes});
  };
  // Extension 47, certificate_authorities, has three nested lengths: the extension data, the list
  // of names and the single name. For a root subject of n bytes they read, from the outside in, n
  // + 4, n + 2 and n.
  const TBytes authorities = Concat({Hex("002f"), vector16(vector16(vector16(root)))});
  // An empty DER SEQUENCE: the tag 30 and a length of zero. This is how a Name without any
  // attributes is encoded.
  const TBytes empty = Hex("3000");
  // The alert defaults to decode_error, the answer to malformed bytes, so only the missing and the
  // misplaced extension rows name another. Rows that read successfully never look at it.
  struct Case {
    const char* name;
    TBytes extensions;  // the extensions block's content
    E error;            // seSuccess: read
    std::vector<Scheme> schemes;
    std::vector<TBytes> names;  // the authorities read, as DER
    AD alert = AD::adDecodeError;
  };
  const E ok = E::seSuccess;
  // In the first row 000d is the extension type, 0006 the data length, 0004 the list length, and
  // two codes follow. The broken rows each spoil one thing: a list of one byte cannot hold a
  // two-byte code, a name claims 16 bytes where 2 remain, 30 05 promises five bytes of content
  // where two follow, and 05 00 is a NULL, not a SEQUENCE. Scheme 0808 is valid but unknown to
  // this client, so the list ends up empty without an error.
  const Case cases[] = {
      {"schemes only",
       Hex("000d 0006 0004 0804 0403"),
       ok,
       {Scheme::ssRSA_PSS_RSAE_SHA256, Scheme::ssECDSA_SECP256r1_SHA256},
       {}},
      {"schemes and authorities",
       Concat({Hex("000d 0004 0002 0807"), authorities}),
       ok,
       {Scheme::ssEd25519},
       {root}},
      {"only schemes this client does not know", Hex("000d 0004 0002 0808"), ok, {}, {}},
      {"schemes beside an unknown extension and GREASE",
       Hex("1234 0002 abcd 000d 0004 0002 0403 0a0a 0000"),
       ok,
       {Scheme::ssECDSA_SECP256r1_SHA256},
       {}},
      // RFC 8701 4: a server's GREASE here has any length and content.
      {"schemes beside GREASE of five bytes",
       Hex("1a1a 0005 0102030405 000d 0004 0002 0403"),
       ok,
       {Scheme::ssECDSA_SECP256r1_SHA256},
       {}},
      {"no signature_algorithms", {}, E::seMissingExtension, {}, {}, AD::adMissingExtension},
      {"only an unknown extension",
       Hex("1234 0000"),
       E::seMissingExtension,
       {},
       {},
       AD::adMissingExtension},
      {"schemes and server_name",
       Hex("000d 0004 0002 0403 0000 0000"),
       E::seMisplacedExtension,
       {},
       {},
       AD::adIllegalParameter},
      {"an empty signature_algorithms", Hex("000d 0002 0000"), E::seInvalidMessage, {}, {}},
      {"an odd signature_algorithms", Hex("000d 0003 0001 04"), E::seInvalidMessage, {}, {}},
      {"an authority longer than its list",
       Concat({Hex("000d 0004 0002 0807 002f 0006 0004 0010 3000")}),
       E::seInvalidMessage,
       {},
       {}},
      {"an authority that is no name",
       Concat({Hex("000d 0004 0002 0807 002f 0008 0006 0004 3005 3103")}),
       E::seInvalidMessage,
       {},
       {}},
      // A client-CA file with a certificate of an empty subject lists the
      // empty Name; it is a Name like any other.
      {"an authority that is the empty Name",
       Hex("000d 0004 0002 0807 002f 0006 0004 0002 3000"),
       ok,
       {Scheme::ssEd25519},
       {empty}},
      {"the empty Name before another authority",
       Concat({Hex("000d 0004 0002 0807 002f"),
               vector16(vector16(Concat({vector16(empty), vector16(root)})))}),
       ok,
       {Scheme::ssEd25519},
       {empty, root}},
      {"a zero-length authority",
       Hex("000d 0004 0002 0807 002f 0004 0002 0000"),
       E::seInvalidMessage,
       {},
       {}},
      {"an authority that is no Name, not even an empty one",
       Hex("000d 0004 0002 0807 002f 0006 0004 0002 0500"),
       E::seInvalidMessage,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BareHarness harness({P::spTls13});
    harness.hs().SessionInfo.CipherAlgorithm = TScSSLCipherAlgorithm::caAES_128_GCM_SHA256;
    THandshakeProtocolService& protocol = harness.hs().Protocol();
    // The leading zero byte is an empty certificate_request_context; the extensions block follows
    // with its own two-byte length. The handshake header put in front is type 13 and a three-byte
    // length whose top byte is fixed at zero.
    const TBytes body = Concat({TBytes{0}, vector16(c.extensions)});
    const TBytes whole =
        Concat({TBytes{13, 0, uint8_t(body.size() >> 8), uint8_t(body.size())}, body});
    THandshakeMessage message = THandshakeMessage::CreateReceived(whole, 0);
    if (c.error != ok) {
      ExpectAlertError(c.alert, c.error, *harness.layer,
                       [&] { protocol.ReadCertificateRequest(message); });
      continue;
    }
    // The schemes are left in the protocol object and the authorities come back as the return
    // value, so the two are checked in different places.
    const auto names = protocol.ReadCertificateRequest(message);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(protocol.RequestedSchemes, c.schemes);
    std::vector<TBytes> read;
    // Each name is encoded again and compared as DER, so the comparison covers the content as well
    // as the number and order of the names.
    for (int i = 0; i < names->Count(); ++i) read.push_back(names->GetName(i)->Encode());
    EXPECT_EQ(read, c.names);
  }
}

// TLS 1.2: supported_signature_algorithms<2..2^16-2>.
TEST(ClientCertificateRequest, Tls12SchemeListIsNeverEmpty) {
  InitializeGlobalRandom();
  // A zero-length list lacks the one entry the format demands, and a list of one byte holds half a
  // scheme code. The bytes are written out here, so this test runs without the PKI.
  for (const char* list : {"0000", "0001 04"}) {
    SCOPED_TRACE(list);
    BareHarness harness({P::spTls12});
    harness.hs().SessionInfo.CipherAlgorithm =
        TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_GCM_SHA256;
    // The body is one certificate type, the scheme list under test and an empty authorities list.
    // The first and last parts are valid, which leaves the scheme list as the only cause of the
    // error. It comes to 6 or 7 bytes, so one length byte in the header below is enough.
    const TBytes body = Concat({Hex("01 01"), Hex(list), Hex("0000")});
    const TBytes whole = Concat({TBytes{13, 0, 0, uint8_t(body.size())}, body});
    THandshakeMessage message = THandshakeMessage::CreateReceived(whole, 0);
    ExpectAlertError(AD::adDecodeError, E::seInvalidMessage, *harness.layer,
                     [&] { harness.hs().Protocol().ReadCertificateRequest(message); });
  }
}

// TLS 1.2: certificate_authorities<0..2^16-1> of DistinguishedName
// <1..2^16-1>, each a Name that decodes, the empty Name (a certificate of an
// empty subject in the server's client-CA file) among them.
TEST(ClientCertificateRequest, Tls12AuthoritiesAreNamesThatDecode) {
  if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
  InitializeGlobalRandom();
  const TBytes root = PkiCertificate("root", true)->GetSubjectName()->Encode();
  const TBytes empty = Hex("3000");
  const auto vector16 = [](const TBytes& bytes) {
    return Concat({TBytes{uint8_t(bytes.size() >> 8), uint8_t(bytes.size())}, bytes});
  };
  struct Case {
    const char* name;
    TBytes authorities;         // the whole vector
    std::vector<TBytes> names;  // read, as DER; empty with a decode_error
    bool read;
  };
  // An authority needs at least one byte and has to decode as a Name. 0002 0000 is a list holding
  // one name of length zero; in 0004 0002 3001 the lengths around the name agree, but the SEQUENCE
  // inside promises a byte of content that does not follow.
  const Case cases[] = {
      {"none", Hex("0000"), {}, true},
      {"the empty Name", vector16(vector16(empty)), {empty}, true},
      {"the empty Name before the root",
       vector16(Concat({vector16(empty), vector16(root)})),
       {empty, root},
       true},
      {"a zero-length authority", Hex("0002 0000"), {}, false},
      {"an authority that is no Name", Hex("0004 0002 0500"), {}, false},
      {"a Name whose length lies", Hex("0004 0002 3001"), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BareHarness harness({P::spTls12});
    harness.hs().SessionInfo.CipherAlgorithm =
        TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_GCM_SHA256;
    // One certificate type and one two-byte scheme, both well formed, come first, so that only the
    // authorities decide whether the request is read.
    const TBytes body = Concat({Hex("01 01 0002 0401"), c.authorities});
    const TBytes whole =
        Concat({TBytes{13, 0, uint8_t(body.size() >> 8), uint8_t(body.size())}, body});
    THandshakeMessage message = THandshakeMessage::CreateReceived(whole, 0);
    if (!c.read) {
      ExpectAlertError(AD::adDecodeError, E::seInvalidMessage, *harness.layer,
                       [&] { harness.hs().Protocol().ReadCertificateRequest(message); });
      continue;
    }
    const auto names = harness.hs().Protocol().ReadCertificateRequest(message);
    // The assertion ends the whole test, not just this row, because the loop below would
    // dereference the pointer.
    ASSERT_NE(names, nullptr);
    std::vector<TBytes> read;
    for (int i = 0; i < names->Count(); ++i) read.push_back(names->GetName(i)->Encode());
    EXPECT_EQ(read, c.names);
  }
}

// TLS 1.0-1.2: a client certificate goes out only when the request lists
// its key's certificate type (RFC 5246 7.4.6, RFC 8422 5.5), whatever the
// signature schemes allow.
TEST(ClientCertificateRequest, CertificateTypesDecideBesideTheSchemes) {
  if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
  InitializeGlobalRandom();
  // ecdsa_secp256r1_sha256, ed25519, rsa_pss_rsae_sha256, rsa_pkcs1_sha256
  const TBytes everyScheme = Hex("0008 0403 0807 0804 0401");
  struct Case {
    const char* name;
    P protocol;
    TBytes types;  // the certificate_types vector
    const char* certificate;
    bool sent;
  };
  // The first byte of types counts the rest: 01 is rsa_sign, 02 dss_sign, 40 ecdsa_sign, and 41
  // and 42 are the fixed-ECDH types. Ed25519 goes under ecdsa_sign, as it has no type of its own.
  // In the TLS 1.2 rows the scheme list suits each of the keys, so a certificate that is held back
  // there is held back by the types.
  const Case cases[] = {
      {"TLS 1.2 ECDSA, rsa_sign alone", P::spTls12, Hex("01 01"), "client_p256", false},
      {"TLS 1.2 RSA, rsa_sign alone", P::spTls12, Hex("01 01"), "client_rsa", true},
      {"TLS 1.2 RSA, ecdsa_sign alone", P::spTls12, Hex("01 40"), "client_rsa", false},
      {"TLS 1.2 Ed25519, ecdsa_sign alone", P::spTls12, Hex("01 40"), "client_ed25519", true},
      {"TLS 1.2 Ed25519, rsa_sign and dss_sign", P::spTls12, Hex("02 01 02"), "client_ed25519",
       false},
      {"TLS 1.2 ECDSA, rsa_sign and the fixed-ECDH types", P::spTls12, Hex("03 01 41 42"),
       "client_p256", false},
      {"TLS 1.2 ECDSA, both", P::spTls12, Hex("02 01 40"), "client_p256", true},
      {"TLS 1.1 ECDSA, rsa_sign alone", P::spTls11, Hex("01 01"), "client_p256", false},
      {"TLS 1.1 ECDSA, ecdsa_sign first", P::spTls11, Hex("02 40 01"), "client_p256", true},
      {"TLS 1.0 RSA, ecdsa_sign alone", P::spTls1, Hex("01 40"), "client_rsa", false},
      {"TLS 1.0 RSA, rsa_sign", P::spTls1, Hex("01 01"), "client_rsa", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BareHarness harness({c.protocol});
    // A CBC suite with SHA-1 exists in TLS 1.0, 1.1 and 1.2 alike, whereas the GCM suites used in
    // the other tests belong to TLS 1.2 only.
    harness.hs().SessionInfo.CipherAlgorithm = TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_CBC_SHA;
    // Only TLS 1.2 has the scheme list between the types and the authorities. In an older version
    // those bytes would be taken for the start of the authorities.
    const TBytes body =
        Concat({c.types, c.protocol == P::spTls12 ? everyScheme : TBytes{}, Hex("0000")});
    const TBytes whole = Concat({TBytes{13, 0, 0, uint8_t(body.size())}, body});
    THandshakeMessage message = THandshakeMessage::CreateReceived(whole, 0);
    // Has to come before DropUnusableClientCertificate, which judges the certificate by what this
    // call took from the request. The returned authorities do not matter here beyond not being
    // null.
    ASSERT_NE(harness.hs().Protocol().ReadCertificateRequest(message), nullptr);
    harness.hs().ClientCertificates = {PkiCertificate(c.certificate)};
    // Leaves the list alone when the key can answer the request and takes the certificate out when
    // it cannot, so the size afterwards, 1 or 0, tells whether it would be sent.
    harness.hs().DropUnusableClientCertificate();
    EXPECT_EQ(harness.hs().ClientCertificates.size(), c.sent ? 1u : 0u);
  }
}

// Runs the client component against real servers on loopback. A test starts a server, fills the
// storage, configures a client and visits the page. Configure reads the port from server_ unless
// it is given one, so StartServer has to come first. Most of what a test learns comes from the
// page the server returns, the exception the client throws and the server's log.
class ClientCertificateAuth : public ::testing::Test {
 protected:
  // A skip inside SetUp keeps the test body from running, so the tests of this fixture need no
  // check of their own for the PKI.
  void SetUp() override {
    if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
    InitializeGlobalRandom();
  }

  // s_server that requires (or with Required false: asks for) a client
  // certificate issued by the test root and answers HTTP with a page that
  // shows it.
  void StartServer(std::vector<std::string> extra, bool required = true) {
    // In s_server -Verify makes the client certificate mandatory, while -verify only asks for one
    // and goes on without it. The number is the depth allowed for the chain.
    std::vector<std::string> args = {required ? "-Verify" : "-verify", "1", "-CAfile",
                                     TestPki::Pem("root"), "-www"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The new server is constructed before the assignment destroys the one of the previous row, so
    // the two exist side by side for a moment.
    server_ = std::make_unique<PkiServer>("good", "inter.pem", args);
    ASSERT_TRUE(server_->Ok()) << server_->Log();
  }

  // The storage holds the PKI's certificates Names, with their keys, in
  // this order.
  void Fill(const std::vector<std::string>& names) {
    // Tests call this once per row, so the certificates of the row before must go first; otherwise
    // a choice by issuer could pick one of them.
    storage_.GetCertificates()->Clear();
    for (const std::string& name : names) storage_.GetCertificates()->Add(PkiCertificate(name));
  }

  // A client for the server on Port (0: the s_server of StartServer).
  void Configure(TScSSLClient& client, TScSSLProtocols protocols, int port = 0) {
    client.SetHostName("127.0.0.1");
    client.SetPort(port != 0 ? port : server_->Port());
    client.SetTimeout(10);
    client.SetProtocols(protocols);
    // The server's certificate is not what these tests are about.
    client.SecurityOptions().TrustServerCertificate = true;
    // The client is handed the address of the fixture's storage, so the storage must outlive it.
    // The clients are locals of the test bodies and are gone before the fixture.
    client.SetStorage(&storage_);
  }

  // Connects, makes the handshake and fetches the server's page.
  static std::string Visit(TScSSLClient& client) {
    // Connect only opens the connection; the TLS handshake runs in SetIsSecure. A test that needs
    // to know on which side of the handshake a failure falls makes these calls itself.
    client.Connect();
    client.SetIsSecure(true);
    return Fetch(client);
  }

  // Sends a request and reads the page to its end.
  static std::string Fetch(TScSSLClient& client) {
    // With HTTP/1.0 the server closes the connection after the page, and that close is what ends
    // the read loop below.
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    client.WriteBuffer(reinterpret_cast<const uint8_t*>(request.data()),
                       static_cast<int>(request.size()));
    std::string page;
    uint8_t buffer[8192];
    // The page may arrive in several pieces, and a result of zero or less ends it. An alert that
    // reaches the client after its handshake surfaces in this function as an exception.
    for (int n; (n = client.ReadBuffer(buffer, sizeof buffer)) > 0;) {
      page.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    return page;
  }

  TScMemoryStorage storage_;
  // Stays null in a test that uses gnutls-serv alone, so such a test has to pass its port to
  // Configure.
  std::unique_ptr<PkiServer> server_;
};

TEST_F(ClientCertificateAuth, ServerSeesTheClientCertificate) {
  struct Case {
    const char* name;
    P protocol;
    std::vector<std::string> certificates;  // in the storage, in this order
    const char* certName;                   // '' chooses by the server's authorities
    const char* expected;
    std::vector<std::string> serverArgs;
  };
  // The TLS 1.0 and 1.1 rows lower the security level because OpenSSL refuses those versions at
  // its usual one. In the rows with an empty certName the unsuitable certificate stands first in
  // the storage, so simply taking the first one would fail. With PKCS#1 and rsae listed before
  // rsa_pss_pss, the last row shows that a PSS key passes over both.
  const Case cases[] = {
      {"TLS 1.2 RSA", P::spTls12, {"client_rsa"}, "client_rsa", "client_rsa", {"-tls1_2"}},
      {"TLS 1.2 ECDSA", P::spTls12, {"client_p256"}, "client_p256", "client_p256", {"-tls1_2"}},
      {"TLS 1.2 Ed25519",
       P::spTls12,
       {"client_ed25519"},
       "client_ed25519",
       "client_ed25519",
       {"-tls1_2"}},
      {"TLS 1.3 RSA", P::spTls13, {"client_rsa"}, "client_rsa", "client_rsa", {"-tls1_3"}},
      {"TLS 1.3 ECDSA", P::spTls13, {"client_p256"}, "client_p256", "client_p256", {"-tls1_3"}},
      {"TLS 1.3 Ed25519",
       P::spTls13,
       {"client_ed25519"},
       "client_ed25519",
       "client_ed25519",
       {"-tls1_3"}},
      {"TLS 1.0 RSA",
       P::spTls1,
       {"client_rsa"},
       "client_rsa",
       "client_rsa",
       {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"}},
      {"TLS 1.1 ECDSA",
       P::spTls11,
       {"client_p256"},
       "client_p256",
       "client_p256",
       {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}},
      // The server names the test root: the rogue root's certificate
      // before it in the storage does not answer.
      {"TLS 1.2 chosen by issuer",
       P::spTls12,
       {"client_rogue", "client_p256"},
       "",
       "client_p256",
       {"-tls1_2"}},
      // TLS 1.3 names the authorities in certificate_authorities.
      {"TLS 1.3 chosen by issuer",
       P::spTls13,
       {"client_rogue", "client_rsa"},
       "",
       "client_rsa",
       {"-tls1_3"}},
      {"TLS 1.3 RSA-PSS key",
       P::spTls13,
       {"client_rsapss"},
       "client_rsapss",
       "client_rsapss",
       {"-tls1_3"}},
      // The server's list decides the scheme, and with it the padding.
      {"TLS 1.3 RSA, the server's one scheme",
       P::spTls13,
       {"client_rsa"},
       "client_rsa",
       "client_rsa",
       {"-tls1_3", "-client_sigalgs", "rsa_pss_rsae_sha384"}},
      {"TLS 1.2 RSA-PSS key, PKCS#1 listed first",
       P::spTls12,
       {"client_rsapss"},
       "client_rsapss",
       "client_rsapss",
       {"-tls1_2", "-client_sigalgs", "RSA+SHA256:rsa_pss_rsae_sha256:rsa_pss_pss_sha256"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer(c.serverArgs);
    Fill(c.certificates);
    TScSSLClient client;
    // Offering a single version keeps the handshake from settling on another one, so a row cannot
    // pass under a version it was not meant for.
    Configure(client, {c.protocol});
    client.SetCertName(c.certName);
    std::string page;
    // An exception is turned into a recorded failure with the server's log, and the loop goes on,
    // so one broken version does not hide the results of the rest.
    try {
      page = Visit(client);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.ClassName() << ": " << e.what() << "\n" << server_->Log();
      continue;
    }
    ASSERT_NE(client.GetSessionInfo(), nullptr);
    EXPECT_EQ(client.GetSessionInfo()->Protocol, c.protocol);
    EXPECT_NE(page.find("HTTP/1.0 200 ok"), std::string::npos) << page;
    // The -www page of s_server prints the client's certificate as PEM, so finding a line of the
    // expected file in it shows which certificate arrived, not merely that one did.
    EXPECT_NE(page.find(TestPki::FirstPemLine(c.expected)), std::string::npos) << page;
  }
}

// Whether the handshake messages s_server logged (-msg) show a
// CertificateRequest whose authorities hold the empty Name, 00 02 30 00.
bool RequestListsTheEmptyName(const std::string& log) {
  // The -msg dump prints bytes separated by spaces and wrapped into lines. Without the whitespace
  // the four bytes can be found even where a line break falls between them.
  std::string hex;
  for (char ch : log) {
    if (!std::isspace(static_cast<unsigned char>(ch))) hex += ch;
  }
  const std::string marker = "CertificateRequest";
  const size_t at = hex.find(marker);
  if (at == std::string::npos) return false;
  // The hex digits now follow the message name directly, so the run up to the first other
  // character is the dump of this one message. The search stays inside it and cannot match bytes
  // of a later message. The pattern has digits only, so the letter case of the dump does not
  // matter.
  size_t end = at + marker.size();
  while (end < hex.size() && std::isxdigit(static_cast<unsigned char>(hex[end]))) ++end;
  return hex.substr(at, end - at).find("00023000") != std::string::npos;
}

// A server whose client-CA file holds a certificate with an empty subject
// lists the empty Name among the authorities it takes, as s_server and
// gnutls-serv do. The client takes the request and answers with the
// certificate that the other authority, the test root, issued: the empty
// Name is no certificate's issuer, not even of the one of the storage
// whose issuer is empty too, which the storage holds first.
TEST_F(ClientCertificateAuth, EmptyNameAmongTheAuthorities) {
  TempDir dir;
  const std::string emptyPem = dir.File("empty.pem");
  const std::string emptyKey = dir.File("empty.key");
  // The subject / has no attributes, and since the certificate is self-signed its issuer is empty
  // as well. With -nodes the key is written unencrypted, as LoadKeyFile needs it.
  ASSERT_EQ(
      RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                  "-nodes", "-subj", "/", "-days", "2", "-keyout", emptyKey, "-out", emptyPem},
                 dir.File("req.log")),
      0)
      << ReadTextFile(dir.File("req.log"));
  // The empty Name first, then the root.
  const std::string caFile = dir.File("client_ca.pem");
  {
    // The inner block closes the stream, and so flushes the file, before a server is started that
    // reads it.
    std::ofstream out(caFile);
    out << ReadTextFile(emptyPem) << ReadTextFile(TestPki::Pem("root"));
  }
  storage_.GetCertificates()->Clear();
  storage_.GetCertificates()->Add(FileCertificate(emptyPem, emptyKey, "empty"));
  storage_.GetCertificates()->Add(PkiCertificate("client_rsa"));
  struct Case {
    const char* name;
    P protocol;
    bool gnutls;
  };
  const Case cases[] = {
      {"s_server, TLS 1.2", P::spTls12, false},
      {"s_server, TLS 1.3", P::spTls13, false},
      {"gnutls-serv, TLS 1.2", P::spTls12, true},
      {"gnutls-serv, TLS 1.3", P::spTls13, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool tls13 = c.protocol == P::spTls13;
    // Declared outside the branch so that the server keeps running until the end of the row.
    // Whether it is set also decides further down which log and which page format to use.
    std::unique_ptr<PkiGnutlsServer> gnutls;
    int port = 0;
    if (c.gnutls) {
      // Without gnutls-serv its two rows are passed over and the s_server rows still run, so the
      // test is not reported as skipped.
      if (!PkiGnutlsServer::Available()) continue;
      gnutls = std::make_unique<PkiGnutlsServer>(
          "good", std::vector<std::string>{
                      "--x509cafile", caFile, "--require-client-cert", "--http", "--priority",
                      tls13 ? "NORMAL:-VERS-ALL:+VERS-TLS1.3" : "NORMAL:-VERS-ALL:+VERS-TLS1.2"});
      ASSERT_TRUE(gnutls->Ok()) << gnutls->Log();
      port = gnutls->Port();
    } else {
      // StartServer would name the root alone as the CA file. Here the combined file is needed,
      // along with -msg, whose dump is searched for the empty Name below.
      server_ = std::make_unique<PkiServer>(
          "good", "inter.pem",
          std::vector<std::string>{"-Verify", "1", "-CAfile", caFile, "-www", "-msg",
                                   tls13 ? "-tls1_3" : "-tls1_2"});
      ASSERT_TRUE(server_->Ok()) << server_->Log();
      port = server_->Port();
    }
    TScSSLClient client;
    // No certificate name is set afterwards, so the client has to choose from the storage by the
    // authorities of the request.
    Configure(client, {c.protocol}, port);
    std::string page;
    try {
      page = Visit(client);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.ClassName() << ": " << e.what() << "\n"
                    << (gnutls ? gnutls->Log() : server_->Log());
      continue;
    }
    ASSERT_NE(client.GetSessionInfo(), nullptr);
    EXPECT_EQ(client.GetSessionInfo()->Protocol, c.protocol);
    if (gnutls) {
      // gnutls-serv's page describes the client's certificate.
      EXPECT_NE(page.find("Orvelle Test Client rsa"), std::string::npos) << page;
    } else {
      EXPECT_NE(page.find(TestPki::FirstPemLine("client_rsa")), std::string::npos) << page;
      // Checked first so that a log without any request fails here and is not mistaken for a
      // request that lacks the empty Name.
      ASSERT_TRUE(server_->LogShows("CertificateRequest")) << server_->Log();
      EXPECT_TRUE(RequestListsTheEmptyName(server_->Log())) << server_->Log();
    }
  }
}

TEST_F(ClientCertificateAuth, UnsatisfiedRequestSendsAnEmptyList) {
  struct Case {
    const char* name;
    P protocol;
    std::shared_ptr<TScCertificate> certificate;
    const char* alert;
    bool failsInHandshake;  // TLS 1.3 servers refuse after the client's Finished
  };
  // The numbers are TLS alert codes: 40 is handshake_failure and 116 is certificate_required,
  // which exists only in TLS 1.3. None of the rows sets a certificate name, so a certificate
  // without a private key is passed over quietly; naming it would be an error, as
  // NamesNeedAStorageAndAPrivateKey checks.
  const Case cases[] = {
      {"TLS 1.2, another issuer", P::spTls12, PkiCertificate("client_rogue"), "[40]", true},
      {"TLS 1.2, no private key", P::spTls12, PkiCertificate("client_p256", true), "[40]", true},
      {"TLS 1.3, another issuer", P::spTls13, PkiCertificate("client_rogue"), "[116]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer({});
    storage_.GetCertificates()->Clear();
    storage_.GetCertificates()->Add(c.certificate);
    TScSSLClient client;
    Configure(client, {c.protocol});
    client.Connect();
    bool secure = false;
    try {
      client.SetIsSecure(true);
      // Reached only when the handshake succeeded on the client's side. A TLS 1.3 client is
      // finished once it has sent its Finished message, before the server has judged the
      // certificate, so the alert comes up in Fetch. In TLS 1.2 the server's Finished comes last,
      // and the refusal falls inside SetIsSecure.
      secure = true;
      Fetch(client);
      ADD_FAILURE() << "no failure";
    } catch (const EScError& e) {
      EXPECT_EQ(e.ErrorCode(), E::seFailureAlert) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.alert), std::string::npos) << e.what();
    }
    EXPECT_EQ(secure, !c.failsInHandshake);
    // The server got a Certificate message, only an empty one.
    EXPECT_TRUE(server_->LogShows("peer did not return a certificate")) << server_->Log();
  }
}

// A certificate the request does not let the client sign with is not sent
// at all: the Certificate message is empty, an optional request lets the
// handshake go on, and a server that insists refuses with an alert whose
// text says why no certificate came.
TEST_F(ClientCertificateAuth, CertificateTheRequestExcludesIsNotSent) {
  struct Case {
    const char* name;
    P protocol;
    const char* certificate;
    std::vector<std::string> serverArgs;
    const char* alert;   // nullptr: an optional request, the handshake goes on
    const char* reason;  // in the error text
  };
  const char* noScheme = "the server's signature algorithms name no scheme for its key";
  const char* pssTls11 =
      "an RSASSA-PSS key signs only with the rsa_pss_pss schemes, which TLS "
      "1.1 does not have";
  const char* edTls10 = "its key has no signature under TLS 1.0";
  const char* noType = "the server's certificate types name no type for its key";
  // With these signature algorithms s_server lists rsa_sign alone.
  const std::vector<std::string> rsaSignTls11 = {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0",
                                                 "-client_sigalgs", "RSA+SHA256"};
  // Most settings come as a pair, one with an optional and one with a required certificate. The
  // optional row shows that the handshake survives an empty list, and the required row that the
  // error text gives the reason. Three reasons occur: no suitable scheme, no signature for the key
  // in that version, and no suitable certificate type.
  const Case cases[] = {
      {"TLS 1.3 RSA, ECDSA asked for, optional",
       P::spTls13,
       "client_rsa",
       {"-tls1_3", "-client_sigalgs", "ECDSA+SHA256"},
       nullptr,
       nullptr},
      {"TLS 1.3 RSA, ECDSA asked for, required",
       P::spTls13,
       "client_rsa",
       {"-tls1_3", "-client_sigalgs", "ECDSA+SHA256"},
       "[116]",
       noScheme},
      {"TLS 1.2 RSA, ECDSA asked for, optional",
       P::spTls12,
       "client_rsa",
       {"-tls1_2", "-client_sigalgs", "ECDSA+SHA256"},
       nullptr,
       nullptr},
      {"TLS 1.2 RSA-PSS key, no rsa_pss_pss asked for, required",
       P::spTls12,
       "client_rsapss",
       {"-tls1_2", "-client_sigalgs", "RSA+SHA256:rsa_pss_rsae_sha256"},
       "[40]",
       noScheme},
      {"TLS 1.1 RSA-PSS key, optional",
       P::spTls11,
       "client_rsapss",
       {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"},
       nullptr,
       nullptr},
      {"TLS 1.1 RSA-PSS key, required",
       P::spTls11,
       "client_rsapss",
       {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"},
       "[40]",
       pssTls11},
      {"TLS 1.0 Ed25519, optional",
       P::spTls1,
       "client_ed25519",
       {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"},
       nullptr,
       nullptr},
      {"TLS 1.0 Ed25519, required",
       P::spTls1,
       "client_ed25519",
       {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"},
       "[40]",
       edTls10},
      {"TLS 1.1 ECDSA, rsa_sign alone, optional", P::spTls11, "client_p256", rsaSignTls11, nullptr,
       nullptr},
      {"TLS 1.1 ECDSA, rsa_sign alone, required", P::spTls11, "client_p256", rsaSignTls11, "[40]",
       noType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected alert also picks the server's mode: a row with an alert runs with -Verify, a
    // row without one with -verify.
    StartServer(c.serverArgs, c.alert != nullptr);
    Fill({c.certificate});
    TScSSLClient client;
    Configure(client, {c.protocol});
    // The certificate is named outright, so it is not passed over through a choice by issuer. What
    // keeps it back is whether its key can sign for this request.
    client.SetCertName(c.certificate);
    std::string page;
    try {
      page = Visit(client);
      // Reports a row that expected an alert and got a page instead. Rows with a null alert pass
      // here and have their page examined below.
      EXPECT_EQ(c.alert, nullptr) << "no failure";
    } catch (const EScError& e) {
      ASSERT_NE(c.alert, nullptr) << e.what() << "\n" << server_->Log();
      EXPECT_EQ(e.ErrorCode(), E::seFailureAlert) << e.what();
      const std::string text = e.what();
      // A result of 0 means that the text begins with the alert. The client's own reason is looked
      // for separately, as it may stand anywhere in the message.
      EXPECT_EQ(text.find("The other side has sent a failure alert: " + std::string(c.alert)), 0u)
          << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    if (c.alert == nullptr) {
      EXPECT_NE(page.find("HTTP/1.0 200 ok"), std::string::npos) << page << server_->Log();
      // The page came back without the certificate's PEM, which tells a certificate that was held
      // back from one that was sent and accepted.
      EXPECT_EQ(page.find(TestPki::FirstPemLine(c.certificate)), std::string::npos) << page;
    }
    if (c.alert != nullptr) {
      // The server got a Certificate message, only an empty one.
      EXPECT_TRUE(server_->LogShows("peer did not return a certificate")) << server_->Log();
    }
  }
}

// gnutls-serv asks for a certificate without requiring one and shows it in
// its page: the client sends what the version and the server's list let it
// sign with, and else nothing, and the handshake goes on.
TEST_F(ClientCertificateAuth, GnutlsServerAsksWithoutRequiring) {
  if (!PkiGnutlsServer::Available()) GTEST_SKIP() << "gnutls-serv is not installed";
  struct Case {
    const char* name;
    P protocol;
    const char* certificate;
    const char* priority;
    bool sent;
  };
  // In a GnuTLS priority string -VERS-ALL and -SIGN-ALL empty the lists and the + entries put back
  // a single choice. The server then speaks one version and asks for ECDSA with SHA-256 alone,
  // which an RSA key cannot answer.
  const char* ecdsaOnly12 = "NORMAL:-VERS-ALL:+VERS-TLS1.2:-SIGN-ALL:+SIGN-ECDSA-SHA256";
  const char* ecdsaOnly13 = "NORMAL:-VERS-ALL:+VERS-TLS1.3:-SIGN-ALL:+SIGN-ECDSA-SECP256R1-SHA256";
  // The P-256 row uses the same restricted list as the RSA row before it and does send its
  // certificate, so the missing RSA certificate cannot be blamed on the priority string.
  const Case cases[] = {
      {"TLS 1.2 RSA-PSS key", P::spTls12, "client_rsapss", "NORMAL:-VERS-ALL:+VERS-TLS1.2", true},
      {"TLS 1.3 RSA-PSS key", P::spTls13, "client_rsapss", "NORMAL:-VERS-ALL:+VERS-TLS1.3", true},
      {"TLS 1.2 RSA, ECDSA asked for", P::spTls12, "client_rsa", ecdsaOnly12, false},
      {"TLS 1.3 RSA, ECDSA asked for", P::spTls13, "client_rsa", ecdsaOnly13, false},
      {"TLS 1.2 ECDSA, ECDSA asked for", P::spTls12, "client_p256", ecdsaOnly12, true},
      {"TLS 1.1 RSA-PSS key", P::spTls11, "client_rsapss", "NORMAL:-VERS-ALL:+VERS-TLS1.1", false},
      {"TLS 1.0 Ed25519", P::spTls1, "client_ed25519", "NORMAL:-VERS-ALL:+VERS-TLS1.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without --require-client-cert the server accepts an empty certificate list, so the handshake
    // has to succeed in the rows that send nothing too. The server is local to the loop body and
    // ends with its row.
    PkiGnutlsServer gnutls(
        "good", {"--http", "--x509cafile", TestPki::Pem("root"), "--priority", c.priority});
    ASSERT_TRUE(gnutls.Ok()) << gnutls.Log();
    Fill({c.certificate});
    TScSSLClient client;
    Configure(client, {c.protocol}, gnutls.Port());
    client.SetCertName(c.certificate);
    std::string page;
    try {
      page = Visit(client);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.ClassName() << ": " << e.what() << "\n" << gnutls.Log();
      continue;
    }
    // gnutls-serv writes OK in capitals where s_server writes ok, so the two status lines are not
    // interchangeable.
    EXPECT_NE(page.find("HTTP/1.0 200 OK"), std::string::npos) << page;
    // The text stops before the part of the name that tells the key kinds apart, so one string
    // serves the RSA, RSA-PSS, ECDSA and Ed25519 certificates.
    const std::string subject = "Subject: CN=Orvelle Test Client";
    EXPECT_EQ(page.find(subject) != std::string::npos, c.sent) << page;
  }
}

// A configured name that cannot be used is reported by Connect itself, before any connection is
// made. The same holds for the client's certificate and the CA certificate, both of which are
// looked up in the storage.
TEST(ClientCertificateChecks, NamesNeedAStorageAndAPrivateKey) {
  InitializeGlobalRandom();
  if (!TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
  TScMemoryStorage storage;
  // Added without its key, so the lookup by name succeeds and the missing private key is what the
  // last row runs into.
  storage.GetCertificates()->Add(PkiCertificate("client_p256", true));
  struct Case {
    const char* name;
    bool withStorage;
    const char* certName;
    const char* caCertName;
    E error;
  };
  const Case cases[] = {
      {"certificate without storage", false, "client_p256", "", E::seStorageNoSet},
      {"CA certificate without storage", false, "", "root", E::seStorageNoSet},
      {"certificate without its private key", true, "client_p256", "",
       E::seCertificateMustBePrivate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScSSLClient client;
    client.SetHostName("127.0.0.1");
    client.SetPort(1);  // never reached: the check comes first
    if (c.withStorage) client.SetStorage(&storage);
    // Both names are set in each row, and an empty string counts as no name, so a row tests only
    // the one it fills in.
    client.SetCertName(c.certName);
    client.SetCACertName(c.caCertName);
    ExpectScError(c.error, [&] { client.Connect(); });
    // The failed check must leave the client unconnected, not halfway through opening a
    // connection.
    EXPECT_FALSE(client.Connected());
  }
}

}  // namespace
}  // namespace orvelle
