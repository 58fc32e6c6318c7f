/*
 * Keys, points and ECDSA over big-integer curves are implemented here, while point addition,
 * doubling, negation, normalisation, the curve test and field preparation are left to virtual
 * methods of the concrete curve class. InitFromParams or Assign has to fill P, A, B, N and G
 * before the arithmetic is used, and both end by preparing the field. Scalars go through
 * MultiplyAffine, which recodes them into signed digits and returns a normalised point or
 * infinity. Key generation, signing and the two-point sum behind verification are built on it.
 * Encoded points enter through DecodePoint, which checks their range and curve equation, and leave
 * through EncodePoint.
 */
#include "security/crypto/ec/elliptic_curve.h"

#include <algorithm>
#include <typeinfo>

#include "security/crypto/random/random.h"
#include "security/runtime/bytes.h"
#include "security/runtime/constant_time.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

// ---------------------------------------------------------------- points

void TScECPointBI::Assign(const TScCustomECPoint* source) {
  // A null source leaves the point as it was; a point of another representation raises.
  if (source == nullptr) return;
  const auto* other = dynamic_cast<const TScECPointBI*>(source);
  if (other == nullptr) RaiseAssignError(source->ClassName(), ClassName());
  if (other == this) return;
  X = other->X;
  Y = other->Y;
  Z = other->Z;
}

// Compares the stored coordinates, not the points they stand for: the same point held with two
// different Z values is unequal, so both sides should be normalised first.
bool TScECPointBI::IsEqual(const TScCustomECPoint& other) const {
  const auto* o = dynamic_cast<const TScECPointBI*>(&other);
  return o != nullptr && X.IsEqual(o->X) && Y.IsEqual(o->Y) && Z.IsEqual(o->Z);
}

std::unique_ptr<TScCustomECPoint> TScECPointBI::Clone() const {
  return CloneBI();
}

std::unique_ptr<TScECPointBI> TScECPointBI::CloneBI() const {
  return std::make_unique<TScECPointBI>(X, Y, Z);
}

bool TScECPrivateKeyBI::IsEqual(const TScECPrivateKey& other) const {
  const auto* o = dynamic_cast<const TScECPrivateKeyBI*>(&other);
  return o != nullptr && Value.IsEqual(o->Value);
}

std::unique_ptr<TScECPrivateKey> TScECPrivateKeyBI::Clone() const {
  return std::make_unique<TScECPrivateKeyBI>(Value);
}

// ---------------------------------------------------------------- base class

std::unique_ptr<TScCustomECCryptography> TScCustomECCryptography::Clone() const {
  // ClassType() has to name the exact dynamic class, because Assign refuses a source whose type
  // differs from the copy's.
  std::unique_ptr<TScCustomECCryptography> copy = ClassType()->Create();
  copy->Assign(this);
  return copy;
}

void TScCustomECCryptography::InitFromParams(const TScECCurveInfo& row) {
  named_curve_ = true;
  size_ = row.Size;
}

void TScCustomECCryptography::Assign(const TScCustomECCryptography* source) {
  if (source == nullptr) return;
  // An exact type match, not just a common base, is required; the overrides in derived classes
  // rely on it for their static_cast.
  if (typeid(*source) != typeid(*this)) RaiseAssignError(source->ClassName(), ClassName());
  named_curve_ = source->named_curve_;
  size_ = source->size_;
}

void TScCustomECCryptography::CheckRange(const TBytes& data, int32_t offset, int32_t count) {
  // The count is compared with what remains after the offset, so offset + count is never formed
  // and cannot overflow. With 10 bytes and offset 8, a count of 2 passes and 3 raises; an empty
  // range at the very end is accepted.
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) > data.size() ||
      static_cast<size_t>(count) > data.size() - static_cast<size_t>(offset))
    RaiseScError(TScErrorCode::seInvalidInputArgs);
}

// ---------------------------------------------------------------- big-integer curves

int32_t TScECCryptographyBI::GetBitCount() const {
  return P.BitCount();
}

// The row holds its numbers as hexadecimal text. The generator is stored affine (Z = 1), which
// MultiplyPoint demands of its input.
void TScECCryptographyBI::InitFromParams(const TScECCurveInfo& row) {
  TScCustomECCryptography::InitFromParams(row);
  P = TBigInteger::CreateFromString(row.P, 16);
  A = TBigInteger::CreateFromString(row.A, 16);
  B = TBigInteger::CreateFromString(row.B, 16);
  N = TBigInteger::CreateFromString(row.N, 16);
  G = TScECPointBI(TBigInteger::CreateFromString(row.Gx, 16),
                   TBigInteger::CreateFromString(row.Gy, 16), TBigInteger::CreateFromInt64(1));
  // Has to come last, since the prepared data is derived from the parameters set above.
  PrepareField();
}

