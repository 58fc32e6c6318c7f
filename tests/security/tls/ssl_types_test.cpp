/*
 * Pins down the small TLS value helpers: choosing a protocol version, converting versions,
 * compression methods, record and handshake types, groups and alerts to and from their wire codes,
 * and looking up the FFDHE primes. The tests share no state and can run in any order. Most walk a
 * table, and several name the row with SCOPED_TRACE so that a failure can be placed. Where a
 * mapping runs both ways, a code is converted there and back; the primes are rebuilt from their
 * formula instead of being compared with a second listing.
 */
#include "security/tls/ssl_types.h"

#include <gtest/gtest.h>

#include <array>

#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using P = TScSSLProtocol;

TEST(SSLTypes, FindProtocol) {
  struct Case {
    const char* name;
    TScSSLProtocols allowed;
    P wanted;
    bool found;
    // Compared only when found is true; in the other rows the value is a filler.
    P expected;
  };
  const Case cases[] = {
      {"gap below wanted", {P::spTls1, P::spTls12}, P::spTls11, true, P::spTls1},
      {"only newer allowed", {P::spTls13}, P::spTls12, false, P::spSsl3},
      {"exact", {P::spTls1, P::spTls11, P::spTls12, P::spTls13}, P::spTls13, true, P::spTls13},
      {"ssl3 last", {P::spSsl3, P::spTls12}, P::spTls11, true, P::spSsl3},
      {"ssl3 wanted, not allowed", {P::spTls1}, P::spSsl3, false, P::spSsl3},
      {"ssl3 wanted and allowed", {P::spSsl3, P::spTls1}, P::spSsl3, true, P::spSsl3},
      {"empty", {}, P::spTls13, false, P::spSsl3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This start value equals the expected one in the SSL 3 rows, so there the returned bool tells
    // a hit from a miss, not got.
    P got = P::spSsl3;
    EXPECT_EQ(TScSSLVersionHelper::FindProtocol(c.allowed, c.wanted, got), c.found);
    if (c.found) {
      EXPECT_EQ(got, c.expected);
      EXPECT_EQ(TScSSLVersionHelper::GetAgreedProtocol(c.allowed, c.wanted), c.expected);
    } else {
      try {
        TScSSLVersionHelper::GetAgreedProtocol(c.allowed, c.wanted);
        // Reached only when nothing was thrown; without it a version returned for a miss would
        // pass unnoticed.
        ADD_FAILURE();
      } catch (const EScError& e) {
        EXPECT_EQ(e.ErrorCode(), TScErrorCode::seNotAgreeOnProtocol);
        EXPECT_STREQ(e.what(),
                     "The client and server could not agree on the protocol version to use");
      }
    }
  }
}

TEST(SSLTypes, WireVersions) {
  EXPECT_EQ(TScSSLVersionHelper::WireToProtocol(3, 0), P::spSsl3);
  EXPECT_EQ(TScSSLVersionHelper::WireToProtocol(2, 0), P::spSsl3);
  EXPECT_EQ(TScSSLVersionHelper::WireToProtocol(3, 1), P::spTls1);
  EXPECT_EQ(TScSSLVersionHelper::WireToProtocol(3, 2), P::spTls11);
  EXPECT_EQ(TScSSLVersionHelper::WireToProtocol(3, 3), P::spTls12);
  // The version pair cannot announce TLS 1.3: 3,4 is read as TLS 1.2, and TLS 1.3 is written as
  // 3,3 below. Converting TLS 1.3 to the wire and back therefore yields TLS 1.2.
  EXPECT_EQ(TScSSLVersionHelper::WireToProtocol(3, 4), P::spTls12);
  // The extra parentheses are needed because the preprocessor splits macro arguments at commas
  // inside braces.
  EXPECT_EQ(TScSSLVersionHelper::ProtocolToWire(P::spSsl3), (std::array<uint8_t, 2>{3, 0}));
  EXPECT_EQ(TScSSLVersionHelper::ProtocolToWire(P::spTls1), (std::array<uint8_t, 2>{3, 1}));
  EXPECT_EQ(TScSSLVersionHelper::ProtocolToWire(P::spTls11), (std::array<uint8_t, 2>{3, 2}));
  EXPECT_EQ(TScSSLVersionHelper::ProtocolToWire(P::spTls12), (std::array<uint8_t, 2>{3, 3}));
  EXPECT_EQ(TScSSLVersionHelper::ProtocolToWire(P::spTls13), (std::array<uint8_t, 2>{3, 3}));
  EXPECT_EQ(TScSSLVersionHelper::LowestProtocol({P::spTls12, P::spTls11}), P::spTls11);
  EXPECT_EQ(TScSSLVersionHelper::HighestProtocol({P::spTls12, P::spTls11}), P::spTls12);
  // An empty set gives spSsl3 from both helpers, so a caller cannot tell it by the result from a
  // set holding SSL 3 alone.
  EXPECT_EQ(TScSSLVersionHelper::LowestProtocol({}), P::spSsl3);
  EXPECT_EQ(TScSSLVersionHelper::HighestProtocol({}), P::spSsl3);
}

TEST(SSLTypes, CompressionAndLayerCodes) {
  EXPECT_EQ(TScCompressionHelper::WireToCompression(0), TScCompression::csNone);
  EXPECT_EQ(TScCompressionHelper::WireToCompression(1), TScCompression::csRequired);
  EXPECT_THROW(TScCompressionHelper::WireToCompression(64), EScError);
  EXPECT_EQ(TScCompressionHelper::CompressionMethods(TScCompression::csNone), TBytes{0});
  // Allowed and required offer the same list: method 0 stays in it even when compression is
  // required.
  EXPECT_EQ(TScCompressionHelper::CompressionMethods(TScCompression::csAllowed), (TBytes{0, 1}));
  EXPECT_EQ(TScCompressionHelper::CompressionMethods(TScCompression::csRequired), (TBytes{0, 1}));

  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int code = 0; code < 256; ++code) {
    const TScContentType t = TScLayersHelper::WireToContentType(static_cast<uint8_t>(code));
    if (code >= 20 && code <= 24) {
      EXPECT_EQ(TScLayersHelper::ContentTypeToWire(t), code);
    } else {
      EXPECT_EQ(t, TScContentType::ctUnknown) << code;
    }
  }
  // RFC 8446 section 4 and RFC 5246 section 7.4 codes.
  const std::pair<THandshakeType, uint8_t> handshake[] = {
      {THandshakeType::htHelloRequest, 0},        {THandshakeType::htClientHello, 1},
      {THandshakeType::htServerHello, 2},         {THandshakeType::htNewSessionTicket, 4},
      {THandshakeType::htEndOfEarlyData, 5},      {THandshakeType::htEncryptedExtensions, 8},
      {THandshakeType::htCertificate, 11},        {THandshakeType::htServerKeyExchange, 12},
      {THandshakeType::htCertificateRequest, 13}, {THandshakeType::htServerHelloDone, 14},
      {THandshakeType::htCertificateVerify, 15},  {THandshakeType::htClientKeyExchange, 16},
      {THandshakeType::htFinished, 20},           {THandshakeType::htKeyUpdate, 24},
      {THandshakeType::htMessageHash, 254},
  };
  // Counts table rows met during the sweep. The codes are distinct, so the total must equal the
  // number of rows; a row added to the table raises the number expected after the loop.
  int listed = 0;
  for (int code = 0; code < 256; ++code) {
    const THandshakeType t = TScLayersHelper::WireToHandshakeType(static_cast<uint8_t>(code));
    bool known = false;
    for (auto [type, wire] : handshake) {
      if (wire == code) {
        EXPECT_EQ(t, type) << code;
        EXPECT_EQ(TScLayersHelper::HandshakeTypeToWire(type), wire);
        known = true;
        ++listed;
      }
    }
    // Codes 201 to 204 are exempt from the htNone check because values outside the table may sit
    // there: 202 gives htCloseNotifyReceived, as checked below.
    if (!known && (code < 201 || code > 204)) {
      EXPECT_EQ(t, THandshakeType::htNone) << code;
    }
  }
  EXPECT_EQ(listed, 15);
  EXPECT_EQ(TScLayersHelper::WireToHandshakeType(3), THandshakeType::htNone);
  EXPECT_EQ(TScLayersHelper::WireToHandshakeType(202), THandshakeType::htCloseNotifyReceived);
}

