#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "security/runtime/installed_service.h"
#include "security/runtime/types.h"

namespace orvelle {

// Where every random byte of the security code comes from: TLS client
// randoms, key shares, private scalars and exponents, padding, nonces.
class IScRandom {
 public:
  virtual ~IScRandom() = default;

  // Kept for callers that mix in data of their own. The system generator
  // ignores it: the operating system's pool needs no help, and a caller's
  // bytes must never be able to make the output predictable.
  virtual void Seed(const TBytes& data) = 0;
  // Fills Count bytes of Data starting at Offset. Raises "Invalid input
  // arguments" when the range does not lie inside Data. The default checks
  // the range and fills it through the pointer form.
  virtual void Random(TBytes& data, size_t offset, size_t count);
  virtual void Random(void* buffer, size_t count) = 0;
};

// Reads up to Count bytes from the kernel's generator; the getrandom(2)
// contract: bytes written, or -1 with errno set.
using TScRandomSource = long (*)(void* buffer, size_t count, unsigned flags);

// The process generator: draws from the operating system's random source
// (getrandom). A failure of the source raises a plain Exception "Internal
// Error"; it never falls back to anything weaker.
class TScRandom final : public IScRandom {
 public:
  TScRandom();
  // Tests hand in a source that fails or misbehaves.
  explicit TScRandom(TScRandomSource source);

  void Seed(const TBytes& data) override;
  using IScRandom::Random;
  void Random(void* buffer, size_t count) override;

  // Bytes produced so far, wrapping at 2^32.
  uint32_t OutputCount() const;

 private:
  TScRandomSource source_;
  // Whole draws stay whole even when the source hands out partial reads.
  mutable std::mutex lock_;
  uint32_t output_count_ = 0;
};

// A generator that hands out fixed bytes in order, for tests whose vectors
// prescribe the "random" input (nonces, seeds, private scalars). Running out
// raises "Internal Error" rather than inventing bytes.
class TScFixedRandom final : public IScRandom {
 public:
  explicit TScFixedRandom(TBytes bytes);

  void Seed(const TBytes& data) override;
  using IScRandom::Random;
  void Random(void* buffer, size_t count) override;

  size_t Remaining() const;

 private:
  mutable std::mutex lock_;
  TBytes bytes_;
  size_t position_ = 0;
};

// The one generator of the process. Holds a TScRandom from the first call
// (or InitializeGlobalRandom) until FinalizeGlobalRandom; nullptr after
// that. Callers that find it empty raise "Internal Error".
std::shared_ptr<IScRandom> GlobalRandom();

// Start-up and shutdown of the process generator; explicit so that the
// start-up sequence in main decides the order.
void InitializeGlobalRandom();
void FinalizeGlobalRandom();

// Replaces the process generator and returns the previous one.
std::shared_ptr<IScRandom> SetGlobalRandom(std::shared_ptr<IScRandom> random);

// Installs a generator (typically a TScFixedRandom) for the lifetime of the
// object and restores the previous one afterwards.
using TScopedGlobalRandom = TScopedService<IScRandom, &SetGlobalRandom>;

}  // namespace orvelle
