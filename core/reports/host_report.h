#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "core/host.h"
#include "core/reports/report_writer.h"

namespace orvelle {

// The file types of the host report, in the order of the save dialog's
// filter list.
enum class TReportFormat : uint8_t { rfHTML, rfCSV, rfText, rfXML, rfJSON };

// The format of the save dialog's filter index (1-based): 1 HTML, 2 CSV,
// 3 text, 4 XML, 5 JSON; any other index HTML.
TReportFormat ReportFormatFromFilterIndex(int filterIndex);
// The format of a file name's extension (".htm", ".html", ".csv", ".txt",
// ".xml", ".json", in any case); any other HTML.
TReportFormat ReportFormatFromFileName(std::string_view fileName);

// A new writer of the format on Stream, which the caller keeps open until
// the writer is gone.
std::unique_ptr<TReportWriter> CreateReportWriter(TReportFormat format, std::ostream& stream);

// The whole report on Stream: sets the HTML title, writes the host list in
// the format as the table "certificates" with the caption "Orvelle" (the
// columns Name, Host, Grade, Expires and Status in the current language,
// and per host, in list order, the texts the views show) and finishes the
// document. Raises when the stream fails.
void SaveHostReport(std::ostream& stream, TReportFormat format,
                    std::span<const THostSnapshot> hosts);
void SaveHostReport(std::ostream& stream, TReportFormat format,
                    std::span<const std::unique_ptr<THostSnapshot>> hosts);

// The same into a file that is created or truncated first. Raises Exception
// when the file cannot be created or written; a failure while writing leaves
// the part already written.
void SaveHostReportToFile(const std::string& fileName, TReportFormat format,
                          std::span<const THostSnapshot> hosts);
void SaveHostReportToFile(const std::string& fileName, TReportFormat format,
                          std::span<const std::unique_ptr<THostSnapshot>> hosts);

}  // namespace orvelle
