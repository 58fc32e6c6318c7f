#pragma once

// The TLS record layer: turns outgoing data into protected records, built
// in place in the byte pipe that the secure connection drains, and received
// bytes into plaintext that it hands to the handshake layer or the receive
// buffer. TLS 1.0 to TLS 1.3; stream, CBC (MAC-then-pad) and AEAD
// (AES-GCM, ChaCha20-Poly1305) protection.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "security/crypto/cipher/symmetric_algorithm.h"
#include "security/crypto/mac/hmac.h"
#include "security/crypto/random/random.h"
#include "security/runtime/compression.h"
#include "security/runtime/sc_error_codes.h"
#include "security/runtime/sync.h"
#include "security/tls/fuzzing_mode.h"
#include "security/tls/handshake_message.h"
#include "security/tls/security_options.h"
#include "security/tls/ssl_types.h"
#include "security/tls/transport/byte_pipe.h"

namespace orvelle {

class TRecordLayer;

// What processing received records came to.
enum class TRecordResult : uint8_t {
  rrProcessed,         // application data or handshake messages processed
  rrNothingToDeliver,  // an incomplete record, or a change_cipher_spec
  rrCloseNotify,       // the peer's close_notify
};

// What the record layer needs of the handshake layer it owns; the handshake
// layer implements it.
class IHandshakeLayer {
 public:
  virtual ~IHandshakeLayer() = default;

  // The version of the current protocol object (the lowest allowed one
  // until the ServerHello).
  virtual TScSSLProtocol GetProtocol() const = 0;
  virtual bool HandshakeActive() const = 0;
  // Records the flag; the record layer sets its handshake-done event.
  virtual void SetHandshakeInProgress(bool flag) = 0;
  // A key update or renegotiation started by the sequence limit is under
  // way.
  virtual bool KeyUpdatePending() const = 0;
  // The session's negotiated compression.
  virtual TScCompression GetCompression() const = 0;

  // Sends one alert record through the record layer, then raises
  // EScAlertError with Code.
  [[noreturn]] virtual void SendAlertAndRaise(TScAlertDescription alert, TScErrorCode code) = 0;

  virtual void SendClientHello() = 0;
  virtual void SendCloseNotify() = 0;
  // Sequence limit reached: a key update (TLS 1.3) or renegotiation.
  virtual void StartKeyUpdate() = 0;

  // Dispatch of a decoded record; its plaintext is Record.Plaintext().
  virtual void ProcessHandshakeRecord(TRecordMessage& record) = 0;
  virtual void ProcessChangeCipherSpec(TRecordMessage& record) = 0;
  // rrCloseNotify for a close_notify, else rrProcessed.
  virtual TRecordResult ProcessAlert(TRecordMessage& record) = 0;
};

// Makes the handshake layer of a record layer (at creation and on Reset).
using THandshakeLayerFactory = std::function<std::unique_ptr<IHandshakeLayer>(
    TRecordLayer& layer, TScSecurityOptions& options)>;

// Where received application data go (the connection's receive buffer).
class IApplicationDataSink {
 public:
  virtual ~IApplicationDataSink() = default;
  virtual void WriteApplicationData(std::span<const uint8_t> data) = 0;
};

// The record being written.
struct TRecordMessageInfo {
  TScContentType ContentType = TScContentType::ctUnknown;
  uint8_t VersionMajor = 0;
  uint8_t VersionMinor = 0;
  int32_t FragmentLength = 0;  // on the wire
  int32_t PlainLength = 0;
};

class TRecordLayer {
 public:
  // Plaintext per record, sent and received.
  static constexpr int kMaxFragment = 16384;
  // Allowed growth of a received fragment over kMaxFragment.
  static constexpr int kExpansionBeforeKeys = 2048;
  static constexpr int kExpansionTls13 = 256;
  static constexpr int kExpansionCompressed = 2048;
  static constexpr int kExpansion = 1024;
  // Room asked of the pipe beyond the payload: header, explicit IV or
  // nonce, MAC, padding and tag.
  static constexpr int kRecordOverhead = 2048;
  // Sequence numbers past which a key update or renegotiation starts, and
  // past which a key update of this side must have been answered.
  static constexpr uint64_t kRekeySequence = 0x1000000;
  static constexpr uint64_t kKeyUpdateGrace = 0x1000014;

  // Options must outlive the layer. No global random generator raises
  // Exception "Internal Error".
  TRecordLayer(TScSecurityOptions& options, THandshakeLayerFactory handshakeLayerClass);
  ~TRecordLayer();
  TRecordLayer(const TRecordLayer&) = delete;
  TRecordLayer& operator=(const TRecordLayer&) = delete;

  // Back to the created state with a new handshake layer, before a new
  // handshake on the same connection.
  void Reset();

  // Install one direction's keys (the objects are taken over). A null
  // cipher raises EScError seInvalidInputArgs; an AEAD IV outside 4 to 12
  // bytes sends decode_error.
  void SetWriteCipher(std::unique_ptr<TSymmetricAlgorithm> cipher, const TBytes& iv,
                      std::unique_ptr<THMAC> hmac);
  void SetReadCipher(std::unique_ptr<TSymmetricAlgorithm> cipher, const TBytes& iv,
                     std::unique_ptr<THMAC> hmac);

