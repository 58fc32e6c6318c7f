/*
 * Computes MD2 over 16-byte blocks. HashCore gathers input in buffer_ and hands each full block
 * first to UpdateChecksum and then to Transform; HashFinal pads the tail, runs the same pair once
 * more and then feeds checksum_ through Transform as the closing block. count_ tells how full the
 * buffer is, so Initialize must run before a new message.
 */
#include "security/crypto/hash/md2.h"

#include <cstring>

namespace orvelle {

namespace {

// The permutation of 0..255 built from the digits of pi.
constexpr uint8_t kS[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,
    243, 192, 199, 115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212,
    224, 22,  103, 66,  111, 24,  138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160,
    251, 245, 142, 187, 47,  238, 122, 169, 104, 121, 145, 21,  178, 7,   63,  148, 194, 16,  137,
    11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,  53,  62,  204, 231, 191, 247, 151,
    3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,  170, 198, 79,  184,
    56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,  100,
    113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246,
    28,  70,  97,  105, 52,  64,  126, 15,  85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249,
    206, 186, 197, 234, 38,  44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129,
    77,  82,  106, 220, 55,  200, 108, 193, 171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120,
    136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254, 59,  0,   29,  57,  242, 239, 183, 14,
    102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,  49,  68,  80,  180, 143, 237, 31,
    26,  219, 153, 141, 51,  159, 17,  131, 20,
};

}  // namespace

THash_MD2::THash_MD2() {
  THash_MD2::Initialize();
}

THash_MD2::~THash_MD2() {
  SecureZero(buffer_, sizeof buffer_);
  SecureZero(state_, sizeof state_);
  SecureZero(checksum_, sizeof checksum_);
}

void THash_MD2::Initialize() {
  count_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
  std::memset(state_, 0, sizeof state_);
  std::memset(checksum_, 0, sizeof checksum_);
}

// Mixes one block into state_: bytes 0..15 chain from block to block, 16..31 take the block and
// 32..47 the XOR of both.
void THash_MD2::Transform(const uint8_t block[16]) {
  for (int j = 0; j < 16; ++j) {
    state_[16 + j] = block[j];
    state_[32 + j] = static_cast<uint8_t>(state_[16 + j] ^ state_[j]);
  }
  uint8_t t = 0;
  for (int j = 0; j < 18; ++j) {
    // t runs on from byte to byte and from round to round, so the loops cannot be reordered; as a
    // uint8_t it wraps at 256 and stays inside kS.
    for (int k = 0; k < 48; ++k) t = state_[k] ^= kS[t];
    t = static_cast<uint8_t>(t + j);
  }
}

void THash_MD2::UpdateChecksum(const uint8_t block[16]) {
  // The chaining byte is the last checksum byte: the errata's reading.
  uint8_t l = checksum_[15];
  for (int j = 0; j < 16; ++j) l = checksum_[j] ^= kS[block[j] ^ l];
}

void THash_MD2::HashCore(const uint8_t* data, size_t count) {
  if (data == nullptr || count == 0) return;
  size_t fill = static_cast<size_t>(count_ % 16);
  count_ += count;
  while (count > 0) {
    // With 10 bytes buffered and 20 arriving, 6 complete the block and 14 stay behind, matching
    // count_ % 16 for 30.
    size_t take = 16 - fill < count ? 16 - fill : count;
    std::memcpy(buffer_ + fill, data, take);
    fill += take;
    data += take;
    count -= take;
    if (fill == 16) {
      UpdateChecksum(buffer_);
      Transform(buffer_);
      fill = 0;
    }
  }
}

TBytes THash_MD2::HashFinal() {
  const size_t fill = static_cast<size_t>(count_ % 16);
  const uint8_t pad = static_cast<uint8_t>(16 - fill);
  // Padding is never empty: a fill of 13 adds three bytes of value 3, a fill of 0 a whole block of
  // 16s.
  std::memset(buffer_ + fill, pad, pad);
  UpdateChecksum(buffer_);
  Transform(buffer_);
  // The checksum must already cover the padded block here, and it is not itself added to the
  // checksum.
  Transform(checksum_);
  return TBytes(state_, state_ + 16);
}

}  // namespace orvelle
