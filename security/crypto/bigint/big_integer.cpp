/*
 * Signed integers of unbounded size, kept as a sign and a magnitude of 64-bit words, least
 * significant first. The magnitude has no leading zero words and zero is an empty, non-negative
 * one; comparison, bit counting and division rely on that, so results are built through FromWords,
 * which trims them. Operations that need two's complement (bits and XOR of negative values)
 * convert to it with a spare sign word and back. Each object also owns two lazily held caches
 * derived from its value, which must be dropped before the value changes.
 */
#include "security/crypto/bigint/big_integer.h"

#include <algorithm>

#include "security/crypto/bigint/big_integer_internal.h"
#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

using bigint::DLimb;
using bigint::Limb;
using bigint::TLimbBuffer;

// ---------------------------------------------------------------------------
// Life cycle

TBigInteger::TBigInteger(const TBigInteger& other)
    : words_(other.words_), negative_(other.negative_) {}

TBigInteger::TBigInteger(TBigInteger&& other) noexcept
    : words_(std::move(other.words_)), negative_(other.negative_) {
  // A moved-from vector has unspecified contents, so the source is cleared by hand; with the sign
  // reset as well it is a valid zero.
  other.words_.clear();
  other.negative_ = false;
  // The prepared data describes the value, so it moves with it.
  modulus_data_.store(other.modulus_data_.exchange(nullptr));
  field_data_.store(other.field_data_.exchange(nullptr));
}

TBigInteger& TBigInteger::operator=(const TBigInteger& other) {
  if (this != &other) {
    // The cached data belongs to the old value. The other object's caches are not copied, because
    // each object deletes its own.
    DropCaches();
    words_ = other.words_;
    negative_ = other.negative_;
  }
  return *this;
}

TBigInteger& TBigInteger::operator=(TBigInteger&& other) noexcept {
  if (this != &other) {
    // Frees this object's caches first; the stores below would otherwise overwrite the pointers
    // and leak them.
    DropCaches();
    words_ = std::move(other.words_);
    negative_ = other.negative_;
    other.words_.clear();
    other.negative_ = false;
    modulus_data_.store(other.modulus_data_.exchange(nullptr));
    field_data_.store(other.field_data_.exchange(nullptr));
  }
  return *this;
}

TBigInteger::~TBigInteger() {
  DropCaches();
}

void TBigInteger::DropCaches() noexcept {
  // The exchange leaves null behind, so a second call deletes nothing.
  delete modulus_data_.exchange(nullptr);
  delete field_data_.exchange(nullptr);
}

void TBigInteger::Trim() noexcept {
  while (!words_.empty() && words_.back() == 0) words_.pop_back();
  // Zero must not stay negative: Compare and IsEqual look at the sign first and would tell -0 from
  // 0.
  if (words_.empty()) negative_ = false;
}

// Takes words in any state, leading zeros or a negative zero included, and normalizes them.
// Callers can therefore size their buffers for the worst case.
TBigInteger TBigInteger::FromWords(TBigIntegerWords words, bool negative) {
  TBigInteger r;
  r.words_ = std::move(words);
  r.negative_ = negative;
  r.Trim();
  return r;
}

namespace bigint {

TBigInteger MakeFromLimbs(const Limb* a, size_t n, bool negative) {
  n = Significant(a, n);
  return TBigInteger::FromWords(TBigIntegerWords(a, a + n), negative);
}

}  // namespace bigint

using bigint::MakeFromLimbs;

// ---------------------------------------------------------------------------
// Construction

TBigInteger TBigInteger::CreateFromInt64(int64_t value) {
  // Negating in unsigned arithmetic keeps INT64_MIN defined: its magnitude comes out as 2^63.
  uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return FromWords(TBigIntegerWords{mag}, value < 0);
}

TBigInteger TBigInteger::CreateFromInt64Ex(bool AsUnsigned, uint64_t value) {
  if (AsUnsigned) return FromWords(TBigIntegerWords{value}, false);
  return CreateFromInt64(static_cast<int64_t>(value));
}

