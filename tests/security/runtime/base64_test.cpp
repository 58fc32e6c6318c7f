/*
 * Tests TBase64 from both sides: the exact text that encoding gives, and the loose reading that
 * decoding allows, which skips foreign characters and stops at the first '='. The secret variants
 * are compared with the plain ones, so the expected values of the plain tests carry over to them.
 * T and S turn text into bytes and back, so that cases can be written as strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "security/runtime/base64.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

TBytes T(const std::string& s) {
  return TBytes(s.begin(), s.end());
}
std::string S(const TBytes& b) {
  return std::string(b.begin(), b.end());
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},
      {"ab", "YWI="},
      {"a", "YQ=="},
  };
  for (const auto& [plain, encoded] : vectors) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(S(TBase64::Encode(T(plain))), encoded);
    EXPECT_EQ(TBase64::EncodeToString(T(plain)), encoded);
    EXPECT_EQ(S(TBase64::Decode(T(encoded))), plain);
  }
  // 256 bytes are 85 groups of three and one byte left over, so this round trip ends in a padded
  // group.
  TBytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  EXPECT_EQ(TBase64::Decode(TBase64::Encode(all)), all);
  // The bits 111110 111111 1111(00) are 62, 63 and 60: the two symbols that are neither letter nor
  // digit, then '8'.
  EXPECT_EQ(TBase64::EncodeToString(TBytes{0xFB, 0xFF}), "+/8=");
}

TEST(Base64, TolerantDecoder) {
  struct Case {
    const char* name;
    std::string text;
    std::string plain;
  };
  // A single leftover symbol holds 6 bits, less than a byte, and gives nothing; two give one byte
  // and three give two.
  const Case cases[] = {
      {"blank inside", "YW Jj", "abc"},
      {"line breaks", "Y\r\nW\nJ\tj", "abc"},
      {"no padding", "YWI", "ab"},
      {"padding", "YWI=", "ab"},
      {"two chars", "YQ", "a"},
      {"single char gives nothing", "Y", ""},
      {"stops at first =", "YQ==YWJj", "a"},
      {"bytes above 127 skipped", "YW\xC3\xA4Jj", "abc"},
      {"other symbols skipped", "*Y-W.J_j!", "abc"},
      {"only padding", "====", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(S(TBase64::Decode(T(c.text))), c.plain);
    EXPECT_EQ(S(TBase64::Decode(std::string_view(c.text))), c.plain);
  }
}

// The secret variants compute each symbol instead of looking it up; they
// must give exactly what the table-driven ones give, symbol by symbol.
TEST(Base64, SecretVariantsMatchThePlainOnes) {
  TBytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
  // The sizes leave 0, 1 or 2 bytes after the last full group, for short and long input alike:
  // 254, 255 and 256 leave 2, 0 and 1.
  for (size_t n :
       {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{254}, size_t{255}, size_t{256}}) {
    SCOPED_TRACE(n);
    const std::span<const uint8_t> data(all.data(), n);
    const TSecureBytes encoded = TBase64::EncodeSecret(data);
    EXPECT_EQ(TBytes(encoded.begin(), encoded.end()), TBase64::Encode(data));
    const TSecureBytes decoded = TBase64::DecodeSecret(encoded);
    EXPECT_EQ(TBytes(decoded.begin(), decoded.end()), TBytes(data.begin(), data.end()));
  }
  // Every byte value as a character of a text: the same tolerant reading.
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    // The probe sits among six valid symbols, so its possible readings differ in length: as a
    // symbol it makes seven, which give 5 bytes; skipped, it leaves QUFCQg, the 4 bytes AABB; '='
    // ends the text after QU, the single byte A.
    const TBytes text = {'Q', 'U', static_cast<uint8_t>(c), 'F', 'C', 'Q', 'g'};
    const TSecureBytes decoded = TBase64::DecodeSecret(text);
    EXPECT_EQ(TBytes(decoded.begin(), decoded.end()), TBase64::Decode(text));
  }
}

TEST(Base64, Ranges) {
  const TBytes data = T("xxabcxx");
  EXPECT_EQ(S(TBase64::Encode(data, 2, 3)), "YWJj");
  EXPECT_EQ(S(TBase64::Decode(T("..YWJj.."), 2, 4)), "abc");
  // An empty range may start right at the end, 7 of 7, but not behind it: 8 is refused below even
  // with count 0.
  EXPECT_TRUE(TBase64::Encode(data, 7, 0).empty());
  EXPECT_THROW(TBase64::Encode(data, 5, 3), ArgumentException);
  EXPECT_THROW(TBase64::Decode(data, 8, 0), ArgumentException);
}

}  // namespace
}  // namespace orvelle
