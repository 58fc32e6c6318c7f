#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "html/css/selector.h"

namespace orvelle {

class TVellumStylesheet;

// The master style sheet: the usual look of HTML elements (blocks, hidden
// elements, table parts, margins of paragraphs, headings and lists, list
// markers by nesting, table border conventions, form controls, quotation
// marks and summary triangles). 87 rules; their order decides between rules
// of equal specificity.
extern const std::string_view kDefaultStyleSheet;

// Parses the master style sheet once (for both quirks modes) so that every
// document made afterwards references that one immutable sheet instead of
// parsing its own. Documents made before the start or after the stop parse
// their own copy and style exactly the same. Call from the main thread at
// engine start-up, before documents are made on other threads.
void StartDocumentEngine();
// Drops the shared sheets; documents that still reference them keep them.
void StopDocumentEngine();
// The shared parsed master style sheet for a quirks mode, or null when the
// engine is not started.
std::shared_ptr<const TVellumStylesheet> SharedDefaultStyleSheet(CssQuirks quirks);

// A page's one style text parsed, sorted and frozen, shared by every
// document of the same text, base URL and quirks mode (the detail panel
// shows the same style sheet again and again): the most recently used
// kSharedAuthorSheets are kept. Null when the engine is not started or the
// text has media conditions (their results are stored per document); the
// document then parses its own.
inline constexpr size_t kSharedAuthorSheets = 8;
std::shared_ptr<const TVellumStylesheet> SharedAuthorStyleSheet(std::string_view text,
                                                                std::string_view base_url,
                                                                CssQuirks quirks);

// Freezes the rule styles of a document's sheet, so that elements' declared
// styles share the rules' values: the document clears every declared style
// before it drops a sheet.
void FreezeRuleStyles(const TVellumStylesheet& sheet);

}  // namespace orvelle
