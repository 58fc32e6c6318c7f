/*
 * Supplies one style sheet as text, read from a file named in the environment or else put together
 * from random picks out of fixed word lists. The generator nests small lambdas: a rule asks for
 * selectors and declarations, and these draw names and colours from one shared random engine. The
 * first call builds the text and its label and keeps both in statics, so later calls return the
 * same string without generating or reading again.
 */
#include "bench_sheet.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace orvelle::css_bench {
namespace {

// A deterministic sheet: classes, ids, attributes, pseudo-classes, every
// combinator, @media, @keyframes, @font-face, comments, shorthands, colours
// in every form, calc(), var(), gradients and unknown properties.
std::string GenerateSheet() {
  // The fixed seed makes runs of one build repeat the same sheet. Every draw shifts the ones after
  // it, so a new list entry or an extra draw changes the rest of the text and makes timings hard
  // to compare with earlier ones.
  std::mt19937 rng(20240601);
  // Taking the list by reference keeps its array type, which std::size needs. A draw of 32 on the
  // 15 block names gives index 2, "nav".
  const auto pick = [&](auto& list) { return list[rng() % std::size(list)]; };
  const char* const blocks[] = {"btn",   "card",  "nav",   "modal", "table",
                                "form",  "badge", "alert", "tile",  "panel",
                                "chain", "grade", "menu",  "tab",   "toast"};
  const char* const elements[] = {"header", "body", "footer", "title", "icon", "item",
                                  "label",  "row",  "cell",   "link",  "dot",  "caption"};
  const char* const modifiers[] = {"primary",  "secondary", "large", "small",  "active",
                                   "disabled", "dark",      "light", "danger", "success"};
  const char* const pseudo[] = {
      ":hover",           ":focus",        ":active",  ":first-child", ":last-child",
      ":nth-child(2n+1)", ":not(.hidden)", "::before", "::after",      ":is(.a, .b)",
      ":nth-of-type(3)",  ":checked",      ":disabled"};
  const char* const combinators[] = {" ", " > ", " + ", " ~ "};
  const char* const colours[] = {"#fff",
                                 "#1a2b3c",
                                 "#12345678",
                                 "rgb(10, 20, 30)",
                                 "rgba(0, 0, 0, .5)",
                                 "hsl(210, 50%, 40%)",
                                 "hsla(0 100% 50% / 0.3)",
                                 "rebeccapurple",
                                 "transparent",
                                 "currentColor",
                                 "var(--accent)"};
  // Each %c is a slot for a colour. An entry may hold several slots, or several declarations in
  // one string, as the last one does.
  const char* const declarations[] = {"margin: 0 auto",
                                      "padding: 4px 8px 12px",
                                      "border: 1px solid %c",
                                      "border-radius: 4px / 8px",
                                      "background: %c url(img/bg.png) no-repeat center / cover",
                                      "background-image: linear-gradient(to right, %c, %c 40%)",
                                      "color: %c",
                                      "font: italic bold 12px/1.5 'Segoe UI', Arial, sans-serif",
                                      "display: flex",
                                      "flex: 1 1 0",
                                      "justify-content: space-between",
                                      "align-items: safe center",
                                      "width: calc(100% - 2 * var(--gap, 8px))",
                                      "max-width: 1200px",
                                      "z-index: 10",
                                      "transition: opacity .2s ease-in-out",
                                      "box-shadow: 0 1px 2px rgba(0,0,0,.2)",
                                      "grid-template-columns: repeat(3, 1fr)",
                                      "grid-template-columns: 100px minmax(50px, auto) 1fr",
                                      "text-decoration: underline dotted %c",
                                      "opacity: 0.75",
                                      "--accent: %c",
                                      "-webkit-user-select: none",
                                      "cursor: pointer",
                                      "line-height: 1.4",
                                      "gap: 8px 16px",
                                      "overflow: hidden",
                                      "position: absolute; top: 0; left: 0"};
  std::ostringstream out;
  const auto declaration = [&] {
    std::string d = pick(declarations);
    // Every slot gets a colour of its own. The search restarts at the front after each
    // replacement, so the loop ends only because no colour contains "%c" itself.
    for (size_t at; (at = d.find("%c")) != std::string::npos;) d.replace(at, 2, pick(colours));
    return d;
  };
  const auto selector = [&] {
    std::string s;
    // One to three compounds, with a combinator only between two of them.
    const int compounds = 1 + static_cast<int>(rng() % 3);
    for (int c = 0; c < compounds; ++c) {
      if (c > 0) s += pick(combinators);
      switch (rng() % 5) {
        case 0:
          s += std::string(".") + pick(blocks) + "__" + pick(elements);
          break;
        case 1:
          s += std::string(".") + pick(blocks) + "--" + pick(modifiers);
          break;
        case 2:
          s += std::string("#") + pick(blocks) + "-" + std::to_string(rng() % 100);
          break;
        case 3:
          s += std::string("div[data-") + pick(elements) + "=\"" + pick(modifiers) + "\"]";
          break;
        // A bare name, which CSS reads as an element type rather than a class.
        default:
          s += pick(blocks);
          break;
      }
      if (rng() % 3 == 0) s += pick(pseudo);
    }
    return s;
  };
  const auto rule = [&](const std::string& indent) {
    out << indent << selector();
    // Zero to two further selectors, so a rule has one to three.
    for (int k = static_cast<int>(rng() % 3); k > 0; --k) out << ", " << selector();
    out << " {\n";
    // Two to seven picks from the list; about one in nine gets !important, placed after the whole
    // entry.
    for (int k = 2 + static_cast<int>(rng() % 6); k > 0; --k) {
      out << indent << "  " << declaration() << (rng() % 9 == 0 ? " !important" : "") << ";\n";
    }
    out << indent << "}\n";
  };
  int n = 0;
  // The size is tested only between blocks, so the text ends with a complete block and may run a
  // little past 1,536,000 bytes.
  while (out.tellp() < 1500 * 1024) {
    // Counting starts at 1, so of every 40 blocks 36 are plain rules and four are special: 13 is
    // the first @keyframes, 27 the first @font-face, 33 the first comment and 40 the first @media.
    // Using n in the names keeps them distinct, as in spin-13 and spin-53.
    switch (++n % 40) {
      case 0:
        out << "@media screen and (min-width: " << 400 + rng() % 800 << "px) {\n";
        for (int k = 0; k < 4; ++k) rule("  ");
        out << "}\n";
        break;
      case 13:
        out << "@keyframes spin-" << n << " { from { transform: rotate(0deg) } to { transform: "
            << "rotate(360deg) } }\n";
        break;
      case 27:
        out << "@font-face { font-family: \"Face" << n << "\"; src: url(fonts/f" << n
            << ".woff2) format(\"woff2\"); }\n";
        break;
      case 33:
        out << "/* section " << n << ": generated rules for the benchmark */\n";
        break;
      default:
        rule("");
    }
  }
  return out.str();
}

}  // namespace

const std::string& BenchStylesheet(std::string* label) {
  // Must come before the sheet: the initialiser below assigns to it, so it has to be constructed
  // by then.
  static std::string name;
  // Runs once, on the first call; changing the environment variable later has no effect. The
  // returned reference stays valid until the statics are destroyed at exit.
  static const std::string sheet = [] {
    // A variable that is set but empty counts as not set.
    if (const char* file = std::getenv("ORVELLE_CSS_BENCH_FILE"); file != nullptr && *file) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      name = std::filesystem::path(file).filename().string();
      return text.str();
    }
    name = "generated";
    return GenerateSheet();
  }();
  // Copied on every call that asks for it, not just on the one that built the sheet.
  if (label != nullptr) *label = name;
  return sheet;
}

}  // namespace orvelle::css_bench
