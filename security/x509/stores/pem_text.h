#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "security/runtime/bytes.h"
#include "security/runtime/types.h"

namespace orvelle {

// One "-----BEGIN <label>-----" ... "-----END <label>-----" block of a text.
struct TScPEMBlock {
  // The text between the markers with the characters below 33 removed at
  // both ends: still Base64, which the caller decodes.
  std::string Body;
  // The offset just after the end marker; 0 when the text holds no begin
  // marker.
  size_t EndPosition = 0;
};

// The first block of Label in Text. No begin marker gives an empty block; a
// begin marker without its end marker raises seUnexpectedEndStorageContent.
TScPEMBlock ExtractPEMBlock(std::string_view text, std::string_view label);

// Writes Data in lines of Width characters, each ending in LF. With
// Continuation every line but the last carries Width - 1 characters and a
// "\" before its LF. Writes through a buffer of kWrapBufferSize bytes.
inline constexpr size_t kWrapBufferSize = 64 * 1024;
void WriteWrappedLines(std::ostream& stream, std::string_view data, int width, bool continuation);

// Writes Der as it stands, or with AsPEM as a block of Label: the Base64 in
// lines of 64 characters between the begin and end markers.
void WriteDerOrPEM(std::ostream& stream, const TBytes& der, bool asPEM, std::string_view label);
// Der as a block of Label: the Base64 in lines of 64 characters between
// the begin and end markers, each line ending in LF. Built in a wiping
// container with TBase64::EncodeSecret, so that it serves secrets (a
// private key) too.
TSecureBytes EncodePEMBlock(std::span<const uint8_t> der, std::string_view label);
// The DER of the first block of Label in Text, in a wiping container, the
// block's Base64 text wiped; *Found tells whether there was a block. A
// begin marker without its end marker raises as ExtractPEMBlock does.
TSecureBytes DecodePEMBlock(std::string_view text, std::string_view label, bool* found);

// What ExportTo of a certificate or a CRL writes.
enum class TScExportFormat : uint8_t {
  efDER = 0,
  efPEM = 1,
};

}  // namespace orvelle
