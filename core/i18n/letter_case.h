#pragma once

#include <string>
#include <string_view>

namespace orvelle {

// Text with its first letter written as the start of a sentence, as Language
// (a section name of the translation table) writes it: a lower-case letter of
// the alphabets the translations are written in (ASCII, Latin-1 and Latin
// Extended-A, modern Greek, Cyrillic) becomes its capital, "i" becoming "İ"
// in Turkish. Anything else stays as it is, byte for byte: a letter without
// a single capital, a script without case, a digit, a "%s", bytes that are
// not well-formed UTF-8.
std::string CapitalizeFirstLetter(std::string_view text, std::string_view language);

}  // namespace orvelle
