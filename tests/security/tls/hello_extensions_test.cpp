/*
 * Checks how a list of TLS hello extensions is turned into wire bytes and read back, mostly by
 * comparing against hand-written hex. On the way out a test fills a TTLSHelloExtensions, calls
 * WriteTo on a THandshakeMessage and inspects the block; on the way in, ReadBlock wraps raw
 * extensions in a length and a ServerHello header and hands them to ReadFrom. Single extensions
 * are also driven directly through WriteData, which emits a body with no code or length in front.
 * Tests that depend on random bytes or on the time install a fixed source first, so the order in
 * which objects draw from it is part of the expected result. Malformed input is told apart by
 * error code, so the tests fix which check refuses it as well as the refusal.
 */
#include "security/tls/hello_extensions.h"

#include <gtest/gtest.h>

#include "security/crypto/random/random.h"
#include "security/runtime/date_time.h"
#include "security/tls/security_options.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using tls_test::Concat;
using tls_test::ExpectScError;
using tls_test::Hex;
using G = TScKExNamedGroupType;

// The codes of a written block, in order.
std::vector<uint16_t> WrittenCodes(const THandshakeMessage& m, int blockAt) {
  std::vector<uint16_t> codes;
  auto data = m.Data();
  // blockAt is an offset into Data(), which begins with the 4-byte handshake header, so a block
  // that opens the body sits at 4. The 2 added here steps over the block's own length field.
  int at = blockAt + 2;
  while (at < m.BodyEnd()) {
    codes.push_back(static_cast<uint16_t>(data[size_t(at)] << 8 | data[size_t(at) + 1]));
    // An extension is a 2-byte code, a 2-byte length and the body. For 00 17 00 00 the step is 4 +
    // 0; for 00 0b 00 02 01 00 it is 4 + 2.
    at += 4 + (data[size_t(at) + 2] << 8 | data[size_t(at) + 3]);
  }
  return codes;
}

// A received handshake message whose body is Body (type server_hello).
struct Received {
  explicit Received(const TBytes& body) {
    // The handshake length has three bytes and the top one is fixed at 0, so a body must stay
    // below 65536 bytes. The length is taken from the body itself, which means a test can break
    // lengths inside the body but not this one.
    bytes = Concat(
        {TBytes{2, 0, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())},
         body});
  }
  THandshakeMessage Message() const { return THandshakeMessage::CreateReceived(bytes, 0); }
  TBytes bytes;
};

// Reads one extension block (client role, a ServerHello's) made of the
// given extensions.
void ReadBlock(TTLSHelloExtensions& list, const TBytes& extensions) {
  // The block length is computed, so it is right even when the extensions are malformed. A test
  // that needs a wrong block length has to build a Received itself.
  const TBytes block = Concat({TBytes{static_cast<uint8_t>(extensions.size() >> 8),
                                      static_cast<uint8_t>(extensions.size())},
                               extensions});
  Received r(block);
  THandshakeMessage m = r.Message();
  list.ReadFrom(m, false, TExtensionMessage::emServerHello);
}

