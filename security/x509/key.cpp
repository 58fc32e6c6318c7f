/*
 * Holds one DSA, RSA or elliptic-curve key and routes signing, verification and encryption to the
 * routine for its algorithm. algorithm_ decides which of the three parameter sets is meaningful,
 * and the ready flag tells whether that set may be used. Operations call CheckReady first and then
 * work under the key's lock; code that replaces the parameters clears the flag, wipes the old
 * data, stores the new and sets the flag last. The key also keeps a list of dependents, which are
 * told when it has been saved and can block a change of storage list.
 */
#include "security/x509/key.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "security/crypto/curve25519/curve25519.h"
#include "security/crypto/random/random.h"
#include "security/runtime/exceptions.h"
#include "security/x509/key_internal.h"

namespace orvelle {

namespace {

// Marked noreturn because the getters end with this call after their switch and have no value to
// return there. It is reached when algorithm_ holds none of the three known values.
[[noreturn]] void RaiseInvalidAlgorithm(const char* operation, TScAsymmetricAlgorithm algorithm) {
  throw Exception(FormatMessage(
      sc_messages::kInternalErrorInvalidValue,
      {std::string(operation), std::string("FAlgorithm"), static_cast<long long>(algorithm)}));
}

// Two absent numbers count as equal, and an absent one never equals a present one.
bool SameNumber(const std::optional<TBigInteger>& a, const std::optional<TBigInteger>& b) {
  if (!a.has_value() || !b.has_value()) return !a.has_value() && !b.has_value();
  return a->IsEqual(*b);
}

int32_t BitsOf(const std::optional<TBigInteger>& value) {
  return value.has_value() ? value->BitCount() : 0;
}

}  // namespace

// Returns a value from 1 to bound - 1. A null random selects the global source. A bound below 2
// leaves no such value and is refused.
TBigInteger RandomBelow(const TBigInteger& bound, IScRandom* random) {
  // Holds a reference to the global source for the whole call, since random is only a raw pointer
  // into it.
  std::shared_ptr<IScRandom> global;
  if (random == nullptr) {
    global = GlobalRandom();
    random = global.get();
  }
  if (random == nullptr) throw Exception("Internal Error");
  const int32_t bits = bound.BitCount();
  if (bits < 2) throw EScError(TScErrorCode::seInvalidInputArgs);
  // Rejection sampling over the bit length of Bound: more than half the
  // draws are accepted; the bound on attempts only stops a broken source.
  const auto count = static_cast<size_t>((bits + 7) / 8);
  // Clears the bits of the first octet that lie above the bound's length. For 521 bits, count is
  // 66 and the shift is 528 - 521 = 7, so the mask is 0x01; for 256 bits the shift is 0 and the
  // mask is 0xFF.
  const auto topMask = static_cast<uint8_t>(0xFF >> (8 * count - static_cast<size_t>(bits)));
  TSecureBytes buffer(count);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    random->Random(buffer.data(), count);
    buffer[0] &= topMask;
    TBigInteger value = TBigInteger::CreateFromBytes(buffer.data(), count);
    // Values out of range are drawn again rather than reduced modulo the bound, because a
    // reduction would make some results likelier than others.
    if (!value.IsZero() && value.LessThan(bound)) return value;
  }
  throw Exception("Internal Error");
}

TScKey::TScKey() = default;

TScKey::~TScKey() {
  TCriticalSectionGuard guard(Lock());
  FreeDataLocked();
}

TScAsymmetricAlgorithm TScKey::GetAlgorithm() const {
  TCriticalSectionGuard guard(Lock());
  return algorithm_;
}

// The size is that of the DSA prime P, the RSA modulus or the curve. A key that is not ready
// reports 0 instead of raising.
int32_t TScKey::GetBitCount() const {
  TCriticalSectionGuard guard(Lock());
  if (!Ready()) return 0;
  switch (algorithm_) {
    case TScAsymmetricAlgorithm::aaDSA:
      return BitsOf(dsa_.P);
    case TScAsymmetricAlgorithm::aaRSA:
      return BitsOf(rsa_.PubMod);
    case TScAsymmetricAlgorithm::aaEC:
      return ec_.Crypto ? ec_.Crypto->GetBitCount() : 0;
  }
  RaiseInvalidAlgorithm("TScKey.GetBitCount", algorithm_);
}

