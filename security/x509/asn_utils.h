#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "security/x509/algorithm_identifier.h"
#include "security/x509/asn1/lexem.h"
#include "security/x509/certificate_extension.h"
#include "security/x509/distinguished_name.h"

namespace orvelle {

// Fill the certificate's value objects from elements of a decoded tree.
class TScASNUtils {
 public:
  TScASNUtils() = delete;

  // From an AlgorithmIdentifier element (TScASN1AlgorithmIdentifier::Decode).
  static void DecodeAlgorithmIdentifier(TScASN1AlgorithmIdentifier& identifier,
                                        TScLexemInfo* element);
  // From a Name element; null leaves the name empty.
  static void DecodeDistinguishedName(TScDistinguishedName& name, TScLexemInfo* element);
  // From an Extensions element (a SEQUENCE OF Extension); null gives an empty
  // list. Each item becomes an object of the class its identifier selects.
  // An item whose value does not decode stays in the list as a plain
  // TScCertificateExtension marked Undecodable, so one bad extension never
  // hides the others and its certificate can be refused for it.
  static void DecodeExtensions(TScExtensions& extensions, TScLexemInfo* element);
  // The dotted text of an extension's identifier element; one that does not
  // read (its encoding is not DER, or an arc is too long) as '#' and the
  // hexadecimal DER of the element, which names it without matching any
  // identifier a check knows.
  static std::string ExtensionIdentifierText(TScLexemInfo* identifier);
  // The object for one extension: of the class the identifier selects,
  // decoded; raises seWrongExtensionData when the value does not decode.
  static std::unique_ptr<TScCertificateExtension> CreateExtension(std::string_view oid,
                                                                  TBytes value, bool critical);
};

}  // namespace orvelle
