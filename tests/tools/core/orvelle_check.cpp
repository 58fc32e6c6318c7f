// orvelle_check [--db FILE] COMMAND ...
//
//   check HOST[:PORT] [--timeout MS]
//     Runs one certificate check as the program does (trust from the system
//     store, so SSL_CERT_FILE selects the bundle) and prints one JSON object:
//     status, grade, the certificate's fields, the chain's subjects, the
//     validation flags and the error text.
//   add HOST[:PORT] [NAME]   a host for the database; prints its id
//   list                     the hosts as a JSON array of snapshots
//   round                    one check cycle and the history purge, as the
//                            check thread runs them; then the list
//   history ID               the host's history runs, newest first
//   set NAME VALUE           stores a setting (TIMEOUT, CHECK_INTERVAL, ...)
//   report FORMAT FILE       the host report: html, csv, text, xml or json
//   import-hosts TEXTFILE    the hosts of a list file, added as the window's
//                            host import adds them; a refused or unreadable
//                            list adds nothing and prints the reason
//
// The database commands work on FILE (default: beside the program). Exit
// code 0 whenever the command did its work, 1 for a failure, 2 for a usage
// error.

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/check/cert_check_thread.h"
#include "core/check/cert_checker.h"
#include "core/check/grading.h"
#include "core/display.h"
#include "core/host.h"
#include "core/host_import.h"
#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/reports/host_report.h"
#include "core/reports/json_report.h"
#include "core/startup.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/sqlite_db.h"
#include "security/runtime/date_time.h"

using namespace orvelle;

namespace {

// Command-line front end to the certificate checker and the host database. main takes an optional
// leading --db pair off the arguments and hands the rest to CommandCheck, which works from its
// arguments alone, or to CommandDatabase, which first loads the hosts into the shared manager.
// Both return the exit code, while an exception from either ends in main as code 1. Results go to
// standard output, mostly as JSON put together by hand from the small text helpers; usage and
// errors go to standard error. The services started in main must be up before a command runs and
// are taken down after it.
constexpr const char* kUsage =
    "usage: orvelle_check [--db FILE] check HOST[:PORT] [--timeout MS]\n"
    "       orvelle_check [--db FILE] add HOST[:PORT] [NAME] | list | round | history ID\n"
    "       orvelle_check [--db FILE] set NAME VALUE | report html|csv|text|xml|json FILE\n"
    "       orvelle_check [--db FILE] import-hosts TEXTFILE\n";

// Brings its own quotation marks, so callers write none around it; every text value put into the
// JSON must pass through here.
std::string Q(std::string_view text) {
  return TJsonWriter::QuoteString(text);
}

// A date of 0 stands for "none" and becomes empty text, so the JSON shows "" instead of a
// formatted zero date.
std::string DateText(TDateTime value) {
  return value == 0 ? "" : DateTimeToSQLText(value);
}

// "host", "host:8443", "[::1]:8443" or a bare IPv6 address.
bool ParseTarget(const std::string& text, std::string& host, int& port) {
  // Stays in force when the text names no port. Both outputs are written before the text is
  // judged, so a caller must not use them after a false return.
  port = 443;
  host = text;
  // For "[::1]:8443" the closing bracket is at 4: the host is the 3 characters from 1, "::1", and
  // the port is read from 6, just past the colon.
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    // "[::1]" ends at its bracket and keeps port 443; "[]" leaves an empty host and is refused.
    if (close + 1 == text.size()) return !host.empty();
    if (text[close + 1] != ':') return false;
    port = std::atoi(text.c_str() + close + 2);
  } else if (text.find(':') != std::string::npos && text.find(':') == text.rfind(':')) {
    // Just one colon separates a port. Text with several, such as "::1", never gets here and stays
    // whole as the host, with port 443.
    const size_t colon = text.find(':');
    host = text.substr(0, colon);
    port = std::atoi(text.c_str() + colon + 1);
  }
  // Text without leading digits after the colon gives port 0, so "host:" and "host:abc" are
  // refused here, as is ":443" for its empty host.
  return !host.empty() && port > 0 && port < 65536;
}

