// The cert_dump tool over the whole system trust bundle: one object per
// certificate, with fingerprints, serial numbers and validity dates equal to
// what `openssl x509` prints for each.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "security/x509/asn1/support/asn1_test_support.h"
#include "security/x509/certificate.h"
#include "security/x509/support/openssl_names.h"
#include "security/x509/support/x509_test_support.h"

namespace orvelle {
namespace {

using x509_test::RunCommand;
using x509_test::TempDir;

// The text of a string field of one cert_dump line ('' when absent).
std::string Field(const std::string& line, const std::string& name) {
  // The key carries its quotes and colon, so "serial" matches only a whole field name with a
  // string value; a number such as key_bits has no quote after the colon and is not found. The
  // value ends at the next quote and escapes are not undone.
  const std::string key = "\"" + name + "\":\"";
  const size_t at = line.find(key);
  if (at == std::string::npos) return {};
  const size_t start = at + key.size();
  return line.substr(start, line.find('"', start) - start);
}

// getline drops each line end and gives no extra empty line after the last one, so the size of the
// result is the number of objects the tool printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "2011-05-05T09:37:37Z" as openssl writes it: "May  5 09:37:37 2011 GMT".
std::string OpenSslDate(const std::string& iso) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int y, mo, d, h, mi, s;
  // All six numbers must be read, or the result is '' and the comparison with openssl's date
  // fails. %d reads "05" as decimal 5, not as octal.
  if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%dZ", &y, &mo, &d, &h, &mi, &s) != 6) return {};
  char buf[64];
  // %2d pads the day with a blank, not a zero, which gives the two blanks in "May  5"; month 5
  // takes kMonths[4].
  std::snprintf(buf, sizeof buf, "%s %2d %02d:%02d:%02d %d GMT", kMonths[mo - 1], d, h, mi, s, y);
  return buf;
}

// Only a to f change, so digits and the colons between octets stay: "c0:9a" becomes "C0:9A". The
// tool writes fingerprints in lower case, openssl in upper case.
std::string UpperHex(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Keeps a path with blanks one shell argument. The path itself must hold no single quote, which
// would end the quoting early.
std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

TEST(CertDump, BundleAgreesWithOpenSsl) {
  const auto certs = asn1_test::LoadPemCertificates(x509_test::BundlePath());
  if (certs.empty()) GTEST_SKIP() << "no trust bundle";
  if (!x509_test::HaveOpenSsl()) GTEST_SKIP() << "no openssl tool";
  int status = 0;
  const auto lines =
      Lines(RunCommand(ORVELLE_CERT_DUMP " " + Quoted(x509_test::BundlePath()), &status));
  EXPECT_EQ(status, 0);
  // Fatal, because the loop below uses one index for both lines and certs.
  ASSERT_EQ(lines.size(), certs.size());

  // openssl reads each certificate on its own; four at a time.
  TempDir dir;
  // The index in the file name ties openssl's answer back to the tool's line: certificate 3 goes
  // to 3.der and its answers to 3.der.txt. With four processes at once the order in which they
  // finish does not matter. Each stream closes at the end of its round, so the files are complete
  // before the command reads them.
  for (size_t i = 0; i < certs.size(); ++i) {
    std::ofstream out(dir.File(std::to_string(i) + ".der"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(certs[i].data()),
              static_cast<std::streamsize>(certs[i].size()));
  }
  // Self-signed for openssl: the certificate's own key verifies it when it
  // is its own trust anchor.
  RunCommand("cd " + Quoted(dir.Path()) +
             " && ls *.der | xargs -P 4 -I{} sh -c 'openssl x509 -inform DER -in {} -noout "
             "-serial -startdate -enddate -fingerprint -sha256 -subject -issuer -nameopt RFC2253 "
             "-text > {}.txt; openssl x509 -inform DER -in {} -out {}.pem; "
             "openssl verify -no_check_time -check_ss_sig -partial_chain -trusted {}.pem {}.pem "
             ">/dev/null 2>&1 && echo selfSigned=true >> {}.txt'");
  for (size_t i = 0; i < certs.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    std::ifstream in(dir.File(std::to_string(i) + ".der.txt"));
    std::map<std::string, std::string> theirs;
    for (std::string line; std::getline(in, line);) {
      const size_t key = line.find_first_not_of(' ');
      // 22 is the length of the label with its trailing blank, so what follows it is the bare
      // algorithm name, such as rsaEncryption.
      if (line.compare(key, 22, "Public Key Algorithm: ") == 0) {
        theirs["keyAlgorithm"] = line.substr(key + 22);
      } else if (line.find("Public-Key: (") != std::string::npos) {
        const size_t open = line.find('(');
        // Takes what stands between the parenthesis and the next blank: "(2048 bit)" gives "2048".
        theirs["keyBits"] = line.substr(open + 1, line.find(' ', open) - open - 1);
      } else if (key == 0 && line.find('=') != std::string::npos) {
        // "serial=..." and the like; the text part is indented.
        const size_t eq = line.find('=');
        // Splits at the first '=' only, since names hold more of them: "subject=CN=x" gives the
        // key subject and the value "CN=x". The selfSigned line that the shell command appends
        // comes in here too.
        theirs[line.substr(0, eq)] = line.substr(eq + 1);
      }
    }
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(Field(lines[i], "serial"), theirs["serial"]);
    EXPECT_EQ(OpenSslDate(Field(lines[i], "not_before")), theirs["notBefore"]);
    EXPECT_EQ(OpenSslDate(Field(lines[i], "not_after")), theirs["notAfter"]);
    EXPECT_EQ(UpperHex(Field(lines[i], "sha256")), theirs["sha256 Fingerprint"]);
    EXPECT_FALSE(Field(lines[i], "signature_algorithm").empty());

    // Names: the tool prints the certificate class's texts; those names read
    // as openssl reads them.
    TScCertificate cert;
    cert.SetRawData(certs[i]);
    const std::string text = cert.GetSubjectName()->GetText();
    // Field stops at the first quote and leaves escapes as they are, so a name with a quote or a
    // backslash would not compare equal even when printed correctly.
    if (text.find_first_of("\"\\") == std::string::npos) {
      EXPECT_EQ(Field(lines[i], "subject"), text);
    }
    EXPECT_EQ(x509_test::ToOpenSslRfc2253(*cert.GetSubjectName()), theirs["subject"]);
    EXPECT_EQ(x509_test::ToOpenSslRfc2253(*cert.GetIssuerName()), theirs["issuer"]);

    // From openssl's key algorithm to the tool's name for it. Ed25519 keys count as EC in the
    // tool's output.
    static const std::map<std::string, std::string> kKeyNames = {{"rsaEncryption", "RSA"},
                                                                 {"id-ecPublicKey", "EC"},
                                                                 {"dsaEncryption", "DSA"},
                                                                 {"ED25519", "EC"}};
    // Checked first so that an algorithm missing from the table ends the test with its name in the
    // message, instead of at() throwing.
    ASSERT_EQ(kKeyNames.count(theirs["keyAlgorithm"]), 1u) << theirs["keyAlgorithm"];
    EXPECT_EQ(Field(lines[i], "key_algorithm"), kKeyNames.at(theirs["keyAlgorithm"]));
    // key_bits is a bare number that Field cannot read, so the text is searched. The comma keeps
    // 256 from matching the start of 2560.
    EXPECT_NE(lines[i].find("\"key_bits\":" + theirs["keyBits"] + ","), std::string::npos);
    // Without the appended line the map gives '', which counts as not self-signed.
    const bool selfSigned = theirs["selfSigned"] == "true";
    EXPECT_NE(lines[i].find(selfSigned ? "\"self_signed\":true" : "\"self_signed\":false"),
              std::string::npos);
  }
}

TEST(CertDump, RootStoreListsTheWholeBundle) {
  const std::string path = x509_test::BundlePath();
  const auto certs = asn1_test::LoadPemCertificates(path);
  if (certs.empty()) GTEST_SKIP() << "no trust bundle";
  // The user's own roots, which "Root" lists too, are those of an empty
  // data folder.
  TempDir data;
  // Starts at a value other than the expected one, so a status that was never set fails the check.
  int status = 1;
  const auto lines =
      Lines(RunCommand("SSL_CERT_FILE=" + Quoted(path) + " XDG_DATA_HOME=" + Quoted(data.Path()) +
                           " " ORVELLE_CERT_DUMP " --store Root",
                       &status));
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), certs.size());
  for (const auto& line : lines) EXPECT_EQ(line.find("\"error\""), std::string::npos) << line;
}

TEST(CertDump, DerInputAndBrokenBlocks) {
  const auto certs = asn1_test::LoadPemCertificates(x509_test::BundlePath());
  if (certs.empty()) GTEST_SKIP() << "no trust bundle";
  TempDir dir;
  {
    // The stream lives in its own block so that the file is flushed and closed before cert_dump
    // opens it.
    std::ofstream out(dir.File("one.der"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(certs[0].data()),
              static_cast<std::streamsize>(certs[0].size()));
  }
  int status = 1;
  auto lines = Lines(RunCommand(ORVELLE_CERT_DUMP " " + Quoted(dir.File("one.der")), &status));
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].front(), '{');
  EXPECT_NE(lines[0].find("\"sans\":["), std::string::npos);

