// HKDF files: Extract then Expand to the case's size must give the case's
// output; a size beyond 255 blocks must be refused.

#include <string>

#include "security/crypto/hash/sha1.h"
#include "security/crypto/hash/sha2.h"
#include "security/crypto/mac/hkdf.h"
#include "wycheproof/wycheproof.h"

namespace orvelle::wycheproof {

// Registers one handler for each pair of schema name and hash, 2 x 5 = 10 in all; the registry
// refuses a pair that is added twice.
void RegisterHandlers_hkdf(WycheproofRegistry& registry) {
  struct Algorithm {
    const char* name;
    THashAlgorithmClass hash;
  };
  const Algorithm algorithms[] = {
      {"HKDF-SHA-1", THash_SHA1::Class()},       {"HKDF-SHA-224", THash_SHA2_224::Class()},
      {"HKDF-SHA-256", THash_SHA2_256::Class()}, {"HKDF-SHA-384", THash_SHA2_384::Class()},
      {"HKDF-SHA-512", THash_SHA2_512::Class()},
  };
  for (const char* schema : {"hkdf_test_schema_v1.json", "hkdf_test_schema.json"}) {
    for (const auto& a : algorithms) {
      THandler h;
      h.algorithm = a.name;
      h.schema = schema;
      // Copied out of the table because the lambdas run after this function has returned and its
      // local array is gone; they must capture the value, not a reference to a.
      const THashAlgorithmClass hash = a.hash;
      h.forGroup = [hash](const json&) -> TCaseRunner {
        return [hash](const json& test) {
          const TBytes ikm = HexField(test, "ikm");
          const TBytes salt = HexField(test, "salt");
          const TBytes info = HexField(test, "info");
          const TBytes okm = HexField(test, "okm");
          const size_t size = test.at("size").get<size_t>();
          const TSecureBytes prk = HkdfExtract(hash, salt, ikm);
          // No size is checked here: the refusal has to come from HkdfExpand as a library
          // exception, which RunFile counts as the verdict invalid. With SHA-1's 20-byte blocks
          // the limit is 255 * 20 = 5100 bytes.
          const TSecureBytes out = HkdfExpand(hash, prk, info, size);
          return Verdict(TBytes(out.begin(), out.end()) == okm);
        };
      };
      registry.Add(std::move(h));
    }
  }
}

}  // namespace orvelle::wycheproof
