/*
 * Adapts the X25519 and Ed25519 primitives to the common elliptic-curve interface, with keys and
 * points held as plain 32-byte arrays. Callers reach it through the class record, whose two
 * factories build a curve object either bare or from a curve-table row. Incoming keys and points
 * are first narrowed to the concrete classes, and then their bytes go to the free functions that
 * do the arithmetic. The curve's kind decides only how a public point is derived, so it has to be
 * set before a key pair is generated.
 */
#include "security/crypto/curve25519/curve25519.h"

#include <typeinfo>

#include "security/crypto/curve25519/ed25519.h"
#include "security/crypto/random/random.h"
#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

std::unique_ptr<TScCustomECCryptography> CreateX25519() {
  return std::make_unique<TScECCryptographyX25519>();
}

std::unique_ptr<TScCustomECCryptography> CreateX25519FromParams(const TScECCurveInfo& row) {
  auto curve = std::make_unique<TScECCryptographyX25519>();
  curve->InitFromParams(row);
  return curve;
}

// Both ClassInfo and ECCryptographyX25519Class return the address of this one static object, so
// the pointer stays valid for the whole program run.
const TScECCryptographyClassInfo kX25519Class{"TScECCryptographyX25519", &CreateX25519,
                                              &CreateX25519FromParams};

// The reference points into the caller's key, so no second copy of the secret is made here; it
// must not outlive that key.
const T32BytesField& PrivateKeyOf(const TScECPrivateKey& key) {
  const auto* field = dynamic_cast<const T32BytesField*>(&key);
  if (field == nullptr) RaiseScError(TScErrorCode::seInvalidInputArgs);
  return *field;
}

// Takes a pointer because SignHash may be given no point. dynamic_cast of null yields null, so a
// missing point raises the same error as one of another class.
const TScECPointX25519& PointOf(const TScCustomECPoint* point) {
  const auto* p = dynamic_cast<const TScECPointX25519*>(point);
  if (p == nullptr) RaiseScError(TScErrorCode::seInvalidInputArgs);
  return *p;
}

}  // namespace

TScECCryptographyClass ECCryptographyX25519Class() {
  return &kX25519Class;
}

// ---------------------------------------------------------------- T32BytesField

T32BytesField::~T32BytesField() {
  // Clone and Assign copy the bytes, and each copy wipes its own array when it is destroyed.
  SecureZero(bytes_.data(), bytes_.size());
}

std::unique_ptr<T32BytesField> T32BytesField::CreateFromBytes(std::span<const uint8_t> data) {
  auto field = std::make_unique<T32BytesField>();
  if (data.size() >= field->bytes_.size()) {
    std::copy(data.begin(), data.begin() + static_cast<ptrdiff_t>(field->bytes_.size()),
              field->bytes_.begin());
  }
  return field;
}

void T32BytesField::Assign(const TScECPrivateKey* source) {
  const auto* other = dynamic_cast<const T32BytesField*>(source);
  // A null source also ends up here, since the cast of null is null; it is then named "nil" in the
  // message.
  if (other == nullptr)
    RaiseAssignError(source != nullptr ? source->ClassName() : "nil", ClassName());
  bytes_ = other->bytes_;
}

bool T32BytesField::IsEqual(const TScECPrivateKey& other) const {
  const auto* o = dynamic_cast<const T32BytesField*>(&other);
  // The bytes are secret, so the comparison must not reveal through its timing where two keys
  // first differ.
  return o != nullptr && CompareBytesConstantTime(bytes_, o->bytes_, bytes_.size()) == 0;
}

std::unique_ptr<TScECPrivateKey> T32BytesField::Clone() const {
  return std::make_unique<T32BytesField>(bytes_);
}

// ---------------------------------------------------------------- TScECPointX25519

TScECPointX25519::~TScECPointX25519() {
  SecureZero(bytes_.data(), bytes_.size());
}

void TScECPointX25519::Assign(const TScCustomECPoint* source) {
  // Unlike T32BytesField::Assign, a null source leaves the point unchanged and raises nothing.
  if (source == nullptr) return;
  const auto* other = dynamic_cast<const TScECPointX25519*>(source);
  if (other == nullptr) RaiseAssignError(source->ClassName(), ClassName());
  bytes_ = other->bytes_;
}

bool TScECPointX25519::IsEqual(const TScCustomECPoint& other) const {
  const auto* o = dynamic_cast<const TScECPointX25519*>(&other);
  return o != nullptr && o->bytes_ == bytes_;
}

std::unique_ptr<TScCustomECPoint> TScECPointX25519::Clone() const {
  return std::make_unique<TScECPointX25519>(bytes_);
}

// ---------------------------------------------------------------- TScECCryptographyX25519

TScECCryptographyX25519::TScECCryptographyX25519() {
  // DecodePoint copies Size() bytes into a 32-byte array and GetBitCount reports 8 * 32 = 256 from
  // it, so the size must stay 32.
  SetSize(32);
}

