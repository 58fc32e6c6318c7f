// Parser throughput on a document of about 2 MB: a generated one that looks
// like a real page (nested tables, lists, headings, inline formatting,
// misnested and unclosed tags, references, comments, every attribute quoting,
// style and script blocks, non-ASCII text), or the file that
// ORVELLE_HTML_BENCH_FILE names.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "html/dom/html_parser.h"
#include "html/dom/html_tokenizer.h"

namespace {

// Builds a large HTML page and times two passes over it: tokenizing alone, and parsing into a
// tree. Generator appends markup to one string, section by section, and draws words, elements and
// omitted end tags from a pseudo-random sequence with a fixed start, so the generated page is the
// same in every run. Document() keeps that page, or the text of a file named in the environment,
// in a static that both benchmarks fetch before their loops, which keeps its building out of the
// timing.
class Generator {
 public:
  // The size is checked only between sections, so the result runs past target by the rest of the
  // last section and the closing lines. A second call on the same object would go on with the
  // number sequence and give a different page.
  std::string Document(size_t target) {
    out_ =
        "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Certificate report &ndash; example.org</title>\n"
        "<style>\nbody { font: 13px sans-serif; }\ntd > b { color: #C00; }\n"
        ".ok::after { content: \"<ok>\"; }\n</style>\n"
        "<script>\nvar rows = []; if (a < b && c > d) { rows.push('</div>'); }\n"
        "// <!-- not a comment for the parser -->\n</script>\n</head>\n<body class='report'>\n";
    while (out_.size() < target) Section();
    out_ += "<p>End of report &copy; 2026</body>\n</html>\n";
    // A plain return of a member would copy the whole page. The assignment at the top gives out_ a
    // known value again if the method is called once more.
    return std::move(out_);
  }

 private:
  // A 32-bit xorshift step: state_ is both the number returned and the input of the next step.
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Gives 0 to n - 1, so n must not be 0. Each call advances the sequence, so adding, dropping or
  // reordering one changes what is generated after it.
  size_t Pick(size_t n) { return Next() % n; }

  void Words(size_t n) {
    // Two words are split into adjacent literals because a hex escape takes in every hex digit
    // that follows: the "b" of "ber" would otherwise become part of \xBC.
    static const char* const kWords[] = {"certificate",
                                         "server",
                                         "chain",
                                         "expires",
                                         "issuer",
                                         "valid",
                                         "the",
                                         "and",
                                         "of",
                                         "to",
                                         "handshake",
                                         "grade",
                                         "caf\xC3\xA9",
                                         "\xC3\xBC"
                                         "ber",
                                         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                         "stra\xC3\x9F"
                                         "e",
                                         "\xE2\x80\x94",
                                         "na\xC3\xAFve",
                                         "r\xC3\xA9sum\xC3\xA9",
                                         "x509"};
    for (size_t i = 0; i < n; ++i) {
      if (i) out_ += ' ';
      out_ += kWords[Pick(std::size(kWords))];
      // Seven of the 40 values add something, so about one word in six is followed by a reference
      // or punctuation.
      switch (Pick(40)) {
        case 0:
          out_ += " &amp;";
          break;
        case 1:
          out_ += " &lt;tag&gt;";
          break;
        case 2:
          out_ += " &nbsp;&eacute;";
          break;
        case 3:
          out_ += " &#169;";
          break;
        case 4:
          out_ += " &#x20AC;";
          break;
        case 5:
          out_ += ",";
          break;
        case 6:
          out_ += ".";
          break;
        default:
          break;
      }
    }
  }

  void Inline() {
    switch (Pick(9)) {
      case 0:
        out_ += "<b>";
        Words(3);
        out_ += "</b>";
        break;
      case 1:
        out_ += "<i>";
        Words(2);
        out_ += "</i>";
        break;
      case 2:
        out_ += "<a href=\"https://example.org/hosts/" + std::to_string(Pick(1000)) +
                "?tab=chain&amp;sort=expiry\" title='Open host'>";
        Words(2);
        out_ += "</a>";
        break;
      case 3:
        out_ += "<span class=badge data-grade=A>";
        Words(1);
        out_ += "</span>";
        break;
      case 4:
        // The end tags come in the order of the start tags, so </b> arrives while <i> is still
        // open.
        out_ += "<b><i>";
        Words(2);
        out_ += "</b></i>";
        break;  // misnested
      case 5:
        out_ += "<em>";
        Words(2);
        out_ += "</em>";
        break;
      case 6:
        out_ += "<code>sha256</code>";
        break;
      case 7:
        out_ += "<br>";
        break;
      default:
        Words(4);
        break;
    }
    out_ += ' ';
  }

  void Paragraph() {
    out_ += Pick(3) ? "<p>" : "<p class=\"note\" id=p" + std::to_string(Pick(100000)) + ">";
    Words(6 + Pick(10));
    out_ += ' ';
    // n is drawn once, before the first pass, and gives 2 to 6 inline pieces.
    for (size_t i = 0, n = 2 + Pick(5); i < n; ++i) Inline();
    if (Pick(2)) out_ += "</p>";  // otherwise left open
    out_ += '\n';
  }

