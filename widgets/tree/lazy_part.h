#pragma once

// A part that its owner makes on first use through a factory, usually one of
// the owner's virtual class hooks. A virtual function called from a
// constructor reaches only the class being constructed, so a part made there
// could never be a descendant's class; made on first use, after the owner is
// complete, it is. The owner's constructors therefore leave the part alone.

#include <functional>
#include <memory>
#include <utility>

namespace orvelle {

template <class T>
class LazyPart {
 public:
  explicit LazyPart(std::function<std::unique_ptr<T>()> factory) : factory_(std::move(factory)) {}
  LazyPart(const LazyPart&) = delete;
  LazyPart& operator=(const LazyPart&) = delete;

  // The part, made now when it does not exist yet. Making it is logically
  // const: the part has always been there as far as a reader can tell.
  T* get() const {
    if (part_ == nullptr) part_ = factory_();
    return part_.get();
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

 private:
  std::function<std::unique_ptr<T>()> factory_;
  mutable std::unique_ptr<T> part_;
};

}  // namespace orvelle
