/*
 * Drives TRecordLayer with whole and partial records, and checks the bytes it emits, what it
 * delivers and how it refuses bad input. A Side joins one layer to a fake handshake layer, an
 * input buffer and a sink: a writer's SendRecord fills its pipe, DrainPipe takes the wire bytes
 * out, and Feed gives them to a reader, whose payloads end up in the fake or the sink. Matching
 * keys must be installed on both sides before protected traffic, and the two sequence numbers must
 * advance together, so the order of sends and feeds matters. RFC 8448 vectors and hand-sealed
 * records give an independent reference, so a mistake made alike in writing and reading still
 * shows.
 */
#include "security/tls/record_layer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "security/crypto/cipher/aes.h"
#include "security/crypto/hash/sha1.h"
#include "support/record_test_util.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;
using A = TScSSLCipherAlgorithm;
using P = TScSSLProtocol;
using CT = TScContentType;

// One side of a connection: a record layer over the fake handshake layer.
struct Side {
  // The protocol is set on the fake, not on the layer, after the factory has built it; tests that
  // never install keys still get their record version from here.
  explicit Side(P protocol) : layer(options, FakeFactory()) { Fake(layer).Protocol = protocol; }
  FakeHandshakeLayer& fake() { return Fake(layer); }

  // Must stay declared before layer: members are built in declaration order, and the layer's
  // constructor is handed this object.
  TScSecurityOptions options;
  TRecordLayer layer;
  // Keeps unconsumed bytes between Feed calls, which is what lets a test deliver one record in
  // several pieces.
  TRecordMessage incoming;
  CollectingSink sink;
};

// Feeds bytes to a side and processes them.
TRecordResult Feed(Side& side, const TBytes& bytes, int* neededOut = nullptr) {
  // Bytes are added behind whatever an earlier call left, so a Side that has been given a bad or
  // incomplete record still carries that state into its next Feed.
  side.incoming.Append(bytes);
  int needed = 0;
  const TRecordResult result = side.layer.ProcessData(side.incoming, &side.sink, needed);
  if (neededOut != nullptr) *neededOut = needed;
  return result;
}

// Covers one direction only: writer to reader. The reader gets no write cipher, so an alert it
// sends back leaves as plaintext and can be compared byte for byte. Each side needs its own
// SuiteKeys because the cipher and MAC are moved into the layer; the equal seed makes the two sets
// match.
void InstallPair(Side& writer, Side& reader, A suite, uint8_t seed = 1) {
  SuiteKeys w = MakeKeys(suite, seed);
  SuiteKeys r = MakeKeys(suite, seed);
  writer.layer.SetWriteCipher(std::move(w.Cipher), w.IV, std::move(w.MAC));
  reader.layer.SetReadCipher(std::move(r.Cipher), r.IV, std::move(r.MAC));
}

// Values wrap modulo 256, so Counting(3, 254) gives 254, 255, 0. The varying bytes make a shifted
// or swapped fragment visible where a constant fill would not.
TBytes Counting(size_t n, uint8_t start = 0) {
  TBytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i);
  return b;
}

// Runs f, which has to raise the given error code, and then requires exactly one alert from that
// call. Alerts are cleared first so that earlier ones on the same Side do not count.
template <class F>
void ExpectAlert(Side& side, TScAlertDescription alert, TScErrorCode code, F&& f) {
  side.fake().Alerts.clear();
  ExpectScError(code, f);
  ASSERT_EQ(side.fake().Alerts.size(), 1u);
  EXPECT_EQ(side.fake().Alerts[0], alert);
}

// --- RFC 8448 section 3 ------------------------------------------------------

struct Tls13Keys {
  const char* key;
  const char* iv;
};
// Traffic keys and IVs of RFC 8448 section 3 (AES-128-GCM).
const Tls13Keys kClientHandshake = {"dbfaa693d1762c5b666af5d950258d01", "5bd3c71b836e0b76bb73265f"};
const Tls13Keys kClientApplication = {"17422dda596ed5d9acd890e3c63f5051",
                                      "5b78923dee08579033e523d9"};
const Tls13Keys kServerApplication = {"9f02283b6c9c07efc26bb9f2ac92e356",
                                      "cf782b88dd83549aadf1e984"};

// The MAC key is empty because AES-GCM authenticates by itself; for the same reason InstallTls13
// passes nullptr as the MAC.
SuiteKeys Tls13(const Tls13Keys& k) {
  return MakeKeys(A::caAES_128_GCM_SHA256, Hex(k.key), Hex(k.iv), {});
}

// Calls Tls13 twice, since each layer takes ownership of its cipher. It can be called again on the
// same pair to change keys, as happens between handshake and application traffic.
void InstallTls13(Side& writer, Side& reader, const Tls13Keys& k) {
  SuiteKeys w = Tls13(k);
  SuiteKeys r = Tls13(k);
  writer.layer.SetWriteCipher(std::move(w.Cipher), w.IV, nullptr);
  reader.layer.SetReadCipher(std::move(r.Cipher), r.IV, nullptr);
}

