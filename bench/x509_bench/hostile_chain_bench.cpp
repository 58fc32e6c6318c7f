// Hostile paths through the name-constraint checks of path validation: a
// server sends its certificate and eleven CAs (twelve certificates, the
// most a path holds below its trust anchor), every CA with name
// constraints and every certificate with many names, all within the
// 256 KiB a Certificate message may hold. Each CA's constraints hold for
// every certificate below it: 66 CA-certificate pairs.
//
// BM_HostileNameConstraintsOtherForms: mailbox subtrees against DNS names,
// 16 names for every subtree (1024 names and 64 subtrees up to 4096 and
// 256, where a pair meets the limit of 2^20 names times subtrees). Nothing
// is compared, and the check used to pair every name with every subtree all
// the same: about 10^8 steps for 4096 names. Now a name meets only the
// subtrees of its form, and every name and subtree taken up counts against
// the path's budget. BM_HostileNameConstraintsSameForm: DNS subtrees that
// do not match the names, and one that does: the comparisons are real, and
// the path's budget of work ends them. items = names of one certificate;
// the time per name should stay flat as they grow. The certificates are
// decoded once, before: decoding is not measured here.
//
// Release build, 1024 / 2048 / 4096 names: other forms 22.6 / 66.8 / 434 ms
// before, 12.0 / 27.8 / 57.4 ms now; same form 112 / 201 / 203 ms before,
// 49 / 84 / 90 ms now (comparing the forms by their enumeration where
// they are one).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/smoke.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_chain.h"

namespace orvelle {
namespace {

TBytes Tlv(uint8_t tag, const TBytes& content) {
  TBytes out{tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
  } else if (n < 0x10000) {
    out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x83, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(n)});
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

TBytes Cat(const std::vector<TBytes>& parts) {
  TBytes out;
  for (const TBytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TBytes Text(const std::string& text) {
  return TBytes(text.begin(), text.end());
}

// CN=NAME.
TBytes Name(const std::string& commonName) {
  const TBytes attribute =
      Tlv(0x30, Cat({Tlv(0x06, {0x55, 0x04, 0x03}), Tlv(0x0C, Text(commonName))}));
  return Tlv(0x30, Tlv(0x31, attribute));
}

TBytes Extension(const TBytes& oid, bool critical, const TBytes& value) {
  return Tlv(0x30, Cat({Tlv(0x06, oid), critical ? TBytes{0x01, 0x01, 0xFF} : TBytes{},
                        Tlv(0x04, value)}));
}

// A certificate of Subject issued by Issuer with those names (general names,
// encoded) and, for a CA, those permitted subtrees (encoded). Its key and
// signature are placeholders: what is measured does not look at them.
TBytes Certificate(const std::string& subject, const std::string& issuer, const TBytes& names,
                   const TBytes* subtrees) {
  const TBytes ecdsaSha256 = Tlv(0x30, Tlv(0x06, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}));
  const TBytes ecKey =
      Tlv(0x30, Cat({Tlv(0x06, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01}),
                     Tlv(0x06, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07})}));
  TBytes point(66, 0);
  point[1] = 0x04;
  std::vector<TBytes> extensions = {
      Extension({0x55, 0x1D, 0x11}, false, Tlv(0x30, names)),
  };
  if (subtrees != nullptr) {
    extensions.push_back(Extension({0x55, 0x1D, 0x13}, true, Tlv(0x30, TBytes{0x01, 0x01, 0xFF})));
    extensions.push_back(Extension({0x55, 0x1D, 0x1E}, true, Tlv(0x30, Tlv(0xA0, *subtrees))));
  }
  const TBytes tbs =
      Tlv(0x30,
          Cat({Tlv(0xA0, Tlv(0x02, {0x02})), Tlv(0x02, {0x01}), ecdsaSha256, Name(issuer),
               Tlv(0x30, Cat({Tlv(0x17, Text("200101000000Z")), Tlv(0x17, Text("491231235959Z"))})),
               Name(subject), Tlv(0x30, Cat({ecKey, Tlv(0x03, point)})),
               Tlv(0xA3, Tlv(0x30, Cat(extensions)))}));
  return Tlv(0x30, Cat({tbs, ecdsaSha256, Tlv(0x03, TBytes(9, 0))}));
}

// NAMES general names of one form (tag) on the text "a", and SUBTREES
// subtrees of another form, or of the same form on "b" but for one on "a".
struct THostilePath {
  std::vector<std::shared_ptr<TScCertificate>> Certificates;  // server first
  size_t Bytes = 0;
};

THostilePath MakePath(int64_t names, int64_t subtrees, bool sameForm) {
  constexpr uint8_t kDNSName = 0x82;
  constexpr uint8_t kMailbox = 0x81;
  TBytes nameList;
  for (int64_t i = 0; i < names; ++i) {
    const TBytes name = Tlv(kDNSName, Text("a"));
    nameList.insert(nameList.end(), name.begin(), name.end());
  }
  TBytes subtreeList;
  for (int64_t i = 0; i < subtrees; ++i) {
    const TBytes base =
        sameForm ? Tlv(kDNSName, Text(i + 1 == subtrees ? "a" : "b")) : Tlv(kMailbox, Text("a"));
    const TBytes subtree = Tlv(0x30, base);
    subtreeList.insert(subtreeList.end(), subtree.begin(), subtree.end());
  }
  constexpr int kCAs = 11;
  THostilePath path;
  for (int i = 0; i <= kCAs; ++i) {
    const bool ca = i > 0;
    const std::string subject = ca ? "CA " + std::to_string(i) : "server";
    const TBytes der =
        Certificate(subject, "CA " + std::to_string(i + 1), nameList, ca ? &subtreeList : nullptr);
    path.Bytes += der.size();
    auto certificate = std::make_shared<TScCertificate>();
    certificate->SetRawData(der);
    path.Certificates.push_back(std::move(certificate));
  }
  return path;
}

void RunHostilePath(benchmark::State& state, bool sameForm) {
  const int64_t names = state.range(0);
  const THostilePath path = MakePath(names - 1, names / 16, sameForm);  // the subject is a name too
  if (path.Bytes > 256 * 1024) {
    state.SkipWithError("the path does not fit in a Certificate message");
    return;
  }
  // Decoded once, before: a certificate decodes its names once however many
  // checks read them, and decoding is not what is measured here.
  std::vector<TScCertificate*> chain;
  for (const auto& certificate : path.Certificates) chain.push_back(certificate.get());
  TScCertificateStatusSet status;
  TScCertificateChain::VerifyChain(nullptr, chain, status);
  for (auto _ : state) {
    TScCertificateChain::VerifyChain(nullptr, chain, status);
    benchmark::DoNotOptimize(status);
  }
  state.SetItemsProcessed(state.iterations() * names);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(path.Bytes));
}

void BM_HostileNameConstraintsOtherForms(benchmark::State& state) {
  RunHostilePath(state, false);
}
BENCHMARK(BM_HostileNameConstraintsOtherForms)
    ->Apply(bench_support::Sizes<1024, 2048, 4096>)
    ->Unit(benchmark::kMillisecond);

void BM_HostileNameConstraintsSameForm(benchmark::State& state) {
  RunHostilePath(state, true);
}
BENCHMARK(BM_HostileNameConstraintsSameForm)
    ->Apply(bench_support::Sizes<1024, 2048, 4096>)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle
