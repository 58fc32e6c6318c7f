#pragma once

// The certificates of tests/security/tls/data/make_test_pki.sh (see that
// script for what each name holds), made once per build beside the test
// programs: the PKI of the x509 path tests, the chain-check tests and the
// certificate checker's tests.

#include <string>
#include <string_view>

#include "security/runtime/date_time.h"
#include "security/runtime/types.h"

namespace orvelle::security_test {

class TestPki {
 public:
  // The folder with the made files; '' when openssl is missing or the
  // script failed.
  static const std::string& Dir();
  static bool Available() { return !Dir().empty(); }
  static std::string Pem(std::string_view name) { return Dir() + "/" + std::string(name) + ".pem"; }
  static std::string Key(std::string_view name) { return Dir() + "/" + std::string(name) + ".key"; }
  // The trust bundle: the roots the tests trust.
  static std::string Bundle() { return Pem("bundle"); }
  // The DER of NAME.pem (the first certificate in it).
  static TBytes Der(std::string_view name);
  // The first Base64 line of NAME.pem: a server that shows the client's
  // certificate as PEM in its page (s_server -www) shows this line.
  static std::string FirstPemLine(std::string_view name);
  // When the certificates were made (UTC); their dates are relative to it.
  static TDateTime MadeAtUtc();
};

}  // namespace orvelle::security_test