// Reads big-endian bytes. With nine bytes there are two words, and data[0] lands at bit 64, the
// lowest byte of the second word. An empty input gives zero.
TBigInteger TBigInteger::CreateFromBytes(const uint8_t* data, size_t count) {
  TBigIntegerWords w((count + 7) / 8, 0);
  for (size_t i = 0; i < count; ++i) {
    size_t bit = (count - 1 - i) * 8;
    w[bit / 64] |= static_cast<uint64_t>(data[i]) << (bit % 64);
  }
  return FromWords(std::move(w), false);
}

TBigInteger TBigInteger::CreateFromBytesRange(const TBytes& data, int32_t offset, int32_t count) {
  // Signs are checked before the casts, since a negative number would turn into a huge size_t.
  if (offset < 0 || count < 0 ||
      static_cast<size_t>(offset) + static_cast<size_t>(count) > data.size()) {
    RaiseScError(TScErrorCode::seInvalidInputArgs);
  }
  return CreateFromBytes(data.data() + offset, static_cast<size_t>(count));
}

namespace {

// Digit value of a character after upper-casing; anything that is not a
// digit or letter is never below a radix.
int64_t DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 9999999;
}

}  // namespace

// Accepts surrounding blanks and control characters, one leading minus and digits in either case.
// Blank text, a plus sign or a digit not below the radix raises an error.
TBigInteger TBigInteger::CreateFromString(std::string_view text, int32_t radix) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) < 33) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) < 33) --end;
  if (begin == end) RaiseScError(TScErrorCode::seInvalidInputArgs);
  bool negative = false;
  if (text[begin] == '-') {
    negative = true;
    ++begin;
    while (begin < end && text[begin] == '0') ++begin;
  }
  TBigIntegerWords w;
  for (size_t i = begin; i < end; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    int64_t digit = DigitValue(c);
    if (digit >= radix) RaiseScError(TScErrorCode::seInvalidInputArgs);
    // w = w * radix + digit
    Limb carry = static_cast<Limb>(digit);
    // Multiplies the whole number by the radix from the low word up, with the new digit as the
    // first carry. In radix 16, "1F" goes 1, then 1 * 16 + 15 = 31.
    for (auto& word : w) {
      DLimb p = static_cast<DLimb>(word) * static_cast<Limb>(radix) + carry;
      word = static_cast<Limb>(p);
      carry = static_cast<Limb>(p >> 64);
    }
    // The number grows only on a non-zero carry, so leading zero digits add no words.
    if (carry != 0) w.push_back(carry);
  }
  TBigInteger r = FromWords(std::move(w), negative);
  // "-", "-0", "-000": a minus sign with nothing to negate.
  if (negative && r.IsZero()) RaiseScError(TScErrorCode::seNegativeUnderflow);
  return r;
}

// ---------------------------------------------------------------------------
// Output

int32_t TBigInteger::BitCount() const {
  // Negative values are refused here, which makes the byte exports below refuse them too.
  if (negative_) RaiseScError(TScErrorCode::seNegativeUnderflow);
  if (words_.empty()) return 0;
  // The top word is non-zero by the trimming rule, as __builtin_clzll requires. Words {0, 1} give
  // 64 + 64 - 63 = 65 bits.
  return static_cast<int32_t>(64 * (words_.size() - 1) + 64 - __builtin_clzll(words_.back()));
}

// Big-endian bytes of the magnitude, left-padded with zeros to length; -1 asks for the shortest
// form. Zero still takes one byte there, and a length too small for the value raises an error
// instead of truncating.
TBytes TBigInteger::GetBytesPadded(int32_t length) const {
  if (length < 1 && length != -1) RaiseScError(TScErrorCode::seInvalidInputArgs);
  const size_t bytes = (static_cast<size_t>(BitCount()) + 7) / 8;
  if (bytes == 0) return TBytes(length == -1 ? 1 : static_cast<size_t>(length), 0);
  if (length != -1 && static_cast<size_t>(length) < bytes)
    RaiseScError(TScErrorCode::seInvalidInputArgs);
  const size_t out = length == -1 ? bytes : static_cast<size_t>(length);
  TBytes r(out, 0);
  for (size_t i = 0; i < bytes; ++i) {
    r[out - 1 - i] = static_cast<uint8_t>(words_[i / 8] >> (8 * (i % 8)));
  }
  return r;
}

