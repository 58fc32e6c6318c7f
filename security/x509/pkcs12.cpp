/*
 * Opens a PKCS #12 container with a password and hands back the X.509 certificates found in it.
 * ReadPKCS12Certificates creates a TPKCS12Reader for one call; its Read walks the structure, and
 * nested parts go through ReadSafeContents and ReadBags, which call each other for bags inside
 * bags. The reader's methods share the password in two forms, one budget of key derivation work
 * that the MAC and the decryptions draw on, and the list that ReadCertBag fills. Work is charged
 * to the budget before a key is derived. Failures leave as EScError, sorted into damage,
 * unsupported features and a password that does not fit.
 */
#include "security/x509/pkcs12.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "security/crypto/cipher/des.h"
#include "security/crypto/cipher/rc2.h"
#include "security/crypto/cipher/rc4.h"
#include "security/crypto/cipher/symmetric_algorithm.h"
#include "security/crypto/hash/sha1.h"
#include "security/crypto/mac/hkdf.h"
#include "security/crypto/mac/password_kdf.h"
#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/constant_time.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/utf8.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/decode_limits.h"

// The file is read from the outside in, each part decoded exactly (DER, no
// octet left over) against its schema: the PFX, the authenticated safe in its
// data content, each ContentInfo's safe contents (decrypted first when it is
// encrypted data), and the value of each certificate bag. The MAC is checked
// before anything inside the authenticated safe is read.