int32_t TScKey::GetKeySize() const {
  TCriticalSectionGuard guard(Lock());
  if (!Ready()) return 0;
  switch (algorithm_) {
    case TScAsymmetricAlgorithm::aaDSA:
      // Rounds up to whole octets, so a 2047-bit number still takes 256.
      return (BitsOf(dsa_.P) + 7) / 8;
    case TScAsymmetricAlgorithm::aaRSA:
      return (BitsOf(rsa_.PubMod) + 7) / 8;
    case TScAsymmetricAlgorithm::aaEC:
      return ec_.Crypto ? ec_.Crypto->Size() : 0;
  }
  RaiseInvalidAlgorithm("TScKey.GetKeySize", algorithm_);
}

// Judged by the presence of the private component: X for DSA, D for RSA, the private key object
// for EC. A key that is not ready counts as not private.
bool TScKey::GetIsPrivate() const {
  TCriticalSectionGuard guard(Lock());
  if (!Ready()) return false;
  switch (algorithm_) {
    case TScAsymmetricAlgorithm::aaDSA:
      return dsa_.X.has_value();
    case TScAsymmetricAlgorithm::aaRSA:
      return rsa_.D.has_value();
    case TScAsymmetricAlgorithm::aaEC:
      return ec_.PrivateKey != nullptr;
  }
  RaiseInvalidAlgorithm("TScKey.GetIsPrivate", algorithm_);
}

// Returns a copy made under the lock, so later changes to the key do not reach it. The copy
// includes the private numbers if the key has them.
TScRSAParameters TScKey::GetRSAParameters() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  return rsa_;
}

TScDSAParameters TScKey::GetDSAParameters() {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  return dsa_;
}

TScECName TScKey::ECName() const {
  TCriticalSectionGuard guard(Lock());
  return ec_.ECName;
}

// The pointer still belongs to the key, and the lock is released on return. It becomes invalid
// once the key's data is freed or replaced, so the caller must not keep it beyond that. The same
// holds for the public point and the private key below.
const TScCustomECCryptography* TScKey::ECCrypto() const {
  TCriticalSectionGuard guard(Lock());
  return ec_.Crypto.get();
}

const TScCustomECPoint* TScKey::ECPublicPoint() const {
  TCriticalSectionGuard guard(Lock());
  return ec_.PublicPoint.get();
}

const TScECPrivateKey* TScKey::ECPrivateKey() const {
  TCriticalSectionGuard guard(Lock());
  return ec_.PrivateKey.get();
}

// Null and repeated registrations are ignored. The list does not own its items, so a dependent has
// to be removed before it is destroyed.
void TScKey::AddDependent(TScKeyDependent* item) {
  if (item == nullptr) return;
  TCriticalSectionGuard guard(Lock());
  if (std::find(dependents_.begin(), dependents_.end(), item) == dependents_.end()) {
    dependents_.push_back(item);
  }
}

void TScKey::RemoveDependent(TScKeyDependent* item) {
  TCriticalSectionGuard guard(Lock());
  dependents_.erase(std::remove(dependents_.begin(), dependents_.end(), item), dependents_.end());
}

void TScKey::SetStorageList(const std::shared_ptr<TScStorageList>& list) {
  {
    TCriticalSectionGuard guard(Lock());
    // Setting the same list again is allowed even with certificates attached; moving to another
    // list is refused while one of the dependents is a certificate. The lock is released before
    // the base class is called.
    if (list != StorageList()) {
      for (TScKeyDependent* d : dependents_) {
        if (d->IsCertificate()) throw EScError(TScErrorCode::seCertStorageCannotBeChanged);
      }
    }
  }
  TScStorageItem::SetStorageList(list);
}

void TScKey::SaveToStorage() {
  TScStorageItem::SaveToStorage();
  // The dependents are notified from a copy and without the lock, so that KeyChanged may add or
  // remove dependents without disturbing this loop. They hear of the change after the save has
  // returned; a save that throws notifies nobody.
  std::vector<TScKeyDependent*> dependents;
  {
    TCriticalSectionGuard guard(Lock());
    dependents = dependents_;
  }
  for (TScKeyDependent* d : dependents) d->KeyChanged(*this);
}

void TScKey::FreeData() {
  TCriticalSectionGuard guard(Lock());
  FreeDataLocked();
}

// The caller must hold the lock. The algorithm and the curve name stay as they are; the numbers
// and the curve objects go.
void TScKey::FreeDataLocked() {
  // TBigInteger and the curve private-key classes wipe themselves.
  dsa_ = TScDSAParameters();
  rsa_ = TScRSAParameters();
  ec_.Crypto.reset();
  ec_.PublicPoint.reset();
  ec_.PrivateKey.reset();
  // The blinding values fit the key they were made for, so they have to go together with its
  // numbers.
  blind_.reset();
  unblind_.reset();
  blindingUses_ = 0;
}