// Lists the flags in the order of their numeric values, 0 to 15; a status numbered 16 or higher
// would need a larger bound to appear. An empty set gives "[]".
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
  // Worked out once, so that the grade and the printed days_left rest on the same number.
  const int32_t days = DaysLeftAt(c.NotAfter, Now());
  const char grade = ComputeGrade(c, r.Status, days, r.Chain);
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
      // Steps over the value as well, so that the loop does not take it for the target.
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
  // Also catches a missing target: empty text gives an empty host, which is refused.
  if (!ParseTarget(target, host, port)) {
    std::cerr << kUsage;
    return 2;
  }
  TCertChecker checker(CreateTrustStore());
  TCertCheckResult result;
  // What the check finds goes into the JSON, not the exit code: a bad certificate still ends with
  // 0, so scripts must read the status field.
  checker.Check(host, port, result, timeout);
  std::cout << ResultJson(result) << "\n";
  return 0;
}

// Gives the bare JSON words; a bool streamed directly would print as 1 or 0.
std::string Bool(bool value) {
  return value ? "true" : "false";
}

// Reports the status and grade held in the snapshot, where ResultJson computes the grade afresh.
std::string SnapshotJson(const THostSnapshot& h) {
  const TCertificateInfo& c = h.Certificate();
  std::ostringstream out;
  out << "{\"id\":" << h.ID << ",\"name\":" << Q(h.GetDisplayName())
      << ",\"address\":" << Q(h.Address) << ",\"port\":" << h.Port
      << ",\"enabled\":" << Bool(h.Enabled) << ",\"sort_order\":" << h.SortOrder
      << ",\"status\":" << Q(StatusText(h.Status)) << ",\"grade\":" << Q(std::string(1, h.Grade))
      << ",\"last_check\":" << Q(DateText(h.LastCheck)) << ",\"error\":" << Q(h.LastError)
      << ",\"subject_cn\":" << Q(c.SubjectCN) << ",\"issuer\":" << Q(c.Issuer)
      << ",\"not_after\":" << Q(DateText(c.NotAfter)) << ",\"days_left\":" << h.DaysLeft()
      << ",\"fingerprint\":" << Q(c.Fingerprint) << ",\"tls_version\":" << Q(c.TLSVersion)
      << ",\"chain\":[";
  for (size_t i = 0; i < h.Chain().size(); ++i) out << (i ? "," : "") << Q(h.Chain()[i].Subject);
  out << "]}";
  return out.str();
}

std::string HistoryJson(const TCheckHistoryRecord& r) {
  std::ostringstream out;
  out << "{\"first_seen\":" << Q(DateText(r.FirstSeen))
      << ",\"last_seen\":" << Q(DateText(r.LastSeen)) << ",\"check_count\":" << r.CheckCount
      << ",\"status\":" << Q(StatusText(r.Status)) << ",\"grade\":" << Q(std::string(1, r.Grade))
      << ",\"subject_cn\":" << Q(r.SubjectCN) << ",\"issuer\":" << Q(r.Issuer)
      << ",\"serial_number\":" << Q(r.SerialNumber) << ",\"not_after\":" << Q(DateText(r.NotAfter))
      << ",\"fingerprint\":" << Q(r.Fingerprint) << ",\"key_algorithm\":" << Q(r.KeyAlgorithm)
      << ",\"key_size\":" << r.KeySize << ",\"tls_version\":" << Q(r.TLSVersion)
      << ",\"self_signed\":" << Bool(r.IsSelfSigned) << ",\"error\":" << Q(r.ErrorMessage) << "}";
  return out.str();
}

void PrintList() {
  const std::vector<THostSnapshot> hosts = GetHostManager().GetSnapshots();
  std::cout << "[";
  for (size_t i = 0; i < hosts.size(); ++i)
    std::cout << (i ? ",\n " : "") << SnapshotJson(hosts[i]);
  std::cout << "]\n";
}

