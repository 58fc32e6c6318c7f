// The detail and notification pages against stored pages, with a fixed clock
// and time zone, and the rules behind them.

#include "ui/views/detail_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/check/cert_checker.h"
#include "core/display.h"
#include "core/i18n/language.h"
#include "security/runtime/date_time.h"
#include "security/support/test_pki_files.h"
#include "security/x509/certificate.h"
#include "tests/support/posix_time_zones.h"
#include "ui/page_helpers.h"
#include "ui/readable_colors.h"
#include "ui/support/color_scheme_named.h"
#include "ui/views/support/detail_page_fixture.h"

namespace orvelle {
namespace {

const TDateTime kNow = EncodeDateTime(2026, 3, 10, 12, 0, 0, 0);

void ExpectGolden(const std::string& actual, const std::string& name) {
  const std::string path = std::string(ORVELLE_SOURCE_DIR) + "/tests/ui/views/golden/" + name;
  const char* update = std::getenv("ORVELLE_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << path;
  std::stringstream buffer;
  buffer << in.rdbuf();
  EXPECT_EQ(actual, buffer.str()) << name;
}

using testing::Scheme;

class DetailPageTest : public ::testing::Test {
 protected:
  void SetUp() override { GetLanguage().SetLanguage("English"); }
  THostSnapshot Host(int daysLeft) {
    THost host;
    host.ID = 7;
    host.Address = "www.example.com";
    host.DisplayName = "Shop";
    host.Port = 8443;
    host.Status = TCertStatus::csOK;
    host.Grade = 'A';
    TCertificateInfo c;
    c.SubjectCN = "www.example.com";
    c.Issuer = "Example CA";
    c.SerialNumber = "0a1b2c";
    c.NotBefore = EncodeDateTime(2025, 12, 1, 8, 30, 0, 0);
    c.NotAfter = kNow + daysLeft;
    c.SANs = "www.example.com,example.com";
    c.Fingerprint = "ab:cd:ef";
    c.KeyAlgorithm = "EC";
    c.KeySize = 256;
    c.SignatureAlgorithm = "ecdsa-with-SHA256";
    c.TLSVersion = "TLS 1.3";
    c.CipherSuite = "TLS_AES_128_GCM_SHA256";
    TCertChainItem leaf;
    leaf.Subject = "www.example.com";
    TCertChainItem ca;
    ca.Subject = "Example CA";
    host.SetCertificate(c, {leaf, ca});
    return THostSnapshot(host);
  }
  ScopedTimeZone zone_{"UTC"};
  ScopedClock clock_{std::make_shared<ManualClock>(kNow)};
};

TEST_F(DetailPageTest, EmptyPages) {
  ExpectGolden(EmptyDetailPage(Scheme("Frost")), "empty-light.html");
  ExpectGolden(EmptyDetailPage(Scheme("Sunset")), "empty-dark.html");
}

TEST_F(DetailPageTest, CertificateTabAtFiveTwentyAndFortyDays) {
  const std::string p5 = HostDetailPage(Host(5), false, {}, Scheme("Frost"));
  ExpectGolden(p5, "cert-5-days.html");
  const TDetailPageColors frost = DetailPageColors(Scheme("Frost"));
  EXPECT_NE(p5.find("<span style=\"color: " + frost.Urgent + ";\">"), std::string::npos);
  const std::string p20 = HostDetailPage(Host(20), false, {}, Scheme("Frost"));
  ExpectGolden(p20, "cert-20-days.html");
  EXPECT_NE(p20.find("<span style=\"color: " + frost.Warning + ";\">"), std::string::npos);
  // On the dark page the warning colours are readable as they are.
  EXPECT_EQ(DetailPageColors(Scheme("Sunset")).Urgent, "#E75329");
  EXPECT_EQ(DetailPageColors(Scheme("Sunset")).Warning, "#FFC61A");
  const std::string p40 = HostDetailPage(Host(40), false, {}, Scheme("Sunset"));
  ExpectGolden(p40, "cert-40-days-dark.html");
  EXPECT_EQ(p40.find("<span style=\"color: #"), std::string::npos);
  EXPECT_NE(p40.find("Shop (www.example.com:8443)"), std::string::npos);
  EXPECT_NE(p40.find("Example CA \xE2\x96\xB6 www.example.com"), std::string::npos);
  EXPECT_NE(p40.find("www.example.com, example.com"), std::string::npos);
  EXPECT_NE(p40.find("EC 256 bit"), std::string::npos);
}

TEST_F(DetailPageTest, HostWithoutGradeHasNoBadge) {
  THost host;
  host.Address = "plain.example";
  host.Status = TCertStatus::csPending;
  const std::string page = HostDetailPage(THostSnapshot(host), false, {}, Scheme("Frost"));
  ExpectGolden(page, "no-grade.html");
  EXPECT_EQ(page.find("class=\"grade\""), std::string::npos);
  EXPECT_EQ(page.find("class=\"explanation\""), std::string::npos);
  // The address once, without parentheses.
  EXPECT_NE(page.find("</span> plain.example</span>"), std::string::npos);
}

TEST_F(DetailPageTest, HostileTextsAreEscaped) {
  THost host;
  host.Address = "a.example";
  host.DisplayName = "<b>\"x\" & y</b>";
  host.Status = TCertStatus::csTLSError;
  host.LastError = std::string("bad \x01 record <script>", 22);
  const std::string page = HostDetailPage(THostSnapshot(host), false, {}, Scheme("Frost"));
  ExpectGolden(page, "escaped.html");
  EXPECT_NE(page.find("&lt;b&gt;&quot;x&quot; &amp; y&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(page.find("bad \xEF\xBF\xBD record &lt;script&gt;"), std::string::npos);
  EXPECT_EQ(page.find('\x01'), std::string::npos);
}

// Texts from outside keep their words up to 24 characters as they are, so
// they lay out as they always did; a longer word may break after the parts
// it is made of and, where it has none, every 10 characters, never inside a
// character or a character reference.
TEST_F(DetailPageTest, LongWordsMayBreak) {
  struct Case {
    const char* name;
    std::string text;
    std::string html;
  };
  const std::string u = "\xC3\xBC";  // ü, two bytes
  std::string umlauts;
  for (int i = 0; i < 25; ++i) umlauts += u;
  std::string accented;  // e and a combining acute accent, 3 bytes each pair
  for (int i = 0; i < 12; ++i) accented += "e\xCC\x81";
  // Man, woman, girl joined by zero width joiners: 5 code points, 1 picture.
  const std::string family =
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const Case cases[] = {
      {"short words", "Connection refused (127.0.0.1:443) at mail.example.org",
       "Connection refused (127.0.0.1:443) at mail.example.org"},
      {"24 characters", "abcdefghijklmnopqrst.com", "abcdefghijklmnopqrst.com"},
      {"escaped, short", "<b> & \"x\"", "&lt;b&gt; &amp; &quot;x&quot;"},
      {"25 letters", std::string(25, 'a'), "aaaaaaaaaa<wbr>aaaaaaaaaa<wbr>aaaaa"},
      {"labels", "host 'abcdefghijklmnopqrstuvw.example.org':",
       "host 'abcdefghi<wbr>jklmnopqrs<wbr>tuvw.<wbr>example.<wbr>org':"},
      {"references count once", std::string(9, 'a') + "&" + std::string(16, 'b'),
       "aaaaaaaaa&amp;<wbr>bbbbbbbbbb<wbr>bbbbbb"},
      {"two-byte characters", umlauts,
       umlauts.substr(0, 20) + "<wbr>" + umlauts.substr(20, 20) + "<wbr>" + umlauts.substr(40)},
      // A mark stays with the letter it sits on, and the parts of an emoji
      // joined by a zero width joiner stay together: a break waits for the
      // next character.
      {"combining marks", "x" + accented,
       "x" + accented.substr(0, 15) + "<wbr>" + accented.substr(15, 15) + "<wbr>" +
           accented.substr(30)},
      {"joined emoji", std::string(8, 'a') + family + std::string(13, 'b'),
       std::string(8, 'a') + family + "<wbr>" + std::string(10, 'b') + "<wbr>bbb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THost host;
    host.Address = "a.example";
    host.Status = TCertStatus::csUnreachable;
    host.LastError = c.text;
    const std::string page = HostDetailPage(THostSnapshot(host), false, {}, Scheme("Frost"));
    EXPECT_NE(page.find("<div class=\"error-text\">" + c.html + "</div>"), std::string::npos)
        << page.substr(page.find("error-text"));
    TCheckHistoryRecord r;
    r.Status = TCertStatus::csUnreachable;
    r.ErrorMessage = c.text;
    r.SubjectCN = c.text;
    const std::string history = HostDetailPage(THostSnapshot(host), true, {r}, Scheme("Frost"));
    EXPECT_NE(history.find("<td>" + c.html + "</td><td>" + c.html + "</td>"), std::string::npos);
    EXPECT_NE(HistoryDetailCard(r, Scheme("Frost")).find(">" + c.html + "</td></tr>"),
              std::string::npos);
  }
}

TEST_F(DetailPageTest, HistoryTab) {
  TCheckHistoryRecord same;
  same.FirstSeen = same.LastSeen = kNow - 1;
  same.CheckCount = 1;
  same.Status = TCertStatus::csOK;
  same.Grade = 'B';
  same.SubjectCN = "www.example.com";
  TCheckHistoryRecord differ = same;
  differ.LastSeen = kNow;
  differ.CheckCount = 12;
  TCheckHistoryRecord failed;
  failed.FirstSeen = failed.LastSeen = kNow - 2;
  failed.CheckCount = 3;
  failed.Status = TCertStatus::csUnreachable;
  failed.ErrorMessage = "Connection refused";
  const std::string page = HostDetailPage(Host(40), true, {same, differ, failed}, Scheme("Frost"));
  ExpectGolden(page, "history.html");
  EXPECT_NE(page.find("id=\"tab-history\" class=\"tab active\""), std::string::npos);
  EXPECT_NE(page.find("<td class=\"date-cell\"></td>"), std::string::npos);
  EXPECT_NE(page.find("<td>Connection refused</td>"), std::string::npos);
  ExpectGolden(HostDetailPage(Host(40), true, {}, Scheme("Frost")), "history-empty.html");
}

TEST_F(DetailPageTest, HistoryCard) {
  TCheckHistoryRecord r;
  r.Issuer = "Self";
  r.SANs = "a,b";
  r.SerialNumber = "01";
  r.NotBefore = kNow - 10;
  r.NotAfter = kNow + 10;
  r.KeyAlgorithm = "RSA";
  r.KeySize = 2048;
  r.SignatureAlgorithm = "sha256WithRSAEncryption";
  r.IsSelfSigned = true;
  r.ErrorMessage = "self-signed certificate";
  const std::string card = HistoryDetailCard(r, Scheme("Frost"));
  ExpectGolden(card, "card-self-signed.html");
  EXPECT_TRUE(card.starts_with("<td colspan=\"6\"><div class=\"detail-card\">"));
  EXPECT_NE(card.find("<td>Yes</td>"), std::string::npos);
}

// The card's answer for a self-signed certificate is a word of the chosen
// language, as its label is.
TEST_F(DetailPageTest, HistoryCardAnswersInTheLanguage) {
  struct Case {
    const char* language;
    const char* row;
  };
  const Case cases[] = {
      {"English", "<td class=\"label\">Self-signed</td><td>Yes</td>"},
      {"German", "<td class=\"label\">Selbstsigniert</td><td>Ja</td>"},
      {"French", "<td class=\"label\">Auto-signé</td><td>Oui</td>"},
      {"Japanese", "<td class=\"label\">自己署名</td><td>はい</td>"},
  };
  TCheckHistoryRecord r;
  r.Issuer = "Self";
  r.IsSelfSigned = true;
  const std::string before = GetLanguage().CurrentLanguage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    GetLanguage().SetLanguage(c.language);
    EXPECT_NE(HistoryDetailCard(r, Scheme("Frost")).find(c.row), std::string::npos)
        << HistoryDetailCard(r, Scheme("Frost"));
  }
  GetLanguage().SetLanguage(before);
}

// A certificate whose validity has not begun keeps the status the checker
// gave it (expired, grade F); the explanation and the end date's days text
// say that it is not valid yet, from when, in the chosen language.
TEST_F(DetailPageTest, NotYetValidCertificate) {
  THost host;
  host.Address = "early.example";
  host.Status = TCertStatus::csExpired;
  host.Grade = 'F';
  TCertificateInfo certificate;
  certificate.TLSVersion = "TLS 1.3";
  certificate.NotBefore = EncodeDateTime(2026, 3, 22, 12, 0, 0, 0);
  certificate.NotAfter = kNow + 400;
  host.SetCertificate(certificate);
  const THostSnapshot snapshot(host);
  const std::string urgent = DetailPageColors(Scheme("Frost")).Urgent;
  struct Case {
    const char* language;
    const char* explanation;
    const char* validTo;
  };
  const Case cases[] = {
      {"English", "Grade F: Certificate is not yet valid (from 22 Mar 2026)",
       "14 Apr 2027 12:00 (Not yet valid)"},
      {"German", "Bewertung F: Zertifikat ist noch nicht gültig (ab 22 Mar 2026)",
       "14 Apr 2027 12:00 (Noch nicht gültig)"},
  };
  const std::string before = GetLanguage().CurrentLanguage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    GetLanguage().SetLanguage(c.language);
    const std::string page = HostDetailPage(snapshot, false, {}, Scheme("Frost"));
    EXPECT_NE(page.find("<span class=\"explanation\">" + std::string(c.explanation) + "</span>"),
              std::string::npos)
        << page;
    // Refused as an expired one is, and coloured so.
    EXPECT_NE(page.find("<span style=\"color: " + urgent + ";\">" + c.validTo + "</span>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("(400"), std::string::npos);
    // The status dot stays the expired one.
    EXPECT_NE(page.find("background: " + StatusColor(TCertStatus::csExpired).HtmlText()),
              std::string::npos);
  }
  GetLanguage().SetLanguage(before);
}

// A certificate valid from the first to the last second of the calendar,
// read east and west of UTC: one of its dates is held to the calendar, and
// the certificate tab and the history card show both with four-digit years.
TEST_F(DetailPageTest, CertificateAtTheCalendarsEnds) {
  if (!security_test::TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
  struct Case {
    const char* zone;
    const char* validFrom;
    const char* validTo;
  };
  const Case cases[] = {
      {orvelle_test::kBerlinRules, "1 Jan 0001 01:00", "31 Dec 9999 23:59"},
      {orvelle_test::kNewYorkRules, "1 Jan 0001 00:00", "31 Dec 9999 18:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    TCertificateInfo info;
    {
      ScopedTimeZone zone(c.zone);
      TScCertificate certificate;
      certificate.SetRawData(security_test::TestPki::Der("far_dates"));
      TCertChecker::ReadCertificateInfo(certificate, info);
    }
    THost host;
    host.Address = "far.example";
    host.Status = TCertStatus::csOK;
    host.Grade = 'A';
    host.SetCertificate(info);
    const std::string page = HostDetailPage(THostSnapshot(host), false, {}, Scheme("Frost"));
    EXPECT_NE(page.find(c.validFrom), std::string::npos) << page;
    EXPECT_NE(page.find(std::string(c.validTo) + " ("), std::string::npos) << page;
    TCheckHistoryRecord record;
    record.NotBefore = info.NotBefore;
    record.NotAfter = info.NotAfter;
    const std::string card = HistoryDetailCard(record, Scheme("Frost"));
    EXPECT_NE(card.find(c.validFrom), std::string::npos) << card;
    EXPECT_NE(card.find(c.validTo), std::string::npos) << card;
  }
}

TEST_F(DetailPageTest, DarkHoverCapsAt255) {
  TGraphColorScheme dark = Scheme("Sunset");
  dark.Color4 = ColorFromRGB(10, 20, 240);
  const TDetailPageColors c = DetailPageColors(dark);
  EXPECT_EQ(c.Hover, "#1E28FF");
  EXPECT_EQ(c.Card, c.Hover);
  EXPECT_EQ(DetailPageColors(Scheme("Frost")).Hover, "#F5F5F5");
  EXPECT_EQ(DetailPageColors(Scheme("Frost")).Card, "#F5F7FA");
  EXPECT_TRUE(IsLightScheme(Scheme("Frost")));
  EXPECT_FALSE(IsLightScheme(Scheme("Ocean")));
}

TRGBColor FromHex(const std::string& hex) {
  EXPECT_EQ(hex.size(), 7u) << hex;
  return TRGBColor::FromRGB(static_cast<uint32_t>(std::stoul(hex.substr(1), nullptr, 16)));
}

// The colour that follows Key ("background: ", "color: ") in Text, from Pos.
std::string ColorAfter(const std::string& text, const std::string& key, size_t pos = 0) {
  const size_t at = text.find(key, pos);
  return at == std::string::npos ? std::string() : text.substr(at + key.size(), 7);
}

// Every text of the detail page against every surface it is drawn on (the
// page, a hovered row, an open card), and the notification's text against
// its page, in every scheme. The default scheme ("Citrus") pairs white text
// with a grey page, on which white is too faint and the page's fixed light
// hover and card colours made it vanish.
TEST_F(DetailPageTest, EveryTextIsReadableOnWhatItIsDrawnOnInEveryScheme) {
  for (const TGraphColorScheme& scheme : ColorSchemeList()) {
    SCOPED_TRACE(scheme.Name);
    const TDetailPageColors c = DetailPageColors(scheme);
    const std::pair<const char*, const std::string*> texts[] = {
        {"text", &c.Text},   {"muted", &c.Muted},   {"section", &c.Section}, {"accent", &c.Accent},
        {"error", &c.Error}, {"urgent", &c.Urgent}, {"warning", &c.Warning},
    };
    const std::pair<const char*, const std::string*> surfaces[] = {
        {"page", &c.Background}, {"hover", &c.Hover}, {"card", &c.Card}};
    for (const auto& [textName, text] : texts) {
      for (const auto& [surfaceName, surface] : surfaces) {
        EXPECT_GE(ContrastRatio(FromHex(*text), FromHex(*surface)), kTextContrast)
            << textName << " " << *text << " on " << surfaceName << " " << *surface;
      }
    }
    // The page and its card use these colours.
    const std::string sheet = DetailStyleSheet(scheme);
    EXPECT_EQ(ColorAfter(sheet,
                         "body { font-family: system-ui, sans-serif; font-size: 14px; "
                         "margin: 0; padding: 0; background: "),
              c.Background);
    EXPECT_EQ(ColorAfter(sheet, "color: ", sheet.find("body {")), c.Text);
    EXPECT_EQ(ColorAfter(sheet, "background: ", sheet.find(".detail-card {")), c.Card);
    EXPECT_EQ(ColorAfter(sheet, "background: ", sheet.find(".history tr:hover {")), c.Hover);
    TCheckHistoryRecord failed;
    failed.ErrorMessage = "refused";
    EXPECT_NE(HistoryDetailCard(failed, scheme).find("color: " + c.Error + ";"), std::string::npos);

    const std::string note = NotificationPage({{"a.example", TStatusChangeKind::sckError}}, scheme);
    const std::string background = ColorAfter(note, "background: ");
    EXPECT_EQ(background, ColorToHex(scheme.Background()));
    const std::string color = ColorAfter(note, "; color: ");
    EXPECT_GE(ContrastRatio(FromHex(color), FromHex(background)), kTextContrast)
        << color << " on " << background;
  }
  // The scheme's own text colour stays wherever it is readable.
  EXPECT_EQ(DetailPageColors(Scheme("Sunset")).Text, "#AAAAAA");
  EXPECT_EQ(DetailPageColors(Scheme("Retro")).Text, "#404141");
}

using K = TStatusChangeKind;

TEST_F(DetailPageTest, NotificationPages) {
  ExpectGolden(NotificationPage({{"expired.example", K::sckExpired}}, Scheme("Frost")),
               "notify-one-expired.html");
  std::vector<TStatusChangeInfo> five;
  for (const char* n : {"A", "B", "C", "D", "E"}) five.push_back({n, K::sckExpiring});
  EXPECT_EQ(NotificationLines(five),
            std::vector<std::string>{"5 certificates expiring: A, B, C... and 2 more"});
  ExpectGolden(NotificationPage(five, Scheme("Frost")), "notify-five-expiring.html");
  const std::vector<TStatusChangeInfo> mixed = {{"r", K::sckRecovery},
                                                {"e", K::sckError},
                                                {"x", K::sckExpiring},
                                                {"d", K::sckExpired},
                                                {"e2", K::sckError}};
  EXPECT_EQ(NotificationLines(mixed),
            (std::vector<std::string>{"d certificate expired", "x certificate expiring soon",
                                      "2 hosts have errors: e, e2", "r recovered"}));
  EXPECT_EQ(NotificationDotColor(mixed), "#E75329");
  ExpectGolden(NotificationPage(mixed, Scheme("Sunset")), "notify-mixed-dark.html");
  EXPECT_EQ(NotificationDotColor({{"r", K::sckRecovery}}), "#63BE1E");
  EXPECT_EQ(NotificationDotColor({{"r", K::sckRecovery}, {"x", K::sckExpiring}}), "#FFC61A");
  EXPECT_EQ(NotificationDotColor({{"x", K::sckExpiring}, {"e", K::sckError}}), "#EF4444");
  const std::string lt = NotificationPage({{"<i>", K::sckRecovery}}, Scheme("Frost"));
  ExpectGolden(lt, "notify-name-lt.html");
  EXPECT_NE(lt.find("&lt;i&gt; recovered"), std::string::npos);
}

// A certificate not valid yet is refused as expired is, and the
// notification says which it is, in the language chosen, in the red of
// expired.
TEST_F(DetailPageTest, NotificationTellsNotYetValidFromExpired) {
  struct Case {
    const char* language;
    std::vector<TStatusChangeInfo> changes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"English",
       {{"early.example", K::sckNotYetValid}},
       {"early.example certificate not yet valid"}},
      {"English",
       {{"a", K::sckNotYetValid}, {"old", K::sckExpired}, {"b", K::sckNotYetValid}},
       {"old certificate expired", "2 certificates not yet valid: a, b"}},
      {"German",
       {{"early.example", K::sckNotYetValid}},
       {"Zertifikat von early.example noch nicht gültig"}},
      {"German",
       {{"a", K::sckNotYetValid}, {"b", K::sckNotYetValid}},
       {"Noch nicht gültige Zertifikate (2): a, b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language + ::testing::PrintToString(c.lines));
    GetLanguage().SetLanguage(c.language);
    EXPECT_EQ(NotificationLines(c.changes), c.lines);
    EXPECT_EQ(NotificationDotColor(c.changes), "#E75329");
  }
  GetLanguage().SetLanguage("English");
  const std::string page =
      NotificationPage({{"early.example", K::sckNotYetValid}}, Scheme("Frost"));
  EXPECT_NE(page.find("early.example certificate not yet valid"), std::string::npos);
  EXPECT_EQ(page.find("expired"), std::string::npos);
}

// The engine's detail-page fixture is the page the program shows: made here
// from the builders (rewrite with ORVELLE_UPDATE_GOLDEN=1). Its history rows
// keep one line each, which the engine's tests rely on to repeat them.
TEST(DetailPageFixture, IsTheRealPage) {
  GetLanguage().SetLanguage("English");
  ScopedTimeZone zone("UTC");
  ScopedClock clock(std::make_shared<ManualClock>(kNow));
  const std::string page = testing::DetailPageFixtureHtml();
  ASSERT_FALSE(page.empty());
  const std::string path =
      std::string(ORVELLE_SOURCE_DIR) + "/tests/html/dom/fixtures/detail_page.html";
  const char* update = std::getenv("ORVELLE_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1")
    std::ofstream(path, std::ios::binary) << page;
  std::ifstream in(path, std::ios::binary);
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_EQ(page, stored.str()) << "rewrite the fixture with ORVELLE_UPDATE_GOLDEN=1";
  // The shape the engine's tests repeat: 50 lines that are history rows.
  std::istringstream lines(page);
  int rows = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("<tr id=\"hist-")) {
      ++rows;
      EXPECT_TRUE(line.ends_with("</td></tr>")) << line;
    }
  }
  EXPECT_EQ(rows, 50);
  EXPECT_NE(page.find("<div id=\"tab-cert\" class=\"tab active\" tabindex=\"0\">"),
            std::string::npos);
}

}  // namespace
}  // namespace orvelle
