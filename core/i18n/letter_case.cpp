#include "core/i18n/letter_case.h"

#include "security/runtime/utf8.h"

namespace orvelle {

namespace {

// The capital of a lower-case letter of the alphabets the translations
// start sentences with; the letter itself when it has no single capital
// here. Latin Extended-A and most of Cyrillic pair their letters capital
// first, except in the runs U+0139-U+0148, U+0179-U+017E and U+04C1-U+04CE.
char32_t CapitalLetter(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // à … þ
  if (c == 0xFF) return 0x178;                               // ÿ
  const bool odd = (c & 1) != 0;
  if (c == 0x131) return 'I';  // dotless ı
  if (c >= 0x100 && c <= 0x137) return odd ? c - 1 : c;
  if (c == 0x17F) return 'S';  // long s
  if (c >= 0x139 && c <= 0x148) return odd ? c : c - 1;
  if (c >= 0x14A && c <= 0x177) return odd ? c - 1 : c;
  if (c >= 0x179 && c <= 0x17E) return odd ? c : c - 1;
  if (c == 0x3C2) return 0x3A3;                          // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;         // α … ϋ
  if (c == 0x3AC) return 0x386;                          // ά
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;         // έ ή ί
  if (c == 0x3CC) return 0x38C;                          // ό
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;         // ύ ώ
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;         // а … я
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;         // ѐ … џ
  if (c >= 0x460 && c <= 0x481) return odd ? c - 1 : c;  // historic Cyrillic
  if (c >= 0x48A && c <= 0x4BF) return odd ? c - 1 : c;  // ґ and the rest
  if (c >= 0x4C1 && c <= 0x4CE) return odd ? c : c - 1;
  if (c == 0x4CF) return 0x4C0;  // palochka
  if (c >= 0x4D0 && c <= 0x4FF) return odd ? c - 1 : c;
  return c;
}

}  // namespace

std::string CapitalizeFirstLetter(std::string_view text, std::string_view language) {
  std::string out(text);
  if (text.empty()) return out;
  size_t end = 0;
  const char32_t first = DecodeUtf8(text, end);
  char32_t capital = CapitalLetter(first);
  // Turkish keeps the dot: i, İ and ı, I are two letters there.
  if (first == 'i' && language == "Turkish") capital = 0x130;
  // A U+FFFD stands for bytes that are no letter; it has no capital either.
  if (capital == first) return out;
  std::string head;
  AppendUtf8(head, capital);
  out.replace(0, end, head);
  return out;
}

}  // namespace orvelle