// Shortest little-endian form, without a sign byte; zero gives a single 0 byte.
TBytes TBigInteger::GetBytesLE() const {
  const size_t bytes = (static_cast<size_t>(BitCount()) + 7) / 8;
  if (bytes == 0) return TBytes(1, 0);
  TBytes r(bytes);
  for (size_t i = 0; i < bytes; ++i) r[i] = static_cast<uint8_t>(words_[i / 8] >> (8 * (i % 8)));
  return r;
}

TBytes TBigInteger::ReverseByteOrder(const TBytes& src, int32_t offset, int32_t count) {
  if (offset < 0 || count < 0 ||
      static_cast<size_t>(offset) + static_cast<size_t>(count) > src.size()) {
    RaiseScError(TScErrorCode::seInvalidInputArgs);
  }
  // The last bytes of the range are the most significant of a little-endian number, so zeros there
  // are dropped, down to one byte: {1, 2, 0, 0} becomes {2, 1}.
  size_t n = static_cast<size_t>(count);
  while (n > 1 && src[static_cast<size_t>(offset) + n - 1] == 0) --n;
  if (n == 0) return TBytes(1, 0);
  TBytes r(n);
  for (size_t i = 0; i < n; ++i) r[i] = src[static_cast<size_t>(offset) + n - 1 - i];
  return r;
}

std::string TBigInteger::ToStringRadix(int32_t radix) const {
  if (radix < 2 || radix > 36) RaiseScError(TScErrorCode::seInvalidBigIntegerRadix);
  if (words_.empty()) return "0";
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Divide by the largest power of the radix that fits a word, then split
  // each remainder into digits: one long division per chunk, not per digit.
  Limb chunk = static_cast<Limb>(radix);
  int per_chunk = 1;
  // Comparing against the quotient stops before the product could overflow. Radix 10 ends with
  // chunk = 10^19 and 19 digits per chunk.
  while (chunk <= UINT64_MAX / static_cast<Limb>(radix)) {
    chunk *= static_cast<Limb>(radix);
    ++per_chunk;
  }
  // The division runs in place, so it works on a copy of the words.
  TLimbBuffer q(words_.size());
  std::memcpy(q.data(), words_.data(), words_.size() * sizeof(Limb));
  size_t n = words_.size();
  std::string reversed;
  while (n > 0) {
    Limb rem = bigint::DivModWord(q.data(), q.data(), n, chunk);
    n = bigint::Significant(q.data(), n);
    // While a quotient remains, a chunk must give all its digits, zeros included; the last chunk
    // stops at its top digit. For 10^19 in radix 10 the first chunk writes 19 zeros and the second
    // writes the 1.
    for (int i = 0; i < per_chunk && (n > 0 || rem != 0); ++i) {
      reversed += kDigits[rem % static_cast<Limb>(radix)];
      rem /= static_cast<Limb>(radix);
    }
  }
  if (negative_) reversed += '-';
  return std::string(reversed.rbegin(), reversed.rend());
}

// ---------------------------------------------------------------------------
// Queries

int TBigInteger::Compare(const TBigInteger& other) const {
  if (negative_ != other.negative_) return negative_ ? -1 : 1;
  // With equal signs the magnitudes decide, and the order flips for negatives: -7 is below -5.
  int c = bigint::Compare(words_.data(), words_.size(), other.words_.data(), other.words_.size());
  return negative_ ? -c : c;
}

bool TBigInteger::IsEqual(const TBigInteger& other) const {
  // Comparing words directly is enough because equal values have identical trimmed words.
  return negative_ == other.negative_ && words_ == other.words_;
}

// Low 32 bits as two's complement would show them: -1 gives 0xFFFFFFFF.
uint32_t TBigInteger::LowWord() const {
  if (words_.empty()) return 0;
  uint32_t low = static_cast<uint32_t>(words_[0]);
  return negative_ ? 0u - low : low;
}

