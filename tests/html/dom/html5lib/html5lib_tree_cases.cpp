// Tree-construction files. Adapter rules (shared with html_dump):
// - files are read as bytes; the final newline of "#data" is removed;
// - "#errors" and "#new-errors" are ignored;
// - expected "<!DOCTYPE ...>" lines are dropped: the node tree keeps no DOCTYPE;
// - elements print with "svg " or "math " before foreign names; SVG tag names
//   show re-cased by the SVG tag-name table while the tree keeps them lower
//   case; xlink:*, xml:*, xmlns and xmlns:xlink on foreign elements print in
//   the spaced form ("xlink href");
// - attributes are sorted by name;
// - adjacent text, white-space and CDATA siblings print as one text line;
// - a template's children print under a "content" line;
// - a fragment prints the children of its single html element.
// Cases marked #script-on, and fragments whose context is an SVG or MathML
// element, count as deviations without a listing (scripting is off, and the
// fragment context is always an HTML element). A case is one test.
#include <fstream>
#include <sstream>
#include <vector>

#include "html/dom/html5lib/html5lib_format.h"
#include "html/dom/html5lib/html5lib_runner.h"
#include "html/dom/html_parser.h"

namespace orvelle::html5lib {
namespace {

struct TreeCase {
  std::string data;
  std::string fragmentContext;
  bool isFragment = false;
  bool scriptOn = false;
  std::string expected;
};

bool IsHeader(const std::string& line) {
  return line == "#data" || line == "#errors" || line == "#new-errors" ||
         line == "#document-fragment" || line == "#script-off" || line == "#script-on" ||
         line == "#document";
}

std::vector<TreeCase> ReadCases(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::vector<std::string> lines;
  {
    std::string all = buffer.str();
    size_t start = 0;
    while (start <= all.size()) {
      const size_t nl = all.find('\n', start);
      if (nl == std::string::npos) {
        if (start < all.size()) lines.push_back(all.substr(start));
        break;
      }
      lines.push_back(all.substr(start, nl - start));
      start = nl + 1;
    }
  }
  std::vector<TreeCase> cases;
  std::string section;
  std::vector<std::string> body;
  auto finishSection = [&]() {
    if (cases.empty()) return;
    TreeCase& c = cases.back();
    if (section == "#data") {
      std::string joined;
      for (size_t i = 0; i < body.size(); ++i) joined += (i ? "\n" : "") + body[i];
      c.data = joined;
    } else if (section == "#document-fragment") {
      c.isFragment = true;
      c.fragmentContext = body.empty() ? "" : body.front();
    } else if (section == "#document") {
      while (!body.empty() && body.back().empty()) body.pop_back();
      std::string joined;
      for (const auto& l : body) {
        if (l.starts_with("| <!DOCTYPE")) continue;
        joined += (joined.empty() ? "" : "\n") + l;
      }
      c.expected = joined;
    }
    body.clear();
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // A header inside "#document" only counts as "#data" after a blank line;
    // text nodes may hold anything.
    const bool header = IsHeader(line) && (section != "#document" ||
                                           (line == "#data" && i > 0 && lines[i - 1].empty()));
    if (header) {
      finishSection();
      if (line == "#data") cases.emplace_back();
      if (line == "#script-on" && !cases.empty()) cases.back().scriptOn = true;
      section = line;
      continue;
    }
    body.push_back(line);
  }
  finishSection();
  return cases;
}

}  // namespace

FileResult RunTreeFile(const std::filesystem::path& file, const Deviations& deviations) {
  Tally tally(deviations, file.filename().string());
  const std::vector<TreeCase> cases = ReadCases(file);
  for (size_t i = 0; i < cases.size(); ++i) {
    const TreeCase& c = cases[i];
    if (c.scriptOn || (c.isFragment && (c.fragmentContext.starts_with("svg ") ||
                                        c.fragmentContext.starts_with("math ")))) {
      tally.Record(i, CaseOutcome::Unrunnable, "");
      continue;
    }
    const auto doc =
        c.isFragment ? ParseHtmlFragment(c.data, c.fragmentContext) : ParseHtmlDocument(c.data);
    const std::string actual = FormatTree(*doc, c.isFragment);
    if (actual == c.expected) {
      tally.Record(i, CaseOutcome::Pass, "");
    } else {
      std::string detail = "  input:\n" + c.data;
      if (c.isFragment) detail += "\n  fragment context: " + c.fragmentContext;
      detail += "\n  expected:\n" + c.expected + "\n  actual:\n" + actual;
      tally.Record(i, CaseOutcome::Differs, detail);
    }
  }
  return tally.Result();
}

}  // namespace orvelle::html5lib
