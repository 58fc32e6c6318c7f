#include "security/crypto/cipher/aes.h"

#include <bit>
#include <cstring>

#include "security/crypto/cipher/aes_ni.h"
#include "security/crypto/cpu_features.h"

namespace orvelle {

namespace {

using cipher_detail::LoadBE32;
using cipher_detail::StoreBE32;
using cipher_detail::StoreBE64;
using cipher_detail::Wipe;

// The S-box and the round tables, computed by the compiler from the field
// arithmetic rather than typed in.
struct TAesTables {
  uint8_t sbox[256];
  uint8_t inv_sbox[256];
  uint32_t te[256];  // MixColumns column of S[x]: (2s, s, s, 3s)
  uint32_t td[256];  // InvMixColumns column of S^-1[x]: (14s, 9s, 13s, 11s)
};

constexpr uint8_t XTime(uint8_t a) {
  return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
}

constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b != 0) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

constexpr uint8_t Rotl8(uint8_t v, int n) {
  return uint8_t((v << n) | (v >> (8 - n)));
}

constexpr TAesTables MakeTables() {
  TAesTables t{};
  // Powers of the generator 3 give logarithms, and with them inverses.
  uint8_t exp[255] = {};
  uint8_t log[256] = {};
  uint8_t v = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = v;
    log[v] = uint8_t(i);
    v = uint8_t(v ^ XTime(v));
  }
  for (int x = 0; x < 256; ++x) {
    const uint8_t inv = x == 0 ? 0 : exp[(255 - log[x]) % 255];
    const uint8_t s =
        uint8_t(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
    t.sbox[x] = s;
    t.inv_sbox[s] = uint8_t(x);
  }
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = t.sbox[x];
    t.te[x] =
        (uint32_t(GfMul(s, 2)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) | GfMul(s, 3);
    const uint8_t is = t.inv_sbox[x];
    t.td[x] = (uint32_t(GfMul(is, 14)) << 24) | (uint32_t(GfMul(is, 9)) << 16) |
              (uint32_t(GfMul(is, 13)) << 8) | GfMul(is, 11);
  }
  return t;
}

constexpr TAesTables kTables = MakeTables();
static_assert(kTables.sbox[0x00] == 0x63 && kTables.sbox[0x53] == 0xED);

constexpr uint32_t Ror(uint32_t v, int n) {
  return std::rotr(v, n);
}

inline uint32_t Te(int row, uint32_t index) {
  return Ror(kTables.te[index & 0xFF], 8 * row);
}
inline uint32_t Td(int row, uint32_t index) {
  return Ror(kTables.td[index & 0xFF], 8 * row);
}

inline uint32_t SubWord(uint32_t w) {
  const auto& s = kTables.sbox;
  return (uint32_t(s[w >> 24]) << 24) | (uint32_t(s[(w >> 16) & 0xFF]) << 16) |
         (uint32_t(s[(w >> 8) & 0xFF]) << 8) | s[w & 0xFF];
}

inline uint32_t InvMixColumn(uint32_t w) {
  const auto& s = kTables.sbox;
  return Td(0, s[w >> 24]) ^ Td(1, s[(w >> 16) & 0xFF]) ^ Td(2, s[(w >> 8) & 0xFF]) ^
         Td(3, s[w & 0xFF]);
}

void PortableEncrypt(const uint8_t* rk, int rounds, uint8_t* block) {
  uint32_t s0 = LoadBE32(block) ^ LoadBE32(rk);
  uint32_t s1 = LoadBE32(block + 4) ^ LoadBE32(rk + 4);
  uint32_t s2 = LoadBE32(block + 8) ^ LoadBE32(rk + 8);
  uint32_t s3 = LoadBE32(block + 12) ^ LoadBE32(rk + 12);
  for (int r = 1; r < rounds; ++r) {
    const uint8_t* k = rk + 16 * r;
    const uint32_t t0 =
        Te(0, s0 >> 24) ^ Te(1, s1 >> 16) ^ Te(2, s2 >> 8) ^ Te(3, s3) ^ LoadBE32(k);
    const uint32_t t1 =
        Te(0, s1 >> 24) ^ Te(1, s2 >> 16) ^ Te(2, s3 >> 8) ^ Te(3, s0) ^ LoadBE32(k + 4);
    const uint32_t t2 =
        Te(0, s2 >> 24) ^ Te(1, s3 >> 16) ^ Te(2, s0 >> 8) ^ Te(3, s1) ^ LoadBE32(k + 8);
    const uint32_t t3 =
        Te(0, s3 >> 24) ^ Te(1, s0 >> 16) ^ Te(2, s1 >> 8) ^ Te(3, s2) ^ LoadBE32(k + 12);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const uint8_t* k = rk + 16 * rounds;
  const auto& s = kTables.sbox;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, const uint8_t* key) {
    return ((uint32_t(s[a >> 24]) << 24) | (uint32_t(s[(b >> 16) & 0xFF]) << 16) |
            (uint32_t(s[(c >> 8) & 0xFF]) << 8) | s[d & 0xFF]) ^
           LoadBE32(key);
  };
  StoreBE32(block, last(s0, s1, s2, s3, k));
  StoreBE32(block + 4, last(s1, s2, s3, s0, k + 4));
  StoreBE32(block + 8, last(s2, s3, s0, s1, k + 8));
  StoreBE32(block + 12, last(s3, s0, s1, s2, k + 12));
}

void PortableDecrypt(const uint8_t* dk, int rounds, uint8_t* block) {
  uint32_t s0 = LoadBE32(block) ^ LoadBE32(dk);
  uint32_t s1 = LoadBE32(block + 4) ^ LoadBE32(dk + 4);
  uint32_t s2 = LoadBE32(block + 8) ^ LoadBE32(dk + 8);
  uint32_t s3 = LoadBE32(block + 12) ^ LoadBE32(dk + 12);
  for (int r = 1; r < rounds; ++r) {
    const uint8_t* k = dk + 16 * r;
    const uint32_t t0 =
        Td(0, s0 >> 24) ^ Td(1, s3 >> 16) ^ Td(2, s2 >> 8) ^ Td(3, s1) ^ LoadBE32(k);
    const uint32_t t1 =
        Td(0, s1 >> 24) ^ Td(1, s0 >> 16) ^ Td(2, s3 >> 8) ^ Td(3, s2) ^ LoadBE32(k + 4);
    const uint32_t t2 =
        Td(0, s2 >> 24) ^ Td(1, s1 >> 16) ^ Td(2, s0 >> 8) ^ Td(3, s3) ^ LoadBE32(k + 8);
    const uint32_t t3 =
        Td(0, s3 >> 24) ^ Td(1, s2 >> 16) ^ Td(2, s1 >> 8) ^ Td(3, s0) ^ LoadBE32(k + 12);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const uint8_t* k = dk + 16 * rounds;
  const auto& s = kTables.inv_sbox;
  auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, const uint8_t* key) {
    return ((uint32_t(s[a >> 24]) << 24) | (uint32_t(s[(b >> 16) & 0xFF]) << 16) |
            (uint32_t(s[(c >> 8) & 0xFF]) << 8) | s[d & 0xFF]) ^
           LoadBE32(key);
  };
  StoreBE32(block, last(s0, s3, s2, s1, k));
  StoreBE32(block + 4, last(s1, s0, s3, s2, k + 4));
  StoreBE32(block + 8, last(s2, s1, s0, s3, k + 8));
  StoreBE32(block + 12, last(s3, s2, s1, s0, k + 12));
}

bool UseAesNi() {
#ifdef ORVELLE_AESNI
  return HasAesNi();
#else
  return false;
#endif
}

bool UseClmul() {
#ifdef ORVELLE_GHASH_CLMUL
  return HasPclmul();
#else
  return false;
#endif
}

}  // namespace

