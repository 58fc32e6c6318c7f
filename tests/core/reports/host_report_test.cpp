/*
 * Saves a fixed list of seven hosts as HTML, CSV, text, XML and JSON, then compares the output
 * with golden files and reads the XML, JSON and CSV back through parsers. Report turns whatever
 * hosts_ holds at that moment into a string, and ExpectedRows computes the cells that string
 * should contain, so a test that edits hosts_ must do so before calling either. The CSV settings
 * and the language table are global state: SetUp resets the first, and the test that replaces the
 * second puts it back. Further tests cover choosing a format from a filter index or file name, and
 * saving to disk.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/host.h"
#include "core/i18n/language.h"
#include "core/reports/csv_report.h"
#include "core/reports/host_report.h"
#include "core/reports/html_report.h"
#include "core/reports/support/report_test_support.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

using testing::ExpectMatchesGolden;
using testing::ParseCsv;
using testing::ParseXml;
using testing::XmlElement;

// A display name that tries every way out of a field: quotes, markup,
// separators, line breaks, a control character and broken UTF-8.
const std::string kHostileName =
    "Tom's \"R&D\" <lab>, a;b\r\nline 2\t\x01 \xC3(\xFF Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC";

// Sets the six values on a THost and converts it at the end, so the order matters: a field changed
// on the host after the conversion would have to be set on the snapshot instead, as
// ChainErrorSaysWhy does with LastError. The certificate is attached even when notAfter is 0, as
// for the pending and unreachable hosts in SetUp.
THostSnapshot Snapshot(std::string displayName, std::string address, int32_t port,
                       TCertStatus status, char grade, TDateTime notAfter) {
  THost host;
  host.DisplayName = std::move(displayName);
  host.Address = std::move(address);
  host.Port = port;
  host.Status = status;
  host.Grade = grade;
  TCertificateInfo certificate;
  certificate.NotAfter = notAfter;
  host.SetCertificate(certificate);
  return THostSnapshot(host);
}

// GoogleTest builds a new fixture object for each test, so a test may shorten or replace hosts_
// without affecting the next one.
class HostReportTest : public testing::ReportEnvironment {
 protected:
  void SetUp() override {
    ReportEnvironment::SetUp();
    // Both settings are globals that another test may have changed. With '\0' the separator
    // follows the locale's decimal mark, and the CSV tests here parse with ',', so they rely on a
    // locale with a decimal point.
    CSVReportEncoding = 0;
    CSVReportSeparator = '\0';
    const TDateTime now = FixedNow();
    // The expiry times are offsets in days from the fixed clock, which keeps texts such as "200
    // days" stable between runs. The list covers empty display names, a Cyrillic name, an expired
    // date, less than a day left (0.25), a name made of digits and the hostile name. Other tests
    // rely on the first host being "Example Web".
    hosts_ = {
        Snapshot("Example Web", "example.com", 443, TCertStatus::csOK, 'A', now + 200),
        Snapshot("", "mail.example.org", 8443, TCertStatus::csExpiring, 'B', now + 12),
        Snapshot("Old API", "api.example.net", 443, TCertStatus::csExpired, 'F', now - 3),
        Snapshot("\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB5\xD1\x80", "srv.example.ru", 443,
                 TCertStatus::csMismatch, 'F', now + 0.25),
        Snapshot("", "new.example.com", 443, TCertStatus::csPending, NoGrade, 0),
        Snapshot("007", "10.0.0.7", 443, TCertStatus::csUnreachable, NoGrade, 0),
        Snapshot(kHostileName, "evil.example.com", 4443, TCertStatus::csTLSError, NoGrade, now + 1),
    };
  }

  std::string Report(TReportFormat format) const {
    std::ostringstream stream;
    SaveHostReport(stream, format, std::span<const THostSnapshot>(hosts_));
    return stream.str();
  }

  // The five values of each host as the views show them, with broken UTF-8
  // repaired the way every report repairs it.
  std::vector<std::vector<std::string>> ExpectedRows() const {
    // The cells are in column order: name, host, grade, expires, status. The status is the plain
    // StatusText, which is enough because no host from SetUp has csChainError; that status would
    // also carry its LastError.
    std::vector<std::vector<std::string>> rows;
    for (const THostSnapshot& host : hosts_) {
      rows.push_back({SanitizeUtf8(host.GetDisplayName()), host.GetHostText(),
                      std::string(1, host.Grade), host.GetExpiryText(), StatusText(host.Status)});
    }
    return rows;
  }

  std::vector<THostSnapshot> hosts_;
};

TEST_F(HostReportTest, Golden) {
  struct Case {
    TReportFormat format;
    const char* golden;
  };
  const Case cases[] = {
      {TReportFormat::rfHTML, "hosts.htm"},  {TReportFormat::rfCSV, "hosts.csv"},
      {TReportFormat::rfText, "hosts.txt"},  {TReportFormat::rfXML, "hosts.xml"},
      {TReportFormat::rfJSON, "hosts.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string report = Report(c.format);
    // The hostile name contains the invalid bytes C3 and FF, so this fails for any format that
    // copies a name through unrepaired.
    EXPECT_TRUE(IsValidUtf8(report));
    ExpectMatchesGolden(report, c.golden);
  }
  EXPECT_EQ(HTMLReportTitle(), "Orvelle");
}

TEST_F(HostReportTest, XmlReadsBackThroughAParser) {
  const std::string report = Report(TReportFormat::rfXML);
  XmlElement root;
  std::string error;
  ASSERT_TRUE(ParseXml(report, root, error)) << error;
  ASSERT_EQ(root.Name, "root");
  // The host report is one table. The counts here use ASSERT because the at() and index accesses
  // that follow depend on them.
  const auto tables = root.ChildrenNamed("table");
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]->Attributes.at("id"), "certificates");
  EXPECT_EQ(tables[0]->ChildrenNamed("caption").at(0)->Text, "Orvelle");
  const auto records = tables[0]->ChildrenNamed("records").at(0)->ChildrenNamed("record");
  const auto expected = ExpectedRows();
  ASSERT_EQ(records.size(), expected.size());
  const char* names[] = {"name", "host", "grade", "expires", "status"};
  for (size_t r = 0; r < records.size(); ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(records[r]->Children.size(), 5u);
    for (size_t c = 0; c < 5; ++c) {
      EXPECT_EQ(records[r]->Children[c].Name, names[c]);
      // Works on a copy, since the expected cell has to be changed to what a parser hands back.
      // Both loops end because neither replacement contains the text being searched for.
      std::string value = expected[r][c];
      // An XML parser reads every line break as a line feed, and the
      // control characters XML cannot carry arrive as U+FFFD.
      for (size_t at; (at = value.find("\r\n")) != std::string::npos;) value.replace(at, 2, "\n");
      for (size_t at; (at = value.find('\x01')) != std::string::npos;) {
        value.replace(at, 1, "\xEF\xBF\xBD");
      }
      EXPECT_EQ(records[r]->Children[c].Text, value);
    }
  }
}

TEST_F(HostReportTest, JsonReadsBackThroughAParser) {
  const std::string report = Report(TReportFormat::rfJSON);
  const nlohmann::json document = nlohmann::json::parse(report);
  ASSERT_EQ(document["tables"].size(), 1u);
  const nlohmann::json& table = document["tables"][0];
  EXPECT_EQ(table["id"], "certificates");
  EXPECT_EQ(table["caption"], "Orvelle");
  const auto expected = ExpectedRows();
  ASSERT_EQ(table["records"].size(), expected.size());
  const char* names[] = {"name", "host", "grade", "expires", "status"};
  for (size_t r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE(r);
    const nlohmann::json& record = table["records"][r];
    ASSERT_EQ(record.size(), 5u);
    for (size_t c = 0; c < 5; ++c) {
      if (expected[r][c] == "007") {
        // Decimal texts are written as numbers.
        EXPECT_EQ(record[names[c]], 7);
      } else {
        EXPECT_EQ(record[names[c]], expected[r][c]);
      }
    }
  }
}

TEST_F(HostReportTest, CsvReadsBack) {
  const std::string report = Report(TReportFormat::rfCSV);
  const auto records = ParseCsv(report, ',');
  auto expected = ExpectedRows();
  // Each insert goes to the front, so the header is added first and the caption second. The result
  // is caption, header, seven hosts and the closing empty line, ten records in all.
  expected.insert(expected.begin(), {"Name", "Host", "Grade", "Expires", "Status"});
  expected.insert(expected.begin(), {"Orvelle"});
  expected.push_back({""});  // the empty line that ends the table
  // Control bytes come back as U+FFFD, as in the other formats.
  for (auto& row : expected) {
    for (auto& cell : row) {
      for (size_t at; (at = cell.find('\x01')) != std::string::npos;) {
        cell.replace(at, 1, "\xEF\xBF\xBD");
      }
    }
  }
  EXPECT_EQ(records, expected);
}

TEST_F(HostReportTest, GradeWithoutALetterIsWrittenAsNoGrade) {
  // Neither '\0' nor '\x01' is a printable grade, and both must come out as "-" instead of
  // reaching the file as control bytes.
  hosts_ = {Snapshot("a", "a.example", 443, TCertStatus::csOK, '\0', 0),
            Snapshot("b", "b.example", 443, TCertStatus::csOK, '\x01', 0),
            Snapshot("c", "c.example", 443, TCertStatus::csOK, 'C', 0)};
  const auto records = ParseCsv(Report(TReportFormat::rfCSV), ',');
  // Caption, header, three hosts and the closing empty line make six records, so the hosts are at
  // index 2 to 4, with the grade in field 2.
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[2].at(2), "-");
  EXPECT_EQ(records[3].at(2), "-");
  EXPECT_EQ(records[4].at(2), "C");
}

// A refused chain is reported with the reason the check gave, as the detail
// panel shows it; other statuses are the status alone.
TEST_F(HostReportTest, ChainErrorSaysWhy) {
  const TDateTime now = FixedNow();
  hosts_ = {Snapshot("a", "a.example", 443, TCertStatus::csChainError, 'F', now + 200),
            Snapshot("b", "b.example", 443, TCertStatus::csTLSError, NoGrade, now + 200)};
  const std::string reason = "name constraints of Example CA exclude a.example";
  // Both snapshots get a LastError, but the report should append it for csChainError alone; the
  // TLS failure text must not show up.
  hosts_[0].LastError = reason;
  hosts_[1].LastError = "TLS handshake failed";
  const auto records = ParseCsv(Report(TReportFormat::rfCSV), ',');
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[2].at(4), StatusText(TCertStatus::csChainError) + ": " + reason);
  EXPECT_EQ(records[3].at(4), StatusText(TCertStatus::csTLSError));
  const nlohmann::json json = nlohmann::json::parse(Report(TReportFormat::rfJSON));
  // The literal text pins the English wording, which the CSV check above would not notice changing
  // because it calls StatusText itself.
  EXPECT_EQ(json["tables"][0]["records"][0]["status"], "Chain Error: " + reason);
}

TEST_F(HostReportTest, HeadersAndTextsFollowTheLanguage) {
  // Puts the compiled-in table back however the test ends.
  struct RestoreTable {
    ~RestoreTable() {
      GetLanguage().LoadLanguages();
      GetLanguage().SetLanguage("English");
    }
  } restore;
  // Keys are the English texts and values their replacements; a status has the prefix "status::".
  // There is no entry for "days", so the expiry text below is still expected in English.
  GetLanguage().ParseLanguageLines(
      "[English]\n"
      "[Test]\n"
      "Name=\xD0\x98\xD0\xBC\xD1\x8F\n"
      "Host=Rechner (Port)\n"
      "Grade=Note\n"
      "Expires=L\xC3\xA4uft ab\n"
      "Status=1. Zustand\n"
      "status::OK=In Ordnung\n");
  GetLanguage().SetLanguage("Test");
  // Keeps just the first host, whose cells are known literals.
  hosts_.erase(hosts_.begin() + 1, hosts_.end());
  const std::string json = Report(TReportFormat::rfJSON);
  const std::string xml = Report(TReportFormat::rfXML);

  const nlohmann::json record = nlohmann::json::parse(json)["tables"][0]["records"][0];
  // JSON member names are the translated headers in lower case with spaces turned into '-', so
  // "Rechner (Port)" becomes "rechner-(port)".
  EXPECT_EQ(record["\xD0\xB8\xD0\xBC\xD1\x8F"], "Example Web");
  EXPECT_EQ(record["rechner-(port)"], "example.com");
  EXPECT_EQ(record["l\xC3\xA4uft-ab"], "200 days  9 Sep 2026");
  EXPECT_EQ(record["1.-zustand"], "In Ordnung");

  XmlElement root;
  std::string error;
  ASSERT_TRUE(ParseXml(xml, root, error)) << error << "\n" << xml;
  // Walks root, table, records, record. The records element is at index 1 because the caption
  // element comes before it.
  const XmlElement& values = root.Children.at(0).Children.at(1).Children.at(0);
  std::vector<std::string> names;
  for (const XmlElement& value : values.Children) names.push_back(value.Name);
  // XML names are stricter than JSON ones: the parentheses become '-', and a name starting with a
  // digit gets a leading '_', so "1. Zustand" ends up as "_1.-zustand".
  EXPECT_EQ(names, (std::vector<std::string>{"\xD0\xB8\xD0\xBC\xD1\x8F", "rechner--port-", "note",
                                             "l\xC3\xA4uft-ab", "_1.-zustand"}));
}

TEST_F(HostReportTest, EmptyHostList) {
  // An empty list still has to give a complete table with caption and header, and without any data
  // cell.
  hosts_.clear();
  const std::string html = Report(TReportFormat::rfHTML);
  EXPECT_NE(html.find("   <caption>Orvelle</caption>\r\n   <tr>\r\n    <th>Name</th>"),
            std::string::npos);
  EXPECT_EQ(html.find("<td>"), std::string::npos);
  EXPECT_EQ(Report(TReportFormat::rfCSV),
            "Orvelle\r\n\"Name\",\"Host\",\"Grade\",\"Expires\",\"Status\"\r\n\r\n");
  const nlohmann::json json = nlohmann::json::parse(Report(TReportFormat::rfJSON));
  EXPECT_TRUE(json["tables"][0]["records"].empty());
}

TEST(ReportFormat, ChosenByFileType) {
  struct Case {
    int filterIndex;
    const char* fileName;
    TReportFormat format;
  };
  // Each row checks the filter index and the file name separately against the same format. The
  // extension is matched without regard to case, and a dot in a folder name does not count. The
  // indexes 0, 6 and -1 and names without an extension, including a bare "csv", fall back to HTML.
  const Case cases[] = {
      {1, "hosts.htm", TReportFormat::rfHTML},  {2, "hosts.csv", TReportFormat::rfCSV},
      {3, "hosts.TXT", TReportFormat::rfText},  {4, "a.b/hosts.xml", TReportFormat::rfXML},
      {5, "hosts.Json", TReportFormat::rfJSON}, {0, "hosts.html", TReportFormat::rfHTML},
      {6, "hosts", TReportFormat::rfHTML},      {-1, "csv", TReportFormat::rfHTML},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    EXPECT_EQ(ReportFormatFromFilterIndex(c.filterIndex), c.format);
    EXPECT_EQ(ReportFormatFromFileName(c.fileName), c.format);
    std::ostringstream stream;
    // Declared after the stream so that it is destroyed first; report writers may still write
    // their closing output while being destroyed.
    const std::unique_ptr<TReportWriter> writer = CreateReportWriter(c.format, stream);
    EXPECT_EQ(writer->IsVisualFormat(),
              c.format == TReportFormat::rfHTML || c.format == TReportFormat::rfText);
  }
}

TEST_F(HostReportTest, SaveToFile) {
  // The random seed and the fixture's address go into the name to keep runs that share the temp
  // directory apart.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("orvelle_reports_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
       "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
  std::filesystem::create_directories(folder);
  const std::string fileName = (folder / "hosts.json").string();
  {
    std::ofstream old(fileName, std::ios::binary);
    old << std::string(10000, 'x');  // truncated by the save
  }
  // Uses the overload that takes owning pointers, while Report uses the one for plain snapshots;
  // both must give the same bytes.
  std::vector<std::unique_ptr<THostSnapshot>> owned;
  for (const THostSnapshot& host : hosts_) owned.push_back(std::make_unique<THostSnapshot>(host));
  SaveHostReportToFile(fileName, TReportFormat::rfJSON,
                       std::span<const std::unique_ptr<THostSnapshot>>(owned));
  EXPECT_EQ(testing::ReadFileBytes(fileName), Report(TReportFormat::rfJSON));

  try {
    // The parent folder does not exist, so the file cannot be created. rfind with position 0 tests
    // whether the message starts with the given text, leaving the path that follows unchecked.
    SaveHostReportToFile((folder / "missing" / "hosts.csv").string(), TReportFormat::rfCSV,
                         std::span<const THostSnapshot>(hosts_));
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind("Cannot create file \"", 0), 0u) << e.Message();
  }
  // The checks above are nonfatal, so a failed one still gets as far as this cleanup.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orvelle
