/*
 * Checks the factory's static functions, which translate between algorithm values, sizes, SSH
 * names and object identifiers, and which create hash and cipher objects. Tables drive the regular
 * cases: each row is looked up in several directions and, for hashes and ciphers, also used to
 * build an object whose properties must agree with the row. Single calls around the tables cover
 * special values and refusals. Every refusal goes through one helper that compares the error code,
 * because the failures share an exception type and differ only in that code.
 */
#include "security/crypto/registry/cipher_factory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using H = TScHashAlgorithm;
using S = TScSymmetricAlgorithm;
using A = TScAsymmetricAlgorithm;

// Only EScError is caught; another exception type leaves the helper and fails the test in gtest.
// ADD_FAILURE does not end the test, so the checks after a missing exception still run.
void ExpectScError(const std::function<void()>& f, TScErrorCode code) {
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), code) << e.what();
  }
}

TEST(CipherFactory, Hashes) {
  struct HashCase {
    H algorithm;
    int size;
    const char* name;
    const char* oid;
    const char* className;
  };
  const HashCase cases[] = {
      {H::haSHA1, 20, "SHA1", "1.3.14.3.2.26", "THash_SHA1"},
      {H::haSHA2_256, 32, "SHA256", "2.16.840.1.101.3.4.2.1", "THash_SHA2_256"},
      {H::haSHA2_512, 64, "SHA512", "2.16.840.1.101.3.4.2.3", "THash_SHA2_512"},
      {H::haSHA2_224, 28, "SHA224", "2.16.840.1.101.3.4.2.4", "THash_SHA2_224"},
      {H::haSHA2_384, 48, "SHA384", "2.16.840.1.101.3.4.2.2", "THash_SHA2_384"},
      {H::haMD5, 16, "MD5", "1.2.840.113549.2.5", "THash_MD5"},
      {H::haMD4, 16, "MD4", "1.2.840.113549.2.4", "THash_MD4"},
      {H::haMD2, 16, "MD2", "1.2.840.113549.2.2", "THash_MD2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CipherFactory::GetHashSize(c.algorithm), c.size);
    EXPECT_EQ(CipherFactory::HashAlgorithmToName(c.algorithm), c.name);
    EXPECT_EQ(CipherFactory::OidToHashAlgorithm(c.oid), c.algorithm);
    EXPECT_STREQ(CipherFactory::GetHashClass(c.algorithm)->ClassName, c.className);
    auto hash = CipherFactory::CreateHash(c.algorithm);
    // Hashes a short input and checks only the digest's length, which ties the size the factory
    // reports to what the created object really produces.
    EXPECT_EQ(hash->ComputeHash(TBytes{'a', 'b', 'c'}).size(), static_cast<size_t>(c.size));
  }
  // haNone is a valid value for the size and name lookups, giving 0 and "NONE", but there is no
  // object to create for it, so CreateHash refuses it.
  EXPECT_EQ(CipherFactory::GetHashSize(H::haNone), 0);
  EXPECT_EQ(CipherFactory::HashAlgorithmToName(H::haNone), "NONE");
  EXPECT_EQ(CipherFactory::OidToHashAlgorithm(""), H::haNone);
  ExpectScError([] { CipherFactory::CreateHash(H::haNone); }, TScErrorCode::seInvalidHashAlgorithm);
  // An unlisted identifier gets its own error code, distinct from the one for an enum value the
  // factory does not recognise, as in the cast below.
  ExpectScError([] { CipherFactory::OidToHashAlgorithm("1.2.3"); },
                TScErrorCode::seUnknownHashAlgorithm);
  ExpectScError([] { CipherFactory::GetHashSize(static_cast<H>(9)); },
                TScErrorCode::seInvalidHashAlgorithm);
  EXPECT_EQ(CipherFactory::PublicKeyAlgorithmToName(A::aaEC), "EC");
  ExpectScError([] { CipherFactory::PublicKeyAlgorithmToName(static_cast<A>(3)); },
                TScErrorCode::seInvalidPublicKeyAlgorithm);
}

TEST(CipherFactory, SymmetricCiphers) {
  // Key and block sizes are in octets. The class name shows which implementation was chosen, and
  // the mode how it was set up, so several algorithms can share a class: the AES rows all expect
  // TCipher_Rijndael.
  struct CipherCase {
    S algorithm;
    int keySize, blockSize;
    const char* ssh;
    TCipherMode mode;
    const char* className;
  };
  const CipherCase cases[] = {
      {S::saAES256_ctr, 32, 16, "aes256-ctr", TCipherMode::cmCTR, "TCipher_Rijndael"},
      {S::saAES128_gcm, 16, 16, "aes128-gcm@openssh.com", TCipherMode::cmGCM, "TCipher_Rijndael"},
      {S::saAES192_cbc, 24, 16, "aes192-cbc", TCipherMode::cmCBC, "TCipher_Rijndael"},
      {S::saChacha20Poly1305, 32, 64, "chacha20-poly1305@openssh.com", TCipherMode::cmCTR,
       "TCipher_Chacha20Poly1305"},
      {S::saBlowfish_ctr, 32, 8, "blowfish-ctr", TCipherMode::cmCTR, "TCipher_Blowfish"},
      {S::saTripleDES_cbc, 24, 8, "3des-cbc", TCipherMode::cmCBC, "TCipher_3DES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ssh);
    EXPECT_EQ(CipherFactory::GetKeySize(c.algorithm), c.keySize);
    EXPECT_EQ(CipherFactory::GetBlockSize(c.algorithm), c.blockSize);
    EXPECT_EQ(CipherFactory::CipherAlgorithmToSSHName(c.algorithm), c.ssh);
    EXPECT_EQ(CipherFactory::SSHNameToCipherAlgorithm(c.ssh), c.algorithm);
    // The IV is one block long for these ciphers, GCM included, so 16 octets for AES and 8 for
    // Blowfish and 3DES. ChaCha20-Poly1305 is the exception: its block is 64 octets but its nonce
    // is 12.
    const TBytes iv(c.algorithm == S::saChacha20Poly1305 ? 12 : static_cast<size_t>(c.blockSize),
                    1);
    auto cipher =
        CipherFactory::CreateCipher(c.algorithm, TBytes(static_cast<size_t>(c.keySize), 7), iv);
    EXPECT_STREQ(cipher->ClassName(), c.className);
    EXPECT_EQ(cipher->Mode(), c.mode);
    // CreateCipher returns a cipher that already has its key, unlike CreateCipherByKind further
    // down.
    EXPECT_TRUE(cipher->KeySetFlag());
  }
  // SSH names are matched without regard to case. The next call drops the last letter and must
  // fail, so a mere beginning of a name is not enough.
  EXPECT_EQ(CipherFactory::SSHNameToCipherAlgorithm("AES128-CTR"), S::saAES128_ctr);
  ExpectScError([] { CipherFactory::SSHNameToCipherAlgorithm("aes128-ct"); },
                TScErrorCode::seInvalidCipherAlgorithm);
  ExpectScError([] { CipherFactory::GetKeySize(static_cast<S>(14)); },
                TScErrorCode::seInvalidCipherAlgorithm);
  EXPECT_EQ(CipherFactory::CipherAlgorithmToSSHName(S::saCast128_cbc), "cast128-cbc");
  auto cast = CipherFactory::CreateCipher(S::saCast128_cbc, TBytes(16, 1), TBytes(8, 2));
  EXPECT_STREQ(cast->ClassName(), "TCipher_Cast128");
  EXPECT_EQ(cast->Mode(), TCipherMode::cmCBC);
  EXPECT_TRUE(cast->KeySetFlag());
  // The kind is a plain integer with its own numbering, separate from the symmetric algorithm
  // enum. Here 6 selects CAST-128, 8 RC4 and 4 AES.
  EXPECT_STREQ(CipherFactory::CreateCipherByKind(6, TCipherMode::cmECB)->ClassName(),
               "TCipher_Cast128");

  auto rc4 = CipherFactory::CreateCipherByKind(8, TCipherMode::cmECB);
  EXPECT_STREQ(rc4->ClassName(), "TCipher_RC4");
  auto aes = CipherFactory::CreateCipherByKind(4, TCipherMode::cmCBC);
  EXPECT_STREQ(aes->ClassName(), "TCipher_Rijndael");
  EXPECT_EQ(aes->Mode(), TCipherMode::cmCBC);
  // No key has been given yet, so the caller has to set one before using a cipher made this way.
  EXPECT_FALSE(aes->KeySetFlag());
  // Kind 8 was accepted above, so 9 tests the first number after it, and -1 a negative one. Both
  // must be reported as errors and not give a null cipher.
  ExpectScError([] { CipherFactory::CreateCipherByKind(9, TCipherMode::cmCBC); },
                TScErrorCode::seInvalidCipherAlgorithm);
  ExpectScError([] { CipherFactory::CreateCipherByKind(-1, TCipherMode::cmCBC); },
                TScErrorCode::seInvalidCipherAlgorithm);

  EXPECT_EQ(CipherFactory::OidToCipherAlgorithm("2.16.840.1.101.3.4.1.42"), S::saAES256_cbc);
  EXPECT_EQ(CipherFactory::CipherAlgorithmToOid(S::saTripleDES_cbc), "1.2.840.113549.3.7");
  // This is the identifier of AES-128 in GCM mode. The factory knows that algorithm by its SSH
  // name, but does not map its identifier.
  ExpectScError([] { CipherFactory::OidToCipherAlgorithm("2.16.840.1.101.3.4.1.6"); },
                TScErrorCode::seCipherNotSupported);
  // AES-128 in CTR mode is a valid algorithm that merely has no identifier here, so the code is
  // "not supported" and not "invalid".
  ExpectScError([] { CipherFactory::CipherAlgorithmToOid(S::saAES128_ctr); },
                TScErrorCode::seCipherNotSupported);
}

TEST(CipherFactory, PublicKeySSHNames) {
  // The curve matters only for EC keys: DSA and RSA give their fixed names whatever curve is
  // passed along.
  EXPECT_EQ(CipherFactory::PublicKeyAlgorithmToSSHName(A::aaDSA, TScECName::x25519), "ssh-dss");
  EXPECT_EQ(CipherFactory::PublicKeyAlgorithmToSSHName(A::aaRSA, TScECName::x25519), "ssh-rsa");
  EXPECT_EQ(CipherFactory::PublicKeyAlgorithmToSSHName(A::aaEC, TScECName::x25519), "ssh-ed25519");
  EXPECT_EQ(CipherFactory::PublicKeyAlgorithmToSSHName(A::aaEC, TScECName::secp256r1),
            "ecdsa-sha2-nistp256");
  // A curve without a nistp name is written with its object identifier after the ecdsa-sha2-
  // prefix.
  EXPECT_EQ(CipherFactory::PublicKeyAlgorithmToSSHName(A::aaEC, TScECName::secp160r1),
            "ecdsa-sha2-1.3.132.0.8");
  ExpectScError(
      [] { CipherFactory::PublicKeyAlgorithmToSSHName(static_cast<A>(5), TScECName::x25519); },
      TScErrorCode::seInvalidPublicKeyAlgorithm);

  struct NameCase {
    const char* name;
    A algorithm;
  };
  // Several names lead to the same algorithm, so the way back is not exact: rsa-sha2-256 and
  // rsa-sha2-512 both give aaRSA, whose own SSH name is ssh-rsa. Mixed case is accepted, and so is
  // the bare "ecdsa".
  const NameCase names[] = {
      {"ssh-dss", A::aaDSA},      {"SSH-RSA", A::aaRSA},    {"rsa-sha2-256", A::aaRSA},
      {"rsa-sha2-512", A::aaRSA}, {"ssh-ed25519", A::aaEC}, {"ECDSA-sha2-nistp384", A::aaEC},
      {"ecdsa", A::aaEC},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(CipherFactory::SSHNameToPublicKeyAlgorithm(n.name), n.algorithm);
  }
  // Near misses of accepted names: "ecds" is one letter short of "ecdsa", and rsa-sha2-384
  // resembles the two RSA names above, so sharing a beginning with a known name must not be
  // enough.
  for (const char* bad : {"ssh-ed448", "ecds", "", "rsa-sha2-384"}) {
    SCOPED_TRACE(bad);
    ExpectScError([&] { CipherFactory::SSHNameToPublicKeyAlgorithm(bad); },
                  TScErrorCode::seInvalidPublicKeyAlgorithm);
  }
}

}  // namespace
}  // namespace orvelle
