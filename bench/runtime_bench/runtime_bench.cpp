// Speed of the runtime helpers that sit on the paths of every check: Base64
// of PEM certificates, hexadecimal fingerprints, the UTF-8 sanitiser for
// certificate text and the host-name masks.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "security/runtime/base64.h"
#include "security/runtime/hex.h"
#include "security/runtime/mask.h"
#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

// The fixed seed gives the same bytes in every run, so results can be compared; each byte is the
// low eight bits of one generator output.
TBytes RandomBytes(size_t n) {
  std::mt19937 rng(42);
  TBytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

void Base64Encode(benchmark::State& state) {
  const TBytes data = RandomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TBase64::Encode(data));
  // Counts the raw bytes going in, while Base64Decode counts the text it reads, line breaks
  // included: 1500 bytes become 2000 characters on 32 lines, 2032 in all. The two rates therefore
  // have different bases.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Base64Encode)->Arg(1500)->Arg(64 << 10);

void Base64Decode(benchmark::State& state) {
  // PEM layout: 64 characters per line.
  const std::string flat =
      TBase64::EncodeToString(RandomBytes(static_cast<size_t>(state.range(0))));
  std::string pem;
  // substr stops at the end of the string, so a shorter last line needs no special case.
  for (size_t i = 0; i < flat.size(); i += 64) pem += flat.substr(i, 64) + "\n";
  for (auto _ : state) benchmark::DoNotOptimize(TBase64::Decode(std::string_view(pem)));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pem.size()));
}
BENCHMARK(Base64Decode)->Arg(1500)->Arg(64 << 10);

void Fingerprint(benchmark::State& state) {
  const TBytes digest = RandomBytes(32);
  for (auto _ : state) benchmark::DoNotOptimize(BytesToHexWithSeparator(digest, ":"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Fingerprint);

void SanitizeValidText(benchmark::State& state) {
  std::string text;
  // Adds whole 27-byte pieces until 4096 is reached, 152 of them or 4104 bytes, so no multi-byte
  // sequence is cut. The literal is split before the "e" because a hex escape would otherwise take
  // it in as another digit.
  while (text.size() < 4096)
    text +=
        "Stra\xC3\x9F"
        "e \xE2\x82\xAC CN=example.com ";
  for (auto _ : state) benchmark::DoNotOptimize(SanitizeUtf8(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(SanitizeValidText);

void SanitizeBrokenText(benchmark::State& state) {
  const TBytes noise = RandomBytes(4096);
  // Built from the range, so zero bytes in the noise stay in the text and its length is 4096.
  const std::string text(noise.begin(), noise.end());
  for (auto _ : state) benchmark::DoNotOptimize(SanitizeUtf8(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(SanitizeBrokenText);

// Times a lone star and a star between two fixed parts, where it has to cover "eu-west", a hyphen
// included. Each iteration makes two matches, hence the factor 2 in the item count.
void HostMask(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(MatchesMask("www", "*"));
    benchmark::DoNotOptimize(MatchesMask("mail-eu-west-1", "mail-*-1"));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(HostMask);

}  // namespace
}  // namespace orvelle
