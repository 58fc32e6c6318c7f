/*
 * Converts text between UTF-8 strings, UTF-16 strings and raw bytes for Latin-1, both byte orders
 * of UTF-16, and UTF-8. The range methods all take the same path: cut the input with a checked
 * range, hand the piece to the whole-string method of the same class, and, when encoding, copy the
 * result into the caller's buffer. The encoders hold no changing state. One set of them is built
 * on first use and handed out by reference through the static accessors at the end.
 */
#include "security/runtime/encoding.h"

#include <cstring>

#include "security/runtime/exceptions.h"
#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

// Checks a 1-based character range of a string.
template <class S>
S CharRange(S s, int charIndex, int charCount) {
  // The sign tests come first because a negative int cast to size_t would turn into a huge number.
  // Adding as size_t also keeps two large ints from overflowing. With a size of 5, index 4 and
  // count 2 give 3 + 2 = 5 and pass, while count 3 is refused. Index size + 1 with count 0 is
  // valid and gives an empty piece.
  if (charIndex < 1 || charCount < 0 ||
      static_cast<size_t>(charIndex - 1) + static_cast<size_t>(charCount) > s.size()) {
    throw ArgumentException("Character range is outside the text");
  }
  // Positions count elements of S: bytes for an 8-bit string, 16-bit units for a wide one. A range
  // can therefore cut through a multi-byte sequence or a surrogate pair.
  return s.substr(static_cast<size_t>(charIndex - 1), static_cast<size_t>(charCount));
}

// The result is a view into the caller's data, not a copy, so it must not outlive that data.
std::span<const uint8_t> ByteRange(std::span<const uint8_t> bytes, int index, int count) {
  if (index < 0 || count < 0 ||
      static_cast<size_t>(index) + static_cast<size_t>(count) > bytes.size()) {
    throw ArgumentException("Byte range is outside the data");
  }
  return bytes.subspan(static_cast<size_t>(index), static_cast<size_t>(count));
}

// Overwrites part of an existing buffer and never resizes it, so the caller has to size Bytes
// beforehand. The text is fully encoded before this check, which is why a failure leaves the
// buffer untouched.
int PutBytes(const TBytes& encoded, TBytes& bytes, int byteIndex) {
  if (byteIndex < 0 || static_cast<size_t>(byteIndex) + encoded.size() > bytes.size()) {
    throw Exception("Invalid buffer length");
  }
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!encoded.empty()) std::memcpy(bytes.data() + byteIndex, encoded.data(), encoded.size());
  return static_cast<int>(encoded.size());
}

uint8_t ToLatin1(char32_t cp) {
  return cp <= 0xFF ? static_cast<uint8_t>(cp) : '?';
}

}  // namespace

// ---- ANSI (Latin-1) ----

TBytes ANSIEncoding::GetBytes(std::string_view s) const {
  TBytes out;
  out.reserve(s.size());
  // DecodeUtf8 moves pos past each character it reads, and that is what ends the loop. The two
  // bytes C3 A9 decode to U+00E9 and give the single byte E9; U+20AC is above FF and gives "?".
  size_t pos = 0;
  while (pos < s.size()) out.push_back(ToLatin1(DecodeUtf8(s, pos)));
  return out;
}

int ANSIEncoding::GetBytesRange(std::string_view s, int charIndex, int charCount, TBytes& bytes,
                                int byteIndex) const {
  return PutBytes(GetBytes(CharRange(s, charIndex, charCount)), bytes, byteIndex);
}

TBytes ANSIEncoding::GetBytesWide(std::u16string_view w) const {
  // Through UTF-8 so that a surrogate pair becomes one "?", not two.
  return GetBytes(Utf16ToUtf8(w));
}

int ANSIEncoding::GetBytesWideRange(std::u16string_view w, int charIndex, int charCount,
                                    TBytes& bytes, int byteIndex) const {
  return PutBytes(GetBytesWide(CharRange(w, charIndex, charCount)), bytes, byteIndex);
}

std::u16string ANSIEncoding::GetWideString(std::span<const uint8_t> bytes) const {
  // Each byte widens to one UTF-16 unit of the same value, so E9 becomes U+00E9.
  return std::u16string(bytes.begin(), bytes.end());
}

std::u16string ANSIEncoding::GetWideStringRange(std::span<const uint8_t> bytes, int index,
                                                int count) const {
  return GetWideString(ByteRange(bytes, index, count));
}

std::string ANSIEncoding::DoGetString(std::span<const uint8_t> bytes) const {
  std::string out;
  // Only a lower bound: bytes from 80 up take two bytes in UTF-8, so the string may still grow.
  out.reserve(bytes.size());
  for (uint8_t b : bytes) AppendUtf8(out, b);
  return out;
}

std::string ANSIEncoding::DoGetStringRange(std::span<const uint8_t> bytes, int index,
                                           int count) const {
  return DoGetString(ByteRange(bytes, index, count));
}

// ---- UTF-16 ----

TBytes UnicodeEncoding::GetBytes(std::string_view s) const {
  return GetBytesWide(Utf8ToUtf16(s));
}

int UnicodeEncoding::GetBytesRange(std::string_view s, int charIndex, int charCount, TBytes& bytes,
                                   int byteIndex) const {
  return PutBytes(GetBytes(CharRange(s, charIndex, charCount)), bytes, byteIndex);
}

