/*
 * Fills buffers with random bytes from getrandom, or from a fixed list for tests, behind one
 * replaceable process-wide generator. The offset form checks its range and then calls the virtual
 * pointer form, which both generators implement under their own lock. A draw either succeeds whole
 * or raises.
 */
#include "security/crypto/random/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

long SystemSource(void* buffer, size_t count, unsigned flags) {
  return static_cast<long>(::getrandom(buffer, count, flags));
}

[[noreturn]] void RaiseInternalError() {
  throw Exception(ScErrorText(TScErrorCode::seInternalError));
}

void CheckRange(const TBytes& data, size_t offset, size_t count) {
  // Subtracting from the size avoids the overflow that offset + count could have: with 10 bytes
  // and offset 4, a count of 7 exceeds the remaining 6 and raises.
  if (offset > data.size() || count > data.size() - offset) {
    throw Exception(ScErrorText(TScErrorCode::seInvalidInputArgs));
  }
}

// The process generator, installed from the start; Finalize empties it.
TInstalledService<IScRandom, TScRandom>& InstalledRandom() {
  static TInstalledService<IScRandom, TScRandom> service(std::make_shared<TScRandom>());
  return service;
}

}  // namespace

void IScRandom::Random(TBytes& data, size_t offset, size_t count) {
  CheckRange(data, offset, count);
  // The range is checked first, so a bad offset raises even for a count of zero.
  if (count == 0) return;
  Random(data.data() + offset, count);
}

TScRandom::TScRandom() : source_(&SystemSource) {}

TScRandom::TScRandom(TScRandomSource source) : source_(source ? source : &SystemSource) {}

void TScRandom::Seed(const TBytes&) {}

void TScRandom::Random(void* buffer, size_t count) {
  if (count == 0) return;
  if (buffer == nullptr) throw Exception(ScErrorText(TScErrorCode::seInvalidInputArgs));
  std::lock_guard guard(lock_);
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  // A source that keeps returning nothing would spin forever; a handful of
  // interruptions is normal, an endless stream of them is a broken source.
  int interruptions = 0;
  while (done < count) {
    long got = source_(out + done, count - done, 0);
    // Interruptions add up over the whole draw and are not reset by progress: 99 are retried, the
    // 100th fails.
    if (got < 0 && errno == EINTR && ++interruptions < 100) continue;
    // Zero bytes count as a failure too, and a source claiming more than it was asked for would
    // carry done past count.
    if (got <= 0 || static_cast<size_t>(got) > count - done) {
      // Never hand out a half-filled buffer as if it were random.
      std::memset(out, 0, count);
      RaiseInternalError();
    }
    done += static_cast<size_t>(got);
  }
  output_count_ += static_cast<uint32_t>(count);
}

uint32_t TScRandom::OutputCount() const {
  std::lock_guard guard(lock_);
  return output_count_;
}

TScFixedRandom::TScFixedRandom(TBytes bytes) : bytes_(std::move(bytes)) {}

void TScFixedRandom::Seed(const TBytes&) {}

void TScFixedRandom::Random(void* buffer, size_t count) {
  if (count == 0) return;
  if (buffer == nullptr) throw Exception(ScErrorText(TScErrorCode::seInvalidInputArgs));
  std::lock_guard guard(lock_);
  // position_ never passes the size, so the subtraction cannot wrap. A refused request consumes
  // nothing.
  if (count > bytes_.size() - position_) RaiseInternalError();
  std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
}

size_t TScFixedRandom::Remaining() const {
  std::lock_guard guard(lock_);
  return bytes_.size() - position_;
}

std::shared_ptr<IScRandom> GlobalRandom() {
  return InstalledRandom().Current();
}

void InitializeGlobalRandom() {
  // Reaching the service constructs it if this is its first use.
  InstalledRandom().Get();
}

void FinalizeGlobalRandom() {
  SetGlobalRandom(nullptr);
}

std::shared_ptr<IScRandom> SetGlobalRandom(std::shared_ptr<IScRandom> random) {
  return InstalledRandom().Set(std::move(random));
}

}  // namespace orvelle
