#pragma once

#include <cstddef>
#include <cstdint>

#include "security/runtime/types.h"

namespace orvelle {

// Record compression as the TLS layers reach it. Nothing implements real
// compression: a session that requires it fails at its first non-empty
// record.
class IScCompression {
 public:
  virtual ~IScCompression() = default;
  virtual void Compress(const uint8_t* data, size_t count, TBytes& out) = 0;
  virtual void Decompress(const uint8_t* data, size_t count, TBytes& out) = 0;
};

// The compression object the TLS layers create when compression is
// required; both operations raise Exception "Operation is not implemented".
class TScZCompression final : public IScCompression {
 public:
  void Compress(const uint8_t* data, size_t count, TBytes& out) override;
  void Decompress(const uint8_t* data, size_t count, TBytes& out) override;
};

}  // namespace orvelle
