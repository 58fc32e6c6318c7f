// The certificate side of the handshake layer: the server's Certificate
// message with its key checks and the chain check, and the client's own
// certificate messages.

#include <string>
#include <string_view>

#include "security/tls/certificate_chain_check.h"
#include "security/tls/handshake_layer.h"
#include "security/x509/certificate.h"
#include "security/x509/key.h"

namespace orvelle {

namespace {

// The SubjectPublicKeyInfo algorithm of an RSA key restricted to PSS.
constexpr std::string_view kOIdRSASSAPSS = "1.2.840.113549.1.1.10";

// The rsa_pss_pss schemes belong to keys published as RSASSA-PSS, whatever
// algorithm the issuer signed the certificate with.
bool IsPssKey(TScCertificate& certificate) {
  return certificate.GetPublicKeyAlgorithmOId() == kOIdRSASSAPSS;
}

}  // namespace

TScKey* THandshakeLayer::ServerKey() const {
  return serverKey_.get();
}

std::vector<std::shared_ptr<TScCertificate>> THandshakeLayer::ImportCertificates(
    const std::vector<TBytes>& ders) {
  std::vector<std::shared_ptr<TScCertificate>> certificates;
  certificates.reserve(ders.size());
  for (const TBytes& der : ders) {
    auto certificate = std::make_shared<TScCertificate>();
    try {
      certificate->SetRawData(der);
      // The parts every later step reads: a certificate whose names do not
      // decode is refused here, not halfway through the chain check.
      certificate->GetSubjectName();
      certificate->GetIssuerName();
    } catch (const EScError&) {
      // Which certificate could not be read, and why, for whoever tells
      // the user: the alert alone says only that the message is invalid.
      const TScCertificate::TReadingFault fault = TScCertificate::ReadingFault(der);
      if (fault.Found()) {
        serverChainProblem_.Fault = fault.Fault;
        serverChainProblem_.Role =
            certificates.empty() ? TScChainRole::crServer : TScChainRole::crIntermediate;
        serverChainProblem_.Detail = fault.Field;
        serverChainProblem_.Position = static_cast<int32_t>(certificates.size()) + 1;
      }
      SendAlertAndRaise(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage);
    }
    certificate->SetName(std::to_string(certificates.size()));
    certificates.push_back(std::move(certificate));
  }
  return certificates;
}

std::vector<TBytes> THandshakeLayer::ReceivedCertificateData() const {
  std::vector<TBytes> ders;
  ders.reserve(receivedCertificates_.size());
  for (const auto& certificate : receivedCertificates_) ders.push_back(certificate->RawData());
  return ders;
}

void THandshakeLayer::CertificateStep(THandshakeMessage& message) {
  serverChainProblem_ = {};
  SessionInfo.SetRemoteCertificate(nullptr);
  ServerCertificate.reset();
  serverKey_.reset();
  receivedCertificates_.clear();
  const std::vector<TBytes> ders = protocol_->ReadCertificateList(message);
  // RFC 8446 4.4.2.4: an empty server Certificate gets decode_error.
  if (ders.empty()) {
    SendAlertAndRaise(TScAlertDescription::adDecodeError,
                      TScErrorCode::sePeerCertificateNotReceived);
  }
  receivedCertificates_ = ImportCertificates(ders);
  ServerCertificate = receivedCertificates_.front();
  SessionInfo.SetRemoteCertificate(ServerCertificate);

  std::shared_ptr<TScKey> key;
  try {
    key = ServerCertificate->GetKey();
  } catch (const EScError&) {
    SendAlertAndRaise(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage);
  }
  if (key->GetAlgorithm() == TScAsymmetricAlgorithm::aaDSA) {
    SendAlertAndRaise(TScAlertDescription::adHandshakeFailure,
                      TScErrorCode::seInvalidPublicKeyAlgorithm);
  }
  // An RSA key too small for any client. A client that excuses insecure
  // certificates goes on: the chain check then finds the key the fault of
  // the chain, as it finds a small key of a CA above it, and tells the
  // validation event so.
  if (key->GetAlgorithm() == TScAsymmetricAlgorithm::aaRSA && key->GetBitCount() < 1024 &&
      !options_.IgnoreServerCertificateInsecurity) {
    SendAlertAndRaise(TScAlertDescription::adInsufficientSecurity,
                      TScErrorCode::seErrorPublicKeyLength);
  }
  serverKey_ = std::move(key);
  CheckServerChain();
}

void THandshakeLayer::CheckServerChain() {
  serverChainProblem_ = {};
  bool check = true;
  if (options_.OnCheckCertificate) options_.OnCheckCertificate(check);
  if (!check || options_.TrustServerCertificate) return;

  options_.ChainChecked = true;
  options_.ExpectedHostName.clear();
  if (const TTLSHelloExtensions* extensions = ClientExtensions()) {
    if (const auto* sni = extensions->Find<TTLSServerNameExtension>()) {
      if (!sni->HostNames.empty()) options_.ExpectedHostName = sni->HostNames.back();
    }
  }
  std::vector<TScCertificate*> certificates;
  certificates.reserve(receivedCertificates_.size());
  for (const auto& certificate : receivedCertificates_) certificates.push_back(certificate.get());
  const TScCertificateStatusSet errors =
      TScTLSCertificateChain::Check(certificates, options_, &serverChainProblem_);

  // The highest status bit that is not excused decides the alert.
  for (int bit = 15; bit >= 1; --bit) {
    const auto status = static_cast<TScCertificateStatus>(bit);
    if (errors.contains(status) && !TScTLSCertificateChain::StatusExcused(status, options_)) {
      SendAlertAndRaise(TScAlertDescription::adBadCertificate,
                        TScTLSCertificateChain::StatusErrorCode(status));
    }
  }
}

void THandshakeLayer::VerifyPeerCertificateVerify(THandshakeMessage& message) {
  protocol_->VerifyCertificateVerify(message, serverKey_.get());
}

void THandshakeLayer::SendCertificate(
    const std::vector<std::shared_ptr<TScCertificate>>& certificates) {
  std::vector<TBytes> ders;
  ders.reserve(certificates.size());
  for (const auto& certificate : certificates) ders.push_back(certificate->RawData());
  Outgoing.StartMessage(THandshakeType::htCertificate);
  protocol_->WriteCertificateList(Outgoing, ders);
  Outgoing.WriteHeader();
  protocol_->AppendTranscript(Outgoing.Message());
  SendHandshakeMessage(Outgoing);
}

void THandshakeLayer::DropUnusableClientCertificate() {
  withheldCertificate_.clear();
  if (ClientCertificates.empty()) return;
  TScCertificate& certificate = *ClientCertificates.front();
  const bool pssKey = IsPssKey(certificate);
  std::shared_ptr<TScKey> key;
  try {
    key = certificate.GetKey();
  } catch (const EScError&) {
    // A key this system cannot read signs nothing.
  }
  // RFC 5246 7.4.6: the certificate's key is of a type the request lists,
  // and it signs with a scheme the request allows.
  if (key && !protocol_->CertificateTypeRequested(*key)) {
    ClientCertificates.clear();
    withheldCertificate_ = "the server's certificate types name no type for its key";
    return;
  }
  if (key && protocol_->CanSignCertificateVerify(*key, pssKey)) return;
  ClientCertificates.clear();
  const TScSSLProtocol version = GetProtocol();
  if (version >= TScSSLProtocol::spTls12) {
    withheldCertificate_ = "the server's signature algorithms name no scheme for its key";
    return;
  }
  const std::string name = version == TScSSLProtocol::spTls1 ? "TLS 1.0" : "TLS 1.1";
  if (pssKey) {
    withheldCertificate_ = "an RSASSA-PSS key signs only with the rsa_pss_pss schemes, which " +
                           name + " does not have";
  } else {
    withheldCertificate_ = "its key has no signature under " + name;
  }
}

void THandshakeLayer::SendCertificateVerify(TScCertificate& certificate) {
  const std::shared_ptr<TScKey> key = certificate.GetKey();
  if (!key->GetIsPrivate()) throw EScError(TScErrorCode::seCertificateMustBePrivate);
  const bool pssKey = IsPssKey(certificate);
  Outgoing.StartMessage(THandshakeType::htCertificateVerify);
  protocol_->WriteCertificateVerify(Outgoing, *key, pssKey);
  Outgoing.WriteHeader();
  protocol_->AppendTranscript(Outgoing.Message());
  SendHandshakeMessage(Outgoing);
}

}  // namespace orvelle
