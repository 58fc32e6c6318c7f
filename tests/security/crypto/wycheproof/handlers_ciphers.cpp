// Symmetric cipher files: AES-GCM and ChaCha20-Poly1305 through the
// authenticated mode, AES-CBC-PKCS5 through the CBC mode with the padding
// done here. Every case runs on the portable code and, where the CPU has
// them, on the AES-NI / carry-less multiply paths; both must agree.

#include <functional>
#include <memory>
#include <string>

#include "security/crypto/cipher/aes.h"
#include "security/crypto/cipher/chacha20.h"
#include "security/crypto/cpu_features.h"
#include "security/runtime/exceptions.h"
#include "wycheproof/wycheproof.h"

namespace orvelle::wycheproof {

namespace {

using TCipherMaker = std::function<std::unique_ptr<TSymmetricAlgorithm>()>;

bool HasAesAndClmul() {
  return HasAesNi() && HasPclmul();
}

// Encrypts msg and compares ciphertext and tag, then decrypts the expected
// ciphertext with the expected tag and compares the message.
TVerdict RunAead(const TCipherMaker& make, const json& test) {
  const TBytes key = HexField(test, "key");
  const TBytes iv = HexField(test, "iv");
  const TBytes aad = HexField(test, "aad");
  const TBytes msg = HexField(test, "msg");
  const TBytes ct = HexField(test, "ct");
  const TBytes tag = HexField(test, "tag");
  return OnEveryPath(HasAesAndClmul, [&] {
    auto cipher = make();
    cipher->SetMode(TCipherMode::cmGCM);
    cipher->SetKey(key);
    // SetIVCore, since SetIV ignores an empty IV.
    cipher->SetIVCore(std::span<const uint8_t>(iv));
    cipher->SetAuthData(aad);
    TBytes data = msg;
    cipher->EncryptBuffer(data, 0, data.size(), data, 0);
    if (data != ct || cipher->GetTag() != tag) return TVerdict::Invalid;

    cipher->SetIVCore(std::span<const uint8_t>(iv));
    cipher->SetAuthData(aad);
    cipher->SetTag(tag);
    data = ct;
    cipher->DecryptBuffer(data, 0, data.size(), data, 0);
    return Verdict(data == msg);
  });
}

void AddAead(WycheproofRegistry& registry, const char* algorithm, TCipherMaker make) {
  THandler h;
  h.algorithm = algorithm;
  h.schema = "aead_test_schema_v1.json";
  h.forGroup = [make](const json& group) -> TCaseRunner {
    // The frame's tags are always 16 bytes.
    const int tag_bits = group.at("tagSize").get<int>();
    if (tag_bits != 128) throw NotSupported("tag size " + std::to_string(tag_bits));
    return [make](const json& test) { return RunAead(make, test); };
  };
  registry.Add(std::move(h));
}

TVerdict RunCbcPkcs5(const json& test) {
  const TBytes key = HexField(test, "key");
  const TBytes iv = HexField(test, "iv");
  const TBytes msg = HexField(test, "msg");
  const TBytes ct = HexField(test, "ct");
  return OnEveryPath(HasAesAndClmul, [&] {
    TCipher_Rijndael aes;
    aes.SetMode(TCipherMode::cmCBC);
    aes.SetKey(key);
    aes.SetIV(iv);
    TBytes data = msg;
    const size_t pad = 16 - msg.size() % 16;
    data.insert(data.end(), pad, uint8_t(pad));
    aes.EncryptBuffer(data, 0, data.size(), data, 0);
    if (data != ct) return TVerdict::Invalid;

    if (ct.empty() || ct.size() % 16 != 0) return TVerdict::Invalid;
    aes.SetIV(iv);
    data = ct;
    aes.DecryptBuffer(data, 0, data.size(), data, 0);
    const uint8_t last = data.back();
    if (last == 0 || last > 16) return TVerdict::Invalid;
    for (size_t i = data.size() - last; i < data.size(); ++i) {
      if (data[i] != last) return TVerdict::Invalid;
    }
    data.resize(data.size() - last);
    return Verdict(data == msg);
  });
}

}  // namespace

void RegisterHandlers_ciphers(WycheproofRegistry& registry) {
  AddAead(registry, "AES-GCM", [] { return std::make_unique<TCipher_Rijndael>(); });
  AddAead(registry, "CHACHA20-POLY1305",
          [] { return std::make_unique<TCipher_Chacha20Poly1305>(); });

  THandler cbc;
  cbc.algorithm = "AES-CBC-PKCS5";
  cbc.schema = "ind_cpa_test_schema_v1.json";
  cbc.forGroup = [](const json& group) -> TCaseRunner {
    const int iv_bits = group.at("ivSize").get<int>();
    if (iv_bits != 128) throw NotSupported("IV size " + std::to_string(iv_bits));
    return [](const json& test) { return RunCbcPkcs5(test); };
  };
  registry.Add(std::move(cbc));
}

}  // namespace orvelle::wycheproof
