#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

// Writes tables of texts in one file format, so that the code exporting the
// host list does not know the format. Every writer writes to an open stream
// that the caller owns and frees after the writer.
//
// Calling protocol: for each table BeginTable; WriteHeader; per record
// BeginRecord, one WriteValue per column in column order, EndRecord;
// optionally BeginSummary, one value per column, EndSummary; EndTable. A
// record or summary takes exactly as many values as the header has columns.
// Finally Finish, which closes whatever the format still has open and
// flushes the stream; only then is the document complete. The destructor
// finishes a writer that was not finished, but it cannot report a failure.
class TReportWriter {
 public:
  virtual ~TReportWriter() = default;

  TReportWriter(const TReportWriter&) = delete;
  TReportWriter& operator=(const TReportWriter&) = delete;

  virtual void BeginTable(std::string_view id, std::string_view caption) = 0;
  virtual void EndTable() = 0;
  virtual void BeginRecord() = 0;
  virtual void EndRecord() = 0;
  virtual void BeginSummary() = 0;
  virtual void EndSummary() = 0;
  virtual void WriteHeader(const std::vector<std::string>& columns) = 0;
  virtual void WriteValue(std::string_view text) = 0;
  // True for the formats meant to be read by people (HTML, text).
  virtual bool IsVisualFormat() const = 0;

  // Completes the document and flushes the stream; raises when the stream
  // fails. Calling it again does nothing more.
  virtual void Finish() = 0;

 protected:
  TReportWriter() = default;
};

// The member name of a column in the JSON report: the header in lower case
// (by the user's locale) with every space replaced by "-", so "Valid to"
// becomes "valid-to".
std::string ReportColumnName(std::string_view header);

// The element name of a column in the XML report: ReportColumnName, then made
// a valid XML name, because translated headers may hold characters that no
// element name can (an apostrophe, a bracket, a colon, a leading digit). Each
// such character becomes "-", and "_" goes in front when the name would not
// start with a letter or "_". Plain English headers come out as in
// ReportColumnName.
std::string ReportXmlElementName(std::string_view header);

// Raised by the writers that keep a value per column when a record holds
// more values than the header has columns.
[[noreturn]] void RaiseTooManyValues();

}  // namespace orvelle