// Checks the sending side against the published ciphertext and the receiving side by feeding it
// those same bytes. The Finished message is 36 bytes, and with one type byte and a 16-byte tag the
// record body is 53, the 0x35 in its header.
TEST(RecordLayer, Rfc8448ClientRecords) {
  Side client(P::spTls13);
  Side server(P::spTls13);
  client.fake().Active = server.fake().Active = true;

  // The client's Finished, under the client handshake traffic key.
  InstallTls13(client, server, kClientHandshake);
  const TBytes finished =
      Hex("14000020a8ec436d677634ae525ac1fcebe11a039ec17694fac6e98527b642f2edd5ce61");
  client.layer.SendRecord(finished, CT::ctHandshake);
  const TBytes finishedRecord =
      Hex("170303003575ec4dc238cce60b298044a71e219c56cc77b0517fe9b93c7a4bfc44d87f38f80338ac98fc4"
          "6deb384bd1caeacab6867d726c40546");
  const TBytes sent = DrainPipe(client.layer);
  EXPECT_EQ(sent, finishedRecord);
  EXPECT_EQ(Feed(server, sent), TRecordResult::rrProcessed);
  ASSERT_EQ(server.fake().Handshake.size(), 1u);
  EXPECT_EQ(server.fake().Handshake[0], finished);

  // Application data and close_notify under the client application key.
  client.fake().Active = server.fake().Active = false;
  // Application data is refused while the handshake is active, so both flags are cleared before it
  // is sent. The new keys also restart the sequence at 0: the handshake record already read does
  // not count, and the two records below bring ReadSequence to 2.
  InstallTls13(client, server, kClientApplication);
  client.layer.SendRecord(Counting(50), CT::ctApplicationData);
  client.layer.SendRecord(Hex("0100"), CT::ctAlert);
  const TBytes expected = Hex(
      "1703030043a23f7054b62c94d0affafe8228ba55cbefacea42f914aa66bcab3f2b9819a8a5b46b395bd54a9a20"
      "441e2b62974e1f5a6292a2977014bd1e3deae63aeebb21694915e4"
      "1703030013c9872760655666b74d7ff1153efd6db6d0b0e3");
  // Both records are drained as one stream, so the single Feed has to go on past the application
  // data to reach the alert. Their bodies are 50 + 1 + 16 = 67 (0x43) and 2 + 1 + 16 = 19 (0x13)
  // bytes.
  const TBytes stream = DrainPipe(client.layer);
  EXPECT_EQ(stream, expected);
  EXPECT_EQ(Feed(server, stream), TRecordResult::rrCloseNotify);  // close_notify
  EXPECT_EQ(server.sink.Data, Counting(50));
  ASSERT_EQ(server.fake().ReceivedAlerts.size(), 1u);
  EXPECT_EQ(server.fake().ReceivedAlerts[0], Hex("0100"));
  EXPECT_EQ(server.layer.ReadSequence(), 2u);
}

TEST(RecordLayer, Rfc8448ServerRecords) {
  Side server(P::spTls13);
  Side client(P::spTls13);
  // The nonce is the IV combined with the sequence number, so the expected bytes below match only
  // if exactly one record has been sent under these keys before them. The client has to read that
  // record too, or its own sequence would lag by one and the tags would fail.
  InstallTls13(server, client, kServerApplication);
  // Sequence 0 carried the NewSessionTicket; any record takes its place.
  server.layer.SendRecord(Hex("0400000500000000"), CT::ctHandshake);
  EXPECT_EQ(Feed(client, DrainPipe(server.layer)), TRecordResult::rrProcessed);

  server.layer.SendRecord(Counting(50), CT::ctApplicationData);
  server.layer.SendRecord(Hex("0100"), CT::ctAlert);
  const TBytes expected = Hex(
      "17030300432e937e11ef4ac740e538ad36005fc4a46932fc3225d05f82aa1b36e30efaf97d90e6dffc602dcb50"
      "1a59a8fcc49c4bf2e5f0a21c0047c2abf332540dd032e167c2955d"
      "1703030013b58fd67166ebf599d24720cfbe7efa7a8864a9");
  const TBytes stream = DrainPipe(server.layer);
  EXPECT_EQ(stream, expected);
  EXPECT_EQ(Feed(client, stream), TRecordResult::rrCloseNotify);
  EXPECT_EQ(client.sink.Data, Counting(50));
}

// --- record sizes ------------------------------------------------------------

TEST(RecordLayer, FragmentsOf16384) {
  Side writer(P::spTls12);
  Side reader(P::spTls12);
  // TLS 1.2 GCM puts an 8-byte explicit nonce before the ciphertext and a 16-byte tag after it,
  // hence the 8 + plain + 16 checked for each record.
  InstallPair(writer, reader, A::caECDHE_RSA_AES_128_GCM_SHA256);
  const TBytes data = Counting(40000, 3);
  writer.layer.SendRecord(data, CT::ctApplicationData);
  const auto records = SplitRecords(DrainPipe(writer.layer));
  ASSERT_EQ(records.size(), 3u);
  // 40000 bytes fill two records of 16384 and leave 40000 - 32768 = 7232 for the last.
  const size_t plain[] = {16384, 16384, 7232};
  uint64_t previousNonce = 0;
  for (size_t i = 0; i < 3; ++i) {
    const TBytes& r = records[i];
    EXPECT_EQ(r[0], 23);
    EXPECT_EQ(r.size() - 5, 8 + plain[i] + 16);
    uint64_t nonce = 0;
    // Reads the explicit nonce, bytes 5 to 12 of the record, as a big-endian number. Repeating a
    // GCM nonce under one key breaks its protection, so each record has to use a new one.
    for (int b = 0; b < 8; ++b) nonce = nonce << 8 | r[size_t(5 + b)];
    if (i > 0) {
      EXPECT_EQ(nonce, previousNonce + 1);  // explicit nonces count up
    }
    previousNonce = nonce;
    Feed(reader, r);
  }
  EXPECT_EQ(reader.sink.Data, data);
  // The sink gets one write per record; fragments are not joined before delivery.
  EXPECT_EQ(reader.sink.Writes, 3);

  // Zero bytes still make one (empty) record.
  writer.layer.SendRecord(nullptr, 0, CT::ctApplicationData);
  const auto empty = SplitRecords(DrainPipe(writer.layer));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].size(), 5u + 8 + 16);
  EXPECT_EQ(Feed(reader, empty[0]), TRecordResult::rrProcessed);
  // The empty record also reaches the sink, as a fourth write of zero bytes.
  EXPECT_EQ(reader.sink.Writes, 4);
  EXPECT_EQ(writer.layer.RecordInfo().PlainLength, 0);
}

