#pragma once

#include <memory>

#include "security/crypto/ec/ec_field_engine.h"
#include "security/crypto/ec/elliptic_curve.h"

namespace orvelle {

// The common part of the prime and binary curves: scalar multiplication and
// signature checks run on the fixed-width engine PrepareField sets up, and
// fall back to the generic ladder of TScECCryptographyBI over the reference
// formulas where there is none (a field the engines do not cover).
class TScECCryptographyEngineBI : public TScECCryptographyBI {
 public:
  ~TScECCryptographyEngineBI() override;

 protected:
  std::unique_ptr<TScECPointBI> MultiplyAffine(const TScECPointBI& point,
                                               const TBigInteger& k) const override;
  bool LinearCombination(const TBigInteger& u1, const TBigInteger& u2, const TScECPointBI& q,
                         TScECPointBI& result) const override;

  std::unique_ptr<TECFieldEngine> engine_;
};

}  // namespace orvelle
