/*
 * Turns elements of a decoded tree into certificate value objects, mainly the list of extensions.
 * DecodeExtensions walks the items, reads the identifier, critical flag and value of each, and has
 * CreateExtension look the identifier up in a constant table of factories. Unknown identifiers
 * give the plain base class, and so do values that fail to decode, which are marked as well.
 */
#include "security/x509/asn_utils.h"

#include <string>

#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/crl_extensions.h"
#include "security/x509/sct_extension.h"

namespace orvelle {

namespace {

using TExtensionFactory = std::unique_ptr<TScCertificateExtension> (*)(std::string_view, TBytes,
                                                                       bool);

// Gives the constructors of different classes one common signature, so the table can hold plain
// function pointers. An error raised by T's constructor passes straight through to the caller of
// CreateExtension.
template <class T>
std::unique_ptr<TScCertificateExtension> Make(std::string_view oid, TBytes value, bool critical) {
  return std::make_unique<T>(oid, std::move(value), critical);
}

struct TExtensionRow {
  std::string_view OId;
  TExtensionFactory Create;
};

constexpr TExtensionRow kExtensionClasses[] = {
    {"2.5.29.19", &Make<TScCertBasicConstraintsExtension>},
    {"2.5.29.10", &Make<TScCertBasicConstraintsExtension>},
    {"2.5.29.15", &Make<TScCertKeyUsageExtension>},
    {"2.5.29.37", &Make<TScCertExtendedKeyUsageExtension>},
    {"2.5.29.14", &Make<TScCertSubjectKeyIdExtension>},
    {"2.5.29.35", &Make<TScCertAuthorityKeyIdExtension>},
    {"2.5.29.1", &Make<TScCertAuthorityKeyIdExtension>},
    {"2.5.29.32", &Make<TScCertPoliciesExtension>},
    {"2.5.29.33", &Make<TScCertPolicyMappingsExtension>},
    {"2.5.29.17", &Make<TScCertSubjectAlternativeNameExtension>},
    {"2.5.29.18", &Make<TScCertIssuerAlternativeNameExtension>},
    {"2.5.29.30", &Make<TScCertNameConstraintsExtension>},
    {"2.5.29.9", &Make<TScCertSubjectDirectoryAttributesExtension>},
    {"2.5.29.31", &Make<TScCertCRLDistributionPointsExtension>},
    {"2.5.29.46", &Make<TScCertFreshestCRLExtension>},
    {"1.3.6.1.5.5.7.1.1", &Make<TScCertAuthorityInfoAccessExtension>},
    {"1.3.6.1.5.5.7.1.11", &Make<TScCertSubjectInfoAccessExtension>},
    {"2.5.29.20", &Make<TScCRLNumberExtension>},
    {"2.5.29.27", &Make<TScCRLDeltaIndicatorExtension>},
    {"2.5.29.28", &Make<TScCRLIssuingDistributionPointExtension>},
    {"2.5.29.21", &Make<TScCRLReasonCodeExtension>},
    {"2.5.29.24", &Make<TScCRLInvalidityDateExtension>},
    {"2.5.29.29", &Make<TScCRLCertificateIssuerExtension>},
    {"1.3.6.1.4.1.11129.2.4.2", &Make<TScCertSignedCertificateTimestampListExtension>},
};

}  // namespace

void TScASNUtils::DecodeAlgorithmIdentifier(TScASN1AlgorithmIdentifier& identifier,
                                            TScLexemInfo* element) {
  identifier.Decode(element);
}

void TScASNUtils::DecodeDistinguishedName(TScDistinguishedName& name, TScLexemInfo* element) {
  name.DecodeFromLexem(element);
}

std::unique_ptr<TScCertificateExtension> TScASNUtils::CreateExtension(std::string_view oid,
                                                                      TBytes value, bool critical) {
  for (const auto& row : kExtensionClasses) {
    if (row.OId == oid) return row.Create(oid, std::move(value), critical);
  }
  return std::make_unique<TScCertificateExtension>(oid, std::move(value), critical);
}

std::string TScASNUtils::ExtensionIdentifierText(TScLexemInfo* identifier) {
  try {
    return identifier->GetAsOIdText();
  } catch (const EScError&) {
    // As RFC 4514 writes a value by its encoding: '#' and the hexadecimal
    // octets of the whole element, which no dotted identifier can equal.
    // Appended rather than "#" + hex: GCC 12 at -O3 sees the insert at the
    // front of that temporary as an overflow (-Wstringop-overflow).
    std::string text = "#";
    // GetEncodedData reads the source octets again, header included, and does not depend on the
    // identifier being readable. An unreadable element with octets 06 01 80 becomes "#060180".
    text += BytesToHex(identifier->GetEncodedData());
    return text;
  }
}

// The list is cleared first, so an absent element leaves it empty rather than with old entries.
// Errors in the identifier lookup, the flag or the content access are outside the try below and
// end the whole call, leaving the extensions added so far in the list.
void TScASNUtils::DecodeExtensions(TScExtensions& extensions, TScLexemInfo* element) {
  extensions.Clear();
  if (element == nullptr || element->GetIsEmpty()) return;
  for (int i = 0; i < element->GetCount(); ++i) {
    TScComplexLexemInfo* item = element->GetItem(i);
    const std::string oid = ExtensionIdentifierText(item->FindLexem("ExtnID"));
    TScLexemInfo* flag = item->FindLexem("Critical");
    // The flag is optional in X.509 and defaults to false, so it is read only when the element is
    // present.
    const bool critical = !flag->GetIsEmpty() && flag->GetAsBoolean();
    const auto content = item->FindLexem("ExtnValue")->GetContent();
    TBytes value(content.begin(), content.end());
    std::unique_ptr<TScCertificateExtension> extension;
    try {
      // The value is passed as a copy, not moved, because the handler below still needs the octets
      // if decoding raises.
      extension = CreateExtension(oid, value, critical);
    } catch (const EScError&) {
      // The fallback keeps the identifier, the critical flag and the raw octets, so a critical
      // extension that failed to decode is still seen as critical.
      extension = std::make_unique<TScCertificateExtension>(oid, std::move(value), critical);
      extension->MarkUndecodable();
    }
    extensions.Add(std::move(extension));
  }
}

}  // namespace orvelle
