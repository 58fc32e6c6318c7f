/*
 * Builds a Blowfish key schedule by XORing the key into the P-array and then replacing P and the
 * S-boxes with the cipher's own output, and runs single 8-byte blocks through it. SetKeyCore and
 * ExpandKeyWithSalt drive these steps on the same state_, which EncodeBlock and DecodeBlock read,
 * so a schedule must be in place before the first block. The byte order template parameter affects
 * only a block's halves; key and salt words are big-endian in both variants.
 */
#include "security/crypto/cipher/blowfish.h"

#include <cstring>
#include <vector>

#include "security/crypto/byte_order.h"
#include "security/crypto/cipher/blowfish_tables.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace blowfish_detail {

void TBlowfishState::LoadInitial() {
  std::memcpy(p, kInitP, sizeof p);
  std::memcpy(s, kInitS, sizeof s);
}

// The key position runs on from word to word, so a 5-byte key gives p[0] the bytes 0 1 2 3 and
// p[1] the bytes 4 0 1 2. An empty key has to leave early, as the modulo by key.size() would
// divide by zero.
void TBlowfishState::MixKey(std::span<const uint8_t> key) {
  if (key.empty()) return;
  size_t k = 0;
  for (uint32_t& word : p) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) {
      v = (v << 8) | key[k];
      k = (k + 1) % key.size();
    }
    word ^= v;
  }
}

void TBlowfishState::Refill(const uint32_t* salt, size_t salt_words) {
  uint32_t l = 0;
  uint32_t r = 0;
  size_t next = 0;
  // l and r carry over between calls, so each encryption builds on the one before and already uses
  // the entries replaced so far. The salt index wraps: with four salt words the calls alternate
  // between words 0 1 and 2 3.
  auto step = [&](uint32_t& a, uint32_t& b) {
    if (salt_words != 0) {
      l ^= salt[next];
      r ^= salt[(next + 1) % salt_words];
      next = (next + 2) % salt_words;
    }
    Encrypt(l, r);
    a = l;
    b = r;
  };
  for (int i = 0; i < 18; i += 2) step(p[i], p[i + 1]);
  for (auto& box : s) {
    for (int i = 0; i < 256; i += 2) step(box[i], box[i + 1]);
  }
}

void TBlowfishState::Encrypt(uint32_t& l, uint32_t& r) const {
  uint32_t a = l;
  uint32_t b = r;
  for (int i = 0; i < 16; i += 2) {
    a ^= p[i];
    b ^= F(a);
    b ^= p[i + 1];
    a ^= F(b);
  }
  // The paired rounds avoid swapping inside the loop, so the halves cross over here, together with
  // the two P entries the rounds left unused.
  l = b ^ p[17];
  r = a ^ p[16];
}

void TBlowfishState::Decrypt(uint32_t& l, uint32_t& r) const {
  uint32_t a = l;
  uint32_t b = r;
  for (int i = 17; i > 1; i -= 2) {
    a ^= p[i];
    b ^= F(a);
    b ^= p[i - 1];
    a ^= F(b);
  }
  l = b ^ p[0];
  r = a ^ p[1];
}

namespace {

template <bool LittleEndian>
inline uint32_t LoadHalf(const uint8_t* p) {
  if constexpr (LittleEndian) {
    return byte_order::LoadLE32(p);
  } else {
    return byte_order::LoadBE32(p);
  }
}

template <bool LittleEndian>
inline void StoreHalf(uint8_t* p, uint32_t v) {
  if constexpr (LittleEndian) {
    byte_order::StoreLE32(p, v);
  } else {
    byte_order::StoreBE32(p, v);
  }
}

}  // namespace

template <bool LittleEndian>
TCipherInfo TBlowfishCipher<LittleEndian>::GetCipherInfo() {
  // 4168 is the state's size in bytes: 18 P words and 1024 S-box words of 4 bytes.
  return {8, 4168, TKeySizes(32, 448, 8)};
}

template <bool LittleEndian>
TBlowfishCipher<LittleEndian>::TBlowfishCipher() : TSymmetricAlgorithm(GetCipherInfo()) {}

template <bool LittleEndian>
TBlowfishCipher<LittleEndian>::~TBlowfishCipher() {
  WipeKeySchedule();
}

template <bool LittleEndian>
void TBlowfishCipher<LittleEndian>::WipeKeySchedule() {
  cipher_detail::Wipe(&state_, sizeof state_);
}

template <bool LittleEndian>
void TBlowfishCipher<LittleEndian>::SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) {
  CheckKeySize(key.size());
  state_.LoadInitial();
  state_.MixKey(key);
  state_.Refill(nullptr, 0);
  FinishKeySetup(iv);
}

template <bool LittleEndian>
void TBlowfishCipher<LittleEndian>::EncodeBlock(uint8_t* block, size_t /*count*/) {
  uint32_t l = LoadHalf<LittleEndian>(block);
  uint32_t r = LoadHalf<LittleEndian>(block + 4);
  state_.Encrypt(l, r);
  StoreHalf<LittleEndian>(block, l);
  StoreHalf<LittleEndian>(block + 4, r);
}

template <bool LittleEndian>
void TBlowfishCipher<LittleEndian>::DecodeBlock(uint8_t* block, size_t /*count*/) {
  uint32_t l = LoadHalf<LittleEndian>(block);
  uint32_t r = LoadHalf<LittleEndian>(block + 4);
  state_.Decrypt(l, r);
  StoreHalf<LittleEndian>(block, l);
  StoreHalf<LittleEndian>(block + 4, r);
}

template class TBlowfishCipher<false>;
template class TBlowfishCipher<true>;

}  // namespace blowfish_detail

void TCipher_BlowfishLE::ExpandKeyWithSalt(std::span<const uint8_t> key, const TBytes& salt) {
  if (salt.empty() || salt.size() % 4 != 0) throw Exception(sc_messages::kInvalidIV);
  std::vector<uint32_t> words(salt.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = byte_order::LoadBE32(salt.data() + 4 * i);
  const bool had_key = KeySetFlag();
  // MixKey XORs into P as it stands, so a first expansion needs the starting tables loaded before
  // it.
  if (!had_key) state_.LoadInitial();
  state_.MixKey(key);
  state_.Refill(words.data(), words.size());
  if (!had_key) FinishKeySetup(nullptr);
}

}  // namespace orvelle
