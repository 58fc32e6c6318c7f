// orvelle_check check HOST[:PORT] [--timeout MS]
// orvelle_check --db FILE import-hosts TEXTFILE
//
// Runs one certificate check as the program does (trust from the system
// store, so SSL_CERT_FILE selects the bundle) and prints one JSON object:
// status, grade, the certificate's fields, the chain's subjects, the
// validation flags and the error text. Exit code 0 whenever a result was
// produced, 2 for a usage error.
//
// import-hosts adds the hosts of a list file to the database FILE (created
// when missing) as the window's host import does; a refused or unreadable
// list adds nothing, prints the reason and exits with 1.

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/check/cert_checker.h"
#include "core/check/grading.h"
#include "core/display.h"
#include "core/host.h"
#include "core/host_import.h"
#include "core/i18n/language.h"
#include "core/reports/json_report.h"
#include "core/startup.h"
#include "core/storage/database.h"
#include "core/storage/sqlite_db.h"
#include "security/runtime/date_time.h"

using namespace orvelle;

namespace {

constexpr const char* kUsage =
    "usage: orvelle_check check HOST[:PORT] [--timeout MS]\n"
    "       orvelle_check --db FILE import-hosts TEXTFILE\n";

std::string Q(std::string_view text) {
  return TJsonWriter::QuoteString(text);
}

std::string DateText(TDateTime value) {
  return value == 0 ? "" : DateTimeToSQLText(value);
}

// "host", "host:8443", "[::1]:8443" or a bare IPv6 address.
bool ParseTarget(const std::string& text, std::string& host, int& port) {
  port = 443;
  host = text;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    if (close + 1 == text.size()) return !host.empty();
    if (text[close + 1] != ':') return false;
    port = std::atoi(text.c_str() + close + 2);
  } else if (text.find(':') != std::string::npos && text.find(':') == text.rfind(':')) {
    const size_t colon = text.find(':');
    host = text.substr(0, colon);
    port = std::atoi(text.c_str() + colon + 1);
  }
  return !host.empty() && port > 0 && port < 65536;
}

std::string FlagNames(TScCertificateStatusSet set) {
  std::string out;
  for (int bit = 0; bit < 16; ++bit) {
    const auto status = static_cast<TScCertificateStatus>(bit);
    if (!set.contains(status)) continue;
    out += std::string(out.empty() ? "" : ",") + Q(CertificateStatusName(status));
  }
  return "[" + out + "]";
}

std::string ResultJson(const TCertCheckResult& r) {
  const TCertificateInfo& c = r.Certificate;
  const int32_t days = DaysLeftAt(c.NotAfter, Now());
  const char grade = ComputeGrade(c, r.Status, days);
  std::ostringstream out;
  out << "{\"status\":" << Q(StatusText(r.Status)) << ",\"grade\":" << Q(std::string(1, grade))
      << ",\"tls_version\":" << Q(c.TLSVersion) << ",\"cipher_suite\":" << Q(c.CipherSuite)
      << ",\"subject_cn\":" << Q(c.SubjectCN) << ",\"issuer\":" << Q(c.Issuer)
      << ",\"not_before\":" << Q(DateText(c.NotBefore))
      << ",\"not_after\":" << Q(DateText(c.NotAfter)) << ",\"days_left\":" << days
      << ",\"fingerprint\":" << Q(c.Fingerprint) << ",\"key_algorithm\":" << Q(c.KeyAlgorithm)
      << ",\"key_size\":" << c.KeySize << ",\"signature_algorithm\":" << Q(c.SignatureAlgorithm)
      << ",\"sans\":" << Q(c.SANs) << ",\"self_signed\":" << (c.IsSelfSigned ? "true" : "false")
      << ",\"chain\":[";
  for (size_t i = 0; i < r.Chain.size(); ++i) out << (i ? "," : "") << Q(r.Chain[i].Subject);
  out << "],\"validation_status\":" << FlagNames(r.ValidationStatus)
      << ",\"error\":" << Q(r.ErrorMessage) << "}";
  return out.str();
}

int CommandCheck(const std::vector<std::string>& args) {
  std::string target;
  int timeout = 30000;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--timeout" && i + 1 < args.size()) {
      timeout = std::atoi(args[++i].c_str());
    } else if (target.empty()) {
      target = args[i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  std::string host;
  int port = 443;
  if (!ParseTarget(target, host, port)) {
    std::cerr << kUsage;
    return 2;
  }
  TCertChecker checker(CreateTrustStore());
  TCertCheckResult result;
  checker.Check(host, port, result, timeout);
  std::cout << ResultJson(result) << "\n";
  return 0;
}

// Appends the hosts after the stored ones, each with the next sort order,
// in one transaction.
int CommandImportHosts(const std::string& dbFile, const std::vector<std::string>& args) {
  if (dbFile.empty() || args.size() != 1) {
    std::cerr << kUsage;
    return 2;
  }
  const std::vector<THostImportEntry> entries = ParseHostImportText(ReadHostImportFile(args[0]));
  TOrvelleDB db(dbFile);
  TDatabaseLock lock(db);
  db.Prepare("SELECT COUNT(*) FROM HOST");
  int order = db.Step() ? db.ColumnInt(0) : 0;
  db.FinalizeStatement();
  db.BeginTransaction();
  try {
    db.Prepare(
        "INSERT INTO HOST (ADDRESS, DISPLAY_NAME, PORT, ENABLED, SORT_ORDER, CREATED_AT) VALUES "
        "(:ADDRESS, NULL, :PORT, 1, :SORT_ORDER, :CREATED_AT)");
    for (const THostImportEntry& entry : entries) {
      db.BindTextByName("ADDRESS", entry.Address);
      db.BindIntByName("PORT", entry.Port);
      db.BindIntByName("SORT_ORDER", order++);
      db.BindDateTimeByName("CREATED_AT", Now());
      db.ExecPrepared();
      db.Reset();
    }
    db.FinalizeStatement();
    db.Commit();
  } catch (...) {
    db.FinalizeStatement();
    db.Rollback();
    throw;
  }
  std::cout << entries.size() << " hosts added\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  Utf8Init();
  GetLanguage().SetLanguage("English");
  InitializeSecurityServices();
  int code = 2;
  try {
    std::string dbFile;
    if (args.size() >= 2 && args[0] == "--db") {
      dbFile = args[1];
      args.erase(args.begin(), args.begin() + 2);
    }
    const std::string command = args.empty() ? std::string() : args.front();
    if (!args.empty()) args.erase(args.begin());
    if (command == "check" && dbFile.empty()) {
      code = CommandCheck(args);
    } else if (command == "import-hosts") {
      code = CommandImportHosts(dbFile, args);
    } else {
      std::cerr << kUsage;
    }
  } catch (const std::exception& e) {
    std::cerr << "orvelle_check: " << e.what() << "\n";
    code = 1;
  }
  FinalizeSecurityServices();
  return code;
}