TScECCryptographyX25519::~TScECCryptographyX25519() = default;

TScECCryptographyClass TScECCryptographyX25519::ClassInfo() {
  return &kX25519Class;
}

void TScECCryptographyX25519::InitFromParams(const TScECCurveInfo& /*row*/) {
  SetNamedCurve(false);
  SetSize(32);
  // Drops any earlier kind, so SetKind for an Ed25519 key has to come after this call.
  kind_ = TScCurve25519Kind::ckX25519;
}

void TScECCryptographyX25519::Assign(const TScCustomECCryptography* source) {
  if (source == nullptr) return;
  TScCustomECCryptography::Assign(source);
  kind_ = static_cast<const TScECCryptographyX25519*>(source)->kind_;
}

bool TScECCryptographyX25519::IsEqual(const TScCustomECCryptography& other) const {
  if (typeid(other) != typeid(*this)) return false;
  const auto& o = static_cast<const TScECCryptographyX25519&>(other);
  return o.Size() == Size() && o.kind_ == kind_;
}

std::unique_ptr<TScCustomECPoint> TScECCryptographyX25519::MultiplyPoint(
    const TScCustomECPoint& point, const TScECPrivateKey& privateKey) const {
  const TScECPointX25519& p = PointOf(&point);
  const T32BytesField& k = PrivateKeyOf(privateKey);
  return std::make_unique<TScECPointX25519>(X25519(k.Bytes(), p.Bytes()));
}

std::unique_ptr<TScCustomECPoint> TScECCryptographyX25519::DecodePoint(const TBytes& data,
                                                                       int32_t offset,
                                                                       int32_t count) const {
  CheckRange(data, offset, count);
  // Only the length is checked. A string that is no valid Ed25519 key still decodes, and
  // Ed25519Verify later returns false for it.
  if (count != Size()) RaiseScError(TScErrorCode::seWrongECPointFormat);
  TCurve25519Bytes bytes;
  std::copy(data.begin() + offset, data.begin() + offset + count, bytes.begin());
  return std::make_unique<TScECPointX25519>(bytes);
}

// The raw 32 bytes with no format prefix, which DecodePoint accepts back unchanged.
TBytes TScECCryptographyX25519::EncodePoint(const TScCustomECPoint& point) const {
  const TCurve25519Bytes& bytes = PointOf(&point).Bytes();
  return TBytes(bytes.begin(), bytes.end());
}

void TScECCryptographyX25519::GenerateKeyPair(TScECParameters& params, IScRandom* random) const {
  // Holds a reference to the shared generator until the function returns, because random is only a
  // raw pointer into it.
  std::shared_ptr<IScRandom> global;
  if (random == nullptr) {
    global = GlobalRandom();
    random = global.get();
  }
  if (random == nullptr) throw Exception("Internal Error");
  TCurve25519Bytes bytes;
  random->Random(bytes.data(), bytes.size());
  auto key = std::make_unique<T32BytesField>(bytes);
  // The key object has its own copy by now, so the stack buffer is wiped before anything else can
  // raise.
  SecureZero(bytes.data(), bytes.size());
  // Computed before params is touched: if this raises, the caller keeps the old key and point
  // instead of a mismatched pair.
  std::unique_ptr<TScECPointX25519> point = ComputePublicPoint(*key);
  params.PrivateKey = std::move(key);
  params.PublicPoint = std::move(point);
}

TBytes TScECCryptographyX25519::SignHash(const TBytes& hash, const TScECPrivateKey& privateKey,
                                         const TScCustomECPoint* publicPoint) const {
  const TScECPointX25519& a = PointOf(publicPoint);
  const T32BytesField& seed = PrivateKeyOf(privateKey);
  // The point is hashed into the signature as given and is not checked against the seed.
  return Ed25519Sign(hash, seed.Bytes(), a.Bytes());
}

bool TScECCryptographyX25519::VerifySignature(const TBytes& hash, const TBytes& signature,
                                              const TScCustomECPoint& publicPoint) const {
  // A point of another class raises, while a malformed or wrong signature just returns false.
  return Ed25519Verify(hash, signature, PointOf(&publicPoint).Bytes());
}

// The same 32 bytes give different points for the two kinds: ckX25519 uses them as the scalar,
// while ckEd25519 first expands them with SHA-512 and clamps the first half.
std::unique_ptr<TScECPointX25519> TScECCryptographyX25519::ComputePublicPoint(
    const T32BytesField& privateKey) const {
  switch (kind_) {
    case TScCurve25519Kind::ckX25519:
      return std::make_unique<TScECPointX25519>(X25519BasePoint(privateKey.Bytes()));
    case TScCurve25519Kind::ckEd25519:
      return std::make_unique<TScECPointX25519>(Ed25519PublicKey(privateKey.Bytes()));
  }
  RaiseScError(TScErrorCode::sePreHashTypeNotSupported);
}

}  // namespace orvelle