namespace {

// Two's complement of a value over n words (n larger than its magnitude).
void ToTwosComplement(const TBigIntegerWords& mag, bool negative, Limb* out, size_t n) {
  std::memset(out, 0, n * sizeof(Limb));
  std::copy(mag.begin(), mag.end(), out);
  if (negative) {
    // Inverts and adds one. The carry moves on only while the sums wrap to zero, that is, past low
    // words that were zero.
    Limb carry = 1;
    for (size_t i = 0; i < n; ++i) {
      Limb v = ~out[i] + carry;
      carry = (carry != 0 && v == 0) ? 1 : 0;
      out[i] = v;
    }
  }
}

// Inverse of ToTwosComplement: the top bit of the last word is the sign, and a negative pattern is
// negated in place, so w is overwritten.
TBigInteger FromTwosComplement(Limb* w, size_t n) {
  bool negative = (w[n - 1] >> 63) != 0;
  if (negative) {
    Limb carry = 1;
    for (size_t i = 0; i < n; ++i) {
      Limb v = ~w[i] + carry;
      carry = (carry != 0 && v == 0) ? 1 : 0;
      w[i] = v;
    }
  }
  return MakeFromLimbs(w, n, negative);
}

}  // namespace

bool TBigInteger::TestBit(uint32_t bitIndex) const {
  size_t word = bitIndex / 64;
  if (!negative_) return word < words_.size() && ((words_[word] >> (bitIndex % 64)) & 1) != 0;
  // A negative value reads as its two's complement, with ones above it.
  if (word >= words_.size()) return true;
  // The spare word keeps the sign bit apart from a magnitude that fills its top word.
  TLimbBuffer t(words_.size() + 1);
  ToTwosComplement(words_, true, t.data(), t.size());
  return ((t[word] >> (bitIndex % 64)) & 1) != 0;
}

// ---------------------------------------------------------------------------
// In place

void TBigInteger::SetBit(uint32_t bitIndex) {
  DropCaches();
  size_t word = bitIndex / 64;
  if (!negative_) {
    if (words_.size() <= word) words_.resize(word + 1, 0);
    words_[word] |= static_cast<Limb>(1) << (bitIndex % 64);
    return;
  }
  // Room for the target bit plus a sign word it can never touch, so a negative value stays
  // negative. Setting bit 0 of -4 (...100) gives ...101, which is -3.
  size_t n = std::max(words_.size(), word + 1) + 1;
  TLimbBuffer t(n);
  ToTwosComplement(words_, true, t.data(), n);
  t[word] |= static_cast<Limb>(1) << (bitIndex % 64);
  *this = FromTwosComplement(t.data(), n);
}

void TBigInteger::XorInPlace(const TBigInteger& other) {
  *this = Xor(other);
}

void TBigInteger::SetZero() {
  DropCaches();
  words_.clear();
  negative_ = false;
}

// ---------------------------------------------------------------------------
// Arithmetic

namespace {

// Signed sum of two magnitudes with signs.
TBigInteger SignedAdd(const TBigIntegerWords& a, bool an, const TBigIntegerWords& b, bool bn) {
  // Sorted by word count for AddMag, which is given the longer operand first.
  const TBigIntegerWords& big = a.size() >= b.size() ? a : b;
  const TBigIntegerWords& small = a.size() >= b.size() ? b : a;
  if (an == bn) {
    // One word more than the longer operand, for the final carry.
    TBigIntegerWords r(big.size() + 1);
    size_t len = bigint::AddMag(r.data(), big.data(), big.size(), small.data(), small.size());
    r.resize(len);
    return TBigInteger::FromWords(std::move(r), an);
  }
  // With opposite signs the smaller magnitude is taken from the larger, whose sign wins: 5 + (-7)
  // computes 7 - 5 and returns -2.
  int c = bigint::Compare(a.data(), a.size(), b.data(), b.size());
  if (c == 0) return TBigInteger();
  const TBigIntegerWords& hi = c > 0 ? a : b;
  const TBigIntegerWords& lo = c > 0 ? b : a;
  TBigIntegerWords r(hi.size());
  size_t len = bigint::SubMag(r.data(), hi.data(), hi.size(), lo.data(), lo.size());
  r.resize(len);
  return TBigInteger::FromWords(std::move(r), c > 0 ? an : bn);
}

}  // namespace

TBigInteger TBigInteger::Add(const TBigInteger& other) const {
  return SignedAdd(words_, negative_, other.words_, other.negative_);
}

