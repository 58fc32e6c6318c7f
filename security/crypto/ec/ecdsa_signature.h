#pragma once

#include <optional>
#include <utility>

#include "security/crypto/bigint/big_integer.h"
#include "security/runtime/types.h"

namespace orvelle {

// The DER SEQUENCE {INTEGER r, INTEGER s} that ECDSA and DSA signatures
// travel in (certificates, TLS).
TBytes EncodeDSSSignature(const TBigInteger& r, const TBigInteger& s);
// r and s of a signature in strict DER: BER forms, padded integers,
// negative numbers and trailing bytes give nullopt, so that one signature
// has exactly one valid encoding.
std::optional<std::pair<TBigInteger, TBigInteger>> DecodeDSSSignature(const TBytes& signature);

}  // namespace orvelle
