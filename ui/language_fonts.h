#pragma once

#include <string>
#include <string_view>

namespace orvelle {

// The face of the distribution's Noto CJK fonts (Debian's fonts-noto-cjk)
// that writes the language's characters the way its readers expect: Han
// characters take different shapes in Japanese, Korean and the two written
// Chinese. Empty for a language that is none of these.
std::string CjkFontFamily(std::string_view language);

// Lets the text of the windows and of the pages fall back to the language's
// CJK face for the characters the usual fonts lack; other languages leave
// that to the system's font configuration. Called once at start-up, before
// the first window.
void UseLanguageFonts(std::string_view language);

}  // namespace orvelle
