#include "test_pki.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "security/x509/certificate.h"

namespace orvelle::tls_test {

namespace {

// The folder is made once per build: every test case runs in a process of
// its own. It lies beside the test programs under a name that changes with
// the script, and a lock file keeps two processes from making it at once.
std::string MakePkiOnce() {
  if (!HaveProgram("openssl")) return {};
  const std::string script =
      std::string(ORVELLE_SOURCE_DIR) + "/tests/security/tls/data/make_test_pki.sh";
  const std::string text = ReadTextFile(script);
  if (text.empty()) return {};
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char b : text) hash = (hash ^ b) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof name, "tls-pki-%016llx", static_cast<unsigned long long>(hash));
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path base =
      ec ? std::filesystem::temp_directory_path() : exe.parent_path();
  const std::filesystem::path dir = base / name;
  const std::filesystem::path done = dir / "done";
  if (std::filesystem::exists(done, ec)) return dir.string();

  const std::string lockPath = dir.string() + ".lock";
  const int lock = ::open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock < 0) return {};
  ::flock(lock, LOCK_EX);
  std::string result;
  if (std::filesystem::exists(done, ec)) {
    result = dir.string();
  } else {
    std::filesystem::remove_all(dir, ec);
    const std::string log = dir.string() + ".log";
    if (RunProgram({"sh", script, dir.string()}, log, 60000) == 0) {
      std::ofstream(done.string()) << "";
      result = dir.string();
    }
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return result;
}

}  // namespace

const std::string& TestPki::Dir() {
  static const std::string dir = MakePkiOnce();
  return dir;
}

TBytes TestPki::Der(std::string_view name) {
  std::ifstream in(Pem(name));
  if (!in) throw std::runtime_error("no certificate " + std::string(name));
  TScCertificate certificate;
  certificate.ImportFrom(in);
  return certificate.GetRawData();
}

TDateTime TestPki::MadeAtUtc() {
  const std::string text = ReadTextFile(Dir() + "/made_at");
  const long long seconds = std::stoll(text);
  return UnixToDateTime(seconds);
}

PkiClock::PkiClock(double extraDays)
    : previous_(
          SetClock(std::make_shared<ManualClock>(TestPki::MadeAtUtc() + 1.0 / 24 + extraDays))) {}

PkiClock::~PkiClock() {
  SetClock(previous_);
}

PkiServer::PkiServer(std::string_view name, std::string_view chainFile,
                     std::vector<std::string> extraArgs) {
  const int port = FreeLoopbackPort();
  std::vector<std::string> argv = {"openssl", "s_server", "-accept",
                                   "127.0.0.1:" + std::to_string(port)};
  for (const std::string& option :
       {std::string("-cert"), TestPki::Pem(name), std::string("-key"), TestPki::Key(name)}) {
    argv.push_back(option);
  }
  if (!chainFile.empty()) {
    argv.push_back("-cert_chain");
    argv.push_back(TestPki::Dir() + "/" + std::string(chainFile));
  }
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  process_ = std::make_unique<PeerProcess>(argv, dir_.File("server.log"));
  if (process_->WaitForPort(port)) port_ = port;
}

}  // namespace orvelle::tls_test