void TScECCryptographyBI::Assign(const TScCustomECCryptography* source) {
  if (source == nullptr) return;
  // Runs first because its type check is what makes the cast below valid.
  TScCustomECCryptography::Assign(source);
  const auto& other = static_cast<const TScECCryptographyBI&>(*source);
  if (&other == this) return;
  Seed = other.Seed;
  Cofactor = other.Cofactor;
  P = other.P;
  A = other.A;
  B = other.B;
  N = other.N;
  G.Assign(&other.G);
  // The prepared data is rebuilt from the copied parameters instead of being copied, so it cannot
  // keep describing the old field.
  PrepareField();
}

// Compares the size and the domain parameters only; Seed and Cofactor may differ between curves
// that count as equal.
bool TScECCryptographyBI::IsEqual(const TScCustomECCryptography& other) const {
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const TScECCryptographyBI&>(other);
  return Size() == o.Size() && P.IsEqual(o.P) && A.IsEqual(o.A) && B.IsEqual(o.B) &&
         N.IsEqual(o.N) && G.IsEqual(o.G);
}

// Recodes k into digits, lowest first, that are zero or odd within -15..15, with k equal to the
// sum of digit[i] 2^i. The window holds the next five bits plus any carry left by a negative
// digit. For k = 63 the first window is 31, the digit is 31 - 32 = -1 and the window becomes 32;
// that carry moves down to give a 1 at position 6, so 63 = 64 - 1. A zero k yields no digits.
std::vector<int8_t> TScECCryptographyBI::ComputeWNAF(const TBigInteger& k) {
  constexpr int32_t kBit = 16;
  constexpr int32_t kNext = 32;
  constexpr int32_t kMask = 31;
  const int32_t len = k.BitCount();  // a negative k raises here
  // One digit more than k has bits, for the carry that a negative digit can push past the top, as
  // 63 (six bits) needs seven digits.
  std::vector<int8_t> digits(static_cast<size_t>(len) + 1);
  int32_t window = static_cast<int32_t>(k.LowWord() & kMask);
  int32_t j = 0;
  // A zero window does not end the loop while bits of k above it are still unread.
  while (window != 0 || j + 5 < len) {
    int32_t digit = 0;
    if ((window & 1) != 0) {
      // With the top bit of the window set, a negative digit is normally taken. Once no bits
      // remain above the window, the positive low part is taken instead, which avoids a longer
      // result: 31 becomes 15 + 16 in five digits, not 32 - 1 in six.
      if ((window & kBit) != 0)
        digit = j + 5 >= len ? (window & (kBit - 1)) : window - kNext;
      else
        digit = window;
      if (digit <= -kBit || digit >= kBit || (digit & 1) == 0)
        RaiseScError(TScErrorCode::sewNAFError);
      window -= digit;
      // The low four bits are now clear, so at least the next three digits are zero; that
      // sparseness is what saves additions.
      if (window != 0 && window != kBit && window != kNext) RaiseScError(TScErrorCode::sewNAFError);
    }
    if (j >= len + 1) RaiseScError(TScErrorCode::sewNAFError);
    digits[static_cast<size_t>(j)] = static_cast<int8_t>(digit);
    ++j;
    // Position j has already advanced, so bit j + 4 is the one entering at the top of the five-bit
    // window.
    window = (window >> 1) + (k.TestBit(static_cast<uint32_t>(j + 4)) ? kBit : 0);
    if (window > kNext) RaiseScError(TScErrorCode::sewNAFError);
  }
  digits.resize(static_cast<size_t>(j));
  return digits;
}

