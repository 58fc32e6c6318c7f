// Prints what the HTML parser makes of a file, in the html5lib suite's form,
// so that a failing conformance case reproduces by hand.
//
//   html_dump [--fragment CONTEXT] FILE|-     the node tree
//   html_dump --stats FILE|-                  nodes=N elements=N depth=N
//   html_dump --tokens [--state N] [--last-start-tag NAME] FILE|-
//                                             the token stream as JSON
//   html_dump --styles FILE|-                 the styled element tree, built with
//                                             the fixed-metrics test container
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "html/css/property_table.h"
#include "html/dom/document.h"
#include "html/dom/html5lib/html5lib_format.h"
#include "html/dom/html_parser.h"
#include "tests/html/support/fake_render_factory.h"
#include "tests/html/support/fixed_metrics_container.h"
#include "tests/html/support/styled_tree_dump.h"

namespace {

// Reads the whole input into one string, then main takes a single path through it. The styled dump
// and the token dump each work from the raw text and return early; what remains parses the text
// into a node tree, which is either counted by PrintStats or printed. Bad arguments end with
// status 2, while an unreadable input or a missing styled document ends with 1.
int Usage() {
  std::fprintf(stderr,
               "usage: html_dump [--fragment CONTEXT | --stats | --styles] FILE|-\n"
               "       html_dump --tokens [--state N] [--last-start-tag NAME] FILE|-\n");
  return 2;
}

bool ReadInput(const std::string& path, std::string& out) {
  if (path == "-") {
    out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  // An empty file inserts no characters, which sets failbit on buffer, but str() still gives an
  // empty string and the read counts as a success.
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

// Walks the tree with its own stack, so deep nesting does not use up the call stack. The document
// node itself is not counted, and depth counts elements only: a p holding one text node, inside
// body inside html, gives nodes=4 elements=3 depth=3.
void PrintStats(const orvelle::TVellumHtmlNode& document) {
  size_t nodes = 0, elements = 0, depth = 0;
  std::vector<std::pair<const orvelle::TVellumHtmlNode*, size_t>> todo;
  for (const auto& c : document.Children) todo.emplace_back(c.get(), 0);
  while (!todo.empty()) {
    // Copies the pair, since pop_back destroys the entry and the pushes below may move the stack's
    // storage.
    auto [node, above] = todo.back();
    todo.pop_back();
    ++nodes;
    size_t level = above;
    if (node->Kind == orvelle::TVellumNodeKind::nkElement) {
      ++elements;
      level = above + 1;
      if (level > depth) depth = level;
    }
    for (const auto& c : node->Children) todo.emplace_back(c.get(), level);
  }
  std::printf("nodes=%zu elements=%zu depth=%zu\n", nodes, elements, depth);
}

}  // namespace

int main(int argc, char** argv) {
  bool tokens = false, stats = false, fragment = false, styles = false;
  std::string context, lastStartTag, path;
  int state = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--tokens") {
      tokens = true;
    } else if (arg == "--stats") {
      stats = true;
    } else if (arg == "--styles") {
      styles = true;
    } else if (arg == "--fragment" && i + 1 < argc) {
      // A flag of its own, so an empty CONTEXT still selects fragment parsing.
      fragment = true;
      context = argv[++i];
    } else if (arg == "--state" && i + 1 < argc) {
      state = std::atoi(argv[++i]);
    } else if (arg == "--last-start-tag" && i + 1 < argc) {
      lastStartTag = argv[++i];
    } else if (path.empty() && (arg == "-" || arg[0] != '-')) {
      path = arg;
    } else {
      // Also reached by a second path, and by an option that lacks its value, such as a trailing
      // --state.
      return Usage();
    }
  }
  if (path.empty()) return Usage();
  std::string text;
  if (!ReadInput(path, text)) {
    std::fprintf(stderr, "html_dump: cannot read %s\n", path.c_str());
    return 1;
  }
  // When several modes are given, styles wins over tokens, and tokens over stats.
  if (styles) {
    orvelle::InitCssTables();
    orvelle::html_test::ScopedFakeRenderFactory factory;
    orvelle::html_test::FixedMetricsContainer container;
    // The document gets a pointer to container, which is declared first and so is destroyed after
    // it.
    const auto document = orvelle::TVellumDocument::CreateFromHtml(text, &container);
    if (!document) {
      std::fprintf(stderr, "html_dump: no document\n");
      return 1;
    }
    std::fputs(orvelle::html_test::DumpStyledTree(*document).c_str(), stdout);
    return 0;
  }
  if (tokens) {
    if (state < 0 || state > 64) return Usage();
    const auto s = static_cast<orvelle::TVellumTokenizerState>(state);
    const auto json = orvelle::html5lib::TokensToJson(
        text, s, lastStartTag, s == orvelle::TVellumTokenizerState::CDataSection);
    std::printf("%s\n", json.dump().c_str());
    return 0;
  }
  const auto doc =
      fragment ? orvelle::ParseHtmlFragment(text, context) : orvelle::ParseHtmlDocument(text);
  if (stats) {
    PrintStats(*doc);
    return 0;
  }
  std::printf("%s\n", orvelle::html5lib::FormatTree(*doc, fragment).c_str());
  return 0;
}
