/*
 * Checks the handshake message buffer in both directions and the record buffer below it. Written
 * messages begin after a four-byte header, grow as the body is appended, and get their type and
 * body length from WriteHeader at the end. Received messages are a bounded view over bytes the
 * caller holds, with a cursor and a limit that can be narrowed for nested vectors. Most cases
 * probe the edge of a range: the largest accepted value passes, the next one raises a specific
 * error code and leaves the buffer or cursor unchanged. The record tests set the buffer's fields
 * directly to reach the compaction and growth thresholds.
 */
#include "security/tls/handshake_message.h"

#include <gtest/gtest.h>

#include "security/runtime/exceptions.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using tls_test::ExpectScError;

// The body adds up to 22 bytes: 10 from the four integers, 2, 2 and 5 from the vectors with their
// length prefixes, 2 reserved and 1 of content.
TEST(HandshakeMessage, WritersAndHeader) {
  THandshakeMessage m;
  EXPECT_EQ(m.Capacity(), 18432);
  m.StartMessage(THandshakeType::htClientHello);
  m.WriteByte(0x01);
  m.WriteWord(0x0203);
  m.WriteInt24(0x040506);
  m.WriteInt32(0x0708090A);
  m.WriteVector8(TBytes{0xAA});
  m.WriteVector16(TBytes{});
  m.WriteVector24(TBytes{0xBB, 0xCC});
  const int at = m.Reserve(2);
  m.WriteBytes(TBytes{0xDD});
  // Reserve returned the position of the field itself, so its own two bytes are subtracted as
  // well; one content byte follows, giving 0x0001. PatchWord takes the value first, whereas
  // PatchLength takes the position first.
  m.PatchWord(static_cast<uint16_t>(m.BodyEnd() - at - 2), at);
  // This must come after the last write, because the header records the body length at this
  // moment.
  m.WriteHeader();
  const TBytes expected = {1,    0,    0,    22,   0x01, 0x02, 0x03, 0x04, 0x05,
                           0x06, 0x07, 0x08, 0x09, 0x0A, 0x01, 0xAA, 0x00, 0x00,
                           0x00, 0x00, 0x02, 0xBB, 0xCC, 0x00, 0x01, 0xDD};
  EXPECT_EQ(TBytes(m.Message().begin(), m.Message().end()), expected);
  EXPECT_EQ(m.Body().size(), 22u);

  // Reuse starts from an empty body.
  m.StartMessage(THandshakeType::htFinished);
  m.WriteHeader();
  EXPECT_EQ(TBytes(m.Message().begin(), m.Message().end()), (TBytes{20, 0, 0, 0}));
}

// A length that does not fit its field is refused, never written modulo the
// field's range: the peer would read the rest of the message as something
// else.
TEST(HandshakeMessage, LengthsThatDoNotFitAreRefused) {
  struct Case {
    const char* name;
    int width;
    size_t largest;
    bool fits;  // a vector of the largest length fits a message
  };
  const Case cases[] = {
      {"8-bit", 1, 255, true}, {"16-bit", 2, 65535, true}, {"24-bit", 3, 16777215, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto vector = [&](THandshakeMessage& m, size_t n) {
      const TBytes bytes(n, 7);
      if (c.width == 1) m.WriteVector8(bytes);
      if (c.width == 2) m.WriteVector16(bytes);
      if (c.width == 3) m.WriteVector24(bytes);
    };
    if (c.fits) {
      THandshakeMessage m;
      vector(m, c.largest);
      EXPECT_EQ(static_cast<size_t>(m.BodyEnd() - m.BodyStart()),
                static_cast<size_t>(c.width) + c.largest);
      // The last byte of the length prefix; for the 16-bit case this is index 1 of FF FF.
      EXPECT_EQ(m.Body()[static_cast<size_t>(c.width) - 1], 0xFF);
    }

    THandshakeMessage over;
    ExpectScError(TScErrorCode::seInvalidMessageLength, [&] { vector(over, c.largest + 1); });
    ExpectScError(TScErrorCode::seInvalidMessageLength,
                  [&] { over.WriteLength(c.largest + 1, c.width); });
    // Nothing of the refused field was written.
    EXPECT_EQ(over.BodyEnd(), over.BodyStart());

    // 16777215 bytes plus a three-byte prefix would exceed the header's own 24-bit length, so the
    // 24-bit case stops here.
    if (!c.fits) continue;
    // A reserved length field patched after its content.
    THandshakeMessage patched;
    const int at = patched.Reserve(c.width);
    patched.WriteBytes(TBytes(c.largest, 0));
    // The length is measured from the end of the field to the end of the body, so patching has to
    // follow the content. One more byte makes the 8-bit case 256, which no longer fits.
    patched.PatchLength(at, c.width);
    EXPECT_EQ(patched.Body()[0], 0xFF);
    patched.WriteByte(0);
    ExpectScError(TScErrorCode::seInvalidMessageLength, [&] { patched.PatchLength(at, c.width); });
  }
  // The header's 24-bit body length.
  THandshakeMessage whole;
  whole.StartMessage(THandshakeType::htCertificate);
  // WriteBytes accepts 16777216 bytes; the limit is enforced only when the header is written, one
  // above the largest 24-bit value.
  whole.WriteBytes(TBytes(size_t(1) << 24, 0));
  ExpectScError(TScErrorCode::seInvalidMessageLength, [&] { whole.WriteHeader(); });

  THandshakeMessage m;
  // An unsupported field width or an unwritten position is reported as a bad argument, not as a
  // bad message length.
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { m.WriteLength(1, 4); });
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { m.PatchLength(m.BodyEnd(), 2); });
}