  void List() {
    // One draw decides both tags, so the list's end tag matches its start tag, unlike the headings
    // in Section.
    const bool ordered = Pick(2);
    out_ += ordered ? "<ol start=3>\n" : "<ul class=\"hosts\">\n";
    for (size_t i = 0, n = 3 + Pick(6); i < n; ++i) {
      out_ += "<li>";
      Words(3 + Pick(5));
      Inline();
      out_ += Pick(3) ? "</li>\n" : "\n";  // unclosed items
    }
    out_ += ordered ? "</ol>\n" : "</ul>\n";
  }

  // depth counts the enclosing tables: 0 from Section, one more for each nested call.
  void Table(int depth) {
    out_ +=
        "<table border=1 "
        "cellpadding=\"2\">\n<thead><tr><th>Host<th>Grade<th>Expires</tr></thead>\n";
    for (size_t r = 0, rows = 3 + Pick(6); r < rows; ++r) {
      out_ += "<tr class=row" + std::to_string(r % 2) + ">";
      for (int c = 0; c < 3; ++c) {
        out_ += "<td>";
        // The depth limit makes the recursion end. A table averages 5.5 rows of 3 cells, and one
        // cell in 12 would nest, about 1.4 tables per table, so without the limit the nesting
        // could grow on and on. With it, tables go at most three deep.
        if (depth < 2 && Pick(12) == 0) {
          Table(depth + 1);
        } else {
          Words(1 + Pick(3));
          if (Pick(3) == 0) Inline();
        }
        if (Pick(2)) out_ += "</td>";
      }
      out_ += "</tr>\n";
    }
    out_ += "</table>\n";
  }

  void Section() {
    // Opens h2, h3 or h4, while the end tag below is fixed as </h2>, so about one heading in three
    // is closed by its own tag.
    out_ += "<div class=\"section\">\n<h" + std::to_string(2 + Pick(3)) + ">";
    Words(3);
    out_ += "</h2>\n";  // sometimes the wrong heading closes it
    if (Pick(4) == 0) out_ += "<!-- section " + std::to_string(Pick(999)) + " -->\n";
    for (size_t i = 0, n = 2 + Pick(4); i < n; ++i) {
      // Half of the blocks are paragraphs, a quarter lists and a quarter tables.
      switch (Pick(4)) {
        case 0:
          List();
          break;
        case 1:
          Table(0);
          break;
        default:
          Paragraph();
          break;
      }
    }
    // About one div in five stays open, so the sections after it nest a level deeper in the tree.
    out_ += Pick(5) ? "</div>\n" : "\n";
  }

  // Must not start at 0: shifts and xors of zero stay zero, and every Pick would then return 0.
  uint32_t state_ = 0x2545F491u;
  std::string out_;
};

struct BenchDocument {
  std::string label;
  std::string text;
};

const BenchDocument& Document() {
  static const BenchDocument doc = [] {
    BenchDocument d;
    // A variable that is set but empty counts as unset and selects the generated page.
    if (const char* file = std::getenv("ORVELLE_HTML_BENCH_FILE"); file && *file) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      d.text = buffer.str();
      const std::string path = file;
      // Keeps what follows the last slash: "pages/a.html" gives "a.html". Without a slash, npos +
      // 1 wraps to 0 and the whole name stays.
      d.label = path.substr(path.find_last_of('/') + 1);
    } else {
      d.text = Generator().Document(2 << 20);
      d.label = "generated-report.html";
    }
    return d;
  }();
  return doc;
}

void BM_TokenizeHtml(benchmark::State& state) {
  const BenchDocument& doc = Document();
  size_t tokens = 0;
  for (auto _ : state) {
    // A tokenizer goes through its text once, so each iteration needs a new one; the token is
    // reused within the pass.
    orvelle::TVellumTokenizer tokenizer(doc.text);
    orvelle::TVellumToken token;
    // The end-of-file token ends the pass and is counted too, so even an empty text gives one
    // token.
    do {
      tokenizer.NextToken(token);
      ++tokens;
    } while (token.Kind != orvelle::TVellumTokenKind::ttEndOfFile);
  }
  benchmark::DoNotOptimize(tokens);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.text.size()));
  state.SetLabel(doc.label);
}
BENCHMARK(BM_TokenizeHtml)->Unit(benchmark::kMillisecond);

void BM_ParseHtml(benchmark::State& state) {
  const BenchDocument& doc = Document();
  for (auto _ : state) {
    auto tree = orvelle::ParseHtmlDocument(doc.text);
    benchmark::DoNotOptimize(tree.get());
    // Freeing the tree happens inside the timed loop, so the figure covers building and destroying
    // it.
    tree.reset();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.text.size()));
  state.SetLabel(doc.label);
}
BENCHMARK(BM_ParseHtml)->Unit(benchmark::kMillisecond);

}  // namespace