TEST(SSLTypes, GroupAndAlertCodes) {
  using G = TScKExNamedGroupType;
  // RFC 8446 section 4.2.7, RFC 8422 and RFC 7919.
  const std::pair<G, uint16_t> groups[] = {
      {G::kex_x25519, 29},     {G::kex_secp256r1, 23},  {G::kex_secp384r1, 24},
      {G::kex_secp521r1, 25},  {G::kex_secp256k1, 22},  {G::kex_sect571k1, 13},
      {G::kex_sect163k1, 1},   {G::kex_ffDHE2048, 256}, {G::kex_ffDHE3072, 257},
      {G::kex_ffDHE4096, 258}, {G::kex_ffDHE6144, 259}, {G::kex_ffDHE8192, 260},
  };
  for (auto [g, code] : groups) {
    EXPECT_EQ(NamedGroupCode(g), code);
    G back;
    // An assertion that stops the test, since back has no initial value and must not be read after
    // a failed lookup.
    ASSERT_TRUE(CodeToNamedGroup(code, back));
    EXPECT_EQ(back, g);
  }
  G unused;
  EXPECT_FALSE(CodeToNamedGroup(30, unused));  // x448: not supported
  EXPECT_FALSE(CodeToNamedGroup(0x0A0A, unused));
  EXPECT_TRUE(IsFiniteFieldGroup(G::kex_ffDHE2048));
  // sect571k1 is an elliptic curve over a binary field; only the ffDHE groups asserted above count
  // as finite field here.
  EXPECT_FALSE(IsFiniteFieldGroup(G::kex_sect571k1));

  EXPECT_EQ(AlertToWire(TScAlertDescription::adCloseNotify), 0);
  EXPECT_EQ(AlertToWire(TScAlertDescription::adBadRecordMac), 20);
  EXPECT_EQ(AlertToWire(TScAlertDescription::adRecordOverflow), 22);
  EXPECT_EQ(AlertToWire(TScAlertDescription::adDecodeError), 50);
  EXPECT_EQ(AlertToWire(TScAlertDescription::adNoApplicationProtocol), 120);
}

