#pragma once

// Layout goldens in html5lib-style table files:
//
//   #data
//   <!DOCTYPE html><div ...>...</div>
//   #width
//   800
//   #boxes
//   /html[1]/body[1]/div[1] 8 8 784 20
//   /html[1]/body[1]/div[2] null
//
// Each listed box must match within 0.01 px; boxes not listed are not checked.
// A line "#name TEXT" before #data names the case.

#include <string>

namespace orvelle::html_test {

void RunGoldenFile(const std::string& relative_path);

}  // namespace orvelle::html_test
