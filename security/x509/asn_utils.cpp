#include "security/x509/asn_utils.h"

namespace orvelle {

void TScASNUtils::DecodeAlgorithmIdentifier(TScASN1AlgorithmIdentifier& identifier,
                                            TScLexemInfo* element) {
  identifier.Decode(element);
}

void TScASNUtils::DecodeDistinguishedName(TScDistinguishedName& name, TScLexemInfo* element) {
  name.DecodeFromLexem(element);
}

}  // namespace orvelle
