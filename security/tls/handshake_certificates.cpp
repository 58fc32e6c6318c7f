// The certificate side of the handshake layer: the server's Certificate
// message, the client's own certificate messages and the checks of the
// server key.
//
// Until the certificate class is available to this layer, the server's
// certificates are kept as DER and only the public key of the first one is
// decoded; the chain check does not run.

#include "security/tls/handshake_layer.h"
#include "security/x509/algorithm_identifier.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/key.h"

namespace orvelle {

namespace {

std::shared_ptr<TScKey> DecodeCertificateKey(const TBytes& der) {
  TScASN1Compiler tree;
  if (!tree.Decode(TScASN1Description::asn1_CERTIFICATE_DESC, der)) {
    throw EScError(TScErrorCode::seWrongCertContext);
  }
  TScLexemInfo* info = tree.GetLexem("SubjectPublicKeyInfo");
  TScASN1AlgorithmIdentifier algorithm;
  algorithm.Decode(info->FindLexem("Algorithm"));
  const std::string& oid = algorithm.Algorithm().Value();
  const TBytes publicKey = info->FindLexem("SubjectPublicKey")->GetAsBytes();
  auto key = std::make_shared<TScKey>();
  if (oid == "1.2.840.113549.1.1.1" || oid == "1.2.840.113549.1.1.10") {
    key->LoadFromBytes(publicKey, TScKeyImportFormat::kfKeyStructure, TScAsymmetricAlgorithm::aaRSA,
                       true);
  } else if (oid == "1.2.840.10040.4.1") {
    key->DecodeCertificateDSAKey(publicKey, algorithm.Parameters());
  } else if (oid == "1.2.840.10045.2.1") {
    key->DecodeCertificateECKey(publicKey, algorithm.Parameters());
  } else if (oid == "1.3.101.110" || oid == "1.3.101.112") {
    key->DecodeCertificateCurve25519Key(publicKey, oid == "1.3.101.112");
  } else {
    throw EScError(TScErrorCode::seInvalidPublicKeyAlgorithm);
  }
  return key;
}

}  // namespace

TScKey* THandshakeLayer::ServerKey() const {
  return serverKey_.get();
}

void THandshakeLayer::CertificateStep(THandshakeMessage& message) {
  ServerCertificate.reset();
  serverKey_.reset();
  receivedCertificates_.clear();
  receivedDers_ = protocol_->ReadCertificateList(message);
  if (receivedDers_.empty()) {
    SendAlertAndRaise(TScAlertDescription::adDecodeError,
                      TScErrorCode::sePeerCertificateNotReceived);
  }
  std::shared_ptr<TScKey> key;
  try {
    key = DecodeCertificateKey(receivedDers_.front());
  } catch (const EScError&) {
    SendAlertAndRaise(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage);
  }
  if (key->GetAlgorithm() == TScAsymmetricAlgorithm::aaDSA) {
    SendAlertAndRaise(TScAlertDescription::adHandshakeFailure,
                      TScErrorCode::seInvalidPublicKeyAlgorithm);
  }
  if (key->GetAlgorithm() == TScAsymmetricAlgorithm::aaRSA && key->GetBitCount() < 1024) {
    SendAlertAndRaise(TScAlertDescription::adInsufficientSecurity,
                      TScErrorCode::seErrorPublicKeyLength);
  }
  serverKey_ = std::move(key);
}

void THandshakeLayer::VerifyPeerCertificateVerify(THandshakeMessage& message) {
  protocol_->VerifyCertificateVerify(message, serverKey_.get());
}

void THandshakeLayer::SendCertificate(const std::vector<std::shared_ptr<TScCertificate>>&) {
  // No client certificate can be chosen yet: an empty list.
  Outgoing.StartMessage(THandshakeType::htCertificate);
  protocol_->WriteCertificateList(Outgoing, {});
  Outgoing.WriteHeader();
  protocol_->AppendTranscript(Outgoing.Message());
  SendHandshakeMessage(Outgoing);
}

void THandshakeLayer::SendCertificateVerify(TScCertificate&) {
  throw EScError(TScErrorCode::seInvalidInputArgs);
}

}  // namespace orvelle
