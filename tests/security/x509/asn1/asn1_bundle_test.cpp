// Every certificate of the system trust bundle decodes against the
// certificate schema, and damaged copies of them (truncated, bytes changed)
// give a result or an EScError, never a crash, a hang or a read outside the
// input. Run under the sanitizers, that is the test.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include "security/runtime/date_time.h"

#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "support/asn1_test_support.h"

namespace orvelle {
namespace {

using asn1_test::LoadPemCertificates;

std::string BundlePath() {
  const char* env = std::getenv("ORVELLE_CA_BUNDLE");
  return env != nullptr ? env : "/etc/ssl/certs/ca-certificates.crt";
}

// Reads every value of a decoded tree the way the certificate code does.
void ReadAll(TScLexemInfo& e, int& reads) {
  auto* complex = e.AsComplex();
  // Structured values print as hex of everything below them; reading their
  // leaves covers the same octets.
  const bool leaf = complex == nullptr || complex->Children.empty();
  if (!e.GetIsEmpty() && leaf) {
    try {
      (void)e.GetAsString();
      (void)e.GetEncodedData();
      ++reads;
    } catch (const EScError&) {
    }
  }
  if (complex != nullptr) {
    for (auto& child : complex->Children) ReadAll(*child, reads);
  }
  if (auto* a = e.AsArray()) {
    for (auto& item : a->Items) ReadAll(*item, reads);
  }
}

// Decodes and reads; true when the decode said the data fits.
bool DecodeAndRead(const TBytes& der) {
  TScASN1Compiler compiler;
  bool ok = false;
  try {
    ok = compiler.Decode(TScASN1Description::asn1_CERTIFICATE_DESC, der);
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), TScErrorCode::seWrongDataFormat) << e.what();
    return false;
  }
  int reads = 0;
  if (compiler.Root() != nullptr) ReadAll(*compiler.Root(), reads);
  return ok;
}

TEST(Asn1Bundle, EveryCertificateDecodes) {
  const auto certs = LoadPemCertificates(BundlePath());
  if (certs.empty()) GTEST_SKIP() << "no trust bundle at " << BundlePath();
  for (size_t i = 0; i < certs.size(); ++i) {
    SCOPED_TRACE("certificate " + std::to_string(i));
    const TBytes& der = certs[i];
    TScASN1Compiler c;
    ASSERT_TRUE(c.Decode(TScASN1Description::asn1_CERTIFICATE_DESC, der));
    // The signed part is handed out exactly as received.
    TScLexemInfo* tbs = c.GetLexem("TBSCertificate");
    TBytes tbsBytes = tbs->GetEncodedData();
    ASSERT_GT(tbsBytes.size(), 100u);
    EXPECT_TRUE(std::equal(tbsBytes.begin(), tbsBytes.end(), der.begin() + tbs->Data.Offset));
    EXPECT_FALSE(c.GetLexem("SerialNumber")->GetAsUnsignedInteger().empty());
    EXPECT_GT(c.GetLexem("NotAfter")->GetAsUtcDateTime(),
              c.GetLexem("NotBefore")->GetAsUtcDateTime());
    EXPECT_GT(c.GetLexem("Subject")->GetCount(), 0);
    std::string sigAlg =
        c.GetLexem("SignatureAlgorithm")->GetLexemByName("Algorithm")->GetAsOIdText();
    EXPECT_TRUE(sigAlg.rfind("1.2.840.", 0) == 0) << sigAlg;
    EXPECT_FALSE(c.GetLexem("SignatureValue")->GetAsBytes().empty());
    int reads = 0;
    ReadAll(*c.Root(), reads);
    EXPECT_GT(reads, 20);
    // Encoding the decoded tree gives the DER back and leaves the tree readable.
    EXPECT_EQ(c.Encode(), der);
    EXPECT_EQ(tbs->GetEncodedData(), tbsBytes);
    EXPECT_EQ(c.GetLexem("SignatureAlgorithm")->GetLexemByName("Algorithm")->GetAsOIdText(),
              sigAlg);
  }
}

std::string OpenSslDate(TDateTime utc) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  TDateTimeParts p = DecodeDateTime(utc);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %2d %02d:%02d:%02d %d GMT", kMonths[p.Month - 1], p.Day,
                p.Hour, p.Minute, p.Second, p.Year);
  return buf;
}

std::string RunOpenSsl(const std::filesystem::path& der) {
  std::string cmd = "openssl x509 -inform DER -noout -serial -startdate -enddate -in '" +
                    der.string() + "' 2>/dev/null";
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, f) != nullptr) out += buf;
    pclose(f);
  }
  return out;
}

