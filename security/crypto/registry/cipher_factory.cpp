/*
 * Maps the algorithm enums to implementation classes, sizes, object identifiers and SSH names, and
 * creates hash and cipher objects from them. Two static tables, one for hashes and one for
 * ciphers, are indexed directly by enum value, and most lookups go through HashRow or CipherRow,
 * which reject values outside the table. Reverse lookups scan the tables for a matching name or
 * identifier. A lookup that finds nothing raises through RaiseScError, with a few exceptions such
 * as the empty hash identifier, which means no hash.
 */
#include "security/crypto/registry/cipher_factory.h"

#include <array>
#include <cstddef>

#include "security/crypto/cipher/aes.h"
#include "security/crypto/cipher/blowfish.h"
#include "security/crypto/cipher/cast128.h"
#include "security/crypto/cipher/chacha20.h"
#include "security/crypto/cipher/des.h"
#include "security/crypto/cipher/rc2.h"
#include "security/crypto/cipher/rc4.h"
#include "security/crypto/hash/md2.h"
#include "security/crypto/hash/md4.h"
#include "security/crypto/hash/md5.h"
#include "security/crypto/hash/sha1.h"
#include "security/crypto/hash/sha2.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only and ignores the locale: 'A' (65) becomes 'a' (97), and bytes
    // outside A to Z compare as they are.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// ---- hashes

struct THashRow {
  THashAlgorithmClass (*Class)();  // null for haNone
  const char* Name;
  const char* OId;
};

// The row position is the numeric value of the TScHashAlgorithm enumerator, so rows must keep the
// order of the enum. Swapping two rows would hand out the wrong hash without any error.
const std::array<THashRow, 9>& HashRows() {
  static const std::array<THashRow, 9> rows = {{
      {nullptr, "NONE", ""},
      {&THash_SHA1::Class, "SHA1", "1.3.14.3.2.26"},
      {&THash_SHA2_256::Class, "SHA256", "2.16.840.1.101.3.4.2.1"},
      {&THash_SHA2_512::Class, "SHA512", "2.16.840.1.101.3.4.2.3"},
      {&THash_SHA2_224::Class, "SHA224", "2.16.840.1.101.3.4.2.4"},
      {&THash_SHA2_384::Class, "SHA384", "2.16.840.1.101.3.4.2.2"},
      {&THash_MD5::Class, "MD5", "1.2.840.113549.2.5"},
      {&THash_MD4::Class, "MD4", "1.2.840.113549.2.4"},
      {&THash_MD2::Class, "MD2", "1.2.840.113549.2.2"},
  }};
  return rows;
}

const THashRow& HashRow(TScHashAlgorithm algorithm) {
  // Converting to size_t turns a negative value into a huge index, so the single upper bound check
  // covers both ends.
  const auto index = static_cast<size_t>(algorithm);
  if (index >= HashRows().size()) RaiseScError(TScErrorCode::seInvalidHashAlgorithm);
  return HashRows()[index];
}

// ---- symmetric ciphers

struct TCipherRow {
  TSymmetricAlgorithmClass (*Class)();  // null where the cipher is not built
  TCipherMode Mode;
  // Key and block sizes are in bytes: 32 stands for the 256-bit key of aes256-ctr.
  int KeySize;
  int BlockSize;
  const char* SSHName;
};

// The order of the rows must match TScSymmetricAlgorithm in both directions: CipherRow turns the
// enum value into an index, and SSHNameToCipherAlgorithm turns the index back into an enum value.
// Keep the array size equal to the number of rows, since a larger size would leave zeroed rows
// with a null SSHName that the name search would then read.
const std::array<TCipherRow, 14>& CipherRows() {
  using enum TCipherMode;
  static const std::array<TCipherRow, 14> rows = {{
      {&TCipher_Rijndael::Class, cmCTR, 32, 16, "aes256-ctr"},
      {&TCipher_Rijndael::Class, cmCTR, 24, 16, "aes192-ctr"},
      {&TCipher_Rijndael::Class, cmCTR, 16, 16, "aes128-ctr"},
      {&TCipher_Rijndael::Class, cmGCM, 32, 16, "aes256-gcm@openssh.com"},
      {&TCipher_Rijndael::Class, cmGCM, 16, 16, "aes128-gcm@openssh.com"},
      {&TCipher_Rijndael::Class, cmCBC, 32, 16, "aes256-cbc"},
      {&TCipher_Rijndael::Class, cmCBC, 24, 16, "aes192-cbc"},
      {&TCipher_Rijndael::Class, cmCBC, 16, 16, "aes128-cbc"},
      {&TCipher_Chacha20Poly1305::Class, cmCTR, 32, 64, "chacha20-poly1305@openssh.com"},
      {&TCipher_Blowfish::Class, cmCTR, 32, 8, "blowfish-ctr"},
      {&TCipher_Blowfish::Class, cmCBC, 16, 8, "blowfish-cbc"},
      {&TCipher_Cast128::Class, cmCBC, 16, 8, "cast128-cbc"},
      {&TCipher_3DES::Class, cmCTR, 24, 8, "3des-ctr"},
      {&TCipher_3DES::Class, cmCBC, 24, 8, "3des-cbc"},
  }};
  return rows;
}

