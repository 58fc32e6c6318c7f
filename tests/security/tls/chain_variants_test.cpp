// The chain check beside `openssl verify -purpose sslserver` on chains that
// combine the path rules (tests/security/tls/data/make_chain_variants.sh):
// name constraints with wildcards, dots, case, addresses and directory
// names, constraints that accumulate, path lengths around self-issued CAs,
// CA flags and key usages, extended key usages of CAs, several candidate
// paths and issuers, loops, duplicates and host names. Each case says what
// the check must decide and whether openssl decides alike; where it does
// not, the script says why.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "security/runtime/date_time.h"
#include "security/support/test_folders.h"
#include "security/support/test_programs.h"
#include "security/tls/certificate_chain_check.h"
#include "security/tls/security_options.h"
#include "security/tls/system_cert_storages.h"
#include "security/x509/certificate.h"
#include "support/test_pki.h"
#include "support/trust_stores.h"

namespace orvelle {
namespace {

struct VariantCase {
  std::string Name;
  std::string Leaf;
  std::string Sent;  // '' when the server sends nothing more
  std::string Trust;
  std::string Host;
  bool Accepted = false;
  bool OpenSslAgrees = true;
  std::string OpenSslFlags;  // '' or options separated by spaces
};

const std::string& VariantsDir() {
  static const std::string dir = security_test::MadeOncePerBuild(
      std::string(ORVELLE_SOURCE_DIR) + "/tests/security/tls/data/make_chain_variants.sh",
      "chain-variants");
  return dir;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '|')) fields.push_back(field);
  return fields;
}

std::vector<VariantCase> LoadVariantCases() {
  std::vector<VariantCase> cases;
  std::ifstream in(VariantsDir() + "/cases.txt");
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 8) {
      ADD_FAILURE() << "malformed case line: " << line;
      continue;
    }
    cases.push_back({f[0], f[1], f[2] == "-" ? "" : f[2], f[3], f[4], f[5] == "accept",
                     f[6] == "same", f[7] == "-" ? "" : f[7]});
  }
  return cases;
}

TDateTime VariantsMoment() {
  const std::string text = security_test::ReadTextFile(VariantsDir() + "/made_at");
  return UnixToDateTime(std::stoll(text)) + 1.0 / 24;
}

bool IsAddress(const std::string& host) {
  uint8_t buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool OpenSslAcceptsVariant(const VariantCase& c) {
  const std::string dir = VariantsDir() + "/";
  std::vector<std::string> argv = {"openssl",
                                   "verify",
                                   "-attime",
                                   std::to_string(DateTimeToUnix(VariantsMoment())),
                                   "-purpose",
                                   "sslserver",
                                   IsAddress(c.Host) ? "-verify_ip" : "-verify_hostname",
                                   c.Host,
                                   "-CAfile",
                                   dir + c.Trust};
  std::stringstream flags(c.OpenSslFlags);
  for (std::string flag; flags >> flag;) argv.push_back(flag);
  if (!c.Sent.empty()) {
    argv.push_back("-untrusted");
    argv.push_back(dir + c.Sent);
  }
  argv.push_back(dir + c.Leaf);
  return security_test::RunProgram(argv) == 0;
}

class ChainVariantsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (VariantsDir().empty()) GTEST_SKIP() << "openssl could not make the chain variants";
    clock_.emplace(std::make_shared<ManualClock>(VariantsMoment()));
  }
  void TearDown() override { FreeSystemCertStorages(); }

  // The chain check's status for the case, as the checker runs it.
  TScCertificateStatusSet Check(const VariantCase& c, TScChainProblem& problem) {
    const std::string dir = VariantsDir() + "/";
    tls_test::UseSystemStores(dir + c.Trust, std::nullopt);
    std::vector<std::shared_ptr<TScCertificate>> held;
    std::vector<TScCertificate*> list;
    std::vector<TBytes> ders = security_test::LoadPemCertificates(dir + c.Leaf);
    if (!c.Sent.empty()) {
      for (TBytes& der : security_test::LoadPemCertificates(dir + c.Sent)) {
        ders.push_back(std::move(der));
      }
    }
    for (const TBytes& der : ders) {
      held.push_back(std::make_shared<TScCertificate>());
      held.back()->SetRawData(der);
      list.push_back(held.back().get());
    }
    TScSecurityOptions options;
    options.ChainChecked = true;
    options.ExpectedHostName = c.Host;
    return TScTLSCertificateChain::Check(list, options, &problem);
  }

  std::optional<ScopedClock> clock_;
};

