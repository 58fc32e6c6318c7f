#pragma once

#include "security/x509/algorithm_identifier.h"
#include "security/x509/asn1/lexem.h"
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
};

}  // namespace orvelle
