#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/reports/report_writer.h"
#include "core/reports/stream_writer.h"

namespace orvelle {

// A column is never wider than this many characters: a longer value is
// wrapped onto further lines of its row instead of padding every row of the
// table to its length.
inline constexpr size_t kMaxTextColumnWidth = 80;

// The plain-text report, UTF-8 with byte-order mark: per table a caption
// line, then the columns right-aligned under a rule of "=", each as wide as
// its widest entry counted in characters (at most kMaxTextColumnWidth, a
// longer entry taking several lines of its row). The values are collected
// and the table is written by EndTable.
class TTextReportWriter final : public TReportWriter {
 public:
  explicit TTextReportWriter(std::ostream& stream);
  ~TTextReportWriter() override;

  void BeginTable(std::string_view id, std::string_view caption) override;
  void EndTable() override;
  void BeginRecord() override;
  void EndRecord() override {}
  void BeginSummary() override;
  void EndSummary() override {}
  void WriteHeader(const std::vector<std::string>& columns) override;
  void WriteValue(std::string_view text) override;
  bool IsVisualFormat() const override { return true; }
  // Writes a table that was begun but not ended, then flushes.
  void Finish() override;

 private:
  TBOMStreamWriter writer_;
  // One list per column: the header, then the values in record order.
  std::vector<std::vector<std::string>> columns_;
  size_t columnIndex_ = 0;
};

}  // namespace orvelle
