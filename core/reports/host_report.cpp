/*
 * Writes a list of host snapshots as one five-column table, to a stream or a file, in CSV, text,
 * XML, JSON or HTML. The public overloads accept snapshots held by value or by unique_ptr and pass
 * them to shared templates. SaveHosts makes the writer, lets WriteHosts fill the table and then
 * calls Finish; SaveHostsToFile wraps that in opening, closing and checking the file. The header
 * has to come before the records, since the CSV writer takes its column count from it.
 */
#include "core/reports/host_report.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/display.h"
#include "core/i18n/language.h"
#include "core/reports/csv_report.h"
#include "core/reports/html_report.h"
#include "core/reports/json_report.h"
#include "core/reports/text_report.h"
#include "core/reports/xml_report.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/string_utils.h"

namespace orvelle {

namespace {

constexpr std::string_view kProductName = "Orvelle";

// The two overloads let one template read both kinds of list; the pointer form needs every element
// to be non-null.
const THostSnapshot& Deref(const THostSnapshot& host) {
  return host;
}
const THostSnapshot& Deref(const std::unique_ptr<THostSnapshot>& host) {
  return *host;
}

// The letter, or "-" when there is none: a grade read back from an empty
// database column must not put a NUL or control byte into the file.
std::string GradeText(char grade) {
  // Accepts 0x21 to 0x7E: "A" (0x41) passes, while a space, 0x7F and bytes from 0x80 up become
  // NoGrade.
  const auto c = static_cast<unsigned char>(grade);
  return c > ' ' && c < 0x7F ? std::string(1, grade) : std::string(1, NoGrade);
}

// The status as the user interface shows it; a refused chain with the
// reason the check gave, so that the report says what to fix.
std::string StatusCell(const THostSnapshot& host) {
  std::string text = StatusText(host.Status);
  // Without a reason the status stands alone, with no dangling colon.
  if (host.Status == TCertStatus::csChainError && !host.LastError.empty()) {
    text += ": " + host.LastError;
  }
  return text;
}

template <typename Item>
void WriteHosts(TReportWriter& writer, std::span<const Item> hosts) {
  const TLanguage& language = GetLanguage();
  writer.BeginTable("certificates", kProductName);
  // These headings must match the WriteValue calls below in number and order. The CSV writer puts
  // a separator after values one to four, none after the fifth, and raises an error on a sixth. An
  // empty list still gets its header.
  writer.WriteHeader({language.Translate("Name"), language.Translate("Host"),
                      language.Translate("Grade"), language.Translate("Expires"),
                      language.Translate("Status")});
  for (const Item& item : hosts) {
    const THostSnapshot& host = Deref(item);
    writer.BeginRecord();
    writer.WriteValue(host.GetDisplayName());
    writer.WriteValue(host.GetHostText());
    writer.WriteValue(GradeText(host.Grade));
    writer.WriteValue(host.GetExpiryText());
    writer.WriteValue(StatusCell(host));
    writer.EndRecord();
  }
  writer.EndTable();
}

template <typename Item>
void SaveHosts(std::ostream& stream, TReportFormat format, std::span<const Item> hosts) {
  SetHTMLReportTitle(std::string(kProductName));
  const std::unique_ptr<TReportWriter> writer = CreateReportWriter(format, stream);
  WriteHosts(*writer, hosts);
  // Called explicitly so that a failure reaches the caller; the CSV writer's destructor also
  // finishes, but swallows exceptions.
  writer->Finish();
}

template <typename Item>
void SaveHostsToFile(const std::string& fileName, TReportFormat format,
                     std::span<const Item> hosts) {
  // Opening empties an existing file at once, so a failure later on leaves it incomplete, not as
  // it was.
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  if (!file) {
    // Saved first, because building the message could change errno.
    const int error = errno;
    throw Exception(FormatMessage("Cannot create file \"%s\". %s",
                                  {fileName, std::string(std::strerror(error))}));
  }
  SaveHosts(file, format, hosts);
  // Closing writes out what is still buffered, so an error such as a full disk may show only now;
  // hence the check comes after it.
  file.close();
  if (!file) throw Exception("Stream write error");
}

// The length test keeps the subtraction from wrapping below zero. For "Report.CSV" and ".csv", 10
// - 4 = 6 leaves ".CSV", which matches.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return SameTextAscii(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

// Index 1 and any number outside 2 to 5 give HTML.
TReportFormat ReportFormatFromFilterIndex(int filterIndex) {
  switch (filterIndex) {
    case 2:
      return TReportFormat::rfCSV;
    case 3:
      return TReportFormat::rfText;
    case 4:
      return TReportFormat::rfXML;
    case 5:
      return TReportFormat::rfJSON;
    default:
      return TReportFormat::rfHTML;
  }
}

// Only the very end of the name counts: "a.csv.bak" gives HTML, as does a name without an
// extension.
TReportFormat ReportFormatFromFileName(std::string_view fileName) {
  if (EndsWithNoCase(fileName, ".csv")) return TReportFormat::rfCSV;
  if (EndsWithNoCase(fileName, ".txt")) return TReportFormat::rfText;
  if (EndsWithNoCase(fileName, ".xml")) return TReportFormat::rfXML;
  if (EndsWithNoCase(fileName, ".json")) return TReportFormat::rfJSON;
  return TReportFormat::rfHTML;
}

// The stream must outlive the writer, as the CSV writer still flushes to it when destroyed.
std::unique_ptr<TReportWriter> CreateReportWriter(TReportFormat format, std::ostream& stream) {
  switch (format) {
    case TReportFormat::rfCSV:
      return std::make_unique<TCSVReportWriter>(stream);
    case TReportFormat::rfText:
      return std::make_unique<TTextReportWriter>(stream);
    case TReportFormat::rfXML:
      return std::make_unique<TXMLReportWriter>(stream);
    case TReportFormat::rfJSON:
      return std::make_unique<TJSONReportWriter>(stream);
    case TReportFormat::rfHTML:
      // Leaves the switch for the shared return below, which also catches a value outside the
      // enumeration.
      break;
  }
  return std::make_unique<THTMLReportWriter>(stream);
}

void SaveHostReport(std::ostream& stream, TReportFormat format,
                    std::span<const THostSnapshot> hosts) {
  SaveHosts(stream, format, hosts);
}

void SaveHostReport(std::ostream& stream, TReportFormat format,
                    std::span<const std::unique_ptr<THostSnapshot>> hosts) {
  SaveHosts(stream, format, hosts);
}

void SaveHostReportToFile(const std::string& fileName, TReportFormat format,
                          std::span<const THostSnapshot> hosts) {
  SaveHostsToFile(fileName, format, hosts);
}

void SaveHostReportToFile(const std::string& fileName, TReportFormat format,
                          std::span<const std::unique_ptr<THostSnapshot>> hosts) {
  SaveHostsToFile(fileName, format, hosts);
}

}  // namespace orvelle
