/*
 * Produces the ChaCha20 keystream, XORs it over the message and authenticates associated data and
 * ciphertext with Poly1305. Everything works from the 64-byte state in the IV block: SetKeyCore
 * fills in constants and key, SetIVCore the counter and nonce. An authenticated run starts with
 * BeginAEAD, which keys Poly1305 from block 0, goes on through StreamBlocks for whole blocks, and
 * ends with FinishAEAD writing the tag.
 */
#include "security/crypto/cipher/chacha20.h"

#include <bit>
#include <cstring>

namespace orvelle {

namespace {

using cipher_detail::LoadLE32;
using cipher_detail::StoreLE32;
using cipher_detail::Wipe;
using cipher_detail::XorBytes;

// "expand 32-byte k"
constexpr uint32_t kSigma[4] = {0x61707865, 0x3320646E, 0x79622D32, 0x6B206574};

// Each line uses a word the line before has just changed, so their order is fixed; the additions
// wrap modulo 2^32.
inline void QuarterRound(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
  a += b;
  d = std::rotl(d ^ a, 16);
  c += d;
  b = std::rotl(b ^ c, 12);
  a += b;
  d = std::rotl(d ^ a, 8);
  c += d;
  b = std::rotl(b ^ c, 7);
}

// The 20 rounds: ten double rounds of column and diagonal quarter rounds.
inline void DoubleRounds(uint32_t x[16]) {
  for (int i = 0; i < 10; ++i) {
    QuarterRound(x[0], x[4], x[8], x[12]);
    QuarterRound(x[1], x[5], x[9], x[13]);
    QuarterRound(x[2], x[6], x[10], x[14]);
    QuarterRound(x[3], x[7], x[11], x[15]);
    QuarterRound(x[0], x[5], x[10], x[15]);
    QuarterRound(x[1], x[6], x[11], x[12]);
    QuarterRound(x[2], x[7], x[8], x[13]);
    QuarterRound(x[3], x[4], x[9], x[14]);
  }
}

// The block function on the 16 little-endian words at in, written to out
// (which may be the same memory): the rounds, then each word plus its input.
void ChaChaBlock(const uint8_t* in, uint8_t* out) {
  // The input is copied into s before anything is written, which is what allows in and out to be
  // the same memory.
  uint32_t s[16];
  for (int i = 0; i < 16; ++i) s[i] = LoadLE32(in + 4 * i);
  uint32_t x[16];
  std::memcpy(x, s, sizeof x);
  DoubleRounds(x);
  // The rounds alone could be run backwards; adding the input words back in prevents that.
  for (int i = 0; i < 16; ++i) StoreLE32(out + 4 * i, x[i] + s[i]);
  Wipe(x, sizeof x);
  Wipe(s, sizeof s);
}

}  // namespace

TCipherInfo TCipher_Chacha20Poly1305::GetCipherInfo() {
  return {64, 64, TKeySizes(256, 256, 0)};
}

TCipher_Chacha20Poly1305::TCipher_Chacha20Poly1305() : TSymmetricAlgorithm(GetCipherInfo()) {}

TCipher_Chacha20Poly1305::~TCipher_Chacha20Poly1305() {
  WipeKeySchedule();
}

void TCipher_Chacha20Poly1305::WipeKeySchedule() {
  poly_.Wipe();
  aad_length_ = 0;
}

void TCipher_Chacha20Poly1305::SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) {
  CheckKeySize(key.size());
  uint8_t* state = iv_block();
  for (int i = 0; i < 4; ++i) StoreLE32(state + 4 * i, kSigma[i]);
  std::memcpy(state + 16, key.data(), 32);
  FinishKeySetup(iv);
}

void TCipher_Chacha20Poly1305::SetIVCore(std::span<const uint8_t> iv) {
  if (iv.size() < 12) RaiseInvalidIV();
  uint8_t* state = iv_block();
  StoreLE32(state + 48, 0);
  std::memcpy(state + 52, iv.data(), 12);
  Reset();
}

void TCipher_Chacha20Poly1305::IncrementCounter() {
  uint8_t* state = iv_block();
  // The counter wraps from 0xFFFFFFFF to 0 without a carry into the nonce, which starts at byte
  // 52.
  StoreLE32(state + 48, LoadLE32(state + 48) + 1);
}

