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

// The byte length of the first Count characters of Text (all of it when it
// holds fewer).
size_t PrefixBytes(std::string_view text, size_t count) {
  size_t pos = 0;
  for (size_t i = 0; i < count && pos < text.size(); ++i) DecodeUtf8(text, pos);
  return pos;
}

// An entry as the lines of its cell. A reader expects a table whose columns
// stay in line and a value that is all there: so a value longer than
// kMaxTextColumnWidth is not cut, nor left to push the rest of its row out
// of line, but wrapped onto further lines of its row within its column, as
// a table in a terminal wraps a long cell. It breaks at the last space that
// leaves a line within the width (the space gives way to the line break),
// and a word longer than the width (a host name) is split at the width.
std::vector<std::string> CellLines(std::string_view entry) {
  std::vector<std::string> lines;
  size_t left = CharCount(entry);
  while (left > kMaxTextColumnWidth) {
    // The line's characters and the one after it, which may be the space
    // to break at.
    const size_t full = PrefixBytes(entry, kMaxTextColumnWidth);
    const size_t space = entry.substr(0, PrefixBytes(entry, kMaxTextColumnWidth + 1)).rfind(' ');
    if (space != std::string_view::npos && space > 0) {
      lines.emplace_back(entry.substr(0, space));
      left -= CharCount(lines.back()) + 1;
      entry.remove_prefix(space + 1);
    } else {
      lines.emplace_back(entry.substr(0, full));
      left -= kMaxTextColumnWidth;
      entry.remove_prefix(full);
    }
  }
  lines.emplace_back(entry);
  return lines;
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
    // The lines of each cell of the row; a column short of entries is
    // outside the calling protocol, and its missing cells stay blank.
    std::vector<std::vector<std::string>> cells;
    size_t height = 1;
    for (const auto& column : columns) {
      cells.push_back(row < column.size() ? CellLines(column[row]) : std::vector<std::string>{});
      height = std::max(height, cells.back().size());
    }
    std::string text;
    for (size_t i = 0; i < height; ++i) {
      if (i > 0) text += "\r\n";
      for (size_t c = 0; c < columns.size(); ++c) {
        const std::string_view piece =
            i < cells[c].size() ? std::string_view(cells[c][i]) : std::string_view();
        if (c > 0) text += ' ';
        const size_t length = CharCount(piece);
        if (length < widths[c]) text.append(widths[c] - length, ' ');
        text += piece;
      }
    }
    if (row == 0) {
      text += "\r\n";
      for (size_t c = 0; c < columns.size(); ++c) {
        if (c > 0) text += ' ';
        text.append(widths[c], '=');
      }
    }
    writer_.WriteLine(text);
  }
}

void TTextReportWriter::Finish() {
  if (!columns_.empty()) EndTable();
  writer_.Flush();
}

}  // namespace orvelle
