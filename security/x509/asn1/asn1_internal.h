#pragma once

#include <cstdint>

#include "security/runtime/types.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/asn1/lexem.h"

namespace orvelle::asn1_detail {

// Decodes the root's octets (root.Stream, positions Offset .. Offset + Size)
// against the root's template children. Creating more than `maxElements`
// elements (array items and open content) makes the data not fit; so does,
// under drExact, any octet the schema does not take: then `untaken`, when
// given, is set to the element whose content holds it (the root for octets
// after the value).
bool DecodeTree(TScRootLexemInfo& root, int64_t maxElements, TScDERReading reading,
                const TScLexemInfo** untaken = nullptr);

// DER of the root's children, in schema order. A decoded tree (one with a
// Stream) is left exactly as it was: unchanged values come from the source.
TBytes EncodeTree(TScRootLexemInfo& root);
// DER of a tree built for encoding; records output positions and sizes.
TBytes EncodeBuiltTree(TScRootLexemInfo& root);

}  // namespace orvelle::asn1_detail
