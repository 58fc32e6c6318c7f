/*
 * Streams report tables as nested XML elements, written as the calls arrive. WriteHeader outputs
 * nothing itself: it stores the element names that WriteValue then takes in order, so it must
 * precede a table's values. Records and the summary each restart at the first name.
 */
#include "core/reports/xml_report.h"

namespace orvelle {

TXMLWriter::TXMLWriter(std::ostream& stream) : TTagStreamWriter(stream, TReportEncoding::reSystem) {
  WriteLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  BeginElement("root");
}

TXMLReportWriter::TXMLReportWriter(std::ostream& stream) : writer_(stream) {}

TXMLReportWriter::~TXMLReportWriter() {
  try {
    Finish();
  } catch (...) {
    // A destructor cannot report; Finish is the call that does.
  }
}

void TXMLReportWriter::BeginTable(std::string_view id, std::string_view caption) {
  tableDepth_ = writer_.Depth();
  std::string attributes;
  if (!id.empty()) attributes = "id=\"" + TTagStreamWriter::EscapeText(id) + "\"";
  writer_.BeginElement("table", attributes);
  if (!caption.empty()) writer_.WriteElement("caption", caption);
  writer_.BeginElement("records");
}

// Closes down to the depth BeginTable noted, so it works with or without a summary: records and
// table are still open without one, only table after EndSummary.
void TXMLReportWriter::EndTable() {
  while (writer_.Depth() > tableDepth_) writer_.EndElement();
  columnIndex_ = 0;
}

void TXMLReportWriter::BeginRecord() {
  writer_.BeginElement("record");
  columnIndex_ = 0;
}

void TXMLReportWriter::EndRecord() {
  writer_.EndElement();
  columnIndex_ = 0;
}

void TXMLReportWriter::BeginSummary() {
  writer_.EndElement();  // records
  writer_.BeginElement("summary");
  columnIndex_ = 0;
}

void TXMLReportWriter::EndSummary() {
  writer_.EndElement();
  columnIndex_ = 0;
}

void TXMLReportWriter::WriteHeader(const std::vector<std::string>& columns) {
  names_.clear();
  names_.reserve(columns.size());
  for (const std::string& column : columns) names_.push_back(ReportXmlElementName(column));
  columnIndex_ = 0;
}

void TXMLReportWriter::WriteValue(std::string_view text) {
  // With three header columns, a fourth value in one record is refused here, before names_ is read
  // past its end; a shorter record passes.
  if (columnIndex_ >= names_.size()) RaiseTooManyValues();
  writer_.WriteElement(names_[columnIndex_], text);
  ++columnIndex_;
}

void TXMLReportWriter::Finish() {
  writer_.Finish();
}

}  // namespace orvelle
