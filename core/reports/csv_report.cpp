#include "core/reports/csv_report.h"

#include <langinfo.h>

#include "security/runtime/utf8.h"

namespace orvelle {

namespace {

TReportEncoding CSVEncoding() {
  switch (CSVReportEncoding) {
    case 1:
      return TReportEncoding::reUTF8;
    case 2:
      return TReportEncoding::reUTF16LE;
    default:
      return TReportEncoding::reSystem;
  }
}

std::string Quoted(std::string_view text) {
  std::string result = "\"";
  for (const char c : text) {
    if (c == '"') result += '"';
    result += c;
  }
  result += '"';
  return result;
}

// NUL and the other control bytes become U+FFFD, as in the other formats;
// tab, carriage return and line feed stay (a quoted field may hold them).
std::string WithoutControlBytes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7F) {
      AppendUtf8(result, kReplacementChar);
    } else {
      result += c;
    }
  }
  return result;
}

// A plain decimal number (optional sign and fraction), which a spreadsheet
// reads as a number whatever its first character.
bool IsPlainNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits > 0;
}

// Certificate subjects and host names come from remote servers: a value
// that a spreadsheet would run as a formula gets a leading single quote,
// which makes it text. Numbers and the lone "-" that stands for "none" are
// left as they are.
std::string DefusedFormula(std::string text) {
  if (text.empty() || text == "-" || IsPlainNumber(text)) return text;
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return "'" + text;
    default:
      return text;
  }
}

// A field as it stands in the file: in double quotes when it holds a space,
// a double quote, the separator or a line break, else bare.
std::string Field(std::string_view raw) {
  const std::string text = WithoutControlBytes(raw);
  const char separator = CSVListSeparator();
  if (text.find_first_of(std::string{' ', '"', '\r', '\n', separator}) != std::string::npos) {
    return Quoted(text);
  }
  return text;
}

}  // namespace

char CSVListSeparatorFor(std::string_view decimalSeparator) {
  return decimalSeparator == "," ? ';' : ',';
}

char CSVListSeparator() {
  if (CSVReportSeparator != '\0') return CSVReportSeparator;
  // This platform's locales have no list separator of their own.
  const char* radix = nl_langinfo(RADIXCHAR);
  return CSVListSeparatorFor(radix != nullptr ? radix : ".");
}

TCSVReportWriter::TCSVReportWriter(std::ostream& stream) : writer_(stream, CSVEncoding()) {}

TCSVReportWriter::~TCSVReportWriter() {
  try {
    Finish();
  } catch (...) {
    // A destructor cannot report; Finish is the call that does.
  }
}

void TCSVReportWriter::BeginTable(std::string_view /*id*/, std::string_view caption) {
  // The caption line (empty without a caption) also sets a second table
  // apart from the first.
  if (writer_.StreamSize() > 0 || !caption.empty()) writer_.WriteLine(Field(caption));
}

void TCSVReportWriter::EndTable() {
  writer_.WriteLineBreak();
}

void TCSVReportWriter::BeginRecord() {
  columnIndex_ = 0;
}

void TCSVReportWriter::EndRecord() {
  writer_.WriteLineBreak();
}

void TCSVReportWriter::BeginSummary() {
  columnIndex_ = 0;
}

void TCSVReportWriter::EndSummary() {
  writer_.WriteLineBreak();
}

void TCSVReportWriter::WriteHeader(const std::vector<std::string>& columns) {
  columnCount_ = columns.size();
  columnIndex_ = 0;
  std::string line;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line += CSVListSeparator();
    line += Quoted(WithoutControlBytes(columns[i]));
  }
  writer_.WriteLine(line);
}

void TCSVReportWriter::WriteValue(std::string_view text) {
  // A value past the last column would run into the one before it, without
  // a separator: refused, as the other tabular writers do.
  if (columnIndex_ >= columnCount_) RaiseTooManyValues();
  const char separator = CSVListSeparator();
  writer_.Write(Field(DefusedFormula(WithoutControlBytes(text))));
  ++columnIndex_;
  if (columnIndex_ < columnCount_) writer_.Write(std::string_view(&separator, 1));
}

void TCSVReportWriter::Finish() {
  writer_.Flush();
}

}  // namespace orvelle