// Fragmenting applies without a cipher as well. The header lengths are 0x4000 = 16384 for a full
// record and 0x1c40 = 7232 for the last, and the version bytes 0301 stand for TLS 1.0.
TEST(RecordLayer, PlaintextRecordsBeforeKeys) {
  Side writer(P::spTls1);
  writer.layer.SendRecord(Counting(40000), CT::ctHandshake);
  const auto records = SplitRecords(DrainPipe(writer.layer));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(TBytes(records[0].begin(), records[0].begin() + 5), Hex("1603014000"));
  EXPECT_EQ(TBytes(records[2].begin(), records[2].begin() + 5), Hex("1603011c40"));
  EXPECT_EQ(writer.layer.WriteSequence(), 0u);  // no keys: no sequence
}

// Under TLS 1.3 the outer type is 0x17 (application data) even for a handshake message. The real
// type is encrypted behind the content, so the reader has to dispatch on the decrypted byte;
// arrival in Handshake and not in the sink shows that it does.
TEST(RecordLayer, Tls13FragmentAndOuterType) {
  Side writer(P::spTls13);
  Side reader(P::spTls13);
  InstallPair(writer, reader, A::caCHACHA20_POLY1305_SHA256);
  writer.layer.SendRecord(Counting(100), CT::ctHandshake);
  const TBytes r = DrainPipe(writer.layer);
  EXPECT_EQ(TBytes(r.begin(), r.begin() + 5), Hex("1703030075"));  // 100 + 1 + 16
  Feed(reader, r);
  ASSERT_EQ(reader.fake().Handshake.size(), 1u);
  EXPECT_EQ(reader.fake().Handshake[0], Counting(100));
}

// Takes a written CBC record apart with a separate AES and HMAC, so the layout is checked without
// relying on the layer's own reading code.
TEST(RecordLayer, CbcRecordLayout) {
  Side writer(P::spTls12);
  const TBytes key = Counting(16, 0x40);
  const TBytes macKey = Counting(20, 0x80);
  SuiteKeys w = MakeKeys(A::caECDHE_RSA_AES_128_CBC_SHA, key, TBytes(16, 0), macKey);
  writer.layer.SetWriteCipher(std::move(w.Cipher), w.IV, std::move(w.MAC));
  const TBytes data = Counting(100, 9);
  writer.layer.SendRecord(data, CT::ctApplicationData);
  const TBytes r = DrainPipe(writer.layer);
  ASSERT_EQ(r.size(), 5u + 144);  // IV 16 + 100 + MAC 20 + 7 padding + 1
  EXPECT_EQ(TBytes(r.begin(), r.begin() + 5), Hex("1703030090"));

  // Decrypt with a plain AES-CBC under the record's IV.
  TCipher_Rijndael aes;
  aes.SetMode(TCipherMode::cmCBC);
  aes.SetKey(key);
  // From TLS 1.1 on, each CBC record carries its own IV in clear as the first 16 body bytes, so
  // decryption starts from the record and not from the IV given at installation.
  aes.SetIV(TBytes(r.begin() + 5, r.begin() + 21));
  TBytes body(r.begin() + 21, r.end());
  aes.DecryptInPlace(body.data(), body.size());
  EXPECT_EQ(TBytes(body.begin(), body.begin() + 100), data);
  THMAC mac(THash_SHA1::Class(), macKey);
  // The MAC covers the 8-byte sequence (zero for the first record), type, version and the
  // plaintext length 0x64 = 100, followed by the data. It uses the length before MAC and padding
  // are added, not the 0x90 from the wire header.
  const TBytes macInput = Concat({TBytes(8, 0), Hex("1703030064"), data});
  EXPECT_EQ(TBytes(body.begin() + 100, body.begin() + 120), mac.ComputeHash(macInput));
  // Data and MAC take 120 bytes and the next block boundary is 128, so 8 bytes follow: seven of
  // padding and the length byte, which all hold 7.
  EXPECT_EQ(TBytes(body.begin() + 120, body.end()), TBytes(8, 7));
}

// --- limits ------------------------------------------------------------------

