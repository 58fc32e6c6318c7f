#pragma once

// The mode bits and owners of the store tests' files, and the umask a
// test writes them under.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace orvelle::stores_test {

// The umask of the process for one scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// What stat says of File; all zero when it cannot be read.
inline struct stat StatOf(const std::string& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info;
}

// The permission bits of File (with set-ID and sticky).
inline unsigned ModeBits(const std::string& file) {
  return StatOf(file).st_mode & 07777;
}

}  // namespace orvelle::stores_test
