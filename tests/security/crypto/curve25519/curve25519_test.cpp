/*
 * Tests the curve object that offers X25519 and Ed25519 through the general elliptic-curve
 * interface: key agreement, signatures, key generation, copying, comparing and the errors for
 * wrong arguments. NewCurve creates the object from the curve table and sets its kind, which
 * selects the scheme that later calls run. Results are compared with published vectors or with the
 * plain X25519 and Ed25519 functions. Fixed random sources make key generation repeatable.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "security/crypto/curve25519/curve25519.h"
#include "security/crypto/curve25519/ed25519.h"
#include "security/crypto/ec/ec_curve_table.h"
#include "security/crypto/random/random.h"
#include "security/crypto/support/ec_test_util.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"

namespace orvelle {
namespace {

using ec_test::B32;

// RFC 7748 section 6.1 and RFC 8032 section 7.1 TEST 2.
const char* kAlicePrivate = "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
const char* kAlicePublic = "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
const char* kBobPublic = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";
const char* kShared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
// The seed, its public key and the signature of the one-byte message 0x72. The seed also serves as
// the fixed random bytes in the key generation test.
const char* kEdSeed = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
const char* kEdPublic = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
const char* kEdSignature =
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d"
    "8c"
    "387b2eaeb4302aeeb00d291612bb0c00";

// Fails when the action returns normally or throws an EScError with another code. An exception of
// a different type is not caught here and goes on to the test framework, which reports it as a
// failure.
void ExpectScError(TScErrorCode code, const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "no exception";
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), code) << e.Message();
  }
}

std::unique_ptr<TScECCryptographyX25519> NewCurve(TScCurve25519Kind kind) {
  std::unique_ptr<TScCustomECCryptography> curve = CreateECCryptography(TScECName::x25519);
  auto* x = dynamic_cast<TScECCryptographyX25519*>(curve.get());
  EXPECT_NE(x, nullptr);
  // x points to the object that curve owns. The release ends that ownership without deleting, so
  // that result can take the object over under its derived type; without it both pointers would
  // delete the same object.
  curve.release();
  std::unique_ptr<TScECCryptographyX25519> result(x);
  result->SetKind(kind);
  return result;
}

TEST(Curve25519Curve, BuiltFromTheTable) {
  const auto curve = NewCurve(TScCurve25519Kind::ckX25519);
  EXPECT_STREQ(curve->ClassName(), "TScECCryptographyX25519");
  EXPECT_EQ(curve->ClassType(), ECCryptographyX25519Class());
  EXPECT_FALSE(curve->NamedCurve());
  // Size counts bytes. The bit count is that of the whole encoding, 32 * 8 = 256, and not the 255
  // bits of the field prime.
  EXPECT_EQ(curve->Size(), 32);
  EXPECT_EQ(curve->GetBitCount(), 256);
  EXPECT_EQ(curve->GetPointClass(), "TScECPointX25519");
  EXPECT_EQ(curve->GetPrivateKeyClass(), "T32BytesField");
}

TEST(Curve25519Curve, KeyAgreementThroughTheInterface) {
  const auto curve = NewCurve(TScCurve25519Kind::ckX25519);
  // Binding the temporary to a const reference keeps it alive until the end of the test, and hands
  // the key to MultiplyPoint as its base type.
  const TScECPrivateKey& alice = T32BytesField(B32(kAlicePrivate));
  EXPECT_EQ(
      BytesToHex(curve->ComputePublicPoint(static_cast<const T32BytesField&>(alice))->Bytes()),
      kAlicePublic);
  const auto bob = curve->DecodePoint(HexToBytes(kBobPublic));
  const auto shared = curve->MultiplyPoint(*bob, alice);
  EXPECT_EQ(BytesToHex(curve->EncodePoint(*shared)), kShared);

  // A point inside a larger buffer.
  TBytes framed = HexToBytes(std::string("0102") + kBobPublic + "03");
  // The point starts at offset 2, behind the bytes 01 02, and the trailing 03 lies outside the 32
  // bytes that are read.
  EXPECT_TRUE(curve->DecodePoint(framed, 2, 32)->IsEqual(*bob));
}

// Points of small order give an all-zero shared secret, which is returned
// and reported so that the key exchange can refuse it.
TEST(Curve25519Curve, AllZeroSharedSecretIsReported) {
  const auto curve = NewCurve(TScCurve25519Kind::ckX25519);
  const T32BytesField alice(B32(kAlicePrivate));
  struct Case {
    const char* name;
    const char* u;
    bool zero;
  };
  // Bob's key is the counterexample: without it, a check that reports zero for every point would
  // pass.
  const Case cases[] = {
      {"u = 0, order 2", "0000000000000000000000000000000000000000000000000000000000000000", true},
      {"u = 1, order 4", "0100000000000000000000000000000000000000000000000000000000000000", true},
      {"order 8", "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800", true},
      {"p + 1 acts as 1", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true},
      {"Bob's public key", kBobPublic, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These points decode and multiply without an exception, so a caller learns of the zero result
    // only by asking for it.
    const auto shared = curve->MultiplyPoint(*curve->DecodePoint(HexToBytes(c.u)), alice);
    const auto& point = dynamic_cast<const TScECPointX25519&>(*shared);
    EXPECT_EQ(point.IsAllZero(), c.zero);
    // The plain function must lead to the same verdict as the curve object.
    EXPECT_EQ(X25519IsAllZero(X25519(alice.Bytes(), B32(c.u))), c.zero);
  }
}

TEST(Curve25519Curve, WrongArguments) {
  const auto curve = NewCurve(TScCurve25519Kind::ckEd25519);
  const TScECPointX25519 point(B32(kBobPublic));
  const T32BytesField key(B32(kAlicePrivate));
  const TScECPointBI bi;
  const TScECPrivateKeyBI biKey;
  // A whole buffer of the wrong length is a format error. A range that runs past the buffer is an
  // argument error instead: offset 1 plus 32 bytes needs 33, and the buffer has 32.
  ExpectScError(TScErrorCode::seWrongECPointFormat, [&] { curve->DecodePoint(TBytes(31)); });
  ExpectScError(TScErrorCode::seWrongECPointFormat, [&] { curve->DecodePoint(TBytes(33)); });
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { curve->DecodePoint(TBytes(32), 1, 32); });
  // The big-integer point and key share the base classes of the accepted types, so the compiler
  // lets them through and the curve has to refuse them at run time.
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { curve->EncodePoint(bi); });
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { curve->MultiplyPoint(bi, key); });
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { curve->MultiplyPoint(point, biKey); });
  // Signing needs the public point as well as the key, so a null point is refused just like one of
  // the wrong class.
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { curve->SignHash({}, key, nullptr); });
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { curve->SignHash({}, key, &bi); });
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { curve->SignHash({}, biKey, &point); });
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { curve->VerifySignature({}, {}, bi); });
  // The value 2 is neither of the two kinds. SetKind takes it without an error, and the refusal
  // comes when a computation has to choose its scheme.
  curve->SetKind(static_cast<TScCurve25519Kind>(2));
  ExpectScError(TScErrorCode::sePreHashTypeNotSupported, [&] { curve->ComputePublicPoint(key); });
}

TEST(Curve25519Curve, Ed25519ThroughTheInterface) {
  const auto curve = NewCurve(TScCurve25519Kind::ckEd25519);
  const T32BytesField seed(B32(kEdSeed));
  const auto pub = curve->ComputePublicPoint(seed);
  EXPECT_EQ(BytesToHex(pub->Bytes()), kEdPublic);
  // The "hash" argument is the message itself.
  const TBytes message{0x72};
  // Ed25519 hashes the public key into the signature, which is why the point is passed along with
  // the seed.
  const TBytes signature = curve->SignHash(message, seed, pub.get());
  EXPECT_EQ(BytesToHex(signature), kEdSignature);
  EXPECT_TRUE(curve->VerifySignature(message, signature, *pub));
  EXPECT_FALSE(curve->VerifySignature(TBytes{0x73}, signature, *pub));
  // A signature one byte short is answered with false and not with an exception.
  EXPECT_FALSE(
      curve->VerifySignature(message, TBytes(signature.begin(), signature.end() - 1), *pub));
}

TEST(Curve25519Curve, GenerateKeyPairDrawsFromTheGivenSource) {
  const TBytes drawn = HexToBytes(kEdSeed);
  for (auto kind : {TScCurve25519Kind::ckX25519, TScCurve25519Kind::ckEd25519}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const auto curve = NewCurve(kind);
    // The same 32 bytes lead to different public keys under the two kinds, so the expected value
    // follows the kind.
    const TCurve25519Bytes expected = kind == TScCurve25519Kind::ckX25519
                                          ? X25519BasePoint(B32(kEdSeed))
                                          : Ed25519PublicKey(B32(kEdSeed));
    TScFixedRandom random(drawn);
    TScECParameters params;
    curve->GenerateKeyPair(params, &random);
    // Nothing may be left over: a key pair takes exactly the 32 bytes supplied.
    EXPECT_EQ(random.Remaining(), 0u);
    // The private key is kept as drawn. If the X25519 clamping were stored, the first byte 4c
    // would read 48 and the last byte fb would read 7b.
    EXPECT_EQ(static_cast<const T32BytesField&>(*params.PrivateKey).GetBytes(), drawn);
    EXPECT_EQ(static_cast<const TScECPointX25519&>(*params.PublicPoint).Bytes(), expected);

    // Without a source, the process generator.
    TScopedGlobalRandom global(std::make_shared<TScFixedRandom>(drawn));
    TScECParameters fromGlobal;
    curve->GenerateKeyPair(fromGlobal, nullptr);
    EXPECT_TRUE(fromGlobal.PrivateKey->IsEqual(*params.PrivateKey));
    EXPECT_TRUE(fromGlobal.PublicPoint->IsEqual(*params.PublicPoint));
  }
}

TEST(Curve25519Curve, GenerateKeyPairWithoutAnySource) {
  const auto curve = NewCurve(TScCurve25519Kind::ckX25519);
  TScopedGlobalRandom none(nullptr);
  TScECParameters params;
  try {
    curve->GenerateKeyPair(params, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // The handler also catches derived classes, so the class name is compared to make sure that
    // the plain base class was thrown.
    EXPECT_STREQ(e.ClassName(), "Exception");
    EXPECT_EQ(e.Message(), "Internal Error");
  }
}

TEST(Curve25519Curve, AssignAndIsEqualKeepTheKind) {
  const auto ed = NewCurve(TScCurve25519Kind::ckEd25519);
  const auto x = NewCurve(TScCurve25519Kind::ckX25519);
  EXPECT_FALSE(ed->IsEqual(*x));
  // Assign carries the kind over, which is what makes the two curves equal afterwards.
  x->Assign(ed.get());
  EXPECT_EQ(x->Kind(), TScCurve25519Kind::ckEd25519);
  EXPECT_TRUE(x->IsEqual(*ed));
  const auto clone = ed->Clone();
  EXPECT_EQ(dynamic_cast<TScECCryptographyX25519&>(*clone).Kind(), TScCurve25519Kind::ckEd25519);
  // Assigning null changes nothing: the kind from the previous assignment stays.
  x->Assign(nullptr);
  EXPECT_EQ(x->Kind(), TScCurve25519Kind::ckEd25519);

  const auto p256 = CreateECCryptography(TScECName::secp256r1);
  // Comparing with a curve of another class is allowed and gives false, while assigning from one
  // throws.
  EXPECT_FALSE(ed->IsEqual(*p256));
  try {
    ed->Assign(p256.get());
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TScECCryptographyFp to a TScECCryptographyX25519");
  }
}

TEST(Curve25519Curve, PointAndPrivateKeyValues) {
  TScECPointX25519 point(B32(kBobPublic));
  TScECPointX25519 copy;
  EXPECT_FALSE(copy.IsEqual(point));
  copy.Assign(&point);
  EXPECT_TRUE(copy.IsEqual(point));
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.IsEqual(point));
  EXPECT_TRUE(point.Clone()->IsEqual(point));
  const TScECPointBI bi;
  EXPECT_FALSE(point.IsEqual(bi));
  try {
    copy.Assign(&bi);
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TScECPointBI to a TScECPointX25519");
  }

  struct FromBytesCase {
    const char* name;
    size_t size;
    TBytes expected;
  };
  TBytes forty(40);
  // The bytes are 1, 2, ... 40, none of them zero, so a result shows which input bytes were used:
  // 40 bytes in must give 1 to 32 out.
  for (size_t i = 0; i < forty.size(); ++i) forty[i] = static_cast<uint8_t>(i + 1);
  const FromBytesCase cases[] = {
      {"31 bytes: stays zero", 31, TBytes(32, 0)},
      {"32 bytes", 32, TBytes(forty.begin(), forty.begin() + 32)},
      {"40 bytes: the first 32", 40, TBytes(forty.begin(), forty.begin() + 32)},
  };
  // Input that is too short is not padded. With 31 bytes none are copied, and the key keeps its
  // initial zeros.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(T32BytesField::CreateFromBytes(
                  TBytes(forty.begin(), forty.begin() + static_cast<ptrdiff_t>(c.size)))
                  ->GetBytes(),
              c.expected);
  }
  EXPECT_EQ(T32BytesField().GetBytes(), TBytes(32, 0));

  T32BytesField key(B32(kAlicePrivate)), other;
  EXPECT_FALSE(other.IsEqual(key));
  other.Assign(&key);
  EXPECT_TRUE(other.IsEqual(key));
  EXPECT_TRUE(key.Clone()->IsEqual(key));
  const TScECPrivateKeyBI biKey;
  EXPECT_FALSE(key.IsEqual(biKey));
  try {
    other.Assign(&biKey);
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TBigInteger to a T32BytesField");
  }
}

}  // namespace
}  // namespace orvelle