void TScKey::AssignData(const TScStorageItem& source) {
  const auto* src = dynamic_cast<const TScKey*>(&source);
  if (src == nullptr) {
    RaiseScError(TScErrorCode::seInvalidObjectClass,
                 {std::string(kClassName), std::string(source.ClassName())});
  }
  // Without this exit the data would be wiped before being copied from itself, and the same lock
  // would be requested twice in one statement.
  if (src == this) return;
  // Both locks are taken in one step, which avoids a deadlock when two threads assign the same two
  // keys in opposite directions.
  std::scoped_lock guard(Lock(), src->Lock());
  // The key stays not ready until the copy is complete, so an exception from a Clone call leaves
  // it unusable rather than half filled.
  MarkReady(false);
  FreeDataLocked();
  algorithm_ = src->algorithm_;
  switch (algorithm_) {
    case TScAsymmetricAlgorithm::aaDSA:
      dsa_ = src->dsa_;
      break;
    case TScAsymmetricAlgorithm::aaRSA:
      rsa_ = src->rsa_;
      break;
    case TScAsymmetricAlgorithm::aaEC:
      ec_.ECName = src->ec_.ECName;
      // The curve objects have a single owner and are cloned, so the two keys share none of them.
      if (src->ec_.Crypto) ec_.Crypto = src->ec_.Crypto->Clone();
      if (src->ec_.PublicPoint) ec_.PublicPoint = src->ec_.PublicPoint->Clone();
      if (src->ec_.PrivateKey) ec_.PrivateKey = src->ec_.PrivateKey->Clone();
      break;
  }
  // Readiness follows the source: a copy of a key that is not ready is not ready either.
  MarkReady(src->Ready());
}

// Compares the public parts, and the private parts only if both keys have them. A public key
// therefore equals the private key it belongs to.
bool TScKey::IsEqual(TScStorageItem& item) {
  auto* other = dynamic_cast<TScKey*>(&item);
  if (other == nullptr) return false;
  CheckReady();
  other->CheckReady();
  if (other == this) return true;
  std::scoped_lock guard(Lock(), other->Lock());
  if (algorithm_ != other->algorithm_) return false;
  // GetIsPrivate takes the lock that is already held here, so this relies on the lock being
  // re-entrant.
  const bool bothPrivate = GetIsPrivate() && other->GetIsPrivate();
  switch (algorithm_) {
    case TScAsymmetricAlgorithm::aaDSA: {
      const TScDSAParameters& a = dsa_;
      const TScDSAParameters& b = other->dsa_;
      if (!SameNumber(a.G, b.G) || !SameNumber(a.P, b.P) || !SameNumber(a.Q, b.Q) ||
          !SameNumber(a.Y, b.Y))
        return false;
      return !bothPrivate || SameNumber(a.X, b.X);
    }
    case TScAsymmetricAlgorithm::aaRSA: {
      const TScRSAParameters& a = rsa_;
      const TScRSAParameters& b = other->rsa_;
      if (!SameNumber(a.PubExp, b.PubExp) || !SameNumber(a.PubMod, b.PubMod)) return false;
      return !bothPrivate || (SameNumber(a.D, b.D) && SameNumber(a.P, b.P) &&
                              SameNumber(a.Q, b.Q) && SameNumber(a.U, b.U));
    }
    case TScAsymmetricAlgorithm::aaEC: {
      const TScECParameters& a = ec_;
      const TScECParameters& b = other->ec_;
      if (!a.Crypto || !b.Crypto || !a.PublicPoint || !b.PublicPoint) return false;
      if (!a.Crypto->IsEqual(*b.Crypto) || !a.PublicPoint->IsEqual(*b.PublicPoint)) return false;
      if (!bothPrivate) return true;
      // The class names are compared as text before IsEqual is called, so private keys of
      // different classes come out as unequal without being compared.
      return std::string_view(a.PrivateKey->ClassName()) == b.PrivateKey->ClassName() &&
             a.PrivateKey->IsEqual(*b.PrivateKey);
    }
  }
  return false;
}

// ---- Front doors ----

namespace {

// With haNone the data passes through unchanged, so Sign and VerifySign then work on exactly what
// the caller supplied.
TBytes HashOf(const TBytes& data, TScHashAlgorithm hash) {
  if (hash == TScHashAlgorithm::haNone) return data;
  return CipherFactory::CreateHash(hash)->ComputeHash(data);
}

void CheckEncryptionPadding(TScPaddingMode padding) {
  if (padding != TScPaddingMode::pmPKCS1Encryption && padding != TScPaddingMode::pmOAEP &&
      padding != TScPaddingMode::pmNone)
    throw EScError(TScErrorCode::seImproperPaddingMode);
}

}  // namespace

