/*
 * Turns key files into bytes that tests can compare, and reads the same keys through the openssl
 * tool as an independent reference. A PEM fixture is cut at its first label and decoded to DER,
 * which can then be loaded into a key object. The openssl text dump is parsed line by line into a
 * map of label to bytes, with leading zeros stripped from hex blocks so that sign padding doesn't
 * disturb a comparison. Missing fixtures and failed openssl runs throw.
 */
#include "security/x509/support/key_test_support.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "security/runtime/base64.h"
#include "security/x509/stores/pem_text.h"
#include "security/x509/support/x509_test_support.h"

namespace orvelle::key_test {

std::string KeyFixture(const std::string& file) {
  return std::string(ORVELLE_SOURCE_DIR) + "/tests/security/x509/data/keys/" + file;
}

TBytes PemFixture(const std::string& file) {
  std::ifstream in(KeyFixture(file));
  if (!in) throw std::runtime_error("missing fixture " + file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  // The label is whatever follows the first "-----BEGIN ".
  const size_t begin = s.find("-----BEGIN ");
  // If no BEGIN was found, begin + 11 wraps round to a small offset, which is harmless because
  // begin itself is checked before any use.
  const size_t end = s.find("-----", begin + 11);
  if (begin == std::string::npos || end == std::string::npos)
    throw std::runtime_error("no PEM block in " + file);
  const std::string label = s.substr(begin + 11, end - begin - 11);
  return TBase64::Decode(ExtractPEMBlock(s, label).Body);
}

TBytes Minimal(const TBytes& bytes) {
  // Stopping one short of the end keeps the last byte: 00 00 becomes 00, 00 C3 becomes C3, and
  // empty input stays empty.
  size_t i = 0;
  while (i + 1 < bytes.size() && bytes[i] == 0) ++i;
  return TBytes(bytes.begin() + static_cast<ptrdiff_t>(i), bytes.end());
}

std::map<std::string, TBytes> OpenSslKeyText(const std::string& file, bool publicKey) {
  int status = 0;
  const std::string text =
      x509_test::RunCommand("openssl pkey -text -noout " + std::string(publicKey ? "-pubin " : "") +
                                "-in '" + KeyFixture(file) + "' 2>/dev/null",
                            &status);
  if (status != 0 || text.empty()) throw std::runtime_error("openssl pkey failed on " + file);
  std::map<std::string, TBytes> out;
  std::istringstream lines(text);
  std::string line;
  std::string current;
  TBytes hex;
  const std::regex label(R"(^\s*([A-Za-z0-9 ()\-]+):\s*(.*)$)");
  const std::regex hexLine(R"(^\s+([0-9a-f]{2}(:[0-9a-f]{2})*:?)\s*$)");
  const std::regex number(R"(^(\d+) \(0x[0-9a-f]+\)$)");
  auto flush = [&] {
    // A label with no hex lines under it stores nothing, and a repeated label overwrites the
    // earlier value.
    if (!current.empty() && !hex.empty()) out[current] = Minimal(hex);
    current.clear();
    hex.clear();
  };
  std::smatch m;
  while (std::getline(lines, line)) {
    // Hex is tried before the label pattern, because a line such as "    00:c3:" would also match
    // as a label named 00.
    if (std::regex_match(line, m, hexLine) && !current.empty()) {
      const std::string digits = m[1];
      // Each step of 3 covers two digits and a colon, so "00:c3:" gives 00 and C3.
      for (size_t i = 0; i + 1 < digits.size(); i += 3)
        hex.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
      continue;
    }
    flush();
    if (!std::regex_match(line, m, label)) continue;
    const std::string name = m[1];
    const std::string rest = m[2];
    std::smatch n;
    if (rest.empty()) {
      current = name;
    } else if (std::regex_match(rest, n, number)) {
      unsigned long long v = std::stoull(n[1]);
      TBytes b;
      // Low byte first, inserted at the front: 65537 becomes 01 00 01. The body runs once even for
      // 0, giving a single 00.
      do {
        b.insert(b.begin(), static_cast<uint8_t>(v & 0xFF));
        v >>= 8;
      } while (v != 0);
      out[name] = b;
    } else {
      out[name] = TBytes(rest.begin(), rest.end());
    }
  }
  flush();
  return out;
}

std::shared_ptr<TScKey> LoadSubjectPublicKeyInfo(const TBytes& der) {
  auto key = std::make_shared<TScKey>();
  key->DecodeSubjectPublicKeyInfo(der);
  return key;
}

}  // namespace orvelle::key_test
