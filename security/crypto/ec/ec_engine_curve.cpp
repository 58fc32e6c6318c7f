#include "security/crypto/ec/ec_engine_curve.h"

#include <vector>

#include "security/runtime/bytes.h"

namespace orvelle {

TScECCryptographyEngineBI::~TScECCryptographyEngineBI() = default;

std::unique_ptr<TScECPointBI> TScECCryptographyEngineBI::MultiplyAffine(
    const TScECPointBI& point, const TBigInteger& k) const {
  if (!engine_) return TScECCryptographyBI::MultiplyAffine(point, k);
  std::vector<int8_t> digits = ComputeWNAF(k);
  auto result = std::make_unique<TScECPointBI>();
  if (engine_->Multiply(point.X, point.Y, digits, result->X, result->Y))
    result->Z = TBigInteger::CreateFromInt64(1);
  SecureZero(digits.data(), digits.size());
  return result;
}

bool TScECCryptographyEngineBI::LinearCombination(const TBigInteger& u1, const TBigInteger& u2,
                                                  const TScECPointBI& q,
                                                  TScECPointBI& result) const {
  if (!engine_) return TScECCryptographyBI::LinearCombination(u1, u2, q, result);
  const std::vector<int8_t> d1 = ComputeWNAF(u1);
  const std::vector<int8_t> d2 = ComputeWNAF(u2);
  if (!engine_->LinearCombination(G.X, G.Y, d1, q.X, q.Y, d2, result.X, result.Y)) return false;
  result.Z = TBigInteger::CreateFromInt64(1);
  return true;
}

}  // namespace orvelle