// Which received alerts end the connection: the level below TLS 1.3, the
// description under it (only close_notify and user_canceled do not).
TEST(SSLTypes, ReceivedAlertsThatEndTheConnection) {
  const struct {
    const char* name;
    uint8_t level;
    uint8_t code;
    P protocol;
    // Under TLS 1.3 the level still matters for close_notify: level 1 with code 0 leaves the
    // connection open, level 2 with code 0 ends it.
    bool ends;
  } cases[] = {
      {"fatal handshake_failure", 2, 40, P::spTls12, true},
      {"warning handshake_failure", 1, 40, P::spTls12, false},
      {"warning handshake_failure under TLS 1.3", 1, 40, P::spTls13, true},
      {"close_notify under TLS 1.3", 1, 0, P::spTls13, false},
      {"user_canceled under TLS 1.3", 1, 90, P::spTls13, false},
      {"fatal close_notify", 2, 0, P::spTls13, true},
      {"unnamed warning", 1, 255, P::spTls12, false},
      {"unnamed warning under TLS 1.3", 1, 255, P::spTls13, true},
      {"level outside the two", 7, 40, P::spTls12, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TScAlert alert = TScAlert::FromWire(c.level, c.code);
    EXPECT_EQ(alert.EndsConnection(c.protocol), c.ends);
    // The raw bytes must survive even when they have no name: code 255 and level 7 come back
    // unchanged.
    EXPECT_EQ(alert.Code(), c.code);
    const auto wire = alert.ToWire();
    EXPECT_EQ(wire[0], c.level);
    EXPECT_EQ(wire[1], c.code);
  }
  EXPECT_EQ(TScAlert::CloseNotify().ToWire(), (std::array<uint8_t, 2>{1, 0}));
  EXPECT_TRUE(TScAlert::CloseNotify().Is(TScAlertDescription::adCloseNotify));
  EXPECT_FALSE(TScAlert::CloseNotify().IsFatal());
}

// e * 2^Bits, rounded down, from the series 1/k!.
TBigInteger EScaled(int bits) {
  // Each division rounds down and loses less than one unit. The 64 extra low bits absorb the sum
  // of these losses before the final shift drops them.
  const int guard = 64;
  TBigInteger term = TBigInteger::CreateFromInt64(1).ShiftLeft(bits + guard);
  TBigInteger sum = term;
  // Dividing the previous term by k turns 1/(k-1)! into 1/k! without computing a factorial. The
  // loop stops once a term rounds to zero, so more bits mean more terms. For bits = 2 the result
  // is 10, from 4e = 10.87.
  for (int k = 1; !term.IsZero(); ++k) {
    term = term.Divide(TBigInteger::CreateFromInt64(k));
    sum = sum.Add(term);
  }
  return sum.ShiftRight(guard);
}

TEST(SSLTypes, FFDHEPrimesFollowTheirConstruction) {
  // RFC 7919 appendix A: p = 2^b - 2^{b-64} + {[2^{b-130} e] + X} * 2^64 - 1.
  struct Group {
    int bits;
    int64_t x;
  };
  // The order matters: the row index is the argument of GetFFDHEPrime, so 0 is the 2048-bit group
  // and 4 the 8192-bit one.
  const Group groups[] = {
      {2048, 560316}, {3072, 2625351}, {4096, 5736041}, {6144, 15705020}, {8192, 10965728},
  };
  const TBigInteger one = TBigInteger::CreateFromInt64(1);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(groups[i].bits);
    const int b = groups[i].bits;
    const TBigInteger& p = GetFFDHEPrime(i);
    EXPECT_EQ(p.BitCount(), b);
    // Sets the top 64 bits to ones, for b = 2048 bits 1984 to 2047.
    TBigInteger expected = one.ShiftLeft(b).Subtract(one.ShiftLeft(b - 64));
    // X is added before the shift, at the lowest bit of the scaled e. For b = 2048, e * 2^1918
    // takes 1920 bits and the shift makes that 1984, just below the top ones. Subtracting one then
    // turns the 64 low zero bits into ones.
    expected = expected.Add(EScaled(b - 130).AddInt64(groups[i].x).ShiftLeft(64)).Subtract(one);
    EXPECT_EQ(p, expected);
  }
  EXPECT_EQ(GetFFDHEGenerator(), TBigInteger::CreateFromInt64(2));
  // The nearest indexes on either side of the valid range 0 to 4.
  for (int bad : {-1, 5}) {
    try {
      GetFFDHEPrime(bad);
      ADD_FAILURE();
    } catch (const EScError&) {
      // Handlers are tried in order, so this one has to stand before the general Exception to
      // catch an EScError.
      ADD_FAILURE() << "a plain Exception is expected";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                "Internal error in FFDHE_PRIME.\r\nInvalid FFGType: " + std::to_string(bad));
    }
  }
}

}  // namespace
}  // namespace orvelle
