/*
 * Builds and parses handshake messages and manages the buffer that received record bytes gather
 * in. An outgoing message runs from StartMessage through the writers and patches to WriteHeader,
 * which comes last because it takes the length from what was written. A received one starts in
 * CreateReceived, and its reads pass CheckRead before the position moves. bodyEnd_ serves both
 * sides: it is where writing continues and where reading must stop.
 */
#include "security/tls/handshake_message.h"

#include <cstring>

#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

[[noreturn]] void RaiseInvalidMessage() {
  throw EScError(TScErrorCode::seInvalidMessage);
}

[[noreturn]] void RaiseInvalidArgs() {
  throw EScError(TScErrorCode::seInvalidInputArgs);
}

// The largest length a field of Width bytes holds; Width outside 1 to 3
// is a caller's fault.
size_t MaxLength(int width) {
  if (width < 1 || width > 3) RaiseInvalidArgs();
  return (size_t(1) << (8 * width)) - 1;
}

void CheckLength(size_t length, int width) {
  if (length > MaxLength(width)) throw EScError(TScErrorCode::seInvalidMessageLength);
}

}  // namespace

THandshakeMessage::THandshakeMessage()
    : buffer_(static_cast<size_t>(kInitialCapacity)), capacity_(kInitialCapacity) {}

THandshakeMessage THandshakeMessage::CreateReceived(std::span<const uint8_t> data, int offset) {
  // The size is tested before 4 is subtracted, as size_t would wrap for shorter data. With 10
  // bytes and offset 2 the header fills 2 to 5, leaving room for a body of 4; a length of 5 is
  // refused below.
  if (offset < 0 || data.size() < 4 || static_cast<size_t>(offset) > data.size() - 4) {
    RaiseInvalidArgs();
  }
  const uint8_t* header = data.data() + offset;
  const size_t length = size_t(header[1]) << 16 | size_t(header[2]) << 8 | header[3];
  if (length > data.size() - 4 - static_cast<size_t>(offset)) RaiseInvalidArgs();

  THandshakeMessage m;
  // Drops the outgoing buffer the constructor made. From here on received_ being set is what makes
  // the writers and patches refuse this message.
  m.buffer_ = TBytes();
  m.capacity_ = 0;
  m.received_ = data.data();
  m.receivedSize_ = static_cast<int>(data.size());
  m.type_ = TScLayersHelper::WireToHandshakeType(header[0]);
  m.bodyStart_ = m.position_ = offset + 4;
  m.bodyEnd_ = offset + 4 + static_cast<int>(length);
  return m;
}

std::span<const uint8_t> THandshakeMessage::Data() const {
  if (received_ != nullptr) return {received_, size_t(receivedSize_)};
  return {buffer_.data(), buffer_.size()};
}

std::span<const uint8_t> THandshakeMessage::Body() const {
  return Data().subspan(size_t(bodyStart_), size_t(bodyEnd_ - bodyStart_));
}

std::span<const uint8_t> THandshakeMessage::Message() const {
  return Data().subspan(size_t(bodyStart_ - 4), size_t(bodyEnd_ - bodyStart_ + 4));
}

void THandshakeMessage::StartMessage(THandshakeType type) {
  if (received_ != nullptr) {
    // A received message becomes an outgoing one with a fresh buffer.
    received_ = nullptr;
    receivedSize_ = 0;
    buffer_.assign(static_cast<size_t>(kInitialCapacity), 0);
    capacity_ = kInitialCapacity;
  }
  type_ = type;
  // Leaves room for the header. A reused buffer keeps its grown size and may still hold an earlier
  // message's bytes above bodyEnd_.
  bodyStart_ = position_ = bodyEnd_ = 4;
}

void THandshakeMessage::WriteHeader() {
  if (received_ != nullptr) RaiseInvalidArgs();
  const uint32_t length = static_cast<uint32_t>(bodyEnd_ - bodyStart_);
  CheckLength(length, 3);
  buffer_[0] = TScLayersHelper::HandshakeTypeToWire(type_);
  buffer_[1] = static_cast<uint8_t>(length >> 16);
  buffer_[2] = static_cast<uint8_t>(length >> 8);
  buffer_[3] = static_cast<uint8_t>(length);
}

void THandshakeMessage::EnsureRoom(int count) {
  if (received_ != nullptr || count < 0) RaiseInvalidArgs();
  if (static_cast<int64_t>(bodyEnd_) + count <= capacity_) return;
  // With capacity 18432 and bodyEnd_ 18430, 10 more bytes fall 8 short and add the full step,
  // giving 26624; 10000 more fall 9998 short and add just that, giving 28430.
  const int64_t shortfall = static_cast<int64_t>(bodyEnd_) + count - capacity_;
  const int64_t grown = capacity_ + (shortfall < kGrowth ? kGrowth : shortfall);
  // Handshake messages carry 24-bit lengths; a buffer beyond that is a
  // caller's fault, not a message.
  if (grown > (1 << 24) + 4) RaiseInvalidArgs();
  capacity_ = static_cast<int>(grown);
  buffer_.resize(static_cast<size_t>(capacity_));
}

