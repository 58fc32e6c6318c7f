#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/reports/report_writer.h"
#include "core/reports/stream_writer.h"

namespace orvelle {

enum class TContainerType : uint8_t { ctObject, ctArray };

struct TContainer {
  bool IsEmpty = true;  // until the first member is written into it
  TContainerType ContainerType = TContainerType::ctObject;
};

// Writes a UTF-8 JSON document without byte-order mark, one member per line,
// indented by one space per open container. Arrays hold objects only, and
// values stand in objects only; a call that breaks this raises Exception.
class TJsonWriter final : public TStreamWriter {
 public:
  explicit TJsonWriter(std::ostream& stream);
  // Ends every container still open; a failure is swallowed here, call
  // Finish to see it.
  ~TJsonWriter() override;

  // An empty name begins an anonymous container (the document's root, or an
  // object inside an array).
  void BeginObject(std::string_view name);
  void BeginArray(std::string_view name);
  void EndContainer();
  // A text that is an optionally signed run of decimal digits within the
  // range of a 64-bit integer is written as that number ("007" as 7), any
  // other as a string.
  void WriteValue(std::string_view name, std::string_view value);

  // Ends every container still open, innermost first, and flushes.
  void Finish();

  size_t Depth() const { return stack_.size(); }

  // The text as a JSON string, quotes included.
  static std::string QuoteString(std::string_view text);
  // The number a value is written as, when it is one.
  static std::optional<std::string> NumberText(std::string_view value);

 private:
  void BeginContainer(std::string_view name, TContainerType type);
  void WriteSeparator();
  std::string Indent() const { return std::string(stack_.size(), ' '); }

  std::vector<TContainer> stack_;
};

// The JSON report: a root object with the array "tables"; per table an
// object with "id", "caption" and the array "records" of one object per
// record, members named after the columns (see ReportColumnName); a summary
// object "summary" in place of the records' end when there is one.
class TJSONReportWriter final : public TReportWriter {
 public:
  explicit TJSONReportWriter(std::ostream& stream);
  ~TJSONReportWriter() override;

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
  TJsonWriter writer_;
  std::vector<std::string> names_;
  size_t tableDepth_ = 0;
  size_t columnIndex_ = 0;
};

}  // namespace orvelle
