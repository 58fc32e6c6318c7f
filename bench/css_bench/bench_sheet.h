#pragma once

#include <string>

namespace orvelle::css_bench {

// The style sheet the CSS benchmarks parse: the file named by
// ORVELLE_CSS_BENCH_FILE when set, else a generated sheet of about 1.5 MB
// in the style of a component library. Label is the file name or
// "generated".
const std::string& BenchStylesheet(std::string* label = nullptr);

}  // namespace orvelle::css_bench
