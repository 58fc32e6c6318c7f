/*
 * Connects the curve's big-integer points and scalars to the fixed-width engine. A multiplication
 * pads K, recodes it into signed digits, runs the engine on them and wipes the digits; the
 * signature methods hand over their scalars as they are, together with G. The engine receives only
 * X and Y, so input points must already be affine, and a finite result gets Z = 1.
 */
#include "security/crypto/ec/ec_engine_curve.h"

#include <algorithm>
#include <vector>

#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

TScECCryptographyEngineBI::~TScECCryptographyEngineBI() = default;

std::unique_ptr<TScECPointBI> TScECCryptographyEngineBI::MultiplyAffine(
    const TScECPointBI& point, const TBigInteger& k) const {
  if (!engine_) return TScECCryptographyBI::MultiplyAffine(point, k);
  if (k.IsNegative()) throw EScError(TScErrorCode::seNegativeUnderflow);
  // K is a secret (a private key or a signature nonce). The digit count
  // follows the word count of N, or of K where a larger value was stored,
  // never the value itself.
  const TBigIntegerWords& kw = k.Words();
  // With a four-word N, even K = 1 is padded to four words and gives 256 / 5 + 1 = 52 digits.
  const size_t words = std::max(kw.size(), N.Words().size());
  TBigIntegerWords padded(words, 0);
  std::copy(kw.begin(), kw.end(), padded.begin());
  std::vector<int8_t> digits(FixedWindowDigitCount(words));
  RecodeFixedWindow(padded.data(), words, digits.data());
  auto result = std::make_unique<TScECPointBI>();
  // False means infinity; Z then keeps its default-constructed value.
  if (engine_->MultiplySecret(point.X, point.Y, digits, result->X, result->Y))
    result->Z = TBigInteger::CreateFromInt64(1);
  SecureZero(digits.data(), digits.size());
  return result;
}

bool TScECCryptographyEngineBI::LinearCombination(const TBigInteger& u1, const TBigInteger& u2,
                                                  const TScECPointBI& q,
                                                  TScECPointBI& result) const {
  if (!engine_) return TScECCryptographyBI::LinearCombination(u1, u2, q, result);
  // Public scalars (signature verification): the faster wNAF.
  if (u1.IsNegative() || u2.IsNegative()) throw EScError(TScErrorCode::seNegativeUnderflow);
  // On false Z is left untouched, so callers may use the result only after true.
  if (!engine_->LinearCombination(u1, G.X, G.Y, u2, q.X, q.Y, result.X, result.Y)) return false;
  result.Z = TBigInteger::CreateFromInt64(1);
  return true;
}

bool TScECCryptographyEngineBI::LinearCombinationHasX(const TBigInteger& u1, const TBigInteger& u2,
                                                      const TScECPointBI& q,
                                                      const TBigInteger& r) const {
  if (!engine_) return TScECCryptographyBI::LinearCombinationHasX(u1, u2, q, r);
  if (u1.IsNegative() || u2.IsNegative()) throw EScError(TScErrorCode::seNegativeUnderflow);
  return engine_->LinearCombinationHasX(u1, G.X, G.Y, u2, q.X, q.Y, r, N);
}

}  // namespace orvelle