void TCipher_Chacha20Poly1305::EncodeBlock(uint8_t* block, size_t /*count*/) {
  // The block passed in is a cipher state, not message text, and is replaced by its keystream.
  // Decryption needs the same keystream, so DecodeBlock does the same.
  ChaChaBlock(block, block);
}

void TCipher_Chacha20Poly1305::DecodeBlock(uint8_t* block, size_t /*count*/) {
  ChaChaBlock(block, block);
}

void TCipher_Chacha20Poly1305::Keystream(uint8_t out[64]) {
  ChaChaBlock(iv_block(), out);
}

void TCipher_Chacha20Poly1305::BeginAEAD() {
  uint8_t* state = iv_block();
  // Counter 0 is spent on the Poly1305 key, so message blocks start at 1; StreamBlocks keeps to
  // this by incrementing before it generates a block.
  StoreLE32(state + 48, 0);
  uint8_t block0[64];
  Keystream(block0);
  poly_.Init(block0);
  Wipe(block0, sizeof block0);
  const TSecureBytes& aad = auth_data();
  aad_length_ = aad.size();
  if (!aad.empty()) UpdateAEAD(aad.data(), aad.size());
}

void TCipher_Chacha20Poly1305::UpdateAEAD(const uint8_t* data, size_t count) {
  const size_t blocks = count / 16;
  poly_.Blocks(data, blocks);
  const size_t rest = count % 16;
  // A short tail is padded with zeros to 16 bytes: 20 bytes become one whole block and one of 4
  // bytes and 12 zeros. As the padding is added per call, only the last piece of a section may
  // have an odd length.
  if (rest != 0) {
    uint8_t last[16] = {};
    std::memcpy(last, data + 16 * blocks, rest);
    poly_.Blocks(last, 1);
  }
}

void TCipher_Chacha20Poly1305::FinishAEAD(size_t count) {
  // The length block is always absorbed, also without associated data.
  uint8_t lengths[16];
  // Both lengths are byte counts stored as 64-bit little-endian values, so 12 bytes of associated
  // data and 114 of message give 0C and seven zeros, then 72 and seven zeros.
  const uint64_t a = aad_length_;
  const uint64_t m = count;
  StoreLE32(lengths, uint32_t(a));
  StoreLE32(lengths + 4, uint32_t(a >> 32));
  StoreLE32(lengths + 8, uint32_t(m));
  StoreLE32(lengths + 12, uint32_t(m >> 32));
  poly_.Blocks(lengths, 1);
  poly_.Finish(tag_block());
}

size_t TCipher_Chacha20Poly1305::AEADEncryptBlocks(uint8_t* data, size_t blocks) {
  StreamBlocks(data, blocks, true);
  return blocks;
}

size_t TCipher_Chacha20Poly1305::AEADDecryptBlocks(uint8_t* data, size_t blocks) {
  StreamBlocks(data, blocks, false);
  return blocks;
}

void TCipher_Chacha20Poly1305::StreamBlocks(uint8_t* data, size_t blocks, bool encrypt) {
  // The state stays in words for the whole run; only the counter goes
  // back to the IV block at the end.
  uint8_t* iv = iv_block();
  uint32_t s[16];
  for (int i = 0; i < 16; ++i) s[i] = LoadLE32(iv + 4 * i);
  uint32_t x[16];
  for (size_t b = 0; b < blocks; ++b, data += 64) {
    // Poly1305 covers the ciphertext, so decryption absorbs the 64 bytes (four 16-byte blocks)
    // before the XOR overwrites them and encryption after it.
    if (!encrypt) poly_.Blocks(data, 4);
    ++s[12];
    std::memcpy(x, s, sizeof x);
    DoubleRounds(x);
    for (int i = 0; i < 16; ++i) {
      StoreLE32(data + 4 * i, LoadLE32(data + 4 * i) ^ (x[i] + s[i]));
    }
    if (encrypt) poly_.Blocks(data, 4);
  }
  StoreLE32(iv + 48, s[12]);
  Wipe(x, sizeof x);
  Wipe(s, sizeof s);
}

}  // namespace orvelle
