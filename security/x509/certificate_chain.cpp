#include "security/x509/certificate_chain.h"

namespace orvelle {

void TScCertificateChain::VerifyChain(const TScObtainCRLEvent& onObtainCRL,
                                      const std::vector<TScCertificate*>& chain,
                                      TScCertificateStatusSet& status) {
  status = TScCertificateStatusSet{TScCertificateStatus::csUntrustedRoot};
  if (chain.empty()) return;
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    chain[i]->VerifyAgainstIssuer(onObtainCRL, chain[i + 1], status);
  }
  chain.back()->VerifyAgainstIssuer(onObtainCRL, nullptr, status);
}

}  // namespace orvelle