namespace orvelle {

namespace {

using D = TScASN1Description;

// Identifiers are kept as dotted text, the form OidText returns, so content, bag and algorithm
// types are compared as plain strings.
constexpr std::string_view kOidData = "1.2.840.113549.1.7.1";
constexpr std::string_view kOidSignedData = "1.2.840.113549.1.7.2";
constexpr std::string_view kOidEnvelopedData = "1.2.840.113549.1.7.3";
constexpr std::string_view kOidEncryptedData = "1.2.840.113549.1.7.6";
constexpr std::string_view kOidPBES2 = "1.2.840.113549.1.5.13";
constexpr std::string_view kOidPBKDF2 = "1.2.840.113549.1.5.12";
constexpr std::string_view kOidPBMAC1 = "1.2.840.113549.1.5.14";
constexpr std::string_view kOidCertBag = "1.2.840.113549.1.12.10.1.3";
constexpr std::string_view kOidSafeContentsBag = "1.2.840.113549.1.12.10.1.6";
constexpr std::string_view kOidX509Certificate = "1.2.840.113549.1.9.22.1";
constexpr std::string_view kOidFriendlyName = "1.2.840.113549.1.9.20";

// The version of RFC 7292.
constexpr int64_t kPFXVersion = 3;
// The identifier octet of an explicit [0].
constexpr uint8_t kExplicitZero = 0xA0;

[[noreturn]] void RaiseBroken(const std::string& what) {
  RaiseScError(TScErrorCode::sePKCS12DataBroken, {what});
}
[[noreturn]] void RaiseUnsupported(const std::string& what) {
  RaiseScError(TScErrorCode::seUnsupportedKeyEncryption, {what});
}
// Carries no detail: a MAC mismatch, padding that does not hold and plain text that does not
// decode all end here, so the caller gets the same answer whichever check failed.
[[noreturn]] void RaiseWrongPassword() {
  RaiseScError(TScErrorCode::sePasswordNotSpecified);
}

// Decodes `der` as exactly one value of the description. False when it does
// not fit, its framing included (which the decoder raises).
bool DecodeExactly(TScASN1Compiler& asn1, D description, std::span<const uint8_t> der) {
  // Both settings must be in place before Decode runs: the first refuses leftover octets, the
  // second bounds how many elements an input can make the decoder build.
  asn1.SetReading(TScDERReading::drExact);
  asn1.SetMaxElements(kX509MaxElements);
  try {
    return asn1.Decode(description, der);
  } catch (const EScError& e) {
    // Just the format error becomes false. Any other error passes through, since callers read
    // false as damage or as a wrong password and would report the wrong cause.
    if (e.ErrorCode() != TScErrorCode::seWrongDataFormat) throw;
    return false;
  }
}

// For parts whose failure to decode means a damaged file. Freshly decrypted octets go to
// DecodeExactly directly instead, because there a failure points to the password.
void DecodePart(TScASN1Compiler& asn1, D description, std::span<const uint8_t> der,
                const char* what) {
  if (!DecodeExactly(asn1, description, der)) RaiseBroken(std::string(what) + " does not decode");
}

std::string OidText(const TScLexemInfo& e) {
  try {
    // A decoder error here is turned into the damaged-file error, so callers of OidText need no
    // handler of their own.
    return e.GetAsOIdText();
  } catch (const EScError&) {
    RaiseBroken("an object identifier does not read");
  }
}

// A non-negative INTEGER; values beyond 63 bits come back as INT64_MAX,
// which every bound below refuses.
int64_t CountOf(const TScLexemInfo& e, const char* what) {
  std::span<const uint8_t> content = e.GetContent();
  // The top bit of the first octet is the sign of a DER INTEGER, so it is tested before leading
  // zeros are dropped: 00 FF is 255, while FF alone is negative.
  if (content.empty() || (content[0] & 0x80) != 0) RaiseBroken(std::string(what) + " is negative");
  while (content.size() > 1 && content[0] == 0) content = content.subspan(1);
  // Checked before the shift loop, which would otherwise overflow. Eight octets fit as long as the
  // top bit is clear; 00 80 followed by seven more octets strips to eight with that bit set and is
  // reported as INT64_MAX.
  if (content.size() > 8 || (content.size() == 8 && (content[0] & 0x80) != 0)) return INT64_MAX;
  int64_t value = 0;
  // Big-endian: 03 E8 gives 3 * 256 + 232 = 1000.
  for (uint8_t b : content) value = (value << 8) | b;
  return value;
}

// What an explicit [0] holds: one whole element, for the next decode.
std::span<const uint8_t> ExplicitContent(const TScLexemInfo& e, const char* what) {
  // The size test guards the step backwards below: with a two-octet header the tag sits at
  // content.data() - 2. The span returned views the octets of the enclosing decode, which must
  // stay alive while the inner value is read.
  if (e.GetIsEmpty() || e.Data.HeaderSize < 1) RaiseBroken(std::string(what) + " is missing");
  std::span<const uint8_t> content = e.GetContent();
  // The header lies right before the content, in the same decoded octets.
  if (*(content.data() - e.Data.HeaderSize) != kExplicitZero) {
    RaiseBroken(std::string(what) + " is not tagged [0]");
  }
  return content;
}

// The digests of the MAC, and the identifiers of their HMAC as PBKDF2's
// function (RFC 8018 B.1).
struct THashUse {
  TScHashAlgorithm Hash;
  std::string_view HmacOid;
};
// Serves two lookups: MacDigest searches it by Hash, DecryptPBES2 by HmacOid. An entry added here
// is therefore accepted both as a MAC digest and as a PBKDF2 function.
constexpr THashUse kHashes[] = {
    {TScHashAlgorithm::haSHA1, "1.2.840.113549.2.7"},
    {TScHashAlgorithm::haSHA2_224, "1.2.840.113549.2.8"},
    {TScHashAlgorithm::haSHA2_256, "1.2.840.113549.2.9"},
    {TScHashAlgorithm::haSHA2_384, "1.2.840.113549.2.10"},
    {TScHashAlgorithm::haSHA2_512, "1.2.840.113549.2.11"},
};

// The MAC's digest, by its identifier; nullptr for the others (MD5 and
// older digests have no place in the PKCS #12 derivation here).
THashAlgorithmClass MacDigest(std::string_view oid) {
  TScHashAlgorithm hash;
  try {
    // An identifier the factory does not know and a known digest missing from kHashes give the
    // same nullptr, which VerifyMac reports as unsupported.
    hash = CipherFactory::OidToHashAlgorithm(oid);
  } catch (const EScError&) {
    return nullptr;
  }
  for (const auto& h : kHashes) {
    if (h.Hash == hash) return CipherFactory::GetHashClass(hash);
  }
  return nullptr;
}

// The password-based encryption schemes of RFC 7292 Appendix C: SHA-1 and
// the PKCS #12 derivation for the key and (for the block ciphers) the IV.
struct TPKCS12Scheme {
  std::string_view Oid;
  TSymmetricAlgorithmClass (*Class)();
  TCipherMode Mode;
  // Key and IV sizes are in octets: 16 is a 128-bit key, 5 a 40-bit one. An IVSize of 0 means that
  // no IV is derived or set.
  size_t KeySize;
  size_t IVSize;
};
constexpr TPKCS12Scheme kPKCS12Schemes[] = {
    {"1.2.840.113549.1.12.1.1", TCipher_RC4::Class, TCipherMode::cmECB, 16, 0},
    {"1.2.840.113549.1.12.1.2", TCipher_RC4::Class, TCipherMode::cmECB, 5, 0},
    {"1.2.840.113549.1.12.1.3", TCipher_3DES::Class, TCipherMode::cmCBC, 24, 8},
    {"1.2.840.113549.1.12.1.4", TCipher_3DES::Class, TCipherMode::cmCBC, 16, 8},
    {"1.2.840.113549.1.12.1.5", TCipher_RC2::Class, TCipherMode::cmCBC, 16, 8},
    {"1.2.840.113549.1.12.1.6", TCipher_RC2::Class, TCipherMode::cmCBC, 5, 8},
};

// Rounds up to whole hash blocks, the unit in which Spend is charged. For SHA-1's 20 octets, a
// 24-octet key takes (24 + 19) / 20 = 2 blocks, an 8-octet IV takes 1 and a size of 0 takes none.
size_t BlocksOf(size_t size, size_t blockSize) {
  return (size + blockSize - 1) / blockSize;
}

class TPKCS12Reader {
 public:
  explicit TPKCS12Reader(const TPKCS12Password& password)
      : password_(password), bmpPassword_(BmpPassword(password)) {}

