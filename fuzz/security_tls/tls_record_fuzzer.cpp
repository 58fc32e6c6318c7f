// Feeds arbitrary octets to the record layer's ProcessData under fixed
// keys. The first octet picks the protection (none, RC4, AES-CBC with SHA-1
// under TLS 1.0 and 1.2, AES-GCM and ChaCha20-Poly1305 under TLS 1.2 and
// 1.3), the second how many bytes arrive at a time. Decoding may fail with
// EScError or the cipher's "Encrypted data is corrupt"; anything else (a
// crash, a sanitizer report, a hang) is a finding.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/security_tls/passive_handshake_layer.h"
#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/exceptions.h"
#include "security/tls/cipher_suites.h"
#include "security/tls/record_layer.h"

namespace {

using namespace orvelle;

class Sink final : public IApplicationDataSink {
 public:
  void WriteApplicationData(std::span<const uint8_t>) override {}
};

struct Setup {
  TScSSLCipherAlgorithm suite;
  TScSSLProtocol protocol;
};
constexpr Setup kSetups[] = {
    {TScSSLCipherAlgorithm::caNone, TScSSLProtocol::spTls12},
    {TScSSLCipherAlgorithm::caRSA_RC4_128_SHA, TScSSLProtocol::spTls1},
    {TScSSLCipherAlgorithm::caRSA_AES_128_CBC_SHA, TScSSLProtocol::spTls1},
    {TScSSLCipherAlgorithm::caRSA_AES_128_CBC_SHA, TScSSLProtocol::spTls12},
    {TScSSLCipherAlgorithm::caRSA_AES_128_GCM_SHA256, TScSSLProtocol::spTls12},
    {TScSSLCipherAlgorithm::caECDHE_RSA_CHACHA20_POLY1305_SHA256, TScSSLProtocol::spTls12},
    {TScSSLCipherAlgorithm::caAES_128_GCM_SHA256, TScSSLProtocol::spTls13},
};

TBytes Fixed(int n, uint8_t seed) {
  TBytes b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + i);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Setup setup = kSetups[data[0] % std::size(kSetups)];
  const size_t chunk = 1 + data[1] % 64 * 97;
  TScSecurityOptions options;
  try {
    TRecordLayer layer(options, [&](TRecordLayer& l, TScSecurityOptions&) {
      return std::make_unique<TPassiveHandshakeLayer>(setup.protocol, &l);
    });
    if (setup.suite != TScSSLCipherAlgorithm::caNone) {
      const TCipherSuiteInfo& row = CipherSuiteInfo(setup.suite);
      auto cipher = row.CipherClass()->Create();
      cipher->SetMode(row.Mode);
      cipher->SetKey(Fixed(row.KeySize, 1));
      std::unique_ptr<THMAC> mac;
      if (row.Mode != TCipherMode::cmGCM) {
        mac = std::make_unique<THMAC>(CipherFactory::GetHashClass(row.Hash),
                                      Fixed(CipherFactory::GetHashSize(row.Hash), 2));
      }
      layer.SetReadCipher(std::move(cipher), Fixed(row.IVSize, 3), std::move(mac));
    }
    TRecordMessage incoming;
    Sink sink;
    for (size_t at = 2; at < size; at += chunk) {
      const size_t n = std::min(chunk, size - at);
      incoming.Append(std::span<const uint8_t>(data + at, n));
      int needed = 0;
      if (layer.ProcessData(incoming, &sink, needed) == TRecordResult::rrCloseNotify) break;
    }
  } catch (const Exception&) {
  }
  return 0;
}
