/*
 * Checks what a host and its snapshot report: days left, expiry text, names, status and grade
 * colours, and the text the import reads back. The date tests give a THost its certificate dates,
 * take a THostSnapshot and compare its count and text with a table. The results depend on the
 * clock, the time zone and the language, which are shared by the whole process, so the fixture
 * sets all three and the zone test, which stands outside it, sets its own. Tests that switch the
 * language set it again before they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/display.h"
#include "core/host.h"
#include "core/host_import.h"
#include "core/i18n/language.h"
#include "security/runtime/date_time.h"

namespace orvelle {
namespace {

// A TDateTime counts in days, so an hour is 1/24 and a millisecond 1/86400000, and now + 12 is
// twelve days ahead.
constexpr double kHour = 1.0 / 24;
constexpr double kMillisecond = 1.0 / 86400000;

// Gives the host a certificate with these dates and nothing else.
void SetCertificateDates(THost& host, TDateTime notBefore, TDateTime notAfter) {
  TCertificateInfo certificate;
  certificate.NotBefore = notBefore;
  certificate.NotAfter = notAfter;
  host.SetCertificate(certificate);
}

// Fixes "now" at noon UTC on 21 February 2026, twelve days before 5 March,
// and reads every text in English.
class HostModelTest : public ::testing::Test {
 protected:
  void SetUp() override { GetLanguage().SetLanguage("English"); }

  // Members are built in the order they are declared, so now_ has to come before clock_, which
  // starts from it. With the zone at UTC the clock's time and the local time are the same, and the
  // tables can use now_ for both.
  const TDateTime now_ = EncodeDateTime(2026, 2, 21, 12, 0, 0);
  ScopedTimeZone zone_{"UTC"};
  ScopedClock clock_{std::make_shared<ManualClock>(now_)};
};

// Part days are cut towards zero, not rounded down: thirty hours ago is -1.25 days and gives -1,
// while ten hours either way gives 0. The difference is taken to the nearest millisecond first, so
// 0.4 ms short of twelve days still gives 12 and a full millisecond short gives 11. No end date
// and NaN give -1 too, so -1 alone doesn't tell a missing date from one that has just passed. A
// huge date stops at the largest int32_t instead of overflowing.
TEST_F(HostModelTest, DaysLeftBoundaries) {
  struct Case {
    const char* name;
    TDateTime notAfter;
    int32_t days;
  };
  const TDateTime now = now_;
  const Case cases[] = {
      {"no end date", 0, -1},
      {"twelve days ahead", now + 12, 12},
      {"one millisecond short of twelve days", now + 12 - kMillisecond, 11},
      {"less than half a millisecond short counts as whole", now + 12 - 0.4 * kMillisecond, 12},
      {"ten hours ahead", now + 10 * kHour, 0},
      {"ten hours ago", now - 10 * kHour, 0},
      {"thirty hours ago", now - 30 * kHour, -1},
      {"three days ago", now - 3, -3},
      {"not a number counts as none", std::numeric_limits<double>::quiet_NaN(), -1},
      {"absurdly far away stays defined", 1e300, std::numeric_limits<int32_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // DaysLeftAt is handed its "now", while the host and the snapshot find it themselves. The
    // fixture's clock stands at the same moment, so all three must agree.
    EXPECT_EQ(DaysLeftAt(c.notAfter, now), c.days);
    THost host;
    SetCertificateDates(host, 0, c.notAfter);
    EXPECT_EQ(host.DaysLeft(), c.days);
    EXPECT_EQ(THostSnapshot(host).DaysLeft(), c.days);
  }
}

// The text can't come from the day count alone: an end date of 0 and one thirty hours ago both
// count as -1, yet they read "-" and "Expired 1 day ago". The hour matters as well: 30 Nov 2027 is
// 647 calendar days ahead, but 08:00 is four hours short of noon, so the text says 646. For the
// same reason 31 Dec 9999 gives 2912390 at midnight and 2912391 in its last second. Past the
// calendar the count and the two blanks stay and the date is left empty.
TEST_F(HostModelTest, ExpiryText) {
  struct Case {
    const char* name;
    TDateTime notAfter;
    const char* text;
  };
  const TDateTime now = now_;
  const Case cases[] = {
      {"no end date", 0, "-"},
      {"twelve days ahead", EncodeDateTime(2026, 3, 5, 12, 0, 0), "12 days  5 Mar 2026"},
      {"tomorrow", now + 1, "1 day  22 Feb 2026"},
      {"two digit day", EncodeDateTime(2027, 11, 30, 8, 0, 0), "646 days  30 Nov 2027"},
      {"ten hours ahead", now + 10 * kHour, "Today  21 Feb 2026"},
      {"ten hours ago", now - 10 * kHour, "Today  21 Feb 2026"},
      {"thirty hours ago", now - 30 * kHour, "Expired 1 day ago"},
      {"three days ago", now - 3, "Expired 3 days ago"},
      {"last day of the calendar", EncodeDateTime(9999, 12, 31, 0, 0, 0),
       "2912390 days  31 Dec 9999"},
      {"last second of the calendar", kLastDateTime, "2912391 days  31 Dec 9999"},
      // Rounded to the millisecond, it would read as 1 January 10000.
      {"just short of year 10000 shows no date", kLastDateTime + 0.9996 / 86400, "2912391 days  "},
      {"beyond the calendar shows no date", 1e300, "2147483647 days  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THost host;
    SetCertificateDates(host, 0, c.notAfter);
    EXPECT_EQ(THostSnapshot(host).GetExpiryText(), c.text);
  }
}

// A certificate whose validity has not begun is refused as an expired one
// is: its expiry text says so, with the start date, instead of counting the
// days to its end.
TEST_F(HostModelTest, NotYetValidExpiryTexts) {
  // The start is compared strictly: a start equal to now has begun, one a millisecond ahead has
  // not. A start of 0 or NaN counts as no start date, so the text falls back to the days left. The
  // month name stays English in the German texts.
  struct Case {
    const char* name;
    TDateTime notBefore;
    TDateTime notAfter;
    bool notYetValid;
    const char* english;
    const char* german;
  };
  const TDateTime now = now_;
  const TDateTime inTwelveDays = EncodeDateTime(2026, 3, 5, 12, 0, 0);
  // 28 March 2027 is 365 + 35 days after now_ at the same hour, hence the 400 in the table.
  const TDateTime in400Days = EncodeDateTime(2027, 3, 28, 12, 0, 0);
  const Case cases[] = {
      {"starts in twelve days", inTwelveDays, in400Days, true, "Not yet valid (from 5 Mar 2026)",
       "Noch nicht gültig (ab 5 Mar 2026)"},
      {"starts in a millisecond", now + kMillisecond, in400Days, true,
       "Not yet valid (from 21 Feb 2026)", "Noch nicht gültig (ab 21 Feb 2026)"},
      {"starts ahead without an end date", inTwelveDays, 0, true, "Not yet valid (from 5 Mar 2026)",
       "Noch nicht gültig (ab 5 Mar 2026)"},
      {"started now", now, in400Days, false, "400 days  28 Mar 2027", "400 Tage  28 Mar 2027"},
      {"started yesterday", now - 1, in400Days, false, "400 days  28 Mar 2027",
       "400 Tage  28 Mar 2027"},
      {"no start date", 0, in400Days, false, "400 days  28 Mar 2027", "400 Tage  28 Mar 2027"},
      {"a start date that is not a number", std::numeric_limits<double>::quiet_NaN(), in400Days,
       false, "400 days  28 Mar 2027", "400 Tage  28 Mar 2027"},
  };
  TLanguage& language = GetLanguage();
  // The loop switches the language of the whole process, so the one found here is put back at the
  // end.
  const std::string before = language.CurrentLanguage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THost host;
    SetCertificateDates(host, c.notBefore, c.notAfter);
    // One snapshot serves both languages, because its text is made when it is asked for, in the
    // language set at that moment.
    const THostSnapshot snapshot(host);
    EXPECT_EQ(IsNotYetValidAt(c.notBefore, now), c.notYetValid);
    EXPECT_EQ(snapshot.IsNotYetValid(), c.notYetValid);
    // The days themselves stay as counted: the grade and the sort use them.
    EXPECT_EQ(snapshot.DaysLeft(), c.notAfter == 0 ? -1 : 400);
    language.SetLanguage("English");
    EXPECT_EQ(snapshot.GetExpiryText(), c.english);
    language.SetLanguage("German");
    EXPECT_EQ(snapshot.GetExpiryText(), c.german);
  }
  language.SetLanguage("English");
  EXPECT_EQ(NotYetValidText(), "Not yet valid");
  language.SetLanguage("German");
  EXPECT_EQ(NotYetValidText(), "Noch nicht gültig");
  language.SetLanguage(before);
}

// End dates are local times, so the days are counted on the local wall clock
// against the local "now", also across a change of daylight-saving time; a
// count against UTC would be an hour or more off and flip "Today" and "1 day".
TEST(HostModelZones, DaysLeftCountsOnTheLocalClockAcrossTimeChanges) {
  // The cases are chosen so that real hours and wall-clock hours disagree. Berlin's second case
  // ends 23 real hours ahead but 24 on the clock, which makes 1 day; New York's first ends 24 real
  // hours ahead but 23 on the clock, which makes 0. Each zone's third case catches a count against
  // UTC: 28 March 00:00 is 24.5 hours before local 00:30 and gives -1, but only 23.5 hours before
  // 23:30 UTC, which would give 0.
  struct Case {
    const char* zone;
    TDateTime utcNow;
    TDateTime notAfter;  // local
    int32_t days;
    const char* text;
  };
  const Case cases[] = {
      // Berlin, 00:30 CET on the night clocks go forward (02:00 -> 03:00).
      {"Europe/Berlin", EncodeDateTime(2026, 3, 28, 23, 30, 0),
       EncodeDateTime(2026, 3, 29, 23, 59, 0), 0, "Today  29 Mar 2026"},
      {"Europe/Berlin", EncodeDateTime(2026, 3, 28, 23, 30, 0),
       EncodeDateTime(2026, 3, 30, 0, 30, 0), 1, "1 day  30 Mar 2026"},
      {"Europe/Berlin", EncodeDateTime(2026, 3, 28, 23, 30, 0),
       EncodeDateTime(2026, 3, 28, 0, 0, 0), -1, "Expired 1 day ago"},
      // New York, 23:00 EDT the evening before clocks go back (02:00 -> 01:00).
      {"America/New_York", EncodeDateTime(2026, 11, 1, 3, 0, 0),
       EncodeDateTime(2026, 11, 1, 22, 0, 0), 0, "Today  1 Nov 2026"},
      {"America/New_York", EncodeDateTime(2026, 11, 1, 3, 0, 0),
       EncodeDateTime(2026, 11, 2, 23, 0, 0), 2, "2 days  2 Nov 2026"},
      {"America/New_York", EncodeDateTime(2026, 11, 1, 3, 0, 0),
       EncodeDateTime(2026, 10, 31, 1, 0, 0), 0, "Today  31 Oct 2026"},
  };
  GetLanguage().SetLanguage("English");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.text);
    // Zone and clock must both be set before the host is made and asked for its days. They last
    // for one pass of the loop, so no case runs under another's zone.
    ScopedTimeZone zone(c.zone);
    ScopedClock clock(std::make_shared<ManualClock>(c.utcNow));
    THost host;
    SetCertificateDates(host, 0, c.notAfter);
    const THostSnapshot snapshot(host);
    EXPECT_EQ(host.DaysLeft(), c.days);
    EXPECT_EQ(snapshot.DaysLeft(), c.days);
    EXPECT_EQ(snapshot.GetExpiryText(), c.text);
  }
}

// CreatedAt can be compared exactly because the clock is fixed. A host that has had no check is
// recognised by csPending, NoGrade, a LastCheck of 0, a default certificate and an empty chain.
TEST_F(HostModelTest, NewHostDefaults) {
  THost host;
  EXPECT_EQ(host.ID, 0);
  EXPECT_EQ(host.Port, 443);
  EXPECT_TRUE(host.Enabled);
  EXPECT_EQ(host.CreatedAt, now_);
  EXPECT_EQ(host.Status, TCertStatus::csPending);
  EXPECT_EQ(host.Grade, NoGrade);
  EXPECT_EQ(host.LastCheck, 0);
  EXPECT_EQ(host.Certificate(), TCertificateInfo{});
  EXPECT_TRUE(host.Chain().empty());
}

TEST_F(HostModelTest, SnapshotOutlivesItsHost) {
  auto host = std::make_unique<THost>();
  host->ID = 7;
  host->Address = "example.com";
  host->Port = 8443;
  host->Status = TCertStatus::csExpiring;
  host->Grade = 'B';
  host->LastError = "none";
  TCertificateInfo certificate;
  certificate.SubjectCN = "example.com";
  certificate.Issuer = "Test CA";
  certificate.NotAfter = now_ + 20;
  certificate.KeyAlgorithm = "EC";
  certificate.KeySize = 256;
  certificate.TLSVersion = "TLS 1.3";
  TCertChain chain{{"CN=example.com", "CN=Test CA", now_ - 5, now_ + 20, false, "01", "EC", 256},
                   {"CN=Test CA", "CN=Test CA", now_ - 50, now_ + 500, true, "02", "EC", 384}};
  host->SetCertificate(certificate, chain);

  const THostSnapshot snapshot(*host);
  // A new result replaces what the snapshot holds, it does not change it.
  chain[0].Subject = "changed";
  certificate.Issuer = "changed";
  // The host takes a second result and is then destroyed. The checks below must still see the
  // first one, which fails if the snapshot refers to the host or shares data that SetCertificate
  // overwrites.
  host->SetCertificate(certificate, chain);
  host.reset();

  EXPECT_EQ(snapshot.ID, 7);
  EXPECT_EQ(snapshot.GetHostText(), "example.com:8443");
  EXPECT_EQ(snapshot.Status, TCertStatus::csExpiring);
  EXPECT_EQ(snapshot.Grade, 'B');
  EXPECT_EQ(snapshot.Certificate().SubjectCN, "example.com");
  EXPECT_EQ(snapshot.Certificate().Issuer, "Test CA");
  EXPECT_EQ(snapshot.Certificate().KeySize, 256);
  EXPECT_EQ(snapshot.Certificate().TLSVersion, "TLS 1.3");
  ASSERT_EQ(snapshot.Chain().size(), 2u);
  EXPECT_EQ(snapshot.Chain()[0].Subject, "CN=example.com");
  EXPECT_TRUE(snapshot.Chain()[1].IsSelfSigned);
  // Twenty days from 21 February are seven up to the 28th and thirteen in March. The text is
  // worked out after the host is gone, so the snapshot needs nothing from it.
  EXPECT_EQ(snapshot.GetExpiryText(), "20 days  13 Mar 2026");
}

// Port 443 is left out of the host text and other ports are written, even 0. An IPv6 address gets
// brackets only when a port follows: "::1" with 47600 gives "[::1]:47600", as "::1:47600" would
// read as one longer address. An empty display name falls back to the address without the port.
TEST_F(HostModelTest, HostAndDisplayNames) {
  struct Case {
    const char* address;
    const char* displayName;
    int32_t port;
    const char* hostText;
    const char* shownName;
  };
  const Case cases[] = {
      {"example.com", "", 443, "example.com", "example.com"},
      {"example.com", "Shop", 8443, "example.com:8443", "Shop"},
      {"192.0.2.10", "", 0, "192.0.2.10:0", "192.0.2.10"},
      {"::1", "", 47600, "[::1]:47600", "::1"},
      {"2001:db8::1", "", 443, "2001:db8::1", "2001:db8::1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostText);
    THost host;
    host.Address = c.address;
    host.DisplayName = c.displayName;
    host.Port = c.port;
    const THostSnapshot snapshot(host);
    EXPECT_EQ(snapshot.GetHostText(), c.hostText);
    EXPECT_EQ(snapshot.GetDisplayName(), c.shownName);
  }
}

// The host text of the table and the reports reads back through the
// host-list import as the same address and port.
TEST_F(HostModelTest, HostTextReadsBackThroughTheImport) {
  // 443 is missing from the written text, and the import has to fill it in again. The ports run
  // from 1 to 65535; port 0 can't make the round trip, since the import keeps a text such as "h:0"
  // whole as the address.
  const THostImportEntry hosts[] = {
      {"example.com", 443}, {"example.com", 8443}, {"192.0.2.10", 1},
      {"::1", 47600},       {"2001:db8::10", 443}, {"fe80::1", 65535},
  };
  for (const auto& h : hosts) {
    SCOPED_TRACE(h.Address + " " + std::to_string(h.Port));
    THost host;
    host.Address = h.Address;
    host.Port = h.Port;
    EXPECT_EQ(ParseHostImportText(THostSnapshot(host).GetHostText()),
              std::vector<THostImportEntry>{h});
  }
}

// The table holds numbers instead of enumerator names, so a change in the order of TCertStatus
// fails here. The cast also reaches 255, which must get the "Unknown" text and its grey like 9
// does.
TEST_F(HostModelTest, StatusTextsAndColours) {
  struct Case {
    int ordinal;
    const char* text;
    uint32_t rgb;
  };
  const Case cases[] = {
      {0, "OK", 0x63BE1E},          {1, "Expiring Soon", 0xFFC61A}, {2, "Expired", 0xE75329},
      {3, "Chain Error", 0xEF4444}, {4, "Mismatch", 0xEF4444},      {5, "Unreachable", 0xEF4444},
      {6, "TLS Error", 0xEF4444},   {7, "Pending", 0x8C8C8C},       {8, "Checking...", 0x19BEC4},
      {9, "Unknown", 0x8C8C8C},     {255, "Unknown", 0x8C8C8C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ordinal);
    const auto status = static_cast<TCertStatus>(c.ordinal);
    EXPECT_EQ(StatusText(status), c.text);
    EXPECT_EQ(StatusColor(status).ToRGB(), c.rgb);
  }
}

// Grades are matched exactly: 'E' and the lower-case 'a' get the same grey as NoGrade.
TEST_F(HostModelTest, GradeColours) {
  struct Case {
    char grade;
    const char* html;
  };
  const Case cases[] = {
      {'A', "#63BE1E"}, {'B', "#84CC16"}, {'C', "#EAB308"}, {'D', "#F97316"},
      {'F', "#EF4444"}, {'E', "#8C8C8C"}, {'a', "#8C8C8C"}, {NoGrade, "#8C8C8C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grade);
    EXPECT_EQ(GradeColor(c.grade).HtmlText(), c.html);
  }
}

// A bare count has no date behind it, so -1 reads "Expired" here, while the expiry text of a host
// without an end date is "-".
TEST_F(HostModelTest, DaysLeftTexts) {
  struct Case {
    int32_t days;
    const char* text;
  };
  const Case cases[] = {{-5, "Expired"}, {-1, "Expired"}, {0, "Today"},
                        {1, "1 day"},    {2, "2 days"},   {365, "365 days"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(DaysLeftText(c.days), c.text);
  }
}

// The expiry text is put together from two translated pieces: "%d days" gives "3 Tagen", which
// then fills the %s of "Expired %s ago". The dots after "Checking" aren't part of the translated
// key, so they must be added to the German word as well.
TEST_F(HostModelTest, TextsFollowTheCurrentLanguage) {
  TLanguage& language = GetLanguage();
  language.ParseLanguageLines(
      "[English]\n"
      "[German]\n"
      "Expired %s ago=Abgelaufen vor %s\n"
      "%d days=%d Tagen\n"
      "Checking=Wird geprüft\n");
  language.SetLanguage("German");
  THost host;
  SetCertificateDates(host, 0, now_ - 3);
  const std::string expiry = THostSnapshot(host).GetExpiryText();
  const std::string checking = StatusText(TCertStatus::csChecking);
  // Both texts are already held as strings, so the languages can be loaded again and English set
  // before anything is compared. Without this the lines parsed above would stay in the shared
  // language object for later tests.
  language.LoadLanguages();
  language.SetLanguage("English");

  EXPECT_EQ(expiry, "Abgelaufen vor 3 Tagen");
  EXPECT_EQ(checking, "Wird geprüft...");
}

}  // namespace
}  // namespace orvelle
