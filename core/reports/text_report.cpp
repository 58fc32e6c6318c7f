#include "core/reports/text_report.h"

#include <algorithm>
#include <utility>

#include "security/runtime/utf8.h"

namespace orvelle {

namespace {

// One entry as it may stand in a row: a line break or tab inside a value
// would tear the table apart and could fake rows, so those become a space,
// and the other control characters U+FFFD. Broken UTF-8 becomes U+FFFD here
// already, so that the widths count what is written.
std::string CellText(std::string_view text) {
  std::string cell;
  cell.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = DecodeUtf8(text, pos);
    if (c == '\t' || c == '\r' || c == '\n') {
      cell += ' ';
    } else if (c < 0x20 || c == 0x7F) {
      AppendUtf8(cell, kReplacementChar);
    } else {
      AppendUtf8(cell, c);
    }
  }
  return cell;
}

size_t CharCount(std::string_view text) {
  size_t count = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    DecodeUtf8(text, pos);
    ++count;
  }
  return count;
}

}  // namespace

TTextReportWriter::TTextReportWriter(std::ostream& stream)
    : writer_(stream, TReportEncoding::reUTF8) {}

TTextReportWriter::~TTextReportWriter() {
  try {
    Finish();
  } catch (...) {
    // A destructor cannot report; Finish is the call that does.
  }
}

void TTextReportWriter::BeginTable(std::string_view /*id*/, std::string_view caption) {
  if (writer_.StreamSize() > 0 || !caption.empty()) writer_.WriteLine(CellText(caption));
}

void TTextReportWriter::WriteHeader(const std::vector<std::string>& columns) {
  columns_.clear();
  columns_.reserve(columns.size());
  for (const std::string& header : columns) columns_.push_back({CellText(header)});
  columnIndex_ = 0;
}

void TTextReportWriter::BeginRecord() {
  columnIndex_ = 0;
}

void TTextReportWriter::BeginSummary() {
  columnIndex_ = 0;
}

void TTextReportWriter::WriteValue(std::string_view text) {
  if (columnIndex_ >= columns_.size()) RaiseTooManyValues();
  columns_[columnIndex_].push_back(CellText(text));
  ++columnIndex_;
}

void TTextReportWriter::EndTable() {
  // Cleared first, so that a failing stream does not write the same table
  // again when the writer is finished.
  const std::vector<std::vector<std::string>> columns = std::move(columns_);
  columns_.clear();
  columnIndex_ = 0;

  std::vector<size_t> widths;
  size_t rows = 0;
  for (const auto& column : columns) {
    size_t width = 0;
    for (const std::string& entry : column) {
      width = std::max(width, std::min(CharCount(entry), kMaxTextColumnWidth));
    }
    widths.push_back(width);
    rows = std::max(rows, column.size());
  }

  for (size_t row = 0; row < rows; ++row) {
    std::string line;
    for (size_t c = 0; c < columns.size(); ++c) {
      // A column short of entries is outside the calling protocol; its
      // missing cells stay blank.
      const std::string_view entry =
          row < columns[c].size() ? std::string_view(columns[c][row]) : std::string_view();
      // The separating space comes first, so that a value running past a
      // capped column still stands apart from the one before it.
      if (c > 0) line += ' ';
      const size_t length = CharCount(entry);
      if (length < widths[c]) line.append(widths[c] - length, ' ');
      line += entry;
    }
    if (row == 0) {
      line += "\r\n";
      for (size_t c = 0; c < columns.size(); ++c) {
        if (c > 0) line += ' ';
        line.append(widths[c], '=');
      }
    }
    writer_.WriteLine(line);
  }
}

void TTextReportWriter::Finish() {
  if (!columns_.empty()) EndTable();
  writer_.Flush();
}

}  // namespace orvelle
