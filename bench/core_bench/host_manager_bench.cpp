// The host manager's hot paths: the snapshot list the window copies every
// two seconds, and one check result applied and recorded in a real database
// file; and the opening of a database file, which reads every row once to
// check it.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/host_manager.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "security/runtime/date_time.h"

namespace {

using orvelle::TCertCheckResult;
using orvelle::THostManager;
using orvelle::THostManagerLock;
using orvelle::TOrvelleDB;
using orvelle::TSettingsManager;

// A database file in a folder of its own, removed afterwards.
class TBenchDatabase {
 public:
  TBenchDatabase() {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvelle_core_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    db_ = std::make_unique<TOrvelleDB>((folder_ / "bench.db").string());
    settings_ = std::make_unique<TSettingsManager>(*db_);
    manager_ = std::make_unique<THostManager>(*db_, *settings_);
  }
  ~TBenchDatabase() {
    manager_.reset();
    settings_.reset();
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  THostManager& Manager() { return *manager_; }
  TOrvelleDB& Db() { return *db_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<TOrvelleDB> db_;
  std::unique_ptr<TSettingsManager> settings_;
  std::unique_ptr<THostManager> manager_;
};

TCertCheckResult GoodResult(int serial) {
  TCertCheckResult r;
  r.Success = true;
  r.Status = orvelle::TCertStatus::csOK;
  r.Certificate.SubjectCN = "host.example.com";
  r.Certificate.Issuer = "Example Intermediate CA";
  r.Certificate.SerialNumber = std::to_string(serial);
  r.Certificate.SANs = "host.example.com,www.host.example.com";
  r.Certificate.Fingerprint =
      "ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:"
      "67:89";
  r.Certificate.NotBefore = orvelle::Now() - 30;
  r.Certificate.NotAfter = orvelle::Now() + 200;
  r.Certificate.KeyAlgorithm = "EC";
  r.Certificate.KeySize = 256;
  r.Certificate.SignatureAlgorithm = "ecdsa-with-SHA256";
  r.Certificate.TLSVersion = "TLS 1.3";
  r.Certificate.CipherSuite = "TLS_AES_256_GCM_SHA384";
  r.Chain = {{"host.example.com", "Example Intermediate CA", r.Certificate.NotBefore,
              r.Certificate.NotAfter, false, "01", "EC", 256},
             {"Example Intermediate CA", "Example Root CA", r.Certificate.NotBefore,
              r.Certificate.NotAfter + 1000, false, "02", "EC", 384}};
  return r;
}

// Hosts in memory with results, as after a check cycle, then the snapshot
// list taken over and over.
void RunGetSnapshots(benchmark::State& state, int hostCount) {
  TBenchDatabase bench;
  THostManager& manager = bench.Manager();
  {
    // One transaction keeps the set-up short.
    orvelle::TDatabaseLock dbLock(bench.Db());
    bench.Db().BeginTransaction();
    for (int i = 0; i < hostCount; ++i) {
      orvelle::THost& host = manager.AddHost("host" + std::to_string(i) + ".example.com", 443,
                                             "Host " + std::to_string(i));
      THostManagerLock lock(manager);
      const TCertCheckResult r = GoodResult(i);
      host.Status = r.Status;
      host.SetCertificate(r.Certificate, r.Chain);
    }
    bench.Db().Commit();
  }
  for (auto _ : state) {
    auto snapshots = manager.GetSnapshots();
    benchmark::DoNotOptimize(snapshots.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetSnapshots2000(benchmark::State& state) {
  RunGetSnapshots(state, 2000);
}
BENCHMARK(BM_GetSnapshots2000)->Unit(benchmark::kMillisecond);

// Five times the hosts: the cost per call should grow no faster than the
// list.
void BM_GetSnapshots10000(benchmark::State& state) {
  RunGetSnapshots(state, 10000);
}
BENCHMARK(BM_GetSnapshots10000)->Unit(benchmark::kMillisecond);

void BM_ApplyResultAndHistory(benchmark::State& state) {
  TBenchDatabase bench;
  THostManager& manager = bench.Manager();
  const int32_t id = manager.AddHost("host.example.com", 443, "").ID;
  int serial = 0;
  for (auto _ : state) {
    // Every other result changes the certificate, so both the update of a
    // run and the insert of a new one are measured.
    TCertCheckResult r = GoodResult(serial / 2);
    if ((serial / 2) % 2 == 1) r.Certificate.Fingerprint[0] = '0';
    ++serial;
    manager.ApplyCheckResult(id, r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyResultAndHistory)->Unit(benchmark::kMicrosecond);

// A database of a thousand hosts with HistoryRows history rows, opened (and
// so checked) over and over: twice the rows should take about twice the
// time.
void RunOpenWithHistory(benchmark::State& state, int historyRows) {
  TBenchDatabase bench;
  {
    orvelle::TDatabaseLock lock(bench.Db());
    bench.Db().Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
        "INSERT INTO HOST (ID, ADDRESS, PORT, CREATED_AT) SELECT i, 'host' || i || "
        "'.example.com', 443, '2026-03-05 14:07:09' FROM n");
    bench.Db().Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(historyRows) +
        ") INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, CHECK_COUNT, STATUS, GRADE, "
        "SUBJECT_CN, ISSUER, SERIAL_NUMBER, NOT_BEFORE, NOT_AFTER, SANS, FINGERPRINT, "
        "KEY_ALGORITHM, KEY_SIZE, SIGNATURE_ALGORITHM, IS_SELF_SIGNED, TLS_VERSION, CIPHER_SUITE) "
        "SELECT i % 1000 + 1, '2026-03-05 14:07:09', '2026-03-06 14:07:09', 3, i % 7, 'A', "
        "'host.example.com', 'Example Intermediate CA', i, '2026-01-01 00:00:00', "
        "'2027-01-01 00:00:00', 'host.example.com,www.host.example.com', 'ab:cd:ef:01:23:45', "
        "'EC', 256, 'ecdsa-with-SHA256', 0, 'TLS 1.3', 'TLS_AES_256_GCM_SHA384' FROM n");
  }
  const std::string file = bench.Db().FileName();
  for (auto _ : state) {
    TOrvelleDB db(file);
    benchmark::DoNotOptimize(db.Handle());
  }
  state.SetItemsProcessed(state.iterations() * historyRows);
}

void BM_OpenWithHistory25000(benchmark::State& state) {
  RunOpenWithHistory(state, 25000);
}
BENCHMARK(BM_OpenWithHistory25000)->Unit(benchmark::kMillisecond);

void BM_OpenWithHistory50000(benchmark::State& state) {
  RunOpenWithHistory(state, 50000);
}
BENCHMARK(BM_OpenWithHistory50000)->Unit(benchmark::kMillisecond);

}  // namespace
