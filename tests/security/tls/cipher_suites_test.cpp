/*
 * Checks the cipher-suite table and the conversions around it against values written out by hand:
 * code points, names, signature schemes, curves, default lists, the editable suite collection and
 * the wiping of IVs. Code tables are run both ways, code to value and back, so a wrong entry in
 * either direction shows. A second pass walks the library's own rows and creates each row's
 * cipher, to compare the stated sizes with the real object. Unknown input ends in two ways: an
 * unknown suite or signature code yields a marker value, while an unknown curve code, curve OID or
 * suite name throws EScError. The tests share only constant data and can run in any order.
 */
#include "security/tls/cipher_suites.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "security/crypto/cipher/aes.h"
#include "security/crypto/cipher/chacha20.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/types.h"

namespace orvelle {
namespace {

using A = TScSSLCipherAlgorithm;
using P = TScSSLProtocol;

// The IANA TLS cipher-suite registry, written out independently of the
// table under test.
struct IanaSuite {
  // Serves as the trace label and, for the rows whose spelling the parser takes, as input to
  // NameToCipherAlgorithm.
  const char* iana_name;
  // The two octets of the suite as one number, high octet first: 0xC02B is sent as C0 2B.
  uint16_t code;
  A expected;
};
// One row for each algorithm except caNone. The order of rows does not matter, as each is looked
// up by itself, but a new algorithm needs a row here or the count check below stops the test.
const IanaSuite kIana[] = {
    {"TLS_DH_anon_WITH_RC4_128_MD5", 0x0018, A::caAnon_RC4_128_MD5},
    {"TLS_DH_anon_WITH_3DES_EDE_CBC_SHA", 0x001B, A::caAnon_3DES_168_CBC_SHA},
    {"TLS_DH_anon_WITH_AES_128_CBC_SHA", 0x0034, A::caAnon_AES_128_CBC_SHA},
    {"TLS_DH_anon_WITH_AES_256_CBC_SHA", 0x003A, A::caAnon_AES_256_CBC_SHA},
    {"TLS_DH_anon_WITH_AES_128_CBC_SHA256", 0x006C, A::caAnon_AES_128_CBC_SHA256},
    {"TLS_DH_anon_WITH_AES_256_CBC_SHA256", 0x006D, A::caAnon_AES_256_CBC_SHA256},
    {"TLS_RSA_WITH_RC4_128_MD5", 0x0004, A::caRSA_RC4_128_MD5},
    {"TLS_RSA_WITH_RC4_128_SHA", 0x0005, A::caRSA_RC4_128_SHA},
    {"TLS_RSA_WITH_DES_CBC_SHA", 0x0009, A::caRSA_DES_56_CBC_SHA},
    {"TLS_RSA_WITH_3DES_EDE_CBC_SHA", 0x000A, A::caRSA_3DES_168_CBC_SHA},
    {"TLS_RSA_WITH_AES_128_CBC_SHA", 0x002F, A::caRSA_AES_128_CBC_SHA},
    {"TLS_RSA_WITH_AES_256_CBC_SHA", 0x0035, A::caRSA_AES_256_CBC_SHA},
    {"TLS_RSA_WITH_AES_128_CBC_SHA256", 0x003C, A::caRSA_AES_128_CBC_SHA256},
    {"TLS_RSA_WITH_AES_256_CBC_SHA256", 0x003D, A::caRSA_AES_256_CBC_SHA256},
    {"TLS_RSA_WITH_AES_128_GCM_SHA256", 0x009C, A::caRSA_AES_128_GCM_SHA256},
    {"TLS_RSA_WITH_AES_256_GCM_SHA384", 0x009D, A::caRSA_AES_256_GCM_SHA384},
    {"TLS_DHE_RSA_WITH_DES_CBC_SHA", 0x0015, A::caDHE_RSA_DES_56_CBC_SHA},
    {"TLS_DHE_RSA_WITH_3DES_EDE_CBC_SHA", 0x0016, A::caDHE_RSA_3DES_168_CBC_SHA},
    {"TLS_DHE_RSA_WITH_AES_128_CBC_SHA", 0x0033, A::caDHE_RSA_AES_128_CBC_SHA},
    {"TLS_DHE_RSA_WITH_AES_256_CBC_SHA", 0x0039, A::caDHE_RSA_AES_256_CBC_SHA},
    {"TLS_DHE_RSA_WITH_AES_128_CBC_SHA256", 0x0067, A::caDHE_RSA_AES_128_CBC_SHA256},
    {"TLS_DHE_RSA_WITH_AES_256_CBC_SHA256", 0x006B, A::caDHE_RSA_AES_256_CBC_SHA256},
    {"TLS_DHE_RSA_WITH_AES_128_GCM_SHA256", 0x009E, A::caDHE_RSA_AES_128_GCM_SHA256},
    {"TLS_DHE_RSA_WITH_AES_256_GCM_SHA384", 0x009F, A::caDHE_RSA_AES_256_GCM_SHA384},
    {"TLS_DHE_RSA_WITH_CHACHA20_POLY1305_SHA256", 0xCCAA, A::caDHE_RSA_CHACHA20_POLY1305_SHA256},
    {"TLS_ECDHE_RSA_WITH_RC4_128_SHA", 0xC011, A::caECDHE_RSA_RC4_128_SHA},
    {"TLS_ECDHE_RSA_WITH_3DES_EDE_CBC_SHA", 0xC012, A::caECDHE_RSA_3DES_168_CBC_SHA},
    {"TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA", 0xC013, A::caECDHE_RSA_AES_128_CBC_SHA},
    {"TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA", 0xC014, A::caECDHE_RSA_AES_256_CBC_SHA},
    {"TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA256", 0xC027, A::caECDHE_RSA_AES_128_CBC_SHA256},
    {"TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA384", 0xC028, A::caECDHE_RSA_AES_256_CBC_SHA384},
    {"TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", 0xC02F, A::caECDHE_RSA_AES_128_GCM_SHA256},
    {"TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384", 0xC030, A::caECDHE_RSA_AES_256_GCM_SHA384},
    {"TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256", 0xCCA8,
     A::caECDHE_RSA_CHACHA20_POLY1305_SHA256},
    {"TLS_ECDHE_ECDSA_WITH_RC4_128_SHA", 0xC007, A::caECDHE_ECDSA_RC4_128_SHA},
    {"TLS_ECDHE_ECDSA_WITH_3DES_EDE_CBC_SHA", 0xC008, A::caECDHE_ECDSA_3DES_168_CBC_SHA},
    {"TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA", 0xC009, A::caECDHE_ECDSA_AES_128_CBC_SHA},
    {"TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA", 0xC00A, A::caECDHE_ECDSA_AES_256_CBC_SHA},
    {"TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA256", 0xC023, A::caECDHE_ECDSA_AES_128_CBC_SHA256},
    {"TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA384", 0xC024, A::caECDHE_ECDSA_AES_256_CBC_SHA384},
    {"TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", 0xC02B, A::caECDHE_ECDSA_AES_128_GCM_SHA256},
    {"TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", 0xC02C, A::caECDHE_ECDSA_AES_256_GCM_SHA384},
    {"TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256", 0xCCA9,
     A::caECDHE_ECDSA_CHACHA20_POLY1305_SHA256},
    {"TLS_AES_128_GCM_SHA256", 0x1301, A::caAES_128_GCM_SHA256},
    {"TLS_AES_256_GCM_SHA384", 0x1302, A::caAES_256_GCM_SHA384},
    {"TLS_CHACHA20_POLY1305_SHA256", 0x1303, A::caCHACHA20_POLY1305_SHA256},
};

TEST(CipherSuites, CodePointsMatchTheIanaRegistry) {
  // The count includes caNone, which has no row here, hence the minus one.
  ASSERT_EQ(std::size(kIana), static_cast<size_t>(kCipherAlgorithmCount - 1));
  for (const auto& c : kIana) {
    SCOPED_TRACE(c.iana_name);
    EXPECT_EQ(TCipherSuites::CodeToCipherAlgorithm(c.code), c.expected);
    EXPECT_EQ(CipherSuiteInfo(c.expected).Code, c.code);
    EXPECT_EQ(CipherSuiteInfo(c.expected).Algorithm, c.expected);
    // The registry spelling parses wherever the rest of the name is spelt
    // as in the table (not DH_anon, DES_CBC, 3DES_EDE).
    const std::string iana = c.iana_name;
    // Searching for "DES" leaves out both DES_CBC and 3DES_EDE rows.
    // TLS_RSA_WITH_3DES_EDE_CBC_SHA, for one, is skipped here and stands among the names that must
    // be refused in the Names test.
    if (iana.find("anon") == std::string::npos && iana.find("DES") == std::string::npos) {
      EXPECT_EQ(TCipherSuites::NameToCipherAlgorithm(iana), c.expected);
    }
  }
  // A code without a suite must give caNone instead of throwing, unlike CodeToECName, which throws
  // for an unknown curve.
  EXPECT_EQ(TCipherSuites::CodeToCipherAlgorithm(0x0000), A::caNone);
  EXPECT_EQ(TCipherSuites::CodeToCipherAlgorithm(0xFFFF), A::caNone);
}

TEST(CipherSuites, RowsDescribeTheirCiphers) {
  // Starts at 1 to pass over caNone, which has no protocols and would fail the checks below. The
  // cast needs the enumerators to be numbered without gaps up to the count.
  for (int i = 1; i < kCipherAlgorithmCount; ++i) {
    const TCipherSuiteInfo& row = CipherSuiteInfo(static_cast<A>(i));
    SCOPED_TRACE(row.Name);
    // Has to be an ASSERT: the next statement calls through this pointer, so the test must stop
    // here if it is null.
    ASSERT_NE(row.CipherClass, nullptr);
    auto cipher = row.CipherClass()->Create();
    const TKeySizes& sizes = cipher->KeySizes();
    // KeySize is in bytes and the cipher is asked in bits, so a row with 16 is checked as 128.
    EXPECT_TRUE(sizes.IsValidBits(8LL * row.KeySize));
    const std::string name = row.Name;
    if (row.Mode == TCipherMode::cmCBC) {
      // A CBC IV is one cipher block long: 16 bytes for AES, 8 for DES and triple DES.
      EXPECT_EQ(row.IVSize, cipher->BlockSize());
    }
    if (row.Mode == TCipherMode::cmGCM) {
      // AES-GCM below TLS 1.3 takes a 4-byte salt, everything else 12 bytes.
      const bool salted =
          name.find("GCM") != std::string::npos && !row.Protocols.contains(P::spTls13);
      // ECDHE_RSA_AES_128_GCM_SHA256 has GCM in its name and no TLS 1.3, so 4 is expected; the
      // other 8 bytes of its nonce travel with each record. AES_128_GCM_SHA256 also has GCM in its
      // name but belongs to TLS 1.3, so 12 is expected.
      EXPECT_EQ(row.IVSize, salted ? 4 : 12);
    }
    EXPECT_FALSE(row.Protocols.empty());
    // Compared as two booleans, so it fails both for a TLS 1.3 suite with an older key exchange
    // and for an older suite marked keTls13. TLS 1.3 suites name no key exchange of their own.
    EXPECT_EQ(row.Protocols.contains(P::spTls13), row.KeyExchange == TScSuiteKeyExchange::keTls13);
    if (row.Mode == TCipherMode::cmGCM) {
      // Authenticated encryption suites came with TLS 1.2 and cannot be used in the record format
      // of 1.1.
      EXPECT_FALSE(row.Protocols.contains(P::spTls11));
    }
  }
  // The row for caNone can be looked up like any other, but it must not claim a protocol version.
  EXPECT_TRUE(CipherSuiteInfo(A::caNone).Protocols.empty());
}

TEST(CipherSuites, Names) {
  EXPECT_EQ(TCipherSuites::CipherAlgorithmToName(A::caECDHE_RSA_AES_256_GCM_SHA384),
            "ECDHE_RSA_AES_256_GCM_SHA384");
  EXPECT_EQ(TCipherSuites::CipherAlgorithmToName(A::caNone), "NONE");
  struct NameCase {
    const char* text;
    A expected;
  };
  // Accepted spellings: the table's own name, lower case, hyphens for underscores, and the
  // registry form with its TLS prefix and WITH. The third case combines all of these.
  const NameCase cases[] = {
      {"ECDHE_RSA_AES_128_GCM_SHA256", A::caECDHE_RSA_AES_128_GCM_SHA256},
      {"ecdhe-rsa-aes-128-gcm-sha256", A::caECDHE_RSA_AES_128_GCM_SHA256},
      {"tls-ecdhe-ecdsa-with-chacha20-poly1305-sha256", A::caECDHE_ECDSA_CHACHA20_POLY1305_SHA256},
      {"RSA_3DES_168_CBC_SHA", A::caRSA_3DES_168_CBC_SHA},
      {"TLS_AES_256_GCM_SHA384", A::caAES_256_GCM_SHA384},
      {"none", A::caNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TCipherSuites::NameToCipherAlgorithm(c.text), c.expected);
  }
  // The whole name has to match: "RSA" is only the beginning of known names, and
  // "AES_128_GCM_SHA2566" is a known name with one digit too many. The empty text must not pass
  // for caNone either.
  for (const char* bad : {"", "TLS_RSA_WITH_3DES_EDE_CBC_SHA", "AES_128_GCM_SHA2566", "RSA"}) {
    SCOPED_TRACE(bad);
    try {
      TCipherSuites::NameToCipherAlgorithm(bad);
      // Reached only when nothing was thrown. The try block is used instead of EXPECT_THROW
      // because the error code and the message are checked too.
      ADD_FAILURE() << "accepted";
    } catch (const EScError& e) {
      EXPECT_EQ(e.ErrorCode(), TScErrorCode::seInvalidCipherAlgorithm);
      EXPECT_STREQ(e.what(), "Invalid cipher algorithm");
    }
  }
}

TEST(CipherSuites, WriteCipherAlgorithmCode) {
  TBytes buffer(4, 0);
  // Position 2 of a four-byte buffer: the code fills the last two bytes, high octet first, and the
  // first two must stay zero.
  TCipherSuites::WriteCipherAlgorithmCode(A::caECDHE_ECDSA_AES_128_GCM_SHA256, buffer, 2);
  EXPECT_EQ(buffer, (TBytes{0, 0, 0xC0, 0x2B}));
  // A code takes two bytes. Position 3 of 4 leaves room for one, and position 5 already lies past
  // the end.
  EXPECT_THROW(TCipherSuites::WriteCipherAlgorithmCode(A::caNone, buffer, 3), EScError);
  EXPECT_THROW(TCipherSuites::WriteCipherAlgorithmCode(A::caNone, buffer, 5), EScError);
}

TEST(CipherSuites, SignatureSchemesAndCurves) {
  using S = TScSSLSignatureScheme;
  // RFC 8446 section 4.2.3.
  const std::pair<S, uint16_t> schemes[] = {
      {S::ssRSA_PKCS1_SHA256, 0x0401},
      {S::ssRSA_PKCS1_SHA384, 0x0501},
      {S::ssRSA_PKCS1_SHA512, 0x0601},
      {S::ssECDSA_SECP256r1_SHA256, 0x0403},
      {S::ssECDSA_SECP384r1_SHA384, 0x0503},
      {S::ssECDSA_SECP521r1_SHA512, 0x0603},
      {S::ssRSA_PSS_RSAE_SHA256, 0x0804},
      {S::ssRSA_PSS_RSAE_SHA384, 0x0805},
      {S::ssRSA_PSS_RSAE_SHA512, 0x0806},
      {S::ssRSA_PSS_PSS_SHA256, 0x0809},
      {S::ssRSA_PSS_PSS_SHA384, 0x080A},
      {S::ssRSA_PSS_PSS_SHA512, 0x080B},
      {S::ssEd25519, 0x0807},
      {S::ssRSA_PKCS1_SHA1, 0x0201},
      {S::ssECDSA_SHA1, 0x0203},
  };
  for (auto [scheme, code] : schemes) {
    EXPECT_EQ(TCipherSuites::CodeToSignatureScheme(code), scheme) << code;
    EXPECT_EQ(TCipherSuites::SignatureSchemeToCode(scheme), code);
  }
  // 0x0808 is a registered scheme (Ed448) that lies between the known 0x0807 and 0x0809, so a
  // look-up by range instead of by exact value would show here.
  EXPECT_EQ(TCipherSuites::CodeToSignatureScheme(0x0808), kUnknownSignatureScheme);

  // RFC 8422 section 5.1.1 and RFC 7748 / RFC 8446 (x25519).
  const std::pair<TScECName, uint16_t> curves[] = {
      {TScECName::sect163k1, 1},  {TScECName::sect163r1, 2},  {TScECName::sect163r2, 3},
      {TScECName::sect193r1, 4},  {TScECName::sect193r2, 5},  {TScECName::sect233k1, 6},
      {TScECName::sect233r1, 7},  {TScECName::sect239k1, 8},  {TScECName::sect283k1, 9},
      {TScECName::sect283r1, 10}, {TScECName::sect409k1, 11}, {TScECName::sect409r1, 12},
      {TScECName::sect571k1, 13}, {TScECName::sect571r1, 14}, {TScECName::secp160k1, 15},
      {TScECName::secp160r1, 16}, {TScECName::secp160r2, 17}, {TScECName::secp192k1, 18},
      {TScECName::secp192r1, 19}, {TScECName::secp224k1, 20}, {TScECName::secp224r1, 21},
      {TScECName::secp256k1, 22}, {TScECName::secp256r1, 23}, {TScECName::secp384r1, 24},
      {TScECName::secp521r1, 25}, {TScECName::x25519, 29},
  };
  for (auto [curve, code] : curves) {
    EXPECT_EQ(TCipherSuites::CodeToECName(code), curve) << code;
    EXPECT_EQ(TCipherSuites::ECNameToCode(curve), code);
  }
  // The values next to the known ones: 0 lies below the first curve, 26 follows secp521r1 and 30
  // follows x25519. 256 no longer fits in one octet.
  for (uint16_t bad : {0, 26, 30, 256}) {
    try {
      TCipherSuites::CodeToECName(bad);
      ADD_FAILURE() << bad;
    } catch (const EScError& e) {
      EXPECT_EQ(e.ErrorCode(), TScErrorCode::seInvalidEllipticCurveName);
    }
  }
  // The OID is dotted text. These two are the standard identifiers of P-256 and P-384, one tried
  // in each direction.
  EXPECT_EQ(TCipherSuites::OIdToECName("1.2.840.10045.3.1.7"), TScECName::secp256r1);
  EXPECT_EQ(TCipherSuites::ECNameToOId(TScECName::secp384r1), "1.3.132.0.34");
  // SSH names are read without regard to case but written in lower case.
  EXPECT_EQ(TCipherSuites::SSHNameToECName("NISTP521"), TScECName::secp521r1);
  EXPECT_EQ(TCipherSuites::ECNameToSSHName(TScECName::secp256r1), "nistp256");
  EXPECT_THROW(TCipherSuites::OIdToECName("1.2.3"), EScError);
}

TEST(CipherSuites, DefaultList) {
  const auto full = TScSSLCipherSuites::DefaultCipherSuites(false);
  const auto short_list = TScSSLCipherSuites::DefaultCipherSuites(true);
  ASSERT_EQ(full.size(), 33u);
  // Both sizes are asserted before the comparison below, which reads 11 entries from each list and
  // relies on the full one being at least that long.
  ASSERT_EQ(short_list.size(), 11u);
  // The short list must be the first 11 entries of the full one, in the same order, so a suite
  // inserted near the front of one belongs in the other as well.
  EXPECT_TRUE(std::equal(short_list.begin(), short_list.end(), full.begin()));
  EXPECT_EQ(full.front(), A::caAES_256_GCM_SHA384);
  EXPECT_EQ(full.back(), A::caRSA_3DES_168_CBC_SHA);
  for (A a : full) {
    const std::string name = TCipherSuites::CipherAlgorithmToName(a);
    EXPECT_EQ(name.find("RC4"), std::string::npos);
    EXPECT_EQ(name.find("MD5"), std::string::npos);
    EXPECT_EQ(name.find("ANON"), std::string::npos);
    // Looks for DES_56 and not plain DES, because triple DES is still allowed: it is the last
    // entry of the full list.
    EXPECT_EQ(name.find("DES_56"), std::string::npos);
    // Every default suite can be offered with TLS 1.0 to 1.3.
    const TScSSLProtocols versions = CipherSuiteInfo(a).Protocols;
    EXPECT_TRUE(versions.contains(P::spTls1) || versions.contains(P::spTls12) ||
                versions.contains(P::spTls13));
  }

  TScSSLCipherSuites suites;
  suites.FillDefault(false);
  EXPECT_TRUE(TScSSLCipherSuites::IsDefaultCipherSuites(suites, false));
  EXPECT_FALSE(TScSSLCipherSuites::IsDefaultCipherSuites(suites, true));
  // Same suites, two swapped: no longer the default.
  suites.Items(0)->SetCipherAlgorithm(A::caAES_128_GCM_SHA256);
  // The default starts with AES_256_GCM_SHA384; after these two calls it stands second. The set of
  // suites is unchanged, so only a comparison that respects order can tell the difference.
  suites.Items(1)->SetCipherAlgorithm(A::caAES_256_GCM_SHA384);
  EXPECT_FALSE(TScSSLCipherSuites::IsDefaultCipherSuites(suites, false));
  suites.Clear();
  // Adding the suites one by one must count as the default again: the answer depends on the
  // contents, not on whether FillDefault was called.
  for (A a : full) suites.AddSuite(a);
  EXPECT_TRUE(TScSSLCipherSuites::IsDefaultCipherSuites(suites, false));
}

TEST(CipherSuites, CollectionItemText) {
  TScSSLCipherSuites suites;
  int changes = 0;
  suites.OnChanged = [&](TScCollection&) { ++changes; };
  TScSSLCipherSuiteItem* item = suites.Add();
  // Blanks, tabs and line ends around the name are ignored, and the TLS prefix is gone when the
  // text is read back.
  item->SetAsString("  \tTLS_CHACHA20_POLY1305_SHA256\r\n");
  EXPECT_EQ(item->CipherAlgorithm(), A::caCHACHA20_POLY1305_SHA256);
  EXPECT_EQ(item->GetAsString(), "CHACHA20_POLY1305_SHA256");
  // Adding the item and setting its text must each report a change. A lower bound is used, so
  // further notifications do not fail the test.
  EXPECT_GE(changes, 2);
  // The first item is used again after this call, so pointers returned by Add must stay valid
  // while the collection grows. The collection also accepts the same suite twice.
  TScSSLCipherSuiteItem* copy = suites.Add();
  copy->Assign(*item);
  EXPECT_EQ(suites.GetCipherSuites(),
            (std::vector<A>{A::caCHACHA20_POLY1305_SHA256, A::caCHACHA20_POLY1305_SHA256}));
  EXPECT_THROW(item->SetAsString("bogus"), EScError);
  // A refused text must leave the earlier algorithm in place, so the name has to be parsed before
  // anything is stored.
  EXPECT_EQ(item->CipherAlgorithm(), A::caCHACHA20_POLY1305_SHA256);
}

// The IVs are zeroed in their own storage (the destructor wipes through
// WipeIVs), and the object frees its ciphers (ASan reports a leak).
TEST(CipherSuites, KeyMaterialWipesItsIVs) {
  auto suite = std::make_unique<TCipherSuite>();
  suite->WriteIV = {1, 2, 3, 4};
  suite->ReadIV = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  suite->WriteCipher = TCipher_Rijndael::Class()->Create();
  suite->ReadCipher = TCipher_Chacha20Poly1305::Class()->Create();
  // The addresses are kept to compare after the wipe: had WipeIVs put new vectors in place, the
  // old bytes could remain in freed memory.
  const uint8_t* writeBytes = suite->WriteIV.data();
  const uint8_t* readBytes = suite->ReadIV.data();
  suite->WipeIVs();
  EXPECT_EQ(suite->WriteIV.data(), writeBytes);
  EXPECT_EQ(suite->ReadIV.data(), readBytes);
  // Length and contents are both checked, since merely clearing the vector would keep its address
  // but leave the old bytes unwritten.
  EXPECT_EQ(suite->WriteIV, TBytes(4, 0));
  EXPECT_EQ(suite->ReadIV, TBytes(12, 0));
  suite.reset();
}

}  // namespace
}  // namespace orvelle
