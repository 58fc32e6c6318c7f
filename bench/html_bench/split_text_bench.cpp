// Cutting text into words and white space for line breaking, per language:
// the pieces every text node of a page goes through.

#include <benchmark/benchmark.h>

#include <string>

#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle {
namespace {

// Measures how fast the container's SplitText cuts running text into pieces, with one benchmark
// each for English, German and Japanese. Each passes a sample to SplitTextBench, which repeats it
// to at least 64 KB before the loop and counts the pieces handed to a callback.
std::string Repeated(const char* sentence, size_t bytes) {
  // Whole sentences are appended, so no multi-byte character is cut at the end and the result may
  // exceed bytes. An empty sentence would never end the loop.
  std::string text;
  while (text.size() < bytes) text += sentence;
  return text;
}

void SplitTextBench(benchmark::State& state, const char* sentence) {
  const std::string text = Repeated(sentence, 64 * 1024);
  html_test::FixedMetricsContainer container;
  size_t pieces = 0;
  for (auto _ : state) {
    // The callback does almost nothing, so the time is mostly the splitting itself.
    container.SplitText(text, [&](std::string_view piece, TVellumTextPiece) {
      benchmark::DoNotOptimize(piece.data());
      ++pieces;
    });
  }
  benchmark::DoNotOptimize(pieces);
  // Uses the real length, not the 64 KB asked for.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_SplitTextEnglish(benchmark::State& state) {
  SplitTextBench(state,
                 "The certificate of mail.example.com expires in 12 days (on 2025-03-14); "
                 "a well-known intermediate signs it, and the server offers TLS 1.3 only. ");
}
BENCHMARK(BM_SplitTextEnglish);

void BM_SplitTextGerman(benchmark::State& state) {
  SplitTextBench(state,
                 "Das Zertifikat von mail.example.com läuft in 12 Tagen ab (am 14.03.2025); "
                 "eine bekannte Zwischenzertifizierungsstelle hat es ausgestellt, "
                 "überfällige Prüfungen werden gemeldet. ");
}
BENCHMARK(BM_SplitTextGerman);

// Japanese puts no spaces between words, so breaks cannot be found by white space alone. Its
// characters here take three bytes each in UTF-8, so a given number of bytes holds fewer
// characters than in the English run.
void BM_SplitTextJapanese(benchmark::State& state) {
  SplitTextBench(state,
                 "\xE8\xA8\xBC\xE6\x98\x8E\xE6\x9B\xB8\xE3\x81\xAE\xE6\x9C\x89\xE5\x8A\xB9"
                 "\xE6\x9C\x9F\xE9\x99\x90\xE3\x81\xAF\xE3\x81\x82\xE3\x81\xA8"
                 "12\xE6\x97\xA5\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82"
                 "\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x90\xE3\x83\xBC\xE3\x81\xAF"
                 "TLS 1.3\xE3\x81\xAE\xE3\x81\xBF\xE3\x82\x92\xE6\x8F\x90\xE4\xBE\x9B"
                 "\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82");
}
BENCHMARK(BM_SplitTextJapanese);

}  // namespace
}  // namespace orvelle
