/*
 * Finds, trims and builds PEM blocks and writes text in wrapped lines. Reading goes through
 * ExtractPEMBlock, whose trimmed body DecodePEMBlock turns into DER. Writing goes through
 * EncodePEMBlock, which WriteDerOrPEM calls when PEM is asked for. The functions share no state;
 * markers match only when the label is exactly the same.
 */
#include "security/x509/stores/pem_text.h"

#include <algorithm>

#include "security/runtime/base64.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

TScPEMBlock ExtractPEMBlock(std::string_view text, std::string_view label) {
  const std::string begin = "-----BEGIN " + std::string(label) + "-----";
  const std::string end = "-----END " + std::string(label) + "-----";
  TScPEMBlock block;
  const size_t start = text.find(begin);
  if (start == std::string_view::npos) return block;
  size_t first = start + begin.size();
  // The search starts after the begin marker, so an end marker standing earlier in the text is
  // ignored.
  const size_t stop = text.find(end, first);
  if (stop == std::string_view::npos) throw EScError(TScErrorCode::seUnexpectedEndStorageContent);
  size_t last = stop;
  while (first < last && static_cast<unsigned char>(text[first]) < 33) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) < 33) --last;
  block.Body.assign(text.substr(first, last - first));
  // Past a found end marker this is never 0, which lets DecodePEMBlock use it as its sign of a
  // block.
  block.EndPosition = stop + end.size();
  return block;
}

void WriteWrappedLines(std::ostream& stream, std::string_view data, int width, bool continuation) {
  // A continued line of width 1 would leave a step of 0, and the loop below would never advance.
  if (width < 1 || (continuation && width < 2)) throw EScError(TScErrorCode::seInvalidInputArgs);
  const size_t step = static_cast<size_t>(continuation ? width - 1 : width);
  std::string buffer;
  buffer.reserve(kWrapBufferSize);
  for (size_t pos = 0; pos < data.size(); pos += step) {
    const std::string_view line = data.substr(pos, step);
    // A line never straddles a flush, so the buffer stays below its size.
    if (buffer.size() + line.size() + 2 > kWrapBufferSize) {
      stream.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
    buffer.append(line);
    // Ten characters at width 6 give a step of 5: the first line gets the backslash, the second
    // ends the data and gets none.
    if (continuation && pos + step < data.size()) buffer.push_back('\\');
    buffer.push_back('\n');
  }
  stream.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

void WriteDerOrPEM(std::ostream& stream, const TBytes& der, bool asPEM, std::string_view label) {
  if (!asPEM) {
    stream.write(reinterpret_cast<const char*>(der.data()),
                 static_cast<std::streamsize>(der.size()));
    return;
  }
  const TSecureBytes pem = EncodePEMBlock(der, label);
  stream.write(reinterpret_cast<const char*>(pem.data()), static_cast<std::streamsize>(pem.size()));
}

TSecureBytes EncodePEMBlock(std::span<const uint8_t> der, std::string_view label) {
  const TSecureBytes base64 = TBase64::EncodeSecret(der);
  TSecureBytes out;
  // The markers take 32 characters besides the labels and a short last line one more LF, so 40
  // spares a reallocation.
  out.reserve(base64.size() + base64.size() / 64 + 2 * label.size() + 40);
  auto append = [&out](std::string_view text) { out.insert(out.end(), text.begin(), text.end()); };
  append("-----BEGIN ");
  append(label);
  append("-----\n");
  for (size_t pos = 0; pos < base64.size(); pos += 64) {
    // For 100 Base64 characters the lines hold 64 and 36.
    const size_t count = std::min<size_t>(64, base64.size() - pos);
    out.insert(out.end(), base64.begin() + static_cast<ptrdiff_t>(pos),
               base64.begin() + static_cast<ptrdiff_t>(pos + count));
    out.push_back('\n');
  }
  append("-----END ");
  append(label);
  append("-----\n");
  return out;
}

TSecureBytes DecodePEMBlock(std::string_view text, std::string_view label, bool* found) {
  TScPEMBlock block = ExtractPEMBlock(text, label);
  *found = block.EndPosition != 0;
  // Without a block an empty body is decoded, so callers check *found.
  TSecureBytes der = TBase64::DecodeSecret(
      std::span(reinterpret_cast<const uint8_t*>(block.Body.data()), block.Body.size()));
  SecureZero(block.Body.data(), block.Body.size());
  return der;
}

}  // namespace orvelle