// The hash algorithm is used twice: to compute the digest and, for RSA, as an input to the
// signature routine.
TBytes TScKey::Sign(const TBytes& data, TScHashAlgorithm hash, TScPaddingMode padding,
                    const TScPSSParams* pss) {
  return SignHash(HashOf(data, hash), hash, padding, pss);
}

// Takes a digest that is already computed. The algorithm, padding and PSS parameters reach the RSA
// routine only; DSA and EC keys ignore them. A key without its private part is refused before the
// lock is taken.
TBytes TScKey::SignHash(const TBytes& hash, TScHashAlgorithm alg, TScPaddingMode padding,
                        const TScPSSParams* pss) {
  CheckReady();
  if (!GetIsPrivate()) throw EScError(TScErrorCode::seCannotSignData);
  TCriticalSectionGuard guard(Lock());
  switch (algorithm_) {
    case TScAsymmetricAlgorithm::aaDSA:
      return DSASignHash(hash);
    case TScAsymmetricAlgorithm::aaRSA:
      return RSASignHash(hash, alg, padding, pss);
    case TScAsymmetricAlgorithm::aaEC:
      return ECSignHash(hash);
  }
  throw EScError(TScErrorCode::seCannotSignData);
}

bool TScKey::VerifySign(const TBytes& data, const TBytes& signature, TScHashAlgorithm hash,
                        TScPaddingMode padding, const TScPSSParams* pss) {
  return VerifyHashSign(HashOf(data, hash), signature, hash, padding, pss);
}

// Needs only the public part, so there is no check for a private key as there is in SignHash.
bool TScKey::VerifyHashSign(const TBytes& hash, const TBytes& signature, TScHashAlgorithm alg,
                            TScPaddingMode padding, const TScPSSParams* pss) {
  CheckReady();
  TCriticalSectionGuard guard(Lock());
  switch (algorithm_) {
    case TScAsymmetricAlgorithm::aaDSA:
      return DSAVerifyHash(hash, signature);
    case TScAsymmetricAlgorithm::aaRSA:
      return RSAVerifyHash(hash, signature, alg, padding, pss);
    case TScAsymmetricAlgorithm::aaEC:
      return ECVerifyHash(hash, signature);
  }
  return false;
}

TBytes TScKey::Encrypt(const TBytes& data, TScPaddingMode padding, const TScOAEPParams* oaep) {
  CheckReady();
  if (GetAlgorithm() == TScAsymmetricAlgorithm::aaDSA)
    throw EScError(TScErrorCode::seDSACannotEncrypt);
  if (GetAlgorithm() == TScAsymmetricAlgorithm::aaEC)
    throw EScError(TScErrorCode::seECCannotEncrypt);
  // Signature paddings are refused here, before any data is processed.
  CheckEncryptionPadding(padding);
  TCriticalSectionGuard guard(Lock());
  TBytes block = EncodeEncryptionPadding(data, padding, oaep);
  TBytes result = RSAPublicOperation(block);
  // The block holds the padded plaintext, so it is wiped once the result has been computed.
  WipeBytes(block);
  return result;
}

TSecureBytes TScKey::Decrypt(const TBytes& data, TScPaddingMode padding,
                             const TScOAEPParams* oaep) {
  CheckReady();
  if (GetAlgorithm() == TScAsymmetricAlgorithm::aaDSA)
    throw EScError(TScErrorCode::seDSACannotEncrypt);
  if (GetAlgorithm() == TScAsymmetricAlgorithm::aaEC)
    throw EScError(TScErrorCode::seECCannotEncrypt);
  if (!GetIsPrivate()) throw EScError(TScErrorCode::seCannotDecryptData);
  CheckEncryptionPadding(padding);
  // An RSA ciphertext is exactly as long as the modulus, 256 octets for a 2048-bit key, so any
  // other length is refused before the private operation.
  if (data.size() != static_cast<size_t>(GetKeySize())) {
    RaiseScError(TScErrorCode::seErrorEncryptingData, {std::string(sc_messages::kInvalidLength)});
  }
  TCriticalSectionGuard guard(Lock());
  return DecodeEncryptionPadding(RSAPrivateOperation(data), padding, oaep);
}

// The whole replacement happens under one lock, and the ready flag is set last, once both the
// numbers and the algorithm are in place. The parameters are taken by value and moved in, which
// spares a second copy of the key numbers.
void TScKey::SetRSAParametersInternal(TScRSAParameters params) {
  TCriticalSectionGuard guard(Lock());
  MarkReady(false);
  FreeDataLocked();
  rsa_ = std::move(params);
  algorithm_ = TScAsymmetricAlgorithm::aaRSA;
  MarkReady(true);
}

}  // namespace orvelle
