#include "security/x509/support/x509_test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "security/x509/asn1/asn1_conversions.h"
#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/decode_limits.h"

namespace orvelle::x509_test {

using asn1_test::Cat;
using asn1_test::Tlv;

TBytes Str(std::string_view text) {
  return TBytes(text.begin(), text.end());
}

TBytes Oid(std::string_view dotted) {
  return Tlv(0x06, TScASN1Writer::FromOIdText(dotted));
}

TBytes Atv(std::string_view dotted, uint8_t tag, std::string_view value) {
  return Tlv(0x30, Cat({Oid(dotted), Tlv(tag, Str(value))}));
}

TBytes Rdn(std::initializer_list<TBytes> attributes) {
  TBytes content;
  for (const auto& a : attributes) content.insert(content.end(), a.begin(), a.end());
  return Tlv(0x31, content);
}

TBytes Name(std::initializer_list<TBytes> rdns) {
  TBytes content;
  for (const auto& r : rdns) content.insert(content.end(), r.begin(), r.end());
  return Tlv(0x30, content);
}

DecodedCertificate::DecodedCertificate(TBytes der) : der_(std::move(der)) {
  compiler_.SetMaxElements(kX509MaxElements);
  ok_ = compiler_.Decode(TScASN1Description::asn1_CERTIFICATE_DESC, der_);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvelle-x509-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return out;
  }
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int rc = ::pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

bool HaveOpenSsl() {
  static const bool have = std::system("openssl version >/dev/null 2>&1") == 0;
  return have;
}

TBytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::string& path) {
  const TBytes bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteFileText(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string BundlePath() {
  const char* env = std::getenv("ORVELLE_CA_BUNDLE");
  return env != nullptr ? env : "/etc/ssl/certs/ca-certificates.crt";
}

}  // namespace orvelle::x509_test

namespace orvelle::x509_test {

namespace {

// The chains are made once per build: every test case runs in a process of
// its own, and making them costs seconds. They live beside the test
// programs, under a name that changes with the script, and a lock file
// keeps two processes from making them at once.
std::string MakeChainsOnce() {
  if (!HaveOpenSsl()) return {};
  const std::string script =
      std::string(ORVELLE_SOURCE_DIR) + "/tests/security/x509/data/make_chains.sh";
  const TBytes text = ReadFileBytes(script);
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (uint8_t b : text) hash = (hash ^ b) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof name, "x509-chains-%016llx", static_cast<unsigned long long>(hash));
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
    int status = -1;
    RunCommand("sh '" + script + "' '" + dir.string() + "' 2>&1", &status);
    if (status == 0) {
      WriteFileText(done.string(), "");
      result = dir.string();
    }
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return result;
}

}  // namespace

const std::string& Chains::Dir() {
  static const std::string dir = MakeChainsOnce();
  return dir;
}

std::string Chains::PemPath(std::string_view name) {
  return Dir() + "/" + std::string(name) + ".pem";
}

TBytes Chains::Der(std::string_view name) {
  const auto certs = asn1_test::LoadPemCertificates(PemPath(name));
  if (certs.size() != 1) throw std::runtime_error("no certificate " + std::string(name));
  return certs[0];
}

}  // namespace orvelle::x509_test