TEST_F(ChainVariantsTest, VerdictsBesideOpenSsl) {
  const std::vector<VariantCase> cases = LoadVariantCases();
  ASSERT_FALSE(cases.empty());
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScChainProblem problem;
    const TScCertificateStatusSet status = Check(c, problem);
    EXPECT_EQ(status.empty(), c.Accepted)
        << tls_test::StatusNames(status) << " fault " << static_cast<int>(problem.Fault) << " "
        << problem.Subject << " / " << problem.Detail;
    // A refused chain says why, unless only the host name failed.
    if (!status.empty() &&
        status != TScCertificateStatusSet{TScCertificateStatus::csInvalidSubjectName}) {
      EXPECT_TRUE(problem.Found()) << tls_test::StatusNames(status);
    }
    EXPECT_EQ(OpenSslAcceptsVariant(c), c.OpenSslAgrees ? c.Accepted : !c.Accepted);
  }
}

// Copies of a certificate, each with a serial number of its own (which
// breaks its own signature: no matter for a namesake that is not the
// issuer). The certificate must have a two-octet serial number right after
// its version, as openssl writes one.
std::vector<TBytes> SerialVariants(const TBytes& der, int count) {
  std::vector<TBytes> copies;
  const TBytes head = {0xA0, 0x03, 0x02, 0x01, 0x02, 0x02, 0x02};
  if (der.size() < 16 || !std::equal(head.begin(), head.end(), der.begin() + 8)) {
    ADD_FAILURE() << "unexpected certificate layout";
    return copies;
  }
  for (int i = 0; i < count; ++i) {
    TBytes copy = der;
    copy[15] = static_cast<uint8_t>(0x40 | (i >> 8));
    copy[16] = static_cast<uint8_t>(i & 0xFF);
    copies.push_back(std::move(copy));
  }
  return copies;
}

// Hundreds of certificates of the issuer's name and loops in what a server
// sends: the search for a path stays within its bounds, and finds the
// issuer that the key identifiers point at whatever stands before it.
TEST_F(ChainVariantsTest, ManyNamesakesAndLoopsStayBounded) {
  const std::string dir = VariantsDir() + "/";
  auto der = [&](const char* name) { return security_test::FirstPemCertificate(dir + name); };
  struct Case {
    const char* name;
    std::vector<TBytes> list;  // the server's certificate first
    bool accepted;
  };
  auto list = [](std::initializer_list<std::vector<TBytes>> parts) {
    std::vector<TBytes> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const Case cases[] = {
      // The leaf names its issuer's key; the 300 namesakes have other keys.
      {"300 namesakes before the issuer",
       list({{der("good.pem")}, SerialVariants(der("fake_inter.pem"), 300), {der("inter.pem")}}),
       true},
      // No key identifiers: the namesakes are tried in turn until the
      // search gives up, long before the issuer.
      {"300 namesakes without key identifiers",
       list({{der("plain_leaf.pem")},
             SerialVariants(der("plain_fake.pem"), 300),
             {der("plain.pem")}}),
       false},
      {"a loop sent 100 times",
       list({{der("loop_leaf.pem")},
             SerialVariants(der("loop_a_by_b.pem"), 100),
             SerialVariants(der("loop_b.pem"), 100)}),
       false},
      {"the intermediate 300 times",
       list({{der("good.pem")}, std::vector<TBytes>(300, der("inter.pem"))}), true},
  };
  tls_test::UseSystemStores(dir + "good.trust.pem", std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::shared_ptr<TScCertificate>> held;
    std::vector<TScCertificate*> certificates;
    for (const TBytes& bytes : c.list) {
      held.push_back(std::make_shared<TScCertificate>());
      held.back()->SetRawData(bytes);
      certificates.push_back(held.back().get());
    }
    TScSecurityOptions options;
    options.ChainChecked = true;
    options.ExpectedHostName = "localhost";
    TScChainProblem problem;
    const TScCertificateStatusSet status =
        TScTLSCertificateChain::Check(certificates, options, &problem);
    EXPECT_EQ(status.empty(), c.accepted) << tls_test::StatusNames(status);
    EXPECT_EQ(problem.Found(), !c.accepted);
  }
}

}  // namespace
}  // namespace orvelle