TBigInteger TBigInteger::Subtract(const TBigInteger& other) const {
  // Adds the operand with its sign flipped, except that zero keeps its plus sign.
  return SignedAdd(words_, negative_, other.words_, !other.negative_ && !other.words_.empty());
}

TBigInteger TBigInteger::AddInt64(int64_t value) const {
  return Add(CreateFromInt64(value));
}

TBigInteger TBigInteger::MultiplyInt64(int64_t value) const {
  return Multiply(CreateFromInt64(value));
}

TBigInteger TBigInteger::Negate() const {
  TBigInteger r(*this);
  if (!r.words_.empty()) r.negative_ = !r.negative_;
  return r;
}

TBigInteger TBigInteger::Multiply(const TBigInteger& other) const {
  if (words_.empty() || other.words_.empty()) return TBigInteger();
  TBigIntegerWords r(words_.size() + other.words_.size());
  // Squaring is chosen by object identity, so equal values in two objects still take the general
  // product.
  if (&other == this) {
    bigint::Sqr(r.data(), words_.data(), words_.size());
  } else {
    bigint::Mul(r.data(), words_.data(), words_.size(), other.words_.data(), other.words_.size());
  }
  return FromWords(std::move(r), negative_ != other.negative_);
}

namespace bigint {

// Magnitude division: q = a / b, r = a mod b (b non-zero).
void DivModMag(const TBigIntegerWords& a, const TBigIntegerWords& b, TBigIntegerWords* q,
               TBigIntegerWords* r) {
  // Divide, Mod and DivMod all come through here, so a zero divisor raises the same error in each.
  if (b.empty()) RaiseScError(TScErrorCode::seInvalidInputArgs);
  // A smaller dividend is its own remainder. Past this point a has at least as many words as b,
  // which the quotient size below depends on.
  if (Compare(a.data(), a.size(), b.data(), b.size()) < 0) {
    if (q != nullptr) q->clear();
    if (r != nullptr) *r = a;
    return;
  }
  if (b.size() == 1) {
    TBigIntegerWords qw(a.size());
    Limb rem = DivModWord(qw.data(), a.data(), a.size(), b[0]);
    if (q != nullptr) {
      qw.resize(Significant(qw.data(), qw.size()));
      *q = std::move(qw);
    }
    if (r != nullptr) *r = rem != 0 ? TBigIntegerWords{rem} : TBigIntegerWords{};
    return;
  }
  // A null q or r means that result is not wanted, and no buffer is made for it. Five words by
  // three need at most 5 - 3 + 1 = 3 quotient words.
  TBigIntegerWords qw(q != nullptr ? a.size() - b.size() + 1 : 0);
  TBigIntegerWords rw(r != nullptr ? b.size() : 0);
  DivMod(q != nullptr ? qw.data() : nullptr, r != nullptr ? rw.data() : nullptr, a.data(), a.size(),
         b.data(), b.size());
  if (q != nullptr) {
    qw.resize(Significant(qw.data(), qw.size()));
    *q = std::move(qw);
  }
  if (r != nullptr) {
    rw.resize(Significant(rw.data(), rw.size()));
    *r = std::move(rw);
  }
}

}  // namespace bigint

void TBigInteger::DivMod(const TBigInteger& divisor, TBigInteger& quotient,
                         TBigInteger& remainder) const {
  TBigIntegerWords q;
  TBigIntegerWords r;
  bigint::DivModMag(words_, divisor.words_, &q, &r);
  // Truncating division: the remainder follows the dividend, so -7 by 2 gives -3 and -1. Both
  // signs are read before the outputs are written, since an output may be this object or the
  // divisor.
  bool qneg = negative_ != divisor.negative_;
  bool rneg = negative_;
  quotient = FromWords(std::move(q), qneg);
  remainder = FromWords(std::move(r), rneg);
}

TBigInteger TBigInteger::Divide(const TBigInteger& divisor) const {
  TBigIntegerWords q;
  bigint::DivModMag(words_, divisor.words_, &q, nullptr);
  return FromWords(std::move(q), negative_ != divisor.negative_);
}

