// Public-key files through TScKey: every key comes from the file's DER
// (publicKeyDer, a SubjectPublicKeyInfo, or privateKeyPkcs8) and every
// verdict from the key's front doors.
//
//   RSASSA-PKCS1-v1_5 and RSASSA-PSS signatures (VerifySign, with per-call
//   PSS parameters from sha, mgfSha and sLen);
//   RSAES-PKCS1-v1_5 and RSAES-OAEP decryption (Decrypt; OAEP cases with a
//   label go through the key's private operation and the OAEP decoding with
//   that label's hash, since a key's own parameters carry the empty label);
//   DSA with DER and with P1363 (r || s) signatures;
//   ECDSA with DER and P1363 signatures, and EdDSA (Ed25519).
//
// The v0 file layout (keyDer instead of publicKeyDer) is served as well.
// Hashes the system does not have (SHA-3, SHA-512/t) and keys the decoders
// do not accept (id-RSASSA-PSS keys, curves outside the curve table) skip
// the file with the reason.

#include <memory>
#include <string>

#include "security/crypto/ec/ecdsa_signature.h"
#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/exceptions.h"
#include "security/x509/key.h"
#include "security/x509/rsa_encoding.h"
#include "security/x509/support/key_test_support.h"
#include "wycheproof/wycheproof.h"

