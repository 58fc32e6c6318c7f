#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "security/runtime/exceptions.h"

namespace orvelle {

// How many leading bytes IsBinaryContent examines.
inline constexpr size_t kBinarySniffLength = 4096;

// True when one of the first 4,096 bytes (all of them when shorter) is a
// control byte other than tab, line feed, vertical tab, form feed and
// carriage return. An empty text is not binary.
bool IsBinaryContent(std::string_view text);

// True when the first tag after leading blanks, processing instructions,
// comments and declarations is an "<svg" start tag (any case).
bool IsSvgText(std::string_view text);

// The encoded image formats told apart by their first bytes.
enum class TVellumImageFormat : uint8_t { ifUnknown, ifPng, ifJpeg, ifBmp, ifGif, ifSvg, ifWebP };

// The format of an encoded image by its first (up to 12) bytes: PNG
// (89 50 4E 47), JPEG (FF D8 FF), BMP ("BM"), GIF ("GIF8"), SVG ("<svg",
// "<?xm" or a UTF-8 byte order mark and "<") or WebP ("RIFF", four bytes,
// "WEBP"); unknown below four bytes.
TVellumImageFormat SniffImageFormat(std::span<const uint8_t> data);

// Raised by the view when it is handed binary content.
class EVellumBinaryContent : public Exception {
 public:
  EVellumBinaryContent() : Exception("Binary content") {}
  explicit EVellumBinaryContent(std::string message) : Exception(std::move(message)) {}
  const char* ClassName() const override { return "EVellumBinaryContent"; }
  std::unique_ptr<Exception> Clone() const override {
    return std::make_unique<EVellumBinaryContent>(Message());
  }
  [[noreturn]] void Raise() const override { throw *this; }
};

}  // namespace orvelle
