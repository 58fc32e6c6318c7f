#pragma once

// The version-independent half of a TLS handshake: reassembles handshake
// messages from records, keeps the state, the randoms, the session and the
// server certificate, sends alerts, installs keys into the record layer and
// runs the certificate step. The client layer (client_handshake_layer.h)
// supplies the message logic; the protocol object (handshake_protocol.h)
// the version's computations.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "security/crypto/random/random.h"
#include "security/runtime/exceptions.h"
#include "security/tls/cipher_suites.h"
#include "security/tls/handshake_message.h"
#include "security/tls/handshake_protocol.h"
#include "security/tls/hello_extensions.h"
#include "security/tls/record_layer.h"
#include "security/tls/session_info.h"
#include "security/x509/chain_problem.h"

namespace orvelle {

class TScCertificate;
class TScKey;

// The one byte of a KeyUpdate: whether the receiver answers with its own.
enum class TKeyUpdateRequest : uint8_t { update_not_requested, update_requested };

// A protocol failure detected locally: its alert has been sent. It keeps
// EScError's Clone, and CloneException hands it on as a plain Exception:
// only the thread that sent the alert sees this class.
class EScAlertError : public EScError {
 public:
  explicit EScAlertError(TScErrorCode code) : EScError(code) {}
  // The same failure as Error, its message and code kept.
  explicit EScAlertError(const EScError& error) : EScError(error.Message(), error.ErrorCode()) {}
  const char* ClassName() const override { return "EScAlertError"; }
  [[noreturn]] void Raise() const override { throw *this; }
};

class THandshakeLayer : public IHandshakeLayer {
 public:
  // A handshake message longer than this is refused: 24-bit lengths would
  // let a peer make the client buffer 16 MB per message.
  static constexpr uint32_t kMaxMessageSize = 256 * 1024;

  // The options must outlive the layer. No global random generator raises
  // Exception "Internal Error".
  THandshakeLayer(TRecordLayer& recordLayer, TScSecurityOptions& options);
  ~THandshakeLayer() override;

  // Record-layer side.
  TScSSLProtocol GetProtocol() const override;
  bool HandshakeActive() const override { return HandshakeActiveFlag; }
  void SetHandshakeInProgress(bool flag) override;
  bool KeyUpdatePending() const override { return KeyUpdatePendingFlag; }
  TScCompression GetCompression() const override { return SessionInfo.Compression; }
  [[noreturn]] void SendAlertAndRaise(TScAlertDescription alert, TScErrorCode code) override;
  // Sends Alert and raises Error (its message kept) as EScAlertError.
  [[noreturn]] void SendAlertAndRaise(TScAlertDescription alert, const EScError& error);
  // Whether a reader's error says the bytes do not frame: a field that
  // runs past its message, lengths that do not add up.
  static bool IsFramingError(TScErrorCode code);
  // Ends the handshake for an extension block that did not read (Error):
  // decode_error when its bytes do not frame, else illegal_parameter (a
  // value outside what the extension allows, an extension twice).
  [[noreturn]] void RefuseExtensionBlock(const EScError& error);
  // Ends the handshake at the first extension of Received, from its item
  // From on, that has no place in Message (ExtensionPlacement).
  void CheckExtensionPlacement(const TTLSHelloExtensions& received, TExtensionMessage message,
                               int from = 0);
  // The alert for Extension, placed in Message as Placement says:
  // unsupported_extension for one unknown or not offered, illegal_parameter
  // (seMisplacedExtension) for one misplaced.
  [[noreturn]] void RefuseExtension(const TTLSHelloExtension& extension,
                                    TExtensionPlacement placement, TExtensionMessage message);
  void SendCloseNotify() override;
  void StartKeyUpdate() override;
  void ProcessHandshakeRecord(TRecordMessage& record) override;
  void ProcessChangeCipherSpec(TRecordMessage& record) override;
  TRecordResult ProcessAlert(TRecordMessage& record) override;

  // Back to the start of a handshake.
  virtual void Reset();
  // Wipes the randoms and drops the pending key material.
  virtual void ClearHandshakeData();
  virtual void Renegotiate() = 0;
  // Checks a received message against the state and handles it.
  virtual void ProcessMessage(THandshakeMessage& message) = 0;
  // What follows an accepted message.
  virtual void AfterMessage(THandshakeType type) = 0;

