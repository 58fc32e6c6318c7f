/*
 * Reads back what the PKI script made; the first use of the folder may run that script and wait
 * for it.
 */
#include "test_pki_files.h"

#include "test_folders.h"

namespace orvelle::security_test {

const std::string& TestPki::Dir() {
  static const std::string dir = MadeOncePerBuild(
      std::string(ORVELLE_SOURCE_DIR) + "/tests/security/tls/data/make_test_pki.sh", "tls-pki");
  return dir;
}

TBytes TestPki::Der(std::string_view name) {
  return FirstPemCertificate(Pem(name));
}

std::string TestPki::FirstPemLine(std::string_view name) {
  const std::string text = ReadTextFile(Pem(name));
  // Skips the BEGIN line. Without a newline, npos + 1 wraps to 0 and the whole text is returned.
  const size_t start = text.find('\n') + 1;
  return text.substr(start, text.find('\n', start) - start);
}

TDateTime TestPki::MadeAtUtc() {
  const std::string text = ReadTextFile(Dir() + "/made_at");
  const long long seconds = std::stoll(text);
  return UnixToDateTime(seconds);
}

}  // namespace orvelle::security_test
