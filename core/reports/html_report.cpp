/*
 * Turns the report calls into an HTML page. The page head goes out as soon as the writer is made,
 * with the title as it stands then, so a later change of title has no effect on it. The table
 * calls become elements on one tag writer, which escapes, nests and indents them. Finish ends what
 * is still open, down to body and html.
 */
#include "core/reports/html_report.h"

#include <utility>

namespace orvelle {

namespace {

// This goes through EscapeText like any other text, but HTML does not decode entities inside
// style. The rules must therefore stay free of quotes, ampersands and angle brackets.
constexpr std::string_view kStyle =
    "th { background-color: gold; }\r\n"
    "td { background-color: lightyellow; padding: 10px; }\r\n"
    ".sum {font-weight: bold; }\r\n"
    "table { border-spacing: 2px; }";

std::string& TitleStorage() {
  static std::string title;
  return title;
}

}  // namespace

const std::string& HTMLReportTitle() {
  return TitleStorage();
}

void SetHTMLReportTitle(std::string title) {
  TitleStorage() = std::move(title);
}

THTMLWriter::THTMLWriter(std::ostream& stream)
    : TTagStreamWriter(stream, TReportEncoding::reSystem) {
  WriteLine("<!DOCTYPE html>");
  BeginElement("html");
  BeginElement("head");
  // meta has no end tag in HTML, so it is not pushed, and the EndElement below ends head.
  OpenElement("meta", "charset=\"UTF-8\"", true);
  WriteElement("title", HTMLReportTitle());
  WriteElement("style", kStyle);
  EndElement();
  BeginElement("body");
}

THTMLReportWriter::THTMLReportWriter(std::ostream& stream) : writer_(stream) {}

THTMLReportWriter::~THTMLReportWriter() {
  try {
    Finish();
  } catch (...) {
    // A destructor cannot report; Finish is the call that does.
  }
}

void THTMLReportWriter::BeginTable(std::string_view id, std::string_view caption) {
  std::string attributes;
  // Attributes are written as given, so the id is escaped here: a"b becomes id="a&quot;b".
  if (!id.empty()) attributes = "id=\"" + TTagStreamWriter::EscapeText(id) + "\"";
  writer_.BeginElement("table", attributes);
  if (!caption.empty()) writer_.WriteElement("caption", caption);
}

void THTMLReportWriter::EndTable() {
  writer_.EndElement();
}

void THTMLReportWriter::BeginRecord() {
  writer_.BeginElement("tr");
}

void THTMLReportWriter::EndRecord() {
  writer_.EndElement();
}

void THTMLReportWriter::BeginSummary() {
  writer_.BeginElement("tr", "class=\"sum\"");
}

void THTMLReportWriter::EndSummary() {
  writer_.EndElement();
}

void THTMLReportWriter::WriteHeader(const std::vector<std::string>& columns) {
  writer_.BeginElement("tr");
  for (const std::string& column : columns) writer_.WriteElement("th", column);
  writer_.EndElement();
}

void THTMLReportWriter::WriteValue(std::string_view text) {
  writer_.WriteElement("td", text);
}

void THTMLReportWriter::Finish() {
  writer_.Finish();
}

}  // namespace orvelle
