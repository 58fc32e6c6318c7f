#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "security/crypto/bigint/big_integer.h"
#include "security/runtime/bytes.h"
#include "security/runtime/types.h"

namespace orvelle {

// Reads the SSH binary encoding (RFC 4251 section 5): big-endian uint32,
// length-prefixed strings, multiple-precision integers. Reads the caller's
// array in place, so the array must outlive the reader. A read that would
// pass the end raises EScError seUnexpectedEOP and leaves Position where it
// was.
class TSSHDataReader {
 public:
  explicit TSSHDataReader(std::span<const uint8_t> data) : data_(data) {}
  virtual ~TSSHDataReader() = default;

  virtual void Reset() { position_ = 0; }

  bool ReadBool();
  uint8_t ReadByte();
  uint32_t ReadUInt32();
  TBytes ReadBytes(int32_t count);
  // uint32 length, then that many bytes.
  TBytes ReadString();
  // A string read as an unsigned big-endian number.
  TBigInteger ReadMPInt();
  // uint32 bit count n, then ceil(n / 8) bytes as an unsigned number.
  TBigInteger ReadBitsMPInt();
  TBytes ReadToEnd();

  int32_t Position() const { return position_; }
  int32_t Size() const { return static_cast<int32_t>(data_.size()); }
  int32_t Rest() const { return Size() - position_; }

 private:
  // Checks that Count bytes remain, then returns where they start and moves
  // past them.
  size_t Take(int64_t count);

  std::span<const uint8_t> data_;
  int32_t position_ = 0;
};

class TSSH2DataReader : public TSSHDataReader {
 public:
  using TSSHDataReader::TSSHDataReader;
};

// Writes the SSH binary encoding into a growing buffer. The buffer may carry
// key material and is wiped when it is released.
class TSSHDataStream {
 public:
  TSSHDataStream();
  virtual ~TSSHDataStream() = default;
  TSSHDataStream(const TSSHDataStream&) = delete;
  TSSHDataStream& operator=(const TSSHDataStream&) = delete;

  void WriteBool(bool value);
  void WriteByte(uint8_t value);
  void WriteUInt32(uint32_t value);
  void WriteBytes(std::span<const uint8_t> bytes);
  // uint32 length, then the bytes.
  void WriteAsString(std::span<const uint8_t> bytes);
  // UTF-8 text as a string.
  void WriteAString(std::string_view text);
  // A UTF-16 text as a string of its UTF-8 bytes.
  void WriteWString(std::u16string_view text);
  // An unsigned big-endian magnitude as an mpint: a 00 byte goes in front
  // when the top bit is set; leading zero bytes are kept.
  void WriteMPInt(std::span<const uint8_t> bytes);
  // uint32 bit count, then the minimal big-endian bytes.
  void WriteBitsMPInt(const TBigInteger& value);

  void Clear() { length_ = 0; }
  TBytes ToBytes() const;

  int32_t Length() const { return length_; }
  int32_t Capacity() const { return capacity_; }

 private:
  void EnsureCapacity(int32_t count);

  TSecureBytes data_;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
};

class TSSH2DataStream : public TSSHDataStream {
 public:
  using TSSHDataStream::TSSHDataStream;
};

}  // namespace orvelle
