// The constant-time check (CTest `crypto_constant_time`): runs the code that
// handles secrets with the secrets marked undefined for valgrind memcheck
// (ct::Poison). Memcheck then reports every conditional jump and every
// memory address that depends on a secret, and the test fails on any report.
// Values the code releases on purpose pass through ct::Unpoison at the place
// that releases them.
//
// Each case runs twice: once with plain inputs for the expected result, once
// with the secrets poisoned; the results must agree. Built without
// sanitizers and optimised, as the shipped code is.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "security/crypto/bigint/big_integer.h"
#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/crypto/cipher/aes.h"
#include "security/crypto/cipher/chacha20.h"
#include "security/crypto/cpu_features.h"
#include "security/crypto/curve25519/ed25519.h"
#include "security/crypto/curve25519/x25519.h"
#include "security/crypto/ec/ec_field_engine.h"
#include "security/crypto/ec/ec_prime_point_arithmetic.h"
#include "security/crypto/ec/elliptic_curve.h"
#include "security/crypto/ec/p256_field.h"
#include "security/crypto/ec/p256_field_adx.h"
#include "security/crypto/random/random.h"
#include "security/runtime/base64.h"
#include "security/runtime/constant_time.h"

namespace orvelle {
namespace {

// Bytes that look random, from a fixed seed.
TBytes Pattern(size_t n, uint32_t seed) {
  TBytes out(n);
  for (auto& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return out;
}

TCurve25519Bytes Pattern32(uint32_t seed) {
  const TBytes b = Pattern(32, seed);
  TCurve25519Bytes r;
  std::memcpy(r.data(), b.data(), 32);
  return r;
}

template <class T>
void Poison(const T& value) {
  ct::Poison(&value, sizeof value);
}
void Poison(const TBytes& bytes) {
  ct::Poison(bytes.data(), bytes.size());
}
void Poison(const TBigInteger& value) {
  ct::Poison(value.Words().data(), value.Words().size() * sizeof(uint64_t));
}
template <class T>
T Release(T value) {
  ct::Unpoison(&value, sizeof value);
  return value;
}
TBytes Release(TBytes bytes) {
  ct::Unpoison(bytes.data(), bytes.size());
  return bytes;
}

// X25519 by the ladder and by the fixed-base table.
TBytes X25519Case(bool poison) {
  const TCurve25519Bytes scalar = Pattern32(1);
  const TCurve25519Bytes u = X25519BasePoint(Pattern32(2));
  if (poison) Poison(scalar);
  const TCurve25519Bytes shared = Release(X25519(scalar, u));
  const TCurve25519Bytes pub = Release(X25519BasePoint(scalar));
  TBytes out(shared.size() + pub.size());
  const auto pubAt = std::copy(shared.begin(), shared.end(), out.begin());
  std::copy(pub.begin(), pub.end(), pubAt);
  return out;
}

TBytes Ed25519Case(bool poison) {
  const TCurve25519Bytes seed = Pattern32(3);
  const TBytes message = Pattern(100, 4);
  if (poison) Poison(seed);
  const TCurve25519Bytes a = Release(Ed25519PublicKey(seed));
  TBytes signature = Release(Ed25519Sign(message, seed, a));
  signature.insert(signature.end(), a.begin(), a.end());
  return signature;
}

// ECDH: the private scalar times a peer's point.
TBytes EcdhCase(TScECName name, bool poison) {
  std::unique_ptr<TScCustomECCryptography> curve = CreateECCryptography(name);
  auto& c = static_cast<TScECCryptographyBI&>(*curve);
  const TScECPrivateKeyBI peer(TBigInteger::CreateFromBytes(Pattern(20, 5)));
  const std::unique_ptr<TScCustomECPoint> point = c.MultiplyPoint(c.G, peer);
  const TBytes secretBytes = Pattern(static_cast<size_t>(c.N.BitCount() / 8), 6);
  const TScECPrivateKeyBI key(TBigInteger::CreateFromBytes(secretBytes));
  if (poison) Poison(key.Value);
  const std::unique_ptr<TScCustomECPoint> shared = c.MultiplyPoint(*point, key);
  return c.EncodePoint(*shared);
}

// ECDSA signing with a secret private key (the nonce comes from a fixed
// source so that both runs sign alike; its multiplication and inverse are
// the ECDH and ModPow cases).
TBytes EcdsaSignCase(bool poison) {
  std::unique_ptr<TScCustomECCryptography> curve = CreateECCryptography(TScECName::secp256r1);
  auto& c = static_cast<TScECCryptographyBI&>(*curve);
  const TBigInteger d = TBigInteger::CreateFromBytes(Pattern(32, 20)).Mod(c.N);
  TScopedGlobalRandom fixed(std::make_shared<TScFixedRandom>(Pattern(96, 21)));
  if (poison) Poison(d);
  TBigInteger r;
  TBigInteger s;
  c.SignHashRS(Pattern(32, 22), d, r, s);
  TBytes out = r.GetBytes();
  const TBytes sb = s.GetBytes();
  out.insert(out.end(), sb.begin(), sb.end());
  return out;
}

// The P-256 secret multiplication on the MULX/ADX field kernel. Valgrind
// runs these instructions but hides them from CPUID, so ECDH and signing
// above take the portable kernel; this case calls the other one directly.
TBytes P256AdxCase(bool poison) {
#ifdef ORVELLE_P256_ADX
  using Field = p256::TField<p256::TKernelAdx>;
  std::unique_ptr<TScCustomECCryptography> curve = CreateECCryptography(TScECName::secp256r1);
  const auto& c = static_cast<const TScECCryptographyBI&>(*curve);
  const TPrimePointArithmetic<Field> arithmetic(Field(), c.P, c.A);
  const TBigInteger k = TBigInteger::CreateFromBytes(Pattern(32, 23));
  std::vector<uint64_t> words(k.Words().begin(), k.Words().end());
  words.resize(4, 0);
  if (poison) ct::Poison(words.data(), words.size() * sizeof(uint64_t));
  std::vector<int8_t> digits(FixedWindowDigitCount(words.size()));
  RecodeFixedWindow(words.data(), words.size(), digits.data());
  TBigInteger x;
  TBigInteger y;
  arithmetic.MultiplySecret(c.G.X, c.G.Y, digits, x, y);
  TBytes out = x.GetBytes();
  const TBytes yb = y.GetBytes();
  out.insert(out.end(), yb.begin(), yb.end());
  return out;
#else
  (void)poison;
  return TBytes{};
#endif
}

// Secret base and exponent (an RSA private operation), and a secret base
// with the public exponent n - 2 (the ECDSA nonce inverse).
TBytes ModPowCase(bool poison) {
  const TBigInteger m = TBigInteger::CreateFromBytes(Pattern(128, 7)).ShiftLeft(1).AddInt64(1);
  const TBigInteger base = TBigInteger::CreateFromBytes(Pattern(127, 8));
  const TBigInteger exponent = TBigInteger::CreateFromBytes(Pattern(128, 9));
  const auto& p256 = CreateECCryptography(TScECName::secp256r1);
  const TBigInteger n = static_cast<const TScECCryptographyBI&>(*p256).N;
  const TBigInteger nonce = TBigInteger::CreateFromBytes(Pattern(31, 10));
  if (poison) {
    Poison(base);
    Poison(exponent);
    Poison(nonce);
  }
  TBytes out = base.ModPow(exponent, m).GetBytes();
  const TBytes inverse = nonce.ModPow(n.AddInt64(-2), n).GetBytes();
  out.insert(out.end(), inverse.begin(), inverse.end());
  return out;
}

// RSA-2048's private exponentiations: secret bases and exponents modulo two
// secret 1024-bit odd moduli, through ModPow (the fixed-size Montgomery
// kernels) and through the pair at once (under memcheck, which does not run
// AVX-512, the same kernels).
TBytes ModPow1024Case(bool poison) {
  TBigInteger m1 = TBigInteger::CreateFromBytes(Pattern(128, 30));
  TBigInteger m2 = TBigInteger::CreateFromBytes(Pattern(128, 31));
  m1.SetBit(1023);
  m1.SetBit(0);
  m2.SetBit(1023);
  m2.SetBit(0);
  const TBigInteger b1 = TBigInteger::CreateFromBytes(Pattern(128, 32)).Mod(m1);
  const TBigInteger b2 = TBigInteger::CreateFromBytes(Pattern(128, 33)).Mod(m2);
  const TBigInteger e1 = TBigInteger::CreateFromBytes(Pattern(128, 34));
  const TBigInteger e2 = TBigInteger::CreateFromBytes(Pattern(128, 35));
  m1.PrepareBarrett();
  m2.PrepareBarrett();
  if (poison) {
    Poison(b1);
    Poison(b2);
    Poison(e1);
    Poison(e2);
  }
  TBytes out = b1.ModPow(e1, m1).GetBytes();
  TBigInteger r1;
  TBigInteger r2;
  TBigInteger::ModPowPair(b1, e1, m1, b2, e2, m2, r1, r2);
  for (const TBigInteger* r : {&r1, &r2}) {
    const TBytes bytes = r->GetBytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// Encrypts a message and decrypts it again with the tag check; returns the
// ciphertext and the tag.
TBytes AeadRoundTrip(TSymmetricAlgorithm& cipher, const TBytes& key, const TBytes& plain) {
  cipher.SetMode(TCipherMode::cmGCM);
  cipher.SetKey(key);
  const TBytes iv = Pattern(12, 11);
  cipher.SetIV(iv);
  cipher.SetAuthData(Pattern(13, 12));
  TBytes data = plain;
  cipher.EncryptInPlace(data.data(), data.size());
  const TBytes tag = Release(cipher.GetTag());
  cipher.SetIV(iv);
  cipher.SetTag(tag);
  TBytes back = Release(data);
  cipher.DecryptInPlace(back.data(), back.size());
  if (Release(back) != Release(plain)) std::fprintf(stderr, "round trip lost the plaintext\n");
  TBytes out = Release(data);
  out.insert(out.end(), tag.begin(), tag.end());
  return out;
}

// The portable AES (bit-sliced) with the portable GHASH, and CBC both ways.
TBytes AesCase(bool poison) {
  TScopedPortableCrypto portable;
  const TBytes key = Pattern(16, 13);
  const TBytes plain = Pattern(100, 14);
  const TBytes key256 = Pattern(32, 15);
  TBytes block = Pattern(64, 16);
  if (poison) {
    Poison(key);
    Poison(plain);
    Poison(key256);
    Poison(block);
  }
  TCipher_Rijndael gcm;
  TBytes out = AeadRoundTrip(gcm, key, plain);
  TCipher_Rijndael cbc;
  cbc.SetMode(TCipherMode::cmCBC);
  cbc.SetKey(key256);
  cbc.SetIV(Pattern(16, 17));
  cbc.EncryptInPlace(block.data(), block.size());
  cbc.SetIV(Pattern(16, 17));
  cbc.DecryptInPlace(block.data(), block.size());
  const TBytes back = Release(block);
  out.insert(out.end(), back.begin(), back.end());
  return out;
}

TBytes ChaChaCase(bool poison) {
  const TBytes key = Pattern(32, 18);
  const TBytes plain = Pattern(200, 19);
  if (poison) {
    Poison(key);
    Poison(plain);
  }
  TCipher_Chacha20Poly1305 chacha;
  return AeadRoundTrip(chacha, key, plain);
}

// Base64 of a secret (a private key's PEM text) both ways.
TBytes Base64Case(bool poison) {
  const TBytes secret = Pattern(100, 20);
  if (poison) Poison(secret);
  TSecureBytes text = TBase64::EncodeSecret(secret);
  // Line breaks and padding are the text's layout, not the secret.
  text.insert(text.begin() + 64, '\n');
  TSecureBytes back = TBase64::DecodeSecret(text);
  TBytes out(text.begin(), text.end());
  out.insert(out.end(), back.begin(), back.end());
  return Release(out);
}

struct TCase {
  const char* name;
  std::function<TBytes(bool)> run;
};

int Main() {
  if (!ct::RunningOnValgrind()) {
    std::printf("not running under valgrind memcheck: nothing checked\n");
    return 77;
  }
  const TCase cases[] = {
      {"X25519", X25519Case},
      {"Ed25519 signing", Ed25519Case},
      {"ECDH P-256", [](bool p) { return EcdhCase(TScECName::secp256r1, p); }},
      {"ECDH P-384", [](bool p) { return EcdhCase(TScECName::secp384r1, p); }},
      {"ECDH sect283k1", [](bool p) { return EcdhCase(TScECName::sect283k1, p); }},
      {"ECDH sect283k1, portable carry-less multiply",
       [](bool p) {
         const bool previous = bigint::ForcePortableClmul(true);
         TBytes r = EcdhCase(TScECName::sect283k1, p);
         bigint::ForcePortableClmul(previous);
         return r;
       }},
      {"ECDSA P-256 signing", EcdsaSignCase},
      {"P-256 secret multiplication, MULX/ADX kernel", P256AdxCase},
      {"ModPow", ModPowCase},
      {"ModPow and ModPowPair, 1024-bit moduli", ModPow1024Case},
      {"AES and GHASH, portable", AesCase},
      {"ChaCha20-Poly1305", ChaChaCase},
      {"Base64 of a secret", Base64Case},
  };
  int failures = 0;
  for (const auto& c : cases) {
    const TBytes expected = c.run(false);
    const TBytes got = c.run(true);
    const bool same = got == expected;
    std::printf("%s: %s\n", c.name, same ? "ran with the secrets poisoned" : "RESULT DIFFERS");
    if (!same) ++failures;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace orvelle

int main() {
  return orvelle::Main();
}