TCipherInfo TCipher_Rijndael::GetCipherInfo() {
  return {16, 480, TKeySizes(128, 256, 64)};
}

TCipher_Rijndael::TCipher_Rijndael() : TSymmetricAlgorithm(GetCipherInfo()) {}

TCipher_Rijndael::~TCipher_Rijndael() {
  WipeKeySchedule();
}

void TCipher_Rijndael::WipeKeySchedule() {
  Wipe(enc_keys_, sizeof enc_keys_);
  Wipe(dec_keys_, sizeof dec_keys_);
  Wipe(h_, sizeof h_);
  Wipe(&ghash_table_, sizeof ghash_table_);
  Wipe(&ghash_powers_, sizeof ghash_powers_);
  Wipe(ghash_acc_, sizeof ghash_acc_);
  Wipe(j0_, sizeof j0_);
  aead_ready_ = false;
  powers_ready_ = false;
  iv_is_96_bits_ = true;
}

void TCipher_Rijndael::SetKeyCore(std::span<const uint8_t> key, const uint8_t* iv) {
  CheckKeySize(key.size());
  const int nk = int(key.size() / 4);
  rounds_ = nk + 6;  // 10, 12 or 14 for 16-, 24- and 32-byte keys
  const int total = 4 * (rounds_ + 1);
  uint32_t w[60];
  for (int i = 0; i < nk; ++i) w[i] = LoadBE32(key.data() + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord(Ror(temp, 24)) ^ (uint32_t(rcon) << 24);
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  for (int i = 0; i < total; ++i) StoreBE32(enc_keys_ + 4 * i, w[i]);
  // Equivalent inverse cipher: round keys in reverse order, the inner ones
  // through InvMixColumns (the layout AESDEC expects too).
  for (int r = 0; r <= rounds_; ++r) {
    const int src = rounds_ - r;
    for (int c = 0; c < 4; ++c) {
      uint32_t v = w[4 * src + c];
      if (r != 0 && r != rounds_) v = InvMixColumn(v);
      StoreBE32(dec_keys_ + 16 * r + 4 * c, v);
    }
  }
  Wipe(w, sizeof w);
  FinishKeySetup(iv);
}

void TCipher_Rijndael::EncodeBlock(uint8_t* block, size_t /*count*/) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiEncryptBlocks(enc_keys_, rounds_, block, 1);
    return;
  }
