#pragma once

// A handshake layer that takes part in no handshake: it names the version
// of the record layer it stands on and answers what that layer hands up
// without acting on it. Drivers that exercise the record layer alone stand
// on it: the record fuzzer, the writer of the client flow's server records
// and the record benchmark.

#include "security/runtime/exceptions.h"
#include "security/tls/record_layer.h"

namespace orvelle {

class TPassiveHandshakeLayer final : public IHandshakeLayer {
 public:
  // With Layer, a failure sends its alert there before it is raised.
  explicit TPassiveHandshakeLayer(TScSSLProtocol protocol, TRecordLayer* layer = nullptr)
      : protocol_(protocol), layer_(layer) {}
  TScSSLProtocol GetProtocol() const override { return protocol_; }
  bool HandshakeActive() const override { return false; }
  void SetHandshakeInProgress(bool) override {}
  bool KeyUpdatePending() const override { return false; }
  TScCompression GetCompression() const override { return TScCompression::csNone; }
  [[noreturn]] void SendAlertAndRaise(TScAlertDescription alert, TScErrorCode code) override {
    if (layer_ != nullptr) layer_->SendAlert(TScAlert(alert));
    throw EScError(code);
  }
  void SendClientHello() override {}
  void SendCloseNotify() override {}
  void StartKeyUpdate() override {}
  void ProcessHandshakeRecord(TRecordMessage&) override {}
  void ProcessChangeCipherSpec(TRecordMessage&) override {}
  // A close_notify ends the stream; any other alert is taken and dropped.
  TRecordResult ProcessAlert(TRecordMessage& record) override {
    const auto p = record.Plaintext();
    return p.size() == 2 && TScAlert::FromWire(p[0], p[1]).Is(TScAlertDescription::adCloseNotify)
               ? TRecordResult::rrCloseNotify
               : TRecordResult::rrProcessed;
  }

 private:
  TScSSLProtocol protocol_;
  TRecordLayer* layer_;
};

}  // namespace orvelle
