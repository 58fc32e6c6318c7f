/*
 * Runs CapitalizeFirstLetter over a table of texts in several scripts, where the language is
 * passed along because the capital of a letter can depend on it.
 */
#include "core/i18n/letter_case.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

struct CapitalCase {
  const char* name;
  const char* text;
  const char* language;
  const char* expected;
};

// No single offset fits all letters: ł is U+0142 with its capital just below at U+0141, while ÿ,
// U+00FF, has its capital at U+0178. Only Turkish turns i into İ; Italian gets a plain I. A first
// character without a single capital, or bytes that are not valid UTF-8, leave the whole text
// unchanged: after the stray \x80 the "t" stays small.
const CapitalCase kCapitalCases[] = {
    {"English", "the root expired", "English", "The root expired"},
    {"already a capital", "Das Zwischenzertifikat", "German", "Das Zwischenzertifikat"},
    {"Polish ł, two bytes", "łańcuch certyfikatów", "Polish", "Łańcuch certyfikatów"},
    {"Czech ř", "řetěz", "Czech", "Řetěz"},
    {"Latin-1 é", "été", "French", "Été"},
    {"Latin-1 ÿ", "ÿ", "French", "Ÿ"},
    {"Slovak ľ, a capital-second pair", "ľ", "Slovak", "Ľ"},
    {"Greek η", "η υπογραφή", "Greek", "Η υπογραφή"},
    {"Greek ό with its accent", "όνομα", "Greek", "Όνομα"},
    {"Greek final sigma", "ς", "Greek", "Σ"},
    {"Russian ц", "цепочка", "Russian", "Цепочка"},
    {"Ukrainian і", "ім’я", "Ukrainian", "Ім’я"},
    {"Ukrainian ґ", "ґ", "Ukrainian", "Ґ"},
    {"Turkish dotted i", "imza", "Turkish", "İmza"},
    {"Turkish dotless ı", "ılık", "Turkish", "Ilık"},
    {"i outside Turkish", "il certificato", "Italian", "Il certificato"},
    {"a name's placeholder", "%s is not", "English", "%s is not"},
    {"a script without case", "中间证书", "Chinese (Simplified)", "中间证书"},
    {"Korean", "루트 인증서", "Korean", "루트 인증서"},
    {"a digit", "5 days", "English", "5 days"},
    {"German sharp s has no single capital", "ß", "German", "ß"},
    {"Greek iota with both accents has none", "ΐ", "Greek", "ΐ"},
    {"empty", "", "English", ""},
    {"a stray continuation byte", "\x80the", "English", "\x80the"},
    {"a truncated sequence", "\xC5", "Polish", "\xC5"},
    {"only the first letter", "the the", "English", "The the"},
};

TEST(CapitalizeFirstLetter, Table) {
  for (const CapitalCase& c : kCapitalCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CapitalizeFirstLetter(c.text, c.language), c.expected);
  }
}

}  // namespace
}  // namespace orvelle
