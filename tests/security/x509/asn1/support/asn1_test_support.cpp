/*
 * Builds DER test data from hex text and turns results back into forms a test can compare. Hex and
 * Str supply content octets, Tlv puts tag and length around them, and Cat joins finished elements,
 * so nested structures are written from the inside out. The sample certificate is assembled this
 * way alone, without the encoder of the program. Nothing is shared between calls.
 */
#include "asn1_test_support.h"

#include <stdexcept>

#include "security/runtime/exceptions.h"

namespace orvelle::asn1_test {

namespace {

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

TBytes Str(std::string_view s) {
  return TBytes(s.begin(), s.end());
}

TBytes Oid(std::string_view hex) {
  return Tlv(0x06, Hex(hex));
}

// One name part with a single attribute: a SET around a SEQUENCE of identifier and string. For 55
// 04 06 and "DE" that is 31 0B 30 09 06 03 55 04 06 13 02 44 45.
TBytes Rdn(std::string_view attrOidHex, uint8_t stringTag, std::string_view value) {
  return Tlv(0x31, Tlv(0x30, Cat({Oid(attrOidHex), Tlv(stringTag, Str(value))})));
}

}  // namespace

TBytes Hex(std::string_view text) {
  TBytes out;
  // The first digit of a pair, or -1 between pairs.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\n') continue;
    int n = Nibble(c);
    // Not an EScError, so ErrorOf lets it through and a typing error in test data cannot pass for
    // an expected code.
    if (n < 0) throw std::invalid_argument("bad hex digit");
    if (high < 0) {
      high = n;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + n));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex length");
  return out;
}

std::string ToHex(const TBytes& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ' ';
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

TBytes Tlv(uint8_t tag, const TBytes& content) {
  TBytes out{tag};
  size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    TBytes len;
    // Stops at the highest octet that is not zero, which gives the shortest length DER asks for:
    // 300 is 82 01 2C.
    for (; n != 0; n >>= 8) len.insert(len.begin(), static_cast<uint8_t>(n & 0xFF));
    out.push_back(static_cast<uint8_t>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

TBytes Cat(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Returns nothing when f does not throw, so a comparison with an expected code then fails.
std::optional<TScErrorCode> ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EScError& e) {
    return e.ErrorCode();
  }
  return std::nullopt;
}

TBytes SampleCertificate(bool version, bool genTimeNotBefore) {
  const TBytes sha256Rsa = Tlv(0x30, Cat({Oid("2A 86 48 86 F7 0D 01 01 0B"), Hex("05 00")}));
  const TBytes issuer =
      Tlv(0x30, Cat({Rdn("55 04 06", 0x13, "DE"), Rdn("55 04 03", 0x0C, "Orvelle Test CA")}));
  const TBytes subject =
      Tlv(0x30, Cat({Rdn("55 04 0A", 0x13, "Example"), Rdn("55 04 03", 0x0C, "host.example")}));
  // Both forms name the same instant, so only the tag and the year digits differ.
  const TBytes notBefore =
      genTimeNotBefore ? Tlv(0x18, Str("20240301120000Z")) : Tlv(0x17, Str("240301120000Z"));
  const TBytes validity = Tlv(0x30, Cat({notBefore, Tlv(0x17, Str("491231235959Z"))}));
  const TBytes rsaKey =
      Tlv(0x30, Cat({Tlv(0x02, Hex("00 C3 5A 11 07 9E")), Tlv(0x02, Hex("01 00 01"))}));
  // The leading 0 is the BIT STRING's count of unused bits.
  TBytes bits{0};
  bits.insert(bits.end(), rsaKey.begin(), rsaKey.end());
  const TBytes spki = Tlv(
      0x30,
      Cat({Tlv(0x30, Cat({Oid("2A 86 48 86 F7 0D 01 01 01"), Hex("05 00")})), Tlv(0x03, bits)}));
  const TBytes basicConstraints =
      Tlv(0x30, Cat({Oid("55 1D 13"), Hex("01 01 FF"), Tlv(0x04, Hex("30 03 01 01 FF"))}));
  const TBytes san =
      Tlv(0x30, Cat({Oid("55 1D 11"), Tlv(0x04, Tlv(0x30, Cat({Tlv(0x82, Str("host.example")),
                                                               Tlv(0x87, Hex("7F 00 00 01"))})))}));
  const TBytes extensions = Tlv(0xA3, Tlv(0x30, Cat({basicConstraints, san})));
  TBytes tbsContent;
  // The value 2 means version 3. Without the field tbsContent stays empty and adds nothing below.
  if (version) tbsContent = Tlv(0xA0, Hex("02 01 02"));
  tbsContent = Cat({tbsContent, Tlv(0x02, Hex("10 20 30 40")), sha256Rsa, issuer, validity, subject,
                    spki, extensions});
  const TBytes tbs = Tlv(0x30, tbsContent);
  // The signature is three fixed octets, not computed from tbs, so this certificate serves for
  // decoding and not for verification.
  return Tlv(0x30, Cat({tbs, sha256Rsa, Tlv(0x03, Hex("00 AB CD EF"))}));
}

}  // namespace orvelle::asn1_test
