// X25519 key agreement and Ed25519 verification files.
//
// XDH: the shared secret computed from the case's private and public values
// must equal "shared". Low-order public points give the all-zero secret,
// which the primitive returns as it is (the TLS layer refuses it); those
// cases are "acceptable" in the files.
//
// EDDSA: the group's raw public key ("pk") and each case's message and
// signature go to Ed25519Verify.

#include <algorithm>
#include <string>

#include "security/crypto/curve25519/ed25519.h"
#include "security/crypto/curve25519/x25519.h"
#include "wycheproof/wycheproof.h"

namespace orvelle::wycheproof {

namespace {

// False when the field is not exactly 32 bytes.
bool Field32(const json& obj, const char* name, TCurve25519Bytes& out) {
  const TBytes bytes = HexField(obj, name);
  if (bytes.size() != out.size()) return false;
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return true;
}

}  // namespace

void RegisterHandlers_curve25519(WycheproofRegistry& registry) {
  THandler xdh;
  xdh.algorithm = "XDH";
  xdh.schema = "xdh_comp_schema_v1.json";
  xdh.forGroup = [](const json& group) -> TCaseRunner {
    const std::string curve = group.at("curve").get<std::string>();
    if (curve != "curve25519") throw NotSupported("curve " + curve);
    return [](const json& test) {
      TCurve25519Bytes priv, pub;
      if (!Field32(test, "private", priv) || !Field32(test, "public", pub)) {
        return TVerdict::Invalid;
      }
      const TCurve25519Bytes shared = X25519(priv, pub);
      return Verdict(TBytes(shared.begin(), shared.end()) == HexField(test, "shared"));
    };
  };
  registry.Add(std::move(xdh));

  THandler eddsa;
  eddsa.algorithm = "EDDSA";
  eddsa.schema = "eddsa_verify_schema_v1.json";
  eddsa.forGroup = [](const json& group) -> TCaseRunner {
    const json& key = group.at("publicKey");
    const std::string curve = key.at("curve").get<std::string>();
    if (curve != "edwards25519") throw NotSupported("curve " + curve);
    TCurve25519Bytes pub;
    const bool usable = Field32(key, "pk", pub);
    return [usable, pub](const json& test) {
      if (!usable) return TVerdict::Invalid;
      return Verdict(Ed25519Verify(HexField(test, "msg"), HexField(test, "sig"), pub));
    };
  };
  registry.Add(std::move(eddsa));
}

}  // namespace orvelle::wycheproof