TEST(HandshakeMessage, GrowthAndLongHeader) {
  THandshakeMessage m;
  // 18428 body bytes and the 4-byte header fill the initial capacity exactly, so nothing grows
  // yet.
  m.WriteBytes(TBytes(18428, 0));
  EXPECT_EQ(m.Capacity(), 18432);
  m.WriteByte(0);  // 18429 body bytes need 18433 with the header
  EXPECT_EQ(m.Capacity(), 18432 + 8192);
  m.WriteBytes(TBytes(20000, 0));  // shortfall above the step: grows by exactly that
  // 38433 bytes are needed and 26624 are there; the shortfall of 11809 exceeds the 8192 step.
  EXPECT_EQ(m.Capacity(), 4 + 18429 + 20000);

  THandshakeMessage big;
  big.StartMessage(THandshakeType::htCertificate);
  // 70000 is 0x011170, so all three length bytes are nonzero and different, which exposes a
  // dropped or swapped byte.
  big.WriteBytes(TBytes(70000, 0));
  big.WriteHeader();
  EXPECT_EQ(big.Data()[0], 11);
  EXPECT_EQ(big.Data()[1], 0x01);
  EXPECT_EQ(big.Data()[2], 0x11);
  EXPECT_EQ(big.Data()[3], 0x70);
}

TEST(HandshakeMessage, PatchOutsideTheWrittenBytes) {
  THandshakeMessage m;
  m.WriteWord(0);
  // BodyEnd is exclusive. Each patch here starts so that its last byte would land just past the
  // two written bytes.
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { m.PatchByte(1, m.BodyEnd()); });
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { m.PatchWord(1, m.BodyEnd() - 1); });
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { m.PatchInt24(1, m.BodyEnd() - 2); });
  ExpectScError(TScErrorCode::seInvalidInputArgs, [&] { m.PatchByte(1, -1); });
  m.PatchWord(0xBEEF, m.BodyEnd() - 2);
  EXPECT_EQ(m.Body()[0], 0xBE);
}

TEST(HandshakeMessage, ReceivedReadsAreBounded) {
  // Two messages in one record; the first is read.
  const TBytes record = {2, 0, 0, 5, 0xAB, 0x01, 0x02, 0x03, 0x04, 14, 0, 0, 0};
  THandshakeMessage m = THandshakeMessage::CreateReceived(record, 0);
  EXPECT_EQ(m.MessageType(), THandshakeType::htServerHello);
  // The message reads from the caller's bytes, so the record has to outlive it.
  EXPECT_EQ(m.Data().data(), record.data());  // shared, not copied
  EXPECT_EQ(m.Remaining(), 5);
  EXPECT_EQ(m.ReadByte(), 0xAB);
  EXPECT_EQ(m.ReadWord(), 0x0102);
  EXPECT_EQ(m.Remaining(), 2);
  // A 24-bit read with two bytes left fails and leaves the cursor.
  ExpectScError(TScErrorCode::seInvalidMessage, [&] { m.ReadInt24(); });
  ExpectScError(TScErrorCode::seInvalidMessage, [&] { m.ReadInt32(); });
  ExpectScError(TScErrorCode::seInvalidMessage, [&] { m.ReadBytes(3); });
  ExpectScError(TScErrorCode::seInvalidMessage, [&] { m.ReadBytes(-1); });
  ExpectScError(TScErrorCode::seInvalidMessage, [&] { m.Skip(-1); });
  // Position counts from the start of the data, header included: 4 + 1 + 2. The refused reads and
  // skips did not move it.
  EXPECT_EQ(m.Position(), 7);
  EXPECT_EQ(m.ReadBytes(2), (TBytes{0x03, 0x04}));
  ExpectScError(TScErrorCode::seInvalidMessage, [&] { m.ReadByte(); });

  // Offset 9 is the first message's 4-byte header plus its 5 body bytes.
  THandshakeMessage second = THandshakeMessage::CreateReceived(record, 9);
  EXPECT_EQ(second.MessageType(), THandshakeType::htServerHelloDone);
  EXPECT_EQ(second.Remaining(), 0);

  // One byte left for a 16-bit value.
  const TBytes shortWord = {20, 0, 0, 1, 0x55};
  THandshakeMessage s = THandshakeMessage::CreateReceived(shortWord, 0);
  ExpectScError(TScErrorCode::seInvalidMessage, [&] { s.ReadWord(); });
  EXPECT_EQ(s.Position(), 4);
}

