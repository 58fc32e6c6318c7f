#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/reports/report_writer.h"
#include "core/reports/stream_writer.h"

namespace orvelle {

// A UTF-8 XML document without byte-order mark: the declaration and the
// opening "root" tag are written when it is made; root ends with the last
// open element.
class TXMLWriter final : public TTagStreamWriter {
 public:
  explicit TXMLWriter(std::ostream& stream);
};

// The XML report: per table a "table" element with its id attribute and
// caption, a "records" element with one "record" per record, and a
// "summary" in place of the records' end when there is one. A value is an
// element named after its column (see ReportXmlElementName).
class TXMLReportWriter final : public TReportWriter {
 public:
  explicit TXMLReportWriter(std::ostream& stream);
  ~TXMLReportWriter() override;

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
  TXMLWriter writer_;
  std::vector<std::string> names_;
  size_t tableDepth_ = 0;
  size_t columnIndex_ = 0;
};

}  // namespace orvelle
