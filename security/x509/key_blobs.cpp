// RSA and DSA keys in the little-endian key-blob layout (PUBLICKEYBLOB and
// PRIVATEKEYBLOB with the RSA and DSS key structures).

#include "security/x509/key_blobs.h"

#include <cstring>

#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"
#include "security/x509/key.h"
#include "security/x509/key_formats.h"

namespace orvelle {

namespace {

// Converts RSA and DSA keys between TScKey's big-endian numbers and little-endian key blobs.
// Reading and writing both take their offsets from RSABlobLayout and DSSBlobLayout, so a change
// there moves a field in both directions at once. DecodeCryptoAPIBlob checks the 16-byte header,
// then hands the body to the RSA or DSS decoder; SaveToCryptoAPIBlob picks the matching encoder.
// These two entry points take the key's lock, and the four helpers rely on it being held.
constexpr uint8_t kPublicKeyBlob = 6;
constexpr uint8_t kPrivateKeyBlob = 7;
// Both RSA identifiers are accepted on reading; EncodeRSABlob writes the key-exchange one.
constexpr uint32_t kAlgRSASign = 0x2400;
constexpr uint32_t kAlgRSAKeyExchange = 0xA400;
constexpr uint32_t kAlgDSS = 0x2200;
// Type at 0, version at 1, algorithm at 4, magic at 8 and bit length at 12, the last three taking
// four bytes each.
constexpr int32_t kHeaderSize = 16;
constexpr int32_t kDSSSubprimeSize = 20;
constexpr int32_t kDSSSeedSize = 20;

// Reads bytes 8 to 11 without a size check, so the caller must already have refused data shorter
// than the header.
bool MagicIs(const TBytes& data, const char* magic) {
  return std::memcmp(data.data() + 8, magic, 4) == 0;
}

// The number stored little-endian in Count bytes at Offset.
TBigInteger ReadField(const TBytes& data, int64_t offset, int64_t count) {
  // The sum is taken in 64 bits, so a huge bit length from the header cannot wrap around and pass
  // the check.
  if (offset < 0 || count < 0 || offset + count > static_cast<int64_t>(data.size()))
    throw EScError(TScErrorCode::seInvalidInputArgs);
  if (count == 0) return TBigInteger();
  TBytes bigEndian = TBigInteger::ReverseByteOrder(data, static_cast<int32_t>(offset),
                                                   static_cast<int32_t>(count));
  TBigInteger value = TBigInteger::CreateFromBytes(bigEndian);
  // The reversed copy may hold a private number.
  WipeBytes(bigEndian);
  return value;
}

// Writes Value little-endian into Count bytes at Offset; a value that does
// not fit is refused rather than cut.
void WriteField(TBytes& out, size_t offset, size_t count, const TBigInteger& value) {
  // For example, 65537 has 17 bits and fits the 4-byte exponent field, where it is stored as 01 00
  // 01 00.
  if (value.BitCount() > static_cast<int64_t>(8 * count))
    throw EScError(TScErrorCode::seWrongDataFormat);
  TBytes bytes = value.GetBytesPadded(static_cast<int32_t>(count));
  for (size_t i = 0; i < count; ++i) out[offset + i] = bytes[count - 1 - i];
  WipeBytes(bytes);
}

// Out must already be sized and zero-filled: bytes 2 and 3 are not written here and keep their
// zeros.
void WriteHeader(TBytes& out, bool isPrivate, uint32_t algorithm, const char* magic,
                 uint32_t bitLength) {
  out[0] = isPrivate ? kPrivateKeyBlob : kPublicKeyBlob;
  out[1] = 2;
  WriteInt32LE(algorithm, out, 4);
  std::memcpy(out.data() + 8, magic, 4);
  WriteInt32LE(bitLength, out, 12);
}

}  // namespace

// For 2048 bits, ModulusSize is 256 and HalfSize 128, so Modulus starts at 20, Prime1 at 276 and
// PrivateExponent at 276 + 5 * 128 = 916; the totals are 276 public and 1172 private.
TScRSABlobLayout RSABlobLayout(int64_t bitLength) {
  TScRSABlobLayout l;
  l.ModulusSize = (bitLength + 7) / 8;
  l.HalfSize = (bitLength + 15) / 16;
  l.PubExp = kHeaderSize;
  l.Modulus = l.PubExp + 4;
  l.Prime1 = l.Modulus + l.ModulusSize;
  l.Prime2 = l.Prime1 + l.HalfSize;
  l.Exponent1 = l.Prime2 + l.HalfSize;
  l.Exponent2 = l.Exponent1 + l.HalfSize;
  l.Coefficient = l.Exponent2 + l.HalfSize;
  l.PrivateExponent = l.Coefficient + l.HalfSize;
  l.PublicTotal = l.Prime1;
  l.PrivateTotal = l.PrivateExponent + l.ModulusSize;
  return l;
}

// For 1024 bits, Q starts at 144, G at 164 and XY at 292. The private total (336) is below the
// public one (444), because a 20-byte X takes the place of a 128-byte Y.
TScDSSBlobLayout DSSBlobLayout(int64_t bitLength) {
  TScDSSBlobLayout l;
  l.PrimeSize = (bitLength + 7) / 8;
  l.P = kHeaderSize;
  l.Q = l.P + l.PrimeSize;
  l.G = l.Q + kDSSSubprimeSize;
  l.XY = l.G + l.PrimeSize;
  l.PublicTotal = l.XY + l.PrimeSize + 4 + kDSSSeedSize;
  l.PrivateTotal = l.XY + kDSSSubprimeSize + 4 + kDSSSeedSize;
  return l;
}

void TScKey::DecodeCryptoAPIBlob(const TBytes& data) {
  TCriticalSectionGuard guard(Lock());
  if (data.size() < static_cast<size_t>(kHeaderSize)) throw EScError(TScErrorCode::seBrokenKey);
  const uint8_t type = data[0];
  if (type != kPublicKeyBlob && type != kPrivateKeyBlob)
    throw EScError(TScErrorCode::seWrongDataFormat);
  const bool isPrivate = type == kPrivateKeyBlob;
  const uint32_t algorithm = ReadInt32LE(data, 4);
  // Capped before the cast, since a length above INT32_MAX would turn negative and spoil the
  // layout arithmetic.
  const auto bitLength = static_cast<int32_t>(std::min<uint32_t>(ReadInt32LE(data, 12), INT32_MAX));
  if (algorithm == kAlgRSASign || algorithm == kAlgRSAKeyExchange) {
    if (!MagicIs(data, isPrivate ? "RSA2" : "RSA1")) throw EScError(TScErrorCode::seBrokenKey);
    algorithm_ = TScAsymmetricAlgorithm::aaRSA;
    DecodeRSABlob(data, bitLength, isPrivate);
  } else if (algorithm == kAlgDSS) {
    if (!MagicIs(data, isPrivate ? "DSS2" : "DSS1")) throw EScError(TScErrorCode::seBrokenKey);
    algorithm_ = TScAsymmetricAlgorithm::aaDSA;
    DecodeDSSBlob(data, bitLength, isPrivate);
  } else {
    throw EScError(TScErrorCode::seWrongDataFormat);
  }
  // Reached only when the decoder has returned without raising.
  MarkReady(true);
}

// The blob's Exponent1 and Exponent2 fields are not read; CompleteRSAPrivate derives DP and DQ
// from the other numbers.
void TScKey::DecodeRSABlob(const TBytes& data, int32_t bitLength, bool isPrivate) {
  const TScRSABlobLayout l = RSABlobLayout(bitLength);
  rsa_.PubExp = ReadField(data, l.PubExp, 4);
  rsa_.PubMod = ReadField(data, l.Modulus, l.ModulusSize);
  if (isPrivate) {
    rsa_.P = ReadField(data, l.Prime1, l.HalfSize);
    rsa_.Q = ReadField(data, l.Prime2, l.HalfSize);
    rsa_.U = ReadField(data, l.Coefficient, l.HalfSize);
    rsa_.D = ReadField(data, l.PrivateExponent, l.ModulusSize);
  } else {
    rsa_.D.reset();
    rsa_.P.reset();
    rsa_.Q.reset();
    rsa_.U.reset();
  }
  CheckKeyNumbersRSA(*rsa_.PubMod, *rsa_.PubExp);
  if (isPrivate) CompleteRSAPrivate();
}

void TScKey::DecodeDSSBlob(const TBytes& data, int32_t bitLength, bool isPrivate) {
  const TScDSSBlobLayout l = DSSBlobLayout(bitLength);
  dsa_.P = ReadField(data, l.P, l.PrimeSize);
  dsa_.Q = ReadField(data, l.Q, kDSSSubprimeSize);
  dsa_.G = ReadField(data, l.G, l.PrimeSize);
  CheckKeyNumbersDSA(*dsa_.P, *dsa_.Q, *dsa_.G);
  if (isPrivate) {
    dsa_.X = ReadField(data, l.XY, kDSSSubprimeSize);
    // X must satisfy 0 < X < Q.
    if (dsa_.X->IsZero() || !dsa_.X->LessThan(*dsa_.Q)) throw EScError(TScErrorCode::seBrokenKey);
    // A private blob carries no Y, so it is computed as G^X mod P.
    dsa_.Y = dsa_.G->ModPow(*dsa_.X, *dsa_.P);
  } else {
    dsa_.Y = ReadField(data, l.XY, l.PrimeSize);
    dsa_.X.reset();
  }
}

TBytes TScKey::SaveToCryptoAPIBlob() {
  TCriticalSectionGuard guard(Lock());
  if (!Ready()) throw EScError(TScErrorCode::seKeyNotReady);
  switch (algorithm_) {
    case TScAsymmetricAlgorithm::aaRSA:
      return EncodeRSABlob();
    case TScAsymmetricAlgorithm::aaDSA:
      return EncodeDSSBlob();
    case TScAsymmetricAlgorithm::aaEC:
      break;
  }
  // Only elliptic-curve keys get here, as the blob layouts used have no form for them.
  throw EScError(TScErrorCode::seNotCompatibleFormatWithECKey);
}

TBytes TScKey::EncodeRSABlob() const {
  if (!rsa_.PubMod || !rsa_.PubExp) throw EScError(TScErrorCode::seKeyNotReady);
  const bool isPrivate = GetIsPrivate();
  // The exponent field has four bytes; checking here gives a more specific error than WriteField
  // would.
  if (rsa_.PubExp->BitCount() > 32) throw EScError(TScErrorCode::seLargeExpLength);
  const int32_t bits = rsa_.PubMod->BitCount();
  const TScRSABlobLayout l = RSABlobLayout(bits);
  TBytes out(static_cast<size_t>(isPrivate ? l.PrivateTotal : l.PublicTotal), 0);
  WriteHeader(out, isPrivate, kAlgRSAKeyExchange, isPrivate ? "RSA2" : "RSA1",
              static_cast<uint32_t>(bits));
  WriteField(out, l.PubExp, 4, *rsa_.PubExp);
  WriteField(out, l.Modulus, l.ModulusSize, *rsa_.PubMod);
  if (isPrivate) {
    // The private layout has a slot for each of these, so a key lacking one cannot be written.
    if (!rsa_.P || !rsa_.Q || !rsa_.DP || !rsa_.DQ || !rsa_.U)
      throw EScError(TScErrorCode::seWrongDataFormat);
    // A prime longer than HalfSize is refused by WriteField: with a 2048-bit modulus, neither
    // prime may exceed 1024 bits.
    WriteField(out, l.Prime1, l.HalfSize, *rsa_.P);
    WriteField(out, l.Prime2, l.HalfSize, *rsa_.Q);
    WriteField(out, l.Exponent1, l.HalfSize, *rsa_.DP);
    WriteField(out, l.Exponent2, l.HalfSize, *rsa_.DQ);
    WriteField(out, l.Coefficient, l.HalfSize, *rsa_.U);
    WriteField(out, l.PrivateExponent, l.ModulusSize, *rsa_.D);
  }
  return out;
}

TBytes TScKey::EncodeDSSBlob() const {
  if (!dsa_.P || !dsa_.Q || !dsa_.G || !dsa_.Y) throw EScError(TScErrorCode::seKeyNotReady);
  // The layout has 20 bytes for Q (and X): a larger Q cannot be written.
  if (dsa_.Q->BitCount() > 8 * kDSSSubprimeSize) throw EScError(TScErrorCode::seWrongDataFormat);
  const bool isPrivate = GetIsPrivate();
  const int32_t bits = dsa_.P->BitCount();
  const TScDSSBlobLayout l = DSSBlobLayout(bits);
  TBytes out(static_cast<size_t>(isPrivate ? l.PrivateTotal : l.PublicTotal), 0);
  WriteHeader(out, isPrivate, kAlgDSS, isPrivate ? "DSS2" : "DSS1", static_cast<uint32_t>(bits));
  WriteField(out, l.P, l.PrimeSize, *dsa_.P);
  WriteField(out, l.Q, kDSSSubprimeSize, *dsa_.Q);
  WriteField(out, l.G, l.PrimeSize, *dsa_.G);
  // The counter follows X or Y, so its offset depends on the blob type: with a 1024-bit P it is
  // 312 in a private blob and 420 in a public one.
  size_t seedCounter = 0;
  if (isPrivate) {
    WriteField(out, l.XY, kDSSSubprimeSize, *dsa_.X);
    seedCounter = l.XY + kDSSSubprimeSize;
  } else {
    WriteField(out, l.XY, l.PrimeSize, *dsa_.Y);
    seedCounter = l.XY + l.PrimeSize;
  }
  // No seed: the counter 0xFFFFFFFF says so; the seed bytes stay zero.
  WriteInt32LE(0xFFFFFFFFu, out, seedCounter);
  return out;
}

}  // namespace orvelle
