#pragma once

// A client handshake layer fed crafted server records in process, for what
// real servers will not send: the messages of a scripted server, protected
// under the keys of the client's own key schedule where the client reads
// with keys, and the alert the client answers with, read back from what it
// wrote (header only).

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "handshake_pump.h"
#include "peer_process.h"
#include "record_test_util.h"
#include "security/tls/client_handshake_layer.h"
#include "tls_test_util.h"

namespace orvelle::tls_test {

inline TBytes ScriptMessage(uint8_t type, const TBytes& body) {
  TBytes m = {type, uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

// A plaintext record of Type (version 3.3).
inline TBytes ScriptRecord(uint8_t type, const TBytes& fragment) {
  TBytes r = {type, 3, 3, uint8_t(fragment.size() >> 8), uint8_t(fragment.size())};
  r.insert(r.end(), fragment.begin(), fragment.end());
  return r;
}

// The random of a HelloRetryRequest.
inline const TBytes kScriptRetryRandom =
    Hex("cf21ad74e59a6111be1d8c021e65b891c2a211167abb8c5e079e09e2c8a8339c");

struct ScriptHello {
  TBytes version = {3, 3};
  TBytes random = TBytes(32, 0x42);
  TBytes sessionId;
  uint16_t suite = 0xC02F;  // ECDHE_RSA_AES_128_GCM_SHA256
  uint8_t compression = 0;
  TBytes extensions = Hex("ff01000100");  // renegotiation_info, empty
};

inline TBytes ScriptServerHello(const ScriptHello& h) {
  TBytes body = h.version;
  body.insert(body.end(), h.random.begin(), h.random.end());
  body.push_back(static_cast<uint8_t>(h.sessionId.size()));
  body.insert(body.end(), h.sessionId.begin(), h.sessionId.end());
  body.push_back(uint8_t(h.suite >> 8));
  body.push_back(uint8_t(h.suite));
  body.push_back(h.compression);
  body.push_back(uint8_t(h.extensions.size() >> 8));
  body.push_back(uint8_t(h.extensions.size()));
  body.insert(body.end(), h.extensions.begin(), h.extensions.end());
  return ScriptMessage(2, body);
}

// A Certificate message (TLS 1.0-1.2 form) holding one certificate.
inline TBytes ScriptCertificate(const TBytes& der) {
  const size_t total = der.size() + 3;
  TBytes body = {uint8_t(total >> 16),      uint8_t(total >> 8),      uint8_t(total),
                 uint8_t(der.size() >> 16), uint8_t(der.size() >> 8), uint8_t(der.size())};
  body.insert(body.end(), der.begin(), der.end());
  return ScriptMessage(11, body);
}

// The DER of the PEM certificate at PemPath (written beside it in Dir).
inline TBytes ScriptDerOf(const std::string& pemPath, const TempDir& dir) {
  const std::string der = dir.File("cert.der");
  if (RunProgram({"openssl", "x509", "-in", pemPath, "-outform", "der", "-out", der}) != 0)
    return {};
  const std::string text = ReadTextFile(der);
  return TBytes(text.begin(), text.end());
}

// An alert as it went over the wire: level and description.
using SentAlertBytes = std::pair<uint8_t, uint8_t>;

// A client that has sent its ClientHello; Feed hands it server records.
class Script {
 public:
  // Configure sees the client's options before its layers are made.
  explicit Script(TScSSLProtocols protocols,
                  const std::function<void(ClientPump&)>& configure = nullptr)
      : pump_(protocols) {
    if (configure) configure(pump_);
    pump_.Layer().StartHandshake();
    sent_ = DrainPipe(pump_.Layer());
  }
  void Feed(const TBytes& records) {
    pump_.incoming.Append(records);
    int needed = 0;
    pump_.Layer().ProcessData(pump_.incoming, &pump_.sink, needed);
  }
  // Feeds and expects EScError Code, with the message Text when one is
  // given; Alert when an alert must go out, sent fatal (the alerts sent as
  // warnings are read with SentAlert).
  void Expect(const TBytes& records, TScErrorCode code,
              std::optional<TScAlertDescription> alert = std::nullopt, const char* text = nullptr) {
    DrainPipe(pump_.Layer());
    try {
      Feed(records);
      ADD_FAILURE() << "no exception";
    } catch (const EScError& e) {
      EXPECT_EQ(e.ErrorCode(), code) << e.what();
      EXPECT_EQ(dynamic_cast<const EScAlertError*>(&e) != nullptr, alert.has_value()) << e.what();
      if (text != nullptr) {
        EXPECT_STREQ(e.what(), text);
      }
    }
    const TBytes out = DrainPipe(pump_.Layer());
    if (alert) {
      EXPECT_EQ(SentAlert(out), std::make_pair(uint8_t{2}, AlertToWire(*alert)));
    } else {
      EXPECT_EQ(SentAlert(out), std::nullopt);
    }
  }

  // Keeps the keys of both directions as the client's schedule has them
  // now: a TLS 1.0-1.2 schedule has them only until its handshake ends. The
  // server's records go out under them from here on (ToClient), and the
  // client's are read back with them (SentAlert).
  void KeepKeys() {
    TClientHandshakeLayer& hs = Hs();
    const TScSSLProtocol protocol = hs.GetProtocol();
    std::unique_ptr<TCipherSuite> keys = hs.Protocol().CreateKeyMaterial(
        CipherSuiteInfo(hs.SessionInfo.CipherAlgorithm), TKeyDirection::kdBoth);
    serverWriter_ = std::make_unique<TRecordLayer>(options_, FakeFactory());
    Fake(*serverWriter_).Protocol = protocol;
    serverWriter_->SetWriteCipher(std::move(keys->ReadCipher), keys->ReadIV,
                                  std::move(keys->ReadMAC));
    clientCipher_ = std::move(keys->WriteCipher);
    clientIV_ = keys->WriteIV;
    keptProtocol_ = protocol;
  }
  // A record of Type as the server sends it under the kept keys.
  TBytes ToClient(TScContentType type, const TBytes& plaintext) {
    if (!serverWriter_) ADD_FAILURE() << "no keys kept";
    if (!serverWriter_) return {};
    serverWriter_->SendRecord(plaintext.data(), static_cast<int>(plaintext.size()), type);
    return DrainPipe(*serverWriter_);
  }

  // The alert that is the last record of Out: a plaintext one, or one under
  // the client's kept write keys (its last record written); nothing when the
  // last record is no alert.
  std::optional<SentAlertBytes> SentAlert(const TBytes& out) const {
    const auto records = SplitRecords(out);
    if (records.empty()) return std::nullopt;
    const TBytes& r = records.back();
    // An alert before the client writes with keys: 7 bytes in the clear.
    if (r[0] == 21 && r.size() == 7) return SentAlertBytes{r[5], r[6]};
    if (!clientCipher_) return std::nullopt;
    const TBytes plain = OpenClientRecord(r, pump_.layer->WriteSequence() - 1);
    const bool tls13 = keptProtocol_ == TScSSLProtocol::spTls13;
    if (tls13 ? plain.size() != 3 || plain[2] != 21 : r[0] != 21 || plain.size() != 2)
      return std::nullopt;
    return SentAlertBytes{plain[0], plain[1]};
  }

  TClientHandshakeLayer& Hs() { return pump_.Hs(); }
  TRecordLayer& Layer() { return pump_.Layer(); }
  TBytes Sent() { return DrainPipe(pump_.Layer()); }
  const TBytes& ClientHelloRecords() const { return sent_; }

 private:
  // The plaintext of the client's AEAD record R, number Sequence under the
  // kept keys (TLS 1.3: with its inner type last, padding removed); empty
  // when it does not open.
  TBytes OpenClientRecord(const TBytes& r, uint64_t sequence) const {
    constexpr size_t kTag = 16;
    TSymmetricAlgorithm& cipher = *clientCipher_;
    if (cipher.Mode() != TCipherMode::cmGCM) return {};
    const bool tls13 = keptProtocol_ == TScSSLProtocol::spTls13;
    uint8_t nonce[12];
    std::memcpy(nonce, clientIV_.data(), std::min<size_t>(clientIV_.size(), 12));
    size_t at = 5;
    if (tls13) {
      for (int i = 0; i < 8; ++i) nonce[4 + i] ^= static_cast<uint8_t>(sequence >> (56 - 8 * i));
    } else {
      if (r.size() < 5 + 8 + kTag) return {};
      std::memcpy(nonce + 4, r.data() + 5, 8);
      at += 8;
    }
    if (r.size() < at + kTag) return {};
    TBytes body(r.begin() + static_cast<std::ptrdiff_t>(at), r.end() - kTag);
    cipher.SetIVCore(std::span<const uint8_t>(nonce, sizeof nonce));
    if (tls13) {
      cipher.SetAuthData(std::span<const uint8_t>(r.data(), 5));
    } else {
      TBytes aad(13);
      for (int i = 0; i < 8; ++i) aad[i] = static_cast<uint8_t>(sequence >> (56 - 8 * i));
      aad[8] = r[0];
      aad[9] = r[1];
      aad[10] = r[2];
      aad[11] = static_cast<uint8_t>(body.size() >> 8);
      aad[12] = static_cast<uint8_t>(body.size());
      cipher.SetAuthData(aad);
    }
    cipher.SetTag(std::span<const uint8_t>(r.data() + r.size() - kTag, kTag));
    if (cipher.DecryptAndVerifyInPlace(body.data(), body.size()) != TAuthenticity::auAuthentic)
      return {};
    if (tls13) {
      while (!body.empty() && body.back() == 0) body.pop_back();
    }
    return body;
  }

  ClientPump pump_;
  TBytes sent_;
  TScSecurityOptions options_;
  std::unique_ptr<TRecordLayer> serverWriter_;
  std::unique_ptr<TSymmetricAlgorithm> clientCipher_;
  TBytes clientIV_;
  TScSSLProtocol keptProtocol_ = TScSSLProtocol::spTls12;
};

}  // namespace orvelle::tls_test
