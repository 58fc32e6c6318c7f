/*
 * Supplies the X.509 tests with hand-built DER names, decoded certificates, shell and file
 * helpers, and a set of generated certificate chains. The name builders nest: attributes go into
 * an RDN, and RDNs go into a name, each level wrapping the bytes of the one below. The chain
 * helpers find their files through one folder that is resolved on first use and then shared by the
 * whole process.
 */
#include "security/x509/support/x509_test_support.h"

#include <sys/wait.h>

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
  // The attributes keep the caller's order; nothing sorts them into DER's SET OF order.
  for (const auto& a : attributes) content.insert(content.end(), a.begin(), a.end());
  return Tlv(0x31, content);
}

TBytes Name(std::initializer_list<TBytes> rdns) {
  TBytes content;
  for (const auto& r : rdns) content.insert(content.end(), r.begin(), r.end());
  return Tlv(0x30, content);
}

DecodedCertificate::DecodedCertificate(TBytes der) : der_(std::move(der)) {
  // The element limit is set before decoding so that it applies to this certificate.
  compiler_.SetMaxElements(kX509MaxElements);
  ok_ = compiler_.Decode(TScASN1Description::asn1_CERTIFICATE_DESC, der_);
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return out;
  }
  std::array<char, 4096> buffer{};
  // Output is drained to its end before pclose waits for the child, and appending by length keeps
  // NUL bytes.
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int rc = ::pclose(pipe);
  // A command that didn't exit normally, for example one killed by a signal, reports -1, as does a
  // pipe that couldn't be opened.
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

TBytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives empty bytes, not an exception.
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

const std::string& Chains::Dir() {
  static const std::string dir = security_test::MadeOncePerBuild(
      std::string(ORVELLE_SOURCE_DIR) + "/tests/security/x509/data/make_chains.sh", "x509-chains");
  return dir;
}

std::string Chains::PemPath(std::string_view name) {
  return Dir() + "/" + std::string(name) + ".pem";
}

TBytes Chains::Der(std::string_view name) {
  const auto certs = asn1_test::LoadPemCertificates(PemPath(name));
  // Exactly one certificate is required, so a file holding several throws just as an empty one
  // does.
  if (certs.size() != 1) throw std::runtime_error("no certificate " + std::string(name));
  return certs[0];
}

}  // namespace orvelle::x509_test
