#pragma once

#include <cstdint>
#include <span>

#include "security/runtime/types.h"
#include "security/tls/ssl_types.h"

namespace orvelle {

// The one object through which handshake messages are read and written.
// Integers are big-endian. A received message reads the record's bytes in
// place (the caller keeps them alive); an outgoing one owns a buffer that
// is reused for a whole handshake.
//
// Offsets (BodyStart, Position, BodyEnd, reserved and patched offsets) are
// indexes into Data. Reads never pass BodyEnd: a short read raises EScError
// seInvalidMessage and leaves Position where it was.
class THandshakeMessage {
 public:
  static constexpr int kInitialCapacity = 18432;
  // Growth step of an outgoing buffer.
  static constexpr int kGrowth = 8192;

  // An outgoing message: a buffer of kInitialCapacity bytes with room for
  // the 4-byte header.
  THandshakeMessage();
  // A received message whose header (type, 24-bit length) starts at
  // Offset. A body running past Data raises EScError seInvalidInputArgs.
  static THandshakeMessage CreateReceived(std::span<const uint8_t> data, int offset);
  static THandshakeMessage CreateForSending() { return THandshakeMessage(); }

  THandshakeMessage(THandshakeMessage&&) noexcept = default;
  THandshakeMessage& operator=(THandshakeMessage&&) noexcept = default;
  THandshakeMessage(const THandshakeMessage&) = delete;
  THandshakeMessage& operator=(const THandshakeMessage&) = delete;

  THandshakeType MessageType() const { return type_; }
  void SetMessageType(THandshakeType type) { type_ = type; }
  int BodyStart() const { return bodyStart_; }
  int Position() const { return position_; }
  int BodyEnd() const { return bodyEnd_; }
  int Capacity() const { return capacity_; }
  bool IsReceived() const { return received_ != nullptr; }

  // All bytes: the record's for a received message, the buffer's (Capacity
  // bytes) for an outgoing one.
  std::span<const uint8_t> Data() const;
  // The body, BodyStart to BodyEnd.
  std::span<const uint8_t> Body() const;
  // Header and body: what the transcript takes and what is sent.
  std::span<const uint8_t> Message() const;

  // Reuses an outgoing message for the next one.
  void StartMessage(THandshakeType type);
  // Type code and body length into the header; called when complete. A
  // body beyond the 24-bit length raises EScError seInvalidMessageLength.
  void WriteHeader();

  // Writers; each grows the buffer as needed and advances BodyEnd. Bytes
  // written must not lie in this message's own buffer.
  void WriteByte(uint8_t value);
  void WriteWord(uint16_t value);
  void WriteInt24(uint32_t value);
  void WriteInt32(uint32_t value);
  void WriteBytes(std::span<const uint8_t> bytes);
  void WriteBuffer(const TBytes& bytes, size_t offset, size_t count);
  // A length field of Width bytes (1, 2 or 3) holding Length. A length
  // the field cannot hold raises EScError seInvalidMessageLength: a length
  // written modulo the field's range would make the peer read the rest of
  // the message as something else.
  void WriteLength(size_t length, int width);
  // Length (1, 2 or 3 bytes) then the array; an array longer than the
  // field can count raises EScError seInvalidMessageLength.
  void WriteVector8(std::span<const uint8_t> bytes);
  void WriteVector16(std::span<const uint8_t> bytes);
  void WriteVector24(std::span<const uint8_t> bytes);
  // Advances BodyEnd over Count zero bytes to be patched later; returns
  // their offset.
  int Reserve(int count);
  // Overwrite bytes already written; a field not wholly below BodyEnd
  // raises EScError seInvalidInputArgs.
  void PatchByte(uint8_t value, int offset);
  void PatchWord(uint16_t value, int offset);
  void PatchInt24(uint32_t value, int offset);
  // Fills the length field of Width bytes reserved at Offset with the
  // number of bytes written after it; a count the field cannot hold raises
  // EScError seInvalidMessageLength.
  void PatchLength(int offset, int width);

  // Readers.
  uint8_t ReadByte();
  uint16_t ReadWord();
  uint32_t ReadInt24();
  uint32_t ReadInt32();
  TBytes ReadBytes(int count);
  void ReadInto(uint8_t* target, int count);
  void ReadInto(TBytes& target, size_t offset, int count);
  void Skip(int count);
  int Remaining() const { return bodyEnd_ - position_; }
  // Raises EScError seInvalidMessage unless everything up to the read
  // limit has been read: octets the fields do not take make a message (or
  // a vector) that does not parse (RFC 5246 7.2.2, RFC 8446 6).
  void ExpectEnd() const;

  // Narrows the read limit to the next Count bytes (a vector or an
  // extension body) and returns the limit to restore. Count beyond what
  // remains raises EScError seInvalidMessage: no inner length can reach
  // past its enclosing vector.
  int NarrowTo(int count);
  void RestoreLimit(int bodyEnd);

 private:
  // Raises seInvalidMessage unless Count bytes (Count >= 0) remain.
  void CheckRead(int count) const;
  void EnsureRoom(int count);
  uint8_t* WritePointer(int count);

  THandshakeType type_ = THandshakeType::htNone;
  TBytes buffer_;                      // outgoing messages
  const uint8_t* received_ = nullptr;  // received messages
  int receivedSize_ = 0;
  int bodyStart_ = 4;
  int position_ = 4;
  int bodyEnd_ = 4;
  int capacity_ = 0;
};

// Narrows a message's read limit for a scope and restores it on every exit.
class TScopedReadLimit {
 public:
  TScopedReadLimit(THandshakeMessage& message, int count)
      : message_(message), saved_(message.NarrowTo(count)) {}
  ~TScopedReadLimit() { message_.RestoreLimit(saved_); }
  TScopedReadLimit(const TScopedReadLimit&) = delete;
  TScopedReadLimit& operator=(const TScopedReadLimit&) = delete;

 private:
  THandshakeMessage& message_;
  int saved_;
};

// The buffer in which the record layer gathers received bytes and parses
// records. Data[RecordStart, Filled) is unread input.
class TRecordMessage {
 public:
  static constexpr int kInitialSize = 55296;
  // Consumed bytes are moved out only once this many have piled up.
  static constexpr int kCompactThreshold = 16384;

  TRecordMessage() : Data(kInitialSize) {}
  TRecordMessage(const TRecordMessage&) = delete;
  TRecordMessage& operator=(const TRecordMessage&) = delete;

  // Grows Data to exactly Filled + Count when it is shorter.
  void EnsureCapacity(int count);
  // Drops consumed bytes: all of them when nothing is left unread,
  // otherwise only once RecordStart has reached kCompactThreshold.
  void Compact();
  // Content type, version and Length at Data[RecordStart].
  void WriteRecordHeader(int length);
  // The same five bytes into Target.
  void WriteHeaderTo(uint8_t* target, int length) const;
  // Appends bytes after Filled, growing as needed.
  void Append(std::span<const uint8_t> bytes);

  // Plaintext of the record just decoded.
  std::span<uint8_t> Plaintext() { return {Data.data() + PlainStart, size_t(PlainLength)}; }

  TScContentType ContentType = TScContentType::ctUnknown;
  uint8_t VersionMajor = 0;
  uint8_t VersionMinor = 0;
  TBytes Data;
  int RecordStart = 0;
  int Filled = 0;
  // The length field of the buffered header; 0 when none is complete.
  int FragmentLength = 0;
  // Where the decoded plaintext lies in Data.
  int PlainStart = 0;
  int PlainLength = 0;
};

}  // namespace orvelle
