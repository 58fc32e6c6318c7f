#include "security/crypto/aead/gcm.h"

#include "security/crypto/cipher/symmetric_algorithm.h"

namespace orvelle::gcm_detail {

namespace {

using cipher_detail::LoadBE64;
using cipher_detail::StoreBE64;

// x^128 = x^7 + x^2 + x + 1, in the bit-reflected order of GCM: the
// coefficients of 1, x, x^2 and x^7 sit in the top byte as 0xE1.
constexpr uint64_t kReduce = 0xE100000000000000ULL;

// Reduction of the four bits that a shift by four pushes past x^127.
constexpr uint64_t kReduce4[16] = {
    0x0000ULL << 48, 0x1C20ULL << 48, 0x3840ULL << 48, 0x2460ULL << 48,
    0x7080ULL << 48, 0x6CA0ULL << 48, 0x48C0ULL << 48, 0x54E0ULL << 48,
    0xE100ULL << 48, 0xFD20ULL << 48, 0xD940ULL << 48, 0xC560ULL << 48,
    0x9180ULL << 48, 0x8DA0ULL << 48, 0xA9C0ULL << 48, 0xB5E0ULL << 48,
};

constexpr bool CheckReduce4() {
  for (unsigned rem = 0; rem < 16; ++rem) {
    uint64_t v = 0;
    for (unsigned b = 0; b < 4; ++b) {
      if (rem & (1u << b)) v ^= kReduce >> (3 - b);
    }
    if (v != kReduce4[rem]) return false;
  }
  return true;
}
static_assert(CheckReduce4());

}  // namespace

void GHashBuildTable(const uint8_t h[16], TGHashTable& table) {
  uint64_t hi = LoadBE64(h);
  uint64_t lo = LoadBE64(h + 8);
  table.hi[0] = 0;
  table.lo[0] = 0;
  // Entry 8 is H, 4 is H*x, 2 is H*x^2, 1 is H*x^3.
  for (int i = 8; i > 0; i >>= 1) {
    table.hi[i] = hi;
    table.lo[i] = lo;
    const uint64_t carry = lo & 1;
    lo = (lo >> 1) | (hi << 63);
    hi = (hi >> 1) ^ (carry ? kReduce : 0);
  }
  for (int i = 2; i < 16; i <<= 1) {
    for (int j = 1; j < i; ++j) {
      table.hi[i + j] = table.hi[i] ^ table.hi[j];
      table.lo[i + j] = table.lo[i] ^ table.lo[j];
    }
  }
}

void GHashMultiply(uint8_t x[16], const TGHashTable& table) {
  uint64_t zh = 0;
  uint64_t zl = 0;
  // Horner's rule from the highest-degree nibble down: Z := Z*x^4 + M[n].
  for (int i = 15; i >= 0; --i) {
    for (int half = 0; half < 2; ++half) {
      const unsigned nibble = half == 0 ? (x[i] & 0x0F) : (x[i] >> 4);
      const unsigned rem = unsigned(zl & 0x0F);
      zl = (zl >> 4) | (zh << 60);
      zh = (zh >> 4) ^ kReduce4[rem];
      zh ^= table.hi[nibble];
      zl ^= table.lo[nibble];
    }
  }
  StoreBE64(x, zh);
  StoreBE64(x + 8, zl);
}

void GHashBlocks(uint8_t acc[16], const uint8_t* data, size_t blocks, const TGHashTable& table) {
  for (size_t b = 0; b < blocks; ++b) {
    for (int i = 0; i < 16; ++i) acc[i] ^= data[16 * b + i];
    GHashMultiply(acc, table);
  }
}

}  // namespace orvelle::gcm_detail
