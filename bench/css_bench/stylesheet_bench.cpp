// Speed of style sheet parsing (tokenize, rules, selectors, declarations,
// sort and index) and of styling a document tree through the index.

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sstream>

#include "bench/support/smoke.h"
#include "bench_sheet.h"
#include "html/css/css_properties.h"
#include "html/css/selector_match.h"
#include "html/css/stylesheet.h"
#include "html/css/support/computed_test_util.h"
#include "html/css/support/fake_dom.h"

namespace orvelle {
namespace {

void BM_ParseStylesheet(benchmark::State& state) {
  std::string label;
  const std::string& sheet = css_bench::BenchStylesheet(&label);
  for (auto _ : state) {
    TVellumStylesheet parsed;
    parsed.Parse(sheet, "http://example/", CssQuirks::No, nullptr, CssTopLevel::Yes);
    parsed.SortSelectors();
    benchmark::DoNotOptimize(parsed.Selectors().size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sheet.size()));
  state.SetLabel(label);
}
BENCHMARK(BM_ParseStylesheet);

// A generated tree of 2,000 elements with the class names the generated
// sheet uses.
std::unique_ptr<css_test::FakeNode> BenchTree(std::vector<const css_test::FakeNode*>& all,
                                              size_t count = 2000,
                                              std::vector<size_t>* parents = nullptr) {
  std::mt19937 rng(99);
  const char* const tags[] = {"div", "span", "p", "a", "li", "ul", "table", "td", "header"};
  const char* const classes[] = {"btn__icon",   "card__header",  "nav--active", "tile__dot",
                                 "panel__row",  "grade",         "chain__item", "modal--dark",
                                 "table__cell", "badge--primary"};
  auto root = std::make_unique<css_test::FakeNode>("html");
  all.push_back(root.get());
  std::vector<css_test::FakeNode*> open{root.get()};
  std::vector<size_t> open_index{0};
  while (all.size() < count) {
    const size_t pick = rng() % open.size();
    css_test::FakeNode* parent = open[pick];
    if (parents != nullptr) parents->push_back(open_index[pick]);
    css_test::FakeNode& child = parent->Add(tags[rng() % std::size(tags)]);
    if (rng() % 2) {
      child.Attr("class", std::string(classes[rng() % std::size(classes)]) + " " +
                              classes[rng() % std::size(classes)]);
    }
    if (rng() % 10 == 0) child.Attr("id", "tile-" + std::to_string(rng() % 100));
    if (rng() % 5 == 0) child.Attr("data-row", "primary");
    all.push_back(&child);
    if (open.size() < 400) {
      open.push_back(&child);
      open_index.push_back(all.size() - 1);
    }
  }
  return root;
}

void BM_SelectorMatch(benchmark::State& state) {
  TVellumStylesheet sheet;
  sheet.Parse(css_bench::BenchStylesheet(), {}, CssQuirks::No, nullptr, CssTopLevel::Yes);
  sheet.SortSelectors();
  std::vector<const css_test::FakeNode*> all;
  const auto root = BenchTree(all);
  const auto visit = [&](const css_test::FakeNode& e, const TVellumStylesheet::TSelectorRefs* list,
                         int& matched) {
    if (list == nullptr) return;
    for (const auto* s : *list) matched += MatchSelector(e, *s, CssPseudoClasses::Assume) != 0;
  };
  for (auto _ : state) {
    int matched = 0;
    for (const auto* e : all) {
      visit(*e, sheet.SelectorsByTag(e->SelectorTagId()), matched);
      visit(*e, sheet.SelectorsById(e->SelectorIdAtom()), matched);
      for (const int32_t c : e->ClassIds()) visit(*e, sheet.SelectorsByClass(c), matched);
      visit(*e, sheet.UniversalSelectors(), matched);
    }
    benchmark::DoNotOptimize(matched);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_SelectorMatch);

// <ul><li> nested range(0) deep (half of it lists), every element styled by
// the default style sheet through the index, with one match cache per pass
// (range(1) 1) or without (0). Items are elements: the time per element
// stays flat with depth with the cache; without it the descendant rules
// ("ol ul ul", ...) search the ancestors once per element.
void BM_SelectorMatchDeep(benchmark::State& state) {
  std::ifstream in(std::string(ORVELLE_SOURCE_DIR) + "/tests/html/css/data/default_stylesheet.css");
  std::stringstream text;
  text << in.rdbuf();
  TVellumStylesheet sheet;
  sheet.Parse(text.str(), {}, CssQuirks::No, nullptr, CssTopLevel::Yes);
  sheet.SortSelectors();
  css_test::FakeNode root("html");
  css_test::FakeNode* at = &root.Add("body");
  std::vector<const css_test::FakeNode*> all;
  for (int64_t i = 0; i < state.range(0) / 2; ++i) {
    at = &at->Add("ul");
    all.push_back(at);
    at = &at->Add("li");
    all.push_back(at);
  }
  const bool cached = state.range(1) != 0;
  for (auto _ : state) {
    TVellumSelectorMatchCache cache;
    int matched = 0;
    for (const auto* e : all) {
      for (const auto* list :
           {sheet.SelectorsByTag(e->SelectorTagId()), sheet.UniversalSelectors()}) {
        if (list == nullptr) continue;
        for (const auto* s : *list) {
          matched += MatchSelector(*e, *s, CssPseudoClasses::Test, cached ? &cache : nullptr) != 0;
        }
      }
    }
    benchmark::DoNotOptimize(matched);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
// Sizes with the cache (1) and without (0); a smoke run takes the smallest
// of each.
void SelectorMatchDeepArgs(benchmark::internal::Benchmark* b) {
  for (const int64_t size : {1000, 10000, 50000}) {
    b->Args({size, 1});
    if (bench_support::SmokeRun()) break;
  }
  for (const int64_t size : {1000, 10000}) {
    b->Args({size, 0});
    if (bench_support::SmokeRun()) break;
  }
}
BENCHMARK(BM_SelectorMatchDeep)->Apply(SelectorMatchDeepArgs)->Unit(benchmark::kMillisecond);

// Compute over 10,000 elements (a hundred in a smoke run) styled by the
// benchmark sheet through the index.
void BM_ComputeStyle(benchmark::State& state) {
  TVellumStylesheet sheet;
  sheet.Parse(css_bench::BenchStylesheet(), {}, CssQuirks::No, nullptr, CssTopLevel::Yes);
  sheet.SortSelectors();
  TVellumMediaFeatures screen;
  screen.MediaType = TVellumMediaType::Screen;
  screen.Width = 1024;
  sheet.ApplyMedia(screen);
  std::vector<const css_test::FakeNode*> all;
  std::vector<size_t> parents;
  const auto root = BenchTree(all, bench_support::BenchRows(10000), &parents);
  // A styled twin of every element, parents before children.
  std::vector<css_test::StyledNode*> styled;
  css_test::StyledNode styled_root;
  styled.push_back(&styled_root);
  for (size_t i = 1; i < all.size(); ++i) styled.push_back(&styled[parents[i - 1]]->Add());
  for (size_t i = 0; i < all.size(); ++i) {
    const css_test::FakeNode& e = *all[i];
    for (const auto& s : sheet.Selectors()) {
      if (s->Media != nullptr && !s->Media->IsUsed()) continue;
      if (MatchSelector(e, *s, CssPseudoClasses::Test) != 0) styled[i]->style.Combine(*s->Style);
    }
    styled[i]->style.ResolveVars(*styled[i]);
  }
  css_test::FakeFonts fonts;
  for (auto _ : state) {
    for (css_test::StyledNode* node : styled) node->css.Compute(*node, &fonts);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(styled.size()));
}
BENCHMARK(BM_ComputeStyle);

}  // namespace
}  // namespace orvelle
