// DSA signatures through a key (FIPS 186-4 section 4.6), and the DER form
// of DSA signatures that certificates carry.

#include "security/crypto/ec/ecdsa_signature.h"
#include "security/crypto/random/random.h"
#include "security/runtime/exceptions.h"
#include "security/x509/key.h"
#include "security/x509/key_internal.h"

namespace orvelle {

namespace {

// The hash as a number: its leftmost bit-length-of-Q bits.
TBigInteger HashToInteger(const TBytes& hash, const TBigInteger& q) {
  TBigInteger h = TBigInteger::CreateFromBytes(hash);
  const int64_t extra = static_cast<int64_t>(hash.size()) * 8 - q.BitCount();
  if (extra > 0) h = h.ShiftRight(static_cast<int32_t>(extra));
  return h;
}

}  // namespace

TBytes TScKey::DSASignHash(const TBytes& hash) {
  TCriticalSectionGuard guard(Lock());
  if (!dsa_.P || !dsa_.Q || !dsa_.G || !dsa_.X) throw EScError(TScErrorCode::seCannotSignData);
  const TBigInteger& p = *dsa_.P;
  const TBigInteger& q = *dsa_.Q;
  if (q.BitCount() < 2 || !q.IsOdd()) throw EScError(TScErrorCode::seBrokenKey);
  const int32_t qLength = (q.BitCount() + 7) / 8;
  const TBigInteger h = HashToInteger(hash, q);
  const TBigInteger qMinus2 = q.AddInt64(-2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const TBigInteger k = RandomBelow(q, nullptr);
    // k + q has the bit length of q plus at most one whatever k is, and
    // G^(k+q) = G^k: the exponentiation's running time does not tell k's
    // length.
    TBigInteger kPadded = k.Add(q);
    if (kPadded.BitCount() == q.BitCount()) kPadded = kPadded.Add(q);
    const TBigInteger r = dsa_.G->ModPow(kPadded, p).Mod(q);
    if (r.IsZero()) continue;
    // k^-1 by Fermat (Q is prime), on the constant-time exponentiation.
    const TBigInteger kInverse = k.ModPow(qMinus2, q);
    const TBigInteger s = kInverse.Multiply(h.Add(dsa_.X->Multiply(r))).Mod(q);
    if (s.IsZero()) continue;
    TBytes signature = r.GetBytesPadded(qLength);
    const TBytes sBytes = s.GetBytesPadded(qLength);
    signature.insert(signature.end(), sBytes.begin(), sBytes.end());
    return signature;
  }
  throw Exception("Internal Error");
}

bool TScKey::DSAVerifyHash(const TBytes& hash, const TBytes& signature) {
  TCriticalSectionGuard guard(Lock());
  if (!dsa_.P || !dsa_.Q || !dsa_.G || !dsa_.Y) throw EScError(TScErrorCode::seKeyNotReady);
  const TBigInteger& p = *dsa_.P;
  const TBigInteger& q = *dsa_.Q;
  const size_t half = signature.size() / 2;
  if (half == 0) return false;
  const TBigInteger r = TBigInteger::CreateFromBytes(signature.data(), half);
  const TBigInteger s = TBigInteger::CreateFromBytes(signature.data() + half, half);
  if (r.IsZero() || s.IsZero() || !r.LessThan(q) || !s.LessThan(q)) return false;
  TBigInteger w;
  try {
    w = s.ModInverse(q);
  } catch (const EScError&) {
    return false;  // Q not prime: a broken key verifies nothing
  }
  const TBigInteger h = HashToInteger(hash, q);
  const TBigInteger u1 = h.Multiply(w).Mod(q);
  const TBigInteger u2 = r.Multiply(w).Mod(q);
  const TBigInteger v = dsa_.G->ModPow(u1, p).Multiply(dsa_.Y->ModPow(u2, p)).Mod(p).Mod(q);
  return v.IsEqual(r);
}

std::optional<TBytes> TScKey::DSASignatureFromDER(const TBytes& der, int32_t qLength) {
  const auto rs = DecodeDSSSignature(der);
  if (!rs || qLength <= 0) return std::nullopt;
  const auto& [r, s] = *rs;
  if (r.IsNegative() || s.IsNegative() || r.BitCount() > 8 * qLength || s.BitCount() > 8 * qLength)
    return std::nullopt;
  TBytes plain = r.GetBytesPadded(qLength);
  const TBytes sBytes = s.GetBytesPadded(qLength);
  plain.insert(plain.end(), sBytes.begin(), sBytes.end());
  return plain;
}

}  // namespace orvelle
