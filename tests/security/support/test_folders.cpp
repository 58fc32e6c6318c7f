#include "security/support/test_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "security/runtime/base64.h"
#include "security/support/test_programs.h"

namespace orvelle::security_test {

namespace {

// CTest's time limit of a test suite (cmake/orvelle.cmake).
constexpr int kMakeLimitMs = 900'000;

}  // namespace

std::string MadeOncePerBuild(const std::string& script, std::string_view prefix) {
  if (!HaveOpenSsl()) return {};
  const std::string text = ReadTextFile(script);
  if (text.empty()) return {};
  // The scripts source one library of openssl commands: a change there
  // changes what they make too.
  const std::string library =
      ReadTextFile(std::string(ORVELLE_SOURCE_DIR) + "/tests/security/support/openssl_pki.sh");
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char b : text + library) hash = (hash ^ b) * 1099511628211ull;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path base =
      ec ? std::filesystem::temp_directory_path() : exe.parent_path();
  const std::filesystem::path dir = base / (std::string(prefix) + suffix);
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
    // A script runs openssl a few hundred times, and a loaded machine starts
    // each slowly (about a second apiece on two busy cores): its run is
    // bounded only by the time CTest gives the suite that needs it, which
    // ends the script with it (a suite that waits here for another's script
    // has the same time).
    if (RunProgram({"sh", script, dir.string()}, dir.string() + ".log", kMakeLimitMs) == 0) {
      std::ofstream(done.string()) << "";
      result = dir.string();
    }
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return result;
}

std::vector<TBytes> LoadPemCertificates(const std::string& path) {
  std::ifstream in(path);
  std::vector<TBytes> certs;
  if (!in) return certs;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const std::string begin = "-----BEGIN CERTIFICATE-----";
  const std::string end = "-----END CERTIFICATE-----";
  size_t at = 0;
  while ((at = text.find(begin, at)) != std::string::npos) {
    size_t stop = text.find(end, at);
    if (stop == std::string::npos) break;
    std::string_view body(text.data() + at + begin.size(), stop - at - begin.size());
    certs.push_back(TBase64::Decode(body));
    at = stop + end.size();
  }
  return certs;
}

TBytes FirstPemCertificate(const std::string& path) {
  std::vector<TBytes> certs = LoadPemCertificates(path);
  if (certs.empty()) throw std::runtime_error("no certificate in " + path);
  return std::move(certs.front());
}

}  // namespace orvelle::security_test