namespace orvelle::wycheproof {

namespace {

using H = TScHashAlgorithm;
using P = TScPaddingMode;

H HashByName(const std::string& name) {
  if (name == "SHA-1") return H::haSHA1;
  if (name == "SHA-224") return H::haSHA2_224;
  if (name == "SHA-256") return H::haSHA2_256;
  if (name == "SHA-384") return H::haSHA2_384;
  if (name == "SHA-512") return H::haSHA2_512;
  throw NotSupported("hash " + name);
}

// The group's public key, from its SubjectPublicKeyInfo.
std::shared_ptr<TScKey> PublicKey(const json& group) {
  const char* field = group.contains("publicKeyDer") ? "publicKeyDer" : "keyDer";
  try {
    return key_test::LoadSubjectPublicKeyInfo(HexField(group, field));
  } catch (const Exception& e) {
    throw NotSupported(std::string("public key not accepted: ") + e.what());
  } catch (const std::runtime_error& e) {
    throw NotSupported(std::string("public key not accepted: ") + e.what());
  }
}

std::shared_ptr<TScKey> PrivateKey(const json& group) {
  auto key = std::make_shared<TScKey>();
  try {
    key->LoadFromBytes(HexField(group, "privateKeyPkcs8"), TScKeyImportFormat::kfPKCS8,
                       TScAsymmetricAlgorithm::aaRSA, false);
  } catch (const Exception& e) {
    throw NotSupported(std::string("private key not accepted: ") + e.what());
  }
  return key;
}

void RequireMgf1(const json& group) {
  if (group.value("mgf", std::string("MGF1")) != "MGF1")
    throw NotSupported("mask generation " + group.value("mgf", std::string()));
}

TCaseRunner RsaPkcs1Verify(const json& group) {
  const H hash = HashByName(group.at("sha").get<std::string>());
  auto key = PublicKey(group);
  return [key, hash](const json& test) {
    return Verdict(
        key->VerifySign(HexField(test, "msg"), HexField(test, "sig"), hash, P::pmPKCS1Signature));
  };
}

TCaseRunner RsaPssVerify(const json& group) {
  RequireMgf1(group);
  const H hash = HashByName(group.at("sha").get<std::string>());
  auto pss = std::make_shared<TScPSSParams>();
  pss->HashAlgorithm = hash;
  pss->MaskGenHashAlgorithm = HashByName(group.at("mgfSha").get<std::string>());
  pss->SaltLength = group.at("sLen").get<int32_t>();
  auto key = PublicKey(group);
  return [key, hash, pss](const json& test) {
    return Verdict(
        key->VerifySign(HexField(test, "msg"), HexField(test, "sig"), hash, P::pmPSS, pss.get()));
  };
}

TCaseRunner RsaPkcs1Decrypt(const json& group) {
  auto key = PrivateKey(group);
  return [key](const json& test) {
    const TSecureBytes plain = key->Decrypt(HexField(test, "ct"), P::pmPKCS1Encryption);
    return Verdict(TBytes(plain.begin(), plain.end()) == HexField(test, "msg"));
  };
}

TCaseRunner RsaOaepDecrypt(const json& group) {
  RequireMgf1(group);
  auto oaep = std::make_shared<TScOAEPParams>();
  oaep->HashAlgorithm = HashByName(group.at("sha").get<std::string>());
  oaep->MaskGenHashAlgorithm = HashByName(group.at("mgfSha").get<std::string>());
  auto key = PrivateKey(group);
  return [key, oaep](const json& test) {
    const TBytes ct = HexField(test, "ct");
    const TBytes label = HexField(test, "label");
    TSecureBytes plain;
    if (label.empty()) {
      plain = key->Decrypt(ct, P::pmOAEP, oaep.get());
    } else {
      if (ct.size() != static_cast<size_t>(key->GetKeySize())) return TVerdict::Invalid;
      const TBytes labelHash = CipherFactory::CreateHash(oaep->HashAlgorithm)->ComputeHash(label);
      plain = DecodeEMEOAEP(key->RSAPrivateOperation(ct), oaep->HashAlgorithm,
                            oaep->MaskGenHashAlgorithm, labelHash);
    }
    return Verdict(TBytes(plain.begin(), plain.end()) == HexField(test, "msg"));
  };
}

// Q's length in bytes, the width of each half of a plain DSA signature.
int32_t DsaQLength(TScKey& key) {
  return (key.GetDSAParameters().Q->BitCount() + 7) / 8;
}

TCaseRunner DsaVerify(const json& group, bool p1363) {
  const H hash = HashByName(group.at("sha").get<std::string>());
  auto key = PublicKey(group);
  const int32_t qLength = DsaQLength(*key);
  return [key, hash, qLength, p1363](const json& test) {
    const TBytes sig = HexField(test, "sig");
    TBytes plain;
    if (p1363) {
      if (sig.size() != static_cast<size_t>(2 * qLength)) return TVerdict::Invalid;
      plain = sig;
    } else {
      auto decoded = TScKey::DSASignatureFromDER(sig, qLength);
      if (!decoded) return TVerdict::Invalid;
      plain = *decoded;
    }
    return Verdict(key->VerifySign(HexField(test, "msg"), plain, hash, P::pmNone));
  };
}

TCaseRunner EcdsaVerify(const json& group, bool p1363) {
  const H hash = HashByName(group.at("sha").get<std::string>());
  auto key = PublicKey(group);
  // P1363 halves are as long as the group order.
  const auto* curve = dynamic_cast<const TScECCryptographyBI*>(key->ECCrypto());
  if (curve == nullptr) throw NotSupported("not a Weierstrass curve key");
  const auto half = static_cast<size_t>((curve->N.BitCount() + 7) / 8);
  return [key, hash, half, p1363](const json& test) {
    TBytes sig = HexField(test, "sig");
    if (p1363) {
      if (sig.size() != 2 * half) return TVerdict::Invalid;
      sig = EncodeDSSSignature(TBigInteger::CreateFromBytes(sig.data(), half),
                               TBigInteger::CreateFromBytes(sig.data() + half, half));
    }
    return Verdict(key->VerifySign(HexField(test, "msg"), sig, hash, P::pmNone));
  };
}

TCaseRunner EddsaVerify(const json& group) {
  auto key = PublicKey(group);
  return [key](const json& test) {
    return Verdict(
        key->VerifySign(HexField(test, "msg"), HexField(test, "sig"), H::haNone, P::pmNone));
  };
}

void Add(WycheproofRegistry& registry, const char* algorithm, const char* schema,
         std::function<TCaseRunner(const json&)> forGroup) {
  THandler h;
  h.algorithm = algorithm;
  h.schema = schema;
  h.forGroup = std::move(forGroup);
  registry.Add(std::move(h));
}

}  // namespace

void RegisterHandlers_keys(WycheproofRegistry& registry) {
  for (const char* schema :
       {"rsassa_pkcs1_verify_schema_v1.json", "rsassa_pkcs1_verify_schema.json"}) {
    Add(registry, "RSASSA-PKCS1-v1_5", schema, RsaPkcs1Verify);
  }
  for (const char* schema : {"rsassa_pss_verify_schema_v1.json", "rsassa_pss_verify_schema.json"}) {
    Add(registry, "RSASSA-PSS", schema, RsaPssVerify);
  }
  Add(registry, "RSASSA-PSS", "rsassa_pss_with_parameters_verify_schema_v1.json",
      [](const json&) -> TCaseRunner {
        throw NotSupported("id-RSASSA-PSS keys: the key decoders take RSA keys as rsaEncryption");
      });
  for (const char* schema :
       {"rsaes_pkcs1_decrypt_schema_v1.json", "rsaes_pkcs1_decrypt_schema.json"}) {
    Add(registry, "RSAES-PKCS1-v1_5", schema, RsaPkcs1Decrypt);
  }
  for (const char* schema :
       {"rsaes_oaep_decrypt_schema_v1.json", "rsaes_oaep_decrypt_schema.json"}) {
    Add(registry, "RSAES-OAEP", schema, RsaOaepDecrypt);
  }
  for (const char* schema : {"dsa_verify_schema_v1.json", "dsa_verify_schema.json"}) {
    Add(registry, "DSA", schema, [](const json& g) { return DsaVerify(g, false); });
  }
  for (const char* schema : {"dsa_p1363_verify_schema_v1.json", "dsa_p1363_verify_schema.json"}) {
    Add(registry, "DSA", schema, [](const json& g) { return DsaVerify(g, true); });
  }
  for (const char* schema : {"ecdsa_verify_schema_v1.json", "ecdsa_verify_schema.json"}) {
    Add(registry, "ECDSA", schema, [](const json& g) { return EcdsaVerify(g, false); });
  }
  for (const char* schema :
       {"ecdsa_p1363_verify_schema_v1.json", "ecdsa_p1363_verify_schema.json"}) {
    Add(registry, "ECDSA", schema, [](const json& g) { return EcdsaVerify(g, true); });
  }
  for (const char* schema : {"eddsa_verify_schema_v1.json", "eddsa_verify_schema.json"}) {
    Add(registry, "EDDSA", schema, EddsaVerify);
  }
}

}  // namespace orvelle::wycheproof