TEST(RecordLayer, OversizedHeadersAreRefusedBeforeTheBody) {
  // Only the 5 header bytes are fed, so a refusal has to come from the length field alone, before
  // a body of that size is waited for. The pairs sit on each side of the limit: 2048 bytes of
  // expansion before keys, 1024 with TLS 1.2 keys and 256 with TLS 1.3 keys.
  struct Case {
    const char* name;
    P protocol;
    bool keys;
    int length;
    bool refused;
  };
  const Case cases[] = {
      {"no keys, 16384 + 2048", P::spTls12, false, 18432, false},
      {"no keys, one more", P::spTls12, false, 18433, true},
      {"TLS 1.2 keys, 16384 + 1024", P::spTls12, true, 17408, false},
      {"TLS 1.2 keys, 17409", P::spTls12, true, 17409, true},
      {"TLS 1.3 keys, 16384 + 256", P::spTls13, true, 16640, false},
      {"TLS 1.3 keys, one more", P::spTls13, true, 16641, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Side writer(c.protocol);
    Side reader(c.protocol);
    if (c.keys) {
      InstallPair(
          writer, reader,
          c.protocol == P::spTls13 ? A::caAES_128_GCM_SHA256 : A::caECDHE_RSA_AES_128_GCM_SHA256);
    }
    const TBytes header = {23, 3, 3, static_cast<uint8_t>(c.length >> 8),
                           static_cast<uint8_t>(c.length)};
    if (c.refused) {
      ExpectAlert(reader, TScAlertDescription::adRecordOverflow,
                  TScErrorCode::seInvalidMessageLength, [&] { Feed(reader, header); });
    } else {
      int needed = 0;
      EXPECT_EQ(Feed(reader, header, &needed), TRecordResult::rrNothingToDeliver);
      // An accepted length is reported back whole, since none of the body has arrived yet.
      EXPECT_EQ(needed, c.length);
    }
  }
}

// Follows the needed count as input trickles in: first the rest of the header, then the body
// length, then what is left of the body. A caller can use it to decide how much to read next.
TEST(RecordLayer, PartialInputReportsWhatIsMissing) {
  Side writer(P::spTls12);
  Side reader(P::spTls12);
  InstallPair(writer, reader, A::caECDHE_RSA_AES_256_CBC_SHA384);
  writer.layer.SendRecord(Counting(3000), CT::ctApplicationData);
  writer.layer.SendRecord(Counting(10, 1), CT::ctApplicationData);
  const TBytes stream = DrainPipe(writer.layer);
  int needed = -1;
  EXPECT_EQ(Feed(reader, TBytes(stream.begin(), stream.begin() + 3), &needed),
            TRecordResult::rrNothingToDeliver);
  // Three of the five header bytes have arrived; the record length is not known yet, so just the
  // two missing ones are asked for.
  EXPECT_EQ(needed, 2);
  EXPECT_EQ(Feed(reader, TBytes(stream.begin() + 3, stream.begin() + 5), &needed),
            TRecordResult::rrNothingToDeliver);
  const int first = stream[3] << 8 | stream[4];
  // With the header complete, the count becomes the big-endian length in bytes 3 and 4. Here that
  // is IV 16 + data 3000 + MAC 48 + padding 8 = 3072.
  EXPECT_EQ(needed, first);
  // Byte by byte for a while, then the rest.
  for (int i = 0; i < 40; ++i) Feed(reader, TBytes{stream[size_t(5 + i)]}, &needed);
  EXPECT_EQ(needed, first - 40);
  // The rest of the first record and the entire second one arrive together, and one call has to
  // process both.
  EXPECT_EQ(Feed(reader, TBytes(stream.begin() + 45, stream.end()), &needed),
            TRecordResult::rrProcessed);
  EXPECT_LE(needed, 0);
  EXPECT_EQ(reader.sink.Data, Concat({Counting(3000), Counting(10, 1)}));
  EXPECT_EQ(reader.incoming.RecordStart, 0);  // compacted: nothing left
  EXPECT_EQ(reader.incoming.Filled, 0);
}

// --- every record cipher -----------------------------------------------------

TEST(RecordLayer, RoundTripsForEveryRecordCipher) {
  struct Case {
    A suite;
    P protocol;
  };
  const Case cases[] = {
      {A::caRSA_RC4_128_MD5, P::spTls1},
      {A::caRSA_RC4_128_SHA, P::spTls1},
      {A::caRSA_DES_56_CBC_SHA, P::spTls1},
      {A::caRSA_3DES_168_CBC_SHA, P::spTls1},
      {A::caRSA_AES_128_CBC_SHA, P::spTls1},
      {A::caRSA_DES_56_CBC_SHA, P::spTls11},
      {A::caECDHE_RSA_AES_256_CBC_SHA, P::spTls11},
      {A::caRSA_3DES_168_CBC_SHA, P::spTls12},
      {A::caRSA_AES_128_CBC_SHA256, P::spTls12},
      {A::caECDHE_ECDSA_AES_256_CBC_SHA384, P::spTls12},
      {A::caRSA_AES_128_GCM_SHA256, P::spTls12},
      {A::caRSA_AES_256_GCM_SHA384, P::spTls12},
      {A::caECDHE_RSA_CHACHA20_POLY1305_SHA256, P::spTls12},
      {A::caAES_128_GCM_SHA256, P::spTls13},
      {A::caAES_256_GCM_SHA384, P::spTls13},
      {A::caCHACHA20_POLY1305_SHA256, P::spTls13},
  };
  // The sizes cover an empty record, both sides of a 16-byte block boundary, the largest single
  // fragment, and 20000 bytes, which have to be split.
  const size_t sizes[] = {0, 1, 15, 16, 100, 16384, 20000};
  for (const auto& c : cases) {
    SCOPED_TRACE(TCipherSuites::CipherAlgorithmToName(c.suite) + " v" +
                 std::to_string(static_cast<int>(c.protocol)));
    Side writer(c.protocol);
    Side reader(c.protocol);
    InstallPair(writer, reader, c.suite, 0x31);
    TBytes expected;
    for (size_t n : sizes) {
      // The low byte of the size is the start value, so neighbouring payloads such as 15 and 16
      // begin differently and a swap would show in the joined output.
      const TBytes data = Counting(n, static_cast<uint8_t>(n));
      writer.layer.SendRecord(data, CT::ctApplicationData);
      expected.insert(expected.end(), data.begin(), data.end());
    }
    // A handshake record at the end shows that the other content type shares the same cipher state
    // and sequence as the application data before it.
    writer.layer.SendRecord(Hex("01"), CT::ctHandshake);
    const TBytes stream = DrainPipe(writer.layer);
    EXPECT_EQ(Feed(reader, stream), TRecordResult::rrProcessed);
    EXPECT_EQ(reader.sink.Data, expected);
    ASSERT_EQ(reader.fake().Handshake.size(), 1u);
    EXPECT_EQ(reader.fake().Handshake[0], Hex("01"));
    // Equal counters mean that the reader used up one sequence number for every one the writer
    // spent, empty records included.
    EXPECT_EQ(reader.layer.ReadSequence(), writer.layer.WriteSequence());
    // A record replayed out of order no longer authenticates.
    const auto records = SplitRecords(stream);
    if (CipherSuiteInfo(c.suite).Mode != TCipherMode::cmECB) {
      // records[1] was sealed early in the stream, while the reader has since moved on to a later
      // sequence number. As that number enters the nonce or the MAC, the same bytes no longer
      // verify.
      EXPECT_THROW(Feed(reader, records[1]), Exception);
    }
  }
}

// --- hostile records ---------------------------------------------------------

// A TLS 1.2 AES-128-CBC-SHA1 record built by hand: Plain, then a MAC (or
// the given bytes), then the given padding, encrypted under IV.
TBytes CraftCbc(const TBytes& key, const TBytes& macKey, const TBytes& plain, const TBytes* mac,
                const TBytes& padding, uint64_t sequence = 0) {
  // Padding is appended exactly as given and includes the length byte. The caller has to choose it
  // so that plaintext, 20-byte MAC and padding fill whole 16-byte blocks, as in 11 + 20 + 1 = 32.
  TBytes inner = plain;
  if (mac != nullptr) {
    inner.insert(inner.end(), mac->begin(), mac->end());
  } else {
    THMAC hmac(THash_SHA1::Class(), macKey);
    TBytes seq(8);
    // Writes the sequence number big-endian, most significant byte first, as the MAC input
    // requires.
    for (int i = 0; i < 8; ++i) seq[size_t(i)] = static_cast<uint8_t>(sequence >> (56 - 8 * i));
    const TBytes input = Concat({seq,
                                 TBytes{23, 3, 3, static_cast<uint8_t>(plain.size() >> 8),
                                        static_cast<uint8_t>(plain.size())},
                                 plain});
    const TBytes m = hmac.ComputeHash(input);
    inner.insert(inner.end(), m.begin(), m.end());
  }
  inner.insert(inner.end(), padding.begin(), padding.end());
  TCipher_Rijndael aes;
  aes.SetMode(TCipherMode::cmCBC);
  aes.SetKey(key);
  const TBytes iv = Counting(16, 0xA0);
  aes.SetIV(iv);
  if (!inner.empty()) aes.EncryptInPlace(inner.data(), inner.size());
  // The header length counts the IV as well as the encrypted part, so 32 encrypted bytes give 48
  // (0x30).
  const size_t f = iv.size() + inner.size();
  return Concat(
      {TBytes{23, 3, 3, static_cast<uint8_t>(f >> 8), static_cast<uint8_t>(f)}, iv, inner});
}

// Whatever is wrong with the record, the peer sees the same bad_record_mac alert, so the answer
// does not tell it whether padding, MAC or length failed. The error code, which stays local, still
// separates bad lengths from corrupt content. An error code of 0 marks a record that has to be
// accepted.
TEST(RecordLayer, HostileCbcRecordsAllEndInBadRecordMac) {
  const TBytes key = Counting(16, 0x10);
  const TBytes macKey = Counting(20, 0x20);
  const TBytes wrongMac(20, 0x55);
  struct Case {
    const char* name;
    TBytes record;
    TScErrorCode code;
  };
  TBytes notBlockSized = CraftCbc(key, macKey, Counting(11), nullptr, TBytes{0});
  // Adds one byte and raises the header length with it, from 48 to 49. Without the second step the
  // record would still be complete at 48 bytes and the extra byte would count as the start of the
  // next one.
  notBlockSized.push_back(0);
  notBlockSized[4] = static_cast<uint8_t>(notBlockSized[4] + 1);
  // The last byte of the padding tells how many padding bytes precede it. In 03020303 it asks for
  // three bytes of value 3 and one is 2. 0xFF claims 255 in a 32-byte body. 04040404 claims five
  // bytes in total, leaving 32 - 5 - 20 = 7 bytes of plaintext, while the MAC was made over 8 and
  // sits one byte further on.
  const Case cases[] = {
      {"well formed", CraftCbc(key, macKey, Counting(11), nullptr, TBytes{0}), TScErrorCode(0)},
      {"padding 15", CraftCbc(key, macKey, Counting(12), nullptr, TBytes(16, 15)), TScErrorCode(0)},
      {"one padding byte wrong", CraftCbc(key, macKey, Counting(8), nullptr, Hex("03020303")),
       TScErrorCode::seCorruptMessage},
      {"MAC wrong", CraftCbc(key, macKey, Counting(11), &wrongMac, TBytes{0}),
       TScErrorCode::seCorruptMessage},
      {"padding length past the record",
       CraftCbc(key, macKey, TBytes{}, &wrongMac, TBytes(12, 0xFF)),
       TScErrorCode::seCorruptMessage},
      {"MAC of a shorter plaintext, padding claims more",
       CraftCbc(key, macKey, Counting(8), nullptr, Hex("04040404")),
       TScErrorCode::seCorruptMessage},
      {"only the IV", Hex("1703030010 a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"),
       TScErrorCode::seInvalidMessageLength},
      {"IV and one block: no room for MAC and padding", Concat({Hex("1703030020"), Counting(32)}),
       TScErrorCode::seCorruptMessage},
      {"not a whole number of blocks", notBlockSized, TScErrorCode::seInvalidMessageLength},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Side reader(P::spTls12);
    SuiteKeys r = MakeKeys(A::caECDHE_RSA_AES_128_CBC_SHA, key, TBytes(16, 0), macKey);
    // Only the read direction gets a cipher, so the alert drained below is plaintext.
    reader.layer.SetReadCipher(std::move(r.Cipher), r.IV, std::move(r.MAC));
    if (c.code == TScErrorCode(0)) {
      try {
        EXPECT_EQ(Feed(reader, c.record), TRecordResult::rrProcessed);
      } catch (const Exception& e) {
        ADD_FAILURE() << e.what();
      }
      continue;
    }
    ExpectAlert(reader, TScAlertDescription::adBadRecordMac, c.code,
                [&] { Feed(reader, c.record); });
    // The alert went out as a record: 21, fatal, bad_record_mac.
    EXPECT_EQ(DrainPipe(reader.layer), Hex("1503030002 0214"));
  }
}

// These records carry a valid tag, so they pass decryption and fail on what is inside. The real
// type is the last non-zero byte: 01 14 0000 is content 01, type 0x14 and two bytes of padding,
// while twenty zeros contain no type at all.
TEST(RecordLayer, HostileTls13Records) {
  struct Case {
    const char* name;
    TBytes inner;  // content, type, padding (encrypted as given)
    TScErrorCode code;
  };
  const Case cases[] = {
      {"all zero", TBytes(20, 0), TScErrorCode::seCorruptMessage},
      {"empty", TBytes{}, TScErrorCode::seCorruptMessage},
      {"change_cipher_spec inside", Hex("01 14 0000"), TScErrorCode::seCorruptMessage},
      {"unknown type inside", Hex("01 63"), TScErrorCode::seUnknownMessageType},
      {"heartbeat inside", Hex("01 18"), TScErrorCode::seUnknownMessageType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Side reader(P::spTls13);
    SuiteKeys r = Tls13(kClientApplication);
    reader.layer.SetReadCipher(std::move(r.Cipher), r.IV, nullptr);
    // Sealed by hand with the same key and the sequence-0 nonce.
    SuiteKeys w = Tls13(kClientApplication);
    TBytes inner = c.inner;
    // The length includes the 16-byte tag and has to be final before sealing, because the header
    // is authenticated as associated data.
    const size_t f = inner.size() + 16;
    const TBytes header = {23, 3, 3, static_cast<uint8_t>(f >> 8), static_cast<uint8_t>(f)};
    // For sequence 0 the nonce equals the IV, so it can be used unchanged. A second record under
    // the same keys would need another nonce.
    w.Cipher->SetIV(Hex(kClientApplication.iv));
    w.Cipher->SetAuthData(header);
    if (!inner.empty()) w.Cipher->EncryptInPlace(inner.data(), inner.size());
    // The cipher is run even with nothing to encrypt, so the tag covers the header alone. The
    // record body is then exactly 16 bytes: long enough to verify, yet without a type byte.
    if (inner.empty()) w.Cipher->EncryptInPlace(nullptr, 0);
    const TBytes tag = w.Cipher->GetTag();
    // A type the layer does not know is answered with unexpected_message. A missing type, or
    // change_cipher_spec in encrypted form, gets the same alert as a failed tag.
    const TScAlertDescription alert = c.code == TScErrorCode::seUnknownMessageType
                                          ? TScAlertDescription::adUnexpectedMessage
                                          : TScAlertDescription::adBadRecordMac;
    ExpectAlert(reader, alert, c.code, [&] { Feed(reader, Concat({header, inner, tag})); });
  }

  // Shorter than a tag.
  Side reader(P::spTls13);
  SuiteKeys r = Tls13(kClientApplication);
  reader.layer.SetReadCipher(std::move(r.Cipher), r.IV, nullptr);
  ExpectAlert(reader, TScAlertDescription::adBadRecordMac, TScErrorCode::seInvalidMessageLength,
              [&] {
                // The body is 15 bytes, one less than a tag, so the length check refuses it before
                // anything is decrypted.
                Feed(reader, Concat({Hex("170303000f"), TBytes(15, 1)}));
              });
}

// A failed tag surfaces as the cipher's plain Exception and not as an EScError with a code, so
// ExpectAlert does not fit here; the message text and the outgoing alert are compared directly.
TEST(RecordLayer, FailedTagKeepsItsTextAndSendsBadRecordMac) {
  for (A suite : {A::caAES_128_GCM_SHA256, A::caECDHE_RSA_AES_128_GCM_SHA256,
                  A::caECDHE_RSA_CHACHA20_POLY1305_SHA256}) {
    const P protocol = suite == A::caAES_128_GCM_SHA256 ? P::spTls13 : P::spTls12;
    Side writer(protocol);
    Side reader(protocol);
    InstallPair(writer, reader, suite);
    writer.layer.SendRecord(Counting(64), CT::ctApplicationData);
    TBytes record = DrainPipe(writer.layer);
    // The tag is the last 16 bytes, so position size - 20 falls in the ciphertext just before it.
    record[record.size() - 20] ^= 0x01;  // a ciphertext bit
    try {
      Feed(reader, record);
      ADD_FAILURE() << "accepted";
    } catch (const EScError&) {
      // Handlers are tried in order, so an EScError is ruled out before the general branch
      // compares the text.
      ADD_FAILURE() << "the cipher's own exception is expected";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Encrypted data is corrupt");
    }
    // Nothing may reach the sink from a record whose tag did not verify.
    EXPECT_TRUE(reader.sink.Data.empty());
    EXPECT_EQ(DrainPipe(reader.layer), Hex("1503030002 0214"));
  }
}

// The minimum body depends on the suite. TLS 1.2 GCM needs 8 bytes of nonce and 16 of tag, so 23
// (0x17) is one short; ChaCha20-Poly1305 sends no nonce, so its minimum is 16 and 15 (0x0f) is one
// short.
TEST(RecordLayer, ShortAeadRecords) {
  Side writer(P::spTls12);
  Side reader(P::spTls12);
  InstallPair(writer, reader, A::caECDHE_RSA_AES_128_GCM_SHA256);
  ExpectAlert(reader, TScAlertDescription::adBadRecordMac, TScErrorCode::seInvalidMessageLength,
              [&] {
                Feed(reader, Concat({Hex("1703030017"), TBytes(23, 0)}));
              });
  Side chachaWriter(P::spTls12);
  Side chacha(P::spTls12);
  InstallPair(chachaWriter, chacha, A::caECDHE_RSA_CHACHA20_POLY1305_SHA256);
  ExpectAlert(chacha, TScAlertDescription::adBadRecordMac, TScErrorCode::seInvalidMessageLength,
              [&] {
                Feed(chacha, Concat({Hex("170303000f"), TBytes(15, 0)}));
              });
}

// --- dispatch ----------------------------------------------------------------

TEST(RecordLayer, ZeroLengthRecordsAreDispatched) {
  // Three records arrive in a single buffer. An empty one still has to reach its handler and be
  // consumed; if it were taken for missing input, the records behind it would never be processed.
  Side reader(P::spTls12);
  int needed = -1;
  // Handshake, application data, then a real record: none stalls the next.
  EXPECT_EQ(Feed(reader, Hex("1603030000 1703030000 1603030002 0e00"), &needed),
            TRecordResult::rrProcessed);
  EXPECT_EQ(needed, 0);
  ASSERT_EQ(reader.fake().Handshake.size(), 2u);
  EXPECT_TRUE(reader.fake().Handshake[0].empty());
  EXPECT_EQ(reader.fake().Handshake[1], Hex("0e00"));
  EXPECT_EQ(reader.sink.Writes, 1);
  EXPECT_TRUE(reader.sink.Data.empty());
  EXPECT_EQ(reader.incoming.Filled, 0);
}

// Without keys, records are plaintext, so the header type alone selects the handler. Application
// data is refused while the handshake is active, and types 0x18 (heartbeat) and 0x63 are refused
// as unknown.
TEST(RecordLayer, DispatchRules) {
  Side reader(P::spTls12);
  reader.fake().Active = true;
  ExpectAlert(reader, TScAlertDescription::adUnexpectedMessage,
              TScErrorCode::seErrorHandshakeProcedure, [&] { Feed(reader, Hex("1703030001 41")); });
  try {
    Side again(P::spTls12);
    again.fake().Active = true;
    Feed(again, Hex("1703030001 41"));
  } catch (const EScError& e) {
    EXPECT_STREQ(e.what(),
                 "The handshake procedure was not completed successfully before application data "
                 "was received");
  }

  for (const char* bad : {"1803030001 01", "6303030001 01"}) {
    Side s(P::spTls12);
    ExpectAlert(s, TScAlertDescription::adUnexpectedMessage, TScErrorCode::seUnknownMessageType,
                [&] { Feed(s, Hex(bad)); });
  }

  // change_cipher_spec gives 2; close_notify gives 3 and stops there.
  Side s(P::spTls12);
  EXPECT_EQ(Feed(s, Hex("1403030001 01")), TRecordResult::rrNothingToDeliver);
  EXPECT_EQ(s.fake().ChangeCipherSpecs.size(), 1u);
  EXPECT_EQ(Feed(s, Hex("1503030002 0100 1603030001 14")), TRecordResult::rrCloseNotify);
  EXPECT_TRUE(s.fake().Handshake.empty());
  // Processing stops at close_notify, so the handshake record behind it, 5 header bytes and 1 of
  // content, stays unread in the buffer.
  EXPECT_EQ(s.incoming.Filled - s.incoming.RecordStart, 6);  // left for later
}

// Keys are installed on both sides, yet change_cipher_spec travels in clear and uses no sequence
// number. If either side counted it, the next encrypted record would be opened with the wrong
// nonce.
TEST(RecordLayer, Tls13ChangeCipherSpecStaysPlainDuringTheHandshake) {
  Side writer(P::spTls13);
  Side reader(P::spTls13);
  writer.fake().Active = reader.fake().Active = true;
  InstallTls13(writer, reader, kClientHandshake);
  writer.layer.SendRecord(Hex("01"), CT::ctChangeCipherSpec);
  const TBytes ccs = DrainPipe(writer.layer);
  EXPECT_EQ(ccs, Hex("1403030001 01"));
  EXPECT_EQ(writer.layer.WriteSequence(), 0u);
  EXPECT_EQ(Feed(reader, ccs), TRecordResult::rrNothingToDeliver);
  EXPECT_EQ(reader.fake().ChangeCipherSpecs.size(), 1u);
  EXPECT_EQ(reader.layer.ReadSequence(), 0u);
}

// --- keys and state ----------------------------------------------------------

TEST(RecordLayer, InstallingKeys) {
  // A null cipher is refused as a caller's error, without an alert to the peer, unlike the wrong
  // IV lengths tried next.
  Side s(P::spTls12);
  ExpectScError(TScErrorCode::seInvalidInputArgs,
                [&] { s.layer.SetWriteCipher(nullptr, TBytes{}, nullptr); });
  EXPECT_TRUE(s.fake().Alerts.empty());
  // TLS 1.2 GCM has a 4-byte fixed IV part and a 12-byte full nonce; 3 falls below the first and
  // 13 exceeds the second.
  for (size_t bad : {3u, 13u}) {
    SuiteKeys k = MakeKeys(A::caECDHE_RSA_AES_128_GCM_SHA256, 1);
    ExpectAlert(s, TScAlertDescription::adDecodeError, TScErrorCode::seInvalidInputArgs,
                [&] { s.layer.SetWriteCipher(std::move(k.Cipher), TBytes(bad, 1), nullptr); });
  }
  // The refused write ciphers have left the wider limit from before the keys in force; the
  // accepted read cipher below replaces it.
  EXPECT_EQ(s.layer.MaxExpansion(), TRecordLayer::kExpansionBeforeKeys);
  SuiteKeys k = MakeKeys(A::caECDHE_RSA_AES_128_CBC_SHA, 1);
  s.layer.SetReadCipher(std::move(k.Cipher), k.IV, std::move(k.MAC));
  EXPECT_EQ(s.layer.MaxExpansion(), TRecordLayer::kExpansion);

  // Compression required: the limit grows, and the first non-empty record
  // fails in the compressor.
  Side z(P::spTls12);
  z.fake().Compression = TScCompression::csRequired;
  SuiteKeys zk = MakeKeys(A::caECDHE_RSA_AES_128_CBC_SHA, 1);
  z.layer.SetWriteCipher(std::move(zk.Cipher), zk.IV, std::move(zk.MAC));
  SuiteKeys zr = MakeKeys(A::caECDHE_RSA_AES_128_CBC_SHA, 1);
  z.layer.SetReadCipher(std::move(zr.Cipher), zr.IV, std::move(zr.MAC));
  EXPECT_EQ(z.layer.MaxExpansion(), TRecordLayer::kExpansionCompressed);
  z.layer.SendRecord(nullptr, 0, CT::ctApplicationData);
  try {
    z.layer.SendRecord(Hex("01"), CT::ctApplicationData);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Operation is not implemented");
  }
}

// Reset runs the factory again, so the handshake layer is a new object and a reference to the
// previous one must not be used afterwards. The cipher and sequence number are dropped too, which
// the plaintext record at the end confirms.
TEST(RecordLayer, ResetReturnsToTheCreatedState) {
  int made = 0;
  TScSecurityOptions options;
  TRecordLayer layer(options, [&](TRecordLayer& l, TScSecurityOptions&) {
    ++made;
    return std::make_unique<FakeHandshakeLayer>(l);
  });
  EXPECT_EQ(made, 1);
  SuiteKeys k = MakeKeys(A::caECDHE_RSA_AES_128_GCM_SHA256, 1);
  layer.SetWriteCipher(std::move(k.Cipher), k.IV, nullptr);
  layer.SendRecord(Hex("01"), CT::ctApplicationData);
  EXPECT_EQ(layer.WriteSequence(), 1u);
  // Takes the encrypted record out of the pipe, so the final comparison sees only what is sent
  // after Reset.
  DrainPipe(layer);
  layer.Reset();
  EXPECT_EQ(made, 2);
  EXPECT_EQ(layer.WriteSequence(), 0u);
  layer.SendRecord(Hex("01"), CT::ctHandshake);
  EXPECT_EQ(DrainPipe(layer), Hex("1603030001 01"));  // plaintext again
}

// The event is not set on a new layer, nor by the start of a handshake; it becomes set when the
// in-progress flag goes from true to false. Code waiting on it is therefore not released before a
// first handshake has ended.
TEST(RecordLayer, HandshakeStateAndEvent) {
  Side s(P::spTls12);
  EXPECT_FALSE(s.layer.HandshakeDoneEvent().IsSet());
  s.layer.SetHandshakeInProgress(true);
  EXPECT_TRUE(s.layer.HandshakeInProgress());
  EXPECT_FALSE(s.layer.HandshakeDoneEvent().IsSet());
  s.layer.SetHandshakeInProgress(false);
  EXPECT_FALSE(s.layer.HandshakeInProgress());
  EXPECT_TRUE(s.layer.HandshakeDoneEvent().IsSet());
  // Both calls are passed on to the handshake layer, whose counters show that each arrived once.
  s.layer.StartHandshake();
  s.layer.SendCloseNotify();
  EXPECT_EQ(s.fake().ClientHellos, 1);
  EXPECT_EQ(s.fake().CloseNotifies, 1);
}

}  // namespace
}  // namespace orvelle
