// Feeds arbitrary octets to the name, general-name and extension decoders
// and renders what they decoded. The first octet picks the target: a Name,
// a list of extensions, or the value of one extension kind. Decoding may
// raise EScError; anything else (a crash, a sanitizer report, another
// exception) is a finding.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/asn_utils.h"
#include "security/x509/certificate_extension.h"
#include "security/x509/decode_limits.h"
#include "security/x509/distinguished_name.h"

namespace {

using namespace orvelle;

constexpr std::string_view kExtensionIds[] = {
    "2.5.29.19",
    "2.5.29.10",
    "2.5.29.15",
    "2.5.29.37",
    "2.5.29.14",
    "2.5.29.35",
    "2.5.29.1",
    "2.5.29.32",
    "2.5.29.33",
    "2.5.29.17",
    "2.5.29.18",
    "2.5.29.9",
    "2.5.29.31",
    "2.5.29.46",
    "1.3.6.1.5.5.7.1.1",
    "1.3.6.1.5.5.7.1.11",
    "2.5.29.20",
    "2.5.29.27",
    "2.5.29.28",
    "2.5.29.21",
    "2.5.29.24",
    "2.5.29.29",
    "1.3.6.1.4.1.11129.2.4.2",
    "2.5.29.30",
};

void Name(std::span<const uint8_t> data) {
  TScDistinguishedName name;
  name.Decode(data, 0, data.size());
  (void)name.GetText();
  (void)name.IndexOf("CN");
  (void)name.IsEqual(&name);
  if (name.GetCount() > 0) (void)name.Encode();
}

void ExtensionList(std::span<const uint8_t> data) {
  TScASN1Compiler compiler;
  compiler.SetMaxElements(kX509MaxElements);
  if (!compiler.Decode(TScASN1Description::asn1_EXTENSIONS_DESC, data)) return;
  TScExtensions list;
  TScASNUtils::DecodeExtensions(list, compiler.GetFirstLexem());
  for (int i = 0; i < list.Count(); ++i) (void)list.GetExtension(i)->GetValueAsText();
}

void OneExtension(std::string_view oid, std::span<const uint8_t> data) {
  auto extension = TScASNUtils::CreateExtension(oid, TBytes(data.begin(), data.end()), false);
  (void)extension->GetValueAsText();
  (void)extension->Clone();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  std::span<const uint8_t> rest(data + 1, size - 1);
  try {
    if (pick == 0) {
      Name(rest);
    } else if (pick == 1) {
      ExtensionList(rest);
    } else {
      OneExtension(kExtensionIds[pick % std::size(kExtensionIds)], rest);
    }
  } catch (const EScError&) {
  }
  return 0;
}
