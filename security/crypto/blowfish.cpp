/*
 * Implements Blowfish on 8-byte blocks as two ciphers that differ in whether a block's words are
 * big- or little-endian. Keying has a fixed order: load the initial tables, XOR the key into p,
 * then refill p and the S-boxes with the cipher's own output. Encrypt and Decrypt only read that
 * state, so blocks need a finished key setup. The little-endian class can also run the key and
 * refill steps with a salt.
 */
#include "security/crypto/blowfish.h"

#include <cstring>
#include <vector>

#include "security/crypto/blowfish_tables.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace blowfish_detail {

void TBlowfishState::LoadInitial() {
  std::memcpy(p, kInitP, sizeof p);
  std::memcpy(s, kInitS, sizeof s);
}

// Key bytes are taken big-endian and cyclically, and the position runs on between words: a 5-byte
// key k0..k4 gives k0k1k2k3, then k4k0k1k2. An empty key returns before the modulo by zero and
// leaves p unchanged.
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

// Encrypts a running block that starts at zero and writes each result over the next two table
// words. Encrypt reads the tables while they change, so the order of the steps is part of the key
// schedule.
void TBlowfishState::Refill(const uint32_t* salt, size_t salt_words) {
  uint32_t l = 0;
  uint32_t r = 0;
  size_t next = 0;
  auto step = [&](uint32_t& a, uint32_t& b) {
    if (salt_words != 0) {
      l ^= salt[next];
      r ^= salt[(next + 1) % salt_words];
      // The position carries on from p into the boxes: with 4 salt words, the nine steps over p
      // end at 18 % 4 = 2, so the first box pair starts with salt[2].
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
  // Each pass does two rounds, with a and b trading roles instead of being swapped; the crossed
  // assignment at the end completes the exchange.
  for (int i = 0; i < 16; i += 2) {
    a ^= p[i];
    b ^= ((s[0][a >> 24] + s[1][(a >> 16) & 0xFF]) ^ s[2][(a >> 8) & 0xFF]) + s[3][a & 0xFF];
    b ^= p[i + 1];
    a ^= ((s[0][b >> 24] + s[1][(b >> 16) & 0xFF]) ^ s[2][(b >> 8) & 0xFF]) + s[3][b & 0xFF];
  }
  l = b ^ p[17];
  r = a ^ p[16];
}

void TBlowfishState::Decrypt(uint32_t& l, uint32_t& r) const {
  uint32_t a = l;
  uint32_t b = r;
  for (int i = 17; i > 1; i -= 2) {
    a ^= p[i];
    b ^= ((s[0][a >> 24] + s[1][(a >> 16) & 0xFF]) ^ s[2][(a >> 8) & 0xFF]) + s[3][a & 0xFF];
    b ^= p[i - 1];
    a ^= ((s[0][b >> 24] + s[1][(b >> 16) & 0xFF]) ^ s[2][(b >> 8) & 0xFF]) + s[3][b & 0xFF];
  }
  l = b ^ p[0];
  r = a ^ p[1];
}

}  // namespace blowfish_detail

namespace {

using cipher_detail::LoadBE32;
using cipher_detail::LoadLE32;
using cipher_detail::StoreBE32;
using cipher_detail::StoreLE32;

const TCipherInfo kBlowfishInfo = {8, 4168, TKeySizes(32, 448, 8)};

}  // namespace

TCipherInfo TCipher_Blowfish::GetCipherInfo() {
  return kBlowfishInfo;
}
TCipher_Blowfish::TCipher_Blowfish() : TSymmetricAlgorithm(GetCipherInfo()) {}
TCipher_Blowfish::~TCipher_Blowfish() {
  WipeKeySchedule();
}

void TCipher_Blowfish::WipeKeySchedule() {
  cipher_detail::Wipe(&state_, sizeof state_);
}

void TCipher_Blowfish::SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) {
  CheckKeySize(key.size());
  state_.LoadInitial();
  state_.MixKey(key);
  state_.Refill(nullptr, 0);
  FinishKeySetup(iv);
}

void TCipher_Blowfish::EncodeBlock(uint8_t* block, size_t /*count*/) {
  uint32_t l = LoadBE32(block);
  uint32_t r = LoadBE32(block + 4);
  state_.Encrypt(l, r);
  StoreBE32(block, l);
  StoreBE32(block + 4, r);
}

void TCipher_Blowfish::DecodeBlock(uint8_t* block, size_t /*count*/) {
  uint32_t l = LoadBE32(block);
  uint32_t r = LoadBE32(block + 4);
  state_.Decrypt(l, r);
  StoreBE32(block, l);
  StoreBE32(block + 4, r);
}

TCipherInfo TCipher_BlowfishLE::GetCipherInfo() {
  return kBlowfishInfo;
}
TCipher_BlowfishLE::TCipher_BlowfishLE() : TSymmetricAlgorithm(GetCipherInfo()) {}
TCipher_BlowfishLE::~TCipher_BlowfishLE() {
  WipeKeySchedule();
}

void TCipher_BlowfishLE::WipeKeySchedule() {
  cipher_detail::Wipe(&state_, sizeof state_);
}

void TCipher_BlowfishLE::SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) {
  CheckKeySize(key.size());
  state_.LoadInitial();
  state_.MixKey(key);
  state_.Refill(nullptr, 0);
  FinishKeySetup(iv);
}

void TCipher_BlowfishLE::EncodeBlock(uint8_t* block, size_t /*count*/) {
  uint32_t l = LoadLE32(block);
  uint32_t r = LoadLE32(block + 4);
  state_.Encrypt(l, r);
  StoreLE32(block, l);
  StoreLE32(block + 4, r);
}

void TCipher_BlowfishLE::DecodeBlock(uint8_t* block, size_t /*count*/) {
  uint32_t l = LoadLE32(block);
  uint32_t r = LoadLE32(block + 4);
  state_.Decrypt(l, r);
  StoreLE32(block, l);
  StoreLE32(block + 4, r);
}

// The first call without a key starts from the initial tables; later calls mix into the state
// already there, so their order matters. A bad salt length throws before the state is touched.
// Salt words are big-endian although this class's blocks are little-endian.
void TCipher_BlowfishLE::ExpandKeyWithSalt(const TBytes& key, const TBytes& salt) {
  if (salt.empty() || salt.size() % 4 != 0) throw Exception(sc_messages::kInvalidIV);
  std::vector<uint32_t> words(salt.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = LoadBE32(salt.data() + 4 * i);
  const bool had_key = KeySetFlag();
  if (!had_key) state_.LoadInitial();
  state_.MixKey(key);
  state_.Refill(words.data(), words.size());
  if (!had_key) FinishKeySetup(nullptr);
}

}  // namespace orvelle