uint8_t* THandshakeMessage::WritePointer(int count) {
  EnsureRoom(count);
  // Taken after EnsureRoom, which may have moved the buffer. The caller must fill all count bytes,
  // as bodyEnd_ already includes them.
  uint8_t* p = buffer_.data() + bodyEnd_;
  bodyEnd_ += count;
  return p;
}

void THandshakeMessage::WriteByte(uint8_t value) {
  *WritePointer(1) = value;
}

void THandshakeMessage::WriteWord(uint16_t value) {
  uint8_t* p = WritePointer(2);
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value);
}

void THandshakeMessage::WriteInt24(uint32_t value) {
  uint8_t* p = WritePointer(3);
  p[0] = static_cast<uint8_t>(value >> 16);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value);
}

void THandshakeMessage::WriteInt32(uint32_t value) {
  uint8_t* p = WritePointer(4);
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

void THandshakeMessage::WriteBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() > (1u << 24)) RaiseInvalidArgs();
  const int n = static_cast<int>(bytes.size());
  EnsureRoom(n);
  if (n > 0) std::memmove(buffer_.data() + bodyEnd_, bytes.data(), bytes.size());
  bodyEnd_ += n;
}

void THandshakeMessage::WriteBuffer(const TBytes& bytes, size_t offset, size_t count) {
  if (offset > bytes.size() || count > bytes.size() - offset) RaiseInvalidArgs();
  WriteBytes(std::span<const uint8_t>(bytes.data() + offset, count));
}

void THandshakeMessage::WriteLength(size_t length, int width) {
  // Checked before anything is written, so the vector writers leave the message unchanged on
  // failure: 256 bytes given to WriteVector8 raise before the prefix goes in.
  CheckLength(length, width);
  uint8_t* p = WritePointer(width);
  // Fills from the last byte back, taking the low eight bits each time: 300 in two bytes stores
  // 2C, then 01 before it.
  for (int i = width - 1; i >= 0; --i, length >>= 8) p[i] = static_cast<uint8_t>(length);
}

void THandshakeMessage::WriteVector8(std::span<const uint8_t> bytes) {
  WriteLength(bytes.size(), 1);
  WriteBytes(bytes);
}

void THandshakeMessage::WriteVector16(std::span<const uint8_t> bytes) {
  WriteLength(bytes.size(), 2);
  WriteBytes(bytes);
}

void THandshakeMessage::WriteVector24(std::span<const uint8_t> bytes) {
  WriteLength(bytes.size(), 3);
  WriteBytes(bytes);
}

int THandshakeMessage::Reserve(int count) {
  const int offset = bodyEnd_;
  uint8_t* p = WritePointer(count);
  // A reused buffer can hold bytes of an earlier message here, which would be sent if the field
  // were never patched.
  std::memset(p, 0, static_cast<size_t>(count));
  return offset;
}

void THandshakeMessage::PatchByte(uint8_t value, int offset) {
  if (received_ != nullptr || offset < 0 || offset >= bodyEnd_) RaiseInvalidArgs();
  buffer_[static_cast<size_t>(offset)] = value;
}

void THandshakeMessage::PatchWord(uint16_t value, int offset) {
  if (received_ != nullptr || offset < 0 || offset + 2 > bodyEnd_) RaiseInvalidArgs();
  buffer_[static_cast<size_t>(offset)] = static_cast<uint8_t>(value >> 8);
  buffer_[static_cast<size_t>(offset) + 1] = static_cast<uint8_t>(value);
}

void THandshakeMessage::PatchInt24(uint32_t value, int offset) {
  if (received_ != nullptr || offset < 0 || offset + 3 > bodyEnd_) RaiseInvalidArgs();
  buffer_[static_cast<size_t>(offset)] = static_cast<uint8_t>(value >> 16);
  buffer_[static_cast<size_t>(offset) + 1] = static_cast<uint8_t>(value >> 8);
  buffer_[static_cast<size_t>(offset) + 2] = static_cast<uint8_t>(value);
}

void THandshakeMessage::PatchLength(int offset, int width) {
  if (received_ != nullptr || offset < 0 || offset + width > bodyEnd_) RaiseInvalidArgs();
  // Counts everything from the end of the field to bodyEnd_, so the patch must come before
  // anything that follows the vector is written. A 2-byte field at 40 with bodyEnd_ at 342 gives
  // 300.
  size_t length = static_cast<size_t>(bodyEnd_ - offset - width);
  CheckLength(length, width);
  for (int i = width - 1; i >= 0; --i, length >>= 8) {
    buffer_[static_cast<size_t>(offset + i)] = static_cast<uint8_t>(length);
  }
}