// The big-endian class inherits this code and changes only BigEndian(). U+20AC is written as AC 20
// in little-endian order and 20 AC in big-endian. No byte order mark is added.
TBytes UnicodeEncoding::GetBytesWide(std::u16string_view w) const {
  TBytes out(w.size() * 2);
  const bool be = BigEndian();
  for (size_t i = 0; i < w.size(); ++i) {
    const uint8_t lo = static_cast<uint8_t>(w[i] & 0xFF);
    const uint8_t hi = static_cast<uint8_t>(w[i] >> 8);
    out[2 * i] = be ? hi : lo;
    out[2 * i + 1] = be ? lo : hi;
  }
  return out;
}

int UnicodeEncoding::GetBytesWideRange(std::u16string_view w, int charIndex, int charCount,
                                       TBytes& bytes, int byteIndex) const {
  return PutBytes(GetBytesWide(CharRange(w, charIndex, charCount)), bytes, byteIndex);
}

std::u16string UnicodeEncoding::GetWideString(std::span<const uint8_t> bytes) const {
  // Dividing first keeps 2 * i + 1 inside the input: 5 bytes give 2 units, and the fifth is never
  // read. A leading byte order mark is not stripped but comes back as an ordinary unit.
  std::u16string out(bytes.size() / 2, u'\0');
  const bool be = BigEndian();
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t a = bytes[2 * i];
    const uint8_t b = bytes[2 * i + 1];
    out[i] = be ? static_cast<char16_t>(a << 8 | b) : static_cast<char16_t>(b << 8 | a);
  }
  return out;
}

std::u16string UnicodeEncoding::GetWideStringRange(std::span<const uint8_t> bytes, int index,
                                                   int count) const {
  return GetWideString(ByteRange(bytes, index, count));
}

std::string UnicodeEncoding::DoGetString(std::span<const uint8_t> bytes) const {
  return Utf16ToUtf8(GetWideString(bytes));
}

std::string UnicodeEncoding::DoGetStringRange(std::span<const uint8_t> bytes, int index,
                                              int count) const {
  return DoGetString(ByteRange(bytes, index, count));
}

// ---- UTF-8 ----

TBytes UTF8Encoding::GetBytes(std::string_view s) const {
  return TBytes(s.begin(), s.end());
}

int UTF8Encoding::GetBytesRange(std::string_view s, int charIndex, int charCount, TBytes& bytes,
                                int byteIndex) const {
  return PutBytes(GetBytes(CharRange(s, charIndex, charCount)), bytes, byteIndex);
}

TBytes UTF8Encoding::GetBytesWide(std::u16string_view w) const {
  const std::string s = Utf16ToUtf8(w);
  return TBytes(s.begin(), s.end());
}

int UTF8Encoding::GetBytesWideRange(std::u16string_view w, int charIndex, int charCount,
                                    TBytes& bytes, int byteIndex) const {
  return PutBytes(GetBytesWide(CharRange(w, charIndex, charCount)), bytes, byteIndex);
}

std::u16string UTF8Encoding::GetWideString(std::span<const uint8_t> bytes) const {
  // The cast only views the same bytes as char, with no copy made before the conversion.
  return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::u16string UTF8Encoding::GetWideStringRange(std::span<const uint8_t> bytes, int index,
                                                int count) const {
  return GetWideString(ByteRange(bytes, index, count));
}

std::string UTF8Encoding::DoGetString(std::span<const uint8_t> bytes) const {
  return std::string(bytes.begin(), bytes.end());
}

std::string UTF8Encoding::DoGetStringRange(std::span<const uint8_t> bytes, int index,
                                           int count) const {
  return DoGetString(ByteRange(bytes, index, count));
}

// ---- shared objects ----

namespace {

struct SharedEncodings {
  ASCIIEncoding ascii;
  UnicodeEncoding unicode;
  BigEndianUnicodeEncoding bigEndian;
  UTF8Encoding utf8;
  ANSIEncoding ansi;
  // Points at one of the members above, so it stays valid exactly as long as this object does.
  const Encoding* defaultEncoding = nullptr;

  SharedEncodings() {
    switch (kAnsiCodePage) {
      case 1200:
        defaultEncoding = &unicode;
        break;
      case 1201:
        defaultEncoding = &bigEndian;
        break;
      case 20127:
        defaultEncoding = &ascii;
        break;
      case 65001:
        defaultEncoding = &utf8;
        break;
      // The current value of kAnsiCodePage, 28591, ends up here. Because of this branch the
      // pointer is set for any code page.
      default:
        defaultEncoding = &ansi;
        break;
    }
  }
};

const SharedEncodings& Shared() {
  // A function-local static is initialised once even when several threads arrive together, and
  // later calls return the same object.
  static const SharedEncodings shared;
  return shared;
}

}  // namespace

const Encoding& Encoding::ASCII() {
  return Shared().ascii;
}
const Encoding& Encoding::Unicode() {
  return Shared().unicode;
}
const Encoding& Encoding::BigEndianUnicode() {
  return Shared().bigEndian;
}
const Encoding& Encoding::UTF8() {
  return Shared().utf8;
}
const Encoding& Encoding::Default() {
  return *Shared().defaultEncoding;
}

}  // namespace orvelle