  std::vector<TPKCS12Certificate> Read(std::span<const uint8_t> data) {
    TScASN1Compiler pfx;
    if (!DecodeExactly(pfx, D::asn1_PFX_DESC, data)) {
      // The decode failed, so the first octets decide the message: a recognisable PFX start means
      // damage, anything else means the data is another kind of file.
      if (StartsAsPFX(data)) RaiseBroken("the file is cut short, or its structure is damaged");
      RaiseScError(TScErrorCode::seWrongPKCS12Context);
    }
    const int64_t version = CountOf(*pfx.GetLexem("Version"), "the version");
    if (version != kPFXVersion) RaiseUnsupported("version " + std::to_string(version));

    TScLexemInfo& authSafe = *pfx.GetLexem("AuthSafe");
    const std::string type = OidText(*authSafe.FindLexem("ContentType"));
    if (type == kOidSignedData) RaiseUnsupported("signed data (the public-key integrity mode)");
    if (type != kOidData) RaiseUnsupported("an authenticated safe of type " + type);
    // This span is both what the MAC is computed over and what is decoded afterwards, so the
    // octets checked are the octets read.
    const std::span<const uint8_t> safe = DataContent(authSafe, "the authenticated safe");

    TScLexemInfo& macData = *pfx.GetLexem("MacData");
    // The MAC is optional. Without it the read goes on, and a wrong password shows up only when
    // something encrypted is decrypted.
    if (!macData.GetIsEmpty()) VerifyMac(macData, safe);

    TScASN1Compiler infos;
    DecodePart(infos, D::asn1_AUTH_SAFE_DESC_EX, safe, "the authenticated safe");
    TScLexemInfo& list = *infos.GetLexem("ContentInfos");
    // Taken in order, which keeps the certificates in file order. An error in any content info
    // ends the whole read, and certificates gathered before it are not returned.
    for (int i = 0; i < list.GetCount(); ++i) ReadContentInfo(*list.GetItem(i));
    // A member is not moved by a plain return, hence the explicit move. It leaves the list spent,
    // so a reader is good for one Read.
    return std::move(certificates_);
  }

