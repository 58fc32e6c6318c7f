#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "security/runtime/types.h"
#include "security/support/test_folders.h"
#include "security/support/test_programs.h"
#include "security/x509/asn1/asn1_compiler.h"

namespace orvelle::x509_test {

using security_test::HaveOpenSsl;
using security_test::ReadTextFile;
using security_test::TempDir;

// The octets of a text.
TBytes Str(std::string_view text);
// A DER OBJECT IDENTIFIER from dotted text.
TBytes Oid(std::string_view dotted);
// One AttributeTypeAndValue SEQUENCE.
TBytes Atv(std::string_view dotted, uint8_t tag, std::string_view value);
// A SET of attributes, a SEQUENCE of RDNs.
TBytes Rdn(std::initializer_list<TBytes> attributes);
TBytes Name(std::initializer_list<TBytes> rdns);

// A certificate decoded against the certificate schema, as the certificate
// class will hold it; Element gives the named part ("Subject", "Issuer",
// "Signature", "Extensions", ...).
class DecodedCertificate {
 public:
  explicit DecodedCertificate(TBytes der);
  bool Ok() const { return ok_; }
  TScLexemInfo* Element(std::string_view name) { return compiler_.GetLexem(name); }
  const TBytes& Der() const { return der_; }

 private:
  TBytes der_;
  TScASN1Compiler compiler_;
  bool ok_ = false;
};

// Runs a shell command; its standard output, and its exit status in *status.
std::string RunCommand(const std::string& command, int* status = nullptr);
TBytes ReadFileBytes(const std::string& path);
void WriteFileText(const std::string& path, std::string_view text);

// The system trust bundle (ORVELLE_CA_BUNDLE overrides).
std::string BundlePath();

}  // namespace orvelle::x509_test

namespace orvelle::x509_test {

// The certificates of tests/security/x509/data/make_chains.sh, made once per
// build beside the test programs (see that script for what each file
// holds). They are valid from when they were made: tests pin the clock
// relative to their dates, never to today. Tests that need them skip when
// openssl is missing.
class Chains {
 public:
  // The folder with the made files; '' when openssl is missing or the
  // script failed.
  static const std::string& Dir();
  static bool Available() { return !Dir().empty(); }
  // The DER of NAME.pem (NAME without extension).
  static TBytes Der(std::string_view name);
  static std::string PemPath(std::string_view name);
};

}  // namespace orvelle::x509_test
