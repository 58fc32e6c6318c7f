#pragma once

// Helpers shared by the key's source files.

#include "security/crypto/bigint/big_integer.h"

namespace orvelle {

class IScRandom;

// A number drawn uniformly from [1, Bound - 1] with Random, or GlobalRandom
// when it is null (neither: Exception "Internal Error"). Bound must be at
// least 2.
TBigInteger RandomBelow(const TBigInteger& bound, IScRandom* random);

}  // namespace orvelle
