#pragma once

#include <memory>

#include "security/crypto/ec/ec_field_engine.h"
#include "security/crypto/ec/elliptic_curve.h"

namespace orvelle {

// The common part of the prime and binary curves: scalar multiplication and
// signature checks run on the fixed-width engine PrepareField sets up, and
// fall back to the generic ladder of TScECCryptographyBI over the reference
// formulas where there is none (a field the engines do not cover, which no
// row of the curve table is).
//
// MultiplyAffine serves secret scalars (ECDH, key generation, signature
// nonces): a signed fixed-window multiplication in constant time.
// LinearCombination and LinearCombinationHasX serve the public scalars of
// signature checks with wNAF.
// The generic fallback is variable time.
class TScECCryptographyEngineBI : public TScECCryptographyBI {
 public:
  ~TScECCryptographyEngineBI() override;

 protected:
  std::unique_ptr<TScECPointBI> MultiplyAffine(const TScECPointBI& point,
                                               const TBigInteger& k) const override;
  bool LinearCombination(const TBigInteger& u1, const TBigInteger& u2, const TScECPointBI& q,
                         TScECPointBI& result) const override;
  bool LinearCombinationHasX(const TBigInteger& u1, const TBigInteger& u2, const TScECPointBI& q,
                             const TBigInteger& r) const override;

  std::unique_ptr<TECFieldEngine> engine_;
};

}  // namespace orvelle