// The result lies in 0 .. abs(modulus) - 1, unlike DivMod's signed remainder; the sign of the
// modulus is ignored. For -7 mod 3 the magnitudes leave 1, and 3 - 1 gives 2.
TBigInteger TBigInteger::Mod(const TBigInteger& modulus) const {
  TBigIntegerWords r;
  bigint::DivModMag(words_, modulus.words_, nullptr, &r);
  if (negative_ && !r.empty()) {
    // A negative value's remainder is taken from abs(Modulus) upward.
    TBigIntegerWords d(modulus.words_.size());
    size_t len =
        bigint::SubMag(d.data(), modulus.words_.data(), modulus.words_.size(), r.data(), r.size());
    d.resize(len);
    return FromWords(std::move(d), false);
  }
  return FromWords(std::move(r), false);
}

TBigInteger TBigInteger::ShiftLeft(int32_t n) const {
  // -INT32_MIN does not fit an int32_t, so that count is clamped.
  if (n < 0) return ShiftRight(n == INT32_MIN ? INT32_MAX : -n);
  if (words_.empty()) return TBigInteger();
  const size_t ws = static_cast<size_t>(n) / 64;
  const unsigned bs = static_cast<unsigned>(n) % 64;
  TBigIntegerWords r(words_.size() + ws + 1, 0);
  for (size_t i = 0; i < words_.size(); ++i) {
    // OR, because the previous round may already have put its high bits into this word.
    r[i + ws] |= words_[i] << bs;
    // Shifting a 64-bit word by 64 is undefined, so whole-word shifts skip the spill.
    if (bs != 0) r[i + ws + 1] = words_[i] >> (64 - bs);
  }
  return FromWords(std::move(r), negative_);
}

TBigInteger TBigInteger::ShiftRight(int32_t n) const {
  if (n < 0) return ShiftLeft(n == INT32_MIN ? INT32_MAX : -n);
  const size_t ws = static_cast<size_t>(n) / 64;
  const unsigned bs = static_cast<unsigned>(n) % 64;
  // Everything is shifted out. Rounding down leaves -1 for a negative value and 0 otherwise, zero
  // itself included.
  if (ws >= words_.size()) return negative_ ? CreateFromInt64(-1) : TBigInteger();
  TBigIntegerWords r(words_.size() - ws, 0);
  // Records whether a one bit falls off, in the skipped words or the low bits of the first kept
  // one. -5 >> 1 halves the magnitude to 2 and loses a bit, so the result is -3.
  bool lost = false;
  for (size_t i = 0; i < ws; ++i) lost = lost || words_[i] != 0;
  if (bs != 0) lost = lost || (words_[ws] << (64 - bs)) != 0;
  for (size_t i = 0; i < r.size(); ++i) {
    r[i] = words_[i + ws] >> bs;
    if (bs != 0 && i + ws + 1 < words_.size()) r[i] |= words_[i + ws + 1] << (64 - bs);
  }
  TBigInteger q = FromWords(std::move(r), negative_);
  // Rounding toward minus infinity: a negative value that lost one bits is
  // one further down.
  if (negative_ && lost) return q.AddInt64(-1);
  return q;
}

TBigInteger TBigInteger::Xor(const TBigInteger& other) const {
  // Without negative operands the magnitudes can be combined directly, and the longer one's upper
  // words carry over unchanged.
  if (!negative_ && !other.negative_) {
    const TBigIntegerWords& big = words_.size() >= other.words_.size() ? words_ : other.words_;
    const TBigIntegerWords& small = words_.size() >= other.words_.size() ? other.words_ : words_;
    TBigIntegerWords r(big);
    for (size_t i = 0; i < small.size(); ++i) r[i] ^= small[i];
    return FromWords(std::move(r), false);
  }
  // Both operands are widened to the same length with a sign word, so the XOR also yields the
  // result's sign: -1 XOR 5 is -6.
  size_t n = std::max(words_.size(), other.words_.size()) + 1;
  TLimbBuffer a(n);
  TLimbBuffer b(n);
  ToTwosComplement(words_, negative_, a.data(), n);
  ToTwosComplement(other.words_, other.negative_, b.data(), n);
  for (size_t i = 0; i < n; ++i) a[i] ^= b[i];
  return FromTwosComplement(a.data(), n);
}

}  // namespace orvelle