TEST(HandshakeMessage, HeaderRunningPastTheData) {
  // The header announces three body bytes but two follow. Starting at offset 3 leaves too few
  // bytes even for a header.
  const TBytes data = {1, 0, 0, 3, 0, 0};
  ExpectScError(TScErrorCode::seInvalidInputArgs,
                [&] { THandshakeMessage::CreateReceived(data, 0); });
  ExpectScError(TScErrorCode::seInvalidInputArgs,
                [&] { THandshakeMessage::CreateReceived(data, 3); });
  ExpectScError(TScErrorCode::seInvalidInputArgs,
                [&] { THandshakeMessage::CreateReceived(data, -1); });
  const TBytes unknownType = {99, 0, 0, 0};
  // An unknown type does not throw; it maps to htNone, so the caller has to handle that value.
  EXPECT_EQ(THandshakeMessage::CreateReceived(unknownType, 0).MessageType(),
            THandshakeType::htNone);
}

TEST(HandshakeMessage, NarrowedLimits) {
  const TBytes record = {8, 0, 0, 6, 0, 2, 0xAA, 0xBB, 0xCC, 0xDD};
  THandshakeMessage m = THandshakeMessage::CreateReceived(record, 0);
  const uint16_t n = m.ReadWord();
  {
    // The limit covers only AA BB. ReadByte then fails although CC DD still follow in the message,
    // and leaving the scope makes them readable again.
    TScopedReadLimit limit(m, n);
    EXPECT_EQ(m.Remaining(), 2);
    m.Skip(2);
    ExpectScError(TScErrorCode::seInvalidMessage, [&] { m.ReadByte(); });
  }
  EXPECT_EQ(m.Remaining(), 2);
  // An inner length beyond its enclosing vector.
  ExpectScError(TScErrorCode::seInvalidMessage, [&] { m.NarrowTo(3); });
  EXPECT_EQ(m.Remaining(), 2);
  try {
    // The first read consumes CC and the second throws at the limit. Unwinding restores the outer
    // limit but not the cursor, so only DD remains.
    TScopedReadLimit limit(m, 1);
    m.ReadByte();
    m.ReadByte();
  } catch (const EScError&) {
  }
  EXPECT_EQ(m.Remaining(), 1);  // restored after the failure
}

TEST(RecordMessage, CompactAndCapacity) {
  TRecordMessage r;
  EXPECT_EQ(r.Data.size(), 55296u);
  r.Filled = 16390;
  // One below the 16384 threshold, so Compact leaves the seven pending bytes in place.
  r.RecordStart = 16383;
  r.Compact();
  EXPECT_EQ(r.RecordStart, 16383);
  EXPECT_EQ(r.Filled, 16390);

  for (int i = 0; i < 6; ++i) r.Data[16384 + i] = static_cast<uint8_t>(i + 1);
  r.RecordStart = 16384;
  r.Compact();
  EXPECT_EQ(r.RecordStart, 0);
  EXPECT_EQ(r.Filled, 6);
  EXPECT_EQ(TBytes(r.Data.begin(), r.Data.begin() + 6), (TBytes{1, 2, 3, 4, 5, 6}));

  // With nothing pending, both positions return to zero even though the start is far below the
  // threshold.
  r.RecordStart = 6;
  r.Compact();
  EXPECT_EQ(r.Filled, 0);
  EXPECT_EQ(r.RecordStart, 0);

  r.Filled = 55000;
  // 55000 + 100 still fits in 55296; adding 1000 instead grows the buffer to exactly 56000.
  r.EnsureCapacity(100);
  EXPECT_EQ(r.Data.size(), 55296u);
  r.EnsureCapacity(1000);
  EXPECT_EQ(r.Data.size(), 56000u);
}

TEST(RecordMessage, Headers) {
  TRecordMessage r;
  r.ContentType = TScContentType::ctHandshake;
  r.VersionMajor = 3;
  r.VersionMinor = 1;
  r.RecordStart = 10;
  // The header goes at RecordStart, not at the front of the buffer, with the length in big-endian
  // order.
  r.WriteRecordHeader(0x1234);
  EXPECT_EQ(TBytes(r.Data.begin() + 10, r.Data.begin() + 15), (TBytes{22, 3, 1, 0x12, 0x34}));
  uint8_t out[5];
  r.ContentType = TScContentType::ctAlert;
  r.WriteHeaderTo(out, 2);
  EXPECT_EQ(TBytes(out, out + 5), (TBytes{21, 3, 1, 0, 2}));
}

}  // namespace
}  // namespace orvelle
