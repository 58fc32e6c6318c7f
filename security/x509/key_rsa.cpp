// The RSA numbers of a key: the public operation and the CRT private
// operation with blinding.

#include "security/runtime/exceptions.h"
#include "security/x509/key.h"
#include "security/x509/key_internal.h"
#include "security/x509/rsa_encoding.h"

namespace orvelle {

namespace {

TSecureBytes ToSecure(TBytes bytes) {
  TSecureBytes out(bytes.begin(), bytes.end());
  WipeBytes(bytes);
  return out;
}

// Uses of one blinding pair before a fresh one is drawn.
constexpr int kBlindingUses = 32;

void CheckSignaturePadding(TScPaddingMode padding) {
  if (padding != TScPaddingMode::pmPKCS1Signature && padding != TScPaddingMode::pmPSS)
    throw EScError(TScErrorCode::seImproperPaddingMode);
}

}  // namespace

TBytes TScKey::RSASignHash(const TBytes& hash, TScHashAlgorithm alg, TScPaddingMode padding,
                           const TScPSSParams* pss) {
  TCriticalSectionGuard guard(Lock());
  CheckSignaturePadding(padding);
  TBytes block = EncodeSignaturePadding(hash, alg, padding, pss);
  const TSecureBytes signature = RSAPrivateOperation(block);
  WipeBytes(block);
  TBytes result(signature.begin(), signature.end());
  if (!RSAVerifyHash(hash, result, alg, padding, pss))
    throw EScError(TScErrorCode::seErrorSigningData);
  return result;
}

bool TScKey::RSAVerifyHash(const TBytes& hash, const TBytes& signature, TScHashAlgorithm alg,
                           TScPaddingMode padding, const TScPSSParams* pss) {
  TCriticalSectionGuard guard(Lock());
  CheckSignaturePadding(padding);
  if (!rsa_.PubMod || !rsa_.PubExp) throw EScError(TScErrorCode::seKeyNotReady);
  // One signature, one encoding: a value at or above the modulus, or longer
  // than it, would give a second valid signature for the same message.
  // Shorter values (peers drop leading zeros) stay accepted.
  const size_t k = static_cast<size_t>((rsa_.PubMod->BitCount() + 7) / 8);
  if (signature.size() > k) return false;
  if (!TBigInteger::CreateFromBytes(signature).LessThan(*rsa_.PubMod)) return false;
  try {
    return VerifySignaturePadding(hash, RSAPublicOperation(signature), alg, padding, pss);
  } catch (const EScError&) {
    return false;
  }
}

TBytes TScKey::EncodeSignaturePadding(const TBytes& hash, TScHashAlgorithm alg,
                                      TScPaddingMode padding, const TScPSSParams* pss) {
  TCriticalSectionGuard guard(Lock());
  if (!rsa_.PubMod) throw EScError(TScErrorCode::seKeyNotReady);
  const int32_t bits = rsa_.PubMod->BitCount();
  const size_t k = static_cast<size_t>((bits + 7) / 8);
  if (padding == TScPaddingMode::pmPSS) {
    const TScPSSParams& p = pss != nullptr ? *pss : pssParams_;
    return EncodeEMSAPSS(hash, alg, p.MaskGenHashAlgorithm, p.SaltLength, bits, k);
  }
  CheckSignaturePadding(padding);
  return EncodeEMSAPKCS1(hash, alg, k);
}

bool TScKey::VerifySignaturePadding(const TBytes& hash, const TBytes& block, TScHashAlgorithm alg,
                                    TScPaddingMode padding, const TScPSSParams* pss) {
  TCriticalSectionGuard guard(Lock());
  if (!rsa_.PubMod) throw EScError(TScErrorCode::seKeyNotReady);
  if (padding == TScPaddingMode::pmPSS) {
    const TScPSSParams& p = pss != nullptr ? *pss : pssParams_;
    return VerifyEMSAPSS(hash, block, alg, p.MaskGenHashAlgorithm, p.SaltLength,
                         rsa_.PubMod->BitCount());
  }
  CheckSignaturePadding(padding);
  return VerifyEMSAPKCS1(hash, block, alg);
}

TBytes TScKey::EncodeEncryptionPadding(const TBytes& message, TScPaddingMode padding,
                                       const TScOAEPParams* oaep) {
  TCriticalSectionGuard guard(Lock());
  if (!rsa_.PubMod) throw EScError(TScErrorCode::seKeyNotReady);
  const size_t k = static_cast<size_t>((rsa_.PubMod->BitCount() + 7) / 8);
  switch (padding) {
    case TScPaddingMode::pmPKCS1Encryption:
      return EncodeEMEPKCS1(message, k);
    case TScPaddingMode::pmOAEP: {
      const TScOAEPParams& p = oaep != nullptr ? *oaep : oaepParams_;
      return EncodeEMEOAEP(message, p.HashAlgorithm, p.MaskGenHashAlgorithm, p.GetLabelHash(), k);
    }
    case TScPaddingMode::pmNone:
      if (message.size() != k) {
        RaiseScError(TScErrorCode::seErrorEncryptingData,
                     {std::string(sc_messages::kInvalidLength)});
      }
      return message;
    default:
      throw EScError(TScErrorCode::seImproperPaddingMode);
  }
}

TSecureBytes TScKey::DecodeEncryptionPadding(const TSecureBytes& block, TScPaddingMode padding,
                                             const TScOAEPParams* oaep) {
  switch (padding) {
    case TScPaddingMode::pmPKCS1Encryption:
      return DecodeEMEPKCS1(block);
    case TScPaddingMode::pmOAEP: {
      const TScOAEPParams& p = oaep != nullptr ? *oaep : oaepParams_;
      return DecodeEMEOAEP(block, p.HashAlgorithm, p.MaskGenHashAlgorithm, p.GetLabelHash());
    }
    case TScPaddingMode::pmNone:
      return block;
    default:
      throw EScError(TScErrorCode::seImproperPaddingMode);
  }
}

TBytes TScKey::RSAPublicOperation(const TBytes& input) {
  TCriticalSectionGuard guard(Lock());
  if (!rsa_.PubMod || !rsa_.PubExp || rsa_.PubMod->IsZero())
    throw EScError(TScErrorCode::seKeyNotReady);
  const int32_t k = (rsa_.PubMod->BitCount() + 7) / 8;
  const TBigInteger s = TBigInteger::CreateFromBytes(input);
  return s.ModPow(*rsa_.PubExp, *rsa_.PubMod).GetBytesPadded(k);
}

TSecureBytes TScKey::RSAPrivateOperation(const TBytes& input) {
  TCriticalSectionGuard guard(Lock());
  if (!rsa_.PubMod || !rsa_.PubExp || !rsa_.D) throw EScError(TScErrorCode::seCannotDecryptData);
  const TBigInteger& n = *rsa_.PubMod;
  const int32_t k = (n.BitCount() + 7) / 8;
  const TBigInteger c = TBigInteger::CreateFromBytes(input);
  // A value at or above the modulus is no RSA representative.
  if (!c.LessThan(n)) throw EScError(TScErrorCode::seIPCorruptData);
  n.PrepareBarrett();

  // Blinding: the exponentiation sees c * r^e for a secret random r, so
  // its timing cannot be tied to the input; r^-1 takes the factor out.
  // The pair is squared after each use (r becomes r^2) and drawn afresh
  // every kBlindingUses uses.
  if (!blind_ || !unblind_ || blindingUses_ >= kBlindingUses) {
    TBigInteger r;
    for (int attempt = 0;; ++attempt) {
      r = RandomBelow(n, nullptr);
      try {
        unblind_ = r.ModInverse(n);
        break;
      } catch (const EScError&) {
        // r shares a factor with n: practically never; draw again.
        if (attempt >= 10) throw;
      }
    }
    blind_ = r.ModPow(*rsa_.PubExp, n);
    blindingUses_ = 0;
  } else {
    blind_ = blind_->MultiplyMod(*blind_, n);
    unblind_ = unblind_->MultiplyMod(*unblind_, n);
  }
  ++blindingUses_;
  const TBigInteger blinded = c.MultiplyMod(*blind_, n);

  TBigInteger m;
  if (rsa_.P && rsa_.Q && rsa_.DP && rsa_.DQ && rsa_.U) {
    const TBigInteger& p = *rsa_.P;
    const TBigInteger& q = *rsa_.Q;
    TBigInteger m1;
    TBigInteger m2;
    TBigInteger::ModPowPair(blinded.Mod(p), *rsa_.DP, p, blinded.Mod(q), *rsa_.DQ, q, m1, m2);
    // h = U (m1 - m2) mod P; adding P first keeps the difference positive.
    const TBigInteger h = rsa_.U->Multiply(m1.Add(p).Subtract(m2.Mod(p))).Mod(p);
    m = m2.Add(h.Multiply(q));
  } else {
    m = blinded.ModPow(*rsa_.D, n);
  }
  m = m.MultiplyMod(*unblind_, n);
  return ToSecure(m.GetBytesPadded(k));
}

}  // namespace orvelle
