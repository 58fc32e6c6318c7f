#pragma once

#include <string_view>

namespace orvelle {

// The text of the compiled-in translation table (UTF-8, lines ended by LF).
// Generated at build time from resources/languages/.
std::string_view LanguagesResource();

}  // namespace orvelle
