// Feeds arbitrary octets to the DER decoder and reads every value of what
// it decoded. The first octet picks the schema, so one corpus reaches the
// certificate, name, extension, CRL and key schemas alike. Decoding may fail
// or raise EScError; anything else (a crash, a sanitizer report, another
// exception) is a finding.

#include <cstddef>
#include <cstdint>
#include <span>

#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_compiler.h"

namespace {

using orvelle::TScASN1Description;

constexpr TScASN1Description kSchemas[] = {
    TScASN1Description::asn1_CERTIFICATE_DESC,
    TScASN1Description::asn1_CERTIFICATE_DESC,  // twice: the schema that matters most
    TScASN1Description::asn1_PARTIAL_CERTIFICATE_LIST_DESC,
    TScASN1Description::asn1_CERTIFICATE_LIST_DESC,
    TScASN1Description::asn1_EC_SIGN_DESC,
    TScASN1Description::asn1_EC_DOMAIN_PARAMS_DESC,
    TScASN1Description::asn1_EC_PRIVATE_KEY_DESC,
    TScASN1Description::asn1_PKCS8_KEY_DESC,
    TScASN1Description::asn1_RSASSA_PSS_PARAMS_DESC,
    TScASN1Description::asn1_ALTERNATIVE_NAME_EXTENSION_DESC,
    TScASN1Description::asn1_CERTIFICATE_POLICIES_EXTENSION_DESC,
    TScASN1Description::asn1_CRL_DISTRIBUTION_POINTS_EXTENSION_DESC,
    TScASN1Description::asn1_CRL_ISSUING_DISTRIBUTION_POINT_EXTENSION_DESC,
    TScASN1Description::asn1_AUTHORITY_KEY_ID_EXTENSION_DESC,
    TScASN1Description::asn1_AUTHORITY_INFO_ACCESS_EXTENSION_DESC,
    TScASN1Description::asn1_ATTR_AND_VALUE_DESC,
};

void ReadAll(orvelle::TScLexemInfo& e) {
  if (!e.GetIsEmpty()) {
    try {
      (void)e.GetAsString();
      (void)e.GetEncodedData();
      (void)e.GetAsBytes();
      switch (e.GetDataType()) {
        case orvelle::TScASN1DataType::dtInteger:
          (void)e.GetAsUnsignedInteger();
          break;
        case orvelle::TScASN1DataType::dtUTCTime:
        case orvelle::TScASN1DataType::dtGeneralizedTime:
          (void)e.GetAsUtcDateTime();
          break;
        default:
          break;
      }
    } catch (const orvelle::EScError&) {
    }
  }
  if (auto* c = e.AsComplex()) {
    for (auto& child : c->Children) ReadAll(*child);
  }
  if (auto* a = e.AsArray()) {
    for (auto& item : a->Items) ReadAll(*item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TScASN1Description schema = kSchemas[data[0] % std::size(kSchemas)];
  std::span<const uint8_t> der(data + 1, size - 1);
  orvelle::TScASN1Compiler compiler;
  try {
    compiler.Decode(schema, der);
  } catch (const orvelle::EScError&) {
    return 0;
  }
  if (compiler.Root() != nullptr) ReadAll(*compiler.Root());
  return 0;
}