 private:
  // The octets a ContentInfo of type data holds.
  static std::span<const uint8_t> DataContent(TScLexemInfo& info, const char* what) {
    TScLexemInfo& content = *info.FindLexem("Content");
    if (content.GetIsEmpty()) RaiseBroken(std::string(what) + " has no content");
    // The content is a choice between alternatives, and the name of the one that matched tells
    // which form the file used.
    const TScLexemInfo* data = content.GetChoiceValue();
    if (data->Name != "Data") RaiseBroken(std::string(what) + " does not hold an OCTET STRING");
    return data->GetContent();
  }

  void VerifyMac(TScLexemInfo& macData, std::span<const uint8_t> safe) {
    TScLexemInfo& mac = *macData.FindLexem("Mac");
    const std::string digestOid =
        OidText(*mac.FindLexem("DigestAlgorithm")->FindLexem("Algorithm"));
    if (digestOid == kOidPBMAC1) RaiseUnsupported("a PBMAC1 integrity check");
    const THashAlgorithmClass hash = MacDigest(digestOid);
    if (hash == nullptr) RaiseUnsupported("a MAC over the digest " + digestOid);
    const size_t size = static_cast<size_t>(hash->ClassHashSize);
    const std::span<const uint8_t> expected = mac.FindLexem("Digest")->GetContent();
    // Tested before the key is derived, so a MAC of the wrong length costs no iterations, and
    // before the comparison, which takes one size for both sides.
    if (expected.size() != size) {
      RaiseBroken("the MAC has " + std::to_string(expected.size()) + " octets, not " +
                  std::to_string(size));
    }
    const TScLexemInfo& count = *macData.FindLexem("Iterations");
    // The count may be left out of the file, and then stands for 1.
    const int64_t iterations = count.GetIsEmpty() ? 1 : CountOf(count, "the MAC's iteration count");
    // The MAC key is as long as the digest, so deriving it takes one hash block.
    Spend(iterations, 1);
    const TSecureBytes key =
        PKCS12DeriveKey(hash, bmpPassword_, macData.FindLexem("MacSalt")->GetContent(), iterations,
                        TPKCS12KeyPurpose::kpMAC, size);
    TSecureBytes computed(size);
    MakeHMAC(hash, key)->TransformFinalInto(safe.data(), safe.size(), computed.data());
    if (CompareBytesConstantTime(computed, expected, size) != 0) RaiseWrongPassword();
  }

  void ReadContentInfo(TScLexemInfo& info) {
    const std::string type = OidText(*info.FindLexem("ContentType"));
    if (type == kOidData) {
      // Nesting is counted from 0 for each content info, here and in ReadEncryptedData, and grows
      // by one with each safe contents bag entered.
      ReadSafeContents(DataContent(info, "a data content info"), 0);
    } else if (type == kOidEncryptedData) {
      ReadEncryptedData(info);
    } else if (type == kOidEnvelopedData) {
      RaiseUnsupported("enveloped data (the public-key privacy mode)");
    } else {
      RaiseUnsupported("a content of type " + type);
    }
  }

  void ReadEncryptedData(TScLexemInfo& info) {
    TScLexemInfo& content = *info.FindLexem("Content");
    if (content.GetIsEmpty()) RaiseBroken("an encrypted data content info has no content");
    const TScLexemInfo* structure = content.GetChoiceValue();
    if (structure->Name != "Structure") RaiseBroken("encrypted data is not a SEQUENCE");
    TScASN1Compiler fields;
    DecodePart(fields, D::asn1_ENCRYPTED_DATA_DESC, structure->GetContent(), "encrypted data");
    TScLexemInfo& inner = *fields.GetLexem("EncryptedContentInfo");
    if (OidText(*inner.FindLexem("ContentType")) != kOidData) {
      RaiseBroken("encrypted data does not hold data");
    }
    const TScLexemInfo& ciphertext = *inner.FindLexem("EncryptedContent");
    if (ciphertext.GetIsEmpty()) RaiseBroken("encrypted data holds no octets");
    const TSecureBytes plain =
        Decrypt(*inner.FindLexem("ContentEncryptionAlgorithm"), ciphertext.GetContent());
    // Under another password the octets decrypt to noise.
    TScASN1Compiler check;
    // Wrong padding has already been refused in Run, but noise can end in valid padding by chance,
    // and a stream cipher has no padding to check. This decode catches those cases, so it reports
    // the password rather than damage. The plain text is declared before the decoder and outlives
    // it.
    if (!DecodeExactly(check, D::asn1_SAFE_CONTENTS_DESC_EX, plain)) RaiseWrongPassword();
    ReadBags(check, 0);
  }