  // Protects Count bytes as records of Type (fragments of kMaxFragment; 0
  // bytes make one empty record) and flushes them into the pipe.
  void SendRecord(const uint8_t* buffer, int count, TScContentType type);
  void SendRecord(std::span<const uint8_t> data, TScContentType type) {
    SendRecord(data.data(), static_cast<int>(data.size()), type);
  }
  // One alert record: the way every alert leaves, the handshake layer's
  // (SendAlertAndRaise, close_notify) and this layer's own.
  void SendAlert(const TScAlert& alert);
  // The next record of application data goes out with an empty one before
  // it, in the same write. Under TLS 1.0 a CBC record's IV is the last
  // block of the record before; the empty record makes the IV of the data
  // one that was not on the wire before the data were chosen. Sent alone
  // it would guard nothing, and would leave a server that reads each
  // record as it comes waiting in that read for data. New write keys drop
  // the request.
  void InsertEmptyFragmentBeforeNextData();

  // Decodes and dispatches every complete record in Incoming, up to a
  // close_notify. Needed is the count of bytes still missing for the next
  // record (0 or less when none).
  TRecordResult ProcessData(TRecordMessage& incoming, IApplicationDataSink* receiveBuffer,
                            int& needed);

  void StartHandshake();
  void SendCloseNotify();
  bool HandshakeInProgress() const;
  void SetHandshakeInProgress(bool flag);

  IHandshakeLayer& HandshakeLayer() const { return *handshakeLayer_; }
  TScSecurityOptions& Options() const { return options_; }
  TScPipe& Pipe() { return pipe_; }
  TScPipeReader& PipeReader() { return pipe_.Reader(); }
  // Record writing (application data, handshake messages, alerts).
  TCriticalSection& WriteLock() { return writeLock_; }
  // Draining the pipe.
  TCriticalSection& OutputLock() { return outputLock_; }
  // Set while no handshake is in progress.
  ManualResetEvent& HandshakeDoneEvent() { return handshakeDoneEvent_; }
  const TRecordMessageInfo& RecordInfo() const { return recordInfo_; }

  uint64_t ReadSequence() const { return readSequence_; }
  uint64_t WriteSequence() const { return writeSequence_; }
  int MaxExpansion() const { return maxExpansion_; }
  int MaxFragment() const { return kMaxFragment; }

 private:
  // The direction-specific state of keys.
  struct TDirection {
    std::unique_ptr<TSymmetricAlgorithm> Cipher;
    std::unique_ptr<THMAC> HMAC;
    std::unique_ptr<IScCompression> Compressor;
    TBytes Nonce;  // 12 bytes for AEAD, one block for CBC
    TBytes AAD;    // 5 (TLS 1.3) or 13 bytes
    TBytes MAC;    // the MAC of the record just read
    bool ChaCha = false;
    int MacSize = 0;
  };

  void InstallCipher(TDirection& d, std::unique_ptr<TSymmetricAlgorithm> cipher, const TBytes& iv,
                     std::unique_ptr<THMAC> hmac, bool write);
  void ProtectFragment(const uint8_t* payload, int n, TScContentType type);
  // Decodes the record at Incoming.RecordStart (FragmentLength bytes of
  // body); sets PlainStart and PlainLength.
  void DecodeRecord(TRecordMessage& incoming);
  void DecodeCBC(TRecordMessage& incoming, uint8_t* body, int f, bool& bad);
  void DecodeAEAD(TRecordMessage& incoming, uint8_t* body, int f);
  // MAC of a record into Out: sequence, header with PlainLength,
  // plaintext.
  void ComputeMAC(THMAC& hmac, uint64_t sequence, const uint8_t header[5], const uint8_t* plain,
                  int plainLength, uint8_t* out) const;
  [[noreturn]] void Fail(TScAlertDescription alert, TScErrorCode code);
  bool IsTls13() const;
  // TLS 1.1 and 1.2: CBC records carry their IV.
  bool ExplicitCBCIV() const;
#if defined(ORVELLE_FUZZING_BUILD)
  // The record just decoded, as the fuzzing build's observer sees it.
  TFuzzingRecordView DecodedView(const TRecordMessage& incoming, int recordEnd) const;
#endif

  TScSecurityOptions& options_;
  std::shared_ptr<IScRandom> random_;
  TScPipe pipe_;
  TDirection write_;
  TDirection read_;
  THandshakeLayerFactory handshakeLayerClass_;
  std::unique_ptr<IHandshakeLayer> handshakeLayer_;
  TRecordMessageInfo recordInfo_;
  TCriticalSection writeLock_;
  TCriticalSection outputLock_;
  ManualResetEvent handshakeDoneEvent_{false};
  int maxExpansion_ = kExpansionBeforeKeys;
  uint64_t readSequence_ = 0;
  uint64_t writeSequence_ = 0;
  bool emptyFragmentPending_ = false;
};

}  // namespace orvelle