// The serial number and validity as the openssl tool reads them, for a
// fixed sample of the bundle.
TEST(Asn1Bundle, AgreesWithOpenSsl) {
  const auto certs = LoadPemCertificates(BundlePath());
  if (certs.empty()) GTEST_SKIP() << "no trust bundle at " << BundlePath();
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl tool";
  const auto dir =
      std::filesystem::temp_directory_path() / ("orvelle-asn1-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct RemoveDir {  // also when an assertion below ends the test early
    std::filesystem::path path;
    ~RemoveDir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeDir{dir};
  int compared = 0;
  for (size_t i = 0; i < certs.size(); i += 7) {
    SCOPED_TRACE("certificate " + std::to_string(i));
    const auto file = dir / "cert.der";
    {
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(certs[i].data()),
                static_cast<std::streamsize>(certs[i].size()));
    }
    const std::string peer = RunOpenSsl(file);
    ASSERT_FALSE(peer.empty());
    TScASN1Compiler c;
    ASSERT_TRUE(c.Decode(TScASN1Description::asn1_CERTIFICATE_DESC, certs[i]));
    std::string serial = asn1_test::ToHex(c.GetLexem("SerialNumber")->GetAsUnsignedInteger());
    std::erase(serial, ' ');
    const std::string ours =
        "serial=" + serial +
        "\nnotBefore=" + OpenSslDate(c.GetLexem("NotBefore")->GetAsUtcDateTime()) +
        "\nnotAfter=" + OpenSslDate(c.GetLexem("NotAfter")->GetAsUtcDateTime()) + "\n";
    EXPECT_EQ(ours, peer);
    ++compared;
  }
  EXPECT_GE(compared, 10);
}

// Damage positions: the first octets (where headers are dense) and a spread
// over the rest; a fixed set, so failures reproduce.
TEST(Asn1Bundle, DamagedCertificatesFailCleanly) {
  const auto certs = LoadPemCertificates(BundlePath());
  if (certs.empty()) GTEST_SKIP() << "no trust bundle at " << BundlePath();
  size_t decodes = 0;
  for (size_t i = 0; i < certs.size(); ++i) {
    SCOPED_TRACE("certificate " + std::to_string(i));
    const TBytes& der = certs[i];
    const size_t n = der.size();
    // Truncations.
    for (size_t cut : {size_t{0}, size_t{2}, size_t{4}, n / 8, n / 3, n / 2, n - 2, n - 1}) {
      TBytes t(der.begin(), der.begin() + static_cast<std::ptrdiff_t>(std::min(cut, n)));
      EXPECT_FALSE(DecodeAndRead(t)) << "cut at " << cut;
      ++decodes;
    }
    // Changed octets: every header octet near the start is hit twice, the
    // rest of the certificate at twelve spread positions.
    auto mutate = [&](size_t p, uint8_t v) {
      TBytes m = der;
      m[p] = v;
      (void)DecodeAndRead(m);
      ++decodes;
    };
    for (size_t p = 0; p < 12 && p < n; ++p) {
      mutate(p, static_cast<uint8_t>(der[p] ^ 0xFF));
      mutate(p, 0x80);
    }
    for (size_t k = 1; k <= 12; ++k) {
      size_t p = k * n / 13;
      mutate(p, static_cast<uint8_t>(der[p] ^ 0xFF));
      mutate(p, 0x84);
    }
  }
  EXPECT_GT(decodes, 1000u);
}

// A server can nest indefinite-length values inside an ANY as deep as it
// likes; the decoder refuses beyond its limit instead of running out of stack.
TEST(Asn1Bundle, DeepNestingIsRefused) {
  TBytes attr;
  for (int i = 0; i < 5000; ++i) {
    attr.push_back(0x30);
    attr.push_back(0x80);
  }
  for (int i = 0; i < 5000; ++i) {
    attr.push_back(0);
    attr.push_back(0);
  }
  TBytes der = asn1_test::Cat({asn1_test::Tlv(0x06, asn1_test::Hex("55 04 03")), attr});
  TScASN1Compiler c;
  try {
    EXPECT_FALSE(c.Decode(TScASN1Description::asn1_ATTR_AND_VALUE_DESC, der));
    ADD_FAILURE() << "expected a framing error";
  } catch (const EScError& e) {
    EXPECT_EQ(e.ErrorCode(), TScErrorCode::seWrongDataFormat);
  }
  // Within the limit the same shape decodes.
  TBytes shallow;
  for (int i = 0; i < 10; ++i) shallow.insert(shallow.end(), {0x30, 0x80});
  for (int i = 0; i < 10; ++i) shallow.insert(shallow.end(), {0x00, 0x00});
  TBytes ok = asn1_test::Cat({asn1_test::Tlv(0x06, asn1_test::Hex("55 04 03")), shallow});
  EXPECT_TRUE(c.Decode(TScASN1Description::asn1_ATTR_AND_VALUE_DESC, ok));
  EXPECT_EQ(c.GetLexem("AttrValue")->Data.Size, 38);
}

}  // namespace
}  // namespace orvelle