  void ReadSafeContents(std::span<const uint8_t> der, int depth) {
    TScASN1Compiler bags;
    DecodePart(bags, D::asn1_SAFE_CONTENTS_DESC_EX, der, "a safe contents");
    ReadBags(bags, depth);
  }

  void ReadBags(TScASN1Compiler& bags, int depth) {
    TScLexemInfo& list = *bags.GetLexem("SafeBags");
    for (int i = 0; i < list.GetCount(); ++i) {
      TScLexemInfo& bag = *list.GetItem(i);
      const std::string id = OidText(*bag.FindLexem("BagId"));
      if (id == kOidCertBag) {
        ReadCertBag(bag);
      } else if (id == kOidSafeContentsBag) {
        // Bounds the recursion between ReadBags and ReadSafeContents. With a limit of 8, a bag met
        // at depth 7 is still entered, and one met at depth 8 is refused before it is decoded.
        if (depth + 1 > kMaxPKCS12Nesting) {
          RaiseBroken("safe contents nested more than " + std::to_string(kMaxPKCS12Nesting) +
                      " deep");
        }
        ReadSafeContents(ExplicitContent(*bag.FindLexem("BagValue"), "a bag's value"), depth + 1);
      }
      // Keys, CRLs and secrets: framed by the safe contents and passed over.
    }
  }

  void ReadCertBag(TScLexemInfo& bag) {
    TScASN1Compiler value;
    DecodePart(value, D::asn1_SAFE_BAG_VALUE_DESC,
               ExplicitContent(*bag.FindLexem("BagValue"), "a bag's value"), "a certificate bag");
    // A certificate of another type is skipped without an error, so the remaining bags are still
    // read.
    if (OidText(*value.GetLexem("CertId")) != kOidX509Certificate) return;
    const TScLexemInfo* certificate = value.GetLexem("CertValue");
    if (certificate->Name != "X509") RaiseBroken("an X.509 certificate is not an OCTET STRING");
    TPKCS12Certificate out;
    // Stored as its own bytes, since the decoder and the decrypted text behind it are gone once
    // the read ends.
    out.Der = certificate->GetAsBytes();
    out.FriendlyName = FriendlyName(bag);
    certificates_.push_back(std::move(out));
  }

  static std::string FriendlyName(TScLexemInfo& bag) {
    TScLexemInfo& attributes = *bag.FindLexem("BagAttributes");
    for (int i = 0; i < attributes.GetCount(); ++i) {
      TScLexemInfo& attribute = *attributes.GetItem(i);
      // The first friendly name attribute decides the result; later ones are not looked at.
      if (OidText(*attribute.FindLexem("AttrId")) != kOidFriendlyName) continue;
      TScLexemInfo& values = *attribute.FindLexem("AttrValues");
      if (values.GetCount() == 0) RaiseBroken("a friendly name has no value");
      // The values form a set, of which the first is taken. Its type is checked before it is read
      // as text, as the file may put any type there.
      const TScLexemInfo& name = *values.GetItem(0)->FindLexem("AttrValue");
      if (!IsStringDataType(name.GetDataType())) RaiseBroken("a friendly name is not text");
      return name.GetAsString();
    }
    return {};
  }

  TSecureBytes Decrypt(TScLexemInfo& algorithm, std::span<const uint8_t> ciphertext) {
    const std::string oid = OidText(*algorithm.FindLexem("Algorithm"));
    TScLexemInfo& parameters = *algorithm.FindLexem("Parameters");
    // PBES2 comes first because it names its key derivation and cipher in its parameters, whereas
    // the table's schemes fix both by their identifier alone.
    if (oid == kOidPBES2) return DecryptPBES2(parameters, ciphertext);
    for (const auto& scheme : kPKCS12Schemes) {
      if (scheme.Oid == oid) return DecryptPKCS12Scheme(scheme, parameters, ciphertext);
    }
    RaiseUnsupported("the encryption algorithm " + oid);
  }

