#include "security/crypto/mac/password_kdf.h"

#include <algorithm>
#include <memory>

#include "security/crypto/mac/hkdf.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

// The longest digest of the classes served (SHA-512).
constexpr size_t kMaxDigestSize = 64;

void CheckArguments(THashAlgorithmClass hash, int64_t iterations) {
  if (hash == nullptr || hash->Create == nullptr || iterations < 1 ||
      static_cast<size_t>(hash->ClassHashSize) > kMaxDigestSize) {
    throw EScError(TScErrorCode::seInvalidInputArgs);
  }
}

// Copies of `source` one after another over the whole of `dest` (RFC 7292
// B.2 steps 2 and 3); nothing when the source is empty.
void FillRepeated(std::span<const uint8_t> source, std::span<uint8_t> dest) {
  if (source.empty()) return;
  for (size_t i = 0; i < dest.size(); ++i) dest[i] = source[i % source.size()];
}

// Whole blocks of `blockSize` octets that hold `size` octets.
size_t RoundUp(size_t size, size_t blockSize) {
  return (size + blockSize - 1) / blockSize * blockSize;
}

}  // namespace

TSecureBytes Pbkdf2(THashAlgorithmClass prf, std::span<const uint8_t> password,
                    std::span<const uint8_t> salt, int64_t iterations, size_t length) {
  CheckArguments(prf, iterations);
  std::unique_ptr<THMAC> hmac = MakeHMAC(prf, password);
  const size_t hashSize = static_cast<size_t>(hmac->GetHashSize());
  TSecureBytes out(length);
  uint8_t u[kMaxDigestSize];
  uint8_t t[kMaxDigestSize];
  uint32_t blockIndex = 0;
  for (size_t done = 0; done < length; done += hashSize) {
    // RFC 8018 5.2 step 3: U_1 = PRF(P, S || INT(i)), U_j = PRF(P, U_{j-1}),
    // T_i = U_1 xor ... xor U_c.
    ++blockIndex;
    const uint8_t index[4] = {
        static_cast<uint8_t>(blockIndex >> 24), static_cast<uint8_t>(blockIndex >> 16),
        static_cast<uint8_t>(blockIndex >> 8), static_cast<uint8_t>(blockIndex)};
    hmac->Initialize();
    hmac->TransformBlock(salt.data(), salt.size());
    hmac->TransformFinalInto(index, sizeof index, u);
    std::copy_n(u, hashSize, t);
    for (int64_t j = 1; j < iterations; ++j) {
      hmac->Initialize();
      hmac->TransformFinalInto(u, hashSize, u);
      for (size_t k = 0; k < hashSize; ++k) t[k] ^= u[k];
    }
    std::copy_n(t, std::min(hashSize, length - done), out.data() + done);
  }
  SecureZero(u, sizeof u);
  SecureZero(t, sizeof t);
  return out;
}

TSecureBytes PKCS12DeriveKey(THashAlgorithmClass hash, std::span<const uint8_t> password,
                             std::span<const uint8_t> salt, int64_t iterations,
                             TPKCS12KeyPurpose purpose, size_t length) {
  CheckArguments(hash, iterations);
  std::unique_ptr<THashAlgorithm> h = hash->Create();
  const size_t u = static_cast<size_t>(hash->ClassHashSize);
  const size_t v = u > 32 ? 128 : 64;

  // RFC 7292 B.2, steps 1 to 4: D is the purpose v times; I is the salt and
  // the password, each repeated to a whole number of v-octet blocks.
  TSecureBytes d(v, static_cast<uint8_t>(purpose));
  const size_t saltSize = RoundUp(salt.size(), v);
  TSecureBytes i(saltSize + RoundUp(password.size(), v));
  FillRepeated(salt, std::span<uint8_t>(i).first(saltSize));
  FillRepeated(password, std::span<uint8_t>(i).subspan(saltSize));

  TSecureBytes out(length);
  uint8_t a[kMaxDigestSize];
  for (size_t done = 0; done < length; done += u) {
    // Step 6a: A_i = H^r(D || I).
    h->Initialize();
    h->TransformBlock(d.data(), d.size());
    h->TransformFinalInto(i.data(), i.size(), a);
    for (int64_t r = 1; r < iterations; ++r) {
      h->Initialize();
      h->TransformFinalInto(a, u, a);
    }
    std::copy_n(a, std::min(u, length - done), out.data() + done);
    if (done + u >= length) break;
    // Steps 6b and 6c: B is A_i repeated to v octets; every v-octet block
    // I_j of I becomes (I_j + B + 1) mod 2^(8v), added as big-endian numbers.
    for (size_t block = 0; block < i.size(); block += v) {
      unsigned carry = 1;
      for (size_t k = v; k-- > 0;) {
        const unsigned sum = i[block + k] + a[k % u] + carry;
        i[block + k] = static_cast<uint8_t>(sum);
        carry = sum >> 8;
      }
    }
  }
  SecureZero(a, sizeof a);
  return out;
}

}  // namespace orvelle