// Works from the top digit down, doubling once per digit and adding an odd multiple for each
// non-zero one. The accumulator is negated instead of the table entry, and the flag records that
// it holds minus the true sum. For k = 63 it reaches 64 P, is negated to -64 P for the digit -1,
// becomes -63 P after adding P, and is negated back at the end.
std::unique_ptr<TScECPointBI> TScECCryptographyBI::MultiplyAffine(const TScECPointBI& point,
                                                                  const TBigInteger& k) const {
  std::vector<int8_t> digits = ComputeWNAF(k);
  // T[i] = (2i + 1) Point.
  std::vector<TScECPointBI> table(8);
  table[0].Assign(&point);
  TScECPointBI twice;
  DoublePoint(table[0], twice);
  for (size_t i = 1; i < table.size(); ++i) {
    AddPoints(twice, table[i - 1], table[i]);
    // Infinity has no affine form, so it is left out of the normalisation.
    if (IsBinaryField() && !table[i].IsInfinity()) NormalizePoint(table[i]);
  }

  auto result = std::make_unique<TScECPointBI>();
  bool infinity = true;
  bool negated = false;
  for (size_t i = digits.size(); i-- > 0;) {
    if (!infinity) DoublePoint(*result, *result);
    const int d = digits[i];
    if (d == 0) continue;
    if ((d < 0) != negated) {
      if (!infinity) NegatePoint(*result);
      negated = !negated;
    }
    // Halving an odd digit gives its table index: 7 / 2 = 3, and T[3] = 7 P.
    const TScECPointBI& addend = table[static_cast<size_t>((d < 0 ? -d : d) / 2)];
    if (infinity) {
      // The first addend replaces the accumulator. The sign flag was already brought in line with
      // this digit, so it holds here too.
      result->Assign(&addend);
      infinity = false;
    } else {
      AddPoints(*result, addend, *result);
    }
    // An intermediate sum may itself be infinity (a multiple of the order).
    infinity = result->IsInfinity();
  }
  // The digits reveal the scalar, which may be a private key or a signing nonce.
  SecureZero(digits.data(), digits.size());
  if (infinity) {
    *result = TScECPointBI();
    return result;
  }
  if (negated) NegatePoint(*result);
  NormalizePoint(*result);
  return result;
}

// Computes u1 G + u2 q. When the sum is infinity it returns false, with result left at infinity
// and not normalised.
bool TScECCryptographyBI::LinearCombination(const TBigInteger& u1, const TBigInteger& u2,
                                            const TScECPointBI& q, TScECPointBI& result) const {
  std::unique_ptr<TScECPointBI> p1 = MultiplyAffine(G, u1);
  std::unique_ptr<TScECPointBI> p2 = MultiplyAffine(q, u2);
  AddPoints(*p1, *p2, result);
  if (result.IsInfinity()) return false;
  NormalizePoint(result);
  return true;
}

bool TScECCryptographyBI::LinearCombinationHasX(const TBigInteger& u1, const TBigInteger& u2,
                                                const TScECPointBI& q, const TBigInteger& r) const {
  TScECPointBI sum;
  // X is a field element and can exceed N, hence the reduction; r is compared as it stands and
  // must already lie below N.
  return LinearCombination(u1, u2, q, sum) && sum.X.Mod(N).IsEqual(r);
}

std::unique_ptr<TScCustomECPoint> TScECCryptographyBI::MultiplyPoint(
    const TScCustomECPoint& point, const TScECPrivateKey& privateKey) const {
  const auto* p = dynamic_cast<const TScECPointBI*>(&point);
  const auto* key = dynamic_cast<const TScECPrivateKeyBI*>(&privateKey);
  // A bit count of 1 means Z is one, so infinity and points not yet normalised are refused.
  if (p == nullptr || key == nullptr || p->Z.BitCount() != 1)
    RaiseScError(TScErrorCode::seInvalidInputArgs);
  std::unique_ptr<TScECPointBI> result = MultiplyAffine(*p, key->Value);
  if (result->IsInfinity()) RaiseScError(TScErrorCode::sePointInfinitive);
  return result;
}

std::unique_ptr<TScCustomECPoint> TScECCryptographyBI::DecodePoint(const TBytes& data,
                                                                   int32_t offset,
                                                                   int32_t count) const {
  CheckRange(data, offset, count);
  const uint8_t* bytes = data.data() + offset;
  // A single zero byte is the encoding of infinity.
  if (count == 1 && bytes[0] == 0) return std::make_unique<TScECPointBI>();
  const int32_t size = Size();
  // Only the uncompressed form is read: the byte 4, then X and Y at Size() bytes each, 65 bytes
  // for a size of 32. The length test comes first, so an empty range is refused before its first
  // byte is read.
  if (count != 2 * size + 1 || bytes[0] != 4) RaiseScError(TScErrorCode::seWrongECPointFormat);
  auto point = std::make_unique<TScECPointBI>(
      TBigInteger::CreateFromBytes(bytes + 1, static_cast<size_t>(size)),
      TBigInteger::CreateFromBytes(bytes + 1 + size, static_cast<size_t>(size)), TBigInteger());
  // Coordinates must be field elements: a value at or above the prime (or of
  // the reduction polynomial's degree) names no point, even when it happens
  // to satisfy the equation after reduction.
  const bool inField =
      IsBinaryField() ? point->X.BitCount() < P.BitCount() && point->Y.BitCount() < P.BitCount()
                      : point->X.LessThan(P) && point->Y.LessThan(P);
  if (!inField) RaiseScError(TScErrorCode::seWrongECPointFormat);
  // The pair (0, 0) is marked as infinity (Z = 0); other pairs become affine points.
  point->Z = TBigInteger::CreateFromInt64(point->X.IsZero() && point->Y.IsZero() ? 0 : 1);
  if (!IsPointOnCurve(*point)) RaiseScError(TScErrorCode::seWrongECPointFormat);
  return point;
}

