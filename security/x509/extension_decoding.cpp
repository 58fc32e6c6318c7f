/*
 * Decodes an extension's octets into an element tree and reads single elements out of it.
 * DecodeExtensionValue comes first; the other functions take lexems of the decoded tree, and a
 * null or empty one gives an empty result or changes nothing.
 */
#include "security/x509/extension_decoding.h"

#include "security/x509/decode_limits.h"
#include "security/x509/distinguished_name.h"

namespace orvelle::x509_detail {

void DecodeExtensionValue(TScASN1Compiler& compiler, TScASN1Description description,
                          const TBytes& value) {
  compiler.SetMaxElements(kX509MaxElements);
  compiler.SetReading(TScDERReading::drExact);
  bool ok = false;
  // The result leaves the lambda through ok, because a decode can fail in two ways: by returning
  // false or by throwing an EScError.
  AsExtensionError([&] { ok = compiler.Decode(description, value); });
  if (!ok) throw EScError(TScErrorCode::seWrongExtensionData);
}

std::string TextOf(TScLexemInfo* e) {
  if (e == nullptr || e->GetIsEmpty()) return {};
  return e->GetAsString();
}

std::string OIdTextOf(TScLexemInfo* e) {
  if (e == nullptr || e->GetIsEmpty()) return {};
  return e->GetAsOIdText();
}

TBytes OctetsOf(TScLexemInfo* e) {
  if (e == nullptr || e->GetIsEmpty()) return {};
  return e->GetAsBytes();
}

TScCRLReasons ReasonsOf(TScLexemInfo* bits) {
  const TBytes octets = OctetsOf(bits);
  TScCRLReasons reasons;
  if (!octets.empty()) {
    // Bit 0 (80 hex) is unassigned in RFC 5280 and ignored.
    for (unsigned i = 0; i < 7; ++i) {
      // Bit i + 1 of the string is reason ordinal i: a first octet of 0x60 gives ordinals 0 and 1,
      // and 0x01 gives ordinal 6.
      if (octets[0] & (0x40u >> i)) reasons.insert(static_cast<TScCRLReason>(i));
    }
  }
  // The ninth bit opens the second octet, which a short encoding may leave out.
  if (octets.size() > 1 && (octets[1] & 0x80) != 0) reasons.insert(TScCRLReason::crAACompromise);
  return reasons;
}

void DecodeDistributionPointName(TScLexemInfo* choice, TScGeneralNames& names) {
  if (choice == nullptr || choice->GetIsEmpty()) return;
  TScLexemInfo* alternative = choice->GetChoiceValue();
  if (alternative->Name == "FullName") {
    names.Decode(alternative);
  } else if (alternative->Name == "NameRelativeToCRLIssuer") {
    TScRelativeDistinguishedName rdn;
    rdn.Decode(alternative);
    auto name = std::make_unique<TScGeneralName>();
    name->SetNameType("Relative Name");
    name->SetValue(rdn.GetText());
    names.Add(std::move(name));
  }
}

}  // namespace orvelle::x509_detail