const TCipherRow& CipherRow(TScSymmetricAlgorithm algorithm) {
  const auto index = static_cast<size_t>(algorithm);
  if (index >= CipherRows().size()) RaiseScError(TScErrorCode::seInvalidCipherAlgorithm);
  return CipherRows()[index];
}

std::unique_ptr<TSymmetricAlgorithm> NewCipher(TSymmetricAlgorithmClass (*cls)()) {
  // A row without a class still answers size and name queries; only creating the cipher raises.
  if (cls == nullptr) RaiseScError(TScErrorCode::seCipherNotSupported);
  return cls()->Create();
}

struct TCipherOid {
  const char* OId;
  TScSymmetricAlgorithm Algorithm;
};

// Read in both directions, so an identifier or algorithm should appear once; the first match wins.
// Only CBC modes are listed, and the other ciphers of the table raise seCipherNotSupported when
// asked for an identifier.
constexpr TCipherOid kCipherOids[] = {
    {"2.16.840.1.101.3.4.1.42", TScSymmetricAlgorithm::saAES256_cbc},
    {"2.16.840.1.101.3.4.1.22", TScSymmetricAlgorithm::saAES192_cbc},
    {"2.16.840.1.101.3.4.1.2", TScSymmetricAlgorithm::saAES128_cbc},
    {"1.2.840.113549.3.7", TScSymmetricAlgorithm::saTripleDES_cbc},
};

}  // namespace

std::unique_ptr<THashAlgorithm> CipherFactory::CreateHash(TScHashAlgorithm algorithm) {
  return GetHashClass(algorithm)->Create();
}

THashAlgorithmClass CipherFactory::GetHashClass(TScHashAlgorithm algorithm) {
  const THashRow& row = HashRow(algorithm);
  // haNone has a valid row but no class, so it passes HashRow and is refused here. CreateHash
  // relies on this and does no check of its own.
  if (row.Class == nullptr) RaiseScError(TScErrorCode::seInvalidHashAlgorithm);
  return row.Class();
}

int CipherFactory::GetHashSize(TScHashAlgorithm algorithm) {
  const THashRow& row = HashRow(algorithm);
  // Unlike GetHashClass, this accepts haNone and gives 0; a value outside the table still raises.
  return row.Class == nullptr ? 0 : row.Class()->ClassHashSize;
}

std::string CipherFactory::HashAlgorithmToName(TScHashAlgorithm algorithm) {
  return HashRow(algorithm).Name;
}

TScHashAlgorithm CipherFactory::OidToHashAlgorithm(std::string_view oid) {
  // Mirrors the empty identifier in the haNone row. The search below leaves haNone out, so an
  // unknown identifier raises instead of passing for no hash.
  if (oid.empty()) return TScHashAlgorithm::haNone;
  using enum TScHashAlgorithm;
  for (TScHashAlgorithm h :
       {haSHA1, haSHA2_256, haSHA2_384, haSHA2_512, haSHA2_224, haMD5, haMD4, haMD2}) {
    if (oid == HashRow(h).OId) return h;
  }
  RaiseScError(TScErrorCode::seUnknownHashAlgorithm);
}

std::string_view AsymmetricAlgorithmName(TScAsymmetricAlgorithm algorithm) {
  switch (algorithm) {
    case TScAsymmetricAlgorithm::aaDSA:
      return "DSA";
    case TScAsymmetricAlgorithm::aaRSA:
      return "RSA";
    case TScAsymmetricAlgorithm::aaEC:
      return "EC";
  }
  // A value outside the enum gives an empty name instead of raising; PublicKeyAlgorithmToName
  // turns that into an error.
  return {};
}

std::string CipherFactory::PublicKeyAlgorithmToName(TScAsymmetricAlgorithm algorithm) {
  const std::string_view name = AsymmetricAlgorithmName(algorithm);
  if (name.empty()) RaiseScError(TScErrorCode::seInvalidPublicKeyAlgorithm);
  return std::string(name);
}

std::unique_ptr<TSymmetricAlgorithm> CipherFactory::CreateCipher(TScSymmetricAlgorithm algorithm,
                                                                 std::span<const uint8_t> key,
                                                                 const TBytes& iv) {
  // The row supplies only the class and the mode. aes256-ctr and aes128-ctr share both, so here
  // they differ only in the key the caller passes, whose expected length GetKeySize reports.
  const TCipherRow& row = CipherRow(algorithm);
  std::unique_ptr<TSymmetricAlgorithm> cipher = NewCipher(row.Class);
  cipher->SetMode(row.Mode);
  cipher->SetKey(key);
  cipher->SetIV(iv);
  return cipher;
}

int CipherFactory::GetKeySize(TScSymmetricAlgorithm algorithm) {
  return CipherRow(algorithm).KeySize;
}

