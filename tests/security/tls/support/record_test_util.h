/*
 * Lets a test run a record layer without a real handshake: FakeFactory plugs in a fake that
 * answers the layer's questions from public fields and stores or counts what the layer passes up.
 * A test reaches that fake through Fake, gives layers keys from MakeKeys, and carries bytes
 * between them by draining one layer's pipe. SplitRecords cuts such bytes into records, and
 * CollectingSink gathers the application data.
 */
#pragma once

// A stand-in for the handshake layer that records what the record layer
// hands it, and helpers that move records between layers (header only).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "security/crypto/cipher/symmetric_algorithm.h"
#include "security/crypto/mac/hmac.h"
#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/exceptions.h"
#include "security/tls/cipher_suites.h"
#include "security/tls/record_layer.h"

namespace orvelle::tls_test {

class FakeHandshakeLayer final : public IHandshakeLayer {
 public:
  explicit FakeHandshakeLayer(TRecordLayer& layer) : layer_(layer) {}

  TScSSLProtocol GetProtocol() const override { return Protocol; }
  bool HandshakeActive() const override { return Active; }
  void SetHandshakeInProgress(bool flag) override { Active = flag; }
  bool KeyUpdatePending() const override { return Pending; }
  TScCompression GetCompression() const override { return Compression; }
  // The alert is noted and sent before the throw, so a test that catches the error can still find
  // it in Alerts.
  [[noreturn]] void SendAlertAndRaise(TScAlertDescription alert, TScErrorCode code) override {
    Alerts.push_back(alert);
    layer_.SendAlert(TScAlert(alert));
    throw EScError(code);
  }
  void SendClientHello() override { ++ClientHellos; }
  void SendCloseNotify() override { ++CloseNotifies; }
  // Only counts the call; Pending stays as the test set it.
  void StartKeyUpdate() override { ++KeyUpdates; }
  void ProcessHandshakeRecord(TRecordMessage& record) override {
    const auto p = record.Plaintext();
    Handshake.emplace_back(p.begin(), p.end());
  }
  void ProcessChangeCipherSpec(TRecordMessage& record) override {
    const auto p = record.Plaintext();
    ChangeCipherSpecs.emplace_back(p.begin(), p.end());
  }
  TRecordResult ProcessAlert(TRecordMessage& record) override {
    const auto p = record.Plaintext();
    ReceivedAlerts.emplace_back(p.begin(), p.end());
    // The size test guards both index reads. Bytes 1, 0 are a close_notify; another alert such as
    // 2, 40 gives rrProcessed although it is fatal, so a test finds it only in ReceivedAlerts.
    return p.size() == 2 && TScAlert::FromWire(p[0], p[1]).Is(TScAlertDescription::adCloseNotify)
               ? TRecordResult::rrCloseNotify
               : TRecordResult::rrProcessed;
  }

  TScSSLProtocol Protocol = TScSSLProtocol::spTls12;
  bool Active = false;
  bool Pending = false;
  TScCompression Compression = TScCompression::csNone;
  std::vector<TScAlertDescription> Alerts;
  std::vector<TBytes> Handshake;
  std::vector<TBytes> ChangeCipherSpecs;
  std::vector<TBytes> ReceivedAlerts;
  int ClientHellos = 0;
  int CloseNotifies = 0;
  int KeyUpdates = 0;

 private:
  TRecordLayer& layer_;
};

inline THandshakeLayerFactory FakeFactory() {
  return [](TRecordLayer& layer, TScSecurityOptions&) {
    return std::make_unique<FakeHandshakeLayer>(layer);
  };
}

// The cast is unchecked, so the layer must have been made with FakeFactory.
inline FakeHandshakeLayer& Fake(TRecordLayer& layer) {
  return static_cast<FakeHandshakeLayer&>(layer.HandshakeLayer());
}

// Collects received application data.
class CollectingSink final : public IApplicationDataSink {
 public:
  void WriteApplicationData(std::span<const uint8_t> data) override {
    Data.insert(Data.end(), data.begin(), data.end());
    // Tells one write of ten bytes from two of five, which Data alone cannot.
    ++Writes;
  }
  TBytes Data;
  int Writes = 0;
};

// Everything flushed into a layer's pipe, consumed.
inline TBytes DrainPipe(TRecordLayer& layer) {
  TBytes out;
  TScReadResult r;
  if (!layer.PipeReader().TryRead(r)) return out;
  if (r.Buffer) {
    TScSequencePosition p = r.Buffer->Start();
    TScMemoryRef piece;
    while (r.Buffer->TryGet(p, piece)) {
      out.insert(out.end(), piece.Begin(), piece.Begin() + piece.Length);
    }
    // Marks everything as consumed, so the next drain returns only bytes flushed later.
    layer.PipeReader().AdvanceTo(r.Buffer->End());
  } else {
    layer.PipeReader().AdvanceTo(TScSequencePosition{});
  }
  return out;
}

// The records of a byte stream: {header + fragment} each.
inline std::vector<TBytes> SplitRecords(const TBytes& stream) {
  std::vector<TBytes> records;
  size_t at = 0;
  while (at + 5 <= stream.size()) {
    // Header bytes 3 and 4 hold the fragment length, big-endian: 1, 44 give 300, so the record
    // takes 305 bytes. Fewer than five bytes left at the end are dropped.
    const size_t length = size_t(stream[at + 3]) << 8 | stream[at + 4];
    records.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                         stream.begin() + static_cast<std::ptrdiff_t>(at + 5 + length));
    at += 5 + length;
  }
  return records;
}

// Keys of one suite for one direction, as key creation would make them.
struct SuiteKeys {
  std::unique_ptr<TSymmetricAlgorithm> Cipher;
  TBytes IV;
  std::unique_ptr<THMAC> MAC;
};

inline SuiteKeys MakeKeys(TScSSLCipherAlgorithm suite, const TBytes& key, const TBytes& iv,
                          const TBytes& macKey) {
  const TCipherSuiteInfo& row = CipherSuiteInfo(suite);
  SuiteKeys k;
  k.Cipher = row.CipherClass()->Create();
  k.Cipher->SetMode(row.Mode);
  k.Cipher->SetKey(key);
  k.IV = iv;
  // GCM authenticates the records itself, so MAC stays null for those suites.
  if (row.Mode != TCipherMode::cmGCM) {
    k.MAC = std::make_unique<THMAC>(CipherFactory::GetHashClass(row.Hash), macKey);
  }
  return k;
}

// Deterministic key material of the sizes a suite needs.
inline SuiteKeys MakeKeys(TScSSLCipherAlgorithm suite, uint8_t seed) {
  // The same suite and seed give the same keys, so a writer and a reader can each get their own
  // equal set.
  const TCipherSuiteInfo& row = CipherSuiteInfo(suite);
  auto bytes = [&](int n, uint8_t s) {
    TBytes b(static_cast<size_t>(n));
    // The cast wraps at 256: a start of 250 gives 250, 1, 8.
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(s + 7 * i);
    return b;
  };
  const int macSize = row.Mode == TCipherMode::cmGCM ? 0 : CipherFactory::GetHashSize(row.Hash);
  // Shifted seeds keep the key, IV and MAC key from starting with the same byte.
  return MakeKeys(suite, bytes(row.KeySize, seed), bytes(row.IVSize, seed + 1),
                  bytes(macSize, seed + 2));
}

}  // namespace orvelle::tls_test
