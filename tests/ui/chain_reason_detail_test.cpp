// The detail panel of a host whose chain the check refused says why: the
// chains of the shared table, each served by a loopback openssl s_server,
// checked as the check thread checks them, the result applied by the real
// host manager and its snapshot shown as the detail page.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/check/cert_checker.h"
#include "core/display.h"
#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "security/tls/support/chain_cases.h"
#include "security/tls/support/test_pki.h"
#include "ui/page_helpers.h"
#include "ui/support/color_scheme_named.h"
#include "ui/support/pki_trust.h"
#include "ui/views/detail_pages.h"

namespace orvelle {
namespace {

using testing::PkiTrust;
using tls_test::PkiServer;
using tls_test::TestPki;

class ChainReasonPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestPki::Available()) GTEST_SKIP() << "openssl is not available";
    trust_ = std::make_unique<PkiTrust>();
    FreeHostManager();
    FreeSettings();
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File("orvelle.db")));
    GetLanguage().SetLanguage("English");
    manager_ = std::make_unique<THostManager>(GetDatabase(), GetSettings());
  }
  void TearDown() override {
    manager_.reset();
    FreeSettings();
    SetDatabase(nullptr);
    trust_.reset();
  }

  testing::TempFolder folder_;
  std::unique_ptr<PkiTrust> trust_;
  std::unique_ptr<THostManager> manager_;
};

TEST_F(ChainReasonPageTest, RefusedChainsSayWhyInTheDetailPanel) {
  const TGraphColorScheme scheme = testing::Scheme("Frost");
  for (const tls_test::ChainCase& c : tls_test::ChainCases()) {
    SCOPED_TRACE(c.Name);
    PkiServer server(c.Certificate, c.Sent, c.ServerOptions);
    ASSERT_TRUE(server.Ok()) << server.Log();
    const int32_t id = manager_->AddHost(c.Host, server.Port(), c.Name).ID;
    TCertCheckResult result;
    TCertChecker checker(nullptr);
    checker.Check(c.Host, server.Port(), result, 5000);
    manager_->ApplyCheckResult(id, result);
    std::optional<THostSnapshot> found;
    for (THostSnapshot& s : manager_->GetSnapshots()) {
      if (s.ID == id) found.emplace(std::move(s));
    }
    ASSERT_TRUE(found.has_value());
    const THostSnapshot& snapshot = *found;
    const std::string page = HostDetailPage(snapshot, false, {}, scheme);
    const bool refused = c.Verdict == tls_test::ChainVerdict::Refused;
    EXPECT_EQ(snapshot.Status, refused ? TCertStatus::csChainError
                               : c.Verdict == tls_test::ChainVerdict::Mismatch
                                   ? TCertStatus::csMismatch
                                   : TCertStatus::csOK);
    EXPECT_EQ(snapshot.Grade, c.Verdict == tls_test::ChainVerdict::Accepted ? c.Grade : 'F');
    const std::string errorHead = "<div class=\"error-head\">";
    if (refused) {
      const std::string reason = tls_test::ExpectedReason(c, FormatDateTimeMinutes);
      EXPECT_EQ(snapshot.LastError, reason);
      EXPECT_NE(page.find(errorHead), std::string::npos);
      // A long word of the reason (an extension's arc) may break where the
      // page marks it.
      std::string shown = page;
      for (size_t at = shown.find("<wbr>"); at != std::string::npos; at = shown.find("<wbr>", at)) {
        shown.erase(at, 5);
      }
      EXPECT_NE(shown.find("<div class=\"error-text\">" + HtmlEscape(reason) + "</div>"),
                std::string::npos)
          << page;
      EXPECT_NE(page.find("Certificate chain validation failed"), std::string::npos);
    } else {
      EXPECT_EQ(page.find(errorHead), std::string::npos) << snapshot.LastError;
    }
  }
}

}  // namespace
}  // namespace orvelle
