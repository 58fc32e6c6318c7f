// The RSA numbers of a key: the public operation and the CRT private
// operation with blinding.

#include "security/runtime/exceptions.h"
#include "security/x509/key.h"
#include "security/x509/key_internal.h"

namespace orvelle {

namespace {

TSecureBytes ToSecure(TBytes bytes) {
  TSecureBytes out(bytes.begin(), bytes.end());
  WipeBytes(bytes);
  return out;
}

}  // namespace

TBytes TScKey::RSAPublicOperation(const TBytes& input) {
  TCriticalSectionGuard guard(Lock());
  if (!rsa_.PubMod || !rsa_.PubExp || rsa_.PubMod->IsZero())
    throw EScError(TScErrorCode::seKeyNotReady);
  const int32_t k = (rsa_.PubMod->BitCount() + 7) / 8;
  const TBigInteger s = TBigInteger::CreateFromBytes(input);
  return s.ModPow(*rsa_.PubExp, *rsa_.PubMod).GetBytesPadded(k);
}

TSecureBytes TScKey::RSAPrivateOperation(const TBytes& input) {
  TCriticalSectionGuard guard(Lock());
  if (!rsa_.PubMod || !rsa_.PubExp || !rsa_.D) throw EScError(TScErrorCode::seCannotDecryptData);
  const TBigInteger& n = *rsa_.PubMod;
  const int32_t k = (n.BitCount() + 7) / 8;
  const TBigInteger c = TBigInteger::CreateFromBytes(input);
  // A value at or above the modulus is no RSA representative.
  if (!c.LessThan(n)) throw EScError(TScErrorCode::seIPCorruptData);

  // Blinding: the exponentiation sees c * r^e for a fresh random r, so
  // its timing cannot be tied to the input; r^-1 takes the factor out.
  TBigInteger r;
  TBigInteger rInverse;
  for (int attempt = 0;; ++attempt) {
    r = RandomBelow(n, nullptr);
    try {
      rInverse = r.ModInverse(n);
      break;
    } catch (const EScError&) {
      // r shares a factor with n: practically never; draw again.
      if (attempt >= 10) throw;
    }
  }
  const TBigInteger blinded = c.Multiply(r.ModPow(*rsa_.PubExp, n)).Mod(n);

  TBigInteger m;
  if (rsa_.P && rsa_.Q && rsa_.DP && rsa_.DQ && rsa_.U) {
    const TBigInteger& p = *rsa_.P;
    const TBigInteger& q = *rsa_.Q;
    const TBigInteger m1 = blinded.Mod(p).ModPow(*rsa_.DP, p);
    const TBigInteger m2 = blinded.Mod(q).ModPow(*rsa_.DQ, q);
    // h = U (m1 - m2) mod P; adding P first keeps the difference positive.
    const TBigInteger h = rsa_.U->Multiply(m1.Add(p).Subtract(m2.Mod(p))).Mod(p);
    m = m2.Add(h.Multiply(q));
  } else {
    m = blinded.ModPow(*rsa_.D, n);
  }
  m = m.Multiply(rInverse).Mod(n);
  return ToSecure(m.GetBytesPadded(k));
}

}  // namespace orvelle
