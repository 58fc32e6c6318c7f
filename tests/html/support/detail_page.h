#pragma once

// The engine's one detail-page fixture (tests/html/dom/fixtures/detail_page.html):
// the detail panel's page with its style sheet, header, tabs, certificate
// table, chain and 50 history rows, filled with placeholder host data.

#include <string>

namespace orvelle::html_test {

// The fixture as it is; empty when the file cannot be read.
std::string DetailPageHtml();
// The same page with its history rows repeated (ids renumbered) to Rows rows.
std::string DetailPageHtml(int rows);

}  // namespace orvelle::html_test
