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
  const size_t words = std::max(kw.size(), N.Words().size());
  TBigIntegerWords padded(words, 0);
  std::copy(kw.begin(), kw.end(), padded.begin());
  std::vector<int8_t> digits(FixedWindowDigitCount(words));
  RecodeFixedWindow(padded.data(), words, digits.data());
  auto result = std::make_unique<TScECPointBI>();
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
  const std::vector<int8_t> d1 = ComputeWNAF(u1);
  const std::vector<int8_t> d2 = ComputeWNAF(u2);
  if (!engine_->LinearCombination(G.X, G.Y, d1, q.X, q.Y, d2, result.X, result.Y)) return false;
  result.Z = TBigInteger::CreateFromInt64(1);
  return true;
}

}  // namespace orvelle
