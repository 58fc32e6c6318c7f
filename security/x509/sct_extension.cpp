/*
 * Decodes the list of signed certificate timestamps in a certificate extension and prints it as
 * text. The constructor decodes at once: the OCTET STRING is unwrapped, its outer length checked,
 * and each length-prefixed entry parsed into the list that the text is later built from. A length
 * that does not fit stops the decoding with an exception.
 */
#include "security/x509/sct_extension.h"

#include "security/runtime/hex.h"
#include "security/x509/asn1/asn1_conversions.h"
#include "security/x509/extension_decoding.h"

namespace orvelle {

using x509_detail::kCRLF;

namespace {

// Big-endian: 01 02 gives 258. The caller must have checked that two bytes are there, as nothing
// is checked here.
size_t ReadBE16(const TBytes& d, size_t at) {
  return static_cast<size_t>((d[at] << 8) | d[at + 1]);
}

}  // namespace

TScCertSignedCertificateTimestampListExtension::TScCertSignedCertificateTimestampListExtension(
    std::string_view oid, TBytes value, bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  // Called here because a base class constructor cannot reach this class's override.
  DecodeData(Value());
}

void TScCertSignedCertificateTimestampListExtension::DecodeData(const TBytes& value) {
  timestamps_.Clear();
  TScASN1Compiler c;
  x509_detail::DecodeExtensionValue(
      c, TScASN1Description::asn1_SIGNED_CERTIFICATE_TIMESTAMP_LIST_DESC, value);
  TBytes list;
  x509_detail::AsExtensionError([&] { list = c.GetFirstLexem()->GetAsBytes(); });
  if (list.size() < 2) RaiseScError(TScErrorCode::seWrongExtensionData);
  const size_t total = ReadBE16(list, 0);
  // The outer length counts what follows it. In 00 05 00 03 AA BB CC it is 5 of 7 bytes; the one
  // entry then has length 3 and moves the position from 2 to 7, the end.
  if (total <= 1 || total != list.size() - 2) RaiseScError(TScErrorCode::seWrongExtensionData);
  size_t at = 2;
  while (list.size() - at >= 2) {
    const size_t length = ReadBE16(list, at);
    // Keeps the position from passing the end of the list, so the unsigned subtraction in the loop
    // condition cannot wrap.
    if (length == 0 || length > list.size() - at - 2)
      RaiseScError(TScErrorCode::seWrongExtensionData);
    auto timestamp = std::make_unique<TScSignedCertificateTimestamp>();
    timestamp->Parse(std::span<const uint8_t>(list).subspan(at + 2, length));
    timestamps_.Add(std::move(timestamp));
    at += 2 + length;
  }
  // One octet left over is a length cut short.
  if (at != list.size()) RaiseScError(TScErrorCode::seWrongExtensionData);
}

std::string TScCertSignedCertificateTimestampListExtension::GetValueAsText() const {
  std::string text;
  for (int i = 0; i < timestamps_.Count(); ++i) {
    const TScSignedCertificateTimestamp* t = timestamps_.Items(i);
    text += 'v';
    // The version is stored counting from zero, so 0 prints as v1.
    text += std::to_string(t->Version + 1);
    text += kCRLF;
    text += BytesToHex(t->LogId) + kCRLF;
    text += ASN1DateTimeToText(t->Timestamp) + kCRLF;
    text += CipherFactory::HashAlgorithmToName(t->HashAlgorithm) + kCRLF;
    text += CipherFactory::PublicKeyAlgorithmToName(t->SignatureAlgorithm) + kCRLF;
    text += BytesToHex(t->Signature) + kCRLF;
    text += kCRLF;
  }
  return text;
}

}  // namespace orvelle
