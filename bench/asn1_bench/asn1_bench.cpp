// Time to decode one 1-2 KB certificate against the certificate schema,
// template copy included, and to read the fields a certificate check reads.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "security/runtime/base64.h"
#include "security/x509/asn1/asn1_compiler.h"

namespace orvelle {
namespace {

// The first certificate of 1-2 KB in the system trust bundle.
TBytes BundleCertificate() {
  // The variable replaces the default path when set. A file that can't be opened leaves the text
  // empty, so the loop finds no marker and the caller gets an empty result.
  const char* env = std::getenv("ORVELLE_CA_BUNDLE");
  std::ifstream in(env != nullptr ? env : "/etc/ssl/certs/ca-certificates.crt");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const std::string begin = "-----BEGIN CERTIFICATE-----";
  const std::string end = "-----END CERTIFICATE-----";
  // Stepping one character past the last match keeps the search from finding the same marker
  // again; a begin marker with no end marker after it ends the search.
  for (size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at + 1)) {
    size_t stop = text.find(end, at);
    if (stop == std::string::npos) break;
    // The view covers just the text between the markers, line breaks included: with the
    // 27-character begin marker at 100 and the end marker at 1500, it starts at 127 and is 1373
    // long.
    TBytes der = TBase64::Decode(
        std::string_view(text.data() + at + begin.size(), stop - at - begin.size()));
    // Measured on the decoded bytes, not on the Base64 text; both limits are inclusive.
    if (der.size() >= 1024 && der.size() <= 2048) return der;
  }
  return {};
}

void BM_DecodeCertificate(benchmark::State& state) {
  const TBytes der = BundleCertificate();
  if (der.empty()) {
    state.SkipWithError("no 1-2 KB certificate in the trust bundle");
    return;
  }
  for (auto _ : state) {
    // Built anew in each pass, so the time covers making and destroying the compiler, and no pass
    // starts from the state of the one before.
    TScASN1Compiler c;
    bool ok = c.Decode(TScASN1Description::asn1_CERTIFICATE_DESC, der);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(der.size()));
  state.SetItemsProcessed(state.iterations());
  state.counters["cert_bytes"] = static_cast<double>(der.size());
}
BENCHMARK(BM_DecodeCertificate);

void BM_DecodeAndReadCertificate(benchmark::State& state) {
  const TBytes der = BundleCertificate();
  if (der.empty()) {
    state.SkipWithError("no 1-2 KB certificate in the trust bundle");
    return;
  }
  for (auto _ : state) {
    TScASN1Compiler c;
    // The reads below dereference lookup results directly, so they run only after a decode that
    // succeeded.
    if (!c.Decode(TScASN1Description::asn1_CERTIFICATE_DESC, der)) {
      state.SkipWithError("certificate does not decode");
      return;
    }
    benchmark::DoNotOptimize(c.GetLexem("TBSCertificate")->GetEncodedData());
    benchmark::DoNotOptimize(c.GetLexem("SerialNumber")->GetAsString());
    benchmark::DoNotOptimize(c.GetLexem("NotAfter")->GetAsUtcDateTime());
    benchmark::DoNotOptimize(
        c.GetLexem("SignatureAlgorithm")->GetLexemByName("Algorithm")->GetAsOIdText());
    TScLexemInfo* subject = c.GetLexem("Subject");
    for (int i = 0; i < subject->GetCount(); ++i) {
      benchmark::DoNotOptimize(subject->GetItem(i)->FindLexem("AttrValue")->GetAsString());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(der.size()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAndReadCertificate);

}  // namespace
}  // namespace orvelle
