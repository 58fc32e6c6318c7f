#pragma once

#include <span>

#include "security/runtime/types.h"

namespace orvelle {

// The record compression of the TLS layers.
class IScCompression {
 public:
  virtual ~IScCompression() = default;
  // Prepare a direction; 0 on success.
  virtual int InitCompression() = 0;
  virtual int InitDecompression() = 0;
  virtual TBytes Compress(std::span<const uint8_t> data) = 0;
  virtual TBytes Decompress(std::span<const uint8_t> data) = 0;
};

// The compression object made when compression is required. This program
// offers no compression method, so nothing is ever compressed: preparing
// answers 0, and compressing or decompressing raises "Operation is not
// implemented".
class TScZCompression final : public IScCompression {
 public:
  int InitCompression() override { return 0; }
  int InitDecompression() override { return 0; }
  TBytes Compress(std::span<const uint8_t> data) override;
  TBytes Decompress(std::span<const uint8_t> data) override;
};

}  // namespace orvelle