  TSecureBytes DecryptPKCS12Scheme(const TPKCS12Scheme& scheme, const TScLexemInfo& parameters,
                                   std::span<const uint8_t> ciphertext) {
    if (parameters.GetIsEmpty()) RaiseBroken("the encryption parameters are missing");
    TScASN1Compiler pbe;
    // The parameters are decoded from their full encoding, header included, because the
    // description starts at the outer SEQUENCE.
    DecodePart(pbe, D::asn1_PKCS12_PBE_PARAMS_DESC, parameters.GetEncodedData(),
               "the encryption parameters");
    const int64_t iterations = CountOf(*pbe.GetLexem("Iters"), "an iteration count");
    THashAlgorithmClass sha1 = THash_SHA1::Class();
    const size_t hashSize = static_cast<size_t>(sha1->ClassHashSize);
    // Key and IV are derived in separate runs but charged together before either starts. Three-key
    // triple DES costs 2 + 1 = 3 blocks, so 2048 iterations take 6144 from the budget.
    Spend(iterations, BlocksOf(scheme.KeySize, hashSize) + BlocksOf(scheme.IVSize, hashSize));
    const std::span<const uint8_t> salt = pbe.GetLexem("Salt")->GetContent();
    const TSecureBytes key = PKCS12DeriveKey(sha1, bmpPassword_, salt, iterations,
                                             TPKCS12KeyPurpose::kpKey, scheme.KeySize);
    std::unique_ptr<TSymmetricAlgorithm> cipher = scheme.Class()->Create();
    cipher->SetMode(scheme.Mode);
    cipher->SetKey(key);
    if (scheme.IVSize > 0) {
      // Same password, salt and count as for the key; the purpose alone makes the derived octets
      // differ.
      const TSecureBytes iv = PKCS12DeriveKey(sha1, bmpPassword_, salt, iterations,
                                              TPKCS12KeyPurpose::kpIV, scheme.IVSize);
      cipher->SetIVCore(iv);
    }
    return Run(*cipher, ciphertext);
  }