int CipherFactory::GetBlockSize(TScSymmetricAlgorithm algorithm) {
  return CipherRow(algorithm).BlockSize;
}

std::string CipherFactory::CipherAlgorithmToSSHName(TScSymmetricAlgorithm algorithm) {
  return CipherRow(algorithm).SSHName;
}

TScSymmetricAlgorithm CipherFactory::SSHNameToCipherAlgorithm(std::string_view name) {
  const auto& rows = CipherRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    // The index is the enum value: "AES128-CBC" matches row 7 and returns the enumerator with
    // value 7.
    if (EqualsIgnoreCase(name, rows[i].SSHName)) return static_cast<TScSymmetricAlgorithm>(i);
  }
  RaiseScError(TScErrorCode::seInvalidCipherAlgorithm);
}

// The kind numbers are a numbering of their own, unrelated to TScSymmetricAlgorithm: kind 0 is
// single DES here, while row 0 of the cipher table is aes256-ctr. The result has its mode set but
// no key or IV, which the caller must supply.
std::unique_ptr<TSymmetricAlgorithm> CipherFactory::CreateCipherByKind(int kind, TCipherMode mode) {
  TSymmetricAlgorithmClass (*cls)() = nullptr;
  switch (kind) {
    case 0:
      cls = &TCipher_1DES::Class;
      break;
    case 1:
      cls = &TCipher_3DES::Class;
      break;
    case 2:
      cls = &TCipher_Blowfish::Class;
      break;
    // Three kinds share one class, and nothing in the returned object tells which of them was
    // asked for.
    case 3:
    case 4:
    case 5:
      cls = &TCipher_Rijndael::Class;
      break;
    case 6:
      cls = &TCipher_Cast128::Class;
      break;
    case 7:
      cls = &TCipher_RC2::Class;
      break;
    case 8:
      cls = &TCipher_RC4::Class;
      break;
    default:
      RaiseScError(TScErrorCode::seInvalidCipherAlgorithm);
  }
  std::unique_ptr<TSymmetricAlgorithm> cipher = NewCipher(cls);
  cipher->SetMode(mode);
  return cipher;
}

TScSymmetricAlgorithm CipherFactory::OidToCipherAlgorithm(std::string_view oid) {
  for (const auto& c : kCipherOids)
    if (oid == c.OId) return c.Algorithm;
  RaiseScError(TScErrorCode::seCipherNotSupported);
}

std::string CipherFactory::CipherAlgorithmToOid(TScSymmetricAlgorithm algorithm) {
  for (const auto& c : kCipherOids)
    if (algorithm == c.Algorithm) return c.OId;
  RaiseScError(TScErrorCode::seCipherNotSupported);
}

std::string CipherFactory::PublicKeyAlgorithmToSSHName(TScAsymmetricAlgorithm algorithm,
                                                       TScECName ecName) {
  switch (algorithm) {
    case TScAsymmetricAlgorithm::aaDSA:
      return "ssh-dss";
    case TScAsymmetricAlgorithm::aaRSA:
      return "ssh-rsa";
    case TScAsymmetricAlgorithm::aaEC: {
      const std::string_view name = ECCurveInfo(ecName).SSHName;
      // A curve without an SSH name cannot be expressed as a key type, so it raises instead of
      // giving a bare prefix.
      if (name.empty()) RaiseScError(TScErrorCode::seUnknownEllipticCurveId);
      // This name is used as it stands, while other curves get the ECDSA prefix: a curve named
      // nistp256 becomes ecdsa-sha2-nistp256.
      if (ecName == TScECName::x25519) return std::string(name);
      return "ecdsa-sha2-" + std::string(name);
    }
  }
  RaiseScError(TScErrorCode::seInvalidPublicKeyAlgorithm);
}

TScAsymmetricAlgorithm CipherFactory::SSHNameToPublicKeyAlgorithm(std::string_view name) {
  if (EqualsIgnoreCase(name, "ssh-dss")) return TScAsymmetricAlgorithm::aaDSA;
  // The rsa-sha2 names differ from ssh-rsa in the signature hash, not in the key, so all three map
  // to aaRSA. The mapping does not round-trip: PublicKeyAlgorithmToSSHName gives ssh-rsa for each.
  if (EqualsIgnoreCase(name, "ssh-rsa") || EqualsIgnoreCase(name, "rsa-sha2-256") ||
      EqualsIgnoreCase(name, "rsa-sha2-512"))
    return TScAsymmetricAlgorithm::aaRSA;
  if (EqualsIgnoreCase(name, "ssh-ed25519")) return TScAsymmetricAlgorithm::aaEC;
  // Only the first five letters count, so the hash and curve parts of a name like
  // ecdsa-sha2-nistp384 are neither checked nor returned.
  if (name.size() >= 5 && EqualsIgnoreCase(name.substr(0, 5), "ecdsa"))
    return TScAsymmetricAlgorithm::aaEC;
  RaiseScError(TScErrorCode::seInvalidPublicKeyAlgorithm);
}

}  // namespace orvelle