#endif
  PortableEncrypt(enc_keys_, rounds_, block);
}

void TCipher_Rijndael::DecodeBlock(uint8_t* block, size_t /*count*/) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiDecryptBlocks(dec_keys_, rounds_, block, 1);
    return;
  }
#endif
  PortableDecrypt(dec_keys_, rounds_, block);
}

void TCipher_Rijndael::EncodeBlocks(uint8_t* data, size_t blocks) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiEncryptBlocks(enc_keys_, rounds_, data, blocks);
    return;
  }
#endif
  for (size_t i = 0; i < blocks; ++i) PortableEncrypt(enc_keys_, rounds_, data + 16 * i);
}

void TCipher_Rijndael::DecodeBlocks(uint8_t* data, size_t blocks) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiDecryptBlocks(dec_keys_, rounds_, data, blocks);
    return;
  }
#endif
  for (size_t i = 0; i < blocks; ++i) PortableDecrypt(dec_keys_, rounds_, data + 16 * i);
}

void TCipher_Rijndael::CBCEncryptBlocks(uint8_t* data, size_t blocks, uint8_t* chain) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiCbcEncrypt(enc_keys_, rounds_, data, blocks, chain);
    return;
  }
#endif
  TSymmetricAlgorithm::CBCEncryptBlocks(data, blocks, chain);
}

void TCipher_Rijndael::CBCDecryptBlocks(uint8_t* data, size_t blocks, uint8_t* chain) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    aes_detail::AesNiCbcDecrypt(dec_keys_, rounds_, data, blocks, chain);
    return;
  }
#endif
  TSymmetricAlgorithm::CBCDecryptBlocks(data, blocks, chain);
}

void TCipher_Rijndael::CTRBlocks(uint8_t* data, size_t blocks) {
#ifdef ORVELLE_AESNI
  if (UseAesNi()) {
    // The counter rule stays the scalar one; only the encryptions go
    // eight at a time.
    alignas(16) uint8_t stream[128];
    while (blocks != 0) {
      const size_t n = blocks < 8 ? blocks : 8;
      for (size_t i = 0; i < n; ++i) {
        std::memcpy(stream + 16 * i, iv_block(), 16);
        IncrementCounter();
      }
      aes_detail::AesNiEncryptBlocks(enc_keys_, rounds_, stream, n);
      cipher_detail::XorBytes(data, stream, 16 * n);
      data += 16 * n;
      blocks -= n;
    }
    Wipe(stream, sizeof stream);
    return;
  }
#endif
  TSymmetricAlgorithm::CTRBlocks(data, blocks);
}

void TCipher_Rijndael::IncrementCounter() {
  if (Mode() != TCipherMode::cmGCM) {
    IncrementCounterBase();
    return;
  }
  uint8_t* iv = iv_block();
  StoreBE32(iv + 12, LoadBE32(iv + 12) + 1);
}

void TCipher_Rijndael::InitAEADKey() {
  CheckKeySet();
  std::memset(h_, 0, sizeof h_);
  EncodeBlock(h_, 0);
  gcm_detail::GHashBuildTable(h_, ghash_table_);
  powers_ready_ = false;
  aead_ready_ = true;
}

