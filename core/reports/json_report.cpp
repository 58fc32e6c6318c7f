/*
 * Writes report tables as one JSON document in two layers. The lower writer keeps a stack of open
 * containers, which decides the commas, the indentation and what may stand where. The report
 * writer above it opens the root and its array at once, then pairs each value with a column name
 * by a running index. The header therefore has to come before the first value.
 */
#include "core/reports/json_report.h"

#include <charconv>
#include <cstdio>

#include "security/runtime/exceptions.h"

namespace orvelle {

TJsonWriter::TJsonWriter(std::ostream& stream) : TStreamWriter(stream, TReportEncoding::reSystem) {}

TJsonWriter::~TJsonWriter() {
  try {
    Finish();
  } catch (...) {
    // A destructor cannot report; Finish is the call that does.
  }
}

std::string TJsonWriter::QuoteString(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result += '"';
  for (const char ch : text) {
    // Unsigned, because a plain char may be signed: the bytes of a multi-byte UTF-8 character
    // would then be negative, pass as below 0x20 and be escaped one by one.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        result += "\\\"";
        break;
      case '\\':
        result += "\\\\";
        break;
      case '\b':
        result += "\\b";
        break;
      case '\f':
        result += "\\f";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      case '\t':
        result += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          result += escape;
        } else {
          result += ch;
        }
    }
  }
  result += '"';
  return result;
}

// Printing the parsed number again drops a plus sign and leading zeros, which JSON does not allow:
// "+5" gives 5, "-007" gives -7 and "-0" gives 0. An empty text, a lone sign, a decimal point or a
// number out of range gives no value, and WriteValue then writes a string.
std::optional<std::string> TJsonWriter::NumberText(std::string_view value) {
  std::string_view digits = value;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  if (negative) {
    // From the digits with the sign put back, so that the most negative
    // number is still in range.
    std::string signedText = "-";
    signedText += digits;
    int64_t number = 0;
    const auto [end, error] =
        std::from_chars(signedText.data(), signedText.data() + signedText.size(), number);
    if (error != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
    return std::to_string(number);
  }
  // Unsigned, so that texts up to 18446744073709551615 stay numbers; one more is out of range for
  // from_chars and stays a string.
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last) return std::nullopt;
  return std::to_string(number);
}

// Runs before each member. The first one only clears the flag, since the line of the opening
// bracket has already ended; a later one ends the previous member's line with a comma. The root
// stands in no container and needs neither.
void TJsonWriter::WriteSeparator() {
  if (stack_.empty()) return;
  TContainer& innermost = stack_.back();
  if (innermost.IsEmpty) {
    innermost.IsEmpty = false;
  } else {
    Write(",\r\n");
  }
}

void TJsonWriter::BeginContainer(std::string_view name, TContainerType type) {
  WriteSeparator();
  std::string line = Indent();
  const char* open = type == TContainerType::ctObject ? "{" : "[";
  if (!name.empty()) {
    line += QuoteString(name);
    line += ": ";
  }
  line += open;
  WriteLine(line);
  // Pushed after the opening line is written, so that line is indented at the parent's depth and
  // the members one deeper.
  stack_.push_back(TContainer{true, type});
}

void TJsonWriter::BeginObject(std::string_view name) {
  BeginContainer(name, TContainerType::ctObject);
}

void TJsonWriter::BeginArray(std::string_view name) {
  if (!stack_.empty() && stack_.back().ContainerType == TContainerType::ctArray) {
    throw Exception("Arrays can only contain objects");
  }
  BeginContainer(name, TContainerType::ctArray);
}

void TJsonWriter::EndContainer() {
  if (stack_.empty()) throw Exception("No open array or object to close");
  const TContainerType type = stack_.back().ContainerType;
  // Popped first, so that the closing bracket gets the same indentation as the opening line.
  stack_.pop_back();
  std::string text = "\r\n" + Indent();
  text += type == TContainerType::ctObject ? '}' : ']';
  Write(text);
}

void TJsonWriter::WriteValue(std::string_view name, std::string_view value) {
  if (stack_.empty()) throw Exception("No open container to write a value.");
  if (stack_.back().ContainerType == TContainerType::ctArray) {
    throw Exception("Values can only be written within an object.");
  }
  // The checks come before this, so that a refused value leaves no comma behind.
  WriteSeparator();
  std::string line = Indent();
  line += QuoteString(name);
  line += ": ";
  if (const std::optional<std::string> number = NumberText(value)) {
    line += *number;
  } else {
    line += QuoteString(value);
  }
  Write(line);
}

void TJsonWriter::Finish() {
  while (!stack_.empty()) EndContainer();
  Flush();
}

TJSONReportWriter::TJSONReportWriter(std::ostream& stream) : writer_(stream) {
  writer_.BeginObject("");
  writer_.BeginArray("tables");
}

TJSONReportWriter::~TJSONReportWriter() {
  try {
    Finish();
  } catch (...) {
    // A destructor cannot report; Finish is the call that does.
  }
}

void TJSONReportWriter::BeginTable(std::string_view id, std::string_view caption) {
  // This is 2 with the root and "tables" open; the table object and "records" then raise it to 4.
  // EndTable closes back to this depth, whether two containers are open or, after a summary, only
  // the table object.
  tableDepth_ = writer_.Depth();
  writer_.BeginObject("");
  if (!id.empty()) writer_.WriteValue("id", id);
  if (!caption.empty()) writer_.WriteValue("caption", caption);
  writer_.BeginArray("records");
}

void TJSONReportWriter::EndTable() {
  while (writer_.Depth() > tableDepth_) writer_.EndContainer();
  columnIndex_ = 0;
}

void TJSONReportWriter::BeginRecord() {
  writer_.BeginObject("");
  columnIndex_ = 0;
}

void TJSONReportWriter::EndRecord() {
  writer_.EndContainer();
  columnIndex_ = 0;
}

void TJSONReportWriter::BeginSummary() {
  // Ending the array first makes the summary its sibling in the table object instead of one more
  // record.
  writer_.EndContainer();  // records
  writer_.BeginObject("summary");
  columnIndex_ = 0;
}

void TJSONReportWriter::EndSummary() {
  writer_.EndContainer();
  columnIndex_ = 0;
}

void TJSONReportWriter::WriteHeader(const std::vector<std::string>& columns) {
  names_.clear();
  names_.reserve(columns.size());
  for (const std::string& column : columns) names_.push_back(ReportColumnName(column));
  columnIndex_ = 0;
}

void TJSONReportWriter::WriteValue(std::string_view text) {
  // Checked before the index is used and before anything is written for the value.
  if (columnIndex_ >= names_.size()) RaiseTooManyValues();
  writer_.WriteValue(names_[columnIndex_], text);
  ++columnIndex_;
}

void TJSONReportWriter::Finish() {
  writer_.Finish();
}

}  // namespace orvelle
