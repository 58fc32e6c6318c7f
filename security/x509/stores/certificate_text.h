#pragma once

// The text form of the certificate stores' files: PEM "CERTIFICATE" blocks,
// each with its friendly name on the lines before it, as
// `openssl pkcs12 -nokeys` writes the attributes of a certificate:
//
//   Bag Attributes
//       friendlyName: Orvelle Test Root
//   -----BEGIN CERTIFICATE-----
//   MIIB...
//   -----END CERTIFICATE-----
//
// Tools that read PEM pass over the lines outside the blocks, so openssl
// and the others read such a file as the certificates it holds.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/types.h"

namespace orvelle {

// A certificate with the name a store lists it under ('' for none).
struct TScNamedCertificate {
  std::string FriendlyName;
  TBytes Der;
};

// What one read of a certificate text found.
struct TScCertificateText {
  // Every certificate block, in text order. The DER is as the block held
  // it: whether it is a certificate is for the reader to find out.
  std::vector<TScNamedCertificate> Certificates;
  // Certificate blocks that could not be read (no end line, no Base64).
  int Skipped = 0;
  // Blocks of other labels (keys, CRLs), passed over.
  int OtherBlocks = 0;
  // The text held no block and was taken whole as one DER certificate.
  bool Der = false;
};

// The certificates of a PEM or DER text: every block labelled
// "CERTIFICATE", "X509 CERTIFICATE" or "TRUSTED CERTIFICATE" in the order
// they stand, each with the friendly name of the last "friendlyName: " line
// between it and the block before. Reading stops after the last block: the
// text after it is never taken for DER. A text without any "-----BEGIN "
// is one DER certificate without a name, unless it holds nothing but
// blanks and line ends (it holds no certificate then). A trusted certificate's trust
// settings, which follow the certificate, are cut off. A UTF-8 byte order
// mark at the start of a line outside the blocks counts as a blank.
TScCertificateText ParseCertificateText(std::string_view text);

// The text of Certificates: a "CERTIFICATE" block each, a named one after
// its "Bag Attributes" lines, every line ending in LineEnd. A name's "\" is
// written as "\\"; its control characters, the first "-" of a "-----BEGIN "
// or "-----END " in it and a blank at its end as "\xHH": a name stays on
// its line, is never taken for a block, and reads back as it was.
std::string CertificateText(std::span<const TScNamedCertificate> certificates,
                            std::string_view lineEnd = "\n");

// The line end a text keeps: that of its first line ("\r\n", "\n", "\r"
// alone, or carriage returns before a line feed as in "\r\r\n"), "\n" for
// a text of one line.
std::string_view LineEndOf(std::string_view text);

// What CertificateText of the certificates read from Text (in its own line
// ends) would lose of it: Line, from 1, where it starts, and What, in words
// ("a comment line"); Line 0 when nothing would be lost. Only the form may
// change in a write: the line ends, blank lines, blanks (and byte order
// marks) at the start and end of a line, the lines a block's Base64 text is cut into, a final line
// end, the "Bag Attributes" line before a name and how a name is escaped.
struct TScWriteLoss {
  size_t Line = 0;
  std::string What;
};
TScWriteLoss WhatAWriteWouldLose(std::string_view text,
                                 std::span<const TScNamedCertificate> certificates);

}  // namespace orvelle