// X and Y are written without dividing by Z, so a finite point has to be normalised beforehand.
TBytes TScECCryptographyBI::EncodePoint(const TScCustomECPoint& point) const {
  const auto* p = dynamic_cast<const TScECPointBI*>(&point);
  if (p == nullptr) RaiseScError(TScErrorCode::seInvalidInputArgs);
  if (p->IsInfinity()) return TBytes{0};
  const auto size = static_cast<size_t>(Size());
  TBytes x = p->X.GetBytesPadded(Size());
  TBytes y = p->Y.GetBytesPadded(Size());
  // A coordinate too large for its field is refused here, as the halves could not be told apart at
  // any other length.
  if (x.size() != size || y.size() != size) RaiseScError(TScErrorCode::seInvalidInputArgs);
  TBytes out;
  out.reserve(2 * size + 1);
  out.push_back(4);
  out.insert(out.end(), x.begin(), x.end());
  out.insert(out.end(), y.begin(), y.end());
  return out;
}

TBigInteger TScECCryptographyBI::GeneratePrivateKey(IScRandom* random) const {
  // Holds a reference to the shared source for as long as the raw pointer is in use.
  std::shared_ptr<IScRandom> global;
  if (random == nullptr) {
    global = GlobalRandom();
    random = global.get();
  }
  if (random == nullptr) throw Exception("Internal Error");
  const int32_t bits = N.BitCount();
  // An order below 2 leaves no value in [1, N-1] to draw.
  if (bits < 2) RaiseScError(TScErrorCode::seECCryptographyNotInitialized);
  // Rejection sampling over exactly the bit length of N: every value in
  // [1, N-1] is equally likely and more than half the draws are accepted. The
  // bound only stops a broken source from spinning forever.
  const auto count = static_cast<size_t>((bits + 7) / 8);
  // Clears the bits above the length of N in the first byte. For a 521-bit N, count is 66 and the
  // shift is 528 - 521 = 7, which leaves a mask of 1.
  const auto topMask = static_cast<uint8_t>(0xFF >> (8 * count - static_cast<size_t>(bits)));
  const TBytes n = N.GetBytesPadded(static_cast<int32_t>(count));
  TSecureBytes buffer(count);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    random->Random(buffer.data(), count);
    buffer[0] &= topMask;
    // 0 < candidate < N over every byte; only the verdict is released (a
    // rejected draw is thrown away, an accepted one is uniform below N).
    uint64_t borrow = 0;
    uint64_t any = 0;
    for (size_t i = count; i-- > 0;) {
      // Bytes are subtracted from the last to the first, and a negative difference wraps and sets
      // bit 63: 5 - 9 gives a borrow of 1. A borrow left after the first byte means the candidate
      // is below N.
      borrow = ((uint64_t{buffer[i]} - n[i] - borrow) >> 63) & 1;
      any |= buffer[i];
    }
    if (ct::Declassify(ct::MaskFromBit(borrow) & ct::IsNonZero(any)) != 0) {
      return TBigInteger::CreateFromBytes(buffer.data(), count);
    }
  }
  throw Exception("Internal Error");
}

TBigInteger TScECCryptographyBI::HashToInteger(const TBytes& hash) const {
  // The leftmost bit-length-of-N bits of the hash.
  const int64_t nBits = N.BitCount();
  const auto usedBytes =
      static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(hash.size()), (nBits + 7) / 8));
  TBigInteger e = TBigInteger::CreateFromBytes(hash.data(), usedBytes);
  const int64_t excess = static_cast<int64_t>(usedBytes) * 8 - nBits;
  // Whole bytes were taken, so surplus low bits are dropped. For a 163-bit N and a 32-byte hash,
  // 21 bytes (168 bits) are used and shifted right by 5. The result can still be N or more, and
  // the callers reduce it.
  if (excess > 0) e = e.ShiftRight(static_cast<int32_t>(excess));
  return e;
}

