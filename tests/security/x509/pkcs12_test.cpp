// The certificates of PKCS #12 files: files that `openssl pkcs12 -export`
// writes (data/make_pkcs12.sh) under each scheme it offers, and files built
// here part by part for what openssl does not write: the no-password MAC, a
// PBES2 key from PBKDF2's default function, and damaged, hostile and
// unsupported files, each of which must give its clear error.

#include "security/x509/pkcs12.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/asn1/asn1_conversions.h"
#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/support/x509_test_support.h"

// The helpers have a namespace of their own: the test programs compile
// several files to a unit, and the names of these DER builders are common.
namespace orvelle::pkcs12_test {
namespace {

using asn1_test::Cat;
using asn1_test::Hex;
using asn1_test::Tlv;
using E = TScErrorCode;
using x509_test::Oid;
using x509_test::ReadFileBytes;
using x509_test::RunCommand;
using x509_test::TempDir;

// The static local calls the script helper once per process, however many tests ask. An empty
// result means there are no files to read, and REQUIRE_P12_FILES turns that into a skip.
const std::string& P12Dir() {
  static const std::string dir = security_test::MadeOncePerBuild(
      std::string(ORVELLE_SOURCE_DIR) + "/tests/security/x509/data/make_pkcs12.sh", "x509-pkcs12");
  return dir;
}

// Takes the name without its extension. Call it after REQUIRE_P12_FILES: with an empty directory
// the path would become "/default.p12", at the root of the file system.
TBytes P12File(std::string_view name) {
  return ReadFileBytes(P12Dir() + "/" + std::string(name) + ".p12");
}

// leaf, inter and root, as every file of the script holds them.
std::vector<TBytes> Chain() {
  std::vector<TBytes> chain;
  for (const char* name : {"leaf", "inter", "root"}) {
    chain.push_back(security_test::FirstPemCertificate(P12Dir() + "/" + name + ".pem"));
  }
  return chain;
}

// Paired by index with Chain(), so the two must keep the same order and length.
const std::vector<std::string> kChainNames = {"Leaf", "Intermediate CA", "Root CA"};

// A null pointer and "" are different passwords here: null gives None(), "" gives the empty text.
// The tables below rely on this to try both against one file.
TPKCS12Password Password(const char* text) {
  return text == nullptr ? TPKCS12Password::None() : TPKCS12Password::FromUtf8(text);
}

// The code and message of the EScError the read raises; nullopt when it
// returns.
struct TFailure {
  E Code;
  std::string Message;
};
// Catches EScError alone. An exception of another type leaves the function and fails the test, so
// a case cannot pass because of some unrelated error.
std::optional<TFailure> FailureOf(const TBytes& data, const TPKCS12Password& password) {
  try {
    ReadPKCS12Certificates(data, password);
  } catch (const EScError& e) {
    return TFailure{e.ErrorCode(), e.Message()};
  }
  return std::nullopt;
}

// GTEST_SKIP returns from the function it stands in, so the macro has to be used directly in a
// test's body. In a helper it would end the helper and let the test run on.
#define REQUIRE_P12_FILES() \
  if (P12Dir().empty()) GTEST_SKIP() << "openssl is missing"

// ---- Files of openssl

struct FileCase {
  // The name P12File takes, without directory or extension.
  const char* file;
  const char* password;  // nullptr: no password
};

// "plain" stands here twice because it must read the same with no password and with any text at
// all. The password of "unicode" has characters of two, three and four UTF-8 octets. The last,
// U+1D11E, lies beyond the BMP and becomes the surrogate pair D834 DD1E in UTF-16, so a conversion
// that handles single units alone fails on this row.
const FileCase kOpenSslFiles[] = {
    {"default", "secret"},
    {"legacy", "secret"},
    {"empty", ""},
    {"empty_legacy", ""},
    {"nomac", "secret"},
    {"nomac_legacy", "secret"},
    {"plain", nullptr},
    {"plain", "anything"},
    {"cert_PBE-SHA1-3DES", "secret"},
    {"cert_PBE-SHA1-2DES", "secret"},
    {"cert_PBE-SHA1-RC2-128", "secret"},
    {"cert_PBE-SHA1-RC4-128", "secret"},
    {"cert_PBE-SHA1-RC4-40", "secret"},
    {"cert_AES-128-CBC", "secret"},
    {"cert_AES-192-CBC", "secret"},
    {"cert_DES-EDE3-CBC", "secret"},
    {"mac_sha1", "secret"},
    {"mac_sha224", "secret"},
    {"mac_sha384", "secret"},
    {"mac_sha512", "secret"},
    {"noiter", "secret"},
    {"unicode", "pässwörd€𝄞"},
    {"certsonly", "secret"},
    {"certsonly_nomac", "secret"},
};

// Every file holds the same three certificates, so one expected chain serves the whole table. The
// comparison by index checks the order as well as the content.
TEST(PKCS12Reader, OpenSslFilesGiveTheChainInFileOrder) {
  REQUIRE_P12_FILES();
  const std::vector<TBytes> chain = Chain();
  for (const auto& c : kOpenSslFiles) {
    SCOPED_TRACE(std::string(c.file) + " / " + (c.password ? c.password : "no password"));
    // Declared outside the assertion because ASSERT_NO_THROW runs its statement in a block of its
    // own, and the result is needed after it.
    std::vector<TPKCS12Certificate> certificates;
    ASSERT_NO_THROW(certificates = ReadPKCS12Certificates(P12File(c.file), Password(c.password)));
    // Has to be an ASSERT: the loop below indexes the result by the chain's size, and a shorter
    // result would be read past its end.
    ASSERT_EQ(certificates.size(), chain.size());
    for (size_t i = 0; i < chain.size(); ++i) {
      EXPECT_EQ(certificates[i].Der, chain[i]) << i;
      EXPECT_EQ(certificates[i].FriendlyName, kChainNames[i]) << i;
    }
  }
}

// A file with no certificate in it is a successful read with an empty result, not an error.
TEST(PKCS12Reader, KeyAloneGivesNoCertificate) {
  REQUIRE_P12_FILES();
  EXPECT_TRUE(
      ReadPKCS12Certificates(P12File("keyonly"), TPKCS12Password::FromUtf8("secret")).empty());
}

// Besides plainly wrong texts, the rows cover near misses: another letter case ("Secret"), the
// empty password against none in both directions, and a text that differs only in its last
// character. That last row fails if the reader silently drops what it cannot put in one UTF-16
// unit, since both passwords would then be equal.
const FileCase kWrongPasswords[] = {
    {"default", "wrong"},     {"default", ""},
    {"default", nullptr},     {"legacy", "Secret"},
    {"legacy", ""},           {"empty", nullptr},
    {"empty", "secret"},      {"empty_legacy", nullptr},
    {"nomac", "wrong"},       {"nomac_legacy", "wrong"},
    {"unicode", "pässwörd€"},  // the character beyond the BMP left out
};

// The message names both causes because a MAC or a padding that does not fit looks the same for a
// wrong password and for changed data. The "nomac" rows must give the same code and text as the
// files with a MAC, though there the failure can show only in the decryption.
TEST(PKCS12Reader, WrongPasswordIsSaid) {
  REQUIRE_P12_FILES();
  for (const auto& c : kWrongPasswords) {
    SCOPED_TRACE(std::string(c.file) + " / " + (c.password ? c.password : "no password"));
    const auto failure = FailureOf(P12File(c.file), Password(c.password));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Code, E::sePasswordNotSpecified);
    EXPECT_EQ(failure->Message, "Wrong PKCS #12 password, or the file was changed");
  }
}

// The octets of the authenticated safe's data content.
TBytes SafeOf(const TBytes& pfx) {
  // Returns the content without the OCTET STRING's own tag and length, which is exactly the range
  // a PKCS #12 MAC is computed over. The check is an EXPECT because gtest's ASSERT macros need a
  // function that returns void.
  TScASN1Compiler asn1;
  EXPECT_TRUE(asn1.Decode(TScASN1Description::asn1_PFX_DESC, pfx));
  return asn1.GetLexem("Content")->GetChoiceValue()->GetAsBytes();
}

// An element's position in the file: its first octet, and its first
// content octet.
struct Place {
  size_t start;
  size_t content;
};
// Finds the element by decoding, so the tests need no fixed offsets into files whose sizes can
// vary. For an element at offset 4 with a header of 4 octets, the content begins at 8, and octet 7
// is the last one of its length field.
Place PlaceOf(const TBytes& pfx, const char* name) {
  TScASN1Compiler asn1;
  EXPECT_TRUE(asn1.Decode(TScASN1Description::asn1_PFX_DESC, pfx));
  const TScLexemInfo* e = asn1.GetLexem(name)->GetChoiceValue();
  return {static_cast<size_t>(e->Data.Offset),
          static_cast<size_t>(e->Data.Offset + e->Data.HeaderSize)};
}

// Drops separators and line ends, so "0A:1B" and a newline become "0A1B". Letters a to f of any
// other text would be kept too, which is why the callers check the exit status and the number of
// digits.
std::string HexOf(const std::string& openSslOutput) {
  std::string hex;
  for (char ch : openSslOutput) {
    // The cast is needed because isxdigit is undefined for a negative char.
    if (std::isxdigit(static_cast<unsigned char>(ch))) hex += ch;
  }
  return hex;
}

// ---- DER of the parts, for files openssl does not write

TBytes Int(int64_t value) {
  // Covers the int64_t range. A case that needs a wider or oddly encoded INTEGER writes its
  // content octets with Tlv(0x02, ...) instead.
  return Tlv(0x02, TScASN1Writer::FromInteger(value));
}
TBytes Octets(const TBytes& content) {
  return Tlv(0x04, content);
}
// 0xA0 is the context class, constructed, number 0: a wrapper around a whole inner element, which
// keeps its own tag.
TBytes Explicit0(const TBytes& inner) {
  return Tlv(0xA0, inner);
}
// Without parameters the field is left out altogether, which in DER is not the same as NULL. A
// caller that wants NULL passes Tlv(0x05, {}).
TBytes AlgId(std::string_view oid, const TBytes& parameters = {}) {
  return Tlv(0x30, Cat({Oid(oid), parameters}));
}
TBytes BmpString(std::u16string_view text) {
  // Each UTF-16 unit goes out high octet first. A character beyond the BMP takes two units:
  // U+1D11E gives D8 34 DD 1E.
  TBytes out;
  for (char16_t unit : text) {
    out.push_back(static_cast<uint8_t>(unit >> 8));
    out.push_back(static_cast<uint8_t>(unit));
  }
  return Tlv(0x1E, out);
}

constexpr const char* kData = "1.2.840.113549.1.7.1";
constexpr const char* kEncryptedData = "1.2.840.113549.1.7.6";
constexpr const char* kCertBag = "1.2.840.113549.1.12.10.1.3";
constexpr const char* kKeyBag = "1.2.840.113549.1.12.10.1.1";
constexpr const char* kSafeContentsBag = "1.2.840.113549.1.12.10.1.6";
constexpr const char* kX509 = "1.2.840.113549.1.9.22.1";
constexpr const char* kFriendlyName = "1.2.840.113549.1.9.20";
constexpr const char* kSha256 = "2.16.840.1.101.3.4.2.1";
constexpr const char* kPBES2 = "1.2.840.113549.1.5.13";
constexpr const char* kPBKDF2 = "1.2.840.113549.1.5.12";
constexpr const char* kAes128 = "2.16.840.1.101.3.4.1.2";
constexpr const char* kAes256 = "2.16.840.1.101.3.4.1.42";
// SHA-1 with three-key triple DES in PKCS #12's own password scheme. Its parameters are a SEQUENCE
// of salt and iteration count, with no IV, since the IV is derived from the password too.
constexpr const char* k3DesPbe = "1.2.840.113549.1.12.1.3";

// The value comes already encoded and is wrapped in [0] here. Empty attributes add no octets, so
// the optional SET is absent rather than empty.
TBytes Bag(std::string_view type, const TBytes& value, const TBytes& attributes = {}) {
  return Tlv(0x30, Cat({Oid(type), Explicit0(value), attributes}));
}
// Takes the name as a whole element, not as text, so that a case can give it as a BMPString, a
// UTF8String, or an INTEGER that the reader must refuse.
TBytes Attributes(const TBytes& friendlyName) {
  return Tlv(0x31, Tlv(0x30, Cat({Oid(kFriendlyName), Tlv(0x31, friendlyName)})));
}
// The certificate ends up three layers down: its octets in an OCTET STRING, that in [0], and that
// in a SEQUENCE after the certificate type. It is never parsed here, so any octets will do.
TBytes CertBag(const TBytes& der, const TBytes& attributes = {}) {
  return Bag(kCertBag, Tlv(0x30, Cat({Oid(kX509), Explicit0(Octets(der))})), attributes);
}
// Encodes the same way as SafeOfInfos, but its elements are bags, while those of SafeOfInfos are
// content infos. Mixing the two up gives valid DER with the wrong meaning.
TBytes SafeContents(std::initializer_list<TBytes> bags) {
  return Tlv(0x30, Cat(bags));
}
TBytes ContentInfo(std::string_view type, const TBytes& content) {
  return Tlv(0x30, Cat({Oid(type), Explicit0(content)}));
}
// The contents are DER inside an OCTET STRING. The same form serves at two levels: Pfx uses it for
// the whole authenticated safe, the cases for one set of bags within it.
TBytes DataInfo(const TBytes& safeContents) {
  return ContentInfo(kData, Octets(safeContents));
}
TBytes EncryptedInfo(const TBytes& algorithm, const TBytes& ciphertext) {
  // The tag 0x80 is an implicit [0]: it replaces the OCTET STRING's tag, so the ciphertext follows
  // directly. An Explicit0 around Octets would be a different structure.
  return ContentInfo(
      kEncryptedData,
      Tlv(0x30, Cat({Int(0), Tlv(0x30, Cat({Oid(kData), algorithm, Tlv(0x80, ciphertext)}))})));
}
// The iterations come as an encoded element, not a number, so that a case can pass a negative
// count or one that no int64_t holds. The digest algorithm always gets NULL parameters.
TBytes MacData(std::string_view digest, const TBytes& mac, const TBytes& salt,
               const TBytes& iterations) {
  return Tlv(0x30, Cat({Tlv(0x30, Cat({AlgId(digest, Tlv(0x05, {})), Octets(mac)})), Octets(salt),
                        iterations}));
}
// With macData empty the file has no MAC at all, so nothing checks the password before the
// contents are read. Most of the built cases use this form.
TBytes Pfx(const TBytes& safe, const TBytes& macData = {}, int64_t version = 3) {
  return Tlv(0x30, Cat({Int(version), DataInfo(safe), macData}));
}
TBytes SafeOfInfos(std::initializer_list<TBytes> infos) {
  return Tlv(0x30, Cat(infos));
}
TBytes Pbes2(const TBytes& kdf, const TBytes& scheme) {
  return AlgId(kPBES2, Tlv(0x30, Cat({kdf, scheme})));
}
// The rest is appended after the iteration count as it is: a key length, a pseudorandom function,
// or nothing, in which case both fields are absent and take their defaults.
TBytes Pbkdf2(const TBytes& salt, int64_t iterations, const TBytes& rest = {}) {
  return AlgId(kPBKDF2, Tlv(0x30, Cat({Octets(salt), Int(iterations), rest})));
}

// The openssl commands below spell out this salt again as hexsalt, and kIV16 as -iv. A change here
// must be made there too, or the keys and ciphertexts no longer match the files built around them.
const TBytes kSalt = Hex("01 02 03 04 05 06 07 08");
const TBytes kIV16 = Hex("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
// 32 octets are two blocks of AES and four of triple DES, so the length check passes and a case
// using it is refused for the reason it is about.
const TBytes kSomeCiphertext(32, 0x5A);

// A stand-in for a certificate where the reader only passes it on.
const TBytes kCertA = Tlv(0x30, Hex("01 02 03"));
const TBytes kCertB = Tlv(0x30, Hex("04 05"));
const TBytes kCertC = Tlv(0x30, Hex("06"));

// ---- The storage's two tries: the empty password, then none

TEST(PKCS12Reader, EmptyPasswordAndNoPasswordDiffer) {
  REQUIRE_P12_FILES();
  // openssl writes the empty password as a BMPString's terminator.
  EXPECT_EQ(ReadPKCS12Certificates(P12File("empty"), TPKCS12Password::FromUtf8("")).size(), 3u);
  // The empty password gives the derivation the two octets 00 00, no password gives it none. The
  // MAC keys differ, so a file of one kind must refuse the other, and the storage has to try both.
  EXPECT_EQ(FailureOf(P12File("empty"), TPKCS12Password::None())->Code, E::sePasswordNotSpecified);

  // A MAC under no password at all (no octets into the derivation), made
  // with openssl's derivation and HMAC over the safe of a plain file.
  const TBytes safe = SafeOf(P12File("plain"));
  TempDir dir;
  {
    // The inner block closes the stream, and so writes the file out in full, before openssl reads
    // it.
    std::ofstream out(dir.File("safe"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(safe.data()),
              static_cast<std::streamsize>(safe.size()));
  }
  int status = 0;
  // In PKCS #12's derivation id 3 asks for a MAC key (1 is for a cipher key, 2 for an IV). The
  // salt and the 2048 iterations must equal those put into MacData below, or the MAC would not
  // verify.
  const std::string key = HexOf(
      RunCommand("openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt hexpass: -kdfopt "
                 "hexsalt:0102030405060708 -kdfopt iter:2048 -kdfopt id:3 PKCS12KDF 2>/dev/null",
                 &status));
  // Not every openssl offers this derivation, so its absence skips the test instead of failing it.
  // The 32 octets of the key make 64 hex digits.
  if (status != 0 || key.size() != 64) GTEST_SKIP() << "openssl kdf PKCS12KDF is missing";
  const std::string mac = HexOf(RunCommand("openssl mac -digest SHA256 -macopt hexkey:" + key +
                                               " -in " + dir.File("safe") + " HMAC 2>/dev/null",
                                           &status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(mac.size(), 64u);
  // Wraps the very octets the MAC was made over. Building the safe anew could encode it
  // differently and spoil the MAC.
  const TBytes file = Pfx(safe, MacData(kSha256, Hex(mac), kSalt, Int(2048)));
  EXPECT_EQ(ReadPKCS12Certificates(file, TPKCS12Password::None()).size(), 3u);
  // The opposite direction to the check above: a file made under no password must not open with
  // the empty one.
  EXPECT_EQ(FailureOf(file, TPKCS12Password::FromUtf8(""))->Code, E::sePasswordNotSpecified);
}

// PBES2 whose PBKDF2 names no function (so HMAC-SHA-1) and gives its key
// length: the key from openssl's PBKDF2, the contents encrypted by openssl.
TEST(PKCS12Reader, Pbkdf2DefaultFunction) {
  REQUIRE_P12_FILES();
  const TBytes leaf = Chain()[0];
  const TBytes contents = SafeContents({CertBag(leaf)});
  TempDir dir;
  {
    std::ofstream out(dir.File("contents"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(contents.data()),
              static_cast<std::streamsize>(contents.size()));
  }
  int status = 0;
  // The function is named to openssl as SHA1 while the built file names none, so the keys agree
  // only if the reader falls back to HMAC-SHA-1. 16 octets are an AES-128 key, 32 hex digits.
  const std::string key =
      HexOf(RunCommand("openssl kdf -keylen 16 -kdfopt digest:SHA1 -kdfopt pass:secret -kdfopt "
                       "hexsalt:0102030405060708 -kdfopt iter:3 PBKDF2 2>/dev/null",
                       &status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(key.size(), 32u);
  // With -K and -iv openssl uses the key as given and derives nothing itself. It pads the contents
  // to whole blocks by default, and the reader expects that padding.
  RunCommand("openssl enc -aes-128-cbc -K " + key + " -iv 00112233445566778899AABBCCDDEEFF -in " +
                 dir.File("contents") + " -out " + dir.File("encrypted") + " 2>/dev/null",
             &status);
  ASSERT_EQ(status, 0);
  const TBytes ciphertext = ReadFileBytes(dir.File("encrypted"));
  // The same ciphertext is read twice: with the key length left out, so that it follows from the
  // cipher, and with it given as 16, which agrees with AES-128.
  for (const TBytes& keyLength : {TBytes{}, Int(16)}) {
    const TBytes file = Pfx(SafeOfInfos({EncryptedInfo(
        Pbes2(Pbkdf2(kSalt, 3, keyLength), AlgId(kAes128, Octets(kIV16))), ciphertext)}));
    const auto certificates = ReadPKCS12Certificates(file, TPKCS12Password::FromUtf8("secret"));
    ASSERT_EQ(certificates.size(), 1u);
    EXPECT_EQ(certificates[0].Der, leaf);
    // These files have no MAC, so the wrong password can show only in what the decryption gives.
    EXPECT_EQ(FailureOf(file, TPKCS12Password::FromUtf8("Secret"))->Code,
              E::sePasswordNotSpecified);
  }
}

// ---- Damaged files

TEST(PKCS12Reader, DamagedFilesAreSaidBroken) {
  REQUIRE_P12_FILES();
  const TBytes file = P12File("default");
  struct Damage {
    std::string name;
    TBytes data;
    E code;
  };
  std::vector<Damage> damages;
  // The cuts run from a file with little more than its outer header to one that lacks just its
  // last octet. Each must be reported as broken, not as a wrong password.
  for (size_t size : {size_t{8}, size_t{100}, file.size() / 2, file.size() - 1}) {
    damages.push_back({"cut to " + std::to_string(size),
                       TBytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)),
                       E::sePKCS12DataBroken});
  }
  TBytes longer = file;
  longer.push_back(0);
  damages.push_back({"an octet after the file", longer, E::sePKCS12DataBroken});
  // A length one more or one less than the content it frames.
  for (const char* name : {"AuthSafe", "Data", "MacData", "Mac", "MacSalt"}) {
    for (int delta : {1, -1}) {
      TBytes changed = file;
      // The octet before the content is the lowest one of the length field: for a header 30 82 01
      // 2C it is 2C, which becomes 2D or 2B. The position is always taken from the intact file,
      // because a changed one may no longer decode.
      changed[PlaceOf(file, name).content - 1] =
          static_cast<uint8_t>(changed[PlaceOf(file, name).content - 1] + delta);
      damages.push_back(
          {std::string(name) + " length " + std::to_string(delta), changed, E::sePKCS12DataBroken});
    }
  }
  // The MAC catches any other change.
  TBytes mac = file;
  // The structure stays readable and only the MAC's value is off. That cannot be told from a wrong
  // password, hence the password code and not the one for broken data.
  mac[PlaceOf(file, "Digest").content] ^= 0x01;
  damages.push_back({"a MAC octet flipped", mac, E::sePasswordNotSpecified});
  TBytes inside = file;
  // The flip can land on a tag or a length inside the safe. Expecting the password code therefore
  // also fixes an order: the MAC is checked before the safe's contents are parsed.
  inside[PlaceOf(file, "Data").content + 200] ^= 0x80;
  damages.push_back({"an octet of the safe flipped", inside, E::sePasswordNotSpecified});
  // Without a MAC, the last block's padding does not read.
  TBytes ciphertext = P12File("certsonly_nomac");
  // With no MAC after it, the file's last octet belongs to the ciphertext. In CBC a change in the
  // last block garbles that whole block of plaintext, and the padding sits there.
  ciphertext.back() ^= 0x01;
  damages.push_back({"the last ciphertext octet flipped", ciphertext, E::sePasswordNotSpecified});

  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    const auto failure = FailureOf(d.data, TPKCS12Password::FromUtf8("secret"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Code, d.code) << failure->Message;
    if (d.code == E::sePKCS12DataBroken) {
      // A search from position 0 backwards can match only at the beginning, so this tests the
      // prefix and leaves the detail after it free.
      EXPECT_EQ(failure->Message.rfind("PKCS #12 data is broken: ", 0), 0u) << failure->Message;
    }
  }
}

// Needs no files of openssl, so it runs everywhere. The certificate is the telling input: it too
// is a DER SEQUENCE, so the outer tag alone must not be taken as the mark of a PKCS #12 file.
TEST(PKCS12Reader, OtherDataIsNotPKCS12) {
  const TBytes certificate = asn1_test::SampleCertificate();
  for (const TBytes& data : {TBytes{}, x509_test::Str("hello"), certificate,
                             x509_test::Str("-----BEGIN CERTIFICATE-----\nMIIB\n")}) {
    SCOPED_TRACE(asn1_test::ToHex(data));
    const auto failure = FailureOf(data, TPKCS12Password::FromUtf8(""));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Code, E::seWrongPKCS12Context);
    EXPECT_EQ(failure->Message, "Data is not a PKCS #12 file");
  }
  // A PFX's beginning with nothing after it is a PKCS #12 file cut short.
  EXPECT_EQ(FailureOf(Hex("30 03 02 01 03"), TPKCS12Password::None())->Code, E::sePKCS12DataBroken);
}

// ---- Files built part by part

struct BuiltCase {
  const char* name;
  TBytes file;
  std::vector<TBytes> certificates;
  // Paired by index with the certificates. An empty string is what a certificate without a
  // friendly name must give.
  std::vector<std::string> names;
};

// BER's form of an element whose length is not given: its content, then
// the end-of-contents octets.
TBytes Indefinite(uint8_t tag, const TBytes& content) {
  // The octet 0x80 in place of a length means indefinite: tag 0x30 around 02 01 03 gives 30 80 02
  // 01 03 00 00. BER allows this only for constructed tags, such as 0x30 and 0xA0.
  return Cat({TBytes{tag, 0x80}, content, TBytes{0, 0}});
}

// Each round wraps what there is in a bag and that bag in new safe contents, so depth counts the
// layers added around the innermost. Depth 0 returns it unchanged.
TBytes Nested(int depth, const TBytes& innermost) {
  TBytes contents = innermost;
  for (int i = 0; i < depth; ++i) contents = SafeContents({Bag(kSafeContentsBag, contents)});
  return contents;
}

TEST(PKCS12Reader, BuiltFilesGiveTheirCertificates) {
  const TBytes keyBag =
      Bag(kKeyBag, Tlv(0x30, Cat({Int(0), AlgId("1.2.840.10045.2.1"), Octets(Hex("30 00"))})));
  // Differs from an X.509 certificate bag in the certificate type inside, not in the bag's type,
  // so the reader must look one layer deeper to pass it over.
  const TBytes sdsiBag =
      Bag(kCertBag, Tlv(0x30, Cat({Oid("1.2.840.113549.1.9.22.2"), Explicit0(Tlv(0x16, {}))})));
  // None of these files is encrypted or has a MAC, so no password is needed. The nesting case sits
  // exactly at the limit, and its counterpart one layer deeper is in the refused table. The
  // indefinite lengths are on the two outer SEQUENCEs alone, with the explicit tag between them
  // definite; the other way round is refused. The name with U+1D11E checks that a surrogate pair
  // is joined into one character of four UTF-8 octets.
  const BuiltCase cases[] = {
      {"no certificates", Pfx(SafeOfInfos({})), {}, {}},
      {"one in plain data",
       Pfx(SafeOfInfos({DataInfo(SafeContents({CertBag(kCertA)}))})),
       {kCertA},
       {""}},
      {"keys, SDSI certificates and unknown bags passed over",
       Pfx(SafeOfInfos({DataInfo(SafeContents(
           {keyBag, CertBag(kCertA), sdsiBag, Bag("1.2.3.4", Tlv(0x30, {})), CertBag(kCertB)}))})),
       {kCertA, kCertB},
       {"", ""}},
      {"nested bags in file order",
       Pfx(SafeOfInfos({DataInfo(
           SafeContents({CertBag(kCertA), Bag(kSafeContentsBag, SafeContents({CertBag(kCertB)})),
                         CertBag(kCertC)}))})),
       {kCertA, kCertB, kCertC},
       {"", "", ""}},
      {"nested as deep as allowed",
       Pfx(SafeOfInfos({DataInfo(Nested(kMaxPKCS12Nesting, SafeContents({CertBag(kCertA)})))})),
       {kCertA},
       {""}},
      {"friendly names beyond ASCII",
       Pfx(SafeOfInfos({DataInfo(
           SafeContents({CertBag(kCertA, Attributes(BmpString(u"Zürich \U0001D11E"))),
                         CertBag(kCertB, Attributes(Tlv(0x0C, x509_test::Str("utf-8 name"))))}))})),
       {kCertA, kCertB},
       {"Zürich 𝄞", "utf-8 name"}},
      {"indefinite lengths outside the explicit tags",
       Indefinite(0x30,
                  Cat({Int(3), Indefinite(0x30, Cat({Oid(kData),
                                                     Explicit0(Octets(SafeOfInfos({DataInfo(
                                                         SafeContents({CertBag(kCertA)}))})))}))})),
       {kCertA},
       {""}},
      {"several content infos",
       Pfx(SafeOfInfos(
           {DataInfo(SafeContents({CertBag(kCertA)})), DataInfo(SafeContents({CertBag(kCertB)}))})),
       {kCertA, kCertB},
       {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TPKCS12Certificate> certificates;
    ASSERT_NO_THROW(certificates = ReadPKCS12Certificates(c.file, TPKCS12Password::None()));
    ASSERT_EQ(certificates.size(), c.certificates.size());
    for (size_t i = 0; i < certificates.size(); ++i) {
      EXPECT_EQ(certificates[i].Der, c.certificates[i]);
      EXPECT_EQ(certificates[i].FriendlyName, c.names[i]);
    }
  }
}

struct RefusedCase {
  const char* name;
  TBytes file;
  E code;
  const char* message;  // nullptr: not compared
};

TEST(PKCS12Reader, BuiltFilesAreRefusedClearly) {
  // Reads well by itself, as the built files above show, so a case that wraps it is refused for
  // what was put around it.
  const TBytes oneCert = SafeOfInfos({DataInfo(SafeContents({CertBag(kCertA)}))});
  // The right length for SHA-256 but not a true MAC. If the reader got as far as comparing it, the
  // code would be the one for a wrong password, not the one the case expects.
  const TBytes sha256Mac(32, 0);
  // The second parameter goes to Pbkdf2 as its rest, after the iteration count. Left empty, it
  // means HMAC-SHA-1, whose 20 octets a block make the 32-octet key of AES-256 take two blocks.
  auto pbes2Aes256 = [](int64_t iterations, const TBytes& prf = {}) {
    return EncryptedInfo(Pbes2(Pbkdf2(kSalt, iterations, prf), AlgId(kAes256, Octets(kIV16))),
                         kSomeCiphertext);
  };
  // The limits are tested just past their edge, with a maximum of 2000000. Triple DES: 2000000 / 3
  // + 1 = 666667 iterations, times 3 blocks is 2000001. PBKDF2: 2000000 / 2 + 1 = 1000001, times 2
  // blocks is 2000002. Either count alone is well within the limit, so only the sum over the
  // blocks refuses it. A MAC count of nine octets exceeds int64_t and must still be reported as
  // too many, while the single octet FF is -1 and counts as broken data.
  const RefusedCase cases[] = {
      {"version 2", Pfx(oneCert, {}, 2), E::seUnsupportedKeyEncryption,
       "Not supported in a PKCS #12 file: version 2"},
      {"signed authenticated safe",
       Tlv(0x30, Cat({Int(3), ContentInfo("1.2.840.113549.1.7.2", Tlv(0x30, Int(1)))})),
       E::seUnsupportedKeyEncryption,
       "Not supported in a PKCS #12 file: signed data (the public-key integrity mode)"},
      {"enveloped content",
       Pfx(SafeOfInfos({ContentInfo("1.2.840.113549.1.7.3", Tlv(0x30, Int(0)))})),
       E::seUnsupportedKeyEncryption,
       "Not supported in a PKCS #12 file: enveloped data (the public-key privacy mode)"},
      {"digested content", Pfx(SafeOfInfos({ContentInfo("1.2.840.113549.1.7.5", Tlv(0x30, {}))})),
       E::seUnsupportedKeyEncryption, nullptr},
      {"PBMAC1", Pfx(oneCert, MacData("1.2.840.113549.1.5.14", sha256Mac, kSalt, Int(1))),
       E::seUnsupportedKeyEncryption, "Not supported in a PKCS #12 file: a PBMAC1 integrity check"},
      {"MD5 MAC", Pfx(oneCert, MacData("1.2.840.113549.2.5", Hex("00"), kSalt, Int(1))),
       E::seUnsupportedKeyEncryption, nullptr},
      {"MAC of the wrong length", Pfx(oneCert, MacData(kSha256, TBytes(20, 0), kSalt, Int(1))),
       E::sePKCS12DataBroken, "PKCS #12 data is broken: the MAC has 20 octets, not 32"},
      {"MAC iterations over the limit",
       Pfx(oneCert, MacData(kSha256, sha256Mac, kSalt, Int(kMaxPKCS12Iterations + 1))),
       E::seUnsupportedKeyEncryption,
       "Not supported in a PKCS #12 file: key derivations of more than 2000000 iterations"},
      {"MAC iterations far over the limit",
       Pfx(oneCert,
           MacData(kSha256, sha256Mac, kSalt, Tlv(0x02, Hex("7F FF FF FF FF FF FF FF FF")))),
       E::seUnsupportedKeyEncryption, nullptr},
      {"MAC iterations 0", Pfx(oneCert, MacData(kSha256, sha256Mac, kSalt, Int(0))),
       E::sePKCS12DataBroken, nullptr},
      {"MAC iterations negative",
       Pfx(oneCert, MacData(kSha256, sha256Mac, kSalt, Tlv(0x02, Hex("FF")))),
       E::sePKCS12DataBroken, "PKCS #12 data is broken: the MAC's iteration count is negative"},
      // Each derivation counts once per hash block it makes: triple DES under
      // SHA-1 takes two blocks of key and one of IV, AES-256 under
      // HMAC-SHA-1 two blocks.
      {"triple DES derivations over the limit together",
       Pfx(SafeOfInfos({EncryptedInfo(
           AlgId(k3DesPbe, Tlv(0x30, Cat({Octets(kSalt), Int(kMaxPKCS12Iterations / 3 + 1)}))),
           kSomeCiphertext)})),
       E::seUnsupportedKeyEncryption, nullptr},
      {"PBKDF2 blocks over the limit together",
       Pfx(SafeOfInfos({pbes2Aes256(kMaxPKCS12Iterations / 2 + 1)})), E::seUnsupportedKeyEncryption,
       nullptr},
      {"scrypt",
       Pfx(SafeOfInfos(
           {EncryptedInfo(Pbes2(AlgId("1.3.6.1.4.1.11591.4.11",
                                      Tlv(0x30, Cat({Octets(kSalt), Int(1024), Int(8), Int(1)}))),
                                AlgId(kAes256, Octets(kIV16))),
                          kSomeCiphertext)})),
       E::seUnsupportedKeyEncryption,
       "Not supported in a PKCS #12 file: the key derivation 1.3.6.1.4.1.11591.4.11"},
      {"PBKDF2 over HMAC-MD5",
       Pfx(SafeOfInfos({pbes2Aes256(1, AlgId("1.2.840.113549.2.6", Tlv(0x05, {})))})),
       E::seUnsupportedKeyEncryption, nullptr},
      {"PBKDF2 salt from another source",
       Pfx(SafeOfInfos(
           {EncryptedInfo(Pbes2(AlgId(kPBKDF2, Tlv(0x30, Cat({AlgId("1.2.3.4"), Int(1)}))),
                                AlgId(kAes256, Octets(kIV16))),
                          kSomeCiphertext)})),
       E::seUnsupportedKeyEncryption, nullptr},
      {"PBKDF2 key length not the cipher's",
       Pfx(SafeOfInfos({EncryptedInfo(
           Pbes2(Pbkdf2(kSalt, 1, Int(16)), AlgId(kAes256, Octets(kIV16))), kSomeCiphertext)})),
       E::sePKCS12DataBroken, nullptr},
      {"IV of 8 octets for AES",
       Pfx(SafeOfInfos({EncryptedInfo(Pbes2(Pbkdf2(kSalt, 1), AlgId(kAes256, Octets(TBytes(8, 0)))),
                                      kSomeCiphertext)})),
       E::sePKCS12DataBroken, nullptr},
      {"single DES in PBES2",
       Pfx(SafeOfInfos(
           {EncryptedInfo(Pbes2(Pbkdf2(kSalt, 1), AlgId("1.3.14.3.2.7", Octets(TBytes(8, 0)))),
                          kSomeCiphertext)})),
       E::seUnsupportedKeyEncryption,
       "Not supported in a PKCS #12 file: the encryption scheme 1.3.14.3.2.7"},
      {"PBES1 with MD5 and DES",
       Pfx(SafeOfInfos(
           {EncryptedInfo(AlgId("1.2.840.113549.1.5.3", Tlv(0x30, Cat({Octets(kSalt), Int(1)}))),
                          kSomeCiphertext)})),
       E::seUnsupportedKeyEncryption, nullptr},
      {"ciphertext not whole blocks",
       Pfx(SafeOfInfos(
           {EncryptedInfo(Pbes2(Pbkdf2(kSalt, 1), AlgId(kAes256, Octets(kIV16))), TBytes(15, 0))})),
       E::sePKCS12DataBroken,
       "PKCS #12 data is broken: encrypted data of 15 octets is not a whole number of blocks"},
      {"encryption parameters missing",
       Pfx(SafeOfInfos({EncryptedInfo(AlgId(k3DesPbe), kSomeCiphertext)})), E::sePKCS12DataBroken,
       nullptr},
      {"encrypted content missing",
       Pfx(SafeOfInfos({ContentInfo(
           kEncryptedData,
           Tlv(0x30,
               Cat({Int(0),
                    Tlv(0x30, Cat({Oid(kData), AlgId(k3DesPbe, Tlv(0x30, Cat({Octets(kSalt),
                                                                              Int(1)})))}))})))})),
       E::sePKCS12DataBroken, nullptr},
      {"encrypted data in an OCTET STRING",
       Pfx(SafeOfInfos({ContentInfo(kEncryptedData, Octets(Hex("30 00")))})), E::sePKCS12DataBroken,
       nullptr},
      {"data in a SEQUENCE", Pfx(SafeOfInfos({ContentInfo(kData, Tlv(0x30, Int(0)))})),
       E::sePKCS12DataBroken, nullptr},
      {"content missing", Pfx(SafeOfInfos({Tlv(0x30, Oid(kData))})), E::sePKCS12DataBroken,
       nullptr},
      {"bag value tagged [1]",
       Pfx(SafeOfInfos({DataInfo(SafeContents({Tlv(
           0x30, Cat({Oid(kCertBag),
                      Tlv(0xA1, Tlv(0x30, Cat({Oid(kX509), Explicit0(Octets(kCertA))})))}))}))})),
       E::sePKCS12DataBroken, nullptr},
      {"X.509 certificate as text",
       Pfx(SafeOfInfos({DataInfo(SafeContents({Bag(
           kCertBag, Tlv(0x30, Cat({Oid(kX509), Explicit0(Tlv(0x16, x509_test::Str("x")))})))}))})),
       E::sePKCS12DataBroken, nullptr},
      {"certificate bag with an octet more",
       Pfx(SafeOfInfos({DataInfo(SafeContents({Bag(
           kCertBag, Tlv(0x30, Cat({Oid(kX509), Explicit0(Octets(kCertA)), Hex("05 00")})))}))})),
       E::sePKCS12DataBroken, nullptr},
      {"friendly name not text",
       Pfx(SafeOfInfos({DataInfo(SafeContents({CertBag(kCertA, Attributes(Int(7)))}))})),
       E::sePKCS12DataBroken, "PKCS #12 data is broken: a friendly name is not text"},
      {"nested deeper than allowed",
       Pfx(SafeOfInfos({DataInfo(Nested(kMaxPKCS12Nesting + 1, SafeContents({CertBag(kCertA)})))})),
       E::sePKCS12DataBroken, "PKCS #12 data is broken: safe contents nested more than 8 deep"},
      {"indefinite length inside an explicit tag",
       Tlv(0x30, Cat({Int(3), Tlv(0x30, Cat({Oid(kData), Indefinite(0xA0, Octets(oneCert))}))})),
       E::sePKCS12DataBroken, nullptr},
      {"constructed OCTET STRING",
       Tlv(0x30,
           Cat({Int(3), Tlv(0x30, Cat({Oid(kData), Explicit0(Tlv(0x24, Octets(oneCert)))}))})),
       E::sePKCS12DataBroken, nullptr},
      {"object identifier that does not read",
       Pfx(SafeOfInfos({DataInfo(
           SafeContents({Tlv(0x30, Cat({Tlv(0x06, Hex("80 01")), Explicit0(Tlv(0x30, {}))}))}))})),
       E::sePKCS12DataBroken, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The password is never the reason for a refusal here. No expected code is
    // sePasswordNotSpecified, so each fault must be found before a MAC is compared or a padding
    // judged.
    const auto failure = FailureOf(c.file, TPKCS12Password::FromUtf8("secret"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Code, c.code) << failure->Message;
    if (c.message != nullptr) {
      EXPECT_EQ(failure->Message, c.message);
    }
  }
}

}  // namespace
}  // namespace orvelle::pkcs12_test
