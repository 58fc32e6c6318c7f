// Record protection through the record layer: per iteration one 16 KiB
// application-data record is sealed into the byte pipe, drained into the
// peer's receive buffer and opened again. Heap allocations are counted
// while the loop runs (allocs_per_record); after a warm-up the steady state
// must need none.
//
// BM_OpenSslSpeedAes128Gcm runs `openssl speed -evp aes-128-gcm` once in
// the same run, times AES-128-GCM record seal plus open next to it, and
// reports both and their ratio (record_vs_openssl; the bar is 0.4).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "bench/support/openssl_speed.h"
#include "fuzz/security_tls/passive_handshake_layer.h"
#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/exceptions.h"
#include "security/tls/cipher_suites.h"
#include "security/tls/record_layer.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The nothrow forms too (std::stable_sort's buffer takes one): a runtime
// that replaces every form itself, as AddressSanitizer's does, would
// otherwise hand out memory that the replaced delete frees with free().
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

namespace orvelle {
namespace {

class CountingSink final : public IApplicationDataSink {
 public:
  void WriteApplicationData(std::span<const uint8_t> data) override { bytes += data.size(); }
  uint64_t bytes = 0;
};

TBytes Fixed(int n, uint8_t seed) {
  TBytes b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + 3 * i);
  return b;
}

struct Keys {
  std::unique_ptr<TSymmetricAlgorithm> cipher;
  std::unique_ptr<THMAC> mac;
  TBytes iv;
};

Keys MakeKeys(TScSSLCipherAlgorithm suite) {
  const TCipherSuiteInfo& row = CipherSuiteInfo(suite);
  Keys k;
  k.cipher = row.CipherClass()->Create();
  k.cipher->SetMode(row.Mode);
  k.cipher->SetKey(Fixed(row.KeySize, 1));
  k.iv = Fixed(row.IVSize, 2);
  if (row.Mode != TCipherMode::cmGCM) {
    k.mac = std::make_unique<THMAC>(CipherFactory::GetHashClass(row.Hash),
                                    Fixed(CipherFactory::GetHashSize(row.Hash), 3));
  }
  return k;
}

// Moves everything the writer flushed into the reader's buffer.
void Transfer(TRecordLayer& writer, TRecordMessage& incoming) {
  TScReadResult r;
  if (!writer.PipeReader().TryRead(r)) return;
  TScSequencePosition p = r.Buffer->Start();
  TScMemoryRef piece;
  while (r.Buffer->TryGet(p, piece)) {
    incoming.Append(std::span<const uint8_t>(piece.Begin(), size_t(piece.Length)));
  }
  writer.PipeReader().AdvanceTo(r.Buffer->End());
}

void SealOpen(benchmark::State& state, TScSSLCipherAlgorithm suite, TScSSLProtocol protocol) {
  const int length = static_cast<int>(state.range(0));
  TScSecurityOptions options;
  auto factory = [protocol](TRecordLayer&, TScSecurityOptions&) {
    return std::make_unique<TPassiveHandshakeLayer>(protocol);
  };
  TRecordLayer writer(options, factory);
  TRecordLayer reader(options, factory);
  Keys w = MakeKeys(suite);
  Keys r = MakeKeys(suite);
  writer.SetWriteCipher(std::move(w.cipher), w.iv, std::move(w.mac));
  reader.SetReadCipher(std::move(r.cipher), r.iv, std::move(r.mac));
  TRecordMessage incoming;
  CountingSink sink;
  const TBytes payload = Fixed(length, 9);

  auto once = [&] {
    writer.SendRecord(payload, TScContentType::ctApplicationData);
    Transfer(writer, incoming);
    int needed = 0;
    reader.ProcessData(incoming, &sink, needed);
  };
  for (int i = 0; i < 8; ++i) once();  // warm-up: pool blocks, segments, buffers
  const uint64_t before = g_allocations.load();
  for (auto _ : state) once();
  const uint64_t allocations = g_allocations.load() - before;
  if (sink.bytes != uint64_t(length) * (state.iterations() + 8)) {
    state.SkipWithError("records were lost");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * length);
  state.counters["allocs_per_record"] =
      double(allocations) / double(state.iterations() == 0 ? 1 : state.iterations());
}

void BM_RecordSealOpenAES128GCM(benchmark::State& state) {
  SealOpen(state, TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_GCM_SHA256, TScSSLProtocol::spTls12);
}
BENCHMARK(BM_RecordSealOpenAES128GCM)->Arg(16384);

void BM_RecordSealOpenChaCha20Poly1305(benchmark::State& state) {
  SealOpen(state, TScSSLCipherAlgorithm::caECDHE_RSA_CHACHA20_POLY1305_SHA256,
           TScSSLProtocol::spTls12);
}
BENCHMARK(BM_RecordSealOpenChaCha20Poly1305)->Arg(16384);

void BM_RecordSealOpenAES128CBCSHA1(benchmark::State& state) {
  SealOpen(state, TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_CBC_SHA, TScSSLProtocol::spTls12);
}
BENCHMARK(BM_RecordSealOpenAES128CBCSHA1)->Arg(16384);

void BM_RecordSealOpenTls13AES128GCM(benchmark::State& state) {
  SealOpen(state, TScSSLCipherAlgorithm::caAES_128_GCM_SHA256, TScSSLProtocol::spTls13);
}
BENCHMARK(BM_RecordSealOpenTls13AES128GCM)->Arg(16384);

// openssl's own AES-128-GCM figure for 16384-byte blocks, in bytes per
// second (its table is in thousands of bytes per second).
double OpenSslSpeedAes128Gcm() {
  const std::string out = bench_support::CommandOutput(
      "openssl speed -evp aes-128-gcm -bytes 16384 -seconds 1 2>/dev/null");
  // Last line: "AES-128-GCM   123456.78k"
  const size_t at = out.rfind("AES-128-GCM");
  if (at == std::string::npos) return 0;
  std::istringstream line(out.substr(at + 11));
  std::string figure;
  line >> figure;
  if (figure.empty() || figure.back() != 'k') return 0;
  figure.pop_back();
  return std::atof(figure.c_str()) * 1000.0;
}

// Payload bytes per second of AES-128-GCM record seal plus open over about
// a second of this thread's CPU time (openssl speed counts CPU time too, so
// a busy machine does not skew the ratio).
double RecordSealOpenAes128Gcm() {
  TScSecurityOptions options;
  auto factory = [](TRecordLayer&, TScSecurityOptions&) {
    return std::make_unique<TPassiveHandshakeLayer>(TScSSLProtocol::spTls12);
  };
  TRecordLayer writer(options, factory);
  TRecordLayer reader(options, factory);
  Keys w = MakeKeys(TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_GCM_SHA256);
  Keys r = MakeKeys(TScSSLCipherAlgorithm::caECDHE_RSA_AES_128_GCM_SHA256);
  writer.SetWriteCipher(std::move(w.cipher), w.iv, std::move(w.mac));
  reader.SetReadCipher(std::move(r.cipher), r.iv, std::move(r.mac));
  TRecordMessage incoming;
  CountingSink sink;
  const TBytes payload = Fixed(16384, 9);
  return bench_support::ItemsPerCpuSecond([&] {
    const uint64_t before = sink.bytes;
    for (int i = 0; i < 256; ++i) {
      writer.SendRecord(payload, TScContentType::ctApplicationData);
      Transfer(writer, incoming);
      int needed = 0;
      reader.ProcessData(incoming, &sink, needed);
    }
    return double(sink.bytes - before);
  });
}

// Both figures in the same run, and their ratio: the bar is 0.4.
void BM_OpenSslSpeedAes128Gcm(benchmark::State& state) {
  double openssl = 0;
  double records = 0;
  for (auto _ : state) {
    openssl = OpenSslSpeedAes128Gcm();
    records = RecordSealOpenAes128Gcm();
  }
  if (openssl == 0) state.SkipWithError("openssl speed gave no figure");
  state.counters["openssl_bytes_per_second"] = openssl;
  state.counters["record_bytes_per_second"] = records;
  state.counters["record_vs_openssl"] = openssl == 0 ? 0 : records / openssl;
}
BENCHMARK(BM_OpenSslSpeedAes128Gcm)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orvelle
