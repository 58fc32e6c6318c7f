// HMAC files: the computed MAC, cut to the group's tag size, must equal the
// case's tag.

#include <string>

#include "security/crypto/hash/sha1.h"
#include "security/crypto/hash/sha2.h"
#include "security/crypto/mac/hmac.h"
#include "wycheproof/wycheproof.h"

namespace orvelle::wycheproof {

// Works in two stages: forGroup reads and checks the tag size once per group, and the runner it
// returns applies that size to each case.
void RegisterHandlers_hmac(WycheproofRegistry& registry) {
  struct Algorithm {
    const char* name;
    THashAlgorithmClass hash;
  };
  const Algorithm algorithms[] = {
      {"HMACSHA1", THash_SHA1::Class()},       {"HMACSHA224", THash_SHA2_224::Class()},
      {"HMACSHA256", THash_SHA2_256::Class()}, {"HMACSHA384", THash_SHA2_384::Class()},
      {"HMACSHA512", THash_SHA2_512::Class()},
  };
  // Older releases of the vectors name the schema without a version.
  for (const char* schema : {"mac_test_schema_v1.json", "mac_test_schema.json"}) {
    for (const auto& a : algorithms) {
      THandler h;
      h.algorithm = a.name;
      h.schema = schema;
      const THashAlgorithmClass hash = a.hash;
      h.forGroup = [hash](const json& group) -> TCaseRunner {
        const int tag_bits = group.at("tagSize").get<int>();
        // ClassHashSize is in bytes, hence the factor 8: for HMACSHA256 a size of 128 bits passes,
        // while 130 and 264 do not. Throwing NotSupported makes RunFile skip the whole file, not
        // just this group.
        if (tag_bits % 8 != 0 || tag_bits <= 0 || tag_bits > 8 * hash->ClassHashSize) {
          throw NotSupported("tag size " + std::to_string(tag_bits) + " bits");
        }
        const size_t tag_bytes = static_cast<size_t>(tag_bits / 8);
        return [hash, tag_bytes](const json& test) {
          const TBytes key = HexField(test, "key");
          const TBytes msg = HexField(test, "msg");
          const TBytes tag = HexField(test, "tag");
          THMAC mac(hash, key);
          TBytes computed = mac.ComputeHash(msg);
          // Keeps the leading bytes, so a 128-bit tag is compared with the first 16. The range
          // check above ensures that resize only shortens and never pads with zeros.
          computed.resize(tag_bytes);
          return Verdict(tag == computed);
        };
      };
      registry.Add(std::move(h));
    }
  }
}

}  // namespace orvelle::wycheproof
