#pragma once
// An environment variable set (or removed) for one scope: the test gives
// back the value it found, however it ends, so no later case in the same
// process reads a folder or setting that belonged to another.

#include <cstdlib>
#include <optional>
#include <string>

namespace orvelle_test {

class ScopedEnv {
 public:
  // No value removes the variable for the scope.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Put(value);
  }
  ~ScopedEnv() { Put(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Put(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace orvelle_test
