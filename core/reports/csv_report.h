#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/reports/report_writer.h"
#include "core/reports/stream_writer.h"

namespace orvelle {

// The encoding of CSV reports: 0 the system's code page (UTF-8 without a
// byte-order mark on this platform), 1 UTF-8 with, 2 UTF-16 little-endian
// with a byte-order mark. Read when a writer is made.
inline uint8_t CSVReportEncoding = 0;
// The separator of CSV reports; the null character means the one that suits
// the user's locale (CSVListSeparator).
inline char CSVReportSeparator = '\0';

// The list separator for a locale with the given decimal separator: ";" where
// the decimal separator is ",", so that spreadsheet programs of that locale
// split the columns and keep numbers whole; "," everywhere else.
char CSVListSeparatorFor(std::string_view decimalSeparator);
// CSVReportSeparator, else the list separator of the current numeric locale.
char CSVListSeparator();

// The CSV report: a caption line per table, the quoted header line, one line
// per record. A value is quoted only when it holds a space, a double quote,
// the separator, a carriage return or a line feed; inner double quotes are
// doubled. Each table ends with an empty line.
class TCSVReportWriter final : public TReportWriter {
 public:
  explicit TCSVReportWriter(std::ostream& stream);
  ~TCSVReportWriter() override;

  void BeginTable(std::string_view id, std::string_view caption) override;
  void EndTable() override;
  void BeginRecord() override;
  void EndRecord() override;
  void BeginSummary() override;
  void EndSummary() override;
  void WriteHeader(const std::vector<std::string>& columns) override;
  void WriteValue(std::string_view text) override;
  bool IsVisualFormat() const override { return false; }
  void Finish() override;

 private:
  TBOMStreamWriter writer_;
  size_t columnCount_ = 0;
  size_t columnIndex_ = 0;
};

}  // namespace orvelle