void THandshakeMessage::CheckRead(int count) const {
  // Compares with what remains, since adding a large count to position_ could overflow. A negative
  // count would move the position back.
  if (count < 0 || count > bodyEnd_ - position_) RaiseInvalidMessage();
}

uint8_t THandshakeMessage::ReadByte() {
  CheckRead(1);
  return Data()[size_t(position_++)];
}

uint16_t THandshakeMessage::ReadWord() {
  CheckRead(2);
  const uint8_t* p = Data().data() + position_;
  position_ += 2;
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t THandshakeMessage::ReadInt24() {
  CheckRead(3);
  const uint8_t* p = Data().data() + position_;
  position_ += 3;
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

uint32_t THandshakeMessage::ReadInt32() {
  CheckRead(4);
  const uint8_t* p = Data().data() + position_;
  position_ += 4;
  // The casts come before the shifts, as a first byte of 80 hex or more would otherwise reach the
  // sign bit of an int.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

TBytes THandshakeMessage::ReadBytes(int count) {
  CheckRead(count);
  const uint8_t* p = Data().data() + position_;
  position_ += count;
  return TBytes(p, p + count);
}

void THandshakeMessage::ReadInto(uint8_t* target, int count) {
  CheckRead(count);
  if (count > 0) std::memcpy(target, Data().data() + position_, static_cast<size_t>(count));
  position_ += count;
}

void THandshakeMessage::ReadInto(TBytes& target, size_t offset, int count) {
  if (count >= 0 && (offset > target.size() || size_t(count) > target.size() - offset)) {
    RaiseInvalidArgs();
  }
  ReadInto(target.data() + offset, count);
}

void THandshakeMessage::Skip(int count) {
  CheckRead(count);
  position_ += count;
}

void THandshakeMessage::ExpectEnd() const {
  if (position_ != bodyEnd_) RaiseInvalidMessage();
}

// With position 10 and limit 50, a count of 8 sets the limit to 18 and returns 50. Until it is
// restored, Body and Message end at 18 as well.
int THandshakeMessage::NarrowTo(int count) {
  CheckRead(count);
  const int saved = bodyEnd_;
  bodyEnd_ = position_ + count;
  return saved;
}

void THandshakeMessage::RestoreLimit(int bodyEnd) {
  // Not checked, so it must be the value NarrowTo returned, with nested limits undone innermost
  // first. position_ stays where reading stopped, so unread bytes of the vector are read next.
  bodyEnd_ = bodyEnd;
}

void TRecordMessage::EnsureCapacity(int count) {
  const size_t needed = static_cast<size_t>(Filled) + static_cast<size_t>(count);
  if (needed > Data.size()) Data.resize(needed);
}

void TRecordMessage::Compact() {
  if (RecordStart == Filled) {
    RecordStart = Filled = 0;
  } else if (RecordStart >= kCompactThreshold) {
    // The ranges can overlap: with RecordStart 16384 and Filled 40000, 23616 bytes move down over
    // part of themselves. PlainStart is not shifted, so the plaintext must be used up before this.
    std::memmove(Data.data(), Data.data() + RecordStart, static_cast<size_t>(Filled - RecordStart));
    Filled -= RecordStart;
    RecordStart = 0;
  }
}

void TRecordMessage::WriteHeaderTo(uint8_t* target, int length) const {
  target[0] = TScLayersHelper::ContentTypeToWire(ContentType);
  target[1] = VersionMajor;
  target[2] = VersionMinor;
  target[3] = static_cast<uint8_t>(length >> 8);
  target[4] = static_cast<uint8_t>(length);
}

void TRecordMessage::WriteRecordHeader(int length) {
  // Room is measured against the size of Data, not Filled. Nothing grows here and neither index
  // moves, so the caller provides the five bytes beforehand.
  if (static_cast<size_t>(RecordStart) + 5 > Data.size()) RaiseInvalidArgs();
  WriteHeaderTo(Data.data() + RecordStart, length);
}

void TRecordMessage::Append(std::span<const uint8_t> bytes) {
  EnsureCapacity(static_cast<int>(bytes.size()));
  // The source must lie outside Data, because EnsureCapacity may just have moved that buffer.
  // Filled advances only once the bytes are in place.
  if (!bytes.empty()) std::memcpy(Data.data() + Filled, bytes.data(), bytes.size());
  Filled += static_cast<int>(bytes.size());
}

}  // namespace orvelle