  // A block that is no certificate is reported, the good one still printed.
  x509_test::WriteFileText(dir.File("mixed.pem"),
                           "-----BEGIN CERTIFICATE-----\nMAMCAQE=\n-----END CERTIFICATE-----\n"
                           "-----BEGIN CERTIFICATE-----\n" +
                               RunCommand("base64 -w 64 " + Quoted(dir.File("one.der"))) +
                               "-----END CERTIFICATE-----\n");
  lines = Lines(RunCommand(ORVELLE_CERT_DUMP " " + Quoted(dir.File("mixed.pem")), &status));
  // One bad block is enough for exit status 1, even though the good certificate is printed.
  EXPECT_EQ(status, 1);
  ASSERT_EQ(lines.size(), 2u);
  // The broken block takes index 0 and a line of its own, so lines still match the blocks of the
  // file one to one.
  EXPECT_EQ(lines[0], "{\"index\":0,\"error\":\"not an X.509 certificate\"}");
  EXPECT_FALSE(Field(lines[1], "sha256").empty());

  x509_test::WriteFileText(dir.File("empty.pem"), "nothing here\n");
  RunCommand(ORVELLE_CERT_DUMP " " + Quoted(dir.File("empty.pem")) + " 2>/dev/null", &status);
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace orvelle
