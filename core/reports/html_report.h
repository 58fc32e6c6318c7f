#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/reports/report_writer.h"
#include "core/reports/stream_writer.h"

namespace orvelle {

// The title of HTML reports; set before the writer is made (the application
// sets "Orvelle").
const std::string& HTMLReportTitle();
void SetHTMLReportTitle(std::string title);

// A UTF-8 HTML document, without byte-order mark: writes everything up to
// the opening body tag when made; body and html end with the last open
// element.
class THTMLWriter final : public TTagStreamWriter {
 public:
  explicit THTMLWriter(std::ostream& stream);
};

// The HTML report: one table per report table, with the id and caption,
// a header row of th cells, a row of td cells per record, and the summary row
// in bold.
class THTMLReportWriter final : public TReportWriter {
 public:
  explicit THTMLReportWriter(std::ostream& stream);
  ~THTMLReportWriter() override;

  void BeginTable(std::string_view id, std::string_view caption) override;
  void EndTable() override;
  void BeginRecord() override;
  void EndRecord() override;
  void BeginSummary() override;
  void EndSummary() override;
  void WriteHeader(const std::vector<std::string>& columns) override;
  void WriteValue(std::string_view text) override;
  bool IsVisualFormat() const override { return true; }
  void Finish() override;

 private:
  THTMLWriter writer_;
};

}  // namespace orvelle