// Pins the whole ClientHello block byte for byte. Extensions go out in the order they were added,
// with two exceptions: GREASE moves to the front although it is added late, and padding is
// appended by the writer.
TEST(HelloExtensions, DefaultClientHelloBlockGoldenBytes) {
  // GREASE byte 0 (index 1, 0x0A0A), then the X25519 private key of
  // RFC 7748 section 6.1 (Alice).
  TScopedGlobalRandom fixed(std::make_shared<TScFixedRandom>(Concat(
      {TBytes{0}, Hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a")})));

  // The order in which the client builds its list.
  TTLSHelloExtensions list;
  list.Add(std::make_unique<TTLSExtendedMasterSecretExtension>());
  list.Add(std::make_unique<TTLSRenegotiationIndicationExtension>());
  list.FindOrAdd<TTLSSignatureAlgorithmsExtension>()->CreateDefault();
  list.FindOrAdd<TTLSServerNameExtension>()->HostNames = {"example.com"};
  list.FindOrAdd<TTLSEllipticCurvePointFormatsExtension>();
  auto* groups = list.FindOrAdd<TTLSSupportedGroupsExtension>();
  // GREASE indexes count from 1: index 1 is 0x0A0A, so 3 gives the 0x2A2A that leads the group
  // list below.
  groups->GreaseIndex = 3;
  for (G g : {G::kex_x25519, G::kex_secp384r1, G::kex_secp256r1, G::kex_secp521r1, G::kex_sect571r1,
              G::kex_sect571k1, G::kex_sect409r1, G::kex_sect409k1, G::kex_sect283r1,
              G::kex_sect283k1, G::kex_secp256k1}) {
    groups->AddGroup(g);
  }
  for (int i = 0; i < 5; ++i) groups->AddFiniteFieldGroup(i);
  // Has to be created before the key share. It takes the first fixed byte, which leaves exactly
  // the 32 key bytes for AddKeyShare; the other way round, both the GREASE code and the public key
  // would change.
  list.FindOrAdd<TTLSGreaseExtension>();
  auto* shares = list.FindOrAdd<TTLSKeyShareExtension>();
  shares->AddKeyShare(G::kex_x25519);
  // Same index as in supported_groups, because a client may offer shares only for groups it also
  // lists. The GREASE share goes out as 2a2a with a one-byte key.
  shares->GreaseIndex = 3;
  // Given in ascending order but written newest first. TLS 1.3 takes two codes, 0304 and the draft
  // code 7f1c, so four versions fill 5 * 2 = 10 bytes, the 0a in front of the list.
  list.FindOrAdd<TTLSSupportedVersionsExtension>()->Versions = {
      TScSSLProtocol::spTls1, TScSSLProtocol::spTls11, TScSSLProtocol::spTls12,
      TScSSLProtocol::spTls13};

  // A ClientHello prefix of 137 bytes: version, random, a 32-byte session
  // id, 33 suites, one compression method.
  THandshakeMessage m;
  m.StartMessage(THandshakeType::htClientHello);
  // 2 + 32 + (1 + 32) + (2 + 66) + (1 + 1) = 137. The content is irrelevant, but the size counts
  // because padding depends on the length of the whole message.
  m.WriteBytes(TBytes(137, 0x11));
  const int blockAt = m.BodyEnd();
  list.WriteTo(m, false, TScSSLProtocol::spTls12);
  // Comes after WriteTo because the header carries the final body length.
  m.WriteHeader();

  // The extensions before padding take 177 bytes, so the message stands at 4 + 137 + 2 + 177 =
  // 320. Reaching 512 takes 192 more: a 4-byte padding header and 188 zeros (00bc). The block
  // length is then 177 + 192 = 369 (0171).
  const TBytes expected = Concat({
      Hex("0171"),          // block: 369 bytes
      Hex("0a0a 0000"),     // GREASE
      Hex("0017 0000"),     // extended_master_secret
      Hex("ff01 0001 00"),  // renegotiation_info, empty
      Hex("000d 0020 001e"  // signature_algorithms
          "0401 0501 0601 0403 0503 0603 0804 0805 0806 0809 080a 080b 0201 0203 0807"),
      Hex("0000 0010 000e 00 000b"),  // server_name
      TBytes{'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'c', 'o', 'm'},
      Hex("000b 0002 0100"),     // ec_point_formats
      Hex("000a 0024 0022 2a2a"  // supported_groups
          "001d 0018 0017 0019 000e 000d 000c 000b 000a 0009 0016"
          "0100 0101 0102 0103 0104"),
      Hex("0033 002b 0029 2a2a 0001 00 001d 0020"  // key_share
          "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"),
      Hex("002b 000b 0a 0304 7f1c 0303 0302 0301"),  // supported_versions
      Hex("0015 00bc"), TBytes(188, 0),              // padding to 512 bytes
  });
  const auto written = m.Data().subspan(size_t(blockAt), size_t(m.BodyEnd() - blockAt));
  EXPECT_EQ(TBytes(written.begin(), written.end()), expected);
  EXPECT_EQ(m.Message().size(), 512u);
  // The writer kept the padding it added.
  EXPECT_NE(list.Find<TTLSClientHelloPaddingExtension>(), nullptr);
}

// Every kind is read back from its own code into its own class; GREASE
// values and codes of no kind keep their code.
TEST(HelloExtensions, EachCodeMakesItsKind) {
  for (int i = 0; i < kExtensionKindCount; ++i) {
    const auto kind = static_cast<TTLSExtensionKind>(i);
    // These two kinds have no single code of their own to look up, so they are checked separately
    // after the loop.
    if (kind == TTLSExtensionKind::ekUnknown || kind == TTLSExtensionKind::ekGrease) continue;
    SCOPED_TRACE(i);
    const auto extension = CreateExtensionForCode(ExtensionKindCode(kind));
    EXPECT_EQ(extension->GetKind(), kind);
    EXPECT_EQ(extension->GetType(), ExtensionKindCode(kind));
  }
  for (uint16_t code : {uint16_t{0x7A7A}, uint16_t{0x0A0A}}) {
    const auto grease = CreateExtensionForCode(code);
    EXPECT_EQ(grease->GetKind(), TTLSExtensionKind::ekGrease);
    EXPECT_EQ(grease->GetType(), code);
  }
  const auto unknown = CreateExtensionForCode(0x1234);
  EXPECT_EQ(unknown->GetKind(), TTLSExtensionKind::ekUnknown);
  EXPECT_EQ(unknown->GetType(), 0x1234);
}

// pre_shared_key must close a ClientHello because its binders cover everything in front of it.
// Here it is added first and still has to come out last, while GREASE is added last and has to
// come out first.
TEST(HelloExtensions, GreaseFirstPreSharedKeyLast) {
  TScopedGlobalRandom fixed(std::make_shared<TScFixedRandom>(TBytes{5}));
  TTLSHelloExtensions list;
  list.Add(std::make_unique<TTLSPreSharedKeyExtension>());
  list.Add(std::make_unique<TTLSExtendedMasterSecretExtension>());
  list.Add(std::make_unique<TTLSGreaseExtension>());
  THandshakeMessage m;
  list.WriteTo(m, false, TScSSLProtocol::spTls12);
  // The fixed byte 5 gives GREASE index 6, which is 0x5A5A. The block starts at 4 even without
  // StartMessage, since a new message already keeps room for its header.
  EXPECT_EQ(WrittenCodes(m, 4), (std::vector<uint16_t>{0x5A5A, 23, 41}));
}

// Walks the edge at which padding stops. The target is a 512-byte message, that is a 508-byte
// body, and the smallest padding extension written takes 5 bytes: a 4-byte header and one zero.
TEST(HelloExtensions, PaddingAt503And504) {
  struct Case {
    int unknown_length;
    bool with_psk;
    int expected_body;
  };
  // Body before padding: 2 (block length) + 4 + N.
  const Case cases[] = {
      {497, false, 508},                 // body 503: one zero byte of padding
      {498, false, 504},                 // body 504: none
      {100, true, 2 + 4 + 100 + 4 + 4},  // pre_shared_key: never padded
      {600, false, 606},
  };
  // With N = 497 the body is 503, and 5 bytes of padding bring it to 508. With N = 498 it is 504,
  // where only an empty padding extension would fit, so nothing is added. With N = 600 the message
  // is already past 512.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unknown_length);
    TTLSHelloExtensions list;
    auto unknown = std::make_unique<TTLSUnknownExtension>();
    unknown->Code = 0x1234;
    unknown->Data = TBytes(size_t(c.unknown_length), 0xEE);
    list.Add(std::move(unknown));
    if (c.with_psk) list.Add(std::make_unique<TTLSPreSharedKeyExtension>());
    THandshakeMessage m;
    m.StartMessage(THandshakeType::htClientHello);
    list.WriteTo(m, false, TScSSLProtocol::spTls12);
    EXPECT_EQ(m.BodyEnd() - m.BodyStart(), c.expected_body);
    auto* padding = list.Find<TTLSClientHelloPaddingExtension>();
    // Only the first case ends at 508, so this body size also selects the case in which a padding
    // extension must be in the list.
    if (c.expected_body == 508) {
      ASSERT_NE(padding, nullptr);
      EXPECT_EQ(padding->PadLength, 1u);
      EXPECT_EQ(WrittenCodes(m, 4).back(), 21);
    } else {
      EXPECT_EQ(padding, nullptr);
    }
  }
  // The server side never pads, and an empty list writes nothing at all.
  TTLSHelloExtensions list;
  THandshakeMessage m;
  list.WriteTo(m, false, TScSSLProtocol::spTls12);
  // 4 is where an untouched message ends, so not even a block length of zero was written.
  EXPECT_EQ(m.BodyEnd(), 4);
  list.Add(std::make_unique<TTLSExtendedMasterSecretExtension>());
  list.WriteTo(m, true, TScSSLProtocol::spTls12);
  // Header 4, block length 2, one empty extension 4. The same short list written for the client
  // would have been padded.
  EXPECT_EQ(m.BodyEnd(), 4 + 2 + 4);
}

// In TLS 1.3 the server's extensions are split over two messages. One list holds them all, and
// WriteTo picks by the type of the message that was started: supported_versions and cookie for the
// ServerHello, extended_master_secret for EncryptedExtensions.
TEST(HelloExtensions, Tls13ServerMessagesCarryOnlyTheirKinds) {
  TTLSHelloExtensions list;
  list.Add(std::make_unique<TTLSExtendedMasterSecretExtension>());
  list.FindOrAdd<TTLSSupportedVersionsExtension>()->Selected = TScSSLProtocol::spTls13;
  list.FindOrAdd<TTLSCookieExtension>()->Cookie = {1};
  THandshakeMessage m;
  m.StartMessage(THandshakeType::htServerHello);
  list.WriteTo(m, true, TScSSLProtocol::spTls13);
  EXPECT_EQ(WrittenCodes(m, 4), (std::vector<uint16_t>{43, 44}));
  // The body opens with the block length (0-1), the code (2-3) and the extension length (4-5).
  // Index 5 is therefore the low length byte, 2, and the version 0304 sits at 6 and 7. A server
  // writes this single version, not a list.
  EXPECT_EQ(m.Body()[5], 0x02);  // supported_versions: the selected version
  EXPECT_EQ(m.Body()[6], 0x03);
  EXPECT_EQ(m.Body()[7], 0x04);
  // Starting a message again discards the previous content, so the second block is found at 4 as
  // well.
  m.StartMessage(THandshakeType::htEncryptedExtensions);
  list.WriteTo(m, true, TScSSLProtocol::spTls13);
  EXPECT_EQ(WrittenCodes(m, 4), (std::vector<uint16_t>{23}));
}

TEST(HelloExtensions, DuplicateRules) {
  TTLSHelloExtensions list;
  // Two different GREASE codes still count as the same kind. The first one, 0x0A0A, wins and the
  // second is skipped without an error, which leaves GREASE and extended_master_secret.
  ReadBlock(list, Hex("0a0a 0000 3a3a 0000 0017 0000"));
  ASSERT_EQ(list.Count(), 2);  // the second GREASE extension is dropped
  EXPECT_STREQ(list.Items(0)->ClassName(), "TTLSGreaseExtension");
  EXPECT_EQ(list.Items(0)->GetType(), 0x0A0A);

  TTLSHelloExtensions names;
  ExpectScError(
      TScErrorCode::seExtensionClassDuplicated,
      [&] { ReadBlock(names, Hex("0000 0000 0000 0000")); },
      "Extension class is duplicated: TTLSServerNameExtension");
  EXPECT_EQ(names.Count(), 1);  // the failing item is not kept

  // Unknown extensions are told apart by their code.
  TTLSHelloExtensions unknown;
  ReadBlock(unknown, Hex("1234 0001 aa 1235 0000"));
  ASSERT_EQ(unknown.Count(), 2);
  EXPECT_EQ(static_cast<TTLSUnknownExtension*>(unknown.Items(0))->Data, TBytes{0xAA});
  // ReadFrom adds to what the list already holds and does not clear it, so 0x1234 clashes with the
  // one from the read before.
  ExpectScError(TScErrorCode::seExtensionClassDuplicated,
                [&] { ReadBlock(unknown, Hex("1234 0000")); });

  // Adding by hand follows the same rules.
  EXPECT_EQ(list.Add(std::make_unique<TTLSGreaseExtension>()), nullptr);
  // Add has two outcomes for a duplicate: GREASE is dropped and null is returned, so a caller
  // cannot use the result unchecked, while any other repeated kind, as here, throws.
  ExpectScError(TScErrorCode::seExtensionClassDuplicated,
                [&] { list.Add(std::make_unique<TTLSExtendedMasterSecretExtension>()); });
  // signature_algorithms and signature_algorithms_cert are different kinds.
  list.Add(std::make_unique<TTLSSignatureAlgorithmsExtension>());
  list.Add(std::make_unique<TTLSSignatureAlgorithmsCertExtension>());
  EXPECT_STREQ(list.Find<TTLSSignatureAlgorithmsExtension>()->ClassName(),
               "TTLSSignatureAlgorithmsExtension");
}

TEST(HelloExtensions, SupportedVersions) {
  TTLSHelloExtensions list;
  ReadBlock(list, Hex("002b 0002 7f1c"));
  EXPECT_EQ(list.Find<TTLSSupportedVersionsExtension>()->Selected, TScSSLProtocol::spTls13);
  // A server may select nothing but TLS 1.3 through this extension, so a well-formed 0303 is
  // refused just like the bodies of three, one and zero bytes.
  for (const char* bad : {"002b 0002 0303", "002b 0003 030400", "002b 0001 03", "002b 0000"}) {
    SCOPED_TRACE(bad);
    TTLSHelloExtensions l;
    ExpectScError(
        TScErrorCode::seWrongExtensionData, [&] { ReadBlock(l, Hex(bad)); },
        "Wrong extension data");
  }
  // Without TLS 1.3 in the set no draft code is added: the list is one version, two bytes long.
  TTLSSupportedVersionsExtension only12;
  only12.Versions = {TScSSLProtocol::spTls12};
  THandshakeMessage m;
  only12.WriteData(m);
  EXPECT_EQ(TBytes(m.Body().begin(), m.Body().end()), Hex("02 0303"));
}

// The accepted range is 64 to 16385, both ends included, and it holds for SetLimit as well as for
// received values. 16385 is 2^14 + 1, a full TLS 1.3 plaintext with its content type byte.
TEST(HelloExtensions, RecordSizeLimit) {
  TTLSRecordSizeLimitExtension e;
  EXPECT_EQ(e.Limit(), 16384);
  for (int ok : {64, 16385}) {
    e.SetLimit(ok);
    EXPECT_EQ(e.Limit(), ok);
  }
  for (int bad : {63, 16386, 0, -1}) {
    ExpectScError(TScErrorCode::seWrongExtensionData, [&] { e.SetLimit(bad); });
  }
  TTLSHelloExtensions list;
  ReadBlock(list, Hex("001c 0002 0040"));
  EXPECT_EQ(list.Find<TTLSRecordSizeLimitExtension>()->Limit(), 64);
  // 0x003f is 63 and 0x4002 is 16386, one step outside each end; the last body is one byte where
  // two are needed.
  for (const char* bad : {"001c 0002 003f", "001c 0002 4002", "001c 0001 40"}) {
    SCOPED_TRACE(bad);
    TTLSHelloExtensions l;
    EXPECT_THROW(ReadBlock(l, Hex(bad)), EScError);
  }
}

TEST(HelloExtensions, BodiesOfTheSimpleKinds) {
  TTLSHelloExtensions list;
  // All kinds go into a single block, so a reader that consumed too much or too little would also
  // upset the extensions behind it.
  ReadBlock(list, Hex("0001 0001 03"                      // max_fragment_length 2048
                      "0000 0000"                         // server_name acknowledged
                      "0010 0005 0003 02 6832"            // ALPN "h2"
                      "000b 0004 03 00 01 02"             // point formats
                      "002d 0003 02 00 01"                // psk modes
                      "002a 0004 00001000"                // early data
                      "002c 0004 0002 abcd"               // cookie
                      "0005 0000"                         // status_request acknowledged
                      "0012 0003 010203"                  // SCT list, skipped
                      "0023 0002 beef"                    // session ticket
                      "000d 0008 0006 0403 9999 0807"));  // schemes, one unknown
  EXPECT_EQ(list.Find<TTLSMaxFragmentLengthExtension>()->FragmentSize(), 2048);
  EXPECT_TRUE(list.Find<TTLSServerNameExtension>()->HostNames.empty());
  EXPECT_EQ(list.Find<TTLSApplicationLayerProtocolNegotiationExtension>()->ProtocolNames,
            std::vector<std::string>{"h2"});
  // The sets keep one bit per wire value: formats 0, 1 and 2 give 1 + 2 + 4 = 7, and modes 0 and 1
  // give 3.
  EXPECT_EQ(list.Find<TTLSEllipticCurvePointFormatsExtension>()->Formats.bits(), 7u);
  EXPECT_EQ(list.Find<TTLSPskKeyExchangeModesExtension>()->Modes.bits(), 3u);
  EXPECT_EQ(list.Find<TTLSEarlyDataExtension>()->MaxEarlyData, 0x1000u);
  EXPECT_EQ(list.Find<TTLSCookieExtension>()->Cookie, Hex("abcd"));
  EXPECT_EQ(list.Find<TTLSSessionTicketExtension>()->Ticket, Hex("beef"));
  auto* schemes = list.Find<TTLSSignatureAlgorithmsExtension>();
  // Three schemes were sent; the unknown 9999 is skipped, not refused, so 0807 moves up to index 1
  // and index 2 is out of range.
  ASSERT_EQ(schemes->Count, 2);
  EXPECT_EQ(schemes->GetScheme(1), TScSSLSignatureScheme::ssEd25519);
  try {
    schemes->GetScheme(2);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (2)");
  }

  const char* bad[] = {
      "0001 0001 05",            // max_fragment_length code 5
      "0000 0005 0003 01 0000",  // a name type other than host_name
      "0017 0001 00",            // extended_master_secret with a body
      "0031 0001 00",            // post_handshake_auth with a body
      "002a 0002 0000",          // early data of two bytes
      "0a0a 0002 0000",          // GREASE of two bytes
      "000d 0003 0001 04",       // odd scheme list
  };
  // A fresh list for each body, so that an error can come from the body and not from a duplicate.
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    TTLSHelloExtensions l;
    ExpectScError(TScErrorCode::seWrongExtensionData, [&] { ReadBlock(l, Hex(b)); });
  }

  // Writers of the kinds whose bodies the client fills.
  THandshakeMessage m;
  TTLSMaxFragmentLengthExtension mfl;
  // Value counts from 0 while the wire code counts from 1, so 3 is written as 04.
  mfl.Value = 3;
  mfl.WriteData(m);
  TTLSPskKeyExchangeModesExtension modes;
  // The writers append to the same message, and the expected hex is their bodies in a row. With
  // its default set this one writes both modes, 02 00 01; with psk_dhe_ke alone it writes 01 01.
  modes.WriteData(m);
  modes.Modes = {TScPskKeyExchangeMode::psk_dhe_ke};
  modes.WriteData(m);
  TTLSCertificateStatusRequestExtension status;
  status.WriteData(m);
  TTLSApplicationLayerProtocolNegotiationExtension alpn;
  alpn.ProtocolNames = {"h2", "http/1.1"};
  alpn.WriteData(m);
  TTLSEarlyDataExtension early;
  // With no limit set the body is empty, so this call leaves no trace in the expected bytes. Once
  // MaxEarlyData is 7 the four bytes 00000007 appear.
  early.WriteData(m);
  early.MaxEarlyData = 7;
  early.WriteData(m);
  EXPECT_EQ(TBytes(m.Body().begin(), m.Body().end()),
            Hex("04 020001 0101 0100000000 000c 026832 08687474702f312e31 00000007"));
  // Would become wire code 5. On writing that is a bad argument of the caller, hence a different
  // error code from the one for a received 05.
  mfl.Value = 4;
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { mfl.WriteData(m); });
}

TEST(HelloExtensions, ServerNameLeavesOutIPLiterals) {
  struct Case {
    const char* host;
    bool literal;
  };
  // Brackets around an IPv6 address are accepted. The near misses fail on their form: 1.2.3 has
  // three parts, 999 exceeds a byte and g is no hex digit.
  const Case cases[] = {
      {"127.0.0.1", true},  {"::1", true},          {"[2001:db8::1]", true},
      {"fe80::1", true},    {"example.com", false}, {"1.2.3", false},
      {"999.1.1.1", false}, {"localhost", false},   {"2001:db8::g", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsIPAddressLiteral(c.host), c.literal) << c.host;
  }
  TTLSHelloExtensions list;
  list.Add(std::make_unique<TTLSExtendedMasterSecretExtension>());
  list.FindOrAdd<TTLSServerNameExtension>()->HostNames = {"192.0.2.1"};
  THandshakeMessage m;
  m.StartMessage(THandshakeType::htClientHello);
  list.WriteTo(m, false, TScSSLProtocol::spTls12);
  // With a literal as its sole name, server_name is left out entirely and not sent with an empty
  // list. The 21 is padding, which this very short hello needs.
  EXPECT_EQ(WrittenCodes(m, 4), (std::vector<uint16_t>{23, 21}));
  // An extension left out was not sent: an answer to it is not allowed. With
  // a DNS name beside the literal it goes out, and the answer is.
  TTLSServerNameExtension answer;
  // The extension object is still in the list here, so looking it up is not enough: placement has
  // to depend on whether it would really be written.
  EXPECT_EQ(ExtensionPlacement(answer, TExtensionMessage::emLegacyServerHello, &list),
            TExtensionPlacement::epNotOffered);
  EXPECT_EQ(ExtensionPlacement(answer, TExtensionMessage::emEncryptedExtensions, &list),
            TExtensionPlacement::epNotOffered);
  list.Find<TTLSServerNameExtension>()->HostNames.push_back("host.example");
  EXPECT_EQ(ExtensionPlacement(answer, TExtensionMessage::emLegacyServerHello, &list),
            TExtensionPlacement::epAllowed);

  // A mixed list keeps only the DNS name.
  TTLSServerNameExtension mixed;
  mixed.HostNames = {"::1", "host.example"};
  THandshakeMessage n;
  // The name list is 1 type byte, 2 length bytes and 12 characters, so its length is 15 (000f);
  // the literal adds nothing to it.
  mixed.WriteData(n);
  EXPECT_EQ(TBytes(n.Body().begin(), n.Body().end()),
            Concat({Hex("000f 00 000c"),
                    TBytes{'h', 'o', 's', 't', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e'}}));
}

// The checks build on the state kept in own: the first handshake sets SecureRenegotiation, then
// the verify data is stored, then Renegotiating changes what CheckReceived expects. Their order
// matters.
TEST(HelloExtensions, RenegotiationIndication) {
  TTLSRenegotiationIndicationExtension own;
  TTLSHelloExtensions received;
  ReadBlock(received, Hex("ff01 0001 00"));
  // On a first handshake the peer must send empty info. Accepting it is what marks the connection
  // as capable of secure renegotiation.
  own.CheckReceived(*received.Find<TTLSRenegotiationIndicationExtension>());
  EXPECT_TRUE(own.SecureRenegotiation);

  TTLSRenegotiationIndicationExtension fresh;
  TTLSHelloExtensions bad;
  // Received data is split in the middle, the first half for the client and the second for the
  // server: aa and bb. Data of any kind is wrong on a first handshake, so the check then fails.
  ReadBlock(bad, Hex("ff01 0003 02 aabb"));
  EXPECT_EQ(bad.Find<TTLSRenegotiationIndicationExtension>()->ReceivedClientData, Hex("aa"));
  ExpectScError(TScErrorCode::seInvalidMessage,
                [&] { fresh.CheckReceived(*bad.Find<TTLSRenegotiationIndicationExtension>()); });

  // Renegotiating: both verify data must come back.
  own.StoreClientVerifyData(Hex("010203"));
  own.StoreServerVerifyData(Hex("040506"));
  own.Renegotiating = true;
  THandshakeMessage m;
  // A client sends its own verify data alone; the answer must hold the client's followed by the
  // server's, 3 + 3 = 6 bytes.
  own.WriteData(m);
  EXPECT_EQ(TBytes(m.Body().begin(), m.Body().end()), Hex("03 010203"));
  TTLSHelloExtensions good;
  ReadBlock(good, Hex("ff01 0007 06 010203 040506"));
  own.CheckReceived(*good.Find<TTLSRenegotiationIndicationExtension>());
  TTLSHelloExtensions wrong;
  // Right length but a wrong last byte, which gives its own error code. The empty info further
  // down fails as an invalid message instead.
  ReadBlock(wrong, Hex("ff01 0007 06 010203 040507"));
  ExpectScError(
      TScErrorCode::seInvalidRenegotiationInfo,
      [&] { own.CheckReceived(*wrong.Find<TTLSRenegotiationIndicationExtension>()); },
      "Invalid renegotiation info");
  ExpectScError(TScErrorCode::seInvalidMessage,
                [&] { own.CheckReceived(*received.Find<TTLSRenegotiationIndicationExtension>()); });
  // The same bytes passed a moment ago, so the refusal comes from the flag alone.
  own.SecureRenegotiation = false;
  ExpectScError(TScErrorCode::seRenegotiationDenied,
                [&] { own.CheckReceived(*good.Find<TTLSRenegotiationIndicationExtension>()); });
}

TEST(HelloExtensions, SupportedGroupsList) {
  TTLSSupportedGroupsExtension groups;
  groups.AddGroup(G::kex_x25519);
  // Finite-field groups are addressed by an index from 0 to 4, from ffDHE2048 to ffDHE8192; 5 is
  // refused.
  groups.AddFiniteFieldGroup(4);
  EXPECT_EQ(groups.GetGroup(1), G::kex_ffDHE8192);
  ExpectScError(
      TScErrorCode::seDuplicateKExNamedGroup, [&] { groups.AddGroup(G::kex_x25519); },
      "KEx named group is duplicated");
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { groups.AddFiniteFieldGroup(5); });
  EXPECT_THROW(groups.GetGroup(2), Exception);

  TTLSHelloExtensions list;
  // GREASE, unknown (x448), a repeat and five known groups.
  ReadBlock(list, Hex("000a 000e 000c 1a1a 001e 001d 001d 0017 0100"));
  auto* read = list.Find<TTLSSupportedGroupsExtension>();
  // 1a1a and 001e are skipped and the second 001d is dropped, which leaves 001d, 0017 and 0100 in
  // wire order. A repeat in received data is tolerated, whereas AddGroup throws on one.
  ASSERT_EQ(read->Count, 3);
  EXPECT_EQ(read->GetGroup(0), G::kex_x25519);
  EXPECT_EQ(read->GetGroup(1), G::kex_secp256r1);
  EXPECT_EQ(read->GetGroup(2), G::kex_ffDHE2048);
}

// Carries the server's share through real message bytes and checks that both sides derive the same
// secret, for curve groups and for a finite-field group.
TEST(HelloExtensions, KeyShareAgreesThroughTheWire) {
  for (G group : {G::kex_x25519, G::kex_secp256r1, G::kex_secp384r1, G::kex_ffDHE2048}) {
    SCOPED_TRACE(static_cast<int>(group));
    TTLSKeyShareExtension client;
    client.AddKeyShare(group);
    TTLSKeyShareExtension server;
    // In this role WriteData emits one bare share, without the list length that a client puts in
    // front of its shares. The reader of a ServerHello expects that form.
    server.ServerRole = true;
    server.AddKeyShare(group);

    // A block of the one extension, as a server hello carries it.
    THandshakeMessage m;
    m.StartMessage(THandshakeType::htServerHello);
    // Both lengths are unknown until the share is written, so their places are reserved and
    // patched afterwards. The 2 subtracted there keeps a length field from counting itself.
    const int blockAt = m.Reserve(2);
    m.WriteWord(51);
    const int lengthAt = m.Reserve(2);
    server.WriteData(m);
    m.PatchWord(static_cast<uint16_t>(m.BodyEnd() - lengthAt - 2), lengthAt);
    m.PatchWord(static_cast<uint16_t>(m.BodyEnd() - blockAt - 2), blockAt);
    m.WriteHeader();
    const TBytes wire(m.Message().begin(), m.Message().end());
    THandshakeMessage in = THandshakeMessage::CreateReceived(wire, 0);
    TTLSHelloExtensions received;
    received.ReadFrom(in, false, TExtensionMessage::emServerHello);
    auto* peer = received.Find<TTLSKeyShareExtension>();
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(peer->Count(), 1);
    EXPECT_EQ(peer->GetGroup(0), group);

    if (IsFiniteFieldGroup(group)) {
      // Index 0 is the prime of ffDHE2048, the one finite-field group in the loop. Adding another
      // group there would need its own index here.
      const TBigInteger& p = GetFFDHEPrime(0);
      EXPECT_EQ(peer->GetPublicValue(0), server.GetPublicValue(0));
      // The private exponent is kept much shorter than the 2048-bit prime, which makes the
      // exponentiations cheaper.
      EXPECT_EQ(server.GetPrivateValue(0).BitCount() <= 1024, true);
      // Each side raises the other's public value to its own private value, so both results are
      // g^(xy) mod p.
      const TBigInteger a = peer->GetPublicValue(0).ModPow(client.GetPrivateValue(0), p);
      const TBigInteger b = client.GetPublicValue(0).ModPow(server.GetPrivateValue(0), p);
      EXPECT_EQ(a, b);
    } else {
      const auto clientPublic =
          DecodeKeySharePoint(client.GetKey(0)->Curve(), client.GetKey(0)->EncodedPublicKey());
      EXPECT_EQ(client.GetKey(0)->ComputeSharedSecret(*peer->GetPeerPoint(0)),
                server.GetKey(0)->ComputeSharedSecret(*clientPublic));
    }
  }
}

TEST(HelloExtensions, KeyShareRefusesBadShares) {
  const TBigInteger& p = GetFFDHEPrime(0);
  // Builds an ffdhe2048 share as a server sends it. The extension length is the key length plus 4,
  // for the group and the key length field, so 256 gives 260 (0104).
  auto ffShare = [&](const TBigInteger& y, int length) {
    return Concat(
        {Hex("0033"),
         TBytes{static_cast<uint8_t>((length + 4) >> 8), static_cast<uint8_t>(length + 4)},
         Hex("0100"), TBytes{static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)},
         y.GetBytesPadded(length)});
  };
  struct Case {
    const char* name;
    TBytes block;
    TScErrorCode code;
  };
  // A finite-field Y must fill exactly 256 bytes and lie between 2 and p - 2, since 0, 1 and p - 1
  // force a predictable secret. An unknown group is an error here, unlike in supported_groups, and
  // P-256 points must be uncompressed and on the curve.
  const Case cases[] = {
      {"ffdhe2048 with 255 bytes", ffShare(TBigInteger::CreateFromInt64(5), 255),
       TScErrorCode::seWrongExtensionData},
      {"Y = 1", ffShare(TBigInteger::CreateFromInt64(1), 256), TScErrorCode::seWrongExtensionData},
      {"Y = 0", ffShare(TBigInteger::CreateFromInt64(0), 256), TScErrorCode::seWrongExtensionData},
      {"Y = p - 1", ffShare(p.AddInt64(-1), 256), TScErrorCode::seWrongExtensionData},
      {"Y = p", ffShare(p, 256), TScErrorCode::seWrongExtensionData},
      {"unknown group", Hex("0033 0006 001e 0002 0000"), TScErrorCode::seInvalidEllipticCurveName},
      {"length past the body", Hex("0033 0006 001d 0020 0000"), TScErrorCode::seWrongExtensionData},
      {"x25519 all zero", Concat({Hex("0033 0024 001d 0020"), TBytes(32, 0)}),
       TScErrorCode::seWrongECPointFormat},
      {"x25519 short", Concat({Hex("0033 0023 001d 001f"), TBytes(31, 1)}),
       TScErrorCode::seWrongECPointFormat},
      {"P-256 infinity", Hex("0033 0005 0017 0001 00"), TScErrorCode::seWrongECPointFormat},
      {"P-256 off the curve", Concat({Hex("0033 0045 0017 0041 04"), TBytes(64, 1)}),
       TScErrorCode::seWrongECPointFormat},
      {"P-256 compressed", Concat({Hex("0033 0025 0017 0021 02"), TBytes(32, 1)}),
       TScErrorCode::seWrongECPointFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTLSHelloExtensions list;
    ExpectScError(c.code, [&] { ReadBlock(list, c.block); });
    EXPECT_EQ(list.Count(), 0);
  }
  // The edges that are accepted: Y = 2 and Y = p - 2.
  for (const TBigInteger& y : {TBigInteger::CreateFromInt64(2), p.AddInt64(-2)}) {
    TTLSHelloExtensions list;
    ReadBlock(list, ffShare(y, 256));
    EXPECT_EQ(list.Find<TTLSKeyShareExtension>()->GetPublicValue(0), y);
  }
  // A HelloRetryRequest names only the group.
  TTLSHelloExtensions hrr;
  ReadBlock(hrr, Hex("0033 0002 0017"));
  EXPECT_EQ(hrr.Find<TTLSKeyShareExtension>()->GetGroup(0), G::kex_secp256r1);
  // No key came with the group, so the peer point is null and callers must test for it before
  // computing a secret.
  EXPECT_EQ(hrr.Find<TTLSKeyShareExtension>()->GetPeerPoint(0), nullptr);

  TTLSKeyShareExtension shares;
  shares.AddKeyShare(G::kex_x25519);
  ExpectScError(TScErrorCode::seDuplicateKExNamedGroup, [&] { shares.AddKeyShare(G::kex_x25519); });
  EXPECT_THROW(shares.GetKey(1), Exception);
  // Turns the output into the HelloRetryRequest form: the group alone, although a complete key
  // pair is held.
  shares.RetryForm = true;
  THandshakeMessage m;
  shares.WriteData(m);
  EXPECT_EQ(TBytes(m.Body().begin(), m.Body().end()), Hex("001d"));
  shares.ClearShares();
  EXPECT_EQ(shares.Count(), 0);
}

TEST(HelloExtensions, X25519SecretFromALowOrderPointIsRefused) {
  auto key = TKeyShareKey::Generate(TScECName::x25519);
  // u = 1 has order 4 on Curve25519: every clamped scalar maps it to 0.
  TBytes one(32, 0);
  // X25519 coordinates are little-endian, so setting the first byte makes u = 1.
  one[0] = 1;
  auto point = DecodeKeySharePoint(TScECName::x25519, one);
  // Decoding accepted this point, as it is not the all-zero encoding. The refusal has to come from
  // ComputeSharedSecret, which rejects an all-zero result.
  ExpectScError(TScErrorCode::seWrongECPointFormat, [&] { key->ComputeSharedSecret(*point); });
}

TEST(HelloExtensions, PreSharedKeyIdentitiesAndBinders) {
  ScopedClock clock(std::make_shared<ManualClock>(
      std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'100))));

  TTLSPreSharedKeyExtension psk;
  auto ticket = std::make_unique<TScNewSessionTicketExt>();
  ticket->ReceivedTime = 1'700'000'000;
  ticket->Lifetime = 7200;
  // Chosen close to 2^32 so that adding the age overflows; the sum is meant to wrap modulo 2^32.
  ticket->AgeAdd = 0xFFFFFFF0;
  ticket->Ticket = Hex("a1a2a3");
  psk.AddIdentity(std::move(ticket));
  THandshakeMessage m;
  // One identity takes 2 + 3 + 4 = 9 bytes. A binder can be computed only over the hello in front
  // of it, so WriteData puts out a 32-byte slot of zeros with its lengths, 0021 and 20.
  psk.WriteData(m);
  // age 100 s: 100000 ms + 0xFFFFFFF0 wraps to 99984 (0x18690).
  EXPECT_EQ(TBytes(m.Body().begin(), m.Body().end()),
            Concat({Hex("0009 0003 a1a2a3 00018690"), Hex("0021 20"), TBytes(32, 0)}));

  // The ticket is 100 seconds old on the manual clock, so a lifetime of 99 has just run out and
  // writing it throws.
  psk.GetIdentity(0)->Lifetime = 99;
  THandshakeMessage n;
  ExpectScError(
      TScErrorCode::seSesionTicketTimeExpired, [&] { psk.WriteData(n); },
      "Sesion ticket time expired");

  TTLSHelloExtensions list;
  // A ServerHello carries no identities, just the two-byte index of the chosen one.
  ReadBlock(list, Hex("0029 0002 0000"));
  EXPECT_EQ(list.Find<TTLSPreSharedKeyExtension>()->SelectedIdentity, 0);
}

TEST(HelloExtensions, ReadFromBoundsEveryLength) {
  struct Case {
    const char* name;
    TBytes body;
  };
  const Case cases[] = {
      {"block past the message", Hex("0010 0017 0000")},
      {"extension past the block", Hex("0004 0017 0001")},
      {"inner vector past the extension", Hex("0009 0000 0005 0003 00 0010")},
      {"half a header", Hex("0002 0017")},
  };
  // The bodies go into Received directly, because ReadBlock would supply a correct block length.
  // The claims are 16 bytes with 4 present, 1 byte with 0 left, a 16-byte name with none left, and
  // a header cut after its code.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Received r(c.body);
    THandshakeMessage m = r.Message();
    TTLSHelloExtensions list;
    ExpectScError(TScErrorCode::seInvalidMessage,
                  [&] { list.ReadFrom(m, false, TExtensionMessage::emServerHello); });
  }
  // Nothing after the suites: no extensions.
  Received empty(TBytes{});
  THandshakeMessage m = empty.Message();
  TTLSHelloExtensions list;
  list.ReadFrom(m, false, TExtensionMessage::emServerHello);
  EXPECT_EQ(list.Count(), 0);

  // An extension that reads less than its body: the body does not parse,
  // whichever extension it is.
  for (const char* longer :
       {"0001 0002 0199 0017 0000", "ff01 0002 00 99", "000b 0003 01 00 00", "0029 0003 0000 00"}) {
    // In the first case the reader takes 01 and leaves 99 behind. Carrying on from there would
    // read the next extension out of step, so leftover bytes are an error.
    SCOPED_TRACE(longer);
    TTLSHelloExtensions l;
    ExpectScError(TScErrorCode::seInvalidMessage, [&] { ReadBlock(l, Hex(longer)); });
  }
  // What a status_request holds after its first five bytes is not read.
  ReadBlock(list, Hex("0005 0006 01 000002 0099"));
  // The sixth body byte, 99, is skipped over and not treated as a leftover.
  EXPECT_EQ(list.Count(), 1);

  // At most kMaxExtensions extensions in a block.
  auto unknowns = [](int n) {
    TBytes b;
    // Codes 0x4000 upwards differ from one another, so the limit on the count is hit and not the
    // duplicate rule. The index has to fit in one byte, which caps n at 256.
    for (int i = 0; i < n; ++i) {
      b.push_back(0x40);
      b.push_back(static_cast<uint8_t>(i));
      b.push_back(0);
      b.push_back(0);
    }
    return b;
  };
  TTLSHelloExtensions many;
  ReadBlock(many, unknowns(TTLSHelloExtensions::kMaxExtensions));
  EXPECT_EQ(many.Count(), TTLSHelloExtensions::kMaxExtensions);
  TTLSHelloExtensions tooMany;
  ExpectScError(TScErrorCode::seInvalidMessage,
                [&] { ReadBlock(tooMany, unknowns(TTLSHelloExtensions::kMaxExtensions + 1)); });
}

TEST(HelloExtensions, ListOperationsAndCopies) {
  TScopedGlobalRandom fixed(std::make_shared<TScFixedRandom>(TBytes(64, 0x42)));
  TTLSHelloExtensions list;
  auto* names = list.FindOrAdd<TTLSServerNameExtension>();
  names->HostNames = {"a.example"};
  // A second call hands back the existing object, so the names set through the first pointer are
  // kept.
  EXPECT_EQ(list.FindOrAdd<TTLSServerNameExtension>(), names);
  list.FindOrAdd<TTLSKeyShareExtension>()->AddKeyShare(G::kex_x25519);
  list.FindOrAdd<TTLSPreSharedKeyExtension>()->AddIdentity(std::make_unique<TScNewSessionTicket>());

  TTLSHelloExtensions copy;
  copy.Add(std::make_unique<TTLSCookieExtension>());
  // Assign replaces the content: the cookie added before is gone and the three entries are new
  // objects. Key pairs are carried over and not generated again, which the equal public keys show.
  copy.Assign(list);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_NE(copy.Find<TTLSServerNameExtension>(), names);
  EXPECT_EQ(copy.Find<TTLSServerNameExtension>()->HostNames, names->HostNames);
  EXPECT_EQ(copy.Find<TTLSKeyShareExtension>()->GetKey(0)->EncodedPublicKey(),
            list.Find<TTLSKeyShareExtension>()->GetKey(0)->EncodedPublicKey());
  EXPECT_EQ(copy.Find<TTLSPreSharedKeyExtension>()->IdentityCount(), 1);
  EXPECT_EQ(copy.Find<TTLSCookieExtension>(), nullptr);

  list.Remove<TTLSServerNameExtension>();
  EXPECT_EQ(list.Find<TTLSServerNameExtension>(), nullptr);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_THROW(list.Items(2), Exception);

  TTLSServerNameExtension sni;
  try {
    // Assigning between different kinds throws, and the message names both classes, source first.
    sni.Assign(*copy.Find<TTLSKeyShareExtension>());
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TTLSKeyShareExtension to a TTLSServerNameExtension");
  }

  // A ticket with extensions copies them into the new owner's list.
  TScSSLSessionInfo session;
  auto ticket = std::make_unique<TScNewSessionTicketExt>();
  ticket->Lifetime = 5;
  ticket->Extensions.FindOrAdd<TTLSEarlyDataExtension>()->MaxEarlyData = 16384;
  session.NewSessionTickets.Add(std::move(ticket));
  TScSSLSessionInfo other;
  other.Assign(session);
  // The cast checks that the copy kept the derived ticket class. A copy made through the base type
  // would lose Lifetime and the nested Extensions list.
  auto* copied = dynamic_cast<TScNewSessionTicketExt*>(other.NewSessionTickets.Items(0));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Lifetime, 5u);
  EXPECT_EQ(copied->Extensions.Find<TTLSEarlyDataExtension>()->MaxEarlyData, 16384u);
}

TEST(SecurityOptions, DefaultsAndCopy) {
  TScSecurityOptions o;
  EXPECT_TRUE(o.CipherSuites.empty());
  EXPECT_EQ(o.MinDHEKeyLength, 1024);
  EXPECT_EQ(o.TicketLifetime, 600);
  EXPECT_TRUE(o.Protocols.empty());
  EXPECT_TRUE(o.AllowedGroups.contains(G::kex_x25519));
  EXPECT_TRUE(o.AllowedGroups.contains(G::kex_sect283r1));
  EXPECT_TRUE(o.AllowedGroups.contains(G::kex_ffDHE8192));
  // The default set is a selection, not every group the enum can name: these two have to be
  // enabled explicitly.
  EXPECT_FALSE(o.AllowedGroups.contains(G::kex_secp224r1));
  EXPECT_FALSE(o.AllowedGroups.contains(G::kex_sect233k1));

  TTLSHelloExtensions clientList;
  o.CipherSuites = {TScSSLCipherAlgorithm::caAES_128_GCM_SHA256};
  o.ClientExtensions = &clientList;
  o.ExpectedHostName = "h";
  TScSecurityOptions copy;
  copy.Assign(o);
  EXPECT_EQ(copy.CipherSuites, o.CipherSuites);
  // Copying options shares the extension list, so a change made through one copy is seen by the
  // other, and the list has to stay alive while either uses it.
  EXPECT_EQ(copy.ClientExtensions, &clientList);  // by reference
  EXPECT_EQ(copy.ExpectedHostName, "h");
}

}  // namespace
}  // namespace orvelle