void TCipher_Rijndael::EnsurePowers() {
#ifdef ORVELLE_GHASH_CLMUL
  if (!powers_ready_) {
    gcm_detail::GHashClmulInit(h_, ghash_powers_);
    powers_ready_ = true;
  }
#endif
}

void TCipher_Rijndael::GHashAbsorb(uint8_t acc[16], const uint8_t* data, size_t count) {
  const size_t blocks = count / 16;
  const size_t rest = count % 16;
  uint8_t last[16] = {};
  if (rest != 0) std::memcpy(last, data + 16 * blocks, rest);
#ifdef ORVELLE_GHASH_CLMUL
  if (UseClmul()) {
    EnsurePowers();
    gcm_detail::GHashClmulBlocks(acc, data, blocks, ghash_powers_);
    if (rest != 0) gcm_detail::GHashClmulBlocks(acc, last, 1, ghash_powers_);
    return;
  }
#endif
  gcm_detail::GHashBlocks(acc, data, blocks, ghash_table_);
  if (rest != 0) gcm_detail::GHashBlocks(acc, last, 1, ghash_table_);
}

void TCipher_Rijndael::SetIVCore(std::span<const uint8_t> iv) {
  if (Mode() != TCipherMode::cmGCM) {
    TSymmetricAlgorithm::SetIVCore(iv);
    return;
  }
  if (iv.empty() || iv.size() > 16) RaiseInvalidIV();
  uint8_t* block = iv_block();
  if (iv.size() == 12) {
    std::memcpy(block, iv.data(), 12);
    StoreBE32(block + 12, 1);
    iv_is_96_bits_ = true;
  } else {
    if (!aead_ready_) InitAEADKey();
    uint8_t j0[16] = {};
    GHashAbsorb(j0, iv.data(), iv.size());
    uint8_t lengths[16] = {};
    StoreBE64(lengths + 8, uint64_t(iv.size()) * 8);
    GHashAbsorb(j0, lengths, 16);
    std::memcpy(j0_, j0, 16);
    std::memcpy(block, j0, 16);
    iv_is_96_bits_ = false;
  }
  TSymmetricAlgorithm::Reset();
}

void TCipher_Rijndael::BeginAEAD() {
  if (!aead_ready_) InitAEADKey();
  uint8_t* block = iv_block();
  if (iv_is_96_bits_) {
    StoreBE32(block + 12, 1);
  } else {
    std::memcpy(block, j0_, 16);
  }
  uint8_t* tag = tag_block();
  std::memcpy(tag, block, 16);
  EncodeBlock(tag, 0);
  std::memset(ghash_acc_, 0, sizeof ghash_acc_);
  const TBytes& aad = auth_data();
  aad_length_ = aad.size();
  if (!aad.empty()) GHashAbsorb(ghash_acc_, aad.data(), aad.size());
}

void TCipher_Rijndael::UpdateAEAD(const uint8_t* data, size_t count) {
  GHashAbsorb(ghash_acc_, data, count);
}

void TCipher_Rijndael::FinishAEAD(size_t count) {
  // Both lengths as 64-bit bit counts, so messages past 512 MiB still get
  // the standard tag.
  uint8_t lengths[16];
  StoreBE64(lengths, uint64_t(aad_length_) * 8);
  StoreBE64(lengths + 8, uint64_t(count) * 8);
  GHashAbsorb(ghash_acc_, lengths, 16);
  cipher_detail::XorBytes(tag_block(), ghash_acc_, 16);
}

size_t TCipher_Rijndael::AEADEncryptBlocks(uint8_t* data, size_t blocks) {
#ifdef ORVELLE_AESNI
  if (UseAesNi() && UseClmul()) {
    EnsurePowers();
    aes_detail::AesNiGcmEncrypt(enc_keys_, rounds_, data, blocks, iv_block(), ghash_acc_,
                                ghash_powers_);
    return blocks;
  }
#endif
  (void)data;
  (void)blocks;
  return 0;
}

size_t TCipher_Rijndael::AEADDecryptBlocks(uint8_t* data, size_t blocks) {
#ifdef ORVELLE_AESNI
  if (UseAesNi() && UseClmul()) {
    EnsurePowers();
    aes_detail::AesNiGcmDecrypt(enc_keys_, rounds_, data, blocks, iv_block(), ghash_acc_,
                                ghash_powers_);
    return blocks;
  }
#endif
  (void)data;
  (void)blocks;
  return 0;
}

}  // namespace orvelle
