#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "security/runtime/types.h"

namespace orvelle {

// Text encodings between strings and bytes. 8-bit strings hold UTF-8 text;
// wide strings are UTF-16. Character indexes into strings are 1-based (as the
// callers count), byte indexes 0-based. Every range is checked: one that does
// not lie inside its string or array raises ArgumentException.
//
// The shared objects are made once, on first use, and are read-only, so any
// thread may use them.
class Encoding {
 public:
  virtual ~Encoding() = default;
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;

  virtual TBytes GetBytes(std::string_view s) const = 0;
  // Encodes CharCount characters of S from CharIndex into Bytes at ByteIndex;
  // returns the byte count. Raises Exception "Invalid buffer length" (and
  // writes nothing) when they do not fit.
  virtual int GetBytesRange(std::string_view s, int charIndex, int charCount, TBytes& bytes,
                            int byteIndex) const = 0;
  virtual TBytes GetBytesWide(std::u16string_view w) const = 0;
  virtual int GetBytesWideRange(std::u16string_view w, int charIndex, int charCount, TBytes& bytes,
                                int byteIndex) const = 0;

  std::string GetString(std::span<const uint8_t> bytes) const { return DoGetString(bytes); }
  std::string GetStringRange(std::span<const uint8_t> bytes, int index, int count) const {
    return DoGetStringRange(bytes, index, count);
  }
  virtual std::u16string GetWideString(std::span<const uint8_t> bytes) const = 0;
  virtual std::u16string GetWideStringRange(std::span<const uint8_t> bytes, int index,
                                            int count) const = 0;

  virtual int GetMaxByteCount(int charCount) const { return charCount; }
  virtual int GetMaxCharCount(int byteCount) const { return byteCount; }

  // The shared objects.
  static const Encoding& ASCII();
  static const Encoding& Unicode();
  static const Encoding& BigEndianUnicode();
  static const Encoding& UTF8();
  static const Encoding& GetUTF8() { return UTF8(); }
  // The platform's default: the ANSI object of the process code page.
  static const Encoding& Default();

 protected:
  Encoding() = default;
  virtual std::string DoGetString(std::span<const uint8_t> bytes) const = 0;
  virtual std::string DoGetStringRange(std::span<const uint8_t> bytes, int index,
                                       int count) const = 0;
};

// Code page number of the process's "ANSI" code page. This platform has no
// such setting; text read "in the system code page" is read as Latin-1
// (28591), so every byte stays a character and PEM markers are found as
// they are.
inline constexpr int kAnsiCodePage = 28591;

// The ANSI code page (Latin-1): an 8-bit string is read as UTF-8 and each
// character above U+00FF becomes "?"; bytes come back as U+0000..U+00FF.
class ANSIEncoding : public Encoding {
 public:
  TBytes GetBytes(std::string_view s) const override;
  int GetBytesRange(std::string_view s, int charIndex, int charCount, TBytes& bytes,
                    int byteIndex) const override;
  TBytes GetBytesWide(std::u16string_view w) const override;
  int GetBytesWideRange(std::u16string_view w, int charIndex, int charCount, TBytes& bytes,
                        int byteIndex) const override;
  std::u16string GetWideString(std::span<const uint8_t> bytes) const override;
  std::u16string GetWideStringRange(std::span<const uint8_t> bytes, int index,
                                    int count) const override;

 protected:
  std::string DoGetString(std::span<const uint8_t> bytes) const override;
  std::string DoGetStringRange(std::span<const uint8_t> bytes, int index, int count) const override;
};

// 7-bit text gives the same bytes in every ANSI code page.
class ASCIIEncoding : public ANSIEncoding {};

// UTF-16 little-endian, two bytes per code unit. Reading takes Count div 2
// code units; an odd last byte is ignored.
class UnicodeEncoding : public Encoding {
 public:
  TBytes GetBytes(std::string_view s) const override;
  int GetBytesRange(std::string_view s, int charIndex, int charCount, TBytes& bytes,
                    int byteIndex) const override;
  TBytes GetBytesWide(std::u16string_view w) const override;
  int GetBytesWideRange(std::u16string_view w, int charIndex, int charCount, TBytes& bytes,
                        int byteIndex) const override;
  std::u16string GetWideString(std::span<const uint8_t> bytes) const override;
  std::u16string GetWideStringRange(std::span<const uint8_t> bytes, int index,
                                    int count) const override;
  int GetMaxByteCount(int charCount) const override { return charCount * 2; }
  int GetMaxCharCount(int byteCount) const override { return byteCount / 2; }

 protected:
  virtual bool BigEndian() const { return false; }
  std::string DoGetString(std::span<const uint8_t> bytes) const override;
  std::string DoGetStringRange(std::span<const uint8_t> bytes, int index, int count) const override;
};

// UTF-16 big-endian (the ASN.1 BMPString).
class BigEndianUnicodeEncoding : public UnicodeEncoding {
 protected:
  bool BigEndian() const override { return true; }
};

// UTF-8. An 8-bit string's bytes are taken as they are both ways, so
// GetString hands back bytes that are not UTF-8 unchanged: text from outside
// that is to be shown goes through SanitizeUtf8 (utf8.h). Conversions to and
// from UTF-16 are strict: ill-formed input becomes U+FFFD.
class UTF8Encoding : public Encoding {
 public:
  TBytes GetBytes(std::string_view s) const override;
  int GetBytesRange(std::string_view s, int charIndex, int charCount, TBytes& bytes,
                    int byteIndex) const override;
  TBytes GetBytesWide(std::u16string_view w) const override;
  int GetBytesWideRange(std::u16string_view w, int charIndex, int charCount, TBytes& bytes,
                        int byteIndex) const override;
  std::u16string GetWideString(std::span<const uint8_t> bytes) const override;
  std::u16string GetWideStringRange(std::span<const uint8_t> bytes, int index,
                                    int count) const override;
  int GetMaxByteCount(int charCount) const override { return charCount * 3; }

 protected:
  std::string DoGetString(std::span<const uint8_t> bytes) const override;
  std::string DoGetStringRange(std::span<const uint8_t> bytes, int index, int count) const override;
};

}  // namespace orvelle