  TSecureBytes DecryptPBES2(const TScLexemInfo& parameters, std::span<const uint8_t> ciphertext) {
    if (parameters.GetIsEmpty()) RaiseBroken("the PBES2 parameters are missing");
    TScASN1Compiler pbes2;
    DecodePart(pbes2, D::asn1_PBES2_ALGORITHMS_DESC, parameters.GetEncodedData(),
               "the PBES2 parameters");
    TScLexemInfo& kdf = *pbes2.GetLexem("KeyDerivationFunc");
    const std::string kdfOid = OidText(*kdf.FindLexem("Algorithm"));
    if (kdfOid != kOidPBKDF2) RaiseUnsupported("the key derivation " + kdfOid);
    TScLexemInfo& scheme = *pbes2.GetLexem("EncryptionScheme");
    const std::string schemeOid = OidText(*scheme.FindLexem("Algorithm"));
    std::optional<TScSymmetricAlgorithm> algorithm;
    try {
      algorithm = CipherFactory::OidToCipherAlgorithm(schemeOid);
    } catch (const EScError& e) {
      // Only an unknown cipher is renamed to the unsupported error, with its identifier; other
      // failures keep their own code.
      if (e.ErrorCode() != TScErrorCode::seCipherNotSupported) throw;
      RaiseUnsupported("the encryption scheme " + schemeOid);
    }
    const size_t keySize = static_cast<size_t>(CipherFactory::GetKeySize(*algorithm));
    const size_t blockSize = static_cast<size_t>(CipherFactory::GetBlockSize(*algorithm));
    const TScLexemInfo& ivElement = *scheme.FindLexem("Parameters");
    // The IV is checked against the cipher's block size before any derivation, so a malformed one
    // is refused without spending iterations.
    if (ivElement.GetIsEmpty() || ivElement.GetDataType() != TScASN1DataType::dtOctetString ||
        ivElement.GetContent().size() != blockSize) {
      RaiseBroken("the IV of " + schemeOid + " is not an OCTET STRING of " +
                  std::to_string(blockSize) + " octets");
    }

    const TScLexemInfo& kdfParameters = *kdf.FindLexem("Parameters");
    if (kdfParameters.GetIsEmpty()) RaiseBroken("the PBKDF2 parameters are missing");
    TScASN1Compiler pbkdf2;
    DecodePart(pbkdf2, D::asn1_PBKDF2_PARAMS_DESC, kdfParameters.GetEncodedData(),
               "the PBKDF2 parameters");
    const TScLexemInfo* salt = pbkdf2.GetLexem("Salt");
    if (salt->Name != "Specified") RaiseUnsupported("a PBKDF2 salt from another source");
    const TScLexemInfo& keyLength = *pbkdf2.GetLexem("KeyLength");
    // The key length is optional and adds nothing the cipher does not already fix, so it is merely
    // compared: for AES-256 it has to be 32.
    if (!keyLength.GetIsEmpty() &&
        CountOf(keyLength, "a key length") != static_cast<int64_t>(keySize)) {
      RaiseBroken("the PBKDF2 key length does not fit " + schemeOid);
    }
    // SHA-1 is the function PBKDF2 uses when the file names none.
    THashAlgorithmClass prf = THash_SHA1::Class();
    TScLexemInfo& prfElement = *pbkdf2.GetLexem("Prf");
    if (!prfElement.GetIsEmpty()) {
      const std::string prfOid = OidText(*prfElement.FindLexem("Algorithm"));
      // Cleared before the search, so that a function missing from the table is refused rather
      // than silently replaced by the SHA-1 default.
      prf = nullptr;
      for (const auto& h : kHashes) {
        if (h.HmacOid == prfOid) prf = CipherFactory::GetHashClass(h.Hash);
      }
      if (prf == nullptr) RaiseUnsupported("the PBKDF2 function " + prfOid);
    }
    const int64_t iterations = CountOf(*pbkdf2.GetLexem("Iters"), "an iteration count");
    // The cost depends on the function: a 32-octet key is one block under SHA-256 but two under
    // SHA-1, which doubles the charge for the same count.
    Spend(iterations, BlocksOf(keySize, static_cast<size_t>(prf->ClassHashSize)));
    // This derivation takes the UTF-8 octets, not bmpPassword_, which belongs to the PKCS #12
    // derivation. Mixing them up would make the right password fail.
    const TSecureBytes key = Pbkdf2(prf, password_.Utf8(), salt->GetContent(), iterations, keySize);
    std::unique_ptr<TSymmetricAlgorithm> cipher =
        CipherFactory::CreateCipher(*algorithm, key, ivElement.GetAsBytes());
    return Run(*cipher, ciphertext);
  }

  // Decrypts, and for a block cipher takes the padding off (RFC 8018 6.1.1
  // step 4, RFC 7292 Appendix C). A padding that does not read means another
  // password; it is checked without branching on the octets, which are
  // secret until it holds.
  static TSecureBytes Run(TSymmetricAlgorithm& cipher, std::span<const uint8_t> ciphertext) {
    const size_t block = static_cast<size_t>(cipher.GetBlockSize());
    // Has to come before the decryption and before plain.back(), which needs at least one octet.
    // For a stream cipher any length will do, even none.
    if (block > 1 && (ciphertext.empty() || ciphertext.size() % block != 0)) {
      RaiseBroken("encrypted data of " + std::to_string(ciphertext.size()) +
                  " octets is not a whole number of blocks");
    }
    TSecureBytes plain(ciphertext.begin(), ciphertext.end());
    cipher.DecryptInPlace(plain.data(), plain.size());
    if (block == 1) return plain;
    const uint8_t pad = plain.back();
    // The last octet has to lie between 1 and the block size: zero sets the mask through the first
    // term, anything above the block size through the second.
    ct::TMask bad = ct::IsZero(pad) | ~ct::LessThan(pad, block + 1);
    // Goes over a whole block whatever the padding length is. With a block of 8 and a padding of
    // 3, k = 1 to 3 are compared with 3, while 4 to 8 are read but masked out. The text is at
    // least one block long, so the index stays in range.
    for (size_t k = 1; k <= block; ++k) {
      const ct::TMask inPadding = ct::LessThan(k - 1, pad);
      bad |= inPadding & ~ct::Equal(plain[plain.size() - k], pad);
    }
    if (bad != 0) RaiseWrongPassword();
    // The padding holds from here on, so Pad is at most one block of the
    // plain text. Erased rather than resized: the optimiser cannot see that
    // bound and warns about a resize that would grow the vector.
    plain.erase(plain.end() - pad, plain.end());
    return plain;
  }

