/*
 * Moves SSH binary values between byte arrays and typed values, with one funnel on each side.
 * Every read ends in Take, which alone moves position_ forward, and reads made of a prefix and a
 * body put position_ back to their own start when the body does not fit. Every write ends in
 * WriteBytes, which first lets EnsureCapacity grow the buffer and then appends. length_ marks the
 * used part of data_ and capacity_ its allocated size, so ToBytes hands out only the first length_
 * bytes.
 */
#include "security/crypto/registry/ssh_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "security/runtime/encoding.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

constexpr int32_t kInitialCapacity = 1024;

[[noreturn]] void RaiseEOP() {
  throw EScError(TScErrorCode::seUnexpectedEOP);
}

}  // namespace

// ---------------------------------------------------------------- reader

size_t TSSHDataReader::Take(int64_t count) {
  // The test comes before position_ changes, so a failed read consumes nothing; a negative count
  // from ReadBytes is refused here too.
  if (count < 0 || count > Rest()) RaiseEOP();
  const auto start = static_cast<size_t>(position_);
  position_ += static_cast<int32_t>(count);
  return start;
}

bool TSSHDataReader::ReadBool() {
  return ReadByte() != 0;
}

uint8_t TSSHDataReader::ReadByte() {
  return data_[Take(1)];
}

uint32_t TSSHDataReader::ReadUInt32() {
  const size_t at = Take(4);
  // Each byte is widened to uint32_t first, because a plain uint8_t would be promoted to signed
  // int and a top byte of 0x80 or more would shift into the sign bit.
  return (uint32_t{data_[at]} << 24) | (uint32_t{data_[at + 1]} << 16) |
         (uint32_t{data_[at + 2]} << 8) | uint32_t{data_[at + 3]};
}

TBytes TSSHDataReader::ReadBytes(int32_t count) {
  const size_t at = Take(count);
  return TBytes(data_.begin() + static_cast<std::ptrdiff_t>(at),
                data_.begin() + static_cast<std::ptrdiff_t>(at) + count);
}

TBytes TSSHDataReader::ReadString() {
  const int32_t start = position_;
  const uint32_t length = ReadUInt32();
  // ReadUInt32 has already consumed the prefix, so position_ must go back by hand. Comparing as
  // unsigned keeps a prefix such as 0xFFFFFFFF a large length, not a negative one.
  if (length > static_cast<uint32_t>(Rest())) {
    position_ = start;
    RaiseEOP();
  }
  return ReadBytes(static_cast<int32_t>(length));
}

TBigInteger TSSHDataReader::ReadMPInt() {
  return TBigInteger::CreateFromBytes(ReadString());
}

TBigInteger TSSHDataReader::ReadBitsMPInt() {
  const int32_t start = position_;
  const uint32_t bits = ReadUInt32();
  // Rounds up to whole bytes: 9 bits give (9 + 7) / 8 = 2. The 64-bit sum cannot wrap for bit
  // counts near the top of uint32.
  const int64_t count = (int64_t{bits} + 7) / 8;
  if (static_cast<int32_t>(bits) < 0 || count > Rest()) {
    position_ = start;
    RaiseEOP();
  }
  return TBigInteger::CreateFromBytes(ReadBytes(static_cast<int32_t>(count)));
}

// At the end of the data this returns an empty array and does not raise.
TBytes TSSHDataReader::ReadToEnd() {
  return ReadBytes(Rest());
}

// ---------------------------------------------------------------- writer

TSSHDataStream::TSSHDataStream() : data_(kInitialCapacity), capacity_(kInitialCapacity) {}

// Grows by at least 1024 bytes so that small writes do not each reallocate. With 1000 of 1024
// bytes used, adding 100 needs 76 more and gives 2048; adding 3000 needs 2976 and gives 4000.
void TSSHDataStream::EnsureCapacity(int32_t count) {
  const int64_t need = int64_t{count} + length_ - capacity_;
  if (need <= 0) return;
  const int64_t increment = capacity_ >= kInitialCapacity
                                ? std::max<int64_t>(need, kInitialCapacity)
                                : std::max<int64_t>(need, capacity_);
  if (int64_t{capacity_} + increment > INT32_MAX) throw EOutOfResources("Out of memory");
  capacity_ += static_cast<int32_t>(increment);
  data_.resize(static_cast<size_t>(capacity_));
}

void TSSHDataStream::WriteBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw EOutOfResources("Out of memory");
  EnsureCapacity(static_cast<int32_t>(bytes.size()));
  // The destination pointer is taken after EnsureCapacity, since a resize may move the buffer.
  if (!bytes.empty()) std::memcpy(data_.data() + length_, bytes.data(), bytes.size());
  length_ += static_cast<int32_t>(bytes.size());
}

void TSSHDataStream::WriteByte(uint8_t value) {
  WriteBytes(std::span<const uint8_t>(&value, 1));
}

void TSSHDataStream::WriteBool(bool value) {
  WriteByte(value ? 1 : 0);
}

void TSSHDataStream::WriteUInt32(uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  WriteBytes(bytes);
}

void TSSHDataStream::WriteAsString(std::span<const uint8_t> bytes) {
  WriteUInt32(static_cast<uint32_t>(bytes.size()));
  WriteBytes(bytes);
}

void TSSHDataStream::WriteAString(std::string_view text) {
  // The prefix counts the bytes actually written, so a text that the encoder
  // changes (invalid UTF-8) still leaves a well-formed string.
  WriteAsString(Encoding::UTF8().GetBytes(text));
}

void TSSHDataStream::WriteWString(std::u16string_view text) {
  if (text.empty()) {
    WriteUInt32(0);
    return;
  }
  WriteAsString(Encoding::UTF8().GetBytesWide(text));
}

void TSSHDataStream::WriteMPInt(std::span<const uint8_t> bytes) {
  if (bytes.empty()) {
    WriteUInt32(0);
    return;
  }
  // A set top bit would read as a negative mpint, so the length covers one extra zero byte: the
  // magnitude 80 is written as length 2, then 00 80.
  if (bytes[0] >= 0x80) {
    WriteUInt32(static_cast<uint32_t>(bytes.size() + 1));
    WriteByte(0);
  } else {
    WriteUInt32(static_cast<uint32_t>(bytes.size()));
  }
  WriteBytes(bytes);
}

// Unlike WriteMPInt, this adds no sign byte: 256 is written as bit count 9, then 01 00, and
// ReadBitsMPInt rounds 9 bits up to the same 2 bytes.
void TSSHDataStream::WriteBitsMPInt(const TBigInteger& value) {
  const int32_t bits = value.BitCount();
  WriteUInt32(static_cast<uint32_t>(bits));
  // Zero has no bytes: the reader takes ceil(0 / 8) of them.
  if (bits > 0) WriteBytes(value.GetBytes());
}

TBytes TSSHDataStream::ToBytes() const {
  return TBytes(data_.begin(), data_.begin() + length_);
}

}  // namespace orvelle