TBytes TScECCryptographyBI::BigIntegerToFieldBytes(const TBigInteger& value) const {
  // Written at its final length at once: the value may be a shared secret,
  // and growing a vector would leave an unwiped copy behind.
  const int32_t minimal = std::max((value.BitCount() + 7) / 8, 1);
  // Shorter values are zero-padded to Size(); a longer one keeps its full length instead of being
  // cut.
  return value.GetBytesPadded(std::max(Size(), minimal));
}

void TScECCryptographyBI::GenerateKeyPair(TScECParameters& params, IScRandom* random) const {
  auto key = std::make_unique<TScECPrivateKeyBI>(GeneratePrivateKey(random));
  std::unique_ptr<TScCustomECPoint> point = MultiplyPoint(G, *key);
  if (!IsPointOnCurve(static_cast<const TScECPointBI&>(*point)))
    RaiseScError(TScErrorCode::seWrongEllipticCurvesParameters);
  // The parameters are changed only after every check has passed, so a failure above leaves the
  // previous pair in place.
  params.PrivateKey = std::move(key);
  params.PublicPoint = std::move(point);
}

void TScECCryptographyBI::SignHashRS(const TBytes& hash, const TBigInteger& privateKey,
                                     TBigInteger& r, TBigInteger& s) const {
  const TBigInteger e = HashToInteger(hash).Mod(N);  // public
  // The key goes into the constant-time arithmetic as it is; only a value
  // longer (in words) than N, which no generated key is, is reduced first.
  const bool outsized = privateKey.IsNegative() || privateKey.Words().size() > N.Words().size();
  const TBigInteger d = outsized ? privateKey.Mod(N) : privateKey;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Each attempt draws a new nonce: the same k used for two different hashes would let the
    // private key be computed from the two signatures.
    const TBigInteger k = GeneratePrivateKey(nullptr);
    std::unique_ptr<TScECPointBI> q = MultiplyAffine(G, k);
    if (q->IsInfinity()) continue;
    r = q->X.Mod(N);  // public
    // A zero r would remove the private key from s, and verification refuses it, so another nonce
    // is tried.
    if (r.IsZero()) continue;
    // k^-1 = k^(n-2) (n is prime): the fixed-window Montgomery power does
    // not branch on k, where the binary extended Euclid would. The rest of
    // s = k^-1 (e + d r) mod n is Montgomery arithmetic in constant time.
    const TBigInteger kInverse = k.ModPow(N.AddInt64(-2), N);
    const TBigInteger sum = d.MultiplyModConstantTime(r, N).AddModConstantTime(e, N);
    s = kInverse.MultiplyModConstantTime(sum, N);
    if (!s.IsZero()) return;
  }
  throw Exception("Internal Error");
}

bool TScECCryptographyBI::VerifySignatureRS(const TBytes& hash, const TBigInteger& r,
                                            const TBigInteger& s,
                                            const TScCustomECPoint& publicPoint) const {
  const auto* q = dynamic_cast<const TScECPointBI*>(&publicPoint);
  if (q == nullptr) RaiseScError(TScErrorCode::seInvalidInputArgs);
  // An infinite public key makes the signature invalid, whereas a finite point that is not affine
  // is a caller's error and raises.
  if (q->IsInfinity()) return false;
  if (q->Z.BitCount() != 1) RaiseScError(TScErrorCode::seInvalidInputArgs);
  const auto inRange = [this](const TBigInteger& v) {
    return !v.IsNegative() && !v.IsZero() && v.LessThan(N);
  };
  // Has to precede the inversion, since a zero s has no inverse modulo N.
  if (!inRange(r) || !inRange(s)) return false;
  const TBigInteger e = HashToInteger(hash);
  const TBigInteger w = s.ModInverse(N);
  const TBigInteger u1 = e.Multiply(w).Mod(N);
  const TBigInteger u2 = r.Multiply(w).Mod(N);
  // As s = k^-1 (e + d r), the sum u1 G + u2 q equals k G, whose x gave r. With N = 7, k = 3, d =
  // 2, r = 4 and e = 5, s is 2 and w is 4, so u1 = 6 and u2 = 2, and 6 + 2 * 2 = 10 is 3 modulo 7,
  // which is k.
  return LinearCombinationHasX(u1, u2, *q, r);
}

}  // namespace orvelle