  THandshakeProtocolService& Protocol() const { return *protocol_; }
  void SetProtocol(std::unique_ptr<THandshakeProtocolService> protocol);
  // Continues the handshake under Version: a version outside the options,
  // or another one than a fixed session's, sends protocol_version.
  void SwitchProtocol(TScSSLProtocol version);
  // Keys of the session's suite from the protocol object into the record
  // layer.
  void InstallKeys(TKeyDirection direction);
  void SendChangeCipherSpec();
  void SendCertificate(const std::vector<std::shared_ptr<TScCertificate>>& certificates);
  void SendCertificateVerify(TScCertificate& certificate);
  // Keeps the first of ClientCertificates only when its key is of a
  // certificate type the CertificateRequest just read lists and can sign a
  // CertificateVerify under this version and that request; otherwise none is sent (an empty
  // Certificate answers, RFC 5246 7.4.6, RFC 8446 4.4.2) and the reason is kept for the error a
  // server that then refuses causes.
  void DropUnusableClientCertificate();
  void SendFinished();
  // Header and body as one handshake record.
  void SendHandshakeMessage(THandshakeMessage& message);
  void VerifyPeerCertificateVerify(THandshakeMessage& message);
  bool PostHandshakeAuthOffered() const;
  TScCertificate* FirstClientCertificate() const;
  // The Unix time (seconds since 1970-01-01 00:00 UTC), 4 bytes big-endian.
  static std::array<uint8_t, 4> GetUnixTimeBytes();
  void SendKeyUpdate(TKeyUpdateRequest request);
  void ProcessKeyUpdate(THandshakeMessage& message);
  // The server's Certificate message: the list, the key checks, the chain
  // check and its verdict.
  void CertificateStep(THandshakeMessage& message);
  // The server certificate's public key; null before the Certificate.
  TScKey* ServerKey() const;

  TRecordLayer& RecordLayer() const { return recordLayer_; }
  TScSecurityOptions& Options() const { return options_; }
  IScRandom& Random() const { return *random_; }
  // The extension lists of the options; null when the options have none.
  TTLSHelloExtensions* ClientExtensions() const { return options_.ClientExtensions; }
  TTLSHelloExtensions* ServerExtensions() const { return options_.ServerExtensions; }
  // The certificates of the last Certificate message, in message order.
  const std::vector<std::shared_ptr<TScCertificate>>& ReceivedCertificates() const {
    return receivedCertificates_;
  }
  // The same certificates as received (DER).
  std::vector<TBytes> ReceivedCertificateData() const;
  // Why the chain check refused the server's chain; empty when it did not
  // or did not run. Set before the validation event runs; also set, with
  // the handshake ended, for a certificate of the message that cannot be
  // read.
  const TScChainProblem& ServerChainProblem() const { return serverChainProblem_; }

  // Handshake state, shared with the client layer and the protocol objects.
  std::unique_ptr<TCipherSuite> PendingKeys;
  bool CCSSent = false;
  // Read by writers on other threads, and cleared by a close from any.
  std::atomic<bool> HandshakeActiveFlag{true};
  THandshakeMessage Outgoing;
  THandshakeType LastMessage = THandshakeType::htNone;
  std::array<uint8_t, 64> Randoms{};
  TScSSLSessionInfo SessionInfo;
  std::vector<std::shared_ptr<TScCertificate>> ClientCertificates;
  std::shared_ptr<TScCertificate> ServerCertificate;
  bool SessionFixed = false;
  bool OwnFinishedSent = false;
  bool Abbreviated = false;
  bool ExtendedMasterSecretAgreed = false;
  bool KeyUpdateRequested = false;
  bool KeyUpdatePendingFlag = false;

 protected:
  // Imports the DER certificates of a Certificate message; a certificate
  // that does not parse sends decode_error.
  std::vector<std::shared_ptr<TScCertificate>> ImportCertificates(const std::vector<TBytes>& ders);
  // Runs the chain check and turns what is left of its verdict into an
  // alert.
  void CheckServerChain();
  // A new handshake starts with no certificate withheld: a reason from an
  // earlier one must not explain a later failure.
  void ForgetWithheldCertificate() { withheldCertificate_.clear(); }

 private:
  // Whether a message of Type must end its record under TLS 1.3 (it may
  // precede a change of keys).
  static bool MustEndRecord(THandshakeType type);

  TRecordLayer& recordLayer_;
  TScSecurityOptions& options_;
  std::shared_ptr<IScRandom> random_;
  std::unique_ptr<THandshakeProtocolService> protocol_;
  std::mutex closeLock_;
  TBytes pending_;
  std::vector<std::shared_ptr<TScCertificate>> receivedCertificates_;
  TScChainProblem serverChainProblem_;
  mutable std::shared_ptr<TScKey> serverKey_;
  // Why the chosen client certificate was not sent; empty when it was.
  std::string withheldCertificate_;
};

}  // namespace orvelle