  // Takes Iterations x Blocks from what the read may still spend, or
  // refuses before any of it is done.
  void Spend(int64_t iterations, size_t blocks) {
    if (iterations < 1) RaiseBroken("an iteration count is 0");
    // The single count is bounded first, which keeps the product from overflowing when CountOf has
    // returned INT64_MAX. The budget is shared: 600000 iterations over 2 blocks leave 800000 of
    // 2000000, and a second such derivation is refused.
    if (iterations > kMaxPKCS12Iterations ||
        static_cast<int64_t>(blocks) * iterations > iterationsLeft_) {
      RaiseUnsupported("key derivations of more than " + std::to_string(kMaxPKCS12Iterations) +
                       " iterations");
    }
    iterationsLeft_ -= static_cast<int64_t>(blocks) * iterations;
  }

  // The password as the PKCS #12 derivation takes it: big-endian UTF-16
  // with a terminating zero character, or nothing for no password.
  static TSecureBytes BmpPassword(const TPKCS12Password& password) {
    TSecureBytes out;
    // Returns before the terminator is added; this is what sets no password apart from an empty
    // one, which becomes two zero octets.
    if (password.IsNone()) return out;
    const TSecureBytes& utf8 = password.Utf8();
    const std::string_view text(reinterpret_cast<const char*>(utf8.data()), utf8.size());
    // UTF-8 text has at least as many octets as UTF-16 units, so this is enough room for valid
    // text and the terminator, and the password is not copied about by a growing buffer.
    out.reserve(2 * text.size() + 2);
    auto put = [&out](uint32_t unit) {
      out.push_back(static_cast<uint8_t>(unit >> 8));
      out.push_back(static_cast<uint8_t>(unit));
    };
    // There is no step in the loop header because DecodeUtf8 moves pos past the character it
    // reads.
    for (size_t pos = 0; pos < text.size();) {
      const char32_t cp = DecodeUtf8(text, pos);
      if (cp > 0xFFFF) {
        // Characters beyond 16 bits become a surrogate pair: U+1F511 leaves 0xF511, whose upper
        // bits give D83D and lower ten bits DD11.
        put(0xD800 + ((cp - 0x10000) >> 10));
        put(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        put(cp);
      }
    }
    put(0);
    return out;
  }

  // Held by reference, so the password has to outlive the reader.
  const TPKCS12Password& password_;
  const TSecureBytes bmpPassword_;
  int64_t iterationsLeft_ = kMaxPKCS12Iterations;
  std::vector<TPKCS12Certificate> certificates_;
};

}  // namespace

// Data that starts so but does not decode is a damaged PKCS #12 file rather
// than something else (see Read).
bool StartsAsPFX(std::span<const uint8_t> data) {
  if (data.size() < 2 || data[0] != 0x30) return false;
  size_t header = 2;
  // A length octet above 0x80 says how many length octets follow: 82 means two, so the version is
  // looked for at offset 4. The size is tested before the comparison reads that far.
  if (data[1] > 0x80) header += data[1] & 0x7F;
  constexpr uint8_t kVersion[] = {0x02, 0x01, static_cast<uint8_t>(kPFXVersion)};
  return data.size() >= header + sizeof kVersion &&
         std::equal(std::begin(kVersion), std::end(kVersion), data.begin() + header);
}

TPKCS12Password TPKCS12Password::None() {
  return TPKCS12Password();
}

TPKCS12Password TPKCS12Password::FromUtf8(std::string_view text) {
  TPKCS12Password password;
  // Set even for an empty text, since this flag and not the length tells the two cases apart.
  password.none_ = false;
  password.utf8_.assign(text.begin(), text.end());
  return password;
}

std::vector<TPKCS12Certificate> ReadPKCS12Certificates(std::span<const uint8_t> data,
                                                       const TPKCS12Password& password) {
  return TPKCS12Reader(password).Read(data);
}

}  // namespace orvelle
