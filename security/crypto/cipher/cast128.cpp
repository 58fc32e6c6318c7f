/*
 * Expands a CAST-128 key into sixteen masking and sixteen rotation subkeys and runs 8-byte blocks
 * through 12 or 16 Feistel rounds. SetKeyCore pads the key to 16 bytes and calls ScheduleHalf
 * twice on the same buffer, the first call yielding the masks and the second the rotations.
 * EncodeBlock and DecodeBlock share the round function and differ only in the order they take the
 * subkeys, so the key must be set before either runs.
 */
#include "security/crypto/cipher/cast128.h"

#include "security/crypto/byte_order.h"
#include "security/crypto/cipher/cast128_tables.h"

namespace orvelle {

namespace {

using cast128_detail::kSBox;

// One half of the key schedule (RFC 2144, section 2.4): from the current
// x (16 bytes), sixteen subkey words into K, leaving x as the next half
// starts from. Written with plain array reads: it runs twice per key, and
// the maintenance test sets two million keys.
void ScheduleHalf(uint8_t (&x)[16], uint32_t* k) {
  // The schedule uses the last four S-boxes, numbered from 1 in the RFC and from 0 in the array;
  // the round function uses the first four.
  const uint32_t(&S5)[256] = kSBox[4];
  const uint32_t(&S6)[256] = kSBox[5];
  const uint32_t(&S7)[256] = kSBox[6];
  const uint32_t(&S8)[256] = kSBox[7];
  uint8_t z[16];
  auto store = [](uint8_t* at, uint32_t v) { byte_order::StoreBE32(at, v); };
  auto word = [](const uint8_t* at) { return byte_order::LoadBE32(at); };
  for (int half = 0; half < 2; ++half) {
    // These four stores must stay in order: from the second on, each looks up bytes of z that an
    // earlier one has just written, as z + 4 does with z[0] to z[3].
    store(z + 0, word(x + 0) ^ S5[x[0xD]] ^ S6[x[0xF]] ^ S7[x[0xC]] ^ S8[x[0xE]] ^ S7[x[0x8]]);
    store(z + 4, word(x + 8) ^ S5[z[0x0]] ^ S6[z[0x2]] ^ S7[z[0x1]] ^ S8[z[0x3]] ^ S8[x[0xA]]);
    store(z + 8, word(x + 12) ^ S5[z[0x7]] ^ S6[z[0x6]] ^ S7[z[0x5]] ^ S8[z[0x4]] ^ S5[x[0x9]]);
    store(z + 12, word(x + 4) ^ S5[z[0xA]] ^ S6[z[0x9]] ^ S7[z[0xB]] ^ S8[z[0x8]] ^ S6[x[0xB]]);
    // Each turn yields eight words, four picked from z and four from the rebuilt x. Both turns
    // update z and x by the same formulas and differ only in which bytes select the subkey words.
    uint32_t* out = k + 8 * half;
    if (half == 0) {
      out[0] = S5[z[0x8]] ^ S6[z[0x9]] ^ S7[z[0x7]] ^ S8[z[0x6]] ^ S5[z[0x2]];
      out[1] = S5[z[0xA]] ^ S6[z[0xB]] ^ S7[z[0x5]] ^ S8[z[0x4]] ^ S6[z[0x6]];
      out[2] = S5[z[0xC]] ^ S6[z[0xD]] ^ S7[z[0x3]] ^ S8[z[0x2]] ^ S7[z[0x9]];
      out[3] = S5[z[0xE]] ^ S6[z[0xF]] ^ S7[z[0x1]] ^ S8[z[0x0]] ^ S8[z[0xC]];
    } else {
      out[0] = S5[z[0x3]] ^ S6[z[0x2]] ^ S7[z[0xC]] ^ S8[z[0xD]] ^ S5[z[0x9]];
      out[1] = S5[z[0x1]] ^ S6[z[0x0]] ^ S7[z[0xE]] ^ S8[z[0xF]] ^ S6[z[0xC]];
      out[2] = S5[z[0x7]] ^ S6[z[0x6]] ^ S7[z[0x8]] ^ S8[z[0x9]] ^ S7[z[0x2]];
      out[3] = S5[z[0x5]] ^ S6[z[0x4]] ^ S7[z[0xA]] ^ S8[z[0xB]] ^ S8[z[0x6]];
    }
    // x is overwritten in place, which works because z already holds all that is needed of the old
    // x; the later stores read the new x bytes, so the order matters here too.
    store(x + 0, word(z + 8) ^ S5[z[0x5]] ^ S6[z[0x7]] ^ S7[z[0x4]] ^ S8[z[0x6]] ^ S7[z[0x0]]);
    store(x + 4, word(z + 0) ^ S5[x[0x0]] ^ S6[x[0x2]] ^ S7[x[0x1]] ^ S8[x[0x3]] ^ S8[z[0x2]]);
    store(x + 8, word(z + 4) ^ S5[x[0x7]] ^ S6[x[0x6]] ^ S7[x[0x5]] ^ S8[x[0x4]] ^ S5[z[0x1]]);
    store(x + 12, word(z + 12) ^ S5[x[0xA]] ^ S6[x[0x9]] ^ S7[x[0xB]] ^ S8[x[0x8]] ^ S6[z[0x3]]);
    if (half == 0) {
      out[4] = S5[x[0x3]] ^ S6[x[0x2]] ^ S7[x[0xC]] ^ S8[x[0xD]] ^ S5[x[0x8]];
      out[5] = S5[x[0x1]] ^ S6[x[0x0]] ^ S7[x[0xE]] ^ S8[x[0xF]] ^ S6[x[0xD]];
      out[6] = S5[x[0x7]] ^ S6[x[0x6]] ^ S7[x[0x8]] ^ S8[x[0x9]] ^ S7[x[0x3]];
      out[7] = S5[x[0x5]] ^ S6[x[0x4]] ^ S7[x[0xA]] ^ S8[x[0xB]] ^ S8[x[0x7]];
    } else {
      out[4] = S5[x[0x8]] ^ S6[x[0x9]] ^ S7[x[0x7]] ^ S8[x[0x6]] ^ S5[x[0x3]];
      out[5] = S5[x[0xA]] ^ S6[x[0xB]] ^ S7[x[0x5]] ^ S8[x[0x4]] ^ S6[x[0x7]];
      out[6] = S5[x[0xC]] ^ S6[x[0xD]] ^ S7[x[0x3]] ^ S8[x[0x2]] ^ S7[x[0x8]];
      out[7] = S5[x[0xE]] ^ S6[x[0xF]] ^ S7[x[0x1]] ^ S8[x[0x0]] ^ S8[x[0xD]];
    }
  }
  cipher_detail::Wipe(z, sizeof z);
}

inline uint32_t RotateLeft(uint32_t v, uint32_t n) {
  // A count of 0 is returned unchanged, since the right shift would then be by 32, which is
  // undefined for a 32-bit value.
  n &= 31;
  return n == 0 ? v : (v << n) | (v >> (32 - n));
}

// The three round functions (RFC 2144, section 2.2), by round number from 0.
inline uint32_t F(int round, uint32_t d, uint32_t km, uint32_t kr) {
  const uint32_t(&S1)[256] = kSBox[0];
  const uint32_t(&S2)[256] = kSBox[1];
  const uint32_t(&S3)[256] = kSBox[2];
  const uint32_t(&S4)[256] = kSBox[3];
  uint32_t i;
  switch (round % 3) {
    case 0:
      i = RotateLeft(km + d, kr);
      return ((S1[i >> 24] ^ S2[(i >> 16) & 0xFF]) - S3[(i >> 8) & 0xFF]) + S4[i & 0xFF];
    case 1:
      i = RotateLeft(km ^ d, kr);
      return ((S1[i >> 24] - S2[(i >> 16) & 0xFF]) + S3[(i >> 8) & 0xFF]) ^ S4[i & 0xFF];
    default:
      i = RotateLeft(km - d, kr);
      return ((S1[i >> 24] + S2[(i >> 16) & 0xFF]) ^ S3[(i >> 8) & 0xFF]) - S4[i & 0xFF];
  }
}

}  // namespace

TCipherInfo TCipher_Cast128::GetCipherInfo() {
  // 128 is the size in bytes of the two subkey arrays, 16 words of 4 bytes each.
  return {8, 128, TKeySizes(40, 128, 8)};
}

TCipher_Cast128::TCipher_Cast128() : TSymmetricAlgorithm(GetCipherInfo()) {}

TCipher_Cast128::~TCipher_Cast128() {
  WipeKeySchedule();
}

void TCipher_Cast128::WipeKeySchedule() {
  cipher_detail::Wipe(masking_, sizeof masking_);
  cipher_detail::Wipe(rotation_, sizeof rotation_);
}

void TCipher_Cast128::SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) {
  CheckKeySize(key.size());
  // The limit is inclusive for the short form: a 10-byte key gets 12 rounds, an 11-byte key 16.
  rounds_ = key.size() > 10 ? 16 : 12;
  uint8_t x[16] = {};
  for (size_t i = 0; i < key.size() && i < sizeof x; ++i) x[i] = key[i];
  uint32_t k[32];
  ScheduleHalf(x, k);
  // Has to follow the first call, because it continues from the x that call left behind.
  ScheduleHalf(x, k + 16);
  for (int i = 0; i < 16; ++i) {
    masking_[i] = k[i];
    // A rotation of a 32-bit word needs only the low five bits, 0 to 31.
    rotation_[i] = k[16 + i] & 0x1F;
  }
  cipher_detail::Wipe(x, sizeof x);
  cipher_detail::Wipe(k, sizeof k);
  FinishKeySetup(iv);
}

void TCipher_Cast128::EncodeBlock(uint8_t* block, size_t /*count*/) {
  uint32_t l = byte_order::LoadBE32(block);
  uint32_t r = byte_order::LoadBE32(block + 4);
  for (int i = 0; i < rounds_; ++i) {
    const uint32_t next = l ^ F(i, r, masking_[i], rotation_[i]);
    l = r;
    r = next;
  }
  // The halves are written exchanged, which undoes the swap of the last round and lets DecodeBlock
  // use the same loop body.
  byte_order::StoreBE32(block, r);
  byte_order::StoreBE32(block + 4, l);
}

void TCipher_Cast128::DecodeBlock(uint8_t* block, size_t /*count*/) {
  uint32_t l = byte_order::LoadBE32(block);
  uint32_t r = byte_order::LoadBE32(block + 4);
  // The round number also selects the form of F, so it has to count down along with the subkeys:
  // 12 rounds start at 11, the third form, just where encryption ended.
  for (int i = rounds_ - 1; i >= 0; --i) {
    const uint32_t next = l ^ F(i, r, masking_[i], rotation_[i]);
    l = r;
    r = next;
  }
  byte_order::StoreBE32(block, r);
  byte_order::StoreBE32(block + 4, l);
}

}  // namespace orvelle
