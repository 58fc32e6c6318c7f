// The server chain check of a handshake over certificates from the input:
// certificate decoding with every extension, the path search over what the
// server sent and the trusted certificates (namesakes, loops, long lists),
// path validation with its path lengths and name constraints, and the
// host-name match.
//
// Input: one octet of flags, four octets of Unix time (big-endian) for the
// clock, then certificates, each as a two-octet big-endian length and its
// DER. The first certificate is the server's; the last (flags & 3) are the
// trust anchors (a memory storage, the system stores are off); the ones
// between are what the server sent after its own. (flags >> 2) & 7 picks
// the host name. Seeds: chain_check/make_seeds.py, from the chains of
// tests/security/tls/data/make_chain_variants.sh.
//
// Failures to decode are the project's exceptions; a crash, a sanitizer
// report, another exception or a hang is a finding.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/tls/certificate_chain_check.h"
#include "security/tls/security_options.h"
#include "security/tls/system_cert_storages.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_list.h"
#include "security/x509/stores/storage.h"

namespace {

using namespace orvelle;

constexpr size_t kMaxCertificates = 400;

constexpr std::string_view kHosts[] = {
    "localhost",       "www.example.com", "127.0.0.1",   "2001:db8::1",
    "bad.example.com", "www.other.com",   "example.com", "a.b.example.com",
};

void Run(const uint8_t* data, size_t size) {
  if (size < 5) return;
  const uint8_t flags = data[0];
  const uint32_t seconds = (uint32_t{data[1]} << 24) | (uint32_t{data[2]} << 16) |
                           (uint32_t{data[3]} << 8) | uint32_t{data[4]};
  std::vector<std::shared_ptr<TScCertificate>> certificates;
  for (size_t at = 5; at + 2 <= size && certificates.size() < kMaxCertificates;) {
    const size_t length = (size_t{data[at]} << 8) | data[at + 1];
    at += 2;
    if (length > size - at) break;
    auto certificate = std::make_shared<TScCertificate>();
    try {
      certificate->SetRawData(TBytes(data + at, data + at + length));
    } catch (const Exception&) {
      return;
    }
    certificates.push_back(std::move(certificate));
    at += length;
  }
  const size_t anchors = flags & 3;
  if (certificates.size() < anchors + 1) return;

  const ScopedClock clock(std::make_shared<ManualClock>(UnixToDateTime(seconds)));
  TScMemoryStorage trusted;
  std::vector<TScCertificate*> received;
  for (size_t i = 0; i < certificates.size(); ++i) {
    if (i + anchors >= certificates.size()) {
      certificates[i]->SetName("anchor " + std::to_string(i));
      trusted.GetCertificates()->Add(certificates[i]);
    } else {
      received.push_back(certificates[i].get());
    }
  }
  TScSecurityOptions options;
  options.ChainChecked = true;
  options.TrustedStorage = &trusted;
  options.ExpectedHostName = std::string(kHosts[(flags >> 2) & 7]);
  TScChainProblem problem;
  try {
    (void)TScTLSCertificateChain::Check(received, options, &problem);
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetSystemCertStorages(nullptr, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size);
  return 0;
}