// Matches the exact lower-case name. On false the format is left untouched, so the caller must
// test the result before using it.
bool ParseFormat(const std::string& name, TReportFormat& format) {
  const struct {
    const char* name;
    TReportFormat format;
  } kFormats[] = {{"html", TReportFormat::rfHTML},
                  {"csv", TReportFormat::rfCSV},
                  {"text", TReportFormat::rfText},
                  {"xml", TReportFormat::rfXML},
                  {"json", TReportFormat::rfJSON}};
  for (const auto& f : kFormats) {
    if (name == f.name) {
      format = f.format;
      return true;
    }
  }
  return false;
}

// Each branch tests the number of arguments along with the name, so a known command with the wrong
// count falls through to the usage text and code 2.
int CommandDatabase(const std::string& command, const std::vector<std::string>& args) {
  THostManager& manager = GetHostManager();
  manager.LoadHosts();
  if (command == "add" && (args.size() == 1 || args.size() == 2)) {
    std::string host;
    int port = 443;
    if (!ParseTarget(args[0], host, port)) {
      std::cerr << kUsage;
      return 2;
    }
    const THost& added = manager.AddHost(host, port, args.size() == 2 ? args[1] : "");
    std::cout << "{\"id\":" << added.ID << "}\n";
  } else if (command == "list" && args.empty()) {
    PrintList();
  } else if (command == "round" && args.empty()) {
    TCertCheckThread thread(manager);
    // Called directly, so the cycle is over before the list is printed.
    thread.RunOnce();
    PrintList();
  } else if (command == "history" && args.size() == 1) {
    const std::vector<TCheckHistoryRecord> history =
        manager.LoadHistory(std::atoi(args[0].c_str()));
    std::cout << "[";
    for (size_t i = 0; i < history.size(); ++i) {
      std::cout << (i ? ",\n " : "") << HistoryJson(history[i]);
    }
    std::cout << "]\n";
  } else if (command == "import-hosts" && args.size() == 1) {
    // The whole file is read and parsed before the first host is added; an exception from either
    // step therefore leaves the hosts as they were.
    const std::vector<THostImportEntry> entries = ParseHostImportText(ReadHostImportFile(args[0]));
    for (const THostImportEntry& entry : entries) manager.AddHost(entry.Address, entry.Port, "");
    std::cout << entries.size() << " hosts added\n";
  } else if (command == "set" && args.size() == 2) {
    GetSettings().SetString(args[0], args[1]);
    GetSettings().Save();
  } else if (command == "report" && args.size() == 2) {
    // Has no value until ParseFormat succeeds, hence the return before its first use.
    TReportFormat format;
    if (!ParseFormat(args[0], format)) {
      std::cerr << kUsage;
      return 2;
    }
    const std::vector<THostSnapshot> hosts = manager.GetSnapshots();
    SaveHostReportToFile(args[1], format, hosts);
  } else {
    std::cerr << kUsage;
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Leaves before any service is started, so there is nothing to take down.
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  Utf8Init();
  GetLanguage().SetLanguage("English");
  InitializeSecurityServices();
  // The code for a missing or unknown command, whose branch prints the usage and sets nothing.
  int code = 2;
  try {
    // Recognised only as the first word, and handled before any command so that the hosts are
    // loaded from the chosen file. "--db a.db list" is cut down to "list".
    if (args.size() >= 2 && args[0] == "--db") {
      SetDatabase(std::make_unique<TOrvelleDB>(args[1]));
      args.erase(args.begin(), args.begin() + 2);
    }
    const std::string command = args.empty() ? "" : args.front();
    if (!args.empty()) args.erase(args.begin());
    if (command == "check") {
      code = CommandCheck(args);
    } else if (command == "add" || command == "list" || command == "round" ||
               command == "history" || command == "set" || command == "report" ||
               command == "import-hosts") {
      code = CommandDatabase(command, args);
    } else {
      std::cerr << kUsage;
    }
  } catch (const std::exception& e) {
    std::cerr << "orvelle_check: " << e.what() << "\n";
    code = 1;
  }
  // Reached after success and after a caught exception alike. The database goes after the hosts
  // and settings that are kept in it.
  FreeHostManager();
  FreeSettings();
  FreeDatabase();
  FinalizeSecurityServices();
  return code;
}
