#pragma once

// A handshake layer without message logic, owned by a real record layer,
// for tests of the base layer and the protocol objects (header only).

#include <gtest/gtest.h>

#include <memory>

#include "record_test_util.h"
#include "security/tls/handshake_layer.h"
#include "security/tls/record_layer.h"

namespace orvelle::tls_test {

class BareHandshakeLayer final : public THandshakeLayer {
 public:
  using THandshakeLayer::THandshakeLayer;
  void SendClientHello() override {}
  void Renegotiate() override {}
  void ProcessMessage(THandshakeMessage& message) override {
    Messages.emplace_back(message.Message().begin(), message.Message().end());
  }
  void AfterMessage(THandshakeType) override {}
  std::vector<TBytes> Messages;
};

// Options, extension lists and a record layer whose handshake layer is a
// BareHandshakeLayer on Protocols.
struct BareHarness {
  explicit BareHarness(TScSSLProtocols protocols) {
    options.Protocols = protocols;
    options.ClientExtensions = &clientExtensions;
    options.ServerExtensions = &serverExtensions;
    layer = std::make_unique<TRecordLayer>(options, [](TRecordLayer& l, TScSecurityOptions& o) {
      return std::make_unique<BareHandshakeLayer>(l, o);
    });
  }
  BareHandshakeLayer& hs() const {
    return static_cast<BareHandshakeLayer&>(layer->HandshakeLayer());
  }

  TScSecurityOptions options;
  TTLSHelloExtensions clientExtensions;
  TTLSHelloExtensions serverExtensions;
  std::unique_ptr<TRecordLayer> layer;
};

// Runs F, which must send Alert and raise EScAlertError with Code.
template <class F>
void ExpectAlertError(TScAlertDescription alert, TScErrorCode code, TRecordLayer& layer, F&& f) {
  DrainPipe(layer);
  try {
    f();
    ADD_FAILURE() << "no exception";
  } catch (const EScAlertError& e) {
    EXPECT_EQ(e.ErrorCode(), code) << e.what();
  }
  const TBytes sent = DrainPipe(layer);
  ASSERT_GE(sent.size(), 7u);
  EXPECT_EQ(sent[0], 21);  // an alert record
  EXPECT_EQ(sent[sent.size() - 1], AlertToWire(alert));
}

}  // namespace orvelle::tls_test
